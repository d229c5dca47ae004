#pragma once

#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/RenderObjectQueues.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

class Camera;
class GfxDevice;
class RenderLoop;
class RenderTexture;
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

// The camera's shadow fade, shared by the lights of one deferred render:
// "vantu_ShadowFadeCenterAndType" is set, and the fade vector (of full
// strength) is returned with the distance and radius it was made from.
struct DeferredShadowFade
{
    Vector4f lightmapFade = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    float shadowDistance = 0.0f;
    float fadeRadius = 0.0f;
};
DeferredShadowFade SetupDeferredShadowFade(const Camera& camera);

// What the lights of one deferred lighting pass share.
struct DeferredLightPass
{
    const LightLayerTable* layers = nullptr;
    DeferredShadowFade fade;
    // The bounds of the objects that receive shadows within the shadow
    // distance; a light renders no shadow map while they are empty.
    MinMaxAABB receiverBounds;
    // Some of those objects are left to the forward loop, which then reuses
    // the spot and point lights' maps.
    bool hasForwardReceivers = false;
    bool softShadowsAllowed = false;
    // The light target, activated again after a shadow map took the device.
    RenderTexture* target = nullptr;
    RenderSurfaceHandle targetColor = nullptr;
    RenderSurfaceHandle depth = nullptr;
    // The camera's matrices of the lighting pass.
    Matrix4x4f view;
    Matrix4x4f projection;
};
// Starts a lighting pass of either path: the scene depth (when there is a
// texture of it) and normals globals, the identity world matrix, the camera's
// before-lighting buffers, then the receiver bounds grown by 0.01 on every
// side, the soft-shadow flag and the device's matrices as those buffers left
// them. The caller has filled the pass's other fields and saved the matrices.
void BeginDeferredLightPass(RenderLoop& loop, DeferredLightPass& pass, GfxDevice& device, RenderTexture* depthTexture,
                            RenderTexture* normals);

// Calls draw with every light on screen, the main light last.
template <class Draw>
void ForEachDeferredLight(const ActiveLights& lights, Draw&& draw)
{
    const size_t count = lights.lights.size();
    const size_t mainIndex = lights.hasMainLight ? 0 : count;
    for (size_t i = 0; i < count; ++i)
    {
        const ActiveLight& record = lights.lights[i];
        if (i != mainIndex && record.isOnScreen && record.light != nullptr)
            draw(record);
    }
    if (mainIndex < count && lights.lights[mainIndex].isOnScreen && lights.lights[mainIndex].light != nullptr)
        draw(lights.lights[mainIndex]);
}

// One light of either deferred path into the pass's target: its values,
// its shadow (a map rendered or found in the camera's store, collected to
// the screen for a directional light where the device does), the marking
// of a closed volume's pixels, the material's pass under the stencil test
// that keeps it off background and excluded layers, and its shape (volume
// or screen quad). Every shadow texture not kept in the store goes back to
// the pool before it returns.
void DrawDeferredLight(RenderLoop& loop, const ActiveLight& record, DeferredLightPass& lightPass,
                       Vantu::Material& material, int pass);

// The stencil states of a light (fields as the device takes them): the
// light test with or without the volume marks, and the volume marking.
GfxStencilState MakeLightStencilState(uint32_t base, uint32_t excludedBits, bool marked);
GfxStencilState MakeVolumeMarkingStencilState(uint32_t excludedBits);
// The subshader a record draws with on a deferred path: the chosen one when
// it has a pass of the path's light mode, else the shader's one for the path
// (-1 without a shader).
int FindPathSubShader(const RenderObjectData& record, int lightMode, int path);
// Stencil off, default culling and depth test.
void ResetDeferredDeviceStates(GfxDevice& device);
// A custom render path material needs a light pass and a second pass.
bool HasEnoughDeferredPasses(const Vantu::Material* material);
