#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class Texture;

// The lens flare asset lives with the renderers, above the cameras: the
// light keeps its reference by id only, stored under the asset's class name.
struct FlareReference
{
    static constexpr int kClassID = ClassID(Flare);
    static const char* GetClassStringStatic() { return "Flare"; }
};

enum LightType
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2,
    kLightArea = 3,
};

enum LightRenderMode
{
    kLightRenderAuto = 0,
    kLightRenderImportant = 1,
    kLightRenderNotImportant = 2,
};

enum LightmappingFlags
{
    kLightmappingMixed = 1,
    kLightmappingBaked = 2,
    kLightmappingRealtime = 4,
};

// Which matrix the shaders' light texture is sampled with.
enum LightMatrixKind
{
    kLightMatrixSpot = 0,
    kLightMatrixPoint = 1,
    kLightMatrixDirectionalCookie = 2,
    kLightMatrixDirectional = 3,
};

// The light-type shader keywords, the first five built-in ones.
enum LightKeyword
{
    kLightKeywordSpot = 0,
    kLightKeywordDirectional = 1,
    kLightKeywordDirectionalCookie = 2,
    kLightKeywordPoint = 3,
    kLightKeywordPointCookie = 4,
};

struct ShadowSettings
{
    int32_t m_Type = 0;
    // -1: the current quality level's resolution.
    int32_t m_Resolution = -1;
    float m_Strength = 1.0f;
    float m_Bias = 0.05f;
    float m_NormalBias = 0.4f;
};

// A spot, directional, point or area light. While enabled on an active game
// object it is linked into the light manager, the list every camera walks.
// Whenever its data or transform changes it recomputes the values the
// per-frame light code reads.
class Light : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(Light, Behaviour, Light)

