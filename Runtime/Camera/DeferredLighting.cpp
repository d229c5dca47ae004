/*
 * Renders the light pre-pass in three steps: the base pass writes normals and stencil codes
 * against the camera's depth, the lights accumulate in a light buffer, and the same sorted queue
 * is drawn again into the camera's target reading that buffer. PrePassState carries the textures,
 * the camera's surfaces, the light-layer table and the receiver bounds between the steps, so their
 * order is fixed. The depth copy and the leftovers' depth come after the base pass and before the
 * lights. Drawing one light is shared with the G-buffer path through DeferredLightPass and
 * DrawDeferredLight.
 */
#include "Runtime/Camera/DeferredLighting.h"

#include <cmath>

#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/DeferredGeometry.h"
#include "Runtime/Camera/DeferredShared.h"
#include "Runtime/Camera/ForwardShadows.h"
#include "Runtime/Camera/IRendererServices.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderTexturePool.h"
#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Pass.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/SubShader.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// Kept between renders and handed to UpdateBuiltinShaderMaterial at the start of each one. It may
// be null, so RenderPrePassLighting checks it before use.
Vantu::Material* s_LightingMaterial = nullptr;
const int kReadWriteLinear = 1;
const uint32_t kClearColorOnly = 1;
const uint32_t kClearEverything = 7;
const uint32_t kCameraClearNothing = 4;

// Lives for one RenderLightPrePass call. The two pool textures stay null until their pass obtains
// them, and a later pass has to cope with a null one.
struct PrePassState
{
    RenderTexture* cameraTarget = nullptr;
    RenderSurfaceHandle cameraColor = nullptr;
    RenderSurfaceHandle cameraDepth = nullptr;
    RenderTexture* normals = nullptr;
    RenderTexture* lightBuffer = nullptr;
    LightLayerTable layers;
    MinMaxAABB receiverBounds;
    bool hasForwardReceivers = false;
    // Decides three things that must agree: the light buffer's format, its clear value, and which
    // material pass draws the lights.
    bool hdr = false;
};

// Binds the surfaces captured at the start of the render, which also works when the camera has no
// target texture and cameraTarget is null.
void ActivateCameraTarget(const PrePassState& state)
{
    RenderSurfaceHandle color = state.cameraColor;
    RenderTexture::SetActiveWithSurfaces(1, &color, state.cameraDepth, state.cameraTarget, 0, -1, 0);
}

// Pairs the pass's own colour with the camera's depth surface, so that the lights test against the
// depth and stencil codes the base pass wrote. The texture must not be null.
void ActivateWithCameraDepth(RenderTexture* texture, const PrePassState& state, uint32_t flags)
{
    RenderSurfaceHandle color = texture->GetColorSurface();
    RenderTexture::SetActiveWithSurfaces(1, &color, state.cameraDepth, texture, 0, -1, flags);
}

void SetGlobalBuiltinTexture(int32_t name, Texture* texture)
{
    // Without the built-in textures the slot must still not keep a pool
    // texture from an earlier render.
    if (texture == nullptr)
    {
        GetShaderGlobalState().globalProperties.SetTexture(name, nullptr);
        return;
    }
    TextureBindingSource source;
    source.textureID = texture->GetTextureID();
    source.dimension = texture->GetDimension();
    source.texelWidth = texture->GetTexelSizeX();
    source.texelHeight = texture->GetTexelSizeY();
    GetShaderGlobalState().globalProperties.SetTexture(name, &source);
}

// Without a pool texture this returns before anything is drawn: state.normals stays null and the
// receiver bounds keep their default.
void RenderPrePassBase(RenderLoop& loop, dynamic_array<RenderObjectData>& queue, PrePassState& state,
                       DeferredOutput& output)
{
    GfxDevice& device = *GetGfxDevice();
    Camera& camera = loop.GetCamera();
    RenderTexture* normals =
        GetRenderTexturePool()->GetTemporaryTexture(-1, -1, kDepthFormatNone, kRTFormatARGB32, 0, kReadWriteLinear, 1);
    if (normals == nullptr)
        return;
    normals->SetName("Deferred Normals Specular");
    normals->SetFilterMode(0);
    normals->Create();
    const bool clearNothing = camera.GetClearFlags() == kCameraClearNothing;
    ActivateWithCameraDepth(normals, state, clearNothing ? 4 : 12);
    loop.SetBuiltinTexture(kBuiltinTextureNormalsSpecular, normals);
    state.normals = normals;
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // For a camera that clears nothing only the new normals texture is cleared, because the depth
    // surface is the camera's own and its contents have to survive.
    device.Clear(clearNothing ? kClearColorOnly : kClearEverything, black, 1.0f, 0);
    device.SetViewMatrix(loop.GetWorldToCamera().GetPtr());
    camera.ExecuteCommandBuffers(kCameraEventBeforeGBuffer);
    DeferredGeometryPass geometry;
    geometry.lightMode = Shadrel::kLightModePrePassBase;
    geometry.path = Shadrel::kPathLightPrePass;
    geometry.layers = &state.layers;
    geometry.leftovers = &output.leftovers;
    DrawDeferredGeometry(loop, queue, geometry);
    // The lights read these bounds to decide whether shadows are worth drawing, so they are copied
    // out before the lighting step.
    state.receiverBounds = geometry.receiverBounds;
    state.hasForwardReceivers = geometry.hasForwardReceivers;
    camera.ExecuteCommandBuffers(kCameraEventAfterGBuffer);
}

