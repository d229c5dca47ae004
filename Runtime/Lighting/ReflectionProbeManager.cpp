/*
 * Keeps the list of reflection probes, schedules their real-time captures and picks the probes
 * that light a renderer. Each Update queues captures for the every-frame probes, rebuilds the flat
 * cube and card arrays from the probe list, then runs the queued steps. A capture renders faces
 * into a pooled texture pair, filters the mips, publishes the result to the probe and hands the
 * pair back. ComputeBlendSet reads just the arrays and the default set, so a change to a probe
 * shows there after the next Rebuild or the end of that probe's capture. The array index stored in
 * a probe ties it to its entries and is renewed by Rebuild.
 */
#include "Runtime/Lighting/ReflectionProbeManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Camera/IQualityOptions.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/TextureDecodeValues.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbeCapture.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Startup/ITerrainManager.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
ReflectionProbeManager* s_Manager = nullptr;

// One bit per cube face, six in all: (1 << 6) - 1 = 63.
const uint32_t kAllFaces = 63;

const Transform* ProbeTransform(const ReflectionProbe& probe)
{
    const Vantu::GameObject* gameObject = probe.GetGameObject();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

// A probe without a transform is placed at the world origin.
Vector3f ProbePosition(const ReflectionProbe& probe)
{
    const Transform* transform = ProbeTransform(probe);
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

// A missing texture becomes the black one of the matching dimension, so an entry can be sampled
// before its probe has anything to show.
uint64_t DeviceTextureID(const Texture* texture, bool cube)
{
    if (texture != nullptr)
        return texture->GetTextureID();
    return cube ? GetBlackCubeTextureID() : GetBlackTextureID();
}

// Without render settings this gives 1, the value for which RenderFaces blacks out the probes
// while it captures.
int ReflectionBounces()
{
    const RenderSettings* settings = GetRenderSettingsIfExists();
    return settings != nullptr ? settings->GetReflectionBounces() : 1;
}

// The index points into both m_CubeBounds and m_CubeEntries, which run in parallel. The importance
// is copied here so that sorting need not go back to the entries.
struct BlendCandidate
{
    int64_t index;
    float volume;
    int32_t importance;
};

// Boxes that only touch intersect with the least volume; apart, -1.
float IntersectionVolume(const AABB& a, const AABB& b)
{
    const Vector3f aMin = a.GetMin(), aMax = a.GetMax(), bMin = b.GetMin(), bMax = b.GetMax();
    float volume = 1.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        if (aMin[axis] > bMax[axis] || aMax[axis] < bMin[axis])
            return -1.0f;
        // The overlap on one axis runs from the larger minimum to the smaller maximum. Boxes 0..2
        // and 1..3 on x that share 0..2 on y and z give 1 * 2 * 2 = 4.
        volume *= std::min(aMax[axis], bMax[axis]) - std::max(aMin[axis], bMin[axis]);
    }
    return std::max(0.00001f, volume);
}

// The square is enough for comparing distances and saves the root.
float SquaredDistance(const Vector3f& a, const Vector3f& b)
{
    const Vector3f d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// Shared faces count as inside, so two equal boxes are each inside the other.
bool IsInside(const AABB& inner, const AABB& outer)
{
    const Vector3f innerMin = inner.GetMin(), innerMax = inner.GetMax();
    const Vector3f outerMin = outer.GetMin(), outerMax = outer.GetMax();
    for (int axis = 0; axis < 3; ++axis)
    {
        if (innerMin[axis] < outerMin[axis] || innerMax[axis] > outerMax[axis])
            return false;
    }
    return true;
}

// Gives the share of the first probe; the second entry gets the rest. A volume2 of 0 means there
// is no second probe, which is unambiguous because IntersectionVolume returns at least 0.00001 for
// boxes that meet.
float ComputeBlendWeight(int importance1, const AABB& box1, int importance2, const AABB& box2, const AABB& bounds,
                         int usage, float volume1, float volume2)
{
    // Extents are half sizes, hence the doubling. The floor keeps the divisions below finite for a
    // flat renderer, whose volume is 0.
    const float volume =
        std::max(0.00001f, 2.0f * bounds.m_Extent.x * 2.0f * bounds.m_Extent.y * 2.0f * bounds.m_Extent.z);
    if (volume2 > 0.0f)
    {
        // The more important probe takes all it covers. With bounds of volume 8 and volume1 of 2
        // its share is 2 / 8 = 0.25.
        if (importance1 > importance2)
            return volume1 / volume;
        if (importance2 > importance1)
            return 1.0f - volume2 / volume;
        // The inner probe of a nested pair is favoured in the same way. Equal boxes take this
        // branch, as it is tested first.
        if (IsInside(box1, box2))
            return volume1 / volume;
        // With the second box as the inner one, its share is worked out and the first keeps the
        // remainder: volume2 of 2 in bounds of 8 leaves 1 - 0.25 = 0.75.
        if (IsInside(box2, box1))
            return 1.0f - volume2 / volume;
        // Probes of equal rank share by overlap: volumes 2 and 6 give the first 2 / 8 = 0.25.
        return volume1 / (volume1 + volume2);
    }
    // The part of the renderer outside the single probe goes to the default reflection, which
    // ComputeBlendSet puts in the second entry. An overlap of 2 in bounds of 8 gives the probe
    // 0.25 and the default 0.75.
    if (usage == 2)
        return std::clamp(volume1 / volume, 0.0f, 1.0f);
    return 1.0f;
}

// The box grown by the bounds, both as corners; a box with a minimum past
// its maximum adds nothing.
void UniteWithBounds(ReflectionProbeEntry& entry, const AABB& bounds)
{
    Vector3f low = entry.boxCenter - entry.boxExtent, high = entry.boxCenter + entry.boxExtent;
    const Vector3f boundsLow = bounds.GetMin(), boundsHigh = bounds.GetMax();
    const bool boxValid = low.x <= high.x && low.y <= high.y && low.z <= high.z;
    const bool boundsValid = boundsLow.x <= boundsHigh.x && boundsLow.y <= boundsHigh.y && boundsLow.z <= boundsHigh.z;
    if (!boundsValid)
        return;
    if (!boxValid)
    {
        low = boundsLow;
        high = boundsHigh;
    }
    else
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            low[axis] = std::min(low[axis], boundsLow[axis]);
            high[axis] = std::max(high[axis], boundsHigh[axis]);
        }
    }
    // Back from corners to centre and half size. On one axis, a box -1..1 and bounds 0..3 unite to
    // -1..3, stored as centre 1 and extent 2.
    entry.boxCenter = (low + high) * 0.5f;
    entry.boxExtent = (high - low) * 0.5f;
}
}  // namespace

