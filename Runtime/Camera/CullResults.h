#pragma once

#include <cstdint>

#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CullingOutput.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Math/Matrix4x4.h"

// The camera's per-layer distance test.
enum LayerCullMode
{
    kLayerCullPlanar = 1,
    kLayerCullSpherical = 2,
};

// One LOD data set's selection for this camera: per LOD group the mask of
// its active levels and its cross-fade value.
struct LODSelectionTable
{
    const uint8_t* activeLevelMasks = nullptr;
    const float* fades = nullptr;
    uint32_t groupCount = 0;
};

class IRendererServices;
class RendererScene;

typedef void (*CustomCullCallback)(const SceneNode* nodes, const AABB* bounds, IndexList& inOut, void* userData);

enum
{
    kMaxCullingPlanes = 10,
    kOptimizedPlaneBlocks = (kMaxCullingPlanes + 3) / 4,
};

// What one cull reads. The camera writes every field before CullScene.
struct SceneCullingParameters
{
    Plane cullingPlanes[kMaxCullingPlanes];
    int32_t cullingPlaneCount = 0;
    uint32_t cullingMask = 0xFFFFFFFFu;
    float layerCullDistances[32] = {};
    int32_t layerCullMode = kLayerCullPlanar;
    OptimizedPlaneBlock optimizedPlanes[kOptimizedPlaneBlocks];
    int32_t optimizedPlaneCount = 0;
    Matrix4x4f worldToClipMatrix;
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    // What light selection reads of the camera.
    Vector3f forward = Vector3f(0.0f, 0.0f, 1.0f);
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    float shadowDistance = 0.0f;
    bool useShadowCullSphere = false;
    // The lightmap settings' light-probe checks, which per-renderer light
    // culling keeps fixed for the cull.
    bool bakedLightProbesPresent = false;
    bool realtimeLightProbesPresent = false;
    Vector4f shadowCullSphere = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    // A shadowed directional light's parameters: the direction towards it.
    Vector3f lightDirection = Vector3f(0.0f, 0.0f, 0.0f);
    RendererList renderers[kRendererListCount];
    const LODSelectionTable* lodSelection = nullptr;
    uint32_t lodSelectionCount = 0;
    // Turns a group's fade into each renderer's; without it the group's
    // fade is used as it is.
    const IRendererServices* lodFades = nullptr;
    uint8_t isForwardPath = 0;
    uint8_t cullLights = 0;
    int32_t renderPath = 0;
    CullingOutput* output = nullptr;
    const void* occlusionData = nullptr;
    const uint8_t* portalStates = nullptr;
    uint32_t cullingRequest = 0;
    uint32_t occlusionQueryFlags = 0;
    CustomCullCallback customCull = nullptr;
    void* customCullUserData = nullptr;

    // Copies up to ten planes and prepares the blocks the box test reads.
    void SetCullingPlanes(const Plane* planes, int count);
};

class Shader;

// A camera's replacement: a shader drawing every object, optionally only
// where a subshader tag's value matches (tag -1: no tag).
struct ShaderReplacement
{
    Shader* shader = nullptr;
    int32_t tag = -1;
};

// One visible renderer as the render loops read it.
struct VisibleNode
{
    TransformInfo transformInfo;
    BaseRenderer* renderer = nullptr;
    float lodFade = 0.0f;
    uint8_t hasOffscreenLights = 0;
};

// One light of a visible renderer's list: its index into the camera's active
// lights and its importance for that renderer.
struct LightEntry
{
    int32_t activeLightIndex;
    float importance;
};
struct PerObjectLightCulling;
class CullResults;
struct ShadowCullData;

// One light's caster culling: its lists, fence and parameters.
struct ShadowedLight
{
    int32_t lightIndex = -1;
    IndexList casters[kRendererListCount];
    JobFence fence;
    SceneCullingParameters parameters;
    void* occlusionBuffer = nullptr;
    // The job records of the lists, freed with the lists.
    void* jobs = nullptr;
};

// One renderer list's jobs: each range writes its kept indices from its own
// start and records how many it kept; the combine step closes the gaps.
struct RendererListCullJob
{
    const SceneCullingParameters* parameters = nullptr;
    const RendererList* list = nullptr;
    IndexList* output = nullptr;
    int listIndex = 0;
    // The occlusion buffer the list's boxes are tested against instead of
    // the planes, while the cull uses occlusion.
    const void* occlusionBuffer = nullptr;
    int rangeCount = 0;
    JobRange ranges[kMaxJobRanges];
    int32_t kept[kMaxJobRanges];
    // The list's jobs and their combine step.
    JobFence fence;
};

enum
{
    kMaxOcclusionJobs = 6,
};

