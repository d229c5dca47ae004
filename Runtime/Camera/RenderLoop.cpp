/*
 * Draws one camera: Render copies the camera's state, sorts the culled objects into an opaque and
 * a transparent queue, and draws these around the skybox and the opaque-stage image effects. The
 * path number picks the vertex-lit, the forward or one of two deferred loops, and each is handed
 * this object as its context. Cull results and shadow maps are borrowed for the length of Render,
 * while the built-in texture slots last until ReleaseBuiltinTextures empties them.
 */
#include "Runtime/Camera/RenderLoop.h"

#include <algorithm>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/DeferredLighting.h"
#include "Runtime/Camera/DeferredShading.h"
#include "Runtime/Camera/ForwardRenderLoop.h"
#include "Runtime/Camera/ILightingEnvironment.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderTexturePool.h"
#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Pass.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

RenderLoop* RenderLoop::Create(Camera& camera)
{
    return VANTU_NEW(RenderLoop, kMemRenderer, camera);
}

void RenderLoop::Destroy(RenderLoop* loop)
{
    if (loop != nullptr)
        VANTU_DELETE(loop, kMemRenderer);
}

// Keeps a reference to the camera, which therefore has to outlive the loop.
RenderLoop::RenderLoop(Camera& camera)
    : m_Camera(camera),
      m_CullResults(nullptr),
      m_ShadowMapStore(nullptr),
      m_RenderRect{0, 0, 0, 0},
      m_CameraPosition(0, 0, 0),
      m_SortByViewDepth(false),
      m_QueueRangeStart(0),
      m_QueueRangeEnd(kOpaqueQueueRangeEnd),
      m_OpaqueQueue(kMemRenderer),
      m_TransparentQueue(kMemRenderer),
      m_PassList(kMemRenderer),
      m_BuiltinTextures{}
{
    m_WorldToCamera.SetIdentity();
}

namespace
{
// Puts the device's wireframe flag back on every way out of a render.
class WireframeRestore
{
public:
    explicit WireframeRestore(GfxDevice* device)
        : m_Device(device), m_Wireframe(device != nullptr && device->GetWireframe())
    {
    }
    ~WireframeRestore()
    {
        if (m_Device != nullptr)
            m_Device->SetWireframe(m_Wireframe);
    }
    WireframeRestore(const WireframeRestore&) = delete;
    WireframeRestore& operator=(const WireframeRestore&) = delete;

private:
    GfxDevice* m_Device;
    bool m_Wireframe;
};

// Any other path number, 1 for instance, ends up in the forward loop.
const int kPathVertexLit = 0;
const int kPathDeferredLighting = 2;
const int kPathDeferredShading = 3;
}  // namespace

// Takes one snapshot per render, so a camera change made during the render reaches these members
// only at the next one. It must run before the queues are built, because the view given to that
// step points at them.
void RenderLoop::Prepare()
{
    m_WorldToCamera = m_Camera.GetWorldToCameraMatrix();
    m_RenderRect = m_Camera.GetRenderRect();
    const Matrix4x4f& cameraToWorld = m_Camera.GetCameraToWorldMatrix();
    // Elements 12 to 14 are the translation column of the camera-to-world matrix.
    m_CameraPosition = Vector3f(cameraToWorld[12], cameraToWorld[13], cameraToWorld[14]);
    m_SortByViewDepth = SortsByViewDepth(m_Camera.GetTransparencySortMode(), m_Camera.GetOrthographic());
    m_OpaqueQueue.clear();
    m_TransparentQueue.clear();
}

