/*
 * Fills a G-buffer from the opaque queue, shades it light by light and brings the result to the
 * camera's target; the light, stencil and sorting helpers also serve the light pre-pass. The
 * stencil buffer links the steps: geometry writes a code per pixel, and each light's test picks
 * the pixels it may shade. GBufferState holds one render's targets and camera surfaces, while
 * DeferredLightPass holds what the lights share, including the matrices to restore after a shadow
 * map. In HDR the lights add straight into the camera's surface; otherwise they work in a pool
 * texture that a composition pass copies over.
 */
#include "Runtime/Camera/DeferredShading.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/DeferredGeometry.h"
#include "Runtime/Camera/DeferredShared.h"
#include "Runtime/Camera/ForwardLights.h"
#include "Runtime/Camera/ForwardRenderLoop.h"
#include "Runtime/Camera/ForwardShadows.h"
#include "Runtime/Camera/GlobalKeywords.h"
#include "Runtime/Camera/IRendererServices.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderTexturePool.h"
#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/Camera/ShadowMapCache.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Pass.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/SubShader.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// Kept between renders. RenderDeferredShading checks it with HasEnoughDeferredPasses each time
// before dereferencing it.
Vantu::Material* s_DeferredMaterial = nullptr;
// The device's built-in slots the light pass fills, as the forward loop does.
const int kVecWorldSpaceLightPos0 = 33;
const int kMatLightMatrix0 = 14;
const int kReadWriteDefault = 0;
const int kReadWriteLinear = 1;
const uint32_t kClearColorOnly = 1;
const uint32_t kClearEverything = 7;
const uint32_t kCameraClearNothing = 4;
// The high bits of a pixel's stencil code. The light-layer channel is added as 1 << channel, so
// channels 0 to 3 take 0x01 to 0x08 and stay clear of these four.
const uint32_t kStencilDrawn = 0x80;
const uint32_t kStencilNotLightmapped = 0x40;
const uint32_t kStencilBeyondShadows = 0x20;
// Not part of the code the geometry writes: DrawDeferredLight sets it for one light, and that
// light's shading draw clears it.
const uint32_t kStencilVolumeMark = 0x10;
const char* const kGBufferNames[kGBufferTargetCount] = {"_SceneGBuffer0", "_SceneGBuffer1", "_SceneGBuffer2",
                                                        "_SceneGBuffer3"};

// Keeps the sign and the upper seven exponent bits of a float, which sorts distances into coarse
// buckets, each spanning a factor of four. Thus 0.5 up to 2 gives 0x3F, 2 up to 8 gives 0x40 and 8
// up to 32 gives 0x41; a negative value has 0x80 added.
uint32_t TopBitsOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits >> 24;
}

const DeviceStencilState* MakeStencil(GfxDevice& device, bool enabled, uint8_t readMask, uint8_t writeMask,
                                      uint8_t func, uint8_t passOp, uint8_t failOp, uint8_t zFailOp)
{
    GfxStencilState state;
    state.stencilEnable = enabled ? 1 : 0;
    state.readMask = readMask;
    state.writeMask = writeMask;
    state.front.func = func;
    state.front.passOp = passOp;
    state.front.failOp = failOp;
    state.front.zFailOp = zFailOp;
    // Both faces get the same operations, so the winding of what is drawn makes no difference.
    state.back = state.front;
    return device.CreateStencilState(state);
}

void SetGlobalVector(const char* name, float x, float y, float z, float w)
{
    const float value[4] = {x, y, z, w};
    GetShaderGlobalState().globalProperties.SetVector(FastPropertyName::Intern(name), value);
}

void SetGlobalTexture(const char* name, RenderTexture* texture)
{
    SetGlobalTextureProperty(texture, FastPropertyName::Intern(name));
}

// Lives for one RenderDeferredShading call. The first three targets come from the pool; the fourth
// is where the lights accumulate, a pool texture or, in HDR, the camera's own target.
struct GBufferState
{
    // An entry can be null when the pool has no texture, or for the fourth when an HDR camera has
    // no target texture, so users test before dereferencing.
    RenderTexture* targets[kGBufferTargetCount] = {};
    RenderTexture* cameraTarget = nullptr;
    RenderSurfaceHandle cameraColor = nullptr;
    RenderSurfaceHandle cameraDepth = nullptr;
    LightLayerTable layers;
    MinMaxAABB receiverBounds;
    bool hasForwardReceivers = false;
    bool hdr = false;
};

void ActivateCameraTarget(const GBufferState& state)
{
    RenderSurfaceHandle color = state.cameraColor;
    RenderTexture::SetActiveWithSurfaces(1, &color, state.cameraDepth, state.cameraTarget, 0, -1, 0);
}