Vector4f ReflectionDecodeValues(const Texture* texture, float intensity)
{
    if (texture == nullptr)
        return GetTextureDecodeValues(0, 0, 1.0f);
    const int colorSpace = GetShaderColorSpace() == 1 ? texture->GetStoredColorSpace() : 0;
    return GetTextureDecodeValues(texture->GetUsageMode(), colorSpace, intensity);
}

ReflectionProbeManager::ReflectionProbeManager()
{
    // Makes the default set usable before the first Rebuild.
    BuildDefaultBlendSet();
}

ReflectionProbeManager::~ReflectionProbeManager()
{
    // Probes still registered must not keep pointers to the target records deleted below.
    for (ReflectionProbe* probe : m_Probes)
    {
        probe->SetArrayIndex(-1);
        probe->SetCaptureTargets(nullptr);
        probe->SetCapturePending(false);
    }
    // At shutdown every object may be gone before the manager: look the
    // pool's textures and the camera up rather than trusting the pointers.
    for (const int32_t id : m_PoolTextureIDs)
    {
        if (Object* texture = Object::IDToPointer(id))
            DestroySingleObject(texture);
    }
    for (ProbeCaptureTargets* targets : m_TargetPool)
        VANTU_DELETE(targets, kMemRenderer);
    DestroyProbeCamera();
}

// Adds without looking for duplicates, so a probe must be added once only: RemoveProbe takes out a
// single occurrence. The probe gets its array entry at the next Rebuild.
void ReflectionProbeManager::AddProbe(ReflectionProbe& probe)
{
    m_Probes.push_back(&probe);
}

