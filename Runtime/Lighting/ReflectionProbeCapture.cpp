/*
 * Renders what a reflection probe sees, blurs it into ever rougher mip levels and copies the
 * finished texture to the probe. A pair of textures comes from the manager's pool through
 * AcquireCaptureTargets; CaptureProbe draws into a target with the manager's one shared camera,
 * FilterCapture works back and forth between two textures and leaves its result in the first, and
 * PublishCapture reads the primary. The primary therefore has to be both the capture's target and
 * the filter's first texture, and the pair may be released only after publishing. Camera settings
 * and the quality level's shadow distance are borrowed for a capture and restored by scope
 * objects.
 */
#include "Runtime/Lighting/ReflectionProbeCapture.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/IQualityOptions.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Files/Hashes.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MaterialPropertyBlock.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
const int kEngineObjectHideFlags = 61;
const int kOnAfterLoadFromCode = 4;
const int kLinearColorSpace = 1;
const int kFilterPoint = 0;
const int kFilterTrilinear = 2;
// The last of the six face bits. FilterCapture reports a finished chain only to a call whose mask
// holds it.
const uint32_t kFaceFive = 1u << 5;
// One step of the quads' depth: 2^-16.
const float kQuadDepthStep = 0.0000152587890625f;
const float kFirstQuadDepth = 1.0f - kQuadDepthStep;

// A count rather than a flag, so that scopes may nest: an inner one that ends leaves the outer one
// still counted.
int s_CaptureCount = 0;

// Directions to the corners of each face, in the order +X, -X, +Y, -Y, +Z, -Z. The four entries of
// a face belong to the quad positions (0,0), (1,0), (1,1) and (0,1). They serve as cube map lookup
// directions, so their length does not matter.
const float kCubeFaceCorners[6][4][3] = {
    {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}}, {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
    {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}}, {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
    {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}}, {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
};

struct CubeShaderSlot
{
    const char* shaderName;
    const char* resourceName;
    ImageFilters::BuiltinMaterialSlot slot;
    // Set through SetReflectionCubeShaderMissing; while it is true the material is reported as
    // null without being looked up.
    bool missing;
};
// Indexed directly by ReflectionCubeShader, so the rows have to keep the order of that enum's
// values.
CubeShaderSlot s_CubeShaders[3] = {
    {"Hidden/ReflectionCubeBlend", "Internal-ReflectionCubeBlend.shader", {}, false},
    {"Hidden/ReflectionCubeBlur", "Internal-ReflectionCubeBlur.shader", {}, false},
    {"Hidden/ReflectionCubeCopy", "Internal-ReflectionCubeCopy.shader", {}, false},
};

// Null when the shader is marked missing. Callers have to check: CubeBlend then returns false and
// FilterCapture returns -1.
Vantu::Material* CubeMaterial(ReflectionCubeShader which)
{
    CubeShaderSlot& shader = s_CubeShaders[which];
    if (shader.missing)
        return nullptr;
    return ImageFilters::GetBuiltinMaterial(shader.slot, shader.shaderName, shader.resourceName);
}

// The property ids the filter writes; looked up at use, as a restarted
// shader system numbers them anew.
struct FilterPropertyIDs
{
    int32_t mainTex = FastPropertyName::Intern("_MainTex");
    int32_t texel = FastPropertyName::Intern("_Texel");
    int32_t level = FastPropertyName::Intern("_Level");
    int32_t scale = FastPropertyName::Intern("_Scale");
    int32_t radius = FastPropertyName::Intern("_Radius");
    int32_t texA = FastPropertyName::Intern("_TexA");
    int32_t texB = FastPropertyName::Intern("_TexB");
    int32_t value = FastPropertyName::Intern("_value");
};