// The occlusion query jobs of one cull: job 0 fills the output's visibility,
// the others their own; the combine step merges them.
struct OcclusionCullJob
{
    CullResults* results = nullptr;
    OcclusionKit::Visibility* visibilities[kMaxOcclusionJobs] = {};
    uint8_t failed[kMaxOcclusionJobs] = {};
    int jobCount = 0;
};

// One camera render's culling inputs and outputs, made empty for each camera
// and destroyed after its render. Destruction waits for every job first.
class CullResults
{
public:
    CullResults();
    ~CullResults();
    CullResults(const CullResults&) = delete;
    CullResults& operator=(const CullResults&) = delete;

    // Waits for the culling jobs still running.
    void SyncAll();

    JobFence occlusionFence;
    OcclusionCullJob occlusionJob;
    CullingOutput output;
    dynamic_array<VisibleNode> visibleNodes;
    dynamic_array<BaseRenderer*> willRenderRenderers;
    // The scene node each visible and will-render renderer came from: a
    // renderer destroyed by a callback of the cull leaves its node nulled,
    // which is how the rest of the cull knows not to read it.
    dynamic_array<const SceneNode*> visibleSourceNodes;
    dynamic_array<const SceneNode*> willRenderNodes;
    ActiveLights activeLights;
    LocalLightCulling localLights;
    JobFence localLightFence;
    JobFence lightCullingFence;
    // Visible node i owns entries [offsets[i], offsets[i + 1]); read only
    // after the light-culling fence.
    dynamic_array<LightEntry> lightEntries;
    dynamic_array<uint32_t> lightOffsets;
    SceneCullingParameters parameters;
    // The camera's replacement shader and tag for this render.
    ShaderReplacement replacement;
    RendererListCullJob listJobs[kRendererListCount];
    // Shadow caster culling (ShadowCulling.h): the camera's record, made when
    // lights are culled with shadows supported, and one record per shadowed
    // light, reserved for every light so that active lights can point in.
    ShadowCullData* shadowCullData = nullptr;
    dynamic_array<ShadowedLight> shadowedLights;
    // The two values the camera keeps for its render loop, and whether
    // CullScene returned.
    int32_t cameraRenderValue = 0;
    int32_t cameraRenderIndex = -1;
    uint8_t culled = 0;
    // The scene this cull reads, from CullScene until the destructor
    // (RendererScene::AddCullReader).
    RendererScene* sceneReader = nullptr;
};

// Allocates each output list with its renderer list's count as capacity;
// with occlusion data (and a module), the occlusion visibility over the
// static list's block.
void PrepareCullingOutput(CullResults& results, const void* occlusionData, const RendererList* renderers);
void PrepareCullingOutput(CullResults& results, const RendererList* renderers);
// Runs the cull the parameters describe into the results: renderer-list jobs
// over the job workers, the visible nodes, the after-culling callbacks, the
// will-render pass under the cull lock and the visible nodes' transform data.
void CullScene(CullResults& results);
// Schedules the per-renderer light lists into the fence and returns; nothing
// without visible nodes or active lights.
void CullPerObjectLights(JobFence& fence, int renderPath, bool bakedProbesPresent, bool realtimeProbesPresent,
                         dynamic_array<VisibleNode>& visibleNodes, const ActiveLights& activeLights,
                         dynamic_array<LightEntry>& lightEntries, dynamic_array<uint32_t>& lightOffsets);
int CountNonEmptyRendererLists(const RendererList* renderers);
// The node's LOD cross-fade under the parameters' LOD tables; 0 outside a group.
float GetNodeLODFade(const SceneNode& node, const SceneCullingParameters& parameters);

// Layer, renderer, removal and LOD: the test before any box test.
bool IsNodeVisible(const SceneNode& node, const LODSelectionTable* lodSelection, uint32_t lodSelectionCount,
                   uint32_t cullingMask);
bool IsWithinLayerCullDistance(const SceneCullingParameters& parameters, const SceneNode& node, const AABB& bounds);
// Each filter keeps the passing indices in place, in order, and rewrites the size.
void FilterByFrustum(const SceneCullingParameters& parameters, const AABB* bounds, IndexList& list);
void FilterByLayerDistance(const SceneCullingParameters& parameters, const SceneNode* nodes, const AABB* bounds,
                           IndexList& list);
// Keeps the boxes the occlusion buffer may show; nothing without a module.
void FilterByOcclusion(const void* occlusionBuffer, const AABB* bounds, IndexList& list);
// The node test and the layer distance together.
void FilterStaticVisible(const SceneCullingParameters& parameters, const SceneNode* nodes, const AABB* bounds,
                         IndexList& list);
