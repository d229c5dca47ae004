#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Math/Vector3.h"

class RenderTexture;
class Texture;
struct ProbeCaptureTargets;

// A box of the scene whose renderers take their reflections from one cube
// map: baked, captured at run time, or a custom texture. While enabled and
// active it is listed with the reflection probe manager.
class ReflectionProbe : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(ReflectionProbe, Behaviour, ReflectionProbe)

public:
    enum
    {
        kTypeCube = 0,
        kTypeCard = 1,
        kModeBaked = 0,
        kModeRealtime = 1,
        kModeCustom = 2,
        kRefreshOnAwake = 0,
        kRefreshEveryFrame = 1,
        kRefreshViaScripting = 2,
        kSliceAllFacesAtOnce = 0,
        kSliceIndividualFaces = 1,
        kSliceNoTimeSlicing = 2,
    };

    ReflectionProbe(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ReflectionProbe() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    // Resolution at least 2, frequency, shadow distance and intensity at
    // least 0, near clip at least 0.01, far clip past the near clip.
    void CheckConsistency() override;
    // Asks the manager for a capture unless scripts refresh the probe; a
    // real-time HDR probe without an HDR render-texture format warns and
    // drops HDR.
    void OnAfterLoad(int mode) override;
    void CleanupBeforeDestroy() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // What the probe presents. Baked: the baked texture; real-time: its
    // completed capture, else the default reflection; custom: the custom
    // texture. Null for none and for an unknown mode (which logs an error).
    Texture* GetTexture() const;
    // The instance id of that texture; 0 for none.
    int32_t GetProbeTextureID() const;
    // Destroys the captured texture and forgets it was completed.
    void ReleaseRealtimeTexture();

    int GetType() const { return m_Type; }
    void SetType(int type) { m_Type = type; }
    int GetMode() const { return m_Mode; }
    void SetMode(int mode) { m_Mode = mode; }
    int GetRefreshMode() const { return m_RefreshMode; }
    void SetRefreshMode(int mode) { m_RefreshMode = mode; }
    int GetTimeSlicingMode() const { return m_TimeSlicingMode; }
    void SetTimeSlicingMode(int mode) { m_TimeSlicingMode = mode; }
    int GetResolution() const { return m_Resolution; }
    void SetResolution(int resolution) { m_Resolution = resolution; }
    int GetUpdateFrequency() const { return m_UpdateFrequency; }
    void SetUpdateFrequency(int frequency) { m_UpdateFrequency = frequency; }
    int GetImportance() const { return m_Importance; }
    void SetImportance(int importance) { m_Importance = importance; }
    const Vector3f& GetBoxSize() const { return m_BoxSize; }
    void SetBoxSize(const Vector3f& size) { m_BoxSize = size; }
    const Vector3f& GetBoxOffset() const { return m_BoxOffset; }
    void SetBoxOffset(const Vector3f& offset) { m_BoxOffset = offset; }
    float GetNearClip() const { return m_NearClip; }
    void SetNearClip(float value) { m_NearClip = value; }
    float GetFarClip() const { return m_FarClip; }
    void SetFarClip(float value) { m_FarClip = value; }
    float GetShadowDistance() const { return m_ShadowDistance; }
    void SetShadowDistance(float value) { m_ShadowDistance = value; }
    uint32_t GetCullingMask() const { return m_CullingMask; }
    void SetCullingMask(uint32_t mask) { m_CullingMask = mask; }
    uint32_t GetClearFlags() const { return m_ClearFlags; }
    void SetClearFlags(uint32_t flags) { m_ClearFlags = flags; }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    void SetBackgroundColor(const ColorRGBAf& color) { m_BackGroundColor = color; }
    float GetIntensityMultiplier() const { return m_IntensityMultiplier; }
    void SetIntensityMultiplier(float value) { m_IntensityMultiplier = value; }
    bool GetHDR() const { return m_HDR; }
    void SetHDR(bool hdr) { m_HDR = hdr; }
    bool GetBoxProjection() const { return m_BoxProjection; }
    void SetBoxProjection(bool on) { m_BoxProjection = on; }
    bool GetRenderDynamicObjects() const { return m_RenderDynamicObjects; }
    bool GetUseOcclusionCulling() const { return m_UseOcclusionCulling; }
    void SetUseOcclusionCulling(bool on) { m_UseOcclusionCulling = on; }
    void SetBakedTexture(Texture* texture);
    void SetCustomBakedTexture(Texture* texture);

    // Run-time state the manager and the capture keep on the probe.
    bool IsCapturePending() const { return m_CapturePending != 0; }
    void SetCapturePending(bool pending) { m_CapturePending = pending ? 1 : 0; }
    // The probe's entry in the manager's arrays of this frame; -1 for none.
    int64_t GetArrayIndex() const { return m_ArrayIndex; }
    void SetArrayIndex(int64_t index) { m_ArrayIndex = index; }
    RenderTexture* GetRealtimeTexture() const { return m_RealtimeTexture; }
    // Takes ownership; a previous texture is destroyed.
    void SetRealtimeTexture(RenderTexture* texture);
    bool IsRealtimeTextureValid() const { return m_RealtimeTextureValid != 0; }
    void SetRealtimeTextureValid(bool valid) { m_RealtimeTextureValid = valid ? 1 : 0; }
    ProbeCaptureTargets* GetCaptureTargets() const { return m_CaptureTargets; }
    void SetCaptureTargets(ProbeCaptureTargets* targets) { m_CaptureTargets = targets; }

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
    PPtr<Texture> m_BakedTexture;
    PPtr<Texture> m_CustomBakedTexture;
    float m_IntensityMultiplier;
    bool m_HDR;
    bool m_BoxProjection;
    bool m_RenderDynamicObjects;
    bool m_UseOcclusionCulling;

    uint8_t m_CapturePending;
    // The last stored body read ended early.
    bool m_BodyRefused = false;
    int64_t m_ArrayIndex;
    RenderTexture* m_RealtimeTexture;
    ProbeCaptureTargets* m_CaptureTargets;
    uint8_t m_RealtimeTextureValid;
    // At shutdown every object may go before the probe: the texture is
    // destroyed only while its id still names it.
    int32_t m_RealtimeTextureID = 0;
};
