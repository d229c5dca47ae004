/*
 * Culls a scene's renderers and lights for one camera and leaves the results in a CullResults.
 * PrepareCullingOutput must size the index lists first; CullScene then runs optional occlusion
 * queries, culls each renderer list in ranges that are compacted into one run, selects lights
 * alongside, and copies the survivors into visible nodes. The stages share the CullResults: jobs
 * keep pointers into it and fences order them, so its lists may be freed or rebuilt only after
 * SyncAll. Script-style callbacks run after the nodes are copied, and nodes whose renderer they
 * destroyed are dropped before transforms are read.
 */
#include <algorithm>
#include <cstring>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/IRendererServices.h"
#include "Runtime/Camera/OcclusionModule.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/ShadowCulling.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Modules/GlobalCallbacks.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// Renderer-list jobs take at least this many nodes each.
const int64_t kMinimumNodesPerCullJob = 256;

// The node's mask holds the levels it belongs to and the table holds the levels now active for its
// group, so one shared bit is enough. With a node mask of 2 and an active mask of 3 the result is
// 2 and the node stays; with an active mask of 4 it is 0 and the node goes.
bool IsLODLevelActive(const SceneNode& node, const LODSelectionTable* lodSelection, uint32_t lodSelectionCount)
{
    if (node.lodMask == 0)
        return true;
    // A group the tables do not cover has no active level.
    if (lodSelection == nullptr || node.lodDataSet >= lodSelectionCount)
        return false;
    const LODSelectionTable& table = lodSelection[node.lodDataSet];
    if (table.activeLevelMasks == nullptr || node.lodGroup >= table.groupCount)
        return false;
    return (node.lodMask & table.activeLevelMasks[node.lodGroup]) != 0;
}

// Returns 0 whenever the node has no group or the tables do not cover it. Otherwise the fade comes
// from the parameters' fade object when there is one and the active masks exist, and if not,
// straight from the group's entry in the table.
float GetLODFade(const SceneNode& node, const SceneCullingParameters& parameters)
{
    if (node.lodMask == 0 || parameters.lodSelection == nullptr || node.lodDataSet >= parameters.lodSelectionCount)
        return 0.0f;
    const LODSelectionTable& table = parameters.lodSelection[node.lodDataSet];
    if (table.fades == nullptr || node.lodGroup >= table.groupCount)
        return 0.0f;
    if (parameters.lodFades != nullptr && table.activeLevelMasks != nullptr)
        return parameters.lodFades->RendererLODFade(node.lodGroup, node.lodMask, table.activeLevelMasks, table.fades);
    return table.fades[node.lodGroup];
}

// The node tests, inline for the list jobs' loop.
inline bool NodePassesLayerAndLOD(const SceneNode& node, const LODSelectionTable* lodSelection,
                                  uint32_t lodSelectionCount, uint32_t cullingMask)
{
    // The layer is masked to 0-31 so that the shift stays defined; layer 5 tests bit 32 of the
    // culling mask. The null renderer test also rejects nodes whose renderer was destroyed while
    // the node still holds its place in the array.
    if ((cullingMask & (1u << (node.layer & 31u))) == 0 || node.renderer == nullptr || node.pendingRemoval)
        return false;
    return node.lodMask == 0 || IsLODLevelActive(node, lodSelection, lodSelectionCount);
}

// Spherical mode measures from the camera position to the box centre, not to its nearest face, so
// a large box goes as soon as its centre is out of range. Squares are compared to spare a root:
// with a distance of 10, a centre 9 away passes (81 against 100) and one 11 away fails (121). A
// distance of 0 sets no limit in that mode.
inline bool BoxWithinLayerDistance(const SceneCullingParameters& parameters, const SceneNode& node, const AABB& bounds)
{
    const float distance = parameters.layerCullDistances[node.layer & 31u];
    if (parameters.layerCullMode == kLayerCullSpherical)
        return distance == 0.0f || SqrMagnitude(parameters.position - bounds.m_Center) <= distance * distance;
    // The count test guarantees that a far plane was really supplied before its normal is
    // borrowed; with fewer planes the layer distance is not applied at all.
    if (parameters.layerCullMode == kLayerCullPlanar && parameters.cullingPlaneCount > kPlaneFrustumFar)
    {
        // The layer's entry goes in unchanged as the plane's distance term, so in planar mode it
        // is a plane constant along the far normal and not a radius around the camera.
        const Plane plane = {parameters.cullingPlanes[kPlaneFrustumFar].normal, distance};
        return IntersectAABBPlaneBounds(bounds, &plane, 1);
    }
    return true;
}

