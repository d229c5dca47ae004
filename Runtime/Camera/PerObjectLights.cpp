/*
 * Finds the active lights that touch the visible renderers and stores them as one flat entry list,
 * strongest first for each renderer, with offsets into it. CullPerObjectLights fills a job record
 * and splits the nodes into ranges, which can run in parallel because each one appends to its own
 * list and writes just its own nodes' offsets and flags. CombineLightRanges then joins the lists
 * in range order and frees the record.
 */
#include <algorithm>

#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/SubShader.h"

// The job record of one cull's per-renderer light lists; lives from the
// scheduling to the combine step.
struct PerObjectLightCulling
{
    PerObjectLightCulling() : needsLights(kMemTempJobAlloc) {}

    dynamic_array<VisibleNode>* visibleNodes = nullptr;
    const ActiveLights* activeLights = nullptr;
    int renderPath = 0;
    bool bakedProbesPresent = false;
    bool realtimeProbesPresent = false;
    dynamic_array<LightEntry>* outEntries = nullptr;
    dynamic_array<uint32_t>* outOffsets = nullptr;
    dynamic_array<uint8_t> needsLights;
    // Starts counted from the range's own entry list until the combine step adds the range's base;
    // raw memory, freed there by hand.
    uint32_t* offsets = nullptr;
    int rangeCount = 0;
    JobRange ranges[kMaxJobRanges];
    dynamic_array<LightEntry> entries[kMaxJobRanges];
};

