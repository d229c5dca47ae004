#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Math/Vector3.h"

class RenderTexture;
class Texture;

// The render targets of one probe render: kept by the probe manager for
// every probe whose type, resolution, HDR and colour space hash to the key.
struct ReflectionProbePoolEntry
{
    uint64_t key[2];
    bool free;
    RenderTexture* textures[2];
};

// What a renderer binds of its probes; the render loops re-apply probe
// state only when the next renderer's record differs byte for byte.
struct ReflectionProbeBindingRecord
{
    uint8_t bytes[136];
};
void ClearProbeBindingRecord(ReflectionProbeBindingRecord& record);

// A captured environment for reflections: baked, rendered at run time, or
// a custom texture.
class ReflectionProbe : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(ReflectionProbe, Behaviour, ReflectionProbe)

public:
    enum
    {
        kTypeCube = 0,
        kTypeFlat = 1,
        kModeBaked = 0,
        kModeRealtime = 1,
        kModeCustom = 2,
        kRefreshViaScripting = 2,
    };

    ReflectionProbe(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ReflectionProbe() override;

    void Reset() override;
    // Resolution at least 2, frequency, shadow distance and intensity at
    // least 0, near clip at least 0.01, far clip past the near clip.
    void CheckConsistency() override;
    // Asks for a render unless scripts refresh the probe; a real-time HDR
    // probe without an HDR render-texture format warns and drops HDR.
    void OnAfterLoad(int mode) override;
    void CleanupBeforeDestroy() override;

    void RequestProbeUpdate();
    // Baked: the baked texture; real-time: its rendered texture, else the
    // default reflection texture (0 for none); custom: the custom texture.
    int32_t GetProbeTextureID() const;
    // Destroys the real-time texture and forgets it was rendered.
    void ReleaseRealtimeTexture();
    // A new render texture for this probe's renders, created at once.
    RenderTexture* CreateProbeRenderTexture() const;
    // The key of the probe's pool entries.
    void ComputePoolKey(uint64_t key[2]) const;

    int GetType() const { return m_Type; }
    void SetType(int type) { m_Type = type; }
    int GetMode() const { return m_Mode; }
    void SetMode(int mode) { m_Mode = mode; }
    int GetRefreshMode() const { return m_RefreshMode; }
    void SetRefreshMode(int mode) { m_RefreshMode = mode; }
    int GetResolution() const { return m_Resolution; }
    void SetResolution(int resolution) { m_Resolution = resolution; }
    int GetUpdateFrequency() const { return m_UpdateFrequency; }
    void SetUpdateFrequency(int frequency) { m_UpdateFrequency = frequency; }
    float GetNearClip() const { return m_NearClip; }
    void SetNearClip(float value) { m_NearClip = value; }
    float GetFarClip() const { return m_FarClip; }
    void SetFarClip(float value) { m_FarClip = value; }
    float GetShadowDistance() const { return m_ShadowDistance; }
    void SetShadowDistance(float value) { m_ShadowDistance = value; }
    float GetIntensityMultiplier() const { return m_IntensityMultiplier; }
    void SetIntensityMultiplier(float value) { m_IntensityMultiplier = value; }
    bool GetHDR() const { return m_HDR; }
    void SetHDR(bool hdr) { m_HDR = hdr; }
    uint32_t GetCullingMask() const { return m_CullingMask; }
    uint32_t GetClearFlags() const { return m_ClearFlags; }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    const Vector3f& GetBoxSize() const { return m_BoxSize; }
    int GetImportance() const { return m_Importance; }
    void SetBakedTexture(Texture* texture);
    void SetCustomBakedTexture(Texture* texture);
    RenderTexture* GetRealtimeTexture() const { return m_RealtimeTexture; }
    // The real-time texture holds a finished render.
    void SetRealtimeTexture(RenderTexture* texture, bool rendered);
    bool NeedsRender() const { return m_NeedsRender; }

private:
    int m_Type;
    int m_Mode;
    int m_RefreshMode;
    int m_TimeSlicingMode;
    int m_Resolution;
    int m_UpdateFrequency;
    int m_Importance;
    Vector3f m_BoxSize;
    Vector3f m_BoxOffset;
    float m_NearClip;
    float m_FarClip;
    float m_ShadowDistance;
    uint32_t m_CullingMask;
    uint32_t m_ClearFlags;
    ColorRGBAf m_BackGroundColor;
    float m_IntensityMultiplier;
    bool m_HDR;
    bool m_BoxProjection;
    bool m_RenderDynamicObjects;
    bool m_UseOcclusionCulling;
    PPtr<Texture> m_BakedTexture;
    PPtr<Texture> m_CustomBakedTexture;

    int m_ManagerIndex;
    int m_SecondManagerIndex;
    RenderTexture* m_RealtimeTexture;
    bool m_Rendered;
    bool m_NeedsRender;
    bool m_RenderQueued;
    int m_LastRenderFrame;
};

// The reflection-probe manager's part the probes use: the default
// reflection texture and the shared render-texture pool.
class ReflectionProbes
{
public:
    ReflectionProbes() = default;
    ~ReflectionProbes();
    ReflectionProbes(const ReflectionProbes&) = delete;
    ReflectionProbes& operator=(const ReflectionProbes&) = delete;

    // Instance id of the texture of probes without a capture; 0 for none.
    int32_t GetDefaultReflectionTextureID() const { return m_DefaultReflectionTexture; }
    void SetDefaultReflectionTexture(Texture* texture);
    // The scene's default reflection as the render settings hand it on.
    void SetDefaultReflection(int32_t textureInstanceID, float intensity)
    {
        m_DefaultReflectionTexture = textureInstanceID;
        m_DefaultReflectionIntensity = intensity;
    }
    float GetDefaultReflectionIntensity() const { return m_DefaultReflectionIntensity; }
    // Above 0 while a probe is being captured: the sky then lights nothing.
    int GetCaptureDepth() const { return m_CaptureDepth; }
    void SetCaptureDepth(int depth) { m_CaptureDepth = depth; }
    // The first free entry of the probe's key, taken; else a new one with
    // two new render textures.
    ReflectionProbePoolEntry& AcquireProbeRenderTextures(const ReflectionProbe& probe);
    void ReleaseProbeRenderTextures(ReflectionProbePoolEntry& entry) { entry.free = true; }
    size_t GetPoolEntryCount() const { return m_Pool.size(); }

private:
    int32_t m_DefaultReflectionTexture = 0;
    float m_DefaultReflectionIntensity = 1.0f;
    int m_CaptureDepth = 0;
    // Entries keep their address: probes hold them across frames.
    std::vector<ReflectionProbePoolEntry*> m_Pool;
};
ReflectionProbes& GetReflectionProbes();
