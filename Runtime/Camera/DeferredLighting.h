#pragma once

#include "Runtime/Camera/DeferredShading.h"

// The render loop's slots of the light pre-pass.
enum
{
    kBuiltinTextureNormalsSpecular = 7,
    kBuiltinTextureLightBuffer = 8,
};

// Rendering path 2: the opaque queue's normals into "Deferred Normals
// Specular" with the stencil code, every on-screen light into the light
// buffer, then the objects again reading it. Records without a light
// pre-pass subshader are handed back for the forward loop.
void RenderLightPrePass(RenderLoop& loop, dynamic_array<RenderObjectData>& queue, bool linearColor,
                        const ActiveLights& lights, DeferredOutput& output);
