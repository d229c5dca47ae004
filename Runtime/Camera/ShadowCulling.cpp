/*
 * Finds, for a shadowed light, the renderers that can throw a shadow into the camera's shadow
 * range. PrepareCameraShadowCulling comes first and stores the camera's planes, distances and
 * optional sphere in the cull results; the two schedule functions then build each light's culling
 * planes from them and start jobs that fill its caster lists. The jobs write to separate parts of
 * one index array, and a final step closes the gaps. List sizes are valid only after the light's
 * fence is synced, and FreeShadowedLights releases the lists, job records and occlusion buffers.
 * Without a job scheduler the same functions run inline.
 */
#include "Runtime/Camera/ShadowCulling.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/OcclusionKit/OcclusionKit.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/IQualityOptions.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/OcclusionModule.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Modules/GlobalCallbacks.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

// The side planes in order around the view, so entries k and (k + 1) & 3 meet in a frustum edge; a
// plain enum order would pair opposite sides.
const int kShadowPlaneRing[4] = {kPlaneFrustumLeft, kPlaneFrustumBottom, kPlaneFrustumRight, kPlaneFrustumTop};

namespace
{
// Caster jobs take at least this many nodes each.
const int64_t kMinimumCastersPerJob = 4096;

// Indexed by frustum plane, so the order must match the plane constants. Adding three of them
// gives a clip-space corner: left, bottom and far make (-1, -1, 1).
const Vector3f kClipAxes[kPlaneFrustumCount] = {
    Vector3f(-1.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f),  Vector3f(0.0f, -1.0f, 0.0f),
    Vector3f(0.0f, 1.0f, 0.0f),  Vector3f(0.0f, 0.0f, -1.0f), Vector3f(0.0f, 0.0f, 1.0f),
};

// Includes the divide by w. A w within 1e-7 of zero has no usable point, and the origin is
// returned instead of infinities.
Vector3f ClipToWorldPoint(const Matrix4x4f& m, const Vector3f& p)
{
    const float x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
    const float y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
    const float z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
    const float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    if (std::fabs(w) <= 1e-7f)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return Vector3f(x / w, y / w, z / w);
}

// Vectors no longer than 1e-5 become zero, so callers get no NaN but must cope with a zero
// direction.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 1e-5f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

// Elements are stored by column: column 2 starts at element 8 and is the z axis, column 3 starts
// at element 12 and is the position.
Vector3f MatrixColumn(const Matrix4x4f& m, int column)
{
    return Vector3f(m[column * 4], m[column * 4 + 1], m[column * 4 + 2]);
}

// The job record of one renderer list of one shadowed light.
struct CasterCullJob
{
    // The light's own copy, holding the planes built for it. The camera's parameters are kept
    // beside it for their customCull, which is null in the light's copy.
    const SceneCullingParameters* parameters = nullptr;
    const SceneCullingParameters* cameraParameters = nullptr;
    CasterTestData test;
    int lightType = 0;
    const RendererList* list = nullptr;
    IndexList* output = nullptr;
    // With occlusion: the light's caster buffer, which stands in for the
    // light's planes.
    const void* casterBuffer = nullptr;
    int listIndex = 0;
    int rangeCount = 0;
    JobRange ranges[kMaxJobRanges];
    // How many indices each range left at the front of its part; written by that range alone and
    // read by CombineCasterRuns.
    int32_t kept[kMaxJobRanges];
};

// Gives a range its own part of the shared index array. Ranges starting at 0 and 5000 write from
// slots 0 and 5000, and since a range keeps no more nodes than it tests, they cannot collide and
// need no lock.
IndexList RangeSlice(CasterCullJob& job, uint32_t rangeIndex)
{
    const JobRange& range = job.ranges[rangeIndex];
    IndexList slice;
    slice.indices = job.output->indices + range.start;
    slice.size = 0;
    slice.reservedSize = int32_t(range.count);
    return slice;
}

// Narrows one range in place: first by volume, then by the per-caster rules, last by the camera's
// custom callback. The list's own size is not touched here, as other ranges may be running.
void CullDirectionalCastersJob(void* userData, uint32_t rangeIndex)
{
    CasterCullJob& job = *static_cast<CasterCullJob*>(userData);
    const JobRange& range = job.ranges[rangeIndex];
    IndexList slice = RangeSlice(job, rangeIndex);
    IOcclusion* occlusion = job.casterBuffer != nullptr ? GetOcclusionInterface() : nullptr;
    if (occlusion != nullptr)
    {
        OcclusionShadowCasterCullData cull;
        cull.parameters = job.parameters;
        cull.shadowCasterBuffer = job.casterBuffer;
        cull.bounds = job.list->bounds;
        cull.output = job.output;
        OcclusionIndexRange indices;
        indices.start = int32_t(range.start);
        indices.count = int32_t(range.count);
        // Only the count comes back; the surviving indices are then read from the range's own part
        // of the output.
        slice.size = occlusion->CullShadowCasters(cull, indices,
                                                  job.listIndex == kStaticRenderers ? kOcclusionCastersStaticList : 0);
        FilterStaticVisible(*job.parameters, job.list->nodes, job.list->bounds, slice);
        // Our kit's caster buffer knows the visible clusters, not the light's
        // volume: the planes still apply, so occlusion only ever removes.
        FilterByFrustum(*job.parameters, job.list->bounds, slice);
    }
    else
        CullBoxRangeByPlanes(*job.parameters, job.list->bounds, range.start, range.count, slice);
    FilterCasters(job.test, job.list->nodes, job.list->bounds, slice);
    const SceneCullingParameters& camera = *job.cameraParameters;
    if (camera.customCull != nullptr)
    {
        // The callback may only remove entries. A count of 120 returned for 100 entries is cut to
        // 100, so the slice cannot run into the next range's part.
        const int32_t before = slice.size;
        camera.customCull(job.list->nodes, job.list->bounds, slice, camera.customCullUserData);
        slice.size = std::clamp(slice.size, 0, before);
    }
    job.kept[rangeIndex] = slice.size;
}

// Starts with the planes like the directional job, without occlusion or the custom callback. The
// sphere and spot filters apply the per-caster rules themselves, so FilterCasters is not called.
void CullLocalCastersJob(void* userData, uint32_t rangeIndex)
{
    CasterCullJob& job = *static_cast<CasterCullJob*>(userData);
    const JobRange& range = job.ranges[rangeIndex];
    IndexList slice = RangeSlice(job, rangeIndex);
    CullBoxRangeByPlanes(*job.parameters, job.list->bounds, range.start, range.count, slice);
    if (job.lightType == kLightPoint)
        FilterCastersBySphere(job.test, job.list->nodes, job.list->bounds, slice);
    else if (job.lightType == kLightSpot)
        FilterCastersBySpotFrustum(job.test, job.list->nodes, job.list->bounds, slice);
    job.kept[rangeIndex] = slice.size;
}

// Moves the runs of jobs 1..n-1 down behind job 0's run, in order.
void CombineCasterRuns(void* userData)
{
    CasterCullJob& job = *static_cast<CasterCullJob*>(userData);
    int32_t* indices = job.output->indices;
    int32_t size = job.kept[0];
    for (int i = 1; i < job.rangeCount; ++i)
    {
        // Source and target can overlap, hence memmove. If range 0 keeps 3000 of 5000 and range 1
        // keeps 4000, slots 5000 to 8999 move to 3000 to 6999.
        if (job.kept[i] > 0)
            std::memmove(indices + size, indices + job.ranges[i].start, size_t(job.kept[i]) * sizeof(int32_t));
        size += job.kept[i];
    }
    // The size stays 0 until this point, so a reader that does not wait for the fence sees an
    // empty list.
    job.output->size = size;
}

// A light matrix that cannot be inverted, such as one with a zero scale, yields identity, so the
// light is then culled as if it stood at the origin.
Matrix4x4f LightToWorld(const Light& light)
{
    Matrix4x4f lightToWorld;
    if (!light.GetWorldToLightMatrix().InvertAffine(lightToWorld))
        lightToWorld.SetIdentity();
    return lightToWorld;
}

// When this holds, IsShadowCasterCandidate drops the casters that have a lightmap index.
bool ExcludesLightmapped(const Light& light, const SceneCullingParameters& camera)
{
    return light.GetType() != kLightArea && light.IsActuallyLightmapped() && light.GetLightmapping() == 1 &&
           camera.isForwardPath != 0;
}

// One light's jobs over its non-empty lists, all in one fence.
void ScheduleCasterJobs(ShadowedLight& shadowed, const ShadowCullData& data, const Light& light,
                        const SceneCullingParameters& camera, const CasterTestData& test, JobForEachFunc function,
                        const void* casterBuffer = nullptr)
{
    // One record per renderer list in raw memory, so the loop assigns a default record before
    // using it. Running jobs read these records, which is why they stay allocated until
    // FreeShadowedLights.
    auto* jobs = static_cast<CasterCullJob*>(
        VANTU_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(CasterCullJob) * kRendererListCount, 16));
    shadowed.jobs = jobs;