namespace
{
// About this many light-renderer pairs per job.
const int64_t kPairsPerJob = 500;

bool HasPassOfDeferredPath(const Vantu::Material& material, int renderPath)
{
    Shader* shader = material.GetShader();
    Shadrel::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    // Counts as having no pass, which makes RendererNeedsLights ask for a list.
    if (runtime == nullptr)
        return false;
    const int index = shader->GetActiveSubShaderIndex();
    if (index < 0 || index >= runtime->GetSubShaderCount())
        return false;
    const int bit = renderPath == 2 ? Shadrel::kPathLightPrePass : Shadrel::kPathDeferred;
    return (runtime->GetSubShader(index).GetPathMask() & (1u << bit)) != 0;
}

// Deferred paths light their opaque renderers in screen space: only the
// transparent ones, and opaque ones the path cannot draw, need lists.
bool RendererNeedsLights(const BaseRenderer& renderer, int renderPath)
{
    if (renderPath != 2 && renderPath != 3)
        return true;
    // One material that the deferred pass cannot draw is enough to need lists. A renderer with no
    // materials falls through to false.
    for (int i = 0; i < renderer.GetMaterialCount(); ++i)
    {
        Vantu::Material* material = renderer.GetMaterial(i);
        if (material == nullptr)
            material = Vantu::Material::GetDefault();
        if (material == nullptr)
            return true;
        if (material->GetActualRenderQueue() > 2500 || !HasPassOfDeferredPath(*material, renderPath))
            return true;
    }
    return false;
}

// The bonus is added after the distance falloff and so does not shrink with distance: an important
// light of importance 0.1 ends at 1000.1, ahead of an unmarked one at 8.
float GetRenderModeBonus(int renderMode)
{
    if (renderMode == kLightRenderImportant)
        return 1000.0f;
    if (renderMode == kLightRenderNotImportant)
        return -1000.0f;
    return 0.0f;
}

bool SpotLightTouches(const ActiveLight& active, const TransformInfo& info)
{
    if (!IntersectAABBAABBStrict(info.worldAABB, active.bounds))
        return false;
    const float range = active.range;
    Matrix4x4f projection;
    // The near plane scales with the range but stays above zero: range 5 gives 0.0001, range 100
    // gives 0.001.
    projection.SetPerspectiveCotan(active.spotCotangent, std::max(range * 0.00001f, 0.0001f), range);
    Matrix4x4f zFlip;
    zFlip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    Matrix4x4f flipped, toLight, toClip;
    MultiplyMatrices4x4(projection, zFlip, flipped);
    MultiplyMatrices4x4(flipped, active.worldToLight, toLight);
    // With the renderer's world matrix included, the extracted planes lie in the renderer's local
    // space, so its local box can be tested without being transformed.
    MultiplyMatrices4x4(toLight, info.worldMatrix, toClip);
    Plane planes[6];
    ExtractProjectionPlanes(toClip, planes);
    return IntersectAABBFrustum(info.localAABB, planes);
}

void CullLightsOfRange(void* userData, uint32_t rangeIndex)
{
    PerObjectLightCulling& job = *static_cast<PerObjectLightCulling*>(userData);
    const JobRange& range = job.ranges[rangeIndex];
    dynamic_array<LightEntry>& entries = job.entries[rangeIndex];
    const ActiveLights& active = *job.activeLights;
    // Lights are stored group after group, so running sums turn an index into a kind. Counts of 1,
    // 2, 3 and 1 give ends 1, 3, 6 and 7: light 0 is directional, 1 and 2 are on-screen spots, 3
    // to 5 on-screen points, 6 an off-screen spot.
    int groupEnd[kActiveLightGroupCount];
    int end = 0;
    for (int g = 0; g < kActiveLightGroupCount; ++g)
        groupEnd[g] = end += active.counts[g];
    const int offScreenStart = groupEnd[kOnScreenPointLights];

    for (int64_t i = range.start; i < range.start + range.count; ++i)
    {
        VisibleNode& node = (*job.visibleNodes)[size_t(i)];
        const size_t first = entries.size();
        job.offsets[i] = uint32_t(first);
        // The offset is already written, so this node gets an empty list and the next one starts
        // at the same place.
        if (job.needsLights[size_t(i)] == 0)
        {
            node.hasOffscreenLights = 0;
            continue;
        }
        const BaseRenderer& renderer = *node.renderer;
        const TransformInfo& info = node.transformInfo;
        const bool lightmapped = renderer.GetRawLightmapIndex() < kNoLightmapAlternative;
        const bool probeLit = RendererUsesLightProbes(renderer, job.bakedProbesPresent, job.realtimeProbesPresent);
        // This drops only mixed lights: for lightmapped renderers on every path, for probe-lit
        // ones on paths other than 0.
        const bool skipBaked = lightmapped || (probeLit && job.renderPath != 0);
        const uint32_t layerBit = 1u << (uint32_t(renderer.GetLayer()) & 31u);
        bool offScreen = false;
        for (int l = 0; l < end; ++l)
        {
            const ActiveLight& light = active.lights[size_t(l)];
            if ((light.lightmappingMode == kActiveLightMixed && skipBaked) || (light.cullingMask & layerBit) == 0)
                continue;
            float importance = light.luminance;
            if (l < groupEnd[kDirectionalLights])
            {
                if (light.shadowType != 0)
                    importance *= 16.0f;
            }
            else
            {
                const bool spot = l < groupEnd[kOnScreenSpotLights] ||
                                  (l >= groupEnd[kOnScreenPointLights] && l < groupEnd[kOffScreenSpotLights]);
                if (spot)
                {
                    if (!SpotLightTouches(light, info))
                        continue;
                }
                else if (!IntersectAABBSphere(info.worldAABB, light.position, light.range) ||
                         !IntersectTransformedAABBSphere(info.localAABB, info.worldMatrix, info.transformType,
                                                         light.position, light.range))
                    continue;
                // Distance runs to the centre of the box, not its nearest point. At half the range
                // the factor is 1 / (1 + 25 * 0.25), about 0.14; at full range it is 1 / 26, about
                // 0.04.
                const float squared = SqrMagnitude(light.position - info.worldAABB.m_Center);
                const float range = light.range;
                importance *= range > 0.0f ? 1.0f / (1.0f + 25.0f * squared / (range * range)) : 0.0f;
                offScreen = offScreen || l >= offScreenStart;
            }
            importance += GetRenderModeBonus(light.renderMode);
            entries.push_back(LightEntry{l, importance});
        }
        // Sorts just the tail this node added, leaving earlier nodes' lists alone. Lights of equal
        // importance may come out in either order.
        if (entries.size() > first + 1)
            std::sort(entries.begin() + first, entries.end(),
                      [](const LightEntry& a, const LightEntry& b) { return a.importance > b.importance; });
        node.hasOffscreenLights = offScreen ? 1 : 0;
    }
}

void CombineLightRanges(void* userData)
{
    PerObjectLightCulling* job = static_cast<PerObjectLightCulling*>(userData);
    const size_t visibleCount = job->visibleNodes->size();
    size_t total = 0;
    for (int r = 0; r < job->rangeCount; ++r)
        total += job->entries[r].size();
    dynamic_array<LightEntry>& outEntries = *job->outEntries;
    dynamic_array<uint32_t>& outOffsets = *job->outOffsets;
    outEntries.clear();
    outEntries.reserve(total);
    outOffsets.resize_uninitialized(visibleCount + 1);
    for (int r = 0; r < job->rangeCount; ++r)
    {
        // Taken before this range's entries are appended: if earlier ranges gave 7 entries, a node
        // whose own offset is 3 ends at 10.
        const uint32_t base = uint32_t(outEntries.size());
        const JobRange& range = job->ranges[r];
        for (int64_t i = range.start; i < range.start + range.count; ++i)
            outOffsets[size_t(i)] = job->offsets[i] + base;
        outEntries.insert(outEntries.end(), job->entries[r].begin(), job->entries[r].end());
    }
    // The extra offset closes the last list, so node i's lights run from offset i up to offset i +
    // 1.
    outOffsets[visibleCount] = uint32_t(outEntries.size());
    VANTU_FREE(kMemTempJobAlloc, job->offsets);
    VANTU_DELETE(job, kMemTempJobAlloc);
}
}  // namespace

