/*
 * Keeps lights in one linked list and derives from a light's stored settings the values drawing
 * needs: final colour, cached pose, spot cone factors, bound texture and keyword, halo and flare.
 * AddToManager caches the pose, links the light into the shared LightManager and sets up its halo
 * and flare; RemoveFromManager unlinks it and gives both handles back. Colour changes, transform
 * messages of linked lights and loads that did not just link the light go through
 * RecalculateDerivedData, which updates the light data before the halo and flare. The renderer,
 * lighting and quality modules are looked up at each use and may be absent, so their pointers are
 * tested for null.
 */
#include "Runtime/Camera/Light.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Camera/ILightingEnvironment.h"
#include "Runtime/Camera/IQualityOptions.h"
#include "Runtime/Camera/IRendererServices.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/StoredBitField.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Startup/InitCleanupRegistry.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// Cotangent and secant of 15 degrees, half of the 30 degree spot angle Reset sets. They must
// change together with that angle.
const float kDefaultSpotCotangent = 3.7320509f;
const float kDefaultSpotSecant = 1.0352762f;
const float kFadeStart = 0.64000005f;

LightManager* s_LightManager = nullptr;
// Stays -1 until Light::InitializeClass has fetched the keyword.
int s_VertexLightKeyword = -1;

void InitializeLightManager()
{
    if (s_LightManager == nullptr)
        s_LightManager = VANTU_NEW(LightManager, kMemRenderer);
}

void CleanupLightManager()
{
    // The manager's destructor unlinks the lights still listed, so a light destroyed later finds
    // m_Linked false and does not touch the freed list.
    if (s_LightManager != nullptr)
        VANTU_DELETE(s_LightManager, kMemRenderer);
    s_LightManager = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_LightManagerCallbacks(InitializeLightManager, CleanupLightManager);

void HandleLightTransformChanged(Object* receiver, int, MessageData&)
{
    static_cast<Light*>(receiver)->HandleTransformChanged();
}

// Wraps a light's shadow settings by reference for the time of one transfer, so reading writes
// straight into the light. The field names and their order are the stored layout.
struct StoredShadows
{
    ShadowSettings& value;
    static const char* GetTypeString() { return "ShadowSettings"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value.m_Type, "m_Type", 0x800);
        transfer.Transfer(value.m_Resolution, "m_Resolution");
        transfer.Transfer(value.m_Strength, "m_Strength");
        transfer.Transfer(value.m_Bias, "m_Bias");
        transfer.Transfer(value.m_NormalBias, "m_NormalBias");
    }
};

// A true result also guarantees a game object: SetupHalo and SetupFlare use the pointer without a
// further test after this check.
bool IsActiveAndEnabled(const Light& light)
{
    const Vantu::GameObject* gameObject = light.GetGameObject();
    return light.GetEnabled() && gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

// The render settings' default spot cookie, for a light that is lit.
int SceneSpotCookie(const Light& light)
{
    if (!IsActiveAndEnabled(light))
        return 0;
    ILightingEnvironment* lighting = GetModuleInterface<ILightingEnvironment>();
    return lighting != nullptr ? lighting->GetSpotCookie() : 0;
}

// Exactly one of the three low bits.
bool IsSingleLightmappingFlag(int flags)
{
    return flags == kLightmappingMixed || flags == kLightmappingBaked || flags == kLightmappingRealtime;
}
}  // namespace

int GetVertexLightKeyword()
{
    return s_VertexLightKeyword;
}

LightManager& GetLightManager()
{
    // Creates the manager on first use, so a caller needn't wait for the runtime's start callback.
    InitializeLightManager();
    return *s_LightManager;
}

LightManager::LightManager() : m_First(nullptr), m_Last(nullptr) {}

LightManager::~LightManager()
{
    // RemoveLight moves m_First on at each pass, which ends the loop. The lights are only
    // unlinked, not deleted: the list does not own them.
    while (m_First != nullptr)
        RemoveLight(*m_First);
}

void LightManager::AddLight(Light& light)
{
    // Unlinking first makes a repeated add harmless to the links: the light moves to the end. With
    // A, B, C listed, adding A again gives B, C, A.
    RemoveLight(light);
    light.m_Prev = m_Last;
    light.m_Next = nullptr;
    if (m_Last != nullptr)
        m_Last->m_Next = &light;
    else
        m_First = &light;
    m_Last = &light;
    light.m_Linked = true;
}