bool ReflectionProbeManager::IsRegistered(const ReflectionProbe& probe) const
{
    return std::find(m_Probes.begin(), m_Probes.end(), &probe) != m_Probes.end();
}

void ReflectionProbeManager::RemoveProbe(ReflectionProbe& probe)
{
    // With -1, UpdateProbeEntry and SetEntryTextureToBlack leave the arrays alone for this probe.
    // Its old entry stays there until the next Rebuild.
    probe.SetArrayIndex(-1);
    auto found = std::find(m_Probes.begin(), m_Probes.end(), &probe);
    // The last probe fills the gap, which avoids shifting the list but changes its order. Array
    // indices follow that order, so they are settled again by Rebuild.
    if (found != m_Probes.end())
    {
        *found = m_Probes.back();
        m_Probes.pop_back();
    }
    // Steps hold a plain pointer to their probe. One left in a queue would be executed on a probe
    // that may no longer exist.
    auto ofProbe = [&probe](const ProbeCaptureStep& step) { return step.probe == &probe; };
    m_ImmediateSteps.erase(std::remove_if(m_ImmediateSteps.begin(), m_ImmediateSteps.end(), ofProbe),
                           m_ImmediateSteps.end());
    m_SlicedSteps.erase(std::remove_if(m_SlicedSteps.begin(), m_SlicedSteps.end(), ofProbe), m_SlicedSteps.end());
    probe.ReleaseRealtimeTexture();
    // A capture cut off halfway still holds its pair; it goes back to the pool for other probes.
    if (ProbeCaptureTargets* targets = probe.GetCaptureTargets())
        ReleaseCaptureTargets(*targets);
    probe.SetCaptureTargets(nullptr);
    probe.SetCapturePending(false);
}

// The order matters: requests come first so that their steps can start in this same update, and
// the arrays are rebuilt before the steps because captures overwrite entries through the indices
// set there.
void ReflectionProbeManager::Update()
{
    RefreshEveryFrameProbes();
    Rebuild();
    ProcessSteps();
}

void ReflectionProbeManager::SetDefaultReflection(int32_t textureInstanceID, float intensity)
{
    m_DefaultTexture = textureInstanceID;
    m_DefaultIntensity = intensity;
    Rebuild();
}

Texture* ReflectionProbeManager::GetDefaultReflectionTexture() const
{
    // The texture is held by instance id and looked up on each use. If it is gone or is not a
    // texture, the result is null and the default reflection turns black.
    Object* object = Object::IDToPointer(m_DefaultTexture);
    return object != nullptr && object->IsDerivedFromClassID(ClassID(Texture)) ? static_cast<Texture*>(object)
                                                                               : nullptr;
}

void ReflectionProbeManager::BuildDefaultBlendSet()
{
    const Texture* texture = GetDefaultReflectionTexture();
    ReflectionProbeEntry entry;
    entry.boxCenter = Vector3f(0.0f, 0.0f, 0.0f);
    const float inf = std::numeric_limits<float>::infinity();
    // The infinite box has no edge to blend at. It must not be united with finite bounds, which
    // the projection value of 0 below prevents.
    entry.boxExtent = Vector3f(inf, inf, inf);
    entry.textureID = DeviceTextureID(texture, true);
    entry.hdrDecode = ReflectionDecodeValues(texture, m_DefaultIntensity);
    entry.position = Vector3f(0.0f, 0.0f, 0.0f);
    entry.boxProjection = 0.0f;
    m_DefaultBlendSet.entries[0] = entry;
    m_DefaultBlendSet.entries[1] = entry;
    // ComputeBlendSet sets its own weight whenever it copies from this set.
    m_DefaultBlendSet.weight = 0.0f;
}

void ReflectionProbeManager::RefreshNow(ReflectionProbe& probe)
{
    if (probe.GetMode() == ReflectionProbe::kModeRealtime && IsRegistered(probe))
        EnqueueStep(probe, kCaptureStepCaptureNow, kAllFaces);
}