    const bool useJobs = GetJobScheduler() != nullptr;
    if (useJobs)
        BeginJobFenceList(shadowed.fence, kRendererListCount);
    for (int j = 0; j < kRendererListCount; ++j)
    {
        jobs[j] = CasterCullJob();
        CasterCullJob& job = jobs[j];
        const RendererList& list = shadowed.parameters.renderers[j];
        if (list.count == 0 || shadowed.casters[j].indices == nullptr)
            continue;
        job.parameters = &shadowed.parameters;
        job.cameraParameters = &camera;
        // Copied into the record because the caller's test is a local that may be gone before the
        // job runs.
        job.test = test;
        job.test.shadowData = &data;
        job.lightType = light.GetType();
        job.list = &list;
        // The job keeps this address and that of the light's parameters, so the array of shadowed
        // lights must not grow or move before the fence is synced.
        job.output = &shadowed.casters[j];
        job.casterBuffer = casterBuffer;
        job.listIndex = j;
        job.rangeCount = CalculateJobRanges(job.ranges, int64_t(list.count), kMinimumCastersPerJob);
        if (useJobs)
        {
            ScheduleJobForEachIntoList(shadowed.fence, function, &job, uint32_t(job.rangeCount), JobFence(),
                                       CombineCasterRuns);
            continue;
        }
        // Without a scheduler each range runs here in turn, and the list is complete when this
        // function returns.
        for (int range = 0; range < job.rangeCount; ++range)
            function(&job, uint32_t(range));
        CombineCasterRuns(&job);
    }
    if (useJobs)
        EndJobFenceList(shadowed.fence);
}