// Obtains and clears the targets, draws the queue into them and hands the receiver bounds to the
// lights. Records without a deferred subshader end up in output.leftovers.
void RenderGBufferPass(RenderLoop& loop, dynamic_array<RenderObjectData>& queue, GBufferState& state,
                       DeferredOutput& output, bool linearColor)
{
    GfxDevice& device = *GetGfxDevice();
    RenderTexturePool& pool = *GetRenderTexturePool();
    Camera& camera = loop.GetCamera();
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Ten bits per channel where the device can render to them, eight otherwise.
    const int normalsFormat =
        caps.supportsRenderTextureFormat[kRTFormatARGB2101010] ? kRTFormatARGB2101010 : kRTFormatARGB32;
    const int formats[kGBufferTargetCount] = {kRTFormatARGB32, kRTFormatARGB32, normalsFormat, normalsFormat};
    const int readWrite[kGBufferTargetCount] = {kReadWriteDefault, kReadWriteDefault, kReadWriteLinear,
                                                kReadWriteLinear};
    // In HDR the fourth slot is the camera's surface, so only three pool textures are needed.
    const int poolTargets = state.hdr ? 3 : 4;
    for (int i = 0; i < poolTargets; ++i)
    {
        RenderTexture* texture = pool.GetTemporaryTexture(-1, -1, kDepthFormatNone, formats[i], 0, readWrite[i], 1);
        if (texture == nullptr)
            continue;
        texture->SetName("Deferred GBuffer");
        texture->SetFilterMode(0);
        texture->Create();
        loop.SetBuiltinTexture(kBuiltinTextureGBuffer0 + i, texture);
        state.targets[i] = texture;
    }
    const bool clearNothing = camera.GetClearFlags() == kCameraClearNothing;
    uint32_t flags = clearNothing ? 4 : 12;
    RenderSurfaceHandle colors[kGBufferTargetCount] = {};
    // The camera's surface gets its normal background on its own first, because the shared clear
    // below would turn it black.
    if (state.hdr)
    {
        state.targets[3] = state.cameraTarget;
        ActivateCameraTarget(state);
        camera.Clear(true);
        flags |= 1;
    }
    for (int i = 0; i < poolTargets; ++i)
        colors[i] = state.targets[i] != nullptr ? state.targets[i]->GetColorSurface() : nullptr;
    // In HDR this binds the three pool targets only, which keeps the camera's background out of
    // the black clear. Otherwise it binds all four, and one clear does for them.
    RenderTexture::SetActiveWithSurfaces(poolTargets, colors, state.cameraDepth, state.targets[0], 0, -1, flags);
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    device.Clear(clearNothing ? kClearColorOnly : kClearEverything, black, 1.0f, 0);
    if (state.hdr)
    {
        colors[3] = state.cameraColor;
        // The fourth target joins after the clear, and nothing clears again before the geometry.
        RenderTexture::SetActiveWithSurfaces(4, colors, state.cameraDepth, state.targets[0], 0, -1, flags);
    }

    // On for the geometry and the command buffers around it, then off again below so that the
    // lights start without conversion.
    device.SetSRGBWrite(linearColor);
    device.SetViewMatrix(loop.GetWorldToCamera().GetPtr());
    camera.ExecuteCommandBuffers(kCameraEventBeforeGBuffer);

    DeferredGeometryPass geometry;
    geometry.lightMode = Shadrel::kLightModeDeferred;
    geometry.path = Shadrel::kPathDeferred;
    geometry.layers = &state.layers;
    geometry.perObjectLighting = true;
    geometry.leftovers = &output.leftovers;
    DrawDeferredGeometry(loop, queue, geometry);
    // The lights need these bounds to fit and to skip shadow maps, so they leave the local pass
    // record here.
    state.receiverBounds = geometry.receiverBounds;
    state.hasForwardReceivers = geometry.hasForwardReceivers;
    camera.ExecuteCommandBuffers(kCameraEventAfterGBuffer);
    device.SetSRGBWrite(false);
}

// Makes sure the accumulation target is bound and sets how this light combines with what is there,
// then leaves the drawing to DrawDeferredLight.
void RenderGBufferLight(RenderLoop& loop, const ActiveLight& record, GBufferState& state, DeferredLightPass& lightPass,
                        Vantu::Material& material)
{
    if (RenderTexture::GetActive() != state.targets[3] && state.targets[3] != nullptr)
        RenderTexture::SetActiveWithSurfaces(1, &lightPass.targetColor, state.cameraDepth, state.targets[3], 0, -1, 0);
    // HDR adds: 0.5 over 0.5 gives 1. Otherwise the light multiplies the target: 0.5 over 0.5
    // gives 0.25. Both factors have to be set before DrawDeferredLight applies the material's
    // pass.
    material.SetFloat(FastPropertyName::Intern("_SrcBlend"), state.hdr ? float(kBlendOne) : float(kBlendDstColor));
    material.SetFloat(FastPropertyName::Intern("_DstBlend"), state.hdr ? float(kBlendOne) : float(kBlendZero));
    DrawDeferredLight(loop, record, lightPass, material, 0);
}