// One blend or filter call: the current material and its pass channels, the
// per-quad values and the device.
struct CubeFilterState
{
    explicit CubeFilterState(GfxDevice& d) : device(d) {}
    // SetPass runs only when the material changes, so values stored on the material itself have to
    // be written before this call. Values that differ from quad to quad go through the property
    // block instead.
    void SetMaterial(Vantu::Material& next)
    {
        if (material == &next)
            return;
        material = &next;
        channels = next.SetPass(0, GetShaderGlobalState());
    }
    void SetTexture(int32_t id, RenderTexture* texture)
    {
        properties.AddTexture(id, kTextureDimensionCube, texture != nullptr ? uint64_t(texture->GetTextureID()) : 0);
    }
    void SetFloat(int32_t id, float value) { properties.AddFloat(id, value); }

    GfxDevice& device;
    Vantu::Material* material = nullptr;
    // Null until SetMaterial has run, and whenever SetPass yields none; DrawCubeFaceQuad then
    // draws no quad.
    const ChannelAssigns* channels = nullptr;
    MaterialPropertyBlock properties;
    // Lowered by FilterCapture after every quad, so no two quads of one call share a depth: 1 -
    // 2^-16, then 1 - 2^-15, and so on. CubeBlend leaves it alone and passes the first depth each
    // time.
    float depth = kFirstQuadDepth;
};

bool CubeFaceClearNeeded()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.cubeFaceDrawNeedsClear || caps.mipTargetDrawNeedsClear;
}

// Draws one quad over a whole face of one mip level, with the face's corner directions as texture
// coordinates. The caller sets the material and the property values first; the values last for
// this quad only.
void DrawCubeFaceQuad(CubeFilterState& state, RenderTexture* target, int mip, int face, float z)
{
    RenderTexture::SetActive(target, mip, face);
    // A 128 wide target gives 128, 64, 32 and so on down to 1; the lower bound keeps the viewport
    // from becoming empty.
    const int size = std::max(1, target->GetWidth() >> mip);
    const int viewport[4] = {0, 0, size, size};
    state.device.SetViewport(viewport);
    // This has to follow SetActive, since it acts on the face just made active. The quad then
    // covers the whole viewport, so the red does not remain where it is drawn.
    if (CubeFaceClearNeeded())
    {
        const float red[4] = {1.0f, 0.0f, 0.0f, 0.0f};
        state.device.Clear(1, red, 1.0f, 0);
    }
    SetupUnitOrthoProjection(false, state.device, -1.0f, 100.0f);
    Matrix4x4f identity;
    identity.SetIdentity();
    state.device.SetViewMatrix(identity.GetPtr());
    state.device.SetWorldMatrix(identity.GetPtr());
    state.device.SetMaterialProperties(state.properties);
    // Emptied after every quad, before the early return as well, so a value cannot leak into the
    // next face. This is why the callers' loops set texture, level and the other values again each
    // time.
    state.properties.Clear();
    if (state.channels == nullptr)
        return;
    const float(*c)[3] = kCubeFaceCorners[face];
    state.device.ImmediateBegin(kPrimitiveQuads, state.channels);
    // The corners are taken in the order 0, 3, 2, 1 to match the vertices' path around the quad.
    // On face 0 the vertex (0,0) looks along (1,1,1) and the vertex (0,1) along (1,-1,1).
    state.device.ImmediateTexCoordAll(c[0][0], c[0][1], c[0][2]);
    state.device.ImmediateVertex(0.0f, 0.0f, z);
    state.device.ImmediateTexCoordAll(c[3][0], c[3][1], c[3][2]);
    state.device.ImmediateVertex(0.0f, 1.0f, z);
    state.device.ImmediateTexCoordAll(c[2][0], c[2][1], c[2][2]);
    state.device.ImmediateVertex(1.0f, 1.0f, z);
    state.device.ImmediateTexCoordAll(c[1][0], c[1][1], c[1][2]);
    state.device.ImmediateVertex(1.0f, 0.0f, z);
    state.device.ImmediateEnd();
}

// Rounded down: 128 gives 7, 100 gives 6, and 1 gives 0. For a texture this is also the index of
// its 1x1 level.
int Log2(int size)
{
    int level = 0;
    while ((size >> (level + 1)) > 0)
        ++level;
    return level;
}