// The results are ready once the fence completes. Until then the nodes, the lights and both output
// arrays must stay alive and unchanged, as the job holds pointers to them.
void CullPerObjectLights(JobFence& fence, int renderPath, bool bakedProbesPresent, bool realtimeProbesPresent,
                         dynamic_array<VisibleNode>& visibleNodes, const ActiveLights& activeLights,
                         dynamic_array<LightEntry>& lightEntries, dynamic_array<uint32_t>& lightOffsets)
{
    // An earlier cull's lists may still be combining into the same arrays.
    SyncJobFence(fence);
    lightEntries.clear();
    lightOffsets.clear();
    const int64_t visibleCount = int64_t(visibleNodes.size());
    const int64_t lightCount = int64_t(activeLights.lights.size());
    // Both outputs stay empty here, without even the closing offset, so readers must check before
    // indexing.
    if (visibleCount == 0 || lightCount == 0)
        return;

    PerObjectLightCulling* job = VANTU_NEW(PerObjectLightCulling, kMemTempJobAlloc);
    job->visibleNodes = &visibleNodes;
    job->activeLights = &activeLights;
    job->renderPath = renderPath;
    job->bakedProbesPresent = bakedProbesPresent;
    job->realtimeProbesPresent = realtimeProbesPresent;
    job->outEntries = &lightEntries;
    job->outOffsets = &lightOffsets;
    // Ten lights and 200 nodes make 2000 pairs, so 4 jobs of 50 nodes. With 3000 lights and 2
    // nodes, 2 / 12 gives 0 and the max raises it to 1.
    const int64_t pairJobs = (lightCount * visibleCount + kPairsPerJob - 1) / kPairsPerJob;
    const int64_t perJob = std::max<int64_t>(pairJobs != 0 ? visibleCount / pairJobs : 0, 1);
    job->rangeCount = CalculateJobRanges(job->ranges, visibleCount, perJob);
    job->offsets = static_cast<uint32_t*>(VANTU_MALLOC(kMemTempJobAlloc, size_t(visibleCount) * sizeof(uint32_t)));
    for (int r = 0; r < job->rangeCount; ++r)
    {
        // The label has to be set before reserve allocates. Five lights per node is a starting
        // size, not a limit.
        job->entries[r].set_memory_label(kMemTempJobAlloc);
        job->entries[r].reserve(size_t(job->ranges[r].count) * 5);
    }
    job->needsLights.resize_uninitialized(size_t(visibleCount));
    for (int64_t i = 0; i < visibleCount; ++i)
        job->needsLights[size_t(i)] = RendererNeedsLights(*visibleNodes[size_t(i)].renderer, renderPath) ? 1 : 0;

    if (GetJobScheduler() == nullptr)
    {
        for (int r = 0; r < job->rangeCount; ++r)
            CullLightsOfRange(job, uint32_t(r));
        CombineLightRanges(job);
        return;
    }
    ScheduleJobForEach(fence, CullLightsOfRange, job, uint32_t(job->rangeCount), CombineLightRanges);
}