void LightManager::RemoveLight(Light& light)
{
    // An unlinked light has two null links, which the code below would take for a light that is
    // first and last at once, emptying the whole list.
    if (!light.m_Linked)
        return;
    if (light.m_Prev != nullptr)
        light.m_Prev->m_Next = light.m_Next;
    else
        m_First = light.m_Next;
    if (light.m_Next != nullptr)
        light.m_Next->m_Prev = light.m_Prev;
    else
        m_Last = light.m_Prev;
    light.m_Prev = light.m_Next = nullptr;
    light.m_Linked = false;
}

std::vector<Light*> LightManager::GetLights(int type, int layer) const
{
    std::vector<Light*> result;
    // Only the low five bits of the layer count, so the shift stays defined for any value: layer
    // 33 tests the same bit as layer 1.
    const uint32_t bit = 1u << (uint32_t(layer) & 31u);
    for (Light* light = m_First; light != nullptr; light = light->m_Next)
        if (light->GetType() == type && (light->GetCullingMask() & bit) != 0)
            result.push_back(light);
    return result;
}

std::vector<Light*> LightManager::GetAllLights() const
{
    std::vector<Light*> result;
    for (Light* light = m_First; light != nullptr; light = light->m_Next)
        result.push_back(light);
    return result;
}

// Ranks by intensity times the luminance of the stored colour, not of m_FinalColor, so the colour
// space doesn't affect the choice. Returns null when no light qualifies.
Light* LightManager::FindBrightestDirectionalLight() const
{
    Light* brightest = nullptr;
    float brightestKey = 0.0f;
    for (Light* light = m_First; light != nullptr; light = light->m_Next)
    {
        if (light->m_Type != kLightDirectional || light->m_RenderMode == 2)
            continue;
        const ColorRGBAf& color = light->m_Color;
        float key = light->m_Intensity * (0.3f * color.r + 0.59f * color.g + 0.11f * color.b);
        // A shadow-casting light is strongly preferred: white at intensity 1 scores 16 with
        // shadows and beats an unshadowed white light at intensity 10.
        if (light->m_Shadows.m_Type != 0)
            key *= 16.0f;
        // The null test lets the first candidate in even with a key of 0, for a black light. The
        // strict comparison keeps the earlier light of the list on a tie.
        if (brightest == nullptr || key > brightestKey)
        {
            brightest = light;
            brightestKey = key;
        }
    }
    return brightest;
}

// Falls off as 1 / (1 + 25x), then fades linearly to exactly 0 at x = 1, where the plain curve
// would still give 1/26. The divisor is kFadeStart - 1, so the fade factor is 1 at 0.64, 0.5 at
// 0.82 and 0 at 1; at 0.82 the result is 0.5 / 21.5, about 0.023.
float CalculateLightAttenuation(float x)
{
    const float attenuation = 1.0f / (1.0f + 25.0f * x);
    if (x < kFadeStart)
        return attenuation;
    if (x > 1.0f)
        return 0.0f;
    return attenuation * ((x - kFadeStart) / -0.35999995f + 1.0f);
}

float QuadraticAttenuationFactor(float range)
{
    // Matches the 25 in CalculateLightAttenuation when x is squared distance over squared range:
    // range 10 gives 0.25, and 0.25 times 100 is 25 at the edge. Needs a range other than 0.
    return 25.0f / (range * range);
}

float GetRenderModeImportanceBias(int renderMode)
{
    if (renderMode == kLightRenderImportant)
        return 1000.0f;
    if (renderMode == kLightRenderNotImportant)
        return -1000.0f;
    return 0.0f;
}