// Draws the lights into a buffer that is only obtained when the first light needs it; a view
// without lights gets a tiny constant texture instead. Returning early for an unusable material
// leaves lightBuffer null, and RenderPrePassFinal then binds a built-in texture.
void RenderPrePassLighting(RenderLoop& loop, const ActiveLights& lights, PrePassState& state,
                           RenderTexture* depthTexture, const DeferredShadowFade& fade)
{
    GfxDevice& device = *GetGfxDevice();
    Camera& camera = loop.GetCamera();
    RenderTexturePool& pool = *GetRenderTexturePool();
    if (!HasEnoughDeferredPasses(s_LightingMaterial))
        return;
    Vantu::Material& material = *s_LightingMaterial;
    LoadLightShapeMeshes();
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    SavedDeviceMatrices saved(device);
    DeferredLightPass lightPass;
    lightPass.layers = &state.layers;
    lightPass.fade = fade;
    lightPass.receiverBounds = state.receiverBounds;
    lightPass.hasForwardReceivers = state.hasForwardReceivers;
    lightPass.depth = state.cameraDepth;
    BeginDeferredLightPass(loop, lightPass, device, depthTexture, state.normals);
    // The value of "no light": 0 in HDR, 1 otherwise. RenderPrePassFinal's black and white
    // fallbacks match it, so an unlit pixel reads the same with or without a buffer.
    const float clearValue = state.hdr ? 0.0f : 1.0f;
    const float lightClear[4] = {clearValue, clearValue, clearValue, clearValue};
    const auto drawLight = [&](const ActiveLight& record)
    {
        if (state.lightBuffer == nullptr)
        {
            const int format = state.hdr ? device.GetDefaultHDRRenderTextureFormat() : int(kRTFormatARGB32);
            state.lightBuffer = pool.GetTemporaryTexture(-1, -1, kDepthFormatNone, format, 0, kReadWriteLinear, 1);
            // This light is skipped, and the next one tries the pool again because lightBuffer is
            // still null.
            if (state.lightBuffer == nullptr)
                return;
            state.lightBuffer->SetName("Light Buffer");
            state.lightBuffer->Create();
            state.lightBuffer->SetFilterMode(0);
            ActivateWithCameraDepth(state.lightBuffer, state, 4);
            // Colour alone: the bound depth surface still holds the base pass's depth and stencil
            // codes, which the lights test.
            device.Clear(kClearColorOnly, lightClear, 1.0f, 0);
            // From here SetupDeferredLightShadow can bind the light buffer again after drawing a
            // shadow map.
            lightPass.target = state.lightBuffer;
            lightPass.targetColor = state.lightBuffer->GetColorSurface();
        }
        else if (RenderTexture::GetActive() != state.lightBuffer)
        {
            // Bound again without a clear, so the light gathered so far is kept.
            ActivateWithCameraDepth(state.lightBuffer, state, 0);
        }
        DrawDeferredLight(loop, record, lightPass, material, state.hdr ? 1 : 0);
    };
    ForEachDeferredLight(lights, drawLight);

    ForwardShadows::ClearKeywords();
    const Vector4f& f = fade.lightmapFade;
    // DrawDeferredLight leaves z and w at 0 in this vector; the final geometry pass needs them
    // back at 1.
    SetDeferredBuiltinVector("vantu_LightmapFade", Vector4f(f.x, f.y, 1.0f, 1.0f));
    ResetDeferredDeviceStates(device);
    if (state.lightBuffer == nullptr)
    {
        // No light obtained a buffer. The texture holds one constant, 0 or 1, so 16 by 16 pixels
        // of ARGB32 are enough even in HDR.
        state.lightBuffer = pool.GetTemporaryTexture(16, 16, kDepthFormatNone, kRTFormatARGB32, 0, kReadWriteLinear, 1);
        if (state.lightBuffer != nullptr)
        {
            state.lightBuffer->SetName("Fake Light Buffer");
            RenderTexture::SetActive(state.lightBuffer);
            device.Clear(kClearColorOnly, lightClear, 1.0f, 0);
        }
    }
    loop.SetBuiltinTexture(kBuiltinTextureLightBuffer, state.lightBuffer);
    camera.ExecuteCommandBuffers(kCameraEventAfterLighting);
    device.SetWireframe(wireframe);
}