// The list's range under occlusion: the node and distance tests, then the
// occlusion buffer in place of the planes.
int32_t CullRangeByOcclusion(const RendererListCullJob& job, const JobRange& range, int32_t* out)
{
    const SceneCullingParameters& parameters = *job.parameters;
    const SceneNode* nodes = job.list->nodes;
    const AABB* bounds = job.list->bounds;
    int32_t kept = 0;
    const int64_t end = range.start + range.count;
    // The stored values index the whole list, not the range, because the caller later joins the
    // ranges without adjusting them. At most one entry is written per node read, so the output
    // never outgrows the range's slice.
    for (int64_t i = range.start; i < end; ++i)
        if (NodePassesLayerAndLOD(nodes[i], parameters.lodSelection, parameters.lodSelectionCount,
                                  parameters.cullingMask) &&
            BoxWithinLayerDistance(parameters, nodes[i], bounds[i]))
            out[kept++] = int32_t(i);
    // The filter works on a view of this slice alone and shrinks its size in place, which keeps it
    // away from the slices of other ranges. Without the module the size stays at what the node
    // tests kept.
    IndexList slice;
    slice.indices = out;
    slice.size = kept;
    slice.reservedSize = int32_t(range.count);
    if (IOcclusion* occlusion = GetOcclusionInterface())
        occlusion->FilterBoxesByOcclusionBuffer(bounds, job.occlusionBuffer, slice);
    return slice.size;
}

// Runs once per range, possibly on several workers at once. Each call writes only its own slice of
// the index array and its own kept entry, which is why no lock is needed;
// CombineRendererListRanges closes the gaps afterwards.
void CullRendererListRange(void* userData, uint32_t rangeIndex)
{
    RendererListCullJob& job = *static_cast<RendererListCullJob*>(userData);
    const SceneCullingParameters& parameters = *job.parameters;
    const JobRange& range = job.ranges[rangeIndex];
    // This flag is read when the job runs, not when it is scheduled: CombineOcclusionQueries
    // clears it after a failed query, and the static list then falls through to the plane tests
    // below.
    const bool useOcclusion = parameters.output != nullptr && parameters.output->useOcclusion;
    // The occlusion jobs already produced the static list.
    if (useOcclusion && job.listIndex == kStaticRenderers)
        return;
    if (useOcclusion && job.occlusionBuffer != nullptr)
    {
        // A slice starts at the same offset as its range. With 600 nodes in two ranges of 300, the
        // second range writes from index 300 on, whatever the first one keeps.
        int32_t* slice = job.output->indices + range.start;
        int32_t kept = CullRangeByOcclusion(job, range, slice);
        if (parameters.customCull != nullptr)
        {
            IndexList list;
            list.indices = slice;
            list.size = kept;
            list.reservedSize = int32_t(range.count);
            parameters.customCull(job.list->nodes, job.list->bounds, list, parameters.customCullUserData);
            // The callback may only remove entries. Clamping the size it returns keeps a negative
            // or enlarged value from reaching the combine step, which would otherwise move indices
            // nobody wrote.
            kept = std::clamp(list.size, 0, kept);
        }
        job.kept[rangeIndex] = kept;
        return;
    }
    const SceneNode* nodes = job.list->nodes;
    const AABB* bounds = job.list->bounds;
    int32_t* out = job.output->indices + range.start;
    int32_t kept = 0;
    const LODSelectionTable* lodSelection = parameters.lodSelection;
    const uint32_t lodSelectionCount = parameters.lodSelectionCount;
    const uint32_t cullingMask = parameters.cullingMask;
    const OptimizedPlaneBlock* planes = parameters.optimizedPlanes;
    const int planeCount = parameters.optimizedPlaneCount;
    // Locals: the index stores below could otherwise alias the parameters.
    const bool spherical = parameters.layerCullMode == kLayerCullSpherical;
    const float* distances = parameters.layerCullDistances;
    const Vector3f position = parameters.position;
    // One pass over the range: each node is read once, and only this
    // range's slice of the output is written.
    const int64_t end = range.start + range.count;
    for (int64_t i = range.start; i < end; ++i)
    {
        const SceneNode& node = nodes[i];
        // The cheap layer bit first, then the box, which rejects most.
        if ((cullingMask & (1u << (node.layer & 31u))) == 0)
            continue;
        if (!IntersectAABBOptimizedPlanes(bounds[i], planes, planeCount))
            continue;
        if (!NodePassesLayerAndLOD(node, lodSelection, lodSelectionCount, cullingMask))
            continue;
        // The spherical test is repeated here on the local copies instead of calling
        // BoxWithinLayerDistance, so the loop does not reload the parameters for each node. Both
        // versions must keep the same rule, including 0 for no limit.
        if (spherical)
        {
            const float distance = distances[node.layer & 31u];
            if (distance != 0.0f && SqrMagnitude(position - bounds[i].m_Center) > distance * distance)
                continue;
        }
        else if (!BoxWithinLayerDistance(parameters, node, bounds[i]))
            continue;
        out[kept++] = int32_t(i);
    }
    if (parameters.customCull != nullptr)
    {
        IndexList slice;
        slice.indices = out;
        slice.size = kept;
        slice.reservedSize = int32_t(range.count);
        parameters.customCull(nodes, bounds, slice, parameters.customCullUserData);
        kept = std::clamp(slice.size, 0, kept);
    }
    job.kept[rangeIndex] = kept;
}