// The capture camera's settings a capture changes, put back as it ends.
class SavedCameraSettings
{
public:
    // Has to be constructed before the capture changes the camera, as it reads the values to
    // restore here. Position, projection, aspect and occlusion culling are not saved; both capture
    // functions set those anew before they render.
    explicit SavedCameraSettings(Camera& camera)
        : m_Camera(camera),
          m_Rotation(camera.GetGameObject()->GetTransform()->GetRotation()),
          m_Near(camera.GetNear()),
          m_Far(camera.GetFar()),
          m_ClearFlags(camera.GetClearFlags()),
          m_CullingMask(camera.GetCullingMask()),
          m_Background(camera.GetBackgroundColor())
    {
    }
    ~SavedCameraSettings()
    {
        m_Camera.GetGameObject()->GetTransform()->SetRotation(m_Rotation);
        m_Camera.SetNear(m_Near);
        m_Camera.SetFar(m_Far);
        m_Camera.SetClearFlags(m_ClearFlags);
        m_Camera.SetCullingMask(m_CullingMask);
        m_Camera.SetBackgroundColor(m_Background);
        // The shared camera must not go on pointing at a pool texture once the capture is over.
        m_Camera.SetTargetTexture(nullptr);
    }
    SavedCameraSettings(const SavedCameraSettings&) = delete;
    SavedCameraSettings& operator=(const SavedCameraSettings&) = delete;

private:
    Camera& m_Camera;
    Quaternionf m_Rotation;
    float m_Near, m_Far;
    uint32_t m_ClearFlags, m_CullingMask;
    ColorRGBAf m_Background;
};

// The quality level's shadow distance, replaced for the capture.
class ShadowDistanceScope
{
public:
    // Without a quality options module both the constructor and the destructor do nothing, and the
    // capture uses whatever distance is in force.
    explicit ShadowDistanceScope(float distance) : m_Quality(GetModuleInterface<IQualityOptions>())
    {
        if (m_Quality == nullptr)
            return;
        m_Saved = m_Quality->GetShadowQuality().distance;
        m_Quality->SetShadowDistance(distance);
    }
    ~ShadowDistanceScope()
    {
        if (m_Quality != nullptr)
            m_Quality->SetShadowDistance(m_Saved);
    }
    ShadowDistanceScope(const ShadowDistanceScope&) = delete;
    ShadowDistanceScope& operator=(const ShadowDistanceScope&) = delete;

private:
    IQualityOptions* m_Quality;
    float m_Saved = 0.0f;
};

// Stored at 8 bits a channel, as opaque.
ColorRGBAf QuantisedBackground(const ColorRGBAf& color)
{
    // Clamps first, then rounds to the nearest of 256 steps: 0.5 becomes int(128.0) / 255, about
    // 0.502, and 1.7 becomes 1.
    auto quantise = [](float value) { return float(int(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f)) / 255.0f; };
    return ColorRGBAf(quantise(color.r), quantise(color.g), quantise(color.b), 1.0f);
}

// Overwrites settings that SavedCameraSettings restores, so one has to be alive in the caller. The
// projection is left to the caller, since cube and card probes differ there.
void ApplyCommonSettings(Camera& camera, const ReflectionProbe& probe, bool occlusionCulling)
{
    camera.SetBackgroundColor(QuantisedBackground(probe.GetBackgroundColor()));
    camera.SetNear(probe.GetNearClip());
    camera.SetFar(probe.GetFarClip());
    camera.SetClearFlags(probe.GetClearFlags());
    camera.SetCullingMask(probe.GetCullingMask());
    camera.SetOcclusionCulling(occlusionCulling);
}