void ReflectionProbeManager::RefreshEveryFrameProbes()
{
    // A capture can enqueue nothing that changes the list, but index anyway.
    for (size_t i = 0; i < m_Probes.size(); ++i)
    {
        ReflectionProbe& probe = *m_Probes[i];
        if (probe.GetRefreshMode() == ReflectionProbe::kRefreshEveryFrame &&
            probe.GetMode() == ReflectionProbe::kModeRealtime)
            RequestCapture(probe);
    }
}

void ReflectionProbeManager::RequestCapture(ReflectionProbe& probe)
{
    // A sliced capture spans several updates. Without this check an every-frame probe would add a
    // new set of steps on each of them.
    if (probe.IsCapturePending())
        return;
    switch (probe.GetTimeSlicingMode())
    {
        case ReflectionProbe::kSliceNoTimeSlicing:
            RefreshNow(probe);
            return;
        case ReflectionProbe::kSliceIndividualFaces:
            // The masks run from 1 to 32 and together make 63. With the two filter steps this is
            // eight steps, so at least eight updates, since ProcessSteps runs one sliced step at a
            // time.
            for (uint32_t face = 0; face < 6; ++face)
                EnqueueStep(probe, kCaptureStepRenderFaces, 1u << face);
            break;
        default:
            // All faces in one step and two filter steps: at least three updates.
            EnqueueStep(probe, kCaptureStepRenderFaces, kAllFaces);
            break;
    }
    // The filter steps must follow the face steps in the queue, as they read what those rendered.
    EnqueueStep(probe, kCaptureStepFilterFirstMip, kAllFaces);
    EnqueueStep(probe, kCaptureStepFilterRemainingMips, kAllFaces);
    // EnqueueStep drops the steps of an unregistered probe. Marking it pending anyway would block
    // later requests with nothing queued to end the wait.
    if (IsRegistered(probe))
        probe.SetCapturePending(true);
}

void ReflectionProbeManager::EnqueueStep(ReflectionProbe& probe, uint32_t kind, uint32_t faceMask)
{
    if (!IsRegistered(probe))
        return;
    const ProbeCaptureStep step{&probe, faceMask, kind};
    if (kind != kCaptureStepCaptureNow)
    {
        m_SlicedSteps.push_back(step);
        return;
    }
    // One whole capture per probe is enough, however often it is asked for before the queue runs.
    // Sliced steps are not checked like this; the pending flag in RequestCapture guards them.
    for (const ProbeCaptureStep& queued : m_ImmediateSteps)
    {
        if (queued.probe == &probe && queued.kind == kCaptureStepCaptureNow)
            return;
    }
    probe.SetCapturePending(true);
    m_ImmediateSteps.push_back(step);
}

void ReflectionProbeManager::Rebuild()
{
    const size_t count = m_Probes.size();
    // Clearing keeps the reserved memory, so a steady number of probes causes no allocation per
    // frame.
    m_CubeBounds.reserve(count);
    m_CubeEntries.reserve(count);
    m_CardPlanes.reserve(count);
    m_CardEntries.reserve(count);
    m_CubeBounds.clear();
    m_CubeEntries.clear();
    m_CardPlanes.clear();
    m_CardEntries.clear();
    // The default texture may have been destroyed or changed since the last rebuild, so its id is
    // resolved again.
    BuildDefaultBlendSet();
    for (ReflectionProbe* probe : m_Probes)
    {
        // Indices count within each type: probes in the order cube, card, cube get 0, 0 and 1. The
        // bounds or planes and the entries of a type grow together, so one index serves both
        // arrays.
        int64_t index = -1;
        if (probe->GetType() == ReflectionProbe::kTypeCube)
        {
            index = int64_t(m_CubeBounds.size());
            m_CubeBounds.emplace_back();
            m_CubeEntries.emplace_back();
        }
        else if (probe->GetType() == ReflectionProbe::kTypeCard)
        {
            index = int64_t(m_CardPlanes.size());
            m_CardPlanes.emplace_back();
            m_CardEntries.emplace_back();
        }
        UpdateProbeEntry(*probe, index);
    }
}