// Moves each range's kept run down behind the runs before it.
void CombineRendererListRanges(void* userData)
{
    // For a static list under occlusion the range job returned before writing its kept count, so
    // that entry must not be read here; MergeVisibilities and the filter after it have already set
    // the list's size.
    RendererListCullJob& job = *static_cast<RendererListCullJob*>(userData);
    if (job.listIndex == kStaticRenderers && job.parameters->output != nullptr && job.parameters->output->useOcclusion)
        return;
    int32_t* indices = job.output->indices;
    // The first run already starts at index 0 and needs no move. With ranges starting at 0 and 256
    // that kept 250 and 40, the second run moves from 256 to 250 and the size becomes 290. Source
    // and target overlap there, hence memmove. Ranges must be taken in ascending order, so that a
    // move cannot cover a run still waiting; this also keeps the indices in list order.
    int32_t size = job.kept[0];
    for (int i = 1; i < job.rangeCount; ++i)
    {
        if (job.kept[i] > 0)
            std::memmove(indices + size, indices + job.ranges[i].start, size_t(job.kept[i]) * sizeof(int32_t));
        size += job.kept[i];
    }
    job.output->size = size;
}

// Flattens the index lists, in list order, into one array of visible nodes. It needs finished
// lists, and runs on the thread that called CullScene, since it grows arrays that no lock
// protects.
void BuildVisibleNodes(void* userData)
{
    CullResults& results = *static_cast<CullResults*>(userData);
    const SceneCullingParameters& parameters = results.parameters;
    size_t total = 0;
    for (const IndexList& list : results.output.visible)
        total += size_t(list.size);
    // Sized once to what the lists kept (the job allocator serves jobs);
    // the transform data is written after the callbacks.
    results.visibleNodes.resize_uninitialized(total);
    // This array runs parallel to visibleNodes: entry i is the scene node that visible node i was
    // copied from. DropDestroyedVisibleNodes compares the two, so both must keep the same length
    // and order.
    results.visibleSourceNodes.resize_uninitialized(total);
    VisibleNode* visible = results.visibleNodes.data();
    const SceneNode** sources = results.visibleSourceNodes.data();
    for (int k = 0; k < kRendererListCount; ++k)
    {
        const IndexList& list = results.output.visible[k];
        const SceneNode* nodes = parameters.renderers[k].nodes;
        for (int32_t i = 0; i < list.size; ++i)
        {
            const SceneNode& node = nodes[list.indices[i]];
            visible->renderer = node.renderer;
            visible->lodFade = GetLODFade(node, parameters);
            visible->hasOffscreenLights = 0;
            ++visible;
            *sources++ = &node;
            // The renderer pointer is stored beside its node on purpose. If a callback destroys
            // the renderer the node's pointer becomes null while this copy does not, and the
            // mismatch tells SendWillRenderObject to skip it.
            if (node.needsWillRender)
            {
                results.willRenderRenderers.push_back(node.renderer);
                results.willRenderNodes.push_back(&node);
            }
        }
    }
}

void SyncRendererListJobs(CullResults& results)
{
    for (RendererListCullJob& job : results.listJobs)
        SyncJobFence(job.fence);
}

// Must run before FreeOutputLists, because the visibility still refers to the static index block.
// The flags are 0 so that the module leaves that block alone; freeing it here as well would
// release it twice.
void DestroyOcclusionVisibility(CullingOutput& output)
{
    if (output.occlusionVisibility == nullptr)
        return;
    // The object list is the static index list's block, freed with the lists.
    if (IOcclusion* occlusion = GetOcclusionInterface())
        occlusion->DestroyVisibility(output.occlusionVisibility, 0, kMemTempJobAlloc);
    output.occlusionVisibility = nullptr;
}