// A caster's layer must be in both masks: a light mask of 0110 and a camera mask of 0011 leave
// 0010. The sphere and spot fields are for the local path to fill in.
CasterTestData MakeCasterTest(const ShadowCullData& data, const Light& light, const SceneCullingParameters& camera)
{
    CasterTestData test;
    test.shadowData = &data;
    test.excludeLightmapped = ExcludesLightmapped(light, camera) ? 1 : 0;
    test.casterLayerMask = light.GetCullingMask() & camera.cullingMask;
    return test;
}

// Both corners of every box the camera sees in the lists after the static
// one, in list order: what a caster's shadow must be able to reach.
void GatherReceiverPoints(const CullResults& results, dynamic_array<Vector3f>& points)
{
    for (int j = kStaticRenderers + 1; j < kRendererListCount; ++j)
    {
        const RendererList& list = results.parameters.renderers[j];
        const IndexList& visible = results.output.visible[j];
        for (int32_t i = 0; i < visible.size; ++i)
        {
            const int32_t index = visible.indices[i];
            if (index < 0 || uint64_t(index) >= list.count)
                continue;
            const AABB& box = list.bounds[index];
            points.push_back(box.m_Center - box.m_Extent);
            points.push_back(box.m_Center + box.m_Extent);
        }
    }
}

// A caster buffer filled for the light, or null when the query fails: the
// light then culls its casters by its planes.
void* BuildCasterOcclusion(IOcclusion& occlusion, const CullResults& results, const ShadowedLight& shadowed,
                           const dynamic_array<Vector3f>& receiverPoints)
{
    void* buffer = occlusion.CreateShadowCasterBuffer();
    if (buffer == nullptr)
        return nullptr;
    // lightDirection holds the light's negated z axis, so the minus sign restores the axis itself.
    // Points come in pairs, two per box, hence the halved count: 6 points are 3 boxes.
    const int status = occlusion.QueryShadowCasterVisibility(buffer, results.output.occlusionVisibility,
                                                             shadowed.parameters, -shadowed.parameters.lightDirection,
                                                             receiverPoints.data(), int(receiverPoints.size() / 2));
    if (status == OcclusionKit::kStatusOK)
        return buffer;
    occlusion.DestroyShadowCasterBuffer(buffer);
    return nullptr;
}

// The light's own parameters start as the camera's.
bool BeginShadowedLight(ShadowedLight& shadowed, const ShadowCullData& data, const Light& light,
                        const SceneCullingParameters& camera)
{
    // The copy must come before the setup, which reads the list counts from it and replaces its
    // planes. A false result means every list is empty and no jobs are needed.
    shadowed.parameters = camera;
    SetupShadowedLightCulling(shadowed, data, light);
    return CountNonEmptyRendererLists(shadowed.parameters.renderers) != 0;
}
}  // namespace

ShadowQuality GetCurrentShadowQuality()
{
    IQualityOptions* options = GetModuleInterface<IQualityOptions>();
    return options != nullptr ? options->GetShadowQuality() : ShadowQuality();
}

// The share of the shadow distance by which the sphere's centre moves ahead of the camera. It
// shrinks as the view widens: 90 degrees gives 0.2 and 180 gives 0. Angles outside 0 to 180 are
// clamped to the ends, and an orthographic camera takes 0.4.
float CalculateShadowSphereOffset(bool orthographic, float fieldOfView)
{
    if (orthographic)
        return 0.4f;
    const float t = 1.0f - fieldOfView / 180.0f;
    if (t < 0.0f)
        return 0.0f;
    if (t > 1.0f)
        return 0.4f;
    return 0.4f * t;
}

float CalculateShadowSphereOffset(const Camera& camera)
{
    return CalculateShadowSphereOffset(camera.GetOrthographic(), camera.GetFieldOfView());
}

// The sphere's front always reaches exactly the shadow distance. At 90 degrees and a distance of
// 100 the centre lies 20 ahead with radius 80, so it spans from 60 behind the camera to 100 ahead.
// The radius does not depend on where the camera looks. On false the outputs are left untouched,
// which PrepareShadowCullData relies on for its defaults.
bool CalculateShadowSphere(const Camera& camera, float shadowDistance, Vector3f& center, float& radius)
{
    if (GetCurrentShadowQuality().projection == 0)
        return false;
    const Matrix4x4f& cameraToWorld = camera.GetCameraToWorldMatrix();
    const Vector3f viewDirection = NormalizeOrZero(-MatrixColumn(cameraToWorld, 2));
    const float b = CalculateShadowSphereOffset(camera);
    center = MatrixColumn(cameraToWorld, 3) + viewDirection * (b * shadowDistance);
    radius = (1.0f - b) * shadowDistance;
    return true;
}