void ReflectionProbeManager::UpdateProbeEntry(ReflectionProbe& probe, int64_t index)
{
    if (index == -1)
        return;
    probe.SetArrayIndex(index);
    const Texture* texture = probe.GetTexture();
    const Vector3f position = ProbePosition(probe);
    const Vector4f decode = ReflectionDecodeValues(texture, probe.GetIntensityMultiplier());
    if (probe.GetType() == ReflectionProbe::kTypeCube)
    {
        const Vector3f& size = probe.GetBoxSize();
        AABB& bounds = m_CubeBounds[size_t(index)];
        bounds.m_Center = position + probe.GetBoxOffset();
        // The absolute value keeps the minimum below the maximum for negative sizes: (-4, 2, 6)
        // gives extents (2, 1, 3). The overlap tests rely on that.
        bounds.m_Extent = Vector3f(std::fabs(size.x) * 0.5f, std::fabs(size.y) * 0.5f, std::fabs(size.z) * 0.5f);
        CubeProbeEntry& entry = m_CubeEntries[size_t(index)];
        entry.textureID = DeviceTextureID(texture, true);
        entry.hdrDecode = decode;
        entry.position = position;
        entry.boxProjection = probe.GetBoxProjection() ? 1.0f : 0.0f;
        entry.importance = probe.GetImportance();
        return;
    }
    const Transform* transform = ProbeTransform(probe);
    const Quaternionf rotation = transform != nullptr ? transform->GetRotation() : Quaternionf(0, 0, 0, 1);
    const Vector3f scale = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1.0f, 1.0f, 1.0f);
    CardProbePlane& plane = m_CardPlanes[size_t(index)];
    plane.position = position;
    plane.forward = RotateVector(rotation, Vector3f(0.0f, 0.0f, 1.0f));
    CardProbeEntry& entry = m_CardEntries[size_t(index)];
    // Dividing the axis by the scale makes a dot product with it give card units: at scale 4 the
    // axis has length 0.25, so an offset of 2 along it reads 0.5. Scales below 0.01, zero and
    // negative ones included, count as 0.01.
    entry.right = RotateVector(rotation, Vector3f(1.0f, 0.0f, 0.0f)) / std::max(0.01f, scale.x);
    entry.up = RotateVector(rotation, Vector3f(0.0f, 1.0f, 0.0f)) / std::max(0.01f, scale.y);
    entry.textureID = DeviceTextureID(texture, false);
    entry.hdrDecode = decode;
}

void ReflectionProbeManager::SetEntryTextureToBlack(const ReflectionProbe& probe)
{
    const int64_t index = probe.GetArrayIndex();
    if (index < 0)
        return;
    // The decode values change along with the texture, since those of the probe's own texture need
    // not suit the black one.
    const Vector4f decode = ReflectionDecodeValues(nullptr, 1.0f);
    // The index may stem from an earlier rebuild, so it is checked against the present array size
    // before the write.
    if (probe.GetType() == ReflectionProbe::kTypeCube && size_t(index) < m_CubeEntries.size())
    {
        m_CubeEntries[size_t(index)].textureID = GetBlackCubeTextureID();
        m_CubeEntries[size_t(index)].hdrDecode = decode;
    }
    else if (probe.GetType() == ReflectionProbe::kTypeCard && size_t(index) < m_CardEntries.size())
    {
        m_CardEntries[size_t(index)].textureID = GetBlackTextureID();
        m_CardEntries[size_t(index)].hdrDecode = decode;
    }
}

void ReflectionProbeManager::ProcessSteps()
{
    IQualityOptions* quality = GetModuleInterface<IQualityOptions>();
    // Without a quality module real-time probes count as enabled.
    const bool on = quality == nullptr || quality->GetRealtimeReflectionProbes();
    m_LastRealtimeSetting = on ? 1 : 0;
    // Queued steps are kept while the setting is off and go on from there once it is on again.
    if (!on)
        return;
    // A step that ends a probe's capture purges that probe's steps from the
    // list as it runs: walk by index and copy each step out first.
    for (size_t i = 0; i < m_ImmediateSteps.size(); ++i)
    {
        const ProbeCaptureStep step = m_ImmediateSteps[i];
        ExecuteStep(step);
    }
    m_ImmediateSteps.clear();
    if (!m_SlicedSteps.empty())
    {
        // Copied and removed before it runs, because a step that fails to get textures erases from
        // this same queue.
        const ProbeCaptureStep step = m_SlicedSteps.front();
        m_SlicedSteps.pop_front();
        ExecuteStep(step);
    }
}