// Publishes the G-buffer, fills the shared DeferredLightPass and draws the lights, then takes
// their keywords and stencil test off the device before the command buffers that follow.
void RenderGBufferLighting(RenderLoop& loop, const ActiveLights& lights, GBufferState& state, Vantu::Material& material,
                           RenderTexture* depthTexture, const DeferredShadowFade& fade)
{
    GfxDevice& device = *GetGfxDevice();
    Camera& camera = loop.GetCamera();
    LoadLightShapeMeshes();
    for (int i = 0; i < kGBufferTargetCount; ++i)
    {
        // In HDR the fourth entry is the camera's target, which the lights write to, so it is not
        // offered as an input.
        if (state.targets[i] != nullptr && state.targets[i] != state.cameraTarget)
            SetGlobalTexture(kGBufferNames[i], state.targets[i]);
    }
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    // Constructed before BeginDeferredLightPass, which overwrites the device's world matrix.
    SavedDeviceMatrices saved(device);
    DeferredLightPass lightPass;
    lightPass.layers = &state.layers;
    lightPass.fade = fade;
    lightPass.receiverBounds = state.receiverBounds;
    lightPass.hasForwardReceivers = state.hasForwardReceivers;
    lightPass.target = state.targets[3];
    // In HDR the captured surface is used and not the texture's, since a camera without a target
    // texture leaves targets[3] null.
    lightPass.targetColor = state.hdr                     ? state.cameraColor
                            : state.targets[3] != nullptr ? state.targets[3]->GetColorSurface()
                                                          : nullptr;
    lightPass.depth = state.cameraDepth;
    BeginDeferredLightPass(loop, lightPass, device, depthTexture, state.targets[2]);
    ForEachDeferredLight(lights, [&](const ActiveLight& record)
                         { RenderGBufferLight(loop, record, state, lightPass, material); });

    ForwardShadows::ClearKeywords();
    device.SetStencilState(
        MakeStencil(device, false, 0xFF, 0xFF, kFuncAlways, kStencilOpKeep, kStencilOpKeep, kStencilOpKeep), 0);
    camera.ExecuteCommandBuffers(kCameraEventAfterLighting);
    device.SetWireframe(wireframe);
}

// Runs only outside HDR: copies the accumulated light over the camera's freshly cleared target
// with the material's second pass.
void RenderGBufferComposite(RenderLoop& loop, GBufferState& state, Vantu::Material& material, bool linearColor)
{
    GfxDevice& device = *GetGfxDevice();
    Camera& camera = loop.GetCamera();
    ActivateCameraTarget(state);
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    // 128 is kStencilDrawn, the bit every geometry code carries, so the composition can tell drawn
    // pixels from background.
    GetShaderGlobalState().globalProperties.SetFloat(FastPropertyName::Intern("_StencilNonBackground"), 128.0f);
    device.SetSRGBWrite(linearColor && (state.cameraTarget == nullptr || state.cameraTarget->GetSRGBReadWrite()));
    camera.Clear(true);
    if (state.targets[3] != nullptr)
        SetGlobalTexture("_LightBuffer", state.targets[3]);
    else
        GetShaderGlobalState().globalProperties.SetTexture(FastPropertyName::Intern("_LightBuffer"), nullptr);
    camera.ExecuteCommandBuffers(kCameraEventBeforeFinalPass);
    // Pass 1 exists because HasEnoughDeferredPasses asked for at least two.
    ImageFilters::BlitWithMaterial(nullptr, state.cameraTarget, material, 1, true, -1);
    camera.ExecuteCommandBuffers(kCameraEventAfterFinalPass);
    device.SetSRGBWrite(false);
    device.SetWireframe(wireframe);
}
}  // namespace