void FreeOutputLists(CullingOutput& output)
{
    for (IndexList& list : output.visible)
    {
        if (list.indices != nullptr)
            VANTU_FREE(kMemTempJobAlloc, list.indices);
        // Resetting the whole list clears the pointer and both sizes, so a second call finds
        // nothing to free and a list that stays empty is later skipped by its null indices.
        list = IndexList();
    }
}

// A renderer destroyed by a callback of this cull left its node nulled: it
// must not be read again, nor drawn.
void DropDestroyedVisibleNodes(CullResults& results)
{
    // The first loop walks the prefix in which nothing was destroyed and copies nothing. The
    // second closes the gaps in both arrays and keeps the order: for A, B, C with B destroyed,
    // kept stops at 1, C moves to entry 1 and both arrays shrink to 2.
    const size_t count = results.visibleNodes.size();
    size_t kept = 0;
    while (kept < count && results.visibleSourceNodes[kept]->renderer == results.visibleNodes[kept].renderer)
        ++kept;
    for (size_t i = kept; i < count; ++i)
    {
        if (results.visibleSourceNodes[i]->renderer != results.visibleNodes[i].renderer)
            continue;
        results.visibleNodes[kept] = results.visibleNodes[i];
        results.visibleSourceNodes[kept] = results.visibleSourceNodes[i];
        ++kept;
    }
    results.visibleNodes.resize_uninitialized(kept);
    results.visibleSourceNodes.resize_uninitialized(kept);
}

// The scene stays locked for the whole loop because the handlers can add or destroy renderers
// while the stored node pointers are still in use. The node is compared before each call, not once
// up front, since any handler may destroy a renderer further down the list.
void SendWillRenderObject(CullResults& results)
{
    IRendererServices* services = GetModuleInterface<IRendererServices>();
    if (services == nullptr || results.willRenderRenderers.empty())
        return;
    RendererScene& scene = GetRendererScene();
    scene.SetCullLock(true);
    for (size_t i = 0; i < results.willRenderRenderers.size(); ++i)
    {
        // An earlier handler may have destroyed this renderer.
        if (results.willRenderNodes[i]->renderer == results.willRenderRenderers[i])
            services->SendWillRenderObject(*results.willRenderRenderers[i]);
    }
    scene.SetCullLock(false);
}
// A shadowed-light record for the active light, when shadows are culled
// for this camera and the light casts them.
void AddShadowedLight(CullResults& results, size_t activeIndex)
{
    // The pointer is cleared first, so a light that gets no record cannot keep one from earlier.
    ActiveLight& active = results.activeLights.lights[activeIndex];
    active.shadowedLight = nullptr;
    if (results.shadowCullData == nullptr || active.light == nullptr || active.shadowType == 0)
        return;
    ShadowedLight record;
    record.lightIndex = int32_t(activeIndex);
    // The address of the new element is kept, so this push must not reallocate. SelectLights
    // reserves one record per gathered light before the first call; another caller would have to
    // do the same.
    active.shadowedLight = &results.shadowedLights.push_back(record);
}

// A query writes only its own visibility and its own failed flag, so the queries can run side by
// side. A missing module counts as a failure, as does any non-zero result of the query.
void RunOcclusionQuery(void* userData, uint32_t jobIndex)
{
    OcclusionCullJob& job = *static_cast<OcclusionCullJob*>(userData);
    IOcclusion* occlusion = GetOcclusionInterface();
    const SceneCullingParameters& parameters = job.results->parameters;
    job.failed[jobIndex] = occlusion == nullptr || occlusion->QueryPortalVisibility(
                                                       job.visibilities[jobIndex], parameters,
                                                       parameters.occlusionQueryFlags, int(jobIndex), job.jobCount);
}