// Takes a snapshot of the camera for the caster culling. The camera, the replacement shader and
// the camera parameters are stored as pointers, so they must outlive the data.
void PrepareShadowCullData(const Camera& camera, const Vector3f& eyePosition, const Shader* replacementShader,
                           int replacementTag, const SceneCullingParameters& cameraParameters, ShadowCullData& data)
{
    data.camera = &camera;
    data.eyePosition = eyePosition;
    const Matrix4x4f& cameraToWorld = camera.GetCameraToWorldMatrix();
    data.viewDirection = NormalizeOrZero(-MatrixColumn(cameraToWorld, 2));
    const Vector3f cameraPosition = MatrixColumn(cameraToWorld, 3);
    data.orthographic = camera.GetOrthographic() ? 1 : 0;

    const float nearClip = camera.GetNear();
    const float farClip = camera.GetFar();
    // Shadows end at the far plane at the latest: far 1000 and a quality distance of 150 give 150
    // and a fraction of 0.15, while far 100 gives 100 and 1.
    const float shadowDistance = std::min(farClip, GetCurrentShadowQuality().distance);
    data.shadowDistance = shadowDistance;
    data.nearClip = nearClip;
    data.farClip = farClip;
    data.shadowDistanceFraction = farClip != 0.0f ? shadowDistance / farClip : 0.0f;
    const Rectf pixels = camera.GetPixelRect(false);
    data.viewWidth = pixels.width;
    data.viewHeight = pixels.height;

    data.cameraWorldToClip = camera.GetWorldToClipMatrix();
    // A projection that cannot be inverted falls back to identity, so the corner calculations
    // still have defined input.
    if (!InvertMatrix4x4Full(data.cameraWorldToClip, data.clipToWorld))
        data.clipToWorld.SetIdentity();
    data.viewProjection = data.cameraWorldToClip;

    // A custom or oblique projection does not have straight frustum edges
    // from the eye: cull with the plain projection for the same planes.
    Vector3f corners[8];
    GetFrustumCorners(data.clipToWorld, corners);
    bool custom = false;
    for (int i = 0; i < 4 && !custom; ++i)
    {
        // With straight edges, a near corner scaled from the eye by far / near lands on its far
        // corner; for planes at 0.5 and 100 the factor is 200. A miss of more than a tenth of the
        // edge's length counts as custom, since 0.01 is compared with squared lengths.
        const Vector3f predicted = eyePosition + (corners[i] - eyePosition) * (farClip / nearClip);
        custom = SqrMagnitude(predicted - corners[i + 4]) > 0.01f * SqrMagnitude(corners[i + 4] - corners[i]);
    }
    if (custom)
    {
        MultiplyMatrices4x4(camera.GetImplicitProjectionForPlanes(nearClip, farClip), camera.GetWorldToCameraMatrix(),
                            data.viewProjection);
        if (!InvertMatrix4x4Full(data.viewProjection, data.clipToWorld))
            data.clipToWorld.SetIdentity();
    }

    ExtractProjectionPlanes(data.viewProjection, data.shadowPlanes);
    const Vector3f& view = data.viewDirection;
    // The extracted near and far planes are replaced by ones exactly square to the view direction.
    // Normals point inwards, so a point is inside where Dot(normal, point) + d is not negative.
    data.shadowPlanes[kPlaneFrustumNear].normal = view;
    data.shadowPlanes[kPlaneFrustumNear].d = -Dot(view, cameraPosition + view * nearClip);
    // The camera's position along its view direction; adding a distance gives the d of a far
    // plane. With an offset of 10 and a shadow distance of 50, d is 60. IsShadowCasterCandidate
    // builds its layer planes the same way.
    data.cameraPlaneOffset = Dot(view, cameraPosition);
    data.shadowPlanes[kPlaneFrustumFar].normal = -view;
    data.shadowPlanes[kPlaneFrustumFar].d = data.cameraPlaneOffset + shadowDistance;
    // Copied only after the near and side planes are final; the two sets differ in the far plane
    // alone, which lies at the camera's far distance here.
    std::copy_n(data.shadowPlanes, int(kPlaneFrustumCount), data.cameraPlanes);
    data.cameraPlanes[kPlaneFrustumFar].d = data.cameraPlaneOffset + farClip;

    data.shadowSphereCenter = Vector3f(0.0f, 0.0f, 0.0f);
    // These defaults stay when no sphere is wanted. The radius is large enough to hold any
    // ordinary scene, and its square, 1e30, still fits a float.
    data.shadowSphereRadius = 1e15f;
    data.useStableSphere = 0;
    if (CalculateShadowSphere(camera, shadowDistance, data.shadowSphereCenter, data.shadowSphereRadius))
        data.useStableSphere = 1;
    data.shadowSphereSqrRadius = data.shadowSphereRadius * data.shadowSphereRadius;

    std::copy_n(camera.GetLayerCullDistances(), 32, data.layerCullDistances);
    data.layerCullSpherical = camera.GetLayerCullSpherical() ? 1 : 0;
    data.reserved = nullptr;
    data.cameraParameters = &cameraParameters;
    data.replacementShader = replacementShader;
    data.replacementTag = replacementTag;
}