// A halo handle of 0 and a flare handle of -1 mean none is held; the two sentinels differ. The
// stored settings get their values from Reset at the end.
Light::Light(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_WorldPosition(0.0f, 0.0f, 0.0f),
      m_FinalColor(1.0f, 1.0f, 1.0f, 1.0f),
      m_ActuallyLightmapped(false),
      m_LightTextureID(0),
      m_LightMatrixKind(kLightMatrixPoint),
      m_LightKeyword(kLightKeywordDirectional),
      m_FixedFunctionValid(false),
      m_HaloHandle(0),
      m_FlareHandle(-1),
      m_Prev(nullptr),
      m_Next(nullptr),
      m_Linked(false)
{
    m_WorldToLight.SetIdentity();
    Reset();
}

Light::~Light()
{
    // Tests the pointer instead of calling GetLightManager, which would create a manager just to
    // remove a light from it.
    if (m_Linked && s_LightManager != nullptr)
        s_LightManager->RemoveLight(*this);
    RemoveHaloAndFlare();
}

void Light::InitializeClass()
{
    InitializeLightManager();
    // The forward loops switch vertex lights on per object with it.
    s_VertexLightKeyword = ShaderKeywordRegistry::GetOrCreate("VERTEXLIGHT_ON");
    RegisterMessageHandler(ClassID(Light), kOnTransformChanged, HandleLightTransformChanged,
                           MessageIdentifier::kIntParameter);
    // Data stored under the first name is read into the field that Transfer now calls
    // m_BounceIntensity.
    RegisterFieldRename("Light", "m_IndirectIntensity", "m_BounceIntensity");
}

// Restores the default settings but leaves m_Cookie, m_Flare and m_ActuallyLightmapped as they
// are. Nothing is recalculated here: the two spot factors are set directly to agree with the 30
// degree angle.
void Light::Reset()
{
    Super::Reset();
    m_Shadows = ShadowSettings();
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_Intensity = 1.0f;
    m_Range = 10.0f;
    m_SpotAngle = 30.0f;
    m_CookieSize = 10.0f;
    m_SpotCotangent = kDefaultSpotCotangent;
    m_SpotSecant = kDefaultSpotSecant;
    m_RenderMode = kLightRenderAuto;
    m_Lightmapping = kLightmappingRealtime;
    m_DrawHalo = false;
    m_Type = kLightPoint;
    m_CullingMask = 0xFFFFFFFFu;
    m_BounceIntensity = 1.0f;
}

// Brings stored values into the ranges the later calculations count on.
void Light::CheckConsistency()
{
    Super::CheckConsistency();
    if (Texture* cookie = m_Cookie)
    {
        const bool cube = cookie->GetCachedClassID() == CLASS_Cubemap;
        // A point light takes only a cubemap cookie and the other types only a cookie that isn't
        // one; a mismatch drops the reference.
        if ((m_Type == kLightPoint) != cube)
            m_Cookie = PPtr<Texture>();
        else if (m_Type == kLightSpot && cookie->GetDataWidth() != cookie->GetDataHeight())
        {
            ErrorStringObject("Spotlight cookies must be square (width and height must be equal)", GetInstanceID());
            m_Cookie = PPtr<Texture>();
        }
    }
    m_Type = std::clamp(m_Type, 0, 3);
    // Zero or a combination of flags falls back to realtime.
    if (!IsSingleLightmappingFlag(m_Lightmapping))
        m_Lightmapping = kLightmappingRealtime;
    m_Range = std::max(m_Range, 0.0f);
    // Keeps the half angle between 0.5 and 89.5 degrees, so neither the sine nor the cosine that
    // RecalculateLightData divides by reaches 0.
    m_SpotAngle = std::clamp(m_SpotAngle, 1.0f, 179.0f);
    m_CookieSize = std::max(m_CookieSize, 0.0f);
    m_Shadows.m_Bias = std::clamp(m_Shadows.m_Bias, 0.0f, 10.0f);
    m_Shadows.m_NormalBias = std::clamp(m_Shadows.m_NormalBias, 0.0f, 3.0f);
}

void Light::OnAfterLoad(int mode)
{
    // Must be read before the base call, during which the light may join the manager; comparing
    // before and after tells the two cases apart.
    const bool wasAdded = IsAddedToManager();
    Super::OnAfterLoad(mode);
    // A light that joined the manager just now took its transform's pose,
    // its halo and its flare there already, from the state read before.
    const bool joined = !wasAdded && IsAddedToManager();
    if ((mode & 1) == 0 && !joined && IsActiveAndEnabled(*this))
        UpdateTransformCache();
    m_FixedFunctionValid = false;
    // A light that just joined needs only its colour, cone and texture values worked out; others
    // get their halo and flare refreshed as well.
    if (joined)
        RecalculateLightData();
    else
        RecalculateDerivedData();
}

void Light::AddToManager()
{
    // The pose comes first, so that the light is listed with a current position and matrix, and
    // the halo and flare can fall back on m_WorldPosition.
    UpdateTransformCache();
    GetLightManager().AddLight(*this);
    SetupHalo();
    SetupFlare();
}

void Light::RemoveFromManager()
{
    // The test also keeps an unlinked light from creating the manager through GetLightManager.
    if (m_Linked)
        GetLightManager().RemoveLight(*this);
    RemoveHaloAndFlare();
}

void Light::RemoveHaloAndFlare()
{
    IRendererServices* services = GetModuleInterface<IRendererServices>();
    if (m_HaloHandle != 0 && services != nullptr)
        services->DeleteHalo(m_HaloHandle);
    if (m_FlareHandle != -1 && services != nullptr)
        services->DeleteFlare(m_FlareHandle);
    // The handles are forgotten even without the services module. Clearing them lets the
    // destructor call this again after RemoveFromManager without deleting anything twice.
    m_HaloHandle = 0;
    m_FlareHandle = -1;
}

// Brings the halo in line with the current state: deletes it when the light doesn't show one,
// otherwise creates it if needed and updates it. Repeated calls reuse the handle.
void Light::SetupHalo()
{
    IRendererServices* services = GetModuleInterface<IRendererServices>();
    if (services == nullptr)
        return;
    if (!m_DrawHalo || !IsActiveAndEnabled(*this))
    {
        if (m_HaloHandle != 0)
            services->DeleteHalo(m_HaloHandle);
        m_HaloHandle = 0;
        return;
    }
    ILightingEnvironment* lighting = GetModuleInterface<ILightingEnvironment>();
    const float strength = lighting != nullptr ? lighting->GetHaloStrength() : 0.5f;
    if (m_HaloHandle == 0)
        m_HaloHandle = services->AddHalo();
    // No halo manager to hold it: the next recalculation tries again.
    if (m_HaloHandle == 0)
        return;
    // The strength is converted to gamma space for the colour only; the size passed below uses it
    // unconverted, so strength 0.5 and range 10 give 5.
    const float scale = m_Intensity * LinearToGammaSpace(strength);
    // Clamps before scaling, so bright lights saturate at 255 instead of wrapping, and rounds to
    // nearest: 0.5 becomes 128.
    auto toByte = [](float value) { return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f); };
    const ColorRGBA32 color(toByte(m_Color.r * scale), toByte(m_Color.g * scale), toByte(m_Color.b * scale),
                            toByte(m_Color.a * scale));
    const Vantu::GameObject* gameObject = GetGameObject();
    const Transform* transform = gameObject->GetTransform();
    const Vector3f position = transform != nullptr ? transform->GetPosition() : m_WorldPosition;
    services->UpdateHalo(m_HaloHandle, color, 1u << (uint32_t(gameObject->GetLayer()) & 31u), position,
                         strength * m_Range);
}