// Any failed query leaves this camera to frustum culling; otherwise the
// merged static objects are filtered by the node and distance tests.
void CombineOcclusionQueries(void* userData)
{
    OcclusionCullJob& job = *static_cast<OcclusionCullJob*>(userData);
    CullResults& results = *job.results;
    CullingOutput& output = results.output;
    IOcclusion* occlusion = GetOcclusionInterface();
    bool failed = occlusion == nullptr;
    for (int i = 0; i < job.jobCount; ++i)
        failed = failed || job.failed[i] != 0;
    // Clearing the flag is the whole fallback. The renderer list jobs wait for this fence and read
    // the flag when they start, so they cull every list, the static one included, against the
    // planes.
    if (failed)
        output.useOcclusion = false;
    else
    {
        occlusion->MergeVisibilities(output,
                                     static_cast<const OcclusionKit::DataSet*>(results.parameters.occlusionData),
                                     job.visibilities, job.jobCount);
        const RendererList& list = results.parameters.renderers[kStaticRenderers];
        IndexList& visible = output.visible[kStaticRenderers];
        // Indices the data names beyond the scene's static nodes are dropped.
        int32_t kept = 0;
        // The sign is tested before the cast to unsigned. The check must come before
        // FilterStaticVisible, which uses each index to read the node and bounds arrays without
        // testing it.
        for (int32_t i = 0; i < visible.size; ++i)
            if (visible.indices[i] >= 0 && uint64_t(visible.indices[i]) < list.count)
                visible.indices[kept++] = visible.indices[i];
        visible.size = kept;
        FilterStaticVisible(results.parameters, list.nodes, list.bounds, visible);
    }
    // Starts at 1 because slot 0 is the output's own visibility, which has to outlive the queries:
    // the list jobs read its occlusion buffer. The others were created without an object list of
    // ours, so here the module is told to destroy theirs too.
    for (int i = 1; i < job.jobCount; ++i)
    {
        if (occlusion != nullptr)
            occlusion->DestroyVisibility(job.visibilities[i], kOcclusionDestroyObjectList, kMemTempJobAlloc);
        job.visibilities[i] = nullptr;
    }
    job.jobCount = 0;
}

// Expects a module and a prepared visibility, which CullScene checks before calling. The queries
// are split only when there is a job system with at least three workers; otherwise a single query
// covers everything.
void ScheduleOcclusionQueries(CullResults& results, bool useJobs)
{
    IOcclusion* occlusion = GetOcclusionInterface();
    OcclusionCullJob& job = results.occlusionJob;
    job.results = &results;
    job.jobCount = useJobs && GetJobWorkerCount() >= 3 ? kMaxOcclusionJobs : 1;
    job.visibilities[0] = results.output.occlusionVisibility;
    const auto* data = static_cast<const OcclusionKit::DataSet*>(results.parameters.occlusionData);
    for (int i = 1; i < job.jobCount; ++i)
        job.visibilities[i] = occlusion->CreateVisibility(data, nullptr, kMemTempJobAlloc);
    for (int i = 0; i < job.jobCount; ++i)
        job.failed[i] = 0;
    if (useJobs)
    {
        // The job struct lives in the CullResults and not on this stack, because the workers use
        // it after this function returns. The fence is signalled for the combine step as well, so
        // waiting on it also waits for the merged static list.
        ScheduleJobForEach(results.occlusionFence, RunOcclusionQuery, &job, uint32_t(job.jobCount),
                           CombineOcclusionQueries, kScheduleJobDirect);
        return;
    }
    for (int i = 0; i < job.jobCount; ++i)
        RunOcclusionQuery(&job, uint32_t(i));
    CombineOcclusionQueries(&job);
}

// Builds the active lights with the directional ones first and the local ones behind them, and
// starts caster culling for those that cast shadows. It overlaps the renderer list jobs and waits
// for them only where the comments below say so. With no lights gathered it leaves both light
// lists empty.
void SelectLights(CullResults& results)
{
    ActiveLights& activeLights = results.activeLights;
    LocalLightCulling& local = results.localLights;
    activeLights.Clear();
    FreeShadowedLights(results);
    GatherCameraLights(results.parameters.cullingMask, local);
    if (local.directional.empty() && local.local.empty())
        return;
    const size_t lightCount = local.directional.size() + local.local.size();
    activeLights.lights.reserve(lightCount);
    // Active lights point at their records: nothing may move them.
    results.shadowedLights.reserve(lightCount);
    AddDirectionalActiveLights(local.directional.data(), local.directional.size(), activeLights);
    for (size_t i = 0; i < activeLights.lights.size(); ++i)
        AddShadowedLight(results, i);
    // The local-light jobs read the occlusion result.
    if (results.output.useOcclusion)
        SyncJobFence(results.occlusionFence);
    ScheduleLocalLightCulling(results.localLightFence, results.parameters, local);
    // With occlusion the directional casters are culled against what the
    // camera sees, so its lists must be complete first.
    if (results.output.useOcclusion && !results.shadowedLights.empty())
        SyncRendererListJobs(results);
    // The directional casters are culled while the local lights are.
    ScheduleDirectionalCasterCulling(int(results.shadowedLights.size()), results.parameters, results);
    // AddLocalActiveLights reads what the local light jobs wrote into the shared culling struct,
    // so they must be finished here.
    SyncJobFence(results.localLightFence);
    const size_t firstLocal = activeLights.lights.size();
    AddLocalActiveLights(results.parameters, local, activeLights);
    // Local lights stay active without shadow records when shadows are not culled for this camera,
    // the quality setting is 0 or the render path is 0. Directional records are already made by
    // then and are not affected.
    if (results.shadowCullData == nullptr || GetCurrentShadowQuality().shadows == 0 ||
        results.parameters.renderPath == 0)
        return;
    // Records before this index belong to directional lights, whose culling is already scheduled.
    // With one such record and two added below, the local call gets the range 1 to 3 and leaves
    // record 0 alone.
    const int firstShadowed = int(results.shadowedLights.size());
    // Only the on-screen local lights can get a record. With one directional light, two on-screen
    // spots and three on-screen points, the loop covers lights 1 to 5 and stops before 6.
    const size_t onScreenEnd = firstLocal + size_t(activeLights.counts[kOnScreenSpotLights]) +
                               size_t(activeLights.counts[kOnScreenPointLights]);
    for (size_t i = firstLocal; i < onScreenEnd && i < activeLights.lights.size(); ++i)
        if (activeLights.lights[i].castsShadowsInView)
            AddShadowedLight(results, i);
    if (int(results.shadowedLights.size()) > firstShadowed)
        ScheduleLocalCasterCulling(firstShadowed, int(results.shadowedLights.size()), results);
}
}  // namespace