// Has to run before either schedule function. When lights are not culled or shadows are
// unsupported it deletes the data and leaves null, which makes both of them return at once.
void PrepareCameraShadowCulling(const Camera& camera, const Vector3f& eyePosition, CullResults& results)
{
    SceneCullingParameters& parameters = results.parameters;
    if (!parameters.cullLights || !AreShadowsSupported(0))
    {
        if (results.shadowCullData != nullptr)
            VANTU_DELETE(results.shadowCullData, kMemTempJobAlloc);
        results.shadowCullData = nullptr;
        parameters.shadowDistance = 0.0f;
        parameters.useShadowCullSphere = false;
        return;
    }
    // Data left from an earlier call is reused and refilled rather than allocated again.
    if (results.shadowCullData == nullptr)
        results.shadowCullData = VANTU_NEW(ShadowCullData, kMemTempJobAlloc);
    ShadowCullData& data = *results.shadowCullData;
    PrepareShadowCullData(camera, eyePosition, nullptr, -1, parameters, data);
    parameters.shadowDistance = data.shadowDistance;
    parameters.useShadowCullSphere = data.useStableSphere != 0;
    parameters.shadowCullSphere = Vector4f(data.shadowSphereCenter.x, data.shadowSphereCenter.y,
                                           data.shadowSphereCenter.z, data.shadowSphereRadius);
}

// Builds the plane through the light and the frustum edge where planes A and B meet. C only picks
// the edge's two ends: left, bottom and far give clip corners (-1, -1, -1) and (-1, -1, 1).
// lightVector is a direction for directional lights and a position for others. False means no
// plane was written.
bool CalculateShadowEdgePlane(bool orthographic, const Plane frustum[6], const Matrix4x4f& clipToWorld,
                              const Vector3f& eye, int planeA, int planeB, int planeC, int lightType,
                              float nearFraction, float farFraction, const Vector3f& lightVector, Plane& outPlane)
{
    const Vector3f clip0 = kClipAxes[planeA] + kClipAxes[planeB] - kClipAxes[planeC];
    const Vector3f clip1 = kClipAxes[planeA] + kClipAxes[planeB] + kClipAxes[planeC];
    Vector3f p0 = ClipToWorldPoint(clipToWorld, clip0);
    Vector3f p1 = ClipToWorldPoint(clipToWorld, clip1);
    // The fractions pull corners along the line from the eye. A far corner at depth 1000 with
    // fraction 0.15 moves to 150, the end of the shadow range.
    if (!orthographic)
    {
        // The frustum's own far end may lie beyond the shadow range.
        p0 = eye + (p0 - eye) * (clip0.z < 0.0f ? nearFraction : farFraction);
        p1 = eye + (p1 - eye) * (clip1.z < 0.0f ? nearFraction : farFraction);
    }
    const Vector3f edge = p1 - p0;
    Vector3f normal;
    if (lightType == kLightDirectional)
    {
        // Both vectors have unit length, so the length of the cross product is the sine of the
        // angle between them. Below 0.001 the edge runs along the light and fixes no plane.
        normal = Cross(NormalizeOrZero(edge), lightVector);
        const float length = Magnitude(normal);
        if (length < 0.001f)
            return false;
        normal = normal / length;
    }
    else
    {
        normal = NormalizeOrZero(Cross(edge, lightVector - p0));
    }
    // The normals of both frustum planes point inwards, so their sum tells which side of the new
    // plane is the inside.
    if (Dot(normal, frustum[planeA].normal + frustum[planeB].normal) < 0.0f)
        normal = -normal;
    outPlane.normal = normal;
    outPlane.d = -Dot(normal, p0);
    return true;
}