namespace
{
const DeviceStencilState* CreateStencil(GfxDevice& device, const GfxStencilState& state)
{
    return device.CreateStencilState(state);
}

// The light's shadow texture for this light pass, with whether the camera's
// store keeps it (else the caller gives it back to the pool after the light).
struct DeferredLightShadow
{
    RenderTexture* texture = nullptr;
    bool kept = false;
};

// Finds or draws the light's shadow map and sets the receiver values for it. There are three
// outcomes: no shadow, with the keywords cleared and a null texture; a stored map, which leaves
// the target alone; or a new map, after which the light target has to be bound again. Past the
// early return, the pass's matrices are back on the device at the end.
DeferredLightShadow SetupDeferredLightShadow(RenderLoop& loop, const ActiveLight& record, DeferredLightPass& lightPass,
                                             Vantu::Material& material)
{
    DeferredLightShadow shadow;
    GfxDevice& device = *GetGfxDevice();
    const CullResults* results = loop.GetCullResults();
    ShadowCullData* data = results != nullptr ? results->shadowCullData : nullptr;
    const ShadowQuality quality = GetCurrentShadowQuality();
    // Empty bounds mean that the geometry pass found no receiver within the shadow distance, so a
    // map would darken nothing.
    if (record.shadowedLight == nullptr || data == nullptr || lightPass.receiverBounds.IsEmpty() ||
        quality.shadows == 0 || record.shadowType == 0)
    {
        ForwardShadows::ClearKeywords();
        return shadow;
    }
    Light& light = *record.light;
    const int type = record.lightType;
    // Quality 1 forces type 1 on the light; with a higher setting the light's own type stands.
    const int shadowType = quality.shadows == 1 ? 1 : record.shadowType;
    const bool soft = lightPass.softShadowsAllowed;
    WithGlobalKeywords([&](ShaderKeywordSet& set) { SetShadowKeywords(set, type, shadowType, false, soft); });
    device.SetViewMatrix(lightPass.view.GetPtr());
    // Takes the previous light's stencil test off the device, which would otherwise cut holes into
    // the casters' depth.
    device.SetStencilState(CreateStencil(device, GfxStencilState()), 0);

    ShadowMapCache* store = loop.GetShadowMapStore();
    const CachedShadowMap* cached = store != nullptr ? store->Find(&light) : nullptr;
    // Identity first, so that a cascade the map does not fill still has a defined matrix.
    Matrix4x4f matrices[kMaxShadowCascades];
    for (Matrix4x4f& matrix : matrices)
        matrix.SetIdentity();
    if (cached != nullptr)
    {
        shadow.texture = cached->shadowMap;
        std::copy_n(cached->shadowMatrices, kMaxShadowCascades, matrices);
        // The store holds this map, so DrawDeferredLight must not release it.
        shadow.kept = true;
    }
    else
    {
        // The map's passes start from a device that assumes nothing of the
        // state the lights left.
        device.InvalidateState();
        shadow.texture = RenderShadowMap(*data, record, lightPass.receiverBounds, GetShaderGlobalState(), matrices);
    }
    Camera& camera = loop.GetCamera();
    // The caster drawing left the light's view in the camera's shader values;
    // the receiver values below must come after the camera's own.
    if (cached == nullptr)
        camera.SetupRender(0);
    bool collected = false;
    if (shadow.texture != nullptr && type == kLightDirectional)
    {
        SetupCascadeReceiverParams(matrices, *data, GetShaderGlobalState());
        // Only a map drawn just now is collected into a screen-space texture; a stored one is
        // sampled as it is.
        if (cached == nullptr && GetGraphicsCaps().hasShadowCollectorPass)
        {
            SetupShadowReceiver(record, *shadow.texture, matrices[0], camera, lightPass.fade.shadowDistance,
                                lightPass.fade.fadeRadius);
            // The collector gives the map back to the pool and leaves the
            // screen-space keywords set.
            shadow.texture = CollectScreenSpaceShadows(camera, shadow.texture, shadowType, GetShaderGlobalState());
            collected = true;
        }
    }
    if (shadow.texture != nullptr)
    {
        // Drawing the map may have changed the keywords, so they are set again. After a collection
        // they must stay as the collector left them.
        if (!collected)
            WithGlobalKeywords([&](ShaderKeywordSet& set) { SetShadowKeywords(set, type, shadowType, false, soft); });
        // Needed a second time after a collection, because shadow.texture is then the screen-space
        // texture and no longer the map.
        SetupShadowReceiver(record, *shadow.texture, matrices[0], camera, lightPass.fade.shadowDistance,
                            lightPass.fade.fadeRadius);
        material.SetTexture(FastPropertyName::Intern("_LightShadowMap"), shadow.texture);
        // A directional light's screen texture belongs to this camera view
        // only; a spot or point map serves the forward loop's receivers too.
        if (cached == nullptr && lightPass.hasForwardReceivers && type != kLightDirectional && store != nullptr)
        {
            ShadowSplitValues splits;
            // One distance more than there are cascades: n splits have n + 1 borders.
            std::copy_n(data->splitDistances, kMaxShadowCascades + 1, splits.splitDistances);
            std::copy_n(data->splitSpheres, kMaxShadowCascades, splits.splitSpheres);
            store->Insert(splits, &light, shadow.texture, matrices);
            shadow.kept = true;
        }
    }
    else
    {
        // No map came back. The shadow keywords set above are taken away, so the light draws
        // unshadowed.
        ForwardShadows::ClearKeywords();
    }
    // Drawing the map bound another target. A stored map drew nothing, so the light target is
    // still in place then.
    if (cached == nullptr && lightPass.targetColor != nullptr)
    {
        RenderSurfaceHandle color = lightPass.targetColor;
        RenderTexture::SetActiveWithSurfaces(1, &color, lightPass.depth, lightPass.target, 0, -1, 0);
    }
    // The casters' object matrices too: the screen quad draws in world space.
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetWorldMatrix(identity.GetPtr());
    device.SetProjectionMatrix(lightPass.projection.GetPtr());
    device.SetViewMatrix(lightPass.view.GetPtr());
    // Last, so that it works from the matrices just restored.
    UpdateDeviceFrustumPlanes(device);
    return shadow;
}
}  // namespace

// Computes the camera's fade once and publishes it. The sphere comes first because its distance
// and radius feed the light shadow data. DrawDeferredLight later reuses y, z and w of lightmapFade
// and puts the light's own strength in x.
DeferredShadowFade SetupDeferredShadowFade(const Camera& camera)
{
    DeferredShadowFade fade;
    Vector3f centre;
    int stable = 0;
    GetShadowFadeSphere(camera, centre, stable, fade.shadowDistance, fade.fadeRadius);
    CalculateLightShadowData(camera, fade.lightmapFade, 1.0f, fade.shadowDistance, fade.fadeRadius);
    SetDeferredBuiltinVector("vantu_ShadowFadeCenterAndType", Vector4f(centre.x, centre.y, centre.z, float(stable)));
    SetDeferredBuiltinVector("vantu_LightmapFade", fade.lightmapFade);
    return fade;
}