// Keeps the plain planes and their optimized form in step; both are needed, since the box tests
// read the optimized blocks and the planar layer test reads the plain far plane. Set planes
// through here, in frustum order, as the far plane is found by its index. Counts outside 0 to
// kMaxCullingPlanes are clamped.
void SceneCullingParameters::SetCullingPlanes(const Plane* planes, int count)
{
    count = std::clamp(count, 0, int(kMaxCullingPlanes));
    for (int i = 0; i < count; ++i)
        cullingPlanes[i] = planes[i];
    cullingPlaneCount = count;
    optimizedPlaneCount = PrepareOptimizedPlanes(cullingPlanes, count, optimizedPlanes);
}

CullResults::CullResults()
    : visibleNodes(kMemTempJobAlloc),
      willRenderRenderers(kMemTempJobAlloc),
      visibleSourceNodes(kMemTempJobAlloc),
      willRenderNodes(kMemTempJobAlloc),
      lightEntries(kMemTempJobAlloc),
      lightOffsets(kMemTempJobAlloc),
      shadowedLights(kMemTempJobAlloc)
{
    // The parameters point back into this same object, so a memberwise copy of it would still
    // refer to the original's output.
    parameters.output = &output;
    parameters.worldToClipMatrix.SetIdentity();
}

// The order matters: jobs may still write into these blocks, so they are synced first, and the
// visibility goes before the index lists because it refers to the static one.
CullResults::~CullResults()
{
    SyncAll();
    FreeShadowedLights(*this);
    if (shadowCullData != nullptr)
        VANTU_DELETE(shadowCullData, kMemTempJobAlloc);
    DestroyOcclusionVisibility(output);
    FreeOutputLists(output);
    // The stored scene is compared with the current global one, so nothing is called through the
    // pointer once that scene has been replaced or torn down.
    if (sceneReader != nullptr && sceneReader == RendererSceneDetail::g_Scene)
        sceneReader->RemoveCullReader(*this);
}

// Waits for every job that may hold pointers into this object. Call it before freeing or resizing
// anything the jobs use; the shadowed lights each carry a fence of their own.
void CullResults::SyncAll()
{
    SyncJobFence(occlusionFence);
    SyncRendererListJobs(*this);
    SyncJobFence(localLightFence);
    SyncJobFence(lightCullingFence);
    for (ShadowedLight& shadowed : shadowedLights)
        SyncJobFence(shadowed.fence);
}

bool IsNodeVisible(const SceneNode& node, const LODSelectionTable* lodSelection, uint32_t lodSelectionCount,
                   uint32_t cullingMask)
{
    return NodePassesLayerAndLOD(node, lodSelection, lodSelectionCount, cullingMask);
}

bool IsWithinLayerCullDistance(const SceneCullingParameters& parameters, const SceneNode& node, const AABB& bounds)
{
    return BoxWithinLayerDistance(parameters, node, bounds);
}

// Compacts the list in place: kept never passes i, so no index is overwritten before it has been
// read, and the order is preserved. The other filters here work the same way.
void FilterByFrustum(const SceneCullingParameters& parameters, const AABB* bounds, IndexList& list)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < list.size; ++i)
        if (IntersectAABBOptimizedPlanes(bounds[list.indices[i]], parameters.optimizedPlanes,
                                         parameters.optimizedPlaneCount))
            list.indices[kept++] = list.indices[i];
    list.size = kept;
}