// Outlines the view volume extended towards the light, so that casters outside the view whose
// shadows fall into it are kept. With light going straight down, the bottom plane (normal up, dot
// -1) stays, and the top plane (dot 1) is dropped, which keeps a caster above the view. Planes
// along the light's outline of the frustum then close the sides.
void CalculateShadowCullPlanes(bool orthographic, const Plane frustum[6], const Matrix4x4f& clipToWorld,
                               const Vector3f& eye, int lightType, const Vector3f& lightVector, Plane* outPlanes,
                               int& outCount, const uint8_t skip[6], float nearFraction, float farFraction)
{
    outCount = 0;
    bool facing[kPlaneFrustumCount];
    bool usable[kPlaneFrustumCount];
    // Once the array is full, further planes are ignored. Fewer planes only make the volume
    // larger, so that costs extra casters but loses none.
    auto add = [&](const Plane& plane)
    {
        if (outCount < kMaxShadowCullPlanes)
            outPlanes[outCount++] = plane;
    };
    for (int i = 0; i < kPlaneFrustumCount; ++i)
    {
        Plane plane = frustum[i];
        bool addPlane;
        if (lightType == kLightDirectional)
        {
            facing[i] = Dot(plane.normal, lightVector) < 0.0f;
            usable[i] = true;
            addPlane = facing[i];
        }
        else
        {
            // A positive distance means the light is on the plane's inner side. If it lies outside
            // by 0.01 or more, the plane is dropped, because casters between the light and the
            // view would be cut off.
            const float d = plane.GetDistanceToPoint(lightVector);
            if (d <= -0.01f)
            {
                facing[i] = false;
                usable[i] = true;
                addPlane = false;
            }
            else
            {
                facing[i] = true;
                // Within 0.01 of the light, a plane through the light and one of this plane's
                // edges would nearly repeat the plane itself, so no edge planes are built from it.
                usable[i] = d >= 0.01f;
                // The light itself must stay inside the volume.
                if (d < 0.0f)
                    plane.d -= d;
                addPlane = true;
            }
        }
        // A skipped plane is left out of the result, but its facing is already recorded, since
        // edges of its neighbours still need it.
        if (addPlane && !skip[i])
            add(plane);
    }
    // An edge lies on the outline seen from the light only where one of its planes was kept and
    // the other dropped; between two alike planes nothing is added.
    auto addEdge = [&](int p, int q, int c)
    {
        if (outCount >= kMaxShadowCullPlanes || facing[p] == facing[q] || !usable[p] || !usable[q])
            return;
        Plane plane;
        if (CalculateShadowEdgePlane(orthographic, frustum, clipToWorld, eye, p, q, c, lightType, nearFraction,
                                     farFraction, lightVector, plane))
            add(plane);
    };
    // The four edges that run from near to far, each between neighbouring sides; k = 3 wraps round
    // to entry 0.
    for (int k = 0; k < 4; ++k)
    {
        const int p = kShadowPlaneRing[k];
        if (!skip[p])
            addEdge(p, kShadowPlaneRing[(k + 1) & 3], kPlaneFrustumFar);
    }
    // The four edges of the near end and the four of the far end, which with the loop above makes
    // all twelve. The next side in the ring supplies the two ends of each edge.
    for (int p = kPlaneFrustumNear; p <= kPlaneFrustumFar; ++p)
    {
        if (skip[p])
            continue;
        for (int k = 0; k < 4; ++k)
            addEdge(p, kShadowPlaneRing[k], kShadowPlaneRing[(k + 1) & 3]);
    }
}

// Passes the light's z axis as a direction for directional lights and its position for the others,
// with no plane skipped.
void SetupShadowCullPlanes(bool orthographic, const Plane frustum[6], const Matrix4x4f& clipToWorld,
                           const Vector3f& eye, int lightType, const Matrix4x4f& lightToWorld, Plane* outPlanes,
                           int& outCount, float nearFraction, float farFraction)
{
    const Vector3f lightVector =
        lightType == kLightDirectional ? NormalizeOrZero(MatrixColumn(lightToWorld, 2)) : MatrixColumn(lightToWorld, 3);
    const uint8_t noSkip[kPlaneFrustumCount] = {};
    CalculateShadowCullPlanes(orthographic, frustum, clipToWorld, eye, lightType, lightVector, outPlanes, outCount,
                              noSkip, nearFraction, farFraction);
}

// The rules that hold for a caster of any light type, with flag and mask tests ahead of the
// distance tests. A lightmap index of 0xFFFF counts as not lightmapped, and a layer distance of 0
// means no limit.
bool IsShadowCasterCandidate(const CasterTestData& test, const SceneNode& node, const AABB& box)
{
    const BaseRenderer* renderer = node.renderer;
    if (renderer == nullptr || node.pendingRemoval || renderer->GetCastShadows() == 0)
        return false;
    if (test.excludeLightmapped && renderer->GetRawLightmapIndex() != 0xFFFF)
        return false;
    const uint32_t layer = node.layer & 31u;
    if ((test.casterLayerMask & (1u << layer)) == 0)
        return false;
    const ShadowCullData& data = *test.shadowData;
    const float distance = data.layerCullDistances[layer];
    if (distance == 0.0f)
        return true;
    // Measured to the box centre, so a large box is dropped once its centre is out of range, even
    // if part of it is nearer.
    if (data.layerCullSpherical)
        return SqrMagnitude(data.eyePosition - box.m_Center) <= distance * distance;
    // The shadow far plane moved to the layer's own distance: with a camera offset of 10 and a
    // distance of 30, d is 40. A box that reaches across the plane is kept.
    const Plane plane = {data.shadowPlanes[kPlaneFrustumFar].normal, distance + data.cameraPlaneOffset};
    return IntersectAABBPlaneBounds(box, &plane, 1);
}