// Publishes the inputs the light shaders read and takes a snapshot of the device's matrices. The
// caller must have the camera's view and projection on the device and the receiver bounds in the
// pass by now.
void BeginDeferredLightPass(RenderLoop& loop, DeferredLightPass& pass, GfxDevice& device, RenderTexture* depthTexture,
                            RenderTexture* normals)
{
    if (depthTexture != nullptr)
        SetGlobalTexture("_SceneDepthTexture", depthTexture);
    SetGlobalTexture("_SceneNormalsTexture", normals);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetWorldMatrix(identity.GetPtr());
    loop.GetCamera().ExecuteCommandBuffers(kCameraEventBeforeLighting);
    // A flat receiver gets some thickness: a floor with y from 0 to 0 becomes -0.01 to 0.01. Empty
    // bounds stay untouched, since SetupDeferredLightShadow takes them as "no receivers".
    if (!pass.receiverBounds.IsEmpty())
    {
        pass.receiverBounds.m_Min = pass.receiverBounds.m_Min - Vector3f(0.01f, 0.01f, 0.01f);
        pass.receiverBounds.m_Max = pass.receiverBounds.m_Max + Vector3f(0.01f, 0.01f, 0.01f);
    }
    pass.softShadowsAllowed = IsSoftShadowAllowed();
    // Taken after the command buffers, so it matches what the device holds when the first light
    // draws. Each new shadow map replaces these matrices, and this copy brings them back.
    std::memcpy(pass.view.GetPtr(), device.GetViewMatrix(), sizeof(float) * 16);
    std::memcpy(pass.projection.GetPtr(), device.GetProjectionMatrix(), sizeof(float) * 16);
}

// Shades pixels that have all the base bits and none of the excluded ones, plus the mark if one
// was made. The caller's reference holds no excluded bit, so such a pixel fails. With base 0x80,
// excluded 0x02 and a mark, the read mask is 0x92 and the reference 0x90: a code of 0xD0 passes,
// 0x92 fails.
GfxStencilState MakeLightStencilState(uint32_t base, uint32_t excludedBits, bool marked)
{
    GfxStencilState state;
    state.stencilEnable = 1;
    state.readMask = uint8_t(base | excludedBits | (marked ? kStencilVolumeMark : 0u));
    // Only the mark may change; the base pass's code in the other bits has to last for the
    // remaining lights. Without a mark the operations keep everything, so the full mask writes
    // nothing new.
    state.writeMask = marked ? uint8_t(kStencilVolumeMark) : uint8_t(0xFF);
    state.front.func = kFuncEqual;
    // Every pixel the marked light covers loses its mark, so that the next
    // light starts from the base pass's codes.
    const uint8_t op = marked ? uint8_t(kStencilOpZero) : uint8_t(kStencilOpKeep);
    state.front.passOp = op;
    state.front.failOp = op;
    state.front.zFailOp = op;
    state.back = state.front;
    return state;
}

// The test here is a first cut, not the real exclusion. With excluded 0x01 the caller's reference
// is 0xC1, so a pixel of 0xC1 is left out, while 0x81 can still be marked; the equal test of
// MakeLightStencilState then rejects it.
GfxStencilState MakeVolumeMarkingStencilState(uint32_t excludedBits)
{
    GfxStencilState state;
    state.stencilEnable = 1;
    state.readMask = 0xFF;
    state.writeMask = uint8_t(kStencilVolumeMark);
    state.front.func = excludedBits != 0 ? kFuncNotEqual : kFuncAlways;
    state.front.passOp = kStencilOpKeep;
    state.front.failOp = kStencilOpKeep;
    // Drawn with the far side alone: a surface in front of it fails the
    // depth test and is marked.
    state.front.zFailOp = kStencilOpInvert;
    state.back = state.front;
    return state;
}