// Works like SetupHalo, with -1 as the empty handle. A reference that resolves to nothing, or to
// an object of another class, counts as no flare and deletes the one held.
void Light::SetupFlare()
{
    IRendererServices* services = GetModuleInterface<IRendererServices>();
    if (services == nullptr)
        return;
    // The flare asset sits above the lights: known here by its class only.
    Object* flare = ResolveInstanceID(m_Flare.GetInstanceID());
    const bool isFlare = flare != nullptr && flare->IsDerivedFromClassID(ClassID(Flare));
    if (!isFlare || !IsActiveAndEnabled(*this))
    {
        if (m_FlareHandle != -1)
            services->DeleteFlare(m_FlareHandle);
        m_FlareHandle = -1;
        return;
    }
    const Vantu::GameObject* gameObject = GetGameObject();
    const Transform* transform = gameObject->GetTransform();
    const bool directional = m_Type == kLightDirectional;
    Vector3f position = m_WorldPosition;
    // For a directional light the position argument carries the transform's rotated forward axis,
    // a direction and not a point; the directional flag passed to UpdateFlare tells them apart.
    if (transform != nullptr)
        position =
            directional ? RotateVector(transform->GetRotation(), Vector3f(0.0f, 0.0f, 1.0f)) : transform->GetPosition();
    ILightingEnvironment* lighting = GetModuleInterface<ILightingEnvironment>();
    const float brightness = lighting != nullptr ? lighting->GetFlareStrength() : 1.0f;
    const float fadeSpeed = lighting != nullptr ? lighting->GetFlareFadeSpeed() : 3.0f;
    if (m_FlareHandle == -1)
        m_FlareHandle = services->AddFlare();
    // Not clamped, unlike the halo's byte colour: an intensity of 2 doubles the components handed
    // over.
    const ColorRGBAf color(m_Color.r * m_Intensity, m_Color.g * m_Intensity, m_Color.b * m_Intensity,
                           m_Color.a * m_Intensity);
    services->UpdateFlare(m_FlareHandle, flare->GetInstanceID(), position, directional, color,
                          1u << (uint32_t(gameObject->GetLayer()) & 31u), 6u, brightness, fadeSpeed);
}