void RenderPrePassFinal(RenderLoop& loop, dynamic_array<RenderObjectData>& queue, PrePassState& state, bool linearColor)
{
    GfxDevice& device = *GetGfxDevice();
    Camera& camera = loop.GetCamera();
    ActivateCameraTarget(state);
    // Conversion on write is wanted only in a linear project, outside HDR, and when the target is
    // the screen or an sRGB texture. It is switched off again at the end so that later passes do
    // not inherit it.
    device.SetSRGBWrite(linearColor && !state.hdr &&
                        (state.cameraTarget == nullptr || state.cameraTarget->GetSRGBReadWrite()));
    camera.Clear(true);
    const int32_t lightBufferName = FastPropertyName::Intern("_LightBuffer");
    if (state.lightBuffer != nullptr)
        SetGlobalTextureProperty(state.lightBuffer, lightBufferName);
    else
        SetGlobalBuiltinTexture(lightBufferName, state.hdr ? GetBlackTexture() : GetWhiteTexture());
    camera.ExecuteCommandBuffers(kCameraEventBeforeFinalPass);
    // Set after the command buffers, so a view they changed does not reach the geometry.
    device.SetViewMatrix(loop.GetWorldToCamera().GetPtr());
    // The leftovers pointer stays null: the base pass has already collected those records, and
    // adding them again would draw them twice in the forward loop. The stencil codes are written
    // too, so no layer table is given.
    DeferredGeometryPass geometry;
    geometry.lightMode = Shadrel::kLightModePrePassFinal;
    geometry.path = Shadrel::kPathLightPrePass;
    geometry.perObjectLighting = true;
    DrawDeferredGeometry(loop, queue, geometry);
    camera.ExecuteCommandBuffers(kCameraEventAfterFinalPass);
    device.SetSRGBWrite(false);
}
}  // namespace

void RenderLightPrePass(RenderLoop& loop, dynamic_array<RenderObjectData>& queue, bool linearColor,
                        const ActiveLights& lights, DeferredOutput& output)
{
    // Reset before the first return, so that the caller does not see textures of an earlier
    // render.
    output.leftovers.clear();
    output.depthTarget = nullptr;
    output.depthNormals = nullptr;
    output.depthTextureAlone = false;
    output.ranDeferred = false;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || GetRenderTexturePool() == nullptr)
    {
        // Nothing can be drawn here, so the forward loop gets the whole queue and ranDeferred
        // stays false.
        output.leftovers = queue;
        return;
    }
    output.ranDeferred = true;
    if (IRendererServices* services = GetModuleInterface<IRendererServices>())
        services->UpdateBuiltinShaderMaterial(kBuiltinShaderLegacyDeferred, s_LightingMaterial, 2);
    Camera& camera = loop.GetCamera();
    SortDeferredQueue(queue, true);

    PrePassState state;
    state.hdr = camera.GetUsingHDR();
    state.cameraTarget = camera.GetCurrentTargetTexture();
    if (state.cameraTarget != nullptr && !state.cameraTarget->IsCreated())
        state.cameraTarget->Create();
    // Read while the camera's surfaces are still the active ones; the base pass binds its own
    // colour next.
    state.cameraColor = device->GetActiveRenderColorSurface(0);
    state.cameraDepth = device->GetActiveRenderDepthSurface();
    state.layers = BuildLightLayerChannels(CalculateLayersExcludedByLights());
    const DeferredShadowFade fade = SetupDeferredFrameValues(loop, linearColor);

    RenderPrePassBase(loop, queue, state, output);
    // A stand-by for when no depth copy can be made; the copy replaces it below.
    output.depthTarget = state.normals;
    TextureID depthID;
    bool depthAlone = false;
    RenderTexture* depthCopy = CreateDeferredDepthCopy(loop, kDepthFormat24, depthID, depthAlone);
    if (depthCopy != nullptr)
    {
        output.depthTarget = depthCopy;
        output.depthTextureAlone = depthAlone;
    }
    // The leftovers' depth, before the lights and the forward loop's
    // screen-space shadows read it: without it a forward receiver would take
    // the shadow of what lies behind it.
    if (output.depthTarget != nullptr && ForwardObjectsNeedDepth(camera, lights))
    {
        RenderTexture& target = *output.depthTarget;
        RenderForwardObjectsDepth(loop, &target, output.leftovers, target.GetColorSurface(),
                                  depthCopy != nullptr ? depthCopy->GetDepthSurface() : state.cameraDepth,
                                  (camera.GetDepthTextureMode() & 1) != 0);
    }
    RenderPrePassLighting(loop, lights, state, depthCopy, fade);
    RenderPrePassFinal(loop, queue, state, linearColor);
    if ((camera.GetDepthTextureMode() & 2) != 0)
    {
        output.depthNormals = RenderCombinedDepthNormals(loop);
        // The camera's target is bound again, so that what follows the path draws there.
        ActivateCameraTarget(state);
    }
    device->SetViewMatrix(loop.GetWorldToCamera().GetPtr());
    ResetDeferredDeviceStates(*device);
}