// Draws one light in a fixed order: its shadow, then its shader values, then an optional stencil
// marking of its volume, then the shading itself. The caller must have bound the accumulation
// target and run BeginDeferredLightPass.
void DrawDeferredLight(RenderLoop& loop, const ActiveLight& record, DeferredLightPass& lightPass,
                       Vantu::Material& material, int pass)
{
    GfxDevice& device = *GetGfxDevice();
    Light& light = *record.light;
    Matrix4x4f localToWorld;
    light.GetWorldToLightMatrix().InvertAffine(localToWorld);
    const Vector3f& position = light.GetWorldPosition();
    // The matrix's third column is the light's z axis in world space; normalizing removes any
    // scale.
    const Vector3f forward =
        Normalize(Vector3f(localToWorld.Get(0, 2), localToWorld.Get(1, 2), localToWorld.Get(2, 2)));

    // The shadow comes first: its casters' drawing sets light values of its own.
    const DeferredLightShadow shadow = SetupDeferredLightShadow(loop, record, lightPass, material);
    SetLightKeyword(light);
    Matrix4x4f lightMatrix = light.GetWorldToLightMatrix();
    // Spot and directional lights replace the plain world-to-light matrix; a point light keeps it.
    if (record.lightType == kLightSpot || record.lightType == kLightDirectional)
        ComputeLightMatrix(light, lightMatrix);
    std::memcpy(device.GetBuiltinParamValues().matrices[kMatLightMatrix0], lightMatrix.GetPtr(), sizeof(float) * 16);
    SetLightCookie(light, material);
    // A directional light has no volume, and a shape cut by both clip planes has no complete side
    // left to draw, so both cover the screen instead.
    const bool asQuad = record.lightType == kLightDirectional || (record.intersectsNear && record.intersectsFar);
    const float range = light.GetRange();
    const ColorRGBAf& color = light.GetFinalColor();
    GetShaderGlobalState().globalProperties.SetFloat(FastPropertyName::Intern("_LightAsQuad"), asQuad ? 1.0f : 0.0f);
    // w scales a squared distance so that it reaches 1 at the range: a range of 10 gives 0.01. A
    // range of 0 gives 0 and avoids the division.
    SetGlobalVector("_LightPos", position.x, position.y, position.z, range > 0.0f ? 1.0f / (range * range) : 0.0f);
    SetGlobalVector("_LightDir", forward.x, forward.y, forward.z, 0.0f);
    SetGlobalVector("_LightColor", color.r, color.g, color.b, color.a);
    // w tells the two uses apart: 0 for the direction towards the light, 1 for a position.
    device.GetBuiltinParamValues().vectors[kVecWorldSpaceLightPos0] =
        record.lightType == kLightDirectional ? Vector4f(-forward.x, -forward.y, -forward.z, 0.0f)
                                              : Vector4f(position.x, position.y, position.z, 1.0f);
    material.SetTexture(FastPropertyName::Intern("_LightTextureB0"), GetAttenuationTexture());

    const Vector4f& f = lightPass.fade.lightmapFade;
    // x is what remains of the light in full shadow: a strength of 0.8 gives 0.2. The rest is the
    // camera's shared fade.
    SetDeferredBuiltinVector("_LightShadowData", Vector4f(1.0f - light.GetShadows().m_Strength, f.y, f.z, f.w));
    SetDeferredBuiltinVector("vantu_LightmapFade", Vector4f(f.x, f.y, 0.0f, 0.0f));

    // A mixed light also asks for kStencilNotLightmapped, so it skips surfaces with a code of
    // 0x80, whose lighting comes from lightmaps or probes. The same value serves as the reference
    // and as part of the read mask.
    const uint32_t base = record.lightmappingMode == kActiveLightMixed ? 0xC0 : 0x80;
    const uint32_t excluded =
        lightPass.layers != nullptr ? CalculateLightStencilMask(record.cullingMask, *lightPass.layers) : 0u;
    // Marking needs the whole shape between the clip planes, as a cut far side would leave pixels
    // unmarked.
    const bool closedVolume = record.lightmappingMode == kActiveLightRealtime &&
                              (record.lightType == kLightSpot || record.lightType == kLightPoint) &&
                              !record.intersectsNear && !record.intersectsFar;
    // Stays false if the marker cannot be set. The light then draws with the plain stencil test
    // and also reaches surfaces beyond the volume's far side.
    bool marked = false;
    if (closedVolume)
    {
        // Marks the pixels whose surface lies in front of the volume's far
        // side; the light pass, testing against its near side, then shades
        // the pixels inside alone and clears every mark it covers. The
        // volume is convex and wholly between the clip planes, so its near
        // and far sides cover the same pixels: drawing both sides here, each
        // inverting the mark, would end in the same shaded pixels and
        // stencil, at twice the triangles. The default material's plain
        // pass draws the shape, with colour writes off and our depth and
        // stencil states.
        Vantu::Material* marker = Vantu::Material::GetDefault();
        const ChannelAssigns* channels = marker != nullptr ? marker->SetPass(0, GetShaderGlobalState()) : nullptr;
        if (channels != nullptr)
        {
            GfxBlendState noColor;
            noColor.renderTargetWriteMask = 0;
            device.SetBlendState(device.CreateBlendState(noColor), 0.0f);
            GfxRasterState raster;
            // Culling the front faces leaves the far side, the one the marking state expects.
            raster.cullMode = kCullFront;
            device.SetRasterState(device.CreateRasterState(raster));
            GfxDepthState depth;
            // Neither light draw writes depth, which later lights and the forward loop still test
            // against.
            depth.depthWrite = 0;
            depth.depthFunc = kFuncLEqual;
            device.SetDepthState(device.CreateDepthState(depth));
            device.SetStencilState(CreateStencil(device, MakeVolumeMarkingStencilState(excluded)),
                                   int(excluded | 0xC0));
            DrawLightShape(loop, record, position, localToWorld, false, *channels);
            // Turns colour writes back on before the shading pass.
            device.SetBlendState(device.CreateBlendState(GfxBlendState()), 0.0f);
            marked = true;
        }
    }

    // The stencil, raster and depth states follow SetPass, so that the ones chosen here apply to
    // the draw.
    if (const ChannelAssigns* channels = material.SetPass(pass, GetShaderGlobalState()))
    {
        device.SetStencilState(CreateStencil(device, MakeLightStencilState(base, excluded, marked)),
                               int(marked ? base | kStencilVolumeMark : base));

        // The near plane has cut away part of the near side, so the far side is drawn instead, and
        // the depth test is turned round to shade surfaces in front of it. Otherwise the near side
        // shades the surfaces behind it.
        const bool cutByNear = !asQuad && record.intersectsNear && !record.intersectsFar;
        GfxRasterState raster;
        // The screen quad faces the camera either way round.
        raster.cullMode = asQuad ? kCullOff : cutByNear ? kCullFront : kCullBack;
        device.SetRasterState(device.CreateRasterState(raster));
        GfxDepthState depth;
        depth.depthWrite = 0;
        depth.depthFunc = cutByNear ? kFuncGreater : kFuncLEqual;
        device.SetDepthState(device.CreateDepthState(depth));
        DrawLightShape(loop, record, position, localToWorld, asQuad, *channels);
    }
    if (shadow.texture != nullptr)
    {
        // The kept material must not hold a texture the pool may destroy.
        material.SetTexture(FastPropertyName::Intern("_LightShadowMap"), nullptr);
        // A kept texture belongs to the store and may still serve the forward loop; any other goes
        // back to the pool once its light is drawn.
        if (!shadow.kept)
            GetRenderTexturePool()->ReleaseTemporaryTexture(shadow.texture);
    }
}