// Re-reads what the light takes from the lighting settings: kind 0 refreshes the default spot
// cookie, halo and flare, 1 only the halo, 2 only the flare. Other kinds do nothing.
void Light::RefreshForLightingSettings(int kind)
{
    if (kind == 0)
        SetupLightTexture();
    if (kind == 0 || kind == 1)
        SetupHalo();
    if (kind == 0 || kind == 2)
        SetupFlare();
}

void Light::HandleTransformChanged()
{
    // An unlinked light skips the work, since AddToManager refreshes the pose when it joins. The
    // fixed-function state is marked stale in either case.
    if (m_Linked)
    {
        UpdateTransformCache();
        RecalculateDerivedData();
    }
    m_FixedFunctionValid = false;
}

void Light::UpdateTransformCache()
{
    const Vantu::GameObject* gameObject = GetGameObject();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    // Without a transform the last known pose stays in place.
    if (transform == nullptr)
        return;
    // One walk up the fathers for both.
    Quaternionf rotation;
    transform->GetPositionAndRotation(m_WorldPosition, rotation);
    // Built from position and rotation alone, so the transform's scale does not enter the light's
    // space.
    m_WorldToLight.SetTRInverse(m_WorldPosition, rotation);
}

void Light::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    m_FixedFunctionValid = false;
    // The full recalculation is needed because the halo and flare colours are also computed from
    // m_Color.
    RecalculateDerivedData();
}

void Light::RecalculateDerivedData()
{
    RecalculateLightData();
    SetupHalo();
    SetupFlare();
}

// Refreshes the values derived from colour, intensity, spot angle and cookie, without touching the
// halo or flare. OnAfterLoad relies on that for a light that just joined.
void Light::RecalculateLightData()
{
    float r = m_Color.r * m_Intensity, g = m_Color.g * m_Intensity, b = m_Color.b * m_Intensity;
    // The conversion is applied to colour times intensity, not to the colour alone: 0.5 at
    // intensity 2 is converted as 1. Alpha is only multiplied, never converted.
    if (GetShaderColorSpace() == 1)
    {
        r = GammaToLinearSpace(r);
        g = GammaToLinearSpace(g);
        b = GammaToLinearSpace(b);
    }
    m_FinalColor = ColorRGBAf(r, g, b, m_Intensity * m_Color.a);
    // Half the cone angle in radians: 30 degrees gives about 0.2618, with cotangent 3.732 and
    // secant 1.0353, the same as the default constants.
    const float half = m_SpotAngle * 0.5f * 2.0f * 3.14159265f / 360.0f;
    m_SpotCotangent = std::cos(half) / std::sin(half);
    m_SpotSecant = 1.0f / std::cos(half);
    SetupLightTexture();
}

// Chooses texture, matrix kind and keyword together, since they must agree on whether a cookie is
// bound. A texture ID of 0 means that neither a cookie nor a default was found.
void Light::SetupLightTexture()
{
    const Texture* cookie = m_Cookie;
    const int cookieID = cookie != nullptr ? cookie->GetInstanceID() : 0;
    switch (m_Type)
    {
        case kLightPoint:
        {
            // Without a cookie the built-in attenuation texture is bound.
            const Texture2D* attenuation = cookie == nullptr ? GetAttenuationTexture() : nullptr;
            m_LightTextureID =
                cookie != nullptr ? cookieID : (attenuation != nullptr ? attenuation->GetInstanceID() : 0);
            m_LightMatrixKind = kLightMatrixPoint;
            m_LightKeyword = cookie != nullptr ? kLightKeywordPointCookie : kLightKeywordPoint;
            break;
        }
        case kLightDirectional:
            m_LightTextureID = cookieID;
            m_LightMatrixKind = cookie != nullptr ? kLightMatrixDirectionalCookie : kLightMatrixDirectional;
            m_LightKeyword = cookie != nullptr ? kLightKeywordDirectionalCookie : kLightKeywordDirectional;
            break;
        case kLightSpot:
            // Without a cookie the render settings' spot cookie is bound.
            m_LightTextureID = cookieID != 0 ? cookieID : SceneSpotCookie(*this);
            m_LightMatrixKind = kLightMatrixSpot;
            m_LightKeyword = kLightKeywordSpot;
            break;
        // Other types keep whatever the three values were before.
        default:
            break;
    }
}