public:
    Light(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Light() override;

    static void InitializeClass();

    void Reset() override;
    void CheckConsistency() override;
    void OnAfterLoad(int mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void HandleTransformChanged();
    void UpdateTransformCache();
    void RecalculateDerivedData();
    void SetColor(const ColorRGBAf& color);
    // What the render settings change: kind 0 redoes the cookie and
    // attenuation set-up, the halo and the flare; 1 the halo; 2 the flare.
    void RefreshForLightingSettings(int kind);

    bool IsValidToRender() const;
    int GetLightmapBakeType() const;
    int GetShadowResolution() const;
    // 1 / (1 + 25 d2 / range2), without the fade to zero.
    float AttenuationAtSquaredDistance(float squaredDistance) const
    {
        return 1.0f / (1.0f + 25.0f * squaredDistance / (m_Range * m_Range));
    }

    int GetType() const { return m_Type; }
    void SetType(int type) { m_Type = type; }
    const ColorRGBAf& GetColor() const { return m_Color; }
    const ColorRGBAf& GetFinalColor() const { return m_FinalColor; }
    float GetIntensity() const { return m_Intensity; }
    void SetIntensity(float intensity) { m_Intensity = intensity; }
    float GetRange() const { return m_Range; }
    void SetRange(float range) { m_Range = range; }
    float GetSpotAngle() const { return m_SpotAngle; }
    void SetSpotAngle(float angle) { m_SpotAngle = angle; }
    float GetCookieSize() const { return m_CookieSize; }
    void SetCookieSize(float size) { m_CookieSize = size; }
    float GetSpotCotangent() const { return m_SpotCotangent; }
    float GetSpotSecant() const { return m_SpotSecant; }
    int GetRenderMode() const { return m_RenderMode; }
    void SetRenderMode(int mode) { m_RenderMode = mode; }
    int GetLightmapping() const { return m_Lightmapping; }
    void SetLightmapping(int flags) { m_Lightmapping = flags; }
    uint32_t GetCullingMask() const { return m_CullingMask; }
    void SetCullingMask(uint32_t mask) { m_CullingMask = mask; }
    float GetBounceIntensity() const { return m_BounceIntensity; }
    void SetBounceIntensity(float intensity) { m_BounceIntensity = intensity; }
    ShadowSettings& GetShadows() { return m_Shadows; }
    int GetShadowsType() const { return m_Shadows.m_Type; }
    // Baked into lightmaps by the last bake.
    bool IsActuallyLightmapped() const { return m_ActuallyLightmapped; }
    void SetActuallyLightmapped(bool lightmapped) { m_ActuallyLightmapped = lightmapped; }
    const PPtr<Texture>& GetCookie() const { return m_Cookie; }
    void SetCookie(const PPtr<Texture>& cookie) { m_Cookie = cookie; }
    int GetLightTextureID() const { return m_LightTextureID; }
    int GetLightMatrixKind() const { return m_LightMatrixKind; }
    int GetLightKeyword() const { return m_LightKeyword; }
    const Matrix4x4f& GetWorldToLightMatrix() const { return m_WorldToLight; }
    const Vector3f& GetWorldPosition() const { return m_WorldPosition; }
    bool IsFixedFunctionDataValid() const { return m_FixedFunctionValid; }
    // The record the fixed-function path hands the device, rebuilt on first
    // use after any change of the light.
    GfxVertexLight& GetFixedFunctionRecord() { return m_FixedFunctionLight; }
    void SetFixedFunctionDataValid() { m_FixedFunctionValid = true; }
    bool IsInLightManager() const { return m_Linked; }
    bool GetDrawHalo() const { return m_DrawHalo; }
    void SetDrawHalo(bool drawHalo) { m_DrawHalo = drawHalo; }
    int GetFlare() const { return m_Flare.GetInstanceID(); }
    void SetFlare(int flareInstanceID) { m_Flare.SetInstanceID(flareInstanceID); }
    // 0 without a halo entry, -1 without a flare slot.
    int GetHaloHandle() const { return m_HaloHandle; }
    int GetFlareHandle() const { return m_FlareHandle; }

private:
    friend class LightManager;
    // The colour, spot and texture set-up, without the halo and the flare.
    void RecalculateLightData();
    void SetupLightTexture();
    void SetupHalo();
    void SetupFlare();
    void RemoveHaloAndFlare();

    Matrix4x4f m_WorldToLight;
    Vector3f m_WorldPosition;
    ShadowSettings m_Shadows;
    ColorRGBAf m_Color;
    ColorRGBAf m_FinalColor;
    PPtr<FlareReference> m_Flare;
    PPtr<Texture> m_Cookie;
    uint32_t m_CullingMask;
    float m_Intensity;
    float m_Range;
    float m_SpotAngle;
    float m_CookieSize;
    float m_SpotCotangent;
    float m_SpotSecant;
    int32_t m_RenderMode;
    int32_t m_Lightmapping;
    int32_t m_Type;
    bool m_DrawHalo;
    bool m_ActuallyLightmapped;
    float m_BounceIntensity;
    int32_t m_LightTextureID;
    int32_t m_LightMatrixKind;
    int32_t m_LightKeyword;
    bool m_FixedFunctionValid;
    GfxVertexLight m_FixedFunctionLight;
    int32_t m_HaloHandle;
    int32_t m_FlareHandle;
    // The light manager's list links; null while unlinked.
    Light* m_Prev;
    Light* m_Next;
    bool m_Linked;
};

// The one engine-wide list of enabled lights, in the order they were linked.
class LightManager
{
public:
    LightManager();
    ~LightManager();
    LightManager(const LightManager&) = delete;
    LightManager& operator=(const LightManager&) = delete;

    // Moves the light to the end when it is already linked.
    void AddLight(Light& light);
    void RemoveLight(Light& light);
    // The linked lights of the type whose culling mask has the layer's bit.
    std::vector<Light*> GetLights(int type, int layer) const;
    // Every linked light, in list order.
    std::vector<Light*> GetAllLights() const;
    // The directional light (render mode 2 skipped) with the greatest
    // intensity times luminance, sixteen times that when it casts shadows;
    // the earlier light wins a tie. Null without one.
    Light* FindBrightestDirectionalLight() const;

private:
    // The list's ends; null when empty.
    Light* m_First;
    Light* m_Last;
};

LightManager& GetLightManager();
// The index of the "VERTEXLIGHT_ON" keyword, made at the light's class set-up.
int GetVertexLightKeyword();

// Squared distance over squared range to attenuation: 1 / (1 + 25 x), faded
// linearly to 0 between x = 0.64 and x = 1.
float CalculateLightAttenuation(float x);
float QuadraticAttenuationFactor(float range);
float GetRenderModeImportanceBias(int renderMode);