// A light pass and a composition pass at least; the getter refuses fewer,
// but a material kept from before may have been switched since.
bool HasEnoughDeferredPasses(const Vantu::Material* material)
{
    // Each missing link falls through to an active index of -1, so the last line dereferences
    // runtime only when it exists.
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    const Shadrel::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    const int active = runtime != nullptr ? runtime->GetActiveSubShaderIndex() : -1;
    return active >= 0 && active < runtime->GetSubShaderCount() && runtime->GetSubShader(active).GetPassCount() >= 2;
}
int FindPathSubShader(const RenderObjectData& record, int lightMode, int path)
{
    const Shadrel::RuntimeShader* runtime = record.shader != nullptr ? record.shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr)
        return -1;
    // The constant is both the mask and the "none chosen" value: a field with all its bits set
    // compares equal to it.
    const int chosen = record.subShader & kSubShaderNotChosen;
    if (chosen != kSubShaderNotChosen && chosen < runtime->GetSubShaderCount())
    {
        // A chosen subshader only counts when it has the path's pass.
        const Shadrel::SubShader& sub = runtime->GetSubShader(chosen);
        for (int pass = 0; pass < sub.GetPassCount(); ++pass)
        {
            if (sub.GetPass(pass)->GetLightMode() == lightMode)
                return chosen;
        }
    }
    // Reached when no subshader was chosen, or when the chosen one lacks a pass of this light
    // mode.
    return runtime->GetPathSubShader(path);
}

// Puts the stencil, raster and depth states back to their defaults after the lights. The blend
// state is not touched.
void ResetDeferredDeviceStates(GfxDevice& device)
{
    device.SetStencilState(
        MakeStencil(device, false, 0xFF, 0xFF, kFuncAlways, kStencilOpKeep, kStencilOpKeep, kStencilOpKeep), 0);
    device.SetRasterState(device.CreateRasterState(GfxRasterState()));
    device.SetDepthState(device.CreateDepthState(GfxDepthState()));
}

// Builds the code that the lights' stencil tests read. A surface without lightmap or probes,
// within the shadow distance and on channel 2, gets 0x80 + 0x40 + 0x04 = 0xC4; a lightmapped one
// beyond that distance and without a channel gets 0xA0.
uint32_t CalculateDeferredStencilCode(bool lightmapped, bool lightProbes, bool withinShadowDistance, int layerChannel)
{
    uint32_t code = lightmapped || lightProbes ? kStencilDrawn : kStencilDrawn | kStencilNotLightmapped;
    if (!withinShadowDistance)
        code |= kStencilBeyondShadows;
    // A layer without a channel, such as -1, adds no bit.
    if (layerChannel >= 0 && layerChannel < kLightLayerChannelCount)
        code |= 1u << layerChannel;
    return code;
}

// Orders by explicit keys first, then by coarse distance, and only within one distance bucket by
// lightmap, static batch and material. Records that can be batched thus end up together without
// giving up the rough depth order.
void SortDeferredQueue(dynamic_array<RenderObjectData>& queue, bool byDistanceSortOrder)
{
    std::sort(queue.begin(), queue.end(),
              [byDistanceSortOrder](const RenderObjectData& a, const RenderObjectData& b)
              {
                  if (a.sortingKey != b.sortingKey)
                      return a.sortingKey < b.sortingKey;
                  if (a.queue != b.queue)
                      return a.queue < b.queue;
                  const uint32_t topA = TopBitsOf(a.sortDistance), topB = TopBitsOf(b.sortDistance);
                  if (topA != topB)
                      return topA < topB;
                  if (a.lightmapIndices != b.lightmapIndices)
                      return a.lightmapIndices < b.lightmapIndices;
                  if (a.staticBatchKey != b.staticBatchKey)
                      return a.staticBatchKey > b.staticBatchKey;
                  if (a.material != b.material && a.material != nullptr && b.material != nullptr)
                  {
                      const int idA = a.material->GetInstanceID(), idB = b.material->GetInstanceID();
                      if (idA != idB)
                          return idA < idB;
                  }
                  // For negative distances this agrees with the buckets: -1 (0xBF) comes before -8
                  // (0xC1) there, and -1 before -1.5 here.
                  if (a.sortDistance != b.sortDistance)
                      return a.sortDistance > b.sortDistance;
                  // Stored unsigned, compared signed: canvas requests use negative orders.
                  return byDistanceSortOrder && int16_t(a.distanceSortOrder) > int16_t(b.distanceSortOrder);
              });
}