// CheckConsistency lets a range of 0 through, so point and spot lights with practically no reach
// are turned away here. The remaining types have no such limit.
bool Light::IsValidToRender() const
{
    if (m_Type == kLightSpot)
        return m_Range >= 0.001f && m_SpotAngle >= 0.001f;
    if (m_Type == kLightPoint)
        return m_Range >= 1e-8f;
    return true;
}

int Light::GetLightmapBakeType() const
{
    // An area light reports baked whatever its stored setting says; the setting itself isn't
    // changed.
    return m_Type == kLightArea ? kLightmappingBaked : m_Lightmapping;
}

int Light::GetShadowResolution() const
{
    // A stored -1 means the light has no setting of its own and follows the quality options, or 0
    // without that module.
    if (m_Shadows.m_Resolution != -1)
        return m_Shadows.m_Resolution;
    IQualityOptions* options = GetModuleInterface<IQualityOptions>();
    return options != nullptr ? options->GetShadowResolution() : 0;
}

template <class TransferFunction>
void Light::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Remapping concerns object references only, so just the cookie and flare are visited and the
    // plain values are skipped.
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        transfer.Transfer(m_Cookie, "m_Cookie");
        transfer.Transfer(m_Flare, "m_Flare");
        return;
    }
    else
    {
        // The version checks below compare against this number. Field order and alignment are part
        // of the stored layout.
        transfer.SetVersion(6);
        transfer.Transfer(m_Type, "m_Type", 0x800);
        ColorRGBAfField color{m_Color};
        transfer.Transfer(color, "m_Color", 0x800);
        transfer.Transfer(m_Intensity, "m_Intensity");
        transfer.Transfer(m_Range, "m_Range", 0x800);
        transfer.Transfer(m_SpotAngle, "m_SpotAngle", 0x800);
        bool oldCookieSize = false;
        if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
            oldCookieSize = transfer.IsVersionAtMost(2);
        // Data up to version 2 gets its cookie size from the spot angle, 30 giving 60, so the
        // angle has to be transferred before this point.
        if (oldCookieSize)
            m_CookieSize = 2.0f * m_SpotAngle;
        else
            transfer.Transfer(m_CookieSize, "m_CookieSize");
        StoredShadows shadows{m_Shadows};
        transfer.Transfer(shadows, "m_Shadows");
        transfer.Transfer(m_Cookie, "m_Cookie");
        transfer.Transfer(m_DrawHalo, "m_DrawHalo", 0x800);
        transfer.Transfer(m_ActuallyLightmapped, "m_ActuallyLightmapped", 0x800001);
        transfer.Align();
        transfer.Transfer(m_Flare, "m_Flare");
        transfer.Transfer(m_RenderMode, "m_RenderMode");
        StoredBitField cullingMask{m_CullingMask, 0x400001};
        transfer.Transfer(cullingMask, "m_CullingMask");
        transfer.Transfer(m_Lightmapping, "m_Lightmapping");
        transfer.Transfer(m_BounceIntensity, "m_BounceIntensity");
        if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        {
            // Older data stored half the intensity, in gamma space.
            if (transfer.IsVersionAtMost(5))
            {
                // Runs after m_Intensity was read and changes it in place: a stored 0.5 becomes 1.
                // Data of version 6 is left alone.
                m_Intensity *= 2.0f;
                if (GetShaderColorSpace() == 1)
                    m_Intensity = LinearToGammaSpace(m_Intensity);
            }
        }
    }
}

VANTU_INSTANTIATE_TRANSFER(Light)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(Light)
VANTU_IMPLEMENT_OBJECT_CLASS(Light, "Light")

VANTU_CORE_CLASS_REGISTRATION(Light)
{
    RegisterClassCallbacks(ClassID(Light), &Light::RegisterClassRecord, &Light::InitializeClass, nullptr, nullptr);
}