void FilterByLayerDistance(const SceneCullingParameters& parameters, const SceneNode* nodes, const AABB* bounds,
                           IndexList& list)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < list.size; ++i)
        if (IsWithinLayerCullDistance(parameters, nodes[list.indices[i]], bounds[list.indices[i]]))
            list.indices[kept++] = list.indices[i];
    list.size = kept;
}

float GetNodeLODFade(const SceneNode& node, const SceneCullingParameters& parameters)
{
    return GetLODFade(node, parameters);
}

int CountNonEmptyRendererLists(const RendererList* renderers)
{
    int count = 0;
    for (int k = 0; k < kRendererListCount; ++k)
        count += renderers[k].count != 0 ? 1 : 0;
    return count;
}

// Without the occlusion module the list is left as it is, so everything in it counts as visible.
void FilterByOcclusion(const void* occlusionBuffer, const AABB* bounds, IndexList& list)
{
    if (IOcclusion* occlusion = GetOcclusionInterface())
        occlusion->FilterBoxesByOcclusionBuffer(bounds, occlusionBuffer, list);
}

// Applies the layer, LOD and distance tests but not the planes. The indices must already be valid
// for both arrays.
void FilterStaticVisible(const SceneCullingParameters& parameters, const SceneNode* nodes, const AABB* bounds,
                         IndexList& list)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < list.size; ++i)
    {
        const int32_t index = list.indices[i];
        if (NodePassesLayerAndLOD(nodes[index], parameters.lodSelection, parameters.lodSelectionCount,
                                  parameters.cullingMask) &&
            BoxWithinLayerDistance(parameters, nodes[index], bounds[index]))
            list.indices[kept++] = index;
    }
    list.size = kept;
}

void PrepareCullingOutput(CullResults& results, const RendererList* renderers)
{
    // The pointer is passed by value, so the overload can clear the parameters' own copy and still
    // decide afterwards whether to put it back.
    PrepareCullingOutput(results, results.parameters.occlusionData, renderers);
}

// Has to run before CullScene whenever the renderer lists change, since it gives each index list
// room for every node. It syncs first because it frees the blocks that jobs of an earlier cull
// might still use.
void PrepareCullingOutput(CullResults& results, const void* occlusionData, const RendererList* renderers)
{
    results.SyncAll();
    DestroyOcclusionVisibility(results.output);
    FreeOutputLists(results.output);
    for (int k = 0; k < kRendererListCount; ++k)
    {
        results.parameters.renderers[k] = renderers[k];
        IndexList& list = results.output.visible[k];
        // Index lists hold SInt32 node indices.
        const uint64_t count = std::min<uint64_t>(renderers[k].count, uint64_t(INT32_MAX));
        // The clamped count is written back to the parameters, so the later jobs walk no more
        // nodes than the index block can hold.
        results.parameters.renderers[k].count = count;
        list.reservedSize = int32_t(count);
        if (count != 0)
            list.indices =
                static_cast<int32_t*>(VANTU_MALLOC_ALIGNED(kMemTempJobAlloc, size_t(count) * sizeof(int32_t), 16));
    }
    // Occlusion is off until the checks below pass. If the data's object count differs from the
    // scene's static count, the data does not describe these nodes, and the camera is culled by
    // its planes instead.
    results.output.useOcclusion = false;
    results.parameters.occlusionData = nullptr;
    IOcclusion* occlusion = GetOcclusionInterface();
    // The visibility's object list is the static list's block: it needs
    // room for every object of the data, which is the static count.
    if (occlusion != nullptr && occlusionData != nullptr &&
        uint64_t(occlusion->GetStaticObjectCount(static_cast<const OcclusionKit::DataSet*>(occlusionData))) ==
            renderers[kStaticRenderers].count &&
        results.output.visible[kStaticRenderers].indices != nullptr)
    {
        results.parameters.occlusionData = occlusionData;
        results.output.occlusionVisibility =
            occlusion->CreateVisibility(static_cast<const OcclusionKit::DataSet*>(occlusionData),
                                        results.output.visible[kStaticRenderers].indices, kMemTempJobAlloc);
    }
    results.parameters.output = &results.output;
    results.activeLights.Clear();
}