void RenderLoop::Render(int renderingPath, CullResults& results, ShadowMapCache* shadowMaps)
{
    m_CullResults = &results;
    m_ShadowMapStore = shadowMaps;
    GfxDevice* device = GetGfxDevice();
    WireframeRestore wireframe(device);

    Prepare();
    const RenderQueueView view = {&m_WorldToCamera, &m_CameraPosition, m_SortByViewDepth, nullptr, -1};
    BuildRenderObjectQueues(results, view, m_OpaqueQueue, m_TransparentQueue);

    // Every path clears the camera before its opaque objects.
    m_QueueRangeStart = 0;
    m_QueueRangeEnd = kOpaqueQueueRangeEnd;
    const bool vertexLit = renderingPath == kPathVertexLit;
    const bool linear = GetShaderColorSpace() == 1;
    // The deferred buffers share the depth and stencil of the camera's
    // intermediate texture; only a camera set up without the pool has none,
    // and it is drawn forward.
    const bool deferred = (renderingPath == kPathDeferredShading || renderingPath == kPathDeferredLighting) &&
                          m_Camera.GetCurrentTargetTexture() != nullptr;
    if (deferred)
    {
        DeferredOutput output;
        const bool shading = renderingPath == kPathDeferredShading;
        if (shading)
            RenderDeferredShading(*this, m_OpaqueQueue, linear, m_CullResults->activeLights, output);
        else
            RenderLightPrePass(*this, m_OpaqueQueue, linear, m_CullResults->activeLights, output);
        // The objects the G-buffer could not take; the camera is cleared
        // already unless the deferred pass could not run at all. After
        // deferred shading they are drawn without fog.
        ILightingEnvironment* lighting = shading ? GetModuleInterface<ILightingEnvironment>() : nullptr;
        const bool fog = lighting != nullptr && lighting->GetUseFog();
        // Fog is switched back on only if it was on before. The light pre-pass leaves the pointer
        // null and so keeps its fog.
        if (fog)
            lighting->SetUseFog(false);
        RenderForwardQueue(*this, output.leftovers, true, true, m_CullResults->activeLights, linear,
                           !output.ranDeferred);
        if (fog)
            lighting->SetUseFog(true);
    }
    else
    {
        DrawQueue(m_OpaqueQueue, vertexLit, true);
    }

    // The skybox is written with sRGB conversion only in linear colour space. The flag ends as
    // false, whatever it was before.
    if (device != nullptr)
        device->SetSRGBWrite(linear);
    m_Camera.RenderSkybox();
    if (device != nullptr)
        device->SetSRGBWrite(false);

    RunImageEffects(m_Camera.GetTargetTexture(), true);

    // Moved only after the image effects, so code that asks for the range during the skybox or the
    // opaque effects still gets the opaque one.
    m_QueueRangeStart = kOpaqueQueueRangeEnd;
    m_QueueRangeEnd = kQueueRangeEnd;
    DrawQueue(m_TransparentQueue, vertexLit, false);

    // The results belong to the caller and may be destroyed right afterwards, as in
    // RenderManager's RenderOne, so the getters return null between renders.
    m_CullResults = nullptr;
    m_ShadowMapStore = nullptr;
}

// The opaque flag is passed twice: the last argument asks for the clear, and clearing for the
// transparent queue would wipe the opaque image.
void RenderLoop::DrawQueue(dynamic_array<RenderObjectData>& queue, bool vertexLit, bool opaque)
{
    const bool linear = GetShaderColorSpace() == 1;
    if (vertexLit)
        RenderVertexLitQueue(*this, queue, opaque, m_CullResults->activeLights, linear, opaque);
    else
        RenderForwardQueue(*this, queue, opaque, false, m_CullResults->activeLights, linear, opaque);
}

void RenderLoop::RunImageEffects(RenderTexture* source, bool opaqueStage)
{
    m_Camera.ExecuteCommandBuffers(opaqueStage ? kCameraEventBeforeImageEffectsOpaque : kCameraEventBeforeImageEffects);
    m_Camera.RunImageFilters(source, opaqueStage);
    m_Camera.ExecuteCommandBuffers(opaqueStage ? kCameraEventAfterImageEffectsOpaque : kCameraEventAfterImageEffects);
}

// An index out of range is ignored. Textures stored here are later handed to the temporary pool,
// so they should come from it.
void RenderLoop::SetBuiltinTexture(int index, RenderTexture* texture)
{
    if (index >= 0 && index < kRenderLoopBuiltinTextures)
        m_BuiltinTextures[index] = texture;
}

RenderTexture* RenderLoop::GetBuiltinTexture(int index) const
{
    // Slot 1 is answered live, so a texture stored there is never returned here.
    if (index == kBuiltinTextureActive)
        return RenderTexture::GetActive();
    if (index < 0 || index >= kRenderLoopBuiltinTextures)
        return nullptr;
    return m_BuiltinTextures[index];
}

void RenderLoop::ReleaseBuiltinTextures()
{
    RenderTexturePool* pool = GetRenderTexturePool();
    // The loop variable is a reference so that the null lands in the slot itself; a second call
    // then finds nothing to release twice.
    for (RenderTexture*& texture : m_BuiltinTextures)
    {
        if (texture != nullptr && pool != nullptr)
            pool->ReleaseTemporaryTexture(texture);
        texture = nullptr;
    }
    Shadrel::ReleaseGrabPassTextures();
}