void ReflectionProbeManager::ExecuteStep(const ProbeCaptureStep& step)
{
    ReflectionProbe& probe = *step.probe;
    switch (step.kind)
    {
        case kCaptureStepRenderFaces:
            RenderFaces(probe, step.faceMask);
            break;
        case kCaptureStepFilterFirstMip:
            FilterFirstMip(probe);
            break;
        case kCaptureStepFilterRemainingMips:
            FilterRemainingMips(probe);
            break;
        case kCaptureStepCaptureNow:
        {
            const int bounces = ReflectionBounces();
            // Each bounce is a full capture. The one before has been published and written to the
            // probe's entry, so the next rendering can pick it up. Registration is tested anew for
            // each pass, so a probe removed during a capture stops the loop.
            for (int bounce = 0; bounce < bounces && IsRegistered(probe); ++bounce)
            {
                RenderFaces(probe, kAllFaces);
                // Textures that cannot be made end the capture.
                if (probe.GetCaptureTargets() == nullptr)
                    break;
                FilterFirstMip(probe);
                // This also publishes and gives the pair back, so every bounce takes its targets
                // from the pool afresh.
                FilterRemainingMips(probe);
            }
            break;
        }
        default:
            break;
    }
}

ProbeCaptureTargets* ReflectionProbeManager::TargetsFor(ReflectionProbe& probe)
{
    if (ProbeCaptureTargets* targets = probe.GetCaptureTargets())
        return targets;
    ProbeCaptureTargets* targets = AcquireCaptureTargets(probe);
    if (targets == nullptr)
    {
        AbandonCapture(probe);
        return nullptr;
    }
    // Kept on the probe so that later steps, perhaps frames apart, filter the same textures the
    // faces were rendered into.
    probe.SetCaptureTargets(targets);
    return targets;
}

// Reached from TargetsFor when the probe holds no pair, so there is none to release. Clearing the
// pending flag lets a later request try again.
void ReflectionProbeManager::AbandonCapture(ReflectionProbe& probe)
{
    // What the probe presented stays: nothing was published.
    auto ofProbe = [&probe](const ProbeCaptureStep& step) { return step.probe == &probe; };
    m_SlicedSteps.erase(std::remove_if(m_SlicedSteps.begin(), m_SlicedSteps.end(), ofProbe), m_SlicedSteps.end());
    m_ImmediateSteps.erase(std::remove_if(m_ImmediateSteps.begin(), m_ImmediateSteps.end(), ofProbe),
                           m_ImmediateSteps.end());
    probe.SetCapturePending(false);
}

void ReflectionProbeManager::RenderFaces(ReflectionProbe& probe, uint32_t faceMask)
{
    const bool oneBounce = ReflectionBounces() == 1;
    // With a single bounce a capture must not contain reflections from probes, its own included.
    // The default reflection is not blacked out.
    if (oneBounce)
    {
        for (const ReflectionProbe* other : m_Probes)
            SetEntryTextureToBlack(*other);
    }
    if (ProbeCaptureTargets* targets = TargetsFor(probe))
        CaptureProbe(probe, targets->primary, faceMask, probe.GetUseOcclusionCulling());
    // Restores the real textures in all entries, also when no targets could be had. Otherwise
    // renderers would see black probes until the next update.
    if (oneBounce)
        Rebuild();
}

void ReflectionProbeManager::FilterFirstMip(ReflectionProbe& probe)
{
    ProbeCaptureTargets* targets = TargetsFor(probe);
    // Level 1 is filtered in a step of its own to spread the cost over updates. Level 0 stays as
    // rendered.
    if (targets != nullptr && targets->primary->HasMipMap())
        FilterCapture(targets->primary, targets->secondary, kAllFaces, 1, 1, false);
}