void CullScene(CullResults& results)
{
    SceneCullingParameters& parameters = results.parameters;
    CullingOutput& output = results.output;
    IOcclusion* occlusion = GetOcclusionInterface();
    output.useOcclusion =
        occlusion != nullptr && parameters.occlusionData != nullptr && output.occlusionVisibility != nullptr;

    // A list that is skipped further down keeps this size of 0, so BuildVisibleNodes takes nothing
    // from it instead of the previous cull's indices.
    for (IndexList& list : output.visible)
        list.size = 0;
    results.visibleNodes.clear();
    results.visibleSourceNodes.clear();
    results.willRenderRenderers.clear();
    results.willRenderNodes.clear();
    // Before the first job that reads the scene is scheduled.
    if (results.sceneReader == nullptr)
    {
        results.sceneReader = &GetRendererScene();
        results.sceneReader->AddCullReader(results);
    }

    // Tools and tests that never started the job system cull on this thread.
    const bool useJobs = GetJobScheduler() != nullptr;
    // Remembered separately because the output's flag can change: without a job system a failed
    // query has already cleared it by the time the loop below starts.
    const bool occlusionScheduled = output.useOcclusion;
    if (occlusionScheduled)
        ScheduleOcclusionQueries(results, useJobs);
    for (int k = 0; k < kRendererListCount; ++k)
    {
        const RendererList& list = parameters.renderers[k];
        if (list.count == 0 || output.visible[k].indices == nullptr)
            continue;
        RendererListCullJob& job = results.listJobs[k];
        job.parameters = &parameters;
        job.list = &list;
        job.output = &output.visible[k];
        job.listIndex = k;
        // Only the address is fetched here, while the queries may still be filling the buffer. The
        // contents are read by the list jobs, which depend on the occlusion fence.
        job.occlusionBuffer = occlusionScheduled ? occlusion->GetOcclusionBuffer(output.occlusionVisibility) : nullptr;
        if (occlusionScheduled && k == kStaticRenderers)
        {
            // One job: it culls the list only when the queries failed.
            job.rangeCount = 1;
            job.ranges[0] = JobRange{0, int64_t(list.count), 1};
        }
        else
            job.rangeCount = CalculateJobRanges(job.ranges, int64_t(list.count), kMinimumNodesPerCullJob);
        if (useJobs)
        {
            // The dependency makes each list wait for the merged occlusion result. The combine
            // function runs once all ranges are done, and the list's size is valid only after
            // that.
            ScheduleJobForEachDepends(job.fence, CullRendererListRange, &job, uint32_t(job.rangeCount),
                                      results.occlusionFence, CombineRendererListRanges, kScheduleJobDirect);
            continue;
        }
        for (int range = 0; range < job.rangeCount; ++range)
            CullRendererListRange(&job, uint32_t(range));
        CombineRendererListRanges(&job);
    }

    // Light selection overlaps the list jobs.
    if (parameters.cullLights)
        SelectLights(results);

    // The visible nodes are built here rather than by one more job behind
    // the lists: nothing else would run beside it, and each hand-off to a
    // worker and back costs more than the copy. The callbacks may destroy
    // renderers, which nulls their nodes: the copy must be done before them.
    SyncRendererListJobs(results);
    BuildVisibleNodes(&results);
    RendererScene& scene = GetRendererScene();
    // A changed count after the callbacks means that some renderer was destroyed, so the pass over
    // all visible nodes is skipped in the usual case where none was.
    const uint32_t nulledBefore = scene.GetNulledRendererCount();
    // Any module's after-culling hook may reach the scene: removals wait and
    // additions are refused until the cull is done with its nodes.
    scene.SetCullLock(true);
    RunAfterCullingCallbacks(output.visible, parameters.renderers);
    scene.SetCullLock(false);
    SendWillRenderObject(results);
    if (scene.GetNulledRendererCount() != nulledBefore)
        DropDestroyedVisibleNodes(results);

    // Transforms are read last because the callbacks may have moved renderers. Destroyed ones must
    // be out of the array by now, since each pointer is dereferenced.
    for (VisibleNode& visible : results.visibleNodes)
    {
        BaseRenderer& renderer = *visible.renderer;
        if (renderer.IsTransformInfoDirty() || renderer.IsBoundsDirty())
            renderer.RefreshTransformInfoIfDirty();
        visible.transformInfo = renderer.GetTransformInfo();
    }

    // Comes after the visible nodes have reached their final number and order, because the light
    // entries are built from that array.
    if (parameters.cullLights)
        CullPerObjectLights(results.lightCullingFence, parameters.renderPath, parameters.bakedLightProbesPresent,
                            parameters.realtimeLightProbesPresent, results.visibleNodes, results.activeLights,
                            results.lightEntries, results.lightOffsets);
}
