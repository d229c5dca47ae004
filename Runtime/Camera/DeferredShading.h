#pragma once

#include "Runtime/Camera/RenderObjectQueues.h"
#include "Runtime/Containers/dynamic_array.h"

class GfxDevice;
class RenderLoop;
class RenderTexture;
struct ActiveLight;
struct ActiveLights;
struct LightLayerTable;

namespace Vantu
{
class Material;
}

// The render loop's slots of the G-buffer; an HDR camera accumulates light
// in its own target and leaves slot 13 empty.
enum
{
    kBuiltinTextureGBuffer0 = 10,
    kGBufferTargetCount = 4,
};

// What a deferred loop leaves to the driver: the records it could not draw
// (for the forward loop) and the depth textures it made.
struct DeferredOutput
{
    dynamic_array<RenderObjectData> leftovers{kMemTempAlloc};
    RenderTexture* depthTarget = nullptr;
    RenderTexture* depthNormals = nullptr;
    bool depthTextureAlone = false;
    // False when the path could not draw (no deferred material).
    bool ranDeferred = false;
};

// Rendering path 3: the opaque queue into the G-buffer, every on-screen
// light into the accumulation target, then the composition into the camera
// target. Without the deferred material every record is handed back.
void RenderDeferredShading(RenderLoop& loop, dynamic_array<RenderObjectData>& queue, bool linearColor,
                           const ActiveLights& lights, DeferredOutput& output);

// The stencil code the geometry pass writes for one record: drawn, not
// lightmapped nor probe-lit, beyond the shadow distance, layer channel.
uint32_t CalculateDeferredStencilCode(bool lightmapped, bool lightProbes, bool withinShadowDistance, int layerChannel);

// The order both deferred loops draw their opaque queue in; the light
// pre-pass also orders ties on distance by the renderers' sort order.
void SortDeferredQueue(dynamic_array<RenderObjectData>& queue, bool byDistanceSortOrder);

// One light of either deferred path into the active target: its values,
// the material's pass, the stencil test that keeps it off background and
// excluded layers, and its shape (volume or screen quad).
void DrawDeferredLight(RenderLoop& loop, const ActiveLight& record, const LightLayerTable& layers,
                       Vantu::Material& material, int pass);
// The subshader a record draws with on a deferred path: the chosen one when
// it has a pass of the path's light mode, else the shader's one for the path
// (-1 without a shader).
int FindPathSubShader(const RenderObjectData& record, int lightMode, int path);
// Stencil off, default culling and depth test.
void ResetDeferredDeviceStates(GfxDevice& device);
// A custom render path material needs a light pass and a second pass.
bool HasEnoughDeferredPasses(const Vantu::Material* material);