void ReflectionProbeManager::FilterRemainingMips(ReflectionProbe& probe)
{
    ProbeCaptureTargets* targets = TargetsFor(probe);
    if (targets == nullptr)
        return;
    // Takes up at level 2, where FilterFirstMip stopped, and assembles the final chain. A capture
    // without mip maps skips this but is still published.
    if (targets->primary->HasMipMap())
        FilterCapture(targets->primary, targets->secondary, kAllFaces, 2, -1, true);
    FinishCapture(probe);
}

void ReflectionProbeManager::FinishCapture(ReflectionProbe& probe)
{
    ProbeCaptureTargets* targets = TargetsFor(probe);
    if (targets == nullptr)
        return;
    // Publishing copies out of the pair, so it comes before the release. The entry is refreshed
    // after it, as the probe's own texture may only now have been made.
    PublishCapture(probe, *targets);
    UpdateProbeEntry(probe, probe.GetArrayIndex());
    ReleaseCaptureTargets(*targets);
    probe.SetCaptureTargets(nullptr);
}

namespace
{
// A terrain anchor lends the whole terrain's bounds; false when the anchor
// has no terrain or the terrain module cannot say.
bool AnchorTerrainBounds(const Vantu::GameObject* gameObject, AABB& bounds)
{
    ITerrainManager* terrains = GetTerrainManagerInterface();
    if (terrains == nullptr || gameObject == nullptr)
        return false;
    Vantu::Component* terrain = gameObject->GetComponentExactClassID(ClassID(Terrain));
    if (terrain == nullptr)
        return false;
    // Works on a copy, so the caller's bounds are unchanged when the terrain call fails.
    AABB terrainBounds = bounds;
    if (!terrains->GetTerrainBoundsForReflections(*terrain, terrainBounds))
        return false;
    bounds = terrainBounds;
    return true;
}
}  // namespace

