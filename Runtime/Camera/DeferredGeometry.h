#pragma once

#include "Runtime/Camera/DeferredShading.h"
#include "Runtime/Camera/RenderObjectQueues.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Vector4.h"

class RenderLoop;
struct LightLayerTable;

// One pass of the deferred paths over the sorted opaque queue: the G-buffer
// pass, the light pre-pass base pass and its final pass. Consecutive records
// with the same draw state are batched; a change of pass, stencil code or
// per-object value flushes first.
struct DeferredGeometryPass
{
    // The pass type drawn and the path whose subshader a record takes.
    int lightMode = 0;
    int path = 0;
    // The base passes write each record's stencil code (its light-layer
    // channel from this table) and grow the shadow receiver bounds.
    const LightLayerTable* layers = nullptr;
    // Lightmaps, their scale-offset and the light-probe values: the passes
    // that light the surface (G-buffer, pre-pass final).
    bool perObjectLighting = false;
    // Records without the path's subshader go here; null drops them.
    dynamic_array<RenderObjectData>* leftovers = nullptr;

    // Out: the world bounds of the shadow receivers within the shadow
    // distance, and whether a leftover record grew them.
    MinMaxAABB receiverBounds;
    bool hasForwardReceivers = false;
};

void DrawDeferredGeometry(RenderLoop& loop, dynamic_array<RenderObjectData>& queue, DeferredGeometryPass& pass);

// The values both deferred loops set before their geometry: the shadow fade
// ("vantu_ShadowFadeCenterAndType") and the lightmap fade f, which goes to
// "vantu_LightmapFade" and is returned; "vantu_Ambient", the ambient sky
// colour times its intensity, made linear in a linear project.
DeferredShadowFade SetupDeferredFrameValues(RenderLoop& loop, bool linearColor);
// A built-in vector of the device by its name; nothing for an unknown name.
void SetDeferredBuiltinVector(const char* name, const Vector4f& value);