// Stores indices into the whole list, but from the front of the slice: for a range starting at
// 5000, the first hit 5003 goes into slot 0 of that slice.
void CullBoxRangeByPlanes(const SceneCullingParameters& parameters, const AABB* bounds, int64_t start, int64_t count,
                          IndexList& inOut)
{
    const OptimizedPlaneBlock* planes = parameters.optimizedPlanes;
    const int planeCount = parameters.optimizedPlaneCount;
    int32_t* out = inOut.indices;
    int32_t kept = 0;
    const int64_t end = start + count;
    for (int64_t i = start; i < end; ++i)
        if (IntersectAABBOptimizedPlanes(bounds[i], planes, planeCount))
            out[kept++] = int32_t(i);
    inOut.size = kept;
}

// Compacts in place and keeps the order. The write position cannot pass the read position, so no
// unread index is overwritten.
void FilterCasters(const CasterTestData& test, const SceneNode* nodes, const AABB* bounds, IndexList& list)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < list.size; ++i)
    {
        const int32_t index = list.indices[i];
        if (IsShadowCasterCandidate(test, nodes[index], bounds[index]))
            list.indices[kept++] = index;
    }
    list.size = kept;
}

// Works as FilterCasters does, with a further test against the light's sphere: centre in x, y and
// z, radius in w.
void FilterCastersBySphere(const CasterTestData& test, const SceneNode* nodes, const AABB* bounds, IndexList& list)
{
    const Vector3f centre(test.sphere.x, test.sphere.y, test.sphere.z);
    int32_t kept = 0;
    for (int32_t i = 0; i < list.size; ++i)
    {
        const int32_t index = list.indices[i];
        if (IsShadowCasterCandidate(test, nodes[index], bounds[index]) &&
            IntersectAABBSphere(bounds[index], centre, test.sphere.w))
            list.indices[kept++] = index;
    }
    list.size = kept;
}

// Adds two tests to the per-caster rules: the world box against the spot's planes, and for the
// survivors the local box.
void FilterCastersBySpotFrustum(const CasterTestData& test, const SceneNode* nodes, const AABB* bounds, IndexList& list)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < list.size; ++i)
    {
        const int32_t index = list.indices[i];
        // The candidate test must come first: it rejects nodes without a renderer, and the code
        // below reads the renderer unchecked.
        if (!IsShadowCasterCandidate(test, nodes[index], bounds[index]) ||
            !IntersectAABBFrustum(bounds[index], test.spotPlanes))
            continue;
        // The tighter test in the renderer's own space.
        const TransformInfo& info = nodes[index].renderer->GetTransformInfo();
        // With the world matrix included, the planes come out in the renderer's local space and
        // can be tested against its unrotated box. A 10 by 1 box turned by 45 degrees has a world
        // box of about 7.8 by 7.8, which would keep many casters that the cone misses.
        Matrix4x4f toClip;
        MultiplyMatrices4x4(test.spotViewProjection, info.worldMatrix, toClip);
        Plane local[kPlaneFrustumCount];
        ExtractProjectionPlanes(toClip, local);
        if (IntersectAABBFrustum(info.localAABB, local))
            list.indices[kept++] = index;
    }
    list.size = kept;
}

// Gives the light empty caster lists and its own planes. Lists from an earlier use are freed here,
// so no job of this light may still be running.
void SetupShadowedLightCulling(ShadowedLight& shadowed, const ShadowCullData& data, const Light& light)
{
    for (int j = 0; j < kRendererListCount; ++j)
    {
        IndexList& list = shadowed.casters[j];
        if (list.indices != nullptr)
            VANTU_FREE(kMemTempJobAlloc, list.indices);
        list = IndexList();
        // Indices are 32-bit, so the count is capped at INT32_MAX and written back, which makes
        // the jobs respect the same limit. The array has room for every node, so no later step has
        // to grow it.
        const uint64_t count = std::min<uint64_t>(shadowed.parameters.renderers[j].count, uint64_t(INT32_MAX));
        shadowed.parameters.renderers[j].count = count;
        list.reservedSize = int32_t(count);
        if (count != 0)
            list.indices =
                static_cast<int32_t*>(VANTU_MALLOC_ALIGNED(kMemTempJobAlloc, size_t(count) * sizeof(int32_t), 16));
    }
    const Matrix4x4f lightToWorld = LightToWorld(light);
    Plane planes[kMaxShadowCullPlanes];
    int count = 0;
    // A near fraction of 1 leaves the near corners alone, while the far corners are pulled in to
    // the shadow distance.
    SetupShadowCullPlanes(data.orthographic != 0, data.shadowPlanes, data.clipToWorld, data.eyePosition,
                          light.GetType(), lightToWorld, planes, count, 1.0f, data.shadowDistanceFraction);
    shadowed.parameters.SetCullingPlanes(planes, count);
    // Cleared in the light's copy only; the directional job calls the camera's callback through
    // its separate pointer.
    shadowed.parameters.customCull = nullptr;
    // Points from the scene towards the light. Other light types keep the value copied from the
    // camera's parameters.
    if (light.GetType() == kLightDirectional)
        shadowed.parameters.lightDirection = -NormalizeOrZero(MatrixColumn(lightToWorld, 2));
}