// A probe without a game object is treated as standing at the origin.
Vector3f ProbeWorldPosition(const ReflectionProbe& probe)
{
    const Vantu::GameObject* gameObject = probe.GetGameObject();
    return gameObject != nullptr ? gameObject->GetTransform()->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

void CaptureCubeProbe(ReflectionProbe& probe, RenderTexture* target, uint32_t faceMask, bool occlusionCulling)
{
    // 63 is all six face bits. With a smaller mask the colour has to survive, because the other
    // faces may hold the results of earlier calls.
    RenderTexture::DiscardContents(target, faceMask == 63, true);
    ReflectionProbeManager* manager = GetReflectionProbeManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetProbeCamera() : nullptr;
    if (camera == nullptr)
        return;
    SavedCameraSettings saved(*camera);
    Transform* transform = camera->GetGameObject()->GetTransform();
    // The faces follow the world axes: the probe's own rotation plays no part in a cube capture.
    transform->SetRotation(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    camera->SetOrthographic(false);
    // Keeps GetReflectionProbeCaptureCount above zero while the cube map is rendered. It is
    // declared after the saved settings, so the count drops before the camera is restored.
    ReflectionProbeCaptureCountScope counting;
    transform->SetPosition(ProbeWorldPosition(probe));
    ShadowDistanceScope shadows(probe.GetShadowDistance());
    ApplyCommonSettings(*camera, probe, occlusionCulling);
    camera->SetAspect(1.0f);
    camera->RenderToCubemap(target, int(faceMask));
}

// Renders the card as a flat orthographic picture. The camera looks back along the probe's forward
// axis and takes its extent from the probe's world scale.
void CaptureCardProbe(ReflectionProbe& probe, RenderTexture* target, bool occlusionCulling)
{
    ReflectionProbeManager* manager = GetReflectionProbeManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetProbeCamera() : nullptr;
    if (camera == nullptr)
        return;
    SavedCameraSettings saved(*camera);
    const Vantu::GameObject* gameObject = probe.GetGameObject();
    const Transform* probeTransform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    const Quaternionf rotation =
        probeTransform != nullptr ? probeTransform->GetRotation() : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    const Vector3f scale = probeTransform != nullptr ? probeTransform->GetWorldScaleLossy() : Vector3f(1, 1, 1);
    const Vector3f forward = RotateVector(rotation, Vector3f(0.0f, 0.0f, 1.0f));
    const Vector3f up = RotateVector(rotation, Vector3f(0.0f, 1.0f, 0.0f));
    Transform* transform = camera->GetGameObject()->GetTransform();
    // The near plane lies on the card.
    transform->SetPosition(ProbeWorldPosition(probe) + forward * probe.GetNearClip());
    Quaternionf look(0.0f, 0.0f, 0.0f, 1.0f);
    // Both axes are negated, so the camera faces against the card's forward direction with its up
    // vector reversed. If no rotation can be formed from them the camera keeps the one it had.
    if (LookRotationToQuaternion(-forward, -up, look))
        transform->SetRotation(look);
    ShadowDistanceScope shadows(probe.GetShadowDistance());
    ApplyCommonSettings(*camera, probe, occlusionCulling);
    camera->SetNormalizedViewportRect(Rectf{0.0f, 0.0f, 1.0f, 1.0f});
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(std::max(0.01f, scale.y));
    // The lower bounds prevent a division by zero on a flat card: a scale of (4, 2) gives size 2
    // and aspect 2, while (4, 0) gives size 0.01 and aspect 400. Negative scales end at 0.01 too.
    camera->SetAspect(std::max(0.01f, scale.x) / std::max(0.01f, scale.y));
    camera->SetTargetTexture(target);
    camera->StandaloneRender(Camera::kRenderFlagSetupTarget);
}
}  // namespace

void SetReflectionCubeShaderMissing(ReflectionCubeShader shader, bool missing)
{
    s_CubeShaders[shader].missing = missing;
}

// HDR probes never use sRGB conversion, and neither does any probe outside linear colour space.
bool ProbeUsesSRGB(const ReflectionProbe& probe)
{
    return GetShaderColorSpace() == kLinearColorSpace && !probe.GetHDR();
}

// Identifies captures that can share pool textures. A further probe setting that changes what
// CreateProbeRenderTexture builds has to be hashed here too, or the pool would hand out a texture
// that does not fit. The name is left out, so a reused texture keeps the name of the probe it was
// made for.
Hash128 ComputeCaptureSettingsHash(const ReflectionProbe& probe)
{
    // The device generation stands for the device's identifier: textures
    // made for one device never match another's requests.
    const uint64_t device = GetGfxDeviceGeneration();
    const int32_t type = probe.GetType(), resolution = probe.GetResolution(), colorSpace = GetShaderColorSpace();
    const uint8_t hdr = probe.GetHDR() ? 1 : 0;
    const uint8_t sRGB = ProbeUsesSRGB(probe) ? 1 : 0;
    uint64_t hash1 = 0, hash2 = 0;
    // The two halves go in as seeds and come out as results, so each call continues from the one
    // before and the order of the calls is part of the hash. Hashing the values one by one also
    // keeps padding bytes out of it.
    SpookyHash128(&device, sizeof(device), &hash1, &hash2);
    SpookyHash128(&type, sizeof(type), &hash1, &hash2);
    SpookyHash128(&resolution, sizeof(resolution), &hash1, &hash2);
    SpookyHash128(&hdr, sizeof(hdr), &hash1, &hash2);
    SpookyHash128(&colorSpace, sizeof(colorSpace), &hash1, &hash2);
    SpookyHash128(&sRGB, sizeof(sRGB), &hash1, &hash2);
    Hash128 result;
    std::memcpy(result.bytes, &hash1, 8);
    std::memcpy(result.bytes + 8, &hash2, 8);
    return result;
}

// Returns a created texture that the caller owns, or null when there is no device, the resolution
// is too large or creation fails.
RenderTexture* CreateProbeRenderTexture(const ReflectionProbe& probe)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return nullptr;
    // A render texture past the limit would shrink to it: a capture of
    // another size than the probe's is refused instead.
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool cube = probe.GetType() == ReflectionProbe::kTypeCube;
    // A cube has to satisfy both limits: with 8192 for render textures and 2048 for cube maps, a
    // cube probe of 4096 is refused while a card of that size passes.
    const int limit = cube ? std::min(caps.maxRenderTextureSize, caps.maxCubeMapSize) : caps.maxRenderTextureSize;
    if (probe.GetResolution() > limit)
    {
        ErrorStringObject(Format("Reflection probe resolution %d is beyond the device's render texture limit %d",
                                 probe.GetResolution(), limit),
                          probe.GetInstanceID());
        return nullptr;
    }
    RenderTexture* texture =
        static_cast<RenderTexture*>(Object::Produce(ClassID(RenderTexture), 0, kMemTexture, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->SetHideFlags(kEngineObjectHideFlags);
    texture->SetName(probe.GetName());
    texture->SetWidth(probe.GetResolution());
    texture->SetHeight(probe.GetResolution());
    texture->SetColorFormat(probe.GetHDR() ? device->GetDefaultHDRRenderTextureFormat()
                                           : device->GetDefaultRenderTextureFormat());
    texture->SetDepthFormat(0);
    texture->SetDimension(probe.GetType() == ReflectionProbe::kTypeCube ? kTextureDimensionCube : kTextureDimension2D);
    texture->SetSRGBReadWrite(ProbeUsesSRGB(probe));
    texture->SetMipMap(true);
    // The levels are allocated but not filled automatically, since FilterCapture and CubeBlend
    // write them one by one; automatic generation would put plain reductions in place of the
    // blurred levels.
    texture->SetGenerateMips(false);
    // Size, format, dimension and mip settings have to be in place before this call, which makes
    // the texture from them. On failure the object is destroyed here, as no one else holds it yet.
    if (!texture->Create())
    {
        DestroySingleObject(texture);
        return nullptr;
    }
    texture->OnAfterLoad(kOnAfterLoadFromCode);
    return texture;
}

// The number of ReflectionProbeCaptureCountScope objects alive now; 0 means that no counted
// capture is running.
int GetReflectionProbeCaptureCount()
{
    return s_CaptureCount;
}

ReflectionProbeCaptureCountScope::ReflectionProbeCaptureCountScope()
{
    ++s_CaptureCount;
}

ReflectionProbeCaptureCountScope::~ReflectionProbeCaptureCountScope()
{
    --s_CaptureCount;
}

// Makes the camera on first use and shares it among all captures. Only its instance id is kept, so
// if the id no longer leads to an object a new camera is made instead of a stale pointer being
// used.
Camera* ReflectionProbeManager::GetProbeCamera()
{
    if (Object* made = Object::IDToPointer(m_ProbeCamera))
        return static_cast<Camera*>(made);
    Vantu::GameObject* gameObject = CreateGameObject("Reflection Capture Camera", "Transform", "Camera", nullptr);
    if (gameObject == nullptr)
        return nullptr;
    gameObject->SetHideFlags(kEngineObjectHideFlags);
    Camera* camera = static_cast<Camera*>(gameObject->GetComponentExactClassID(ClassID(Camera)));
    if (camera == nullptr)
        return nullptr;
    // It renders only when a capture asks it to.
    camera->SetEnabled(false);
    camera->SetHideFlags(kEngineObjectHideFlags);
    m_ProbeCamera = camera->GetInstanceID();
    return camera;
}

// Destroys the whole game object, not just the camera component. The id is cleared in every case,
// so the next GetProbeCamera starts afresh.
void ReflectionProbeManager::DestroyProbeCamera()
{
    if (Object* made = Object::IDToPointer(m_ProbeCamera))
    {
        if (Vantu::GameObject* gameObject = static_cast<Camera*>(made)->GetGameObject())
            DestroyObjectHighLevel(gameObject);
    }
    m_ProbeCamera = 0;
}

// Returns a pair marked as in use, or null when a texture cannot be made. The pool keeps
// ownership: the caller gives the pair back with ReleaseCaptureTargets and does not destroy it.
ProbeCaptureTargets* ReflectionProbeManager::AcquireCaptureTargets(const ReflectionProbe& probe)
{
    const Hash128 hash = ComputeCaptureSettingsHash(probe);
    for (ProbeCaptureTargets* targets : m_TargetPool)
    {
        // Both conditions are needed: a pair in use belongs to another capture, and a different
        // hash means another size, format, type or device.
        if (targets->free != 0 && targets->settingsHash == hash)
        {
            targets->free = 0;
            return targets;
        }
    }
    RenderTexture* primary = CreateProbeRenderTexture(probe);
    if (primary == nullptr)
        return nullptr;
    RenderTexture* secondary = CreateProbeRenderTexture(probe);
    if (secondary == nullptr)
    {
        // Nothing has been put in the pool yet, so the first texture would be lost if it were not
        // destroyed here.
        DestroySingleObject(primary);
        return nullptr;
    }
    ProbeCaptureTargets* targets = VANTU_NEW(ProbeCaptureTargets, kMemRenderer);
    targets->settingsHash = hash;
    targets->free = 0;
    targets->primary = primary;
    targets->secondary = secondary;
    m_TargetPool.push_back(targets);
    m_PoolTextureIDs.push_back(primary->GetInstanceID());
    m_PoolTextureIDs.push_back(secondary->GetInstanceID());
    return targets;
}

// Only marks the pair as free. The textures stay in the pool for the next probe with the same
// hash, which may overwrite them at once, so their contents must not be relied on after this.
void ReflectionProbeManager::ReleaseCaptureTargets(ProbeCaptureTargets& targets)
{
    targets.free = 1;
}

// The face mask matters to cube probes only; a card is rendered whole on every call. A null target
// or an unknown type does nothing.
void CaptureProbe(ReflectionProbe& probe, RenderTexture* target, uint32_t faceMask, bool occlusionCulling)
{
    if (target == nullptr)
        return;
    if (probe.GetType() == ReflectionProbe::kTypeCube)
        CaptureCubeProbe(probe, target, faceMask, occlusionCulling);
    else if (probe.GetType() == ReflectionProbe::kTypeCard)
        CaptureCardProbe(probe, target, occlusionCulling);
}

// Writes every face of every mip level of the target: a 128 wide one takes 8 levels of 6 faces, 48
// quads. Returns false without drawing when the material, the device or the target is lacking.
bool CubeBlend(RenderTexture* a, RenderTexture* b, RenderTexture* target, float t)
{
    GfxDevice* device = GetGfxDevice();
    Vantu::Material* material = CubeMaterial(kReflectionCubeBlend);
    if (material == nullptr || device == nullptr || target == nullptr)
        return false;
    const FilterPropertyIDs ids;
    // Textures and weight are the same for all quads, so they are stored on the material, before
    // SetMaterial applies the pass. Only the level goes through the property block.
    material->SetTexture(ids.texA, a);
    material->SetTexture(ids.texB, b);
    material->SetFloat(ids.value, std::clamp(t, 0.0f, 1.0f));
    CubeFilterState state(*device);
    SavedDeviceMatrices matrices(*device);
    state.SetMaterial(*material);
    for (int level = 0; (target->GetWidth() >> level) > 0; ++level)
    {
        for (int face = 0; face < 6; ++face)
        {
            state.SetFloat(ids.level, float(level));
            DrawCubeFaceQuad(state, target, level, face, kFirstQuadDepth);
        }
    }
    RenderTexture::SetActive(nullptr);
    return true;
}

// Maps a mip level to the level of the blurred chain to sample for it. It approximates log2(x) -
// 1, exact at powers of two and linear between them. For size 128, level 1 gives x of about 13.8,
// so exponent 3 and a result of 2 + 5.8 / 8, about 2.73.
float ComputeRoughnessLod(int level, int size)
{
    // The 1x1 level has a fixed result. For size 1 this return also avoids dividing by a last
    // level of 0.
    if ((size >> level) == 1)
        return 7.0f;
    const int last = Log2(size);
    const float x = std::pow(float(level) / float(last), 1.5f) * 2.0f * float(size);
    int exponent = 8;
    while (exponent > 0 && float(1 << exponent) > x)
        --exponent;
    const float power = float(1 << exponent);
    return float(exponent - 1) + (x - power) / power;
}

// Blurs the levels first to last of the masked faces, each from the level above it; a negative
// last means no upper end. Level 0 of A has to hold the capture, and a call that starts further
// down relies on earlier calls with the same A and B. Returns -1 without materials or a device, 0
// when there is nothing to filter or the chain is not finished, and 1 when it is finished and the
// mask holds face five.
int FilterCapture(RenderTexture* a, RenderTexture* b, uint32_t faceMask, int first, int last, bool final)
{
    if (a == nullptr || b == nullptr || !a->HasMipMap())
        return 0;
    Vantu::Material* copy = CubeMaterial(kReflectionCubeCopy);
    Vantu::Material* blur = CubeMaterial(kReflectionCubeBlur);
    GfxDevice* device = GetGfxDevice();
    if (copy == nullptr || blur == nullptr || device == nullptr)
        return -1;
    const FilterPropertyIDs ids;
    a->SetFilterMode(kFilterPoint);
    b->SetFilterMode(kFilterPoint);
    SavedDeviceMatrices matrices(*device);
    // A frame is begun only if none is open, and only a frame begun here is ended below. The early
    // returns come before this, so they cannot leave one open.
    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
        device->BeginFrame();

    CubeFilterState state(*device);
    auto draw = [&state](RenderTexture* target, int mip, int face)
    {
        DrawCubeFaceQuad(state, target, mip, face, state.depth);
        state.depth -= kQuadDepthStep;
    };
    auto inRange = [first, last](int level) { return first <= level && (last < 0 || level <= last); };
    const int size = a->GetWidth();
    const int lastLevel = Log2(size);

    bool reachedOneByOne = false;
    for (int level = 1; (size >> level) >= 1; ++level)
    {
        if (last < 0 || level <= last)
            reachedOneByOne = (size >> level) == 1;
        if (!inRange(level))
            continue;
        // Odd levels are read from A and written to B, even ones the other way round, so that with
        // two textures the one being drawn into is never the one sampled. Level 1 goes from A0 to
        // B1, level 2 from B1 to A2, level 3 from A2 to B3.
        const bool odd = (level & 1) != 0;
        for (int face = 0; face < 6; ++face)
        {
            if ((faceMask & (1u << face)) == 0)
                continue;
            state.SetMaterial(*blur);
            // The width of one texel of the level being written: 1/64 for level 1 of a 128 wide
            // cube.
            state.SetFloat(ids.texel, 1.0f / float(size >> level));
            state.SetFloat(ids.scale, 1.0f);
            state.SetFloat(ids.radius, 3.0f);
            state.SetFloat(ids.level, float(level - 1));
            state.SetTexture(ids.mainTex, odd ? a : b);
            draw(odd ? b : a, level, face);
        }
    }

    int result = 0;
    if (final && reachedOneByOne)
    {
        // The whole blurred chain into B, then resampled into A's levels at
        // the roughness each level stands for.
        for (int level = 0; level <= lastLevel; ++level)
        {
            // Odd levels from first onwards were blurred into B by this call. The others come from
            // A, including odd levels below first, which an earlier call that was not final copied
            // there. With first at 1 and size 128, levels 0, 2, 4 and 6 are copied.
            if (level >= first && (level & 1) != 0)
                continue;
            for (int face = 0; face < 6; ++face)
            {
                if ((faceMask & (1u << face)) == 0)
                    continue;
                state.SetMaterial(*copy);
                state.SetTexture(ids.mainTex, a);
                state.SetFloat(ids.level, float(level));
                draw(b, level, face);
            }
        }
        // The roughness levels are fractional, such as 2.73, so B has to blend between
        // neighbouring mips. This step must wait until B holds the whole chain, because the loop
        // below overwrites A's blurred levels.
        b->SetFilterMode(kFilterTrilinear);
        // Starts at 1, so level 0 of A keeps the sharp capture.
        for (int level = 1; level <= lastLevel; ++level)
        {
            const float lod = ComputeRoughnessLod(level, size);
            for (int face = 0; face < 6; ++face)
            {
                if ((faceMask & (1u << face)) == 0)
                    continue;
                state.SetMaterial(*copy);
                state.SetTexture(ids.mainTex, b);
                state.SetFloat(ids.level, lod);
                draw(a, level, face);
            }
        }
        result = (faceMask & kFaceFive) != 0 ? 1 : 0;
    }
    else if (a != b)
    {
        // Brings the odd levels from B back to A, so A holds all levels of the range and a later
        // call can go on from it. Even levels were written to A in the first place.
        for (int level = 1; (size >> level) >= 1; level += 2)
        {
            if (!inRange(level))
                continue;
            for (int face = 0; face < 6; ++face)
            {
                if ((faceMask & (1u << face)) == 0)
                    continue;
                state.SetMaterial(*copy);
                state.SetFloat(ids.level, float(level));
                state.SetTexture(ids.mainTex, b);
                draw(a, level, face);
            }
            result = (size >> level) == 1 && (faceMask & kFaceFive) != 0 ? 1 : 0;
        }
    }
    RenderTexture::SetActive(nullptr);
    // Until the chain is finished A stays point filtered, which lets later calls read exact
    // levels; only then is it made ready for smooth sampling.
    if (result == 1)
        a->SetFilterMode(kFilterTrilinear);
    if (beganFrame)
        device->EndFrame();
    return result;
}

// Copies the primary to the probe's own texture, so the pair can go back to the pool afterwards;
// releasing it is left to the caller.
void PublishCapture(ReflectionProbe& probe, ProbeCaptureTargets& targets)
{
    // Made on the first publish and owned by the probe from then on. It may still be null if
    // creation was refused, hence the check that follows.
    if (probe.GetRealtimeTexture() == nullptr)
        probe.SetRealtimeTexture(CreateProbeRenderTexture(probe));
    if (RenderTexture* own = probe.GetRealtimeTexture())
    {
        // A card's capture is a plain texture: copied rather than blended.
        if (probe.GetType() == ReflectionProbe::kTypeCube)
            CubeBlend(targets.primary, targets.primary, own, 1.0f);
        else
            ImageFilters::Blit(targets.primary, own);
        // Set only after the copy, since this flag is what lets the probe present its own texture
        // instead of the default reflection.
        probe.SetRealtimeTextureValid(true);
    }
    // Cleared even when no texture could be made, so the probe does not remain waiting for a
    // capture that has ended.
    probe.SetCapturePending(false);
}