// Collects the cube probes that meet the bounds, sorts them best first and writes the top two with
// the weight of the first. Card probes take no part. The anchor can replace the search by its own
// probe, or replace or move the bounds used for it.
void ReflectionProbeManager::ComputeBlendSet(const AABB& rendererBounds, Transform* anchor, int usage,
                                             ReflectionProbeBlendSet& out) const
{
    AABB bounds = rendererBounds;
    const size_t cubeCount = m_CubeBounds.size();
    // Most scenes have few probes: their candidates fit on the stack.
    BlendCandidate local[64];
    std::vector<BlendCandidate> heap;
    BlendCandidate* candidates = local;
    // Each cube probe gives at most one candidate, so room for cubeCount is enough and the writes
    // below need no check.
    if (cubeCount > std::size(local))
    {
        heap.resize(cubeCount);
        candidates = heap.data();
    }
    size_t count = 0;

    if (anchor != nullptr)
    {
        // Three cases in order: a cube probe on the anchor's object is used alone, a terrain there
        // lends its bounds, and otherwise the renderer's bounds keep their size and are centred on
        // the anchor.
        const Vantu::GameObject* gameObject = anchor->GetGameObject();
        const ReflectionProbe* probe =
            gameObject != nullptr
                ? static_cast<const ReflectionProbe*>(gameObject->GetComponentExactClassID(ClassID(ReflectionProbe)))
                : nullptr;
        if (probe != nullptr && probe->GetType() == ReflectionProbe::kTypeCube && probe->GetArrayIndex() >= 0 &&
            size_t(probe->GetArrayIndex()) < cubeCount)
        {
            // The volume of 1 is a filler: usage 3 fixes the weight without looking at it. A count
            // of 1 also skips the search below.
            candidates[count++] = {probe->GetArrayIndex(), 1.0f, probe->GetImportance()};
            usage = 3;
        }
        else if (!AnchorTerrainBounds(gameObject, bounds))
            bounds.m_Center = anchor->GetPosition();
    }

    if (count == 0)
    {
        for (size_t i = 0; i < cubeCount; ++i)
        {
            // Probes that merely touch the bounds become candidates too, with the least volume.
            const float volume = IntersectionVolume(bounds, m_CubeBounds[i]);
            if (volume > 0.0f)
                candidates[count++] = {int64_t(i), volume, m_CubeEntries[i].importance};
        }
        // The volume tolerance makes the order no strict weak order, which
        // std::sort may not be given: an insertion sort decides each pair
        // with the comparator and never leaves the array.
        const Vector3f centre = bounds.m_Center;
        auto before = [this, &centre](const BlendCandidate& a, const BlendCandidate& b)
        {
            if (a.importance != b.importance)
                return a.importance > b.importance;
            // Volumes closer than about 0.0032 count as equal, and the nearer probe wins. For
            // 4.000 and 4.002 the squared difference is 0.000004, a tie; for 4.00 and 4.01 it is
            // 0.0001, so the larger goes first.
            const float difference = a.volume - b.volume;
            if (difference * difference > 0.00001f)
                return a.volume > b.volume;
            return SquaredDistance(m_CubeBounds[size_t(a.index)].m_Center, centre) <
                   SquaredDistance(m_CubeBounds[size_t(b.index)].m_Center, centre);
        };
        // Candidates that tie in everything keep their array order, as an element moves only past
        // those it strictly precedes.
        for (size_t i = 1; i < count; ++i)
        {
            const BlendCandidate key = candidates[i];
            size_t j = i;
            while (j > 0 && before(key, candidates[j - 1]))
            {
                candidates[j] = candidates[j - 1];
                --j;
            }
            candidates[j] = key;
        }
        if (count == 0)
        {
            out = m_DefaultBlendSet;
            // The stored default set has weight 0; here its first entry takes the full share.
            out.weight = 1.0f;
            return;
        }
    }

    for (size_t k = 0; k < 2; ++k)
    {
        if (k >= count)
        {
            // With a single candidate the second entry is the default reflection, which usage 2
            // blends in for the uncovered part.
            out.entries[k] = m_DefaultBlendSet.entries[k];
            continue;
        }
        const size_t index = size_t(candidates[k].index);
        const AABB& box = m_CubeBounds[index];
        const CubeProbeEntry& source = m_CubeEntries[index];
        ReflectionProbeEntry& entry = out.entries[k];
        entry.boxCenter = box.m_Center;
        entry.boxExtent = box.m_Extent;
        entry.textureID = source.textureID;
        entry.hdrDecode = source.hdrDecode;
        entry.position = source.position;
        entry.boxProjection = source.boxProjection;
    }

    if (usage == 3)
        out.weight = 1.0f;
    else
    {
        const bool two = count > 1;
        const AABB zeroBox = AABB::zero;
        // The importance of -1 and the empty box are only fillers: the volume of 0 tells
        // ComputeBlendWeight that there is no second probe.
        out.weight = ComputeBlendWeight(candidates[0].importance, m_CubeBounds[size_t(candidates[0].index)],
                                        two ? candidates[1].importance : -1,
                                        two ? m_CubeBounds[size_t(candidates[1].index)] : zeroBox, bounds, usage,
                                        candidates[0].volume, two ? candidates[1].volume : 0.0f);
    }

    for (ReflectionProbeEntry& entry : out.entries)
    {
        // Box projection needs the renderer within the box, so the box is widened in the output
        // copy; the shared arrays stay as they are. The default entry is left out by its 0: its
        // infinite corners would give -inf + inf, a centre that is not a number.
        if (entry.boxProjection > 0.0f)
            UniteWithBounds(entry, bounds);
    }
}

ReflectionProbeManager* GetReflectionProbeManagerPtr()
{
    return s_Manager;
}

// For callers that know the manager exists; others use the pointer version and test for null.
ReflectionProbeManager& GetReflectionProbeManager()
{
    VANTU_ASSERT(s_Manager != nullptr);
    return *s_Manager;
}

// A second call keeps the existing manager and its registered probes.
void CreateReflectionProbeManager()
{
    if (s_Manager == nullptr)
        s_Manager = VANTU_NEW(ReflectionProbeManager, kMemRenderer);
}

void DestroyReflectionProbeManager()
{
    if (s_Manager != nullptr)
        VANTU_DELETE(s_Manager, kMemRenderer);
    // Cleared after the destructor has run, so code called from the destructor can still reach the
    // manager.
    s_Manager = nullptr;
}
