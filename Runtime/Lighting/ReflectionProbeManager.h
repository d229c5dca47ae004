#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Vector4.h"

class Camera;
class ReflectionProbe;
class Texture;
class Transform;
struct ProbeCaptureTargets;

// The shading data of one probe as a renderer blends it.
struct ReflectionProbeEntry
{
    Vector3f boxCenter;
    Vector3f boxExtent;
    uint64_t textureID;
    Vector4f hdrDecode;
    Vector3f position;
    float boxProjection;
};

// The two probes of a renderer and the share of the first.
struct ReflectionProbeBlendSet
{
    ReflectionProbeEntry entries[2];
    float weight;
};

struct CubeProbeEntry
{
    uint64_t textureID;
    Vector4f hdrDecode;
    Vector3f position;
    float boxProjection;
    int32_t importance;
};

struct CardProbePlane
{
    Vector3f position;
    Vector3f forward;
};

struct CardProbeEntry
{
    Vector3f right;
    Vector3f up;
    uint64_t textureID;
    Vector4f hdrDecode;
};

enum ProbeCaptureStepKind
{
    kCaptureStepRenderFaces = 0,
    kCaptureStepFilterFirstMip = 1,
    kCaptureStepFilterRemainingMips = 2,
    kCaptureStepCaptureNow = 3,
};

struct ProbeCaptureStep
{
    ReflectionProbe* probe;
    uint32_t faceMask;
    uint32_t kind;
};

// The decode values of a texture for the intensity; without a texture those
// of a plain texture at intensity 1.
Vector4f ReflectionDecodeValues(const Texture* texture, float intensity);

// Owns what reflection probes need at run time: the per-frame probe arrays,
// the capture schedule, the capture-target pool, the hidden capture camera
// and the default reflection. Main thread only.
class ReflectionProbeManager
{
public:
    ReflectionProbeManager();
    ~ReflectionProbeManager();
    ReflectionProbeManager(const ReflectionProbeManager&) = delete;
    ReflectionProbeManager& operator=(const ReflectionProbeManager&) = delete;

    void AddProbe(ReflectionProbe& probe);
    // Drops the probe's queued steps, its captured texture and its targets.
    void RemoveProbe(ReflectionProbe& probe);
    bool IsRegistered(const ReflectionProbe& probe) const;

    // Once per frame, between the off-screen and the on-screen cameras.
    void Update();
    void SetDefaultReflection(int32_t textureInstanceID, float intensity);
    int32_t GetDefaultReflectionTextureID() const { return m_DefaultTexture; }
    float GetDefaultReflectionIntensity() const { return m_DefaultIntensity; }
    Texture* GetDefaultReflectionTexture() const;
    ReflectionProbeBlendSet GetDefaultBlendSet() const { return m_DefaultBlendSet; }
    // The probes a renderer of these world bounds blends; usage 1 blends
    // probes, 2 lets the default reflection fill the rest, 3 takes one.
    void ComputeBlendSet(const AABB& bounds, Transform* anchor, int usage, ReflectionProbeBlendSet& out) const;
    // Queues a whole capture of a registered real-time probe for the next frame.
    void RefreshNow(ReflectionProbe& probe);

    void RefreshEveryFrameProbes();
    void RequestCapture(ReflectionProbe& probe);
    void EnqueueStep(ReflectionProbe& probe, uint32_t kind, uint32_t faceMask);
    void Rebuild();
    void ProcessSteps();
    void ExecuteStep(const ProbeCaptureStep& step);

    const std::vector<ReflectionProbe*>& GetProbes() const { return m_Probes; }
    const std::vector<AABB>& GetCubeBounds() const { return m_CubeBounds; }
    const std::vector<CubeProbeEntry>& GetCubeEntries() const { return m_CubeEntries; }
    const std::vector<CardProbePlane>& GetCardPlanes() const { return m_CardPlanes; }
    const std::vector<CardProbeEntry>& GetCardEntries() const { return m_CardEntries; }
    const std::vector<ProbeCaptureStep>& GetImmediateSteps() const { return m_ImmediateSteps; }
    const std::deque<ProbeCaptureStep>& GetSlicedSteps() const { return m_SlicedSteps; }
    int GetLastRealtimeSetting() const { return m_LastRealtimeSetting; }

    // The capture side (ReflectionProbeCapture.cpp).
    Camera* GetProbeCamera();
    // The first free pooled pair made for the probe's settings, else a new
    // one; null when its textures cannot be made.
    ProbeCaptureTargets* AcquireCaptureTargets(const ReflectionProbe& probe);
    void ReleaseCaptureTargets(ProbeCaptureTargets& targets);
    const std::vector<ProbeCaptureTargets*>& GetTargetPool() const { return m_TargetPool; }

private:
    void UpdateProbeEntry(ReflectionProbe& probe, int64_t index);
    void SetEntryTextureToBlack(const ReflectionProbe& probe);
    void BuildDefaultBlendSet();
    // The probe's targets, taken from the pool when it has none; null (with
    // the probe's capture ended) when they cannot be made.
    ProbeCaptureTargets* TargetsFor(ReflectionProbe& probe);
    void AbandonCapture(ReflectionProbe& probe);
    void RenderFaces(ReflectionProbe& probe, uint32_t faceMask);
    void FilterFirstMip(ReflectionProbe& probe);
    void FilterRemainingMips(ReflectionProbe& probe);
    void FinishCapture(ReflectionProbe& probe);
    void DestroyProbeCamera();

    int32_t m_DefaultTexture = 0;
    float m_DefaultIntensity = 1.0f;
    int32_t m_ProbeCamera = 0;
    std::vector<ReflectionProbe*> m_Probes;
    int32_t m_LastRealtimeSetting = -1;
    // Records keep their address: probes hold them across frames.
    std::vector<ProbeCaptureTargets*> m_TargetPool;
    // The pool's textures by instance id, for the manager's destruction.
    std::vector<int32_t> m_PoolTextureIDs;
    std::vector<ProbeCaptureStep> m_ImmediateSteps;
    std::deque<ProbeCaptureStep> m_SlicedSteps;
    std::vector<AABB> m_CubeBounds;
    std::vector<CubeProbeEntry> m_CubeEntries;
    std::vector<CardProbePlane> m_CardPlanes;
    std::vector<CardProbeEntry> m_CardEntries;
    ReflectionProbeBlendSet m_DefaultBlendSet{};
};

// The manager made with the render settings' class; null before and after.
ReflectionProbeManager* GetReflectionProbeManagerPtr();
ReflectionProbeManager& GetReflectionProbeManager();
void CreateReflectionProbeManager();
void DestroyReflectionProbeManager();