// Runs the whole path for one camera. The depth copy has to follow both the G-buffer and the
// leftovers' depth, and the lights have to follow the copy they read.
void RenderDeferredShading(RenderLoop& loop, dynamic_array<RenderObjectData>& queue, bool linearColor,
                           const ActiveLights& lights, DeferredOutput& output)
{
    output.leftovers.clear();
    output.depthTarget = nullptr;
    output.depthNormals = nullptr;
    output.depthTextureAlone = false;
    output.ranDeferred = false;
    GfxDevice* device = GetGfxDevice();
    RenderTexturePool* pool = GetRenderTexturePool();
    if (IRendererServices* services = GetModuleInterface<IRendererServices>())
        services->UpdateBuiltinShaderMaterial(kBuiltinShaderDeferred, s_DeferredMaterial, 2);
    if (!HasEnoughDeferredPasses(s_DeferredMaterial) || device == nullptr || pool == nullptr)
    {
        // Nothing can draw the G-buffer: the forward loop takes every record
        // instead of the objects vanishing.
        output.leftovers = queue;
        return;
    }
    output.ranDeferred = true;
    Vantu::Material& material = *s_DeferredMaterial;
    Camera& camera = loop.GetCamera();
    SortDeferredQueue(queue, false);

    GBufferState state;
    state.hdr = camera.GetUsingHDR();
    state.cameraTarget = camera.GetCurrentTargetTexture();
    if (state.cameraTarget != nullptr && !state.cameraTarget->IsCreated())
        state.cameraTarget->Create();
    // Captured before the G-buffer pass binds its own targets; later steps return to these
    // surfaces.
    state.cameraColor = device->GetActiveRenderColorSurface(0);
    state.cameraDepth = device->GetActiveRenderDepthSurface();
    state.layers = BuildLightLayerChannels(CalculateLayersExcludedByLights());
    // The geometry pass reads the lightmap fade without its shadow part.
    const DeferredShadowFade fade = SetupDeferredFrameValues(loop, linearColor);
    const Vector4f& f = fade.lightmapFade;
    SetDeferredBuiltinVector("vantu_LightmapFade", Vector4f(f.x, f.y, 1.0f, 1.0f));

    RenderGBufferPass(loop, queue, state, output, linearColor);
    // Used for the leftovers' depth, and as the result if no depth copy can be made.
    output.depthTarget = state.targets[0];
    // The leftovers' depth goes into the camera's depth before the copy the
    // lights and the forward loop's screen-space shadows read: without it a
    // forward receiver would take the shadow of what lies behind it.
    if (state.targets[0] != nullptr && ForwardObjectsNeedDepth(camera, lights))
    {
        RenderForwardObjectsDepth(loop, state.targets[0], output.leftovers, state.targets[0]->GetColorSurface(),
                                  state.cameraDepth, (camera.GetDepthTextureMode() & 1) != 0);
        // The depth pass above was given the first G-buffer target's colour, so in HDR the
        // camera's surface is bound again.
        if (state.hdr)
            ActivateCameraTarget(state);
    }

    TextureID depthID;
    bool depthAlone = false;
    RenderTexture* depthCopy = CreateDeferredDepthCopy(loop, kDepthFormat24, depthID, depthAlone);
    if (depthCopy != nullptr)
    {
        output.depthTarget = depthCopy;
        output.depthTextureAlone = depthAlone;
    }
    // The lights get the full fade back, including the shadow part in z and w that was set to 1
    // for the geometry.
    SetDeferredBuiltinVector("vantu_LightmapFade", f);
    RenderGBufferLighting(loop, lights, state, material, depthCopy, fade);
    // The lights already wrote to the camera's surface, so there is nothing to compose. The events
    // still run, so that command buffers attached to them are not lost.
    if (state.hdr)
    {
        camera.ExecuteCommandBuffers(kCameraEventBeforeFinalPass);
        camera.ExecuteCommandBuffers(kCameraEventAfterFinalPass);
    }
    else
    {
        RenderGBufferComposite(loop, state, material, linearColor);
    }
    if ((camera.GetDepthTextureMode() & 2) != 0)
        output.depthNormals = RenderCombinedDepthNormals(loop);
    // Whatever target the steps above left bound, the forward loop continues on the camera's.
    ActivateCameraTarget(state);
    device->SetViewMatrix(loop.GetWorldToCamera().GetPtr());
    // The forward loop and whatever draws after the camera start from the
    // device's plain states, not the last light's.
    device->SetStencilState(
        MakeStencil(*device, false, 0xFF, 0xFF, kFuncAlways, kStencilOpKeep, kStencilOpKeep, kStencilOpKeep), 0);
    device->SetRasterState(device->CreateRasterState(GfxRasterState()));
    device->SetDepthState(device->CreateDepthState(GfxDepthState()));
}