// Handles the first count entries of the shadowed lights, which must therefore be the directional
// ones. The jobs keep a pointer to cameraParameters, so it has to stay valid until the fences are
// synced.
void ScheduleDirectionalCasterCulling(int count, const SceneCullingParameters& cameraParameters, CullResults& results)
{
    if (count == 0 || cameraParameters.renderPath == 0 || results.shadowCullData == nullptr)
        return;
    const ShadowCullData& data = *results.shadowCullData;
    // The caller has the camera's lists and occlusion result complete.
    IOcclusion* occlusion = results.output.useOcclusion ? GetOcclusionInterface() : nullptr;
    dynamic_array<Vector3f> receiverPoints(kMemTempJobAlloc);
    if (occlusion != nullptr)
        GatherReceiverPoints(results, receiverPoints);
    // The receiver points depend only on the camera, so they are gathered once and shared by the
    // lights. A light whose occlusion query fails gets a null buffer and is culled by planes.
    for (int i = 0; i < count && i < int(results.shadowedLights.size()); ++i)
    {
        ShadowedLight& shadowed = results.shadowedLights[size_t(i)];
        const Light* light = results.activeLights.lights[size_t(shadowed.lightIndex)].light;
        if (light == nullptr || !BeginShadowedLight(shadowed, data, *light, cameraParameters))
            continue;
        if (occlusion != nullptr)
            shadowed.occlusionBuffer = BuildCasterOcclusion(*occlusion, results, shadowed, receiverPoints);
        ScheduleCasterJobs(shadowed, data, *light, cameraParameters, MakeCasterTest(data, *light, cameraParameters),
                           CullDirectionalCastersJob, shadowed.occlusionBuffer);
    }
}

// Covers the entries from first up to but not including end, cut to the array: first -1 and end 12
// with 8 lights become 0 and 8.
void ScheduleLocalCasterCulling(int first, int end, CullResults& results)
{
    if (results.shadowCullData == nullptr)
        return;
    const ShadowCullData& data = *results.shadowCullData;
    const SceneCullingParameters& camera = results.parameters;
    end = std::min(end, int(results.shadowedLights.size()));
    for (int i = std::max(first, 0); i < end; ++i)
    {
        ShadowedLight& shadowed = results.shadowedLights[size_t(i)];
        const ActiveLight& active = results.activeLights.lights[size_t(shadowed.lightIndex)];
        const Light* light = active.light;
        if (light == nullptr || !BeginShadowedLight(shadowed, data, *light, camera))
            continue;
        CasterTestData test = MakeCasterTest(data, *light, camera);
        // Uses the sphere already computed for the local light when there is one; otherwise the
        // light's position and range stand in.
        if (active.localIndex >= 0 && size_t(active.localIndex) < results.localLights.spheres.size())
            test.sphere = results.localLights.spheres[size_t(active.localIndex)];
        else
            test.sphere = Vector4f(active.position.x, active.position.y, active.position.z, active.range);
        if (light->GetType() == kLightSpot)
        {
            Matrix4x4f projection;
            // The light looks along its positive z while the projection expects negative z, hence
            // the flip before it. The near distance is tiny but not zero, as a perspective
            // projection needs one above zero.
            projection.SetPerspectiveCotan(light->GetSpotCotangent(), 1e-4f, light->GetRange());
            Matrix4x4f flip;
            flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
            Matrix4x4f view;
            MultiplyMatrices4x4(flip, light->GetWorldToLightMatrix(), view);
            MultiplyMatrices4x4(projection, view, test.spotViewProjection);
            ExtractProjectionPlanes(test.spotViewProjection, test.spotPlanes);
        }
        // No caster buffer is passed, so local lights do not use occlusion.
        ScheduleCasterJobs(shadowed, data, *light, camera, test, CullLocalCastersJob);
    }
}

// Has to be called before the light's caster lists are read, because their sizes are set by the
// last step of the jobs.
void SyncShadowCasters(ShadowedLight& shadowed)
{
    SyncJobFence(shadowed.fence);
}

void FreeShadowedLights(CullResults& results)
{
    for (ShadowedLight& shadowed : results.shadowedLights)
    {
        // The jobs still write to the index arrays and read the job records, so the wait must come
        // before anything is freed.
        SyncJobFence(shadowed.fence);
        for (IndexList& list : shadowed.casters)
        {
            if (list.indices != nullptr)
                VANTU_FREE(kMemTempJobAlloc, list.indices);
            list = IndexList();
        }
        // Pointers are set to null as their memory goes, so a light that got no jobs or no
        // occlusion buffer passes through here without a release.
        if (shadowed.jobs != nullptr)
            VANTU_FREE(kMemTempJobAlloc, shadowed.jobs);
        shadowed.jobs = nullptr;
        if (shadowed.occlusionBuffer != nullptr)
            if (IOcclusion* occlusion = GetOcclusionInterface())
                occlusion->DestroyShadowCasterBuffer(shadowed.occlusionBuffer);
        shadowed.occlusionBuffer = nullptr;
    }
    // The active lights that pointed here are cleared with them before every
    // selection; the destructor must not walk them.
    results.shadowedLights.clear();
}
