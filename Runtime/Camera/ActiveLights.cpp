/*
 * Picks the lights that can affect one camera and lists them in groups: directional, on-screen
 * spot, on-screen point, off-screen spot, off-screen point. GatherCameraLights filters and splits
 * the lights, then ScheduleLocalLightCulling tests the local ones' bounding spheres in jobs that
 * write into the shared LocalLightCulling. Once those jobs are done, AddLocalActiveLights projects
 * the survivors and appends their records. AddDirectionalActiveLights has to fill the cleared list
 * before that, because it takes the whole list size as the directional count.
 */
#include "Runtime/Camera/ActiveLights.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/OcclusionModule.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// Sphere tests are batched at no fewer than this many lights per job.
const int64_t kMinimumLightsPerJob = 16;

// Shadows multiply the score by 16, so a shadowed light of luminance 0.1 scores 1.6 and beats an
// unshadowed one of 1.5.
float MainLightScore(const Light& light)
{
    const float score = GetLightLuminance(light);
    return light.GetShadowsType() != 0 ? score * 16.0f : score;
}

// Job body for one range. It writes only from range.start onwards and to its own count slots, so
// ranges can run in parallel without locks.
void CullLocalLightRange(void* userData, uint32_t rangeIndex)
{
    LocalLightCulling& culling = *static_cast<LocalLightCulling*>(userData);
    const SceneCullingParameters& parameters = *culling.parameters;
    const JobRange& range = culling.ranges[rangeIndex];
    int32_t* visible = culling.visible.data() + range.start;
    int32_t* nearFrustum = culling.nearFrustum.data() + range.start;
    float* fades = culling.nearFades.data() + range.start;
    int32_t visibleCount = 0, nearCount = 0;
    for (int64_t i = range.start; i < range.start + range.count; ++i)
    {
        const Vector4f& sphere = culling.spheres[size_t(i)];
        const float outside = PointDistanceOutsidePlanes(Vector3f(sphere.x, sphere.y, sphere.z),
                                                         parameters.cullingPlanes, parameters.cullingPlaneCount);
        const float radius = sphere.w;
        // With radius 4, a centre 3 outside the planes is visible, one 5 outside is near with fade
        // 1 - (5 - 4) / 4 = 0.75, and one 8 or more outside is dropped. The near branch needs
        // radius <= outside < 2 * radius, which holds only for a positive radius, so the division
        // is never by zero.
        if (outside < radius)
            visible[visibleCount++] = int32_t(i);
        else if (outside < 2.0f * radius)
        {
            nearFrustum[nearCount] = int32_t(i);
            fades[nearCount] = 1.0f - (outside - radius) / radius;
            ++nearCount;
        }
    }
    // With occlusion, the lights the occlusion data hides from every seen
    // receiver are dropped from the slice.
    IOcclusion* occlusion = GetOcclusionInterface();
    const CullingOutput* output = parameters.output;
    if (occlusion != nullptr && visibleCount > 0 && parameters.occlusionData != nullptr && output != nullptr &&
        output->useOcclusion && output->occlusionVisibility != nullptr)
    {
        OcclusionLightCullData data;
        data.parameters = &parameters;
        data.visibility = output->occlusionVisibility;
        data.spheres = culling.spheres.data();
        data.flags = culling.shadowFlags.data();
        data.indices = visible;
        OcclusionIndexRange slice;
        // The count goes in as the number of visible lights and is read back as the number kept.
        // Lights removed here do not move to the near-frustum list.
        slice.count = visibleCount;
        occlusion->CullLights(data, slice);
        visibleCount = slice.count;
    }
    culling.visibleCounts[rangeIndex] = visibleCount;
    culling.nearCounts[rangeIndex] = nearCount;
}

// Runs after all ranges and closes the gaps between their slices in place. If ranges starting at 0
// and 16 found 5 and 3 visible lights, the second three move from 16 to 5 and the list shrinks to
// 8.
void CombineLocalLightRanges(void* userData)
{
    LocalLightCulling& culling = *static_cast<LocalLightCulling*>(userData);
    size_t visibleSize = 0, nearSize = 0;
    // Ascending order matters: each slice moves towards the front, into space whose contents have
    // already been moved.
    for (int i = 0; i < culling.rangeCount; ++i)
    {
        const size_t start = size_t(culling.ranges[i].start);
        std::copy_n(culling.visible.data() + start, culling.visibleCounts[i], culling.visible.data() + visibleSize);
        std::copy_n(culling.nearFrustum.data() + start, culling.nearCounts[i], culling.nearFrustum.data() + nearSize);
        std::copy_n(culling.nearFades.data() + start, culling.nearCounts[i], culling.nearFades.data() + nearSize);
        visibleSize += size_t(culling.visibleCounts[i]);
        nearSize += size_t(culling.nearCounts[i]);
    }
    culling.visible.resize_uninitialized(visibleSize);
    culling.nearFrustum.resize_uninitialized(nearSize);
    culling.nearFades.resize_uninitialized(nearSize);
}

// Fills the fields that directional and local records share; the callers set visibility, bounds,
// rectangle and fade themselves.
void FillCommonRecord(const Light& light, ActiveLight& record)
{
    record.light = const_cast<Light*>(&light);
    record.lightmappingMode = GetActiveLightLightmappingMode(light);
    record.cullingMask = light.GetCullingMask();
    record.hasCookie = (Texture*)light.GetCookie() != nullptr ? 1 : 0;
    record.renderMode = light.GetRenderMode();
    record.lightType = light.GetType();
    record.luminance = GetLightLuminance(light);
    record.shadowType = light.GetShadowsType();
    record.spotCotangent = light.GetSpotCotangent();
    record.worldToLight = light.GetWorldToLightMatrix();
}

// Falls back to identity when the light's matrix has no inverse, so callers always get a defined
// matrix.
Matrix4x4f GetLightToWorld(const Light& light)
{
    Matrix4x4f lightToWorld;
    if (!light.GetWorldToLightMatrix().InvertAffine(lightToWorld))
        lightToWorld.SetIdentity();
    return lightToWorld;
}

// Appends one spot or point record. isOnScreen names the group the caller is filling; the checks
// below may still clear the record's own flag, but the record stays in the list so that the group
// counts keep matching the order.
void AddLocalRecord(const SceneCullingParameters& parameters, const LocalLightCulling& culling, int localIndex,
                    bool isOnScreen, const Rectf& rect, float fade, ActiveLights& activeLights)
{
    const Light& light = *culling.local[size_t(localIndex)];
    const Vector4f& sphere = culling.spheres[size_t(localIndex)];
    const Vector3f centre(sphere.x, sphere.y, sphere.z);
    const float radius = sphere.w;
    ActiveLight& record = activeLights.lights.push_back(ActiveLight());
    FillCommonRecord(light, record);
    record.isOnScreen = isOnScreen ? 1 : 0;
    record.screenRect = rect;
    record.fade = fade;
    record.localIndex = localIndex;
    record.position = light.GetWorldPosition();
    record.range = light.GetRange();
    record.isOffScreen = isOnScreen ? 0 : 1;

    const Vector3f& forward = parameters.forward;
    // Makes depth the distance along the view direction from the camera position, the same measure
    // as nearClip, farClip and shadowDistance.
    const float planeDistance = -Dot(forward, parameters.position);
    const float depth = Dot(forward, centre) + planeDistance;
    float nearDepth = depth - radius;
    if (light.GetType() == kLightPoint)
    {
        record.bounds = AABB{centre, Vector3f(radius, radius, radius)};
        // The radius is widened by 1.27 for both clip tests. With nearClip 0.3, depth 5 and radius
        // 4, 5 - 5.08 = -0.08 counts as touching the near plane although the sphere itself starts
        // at depth 1.
        record.intersectsNear = parameters.nearClip * 1.001f >= depth - 1.27f * radius;
        record.intersectsFar = parameters.farClip * 0.999f <= depth + 1.27f * radius;
    }
    else
    {
        // A spot is measured by the five corners of its pyramid, which fit it more closely than
        // the sphere around its origin.
        Vector3f points[5];
        CalculateSpotLightPyramid(GetLightToWorld(light), light.GetRange(), light.GetSpotCotangent(), points);
        float zMin = INFINITY, zMax = -INFINITY;
        MinMaxAABB box;
        for (const Vector3f& point : points)
        {
            const float z = Dot(forward, point) + planeDistance;
            zMin = std::min(zMin, z);
            zMax = std::max(zMax, z);
            box.Encapsulate(point);
        }
        record.intersectsNear = parameters.nearClip * 1.001f >= zMin;
        record.intersectsFar = parameters.farClip * 0.999f <= zMax;
        // Both values are lower limits for the spot's nearest depth, so the larger is the tighter
        // one.
        nearDepth = std::max(zMin, depth - radius);
        // The whole spot lies beyond the far plane, so it covers nothing on screen.
        if (parameters.farClip < nearDepth)
        {
            record.isOnScreen = 0;
            record.screenRect = Rectf{0.0f, 0.0f, 0.0f, 0.0f};
        }
        record.bounds = AABB{(box.m_Min + box.m_Max) * 0.5f, (box.m_Max - box.m_Min) * 0.5f};
    }

    bool castsShadows = false;
    // Shadows count only if the light's volume begins before the shadow distance and that distance
    // reaches past the near plane.
    if (nearDepth < parameters.shadowDistance)
    {
        castsShadows = parameters.shadowDistance > parameters.nearClip;
        if (castsShadows && parameters.useShadowCullSphere)
        {
            const Vector4f& s = parameters.shadowCullSphere;
            const Vector3f sphereCentre(s.x, s.y, s.z);
            // The cheap sphere test comes first: radius 4 and a cull sphere of 10 reach 14, so
            // centres 12 apart pass with 144 <= 196. The box test then rejects lights whose actual
            // bounds miss the sphere.
            const float reach = radius + s.w;
            castsShadows = SqrMagnitude(centre - sphereCentre) <= reach * reach &&
                           IntersectAABBSphere(record.bounds, sphereCentre, s.w);
        }
    }
    record.castsShadowsInView = castsShadows ? 1 : 0;
    // A mixed light without shadows in view is taken off screen here, while realtime and baked
    // modes keep their flag.
    if (record.lightmappingMode == kActiveLightMixed && !castsShadows)
    {
        record.isOnScreen = 0;
        record.screenRect = Rectf{0.0f, 0.0f, 0.0f, 0.0f};
    }
}
}  // namespace

ActiveLights::ActiveLights() : lights(kMemTempJobAlloc) {}

// The counts must return to zero because AddLocalActiveLights increments them rather than
// assigning them.
void ActiveLights::Clear()
{
    lights.clear();
    hasMainLight = false;
    std::fill(counts, counts + kActiveLightGroupCount, 0);
    hasShadowedDirectional = false;
}

LocalLightCulling::LocalLightCulling()
    : directional(kMemTempJobAlloc),
      local(kMemTempJobAlloc),
      spheres(kMemTempJobAlloc),
      shadowFlags(kMemTempJobAlloc),
      visible(kMemTempJobAlloc),
      nearFrustum(kMemTempJobAlloc),
      nearFades(kMemTempJobAlloc)
{
}

float GetLightLuminance(const Light& light)
{
    const ColorRGBAf& color = light.GetColor();
    return light.GetIntensity() * (0.3f * color.r + 0.59f * color.g + 0.11f * color.b);
}

// The area check comes first, so an area light reports baked whatever its lightmapping state. Of
// the other lightmapped lights, setting 1 means mixed and every other value baked.
int GetActiveLightLightmappingMode(const Light& light)
{
    if (light.GetType() == kLightArea)
        return kActiveLightBaked;
    if (!light.IsActuallyLightmapped())
        return kActiveLightRealtime;
    return light.GetLightmapping() == 1 ? kActiveLightMixed : kActiveLightBaked;
}

// Rejects lights with no realtime part (area and fully baked), those sharing no layer bit with the
// camera, and those with intensity below 0.001, which includes zero and negative values.
bool IsLightActiveForCamera(const Light& light, uint32_t cameraCullingMask)
{
    if (light.GetType() == kLightArea)
        return false;
    if (light.IsActuallyLightmapped() && light.GetLightmapping() != 1)
        return false;
    if ((light.GetCullingMask() & cameraCullingMask) == 0)
        return false;
    if (light.GetIntensity() < 0.001f)
        return false;
    return light.IsValidToRender();
}

// local, spheres and shadowFlags are parallel arrays: one local index addresses the same light in
// all three, so they must be pushed together.
void GatherCameraLights(uint32_t cameraCullingMask, LocalLightCulling& culling)
{
    culling.directional.clear();
    culling.local.clear();
    culling.spheres.clear();
    culling.shadowFlags.clear();
    for (Light* light : GetLightManager().GetAllLights())
    {
        if (!IsLightActiveForCamera(*light, cameraCullingMask))
            continue;
        const int type = light->GetType();
        if (type == kLightDirectional)
        {
            culling.directional.push_back(light);
            continue;
        }
        // Skipping other types here lets the later code treat every local light that is not a
        // point light as a spot.
        if (type != kLightSpot && type != kLightPoint)
        {
            ErrorStringObject("Unsupported light type", light->GetInstanceID());
            continue;
        }
        // A spot's sphere is centred on its origin and must take in the slanted edge, not just the
        // axis: range 10 with secant 1.25 gives radius 12.5.
        const float radius = type == kLightPoint ? light->GetRange() : light->GetRange() * light->GetSpotSecant();
        const Vector3f& position = light->GetWorldPosition();
        culling.local.push_back(light);
        culling.spheres.push_back(Vector4f(position.x, position.y, position.z, radius));
        culling.shadowFlags.push_back(light->GetShadowsType() != 0 ? 1 : 0);
    }
}

// Returns -1 for an empty list or when every light is marked not important. Starting from -1 lets
// a light scoring 0 win, and the strict comparison keeps the earlier light on a tie.
int FindMainLightIndex(Light* const* lights, size_t count)
{
    float best = -1.0f;
    int index = -1;
    for (size_t i = 0; i < count; ++i)
    {
        const float score = MainLightScore(*lights[i]);
        if (lights[i]->GetRenderMode() != kLightRenderNotImportant && score > best)
        {
            index = int(i);
            best = score;
        }
    }
    return index;
}

// Puts the main light first and the rest in their given order: with three lights and main index 2,
// the result is 2, 0, 1. Without a main light the index is -1, which matches no light, so all are
// added in order.
void AddDirectionalActiveLights(Light* const* lights, size_t count, ActiveLights& activeLights)
{
    activeLights.hasShadowedDirectional = false;
    const int mainIndex = FindMainLightIndex(lights, count);
    auto add = [&](const Light& light)
    {
        ActiveLight& record = activeLights.lights.push_back(ActiveLight());
        FillCommonRecord(light, record);
        record.castsShadowsInView = 1;
        record.isOnScreen = 1;
        // A directional light has no position or extent, so its bounds are infinite and its
        // rectangle covers the full screen.
        record.bounds = AABB{Vector3f(0.0f, 0.0f, 0.0f), Vector3f(INFINITY, INFINITY, INFINITY)};
        record.screenRect = Rectf{0.0f, 0.0f, 1.0f, 1.0f};
        record.isOffScreen = 0;
        record.fade = 1.0f;
    };
    activeLights.hasMainLight = mainIndex >= 0;
    if (mainIndex >= 0)
        add(*lights[mainIndex]);
    for (size_t i = 0; i < count; ++i)
    {
        if (lights[i]->GetShadowsType() != 0)
            activeLights.hasShadowedDirectional = true;
        if (int(i) != mainIndex)
            add(*lights[i]);
    }
    // Takes the size of the whole list, so the list must be empty when this function starts.
    activeLights.counts[kDirectionalLights] = int32_t(activeLights.lights.size());
}

Light* FindMainDirectionalLight(bool onlyActive)
{
    dynamic_array<Light*> directional(kMemTempAlloc);
    // The full mask accepts any light with at least one layer bit set. With onlyActive false,
    // baked, dim or invalid lights compete too.
    for (Light* light : GetLightManager().GetAllLights())
        if (light->GetType() == kLightDirectional && (!onlyActive || IsLightActiveForCamera(*light, 0xFFFFFFFFu)))
            directional.push_back(light);
    const int index = FindMainLightIndex(directional.data(), directional.size());
    return index >= 0 ? directional[size_t(index)] : nullptr;
}

// The jobs keep pointers to parameters and culling, so both must stay alive and unchanged until
// the fence completes.
void ScheduleLocalLightCulling(JobFence& fence, const SceneCullingParameters& parameters, LocalLightCulling& culling)
{
    const size_t count = culling.local.size();
    // Sized for the worst case, every light in one list, so each range can write at its own start.
    // With no lights this also empties the results of an earlier selection.
    culling.visible.resize_uninitialized(count);
    culling.nearFrustum.resize_uninitialized(count);
    culling.nearFades.resize_uninitialized(count);
    if (count == 0)
        return;
    culling.parameters = &parameters;
    culling.rangeCount = CalculateJobRanges(culling.ranges, int64_t(count), kMinimumLightsPerJob);
    // Without a scheduler the same functions run here in turn, and the results are ready on
    // return.
    if (GetJobScheduler() == nullptr)
    {
        for (int i = 0; i < culling.rangeCount; ++i)
            CullLocalLightRange(&culling, uint32_t(i));
        CombineLocalLightRanges(&culling);
        return;
    }
    ScheduleJobForEach(fence, CullLocalLightRange, &culling, uint32_t(culling.rangeCount), CombineLocalLightRanges);
}

bool ComputeLightScreenRect(const SceneCullingParameters& parameters, const Light& light,
                            const Matrix4x4f& lightToWorld, Rectf& rect)
{
    const float e = Dot(parameters.forward, parameters.position) + parameters.nearClip;
    // The plane sits slightly beyond the near plane: e = 10 gives a distance of -10.001. Using the
    // absolute value moves it forward for negative e as well.
    const Plane clipPlane = {parameters.forward, -e - 0.0001f * std::fabs(e)};
    Vector3f vertices[24];
    uint8_t counts[6];
    int faceCount = 0;
    if (light.GetType() == kLightPoint)
    {
        const Vector3f& c = light.GetWorldPosition();
        const float r = light.GetRange();
        Vector3f corners[8];
        // A point light is projected as the cube around its sphere, six quads filling all 24
        // vertices; lightToWorld is not used for it.
        AABB{c, Vector3f(r, r, r)}.GetCorners(corners);
        // Corner i has the maximum on axis k when bit k of i is set.
        static const int kFaces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1},
                                         {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
        for (const auto& face : kFaces)
        {
            for (int i = 0; i < 4; ++i)
                vertices[faceCount * 4 + i] = corners[face[i]];
            counts[faceCount++] = 4;
        }
    }
    else
    {
        Vector3f points[5];
        CalculateSpotLightPyramid(lightToWorld, light.GetRange(), light.GetSpotCotangent(), points);
        int vertexCount = 0;
        // The spot pyramid takes 16 vertices: a base of corners 1 to 4, then four triangles from
        // the apex at points[0]. i % 4 + 1 wraps the last triangle from corner 4 back to 1.
        for (int i = 1; i <= 4; ++i)
            vertices[vertexCount++] = points[i];
        counts[faceCount++] = 4;
        for (int i = 1; i <= 4; ++i)
        {
            vertices[vertexCount++] = points[0];
            vertices[vertexCount++] = points[i];
            vertices[vertexCount++] = points[i % 4 + 1];
            counts[faceCount++] = 3;
        }
    }
    MinMaxAABB bounds;
    CalculateClippedProjectedBounds(vertices, counts, faceCount, clipPlane, parameters.worldToClipMatrix, bounds);
    // Maps projected coordinates from -1..1 to 0..1: x from -0.5 to 1 becomes a start of 0.25 and
    // a width of 0.75.
    rect = Rectf{(bounds.m_Min.x + 1.0f) * 0.5f, (bounds.m_Min.y + 1.0f) * 0.5f,
                 (bounds.m_Max.x - bounds.m_Min.x) * 0.5f, (bounds.m_Max.y - bounds.m_Min.y) * 0.5f};
    // Extent on either axis is enough, so a volume seen edge-on still returns true. The rectangle
    // is written even on false and should then be ignored.
    return bounds.m_Min.x < bounds.m_Max.x || bounds.m_Min.y < bounds.m_Max.y;
}

// Needs the culling jobs finished. It also appends to the near-frustum list, so running it twice
// on one culling result would add those lights again.
void AddLocalActiveLights(const SceneCullingParameters& parameters, LocalLightCulling& culling,
                          ActiveLights& activeLights)
{
    // One pass per type keeps spots ahead of points, and adding kind to the spot group's index
    // gives the point group, such as 1 + 1 = 2.
    const int kinds[2] = {kLightSpot, kLightPoint};
    for (int kind = 0; kind < 2; ++kind)
    {
        // Indexed: a light clipped away moves to the near-frustum list,
        // which the loop below reads.
        for (size_t v = 0; v < culling.visible.size(); ++v)
        {
            const int localIndex = culling.visible[v];
            const Light& light = *culling.local[size_t(localIndex)];
            if (light.GetType() != kinds[kind])
                continue;
            Rectf rect;
            if (ComputeLightScreenRect(parameters, light, GetLightToWorld(light), rect))
            {
                // A light in front of the near plane but with almost no screen area is dropped
                // entirely, not moved to the off-screen groups.
                if (rect.width > 0.00001f && rect.height > 0.00001f)
                {
                    AddLocalRecord(parameters, culling, localIndex, true, rect, 1.0f, activeLights);
                    ++activeLights.counts[kOnScreenSpotLights + kind];
                }
                continue;
            }
            culling.nearFrustum.push_back(localIndex);
            // Its sphere passed the frustum test, so it keeps full strength instead of a distance
            // fade.
            culling.nearFades.push_back(1.0f);
        }
    }
    for (int kind = 0; kind < 2; ++kind)
    {
        for (size_t n = 0; n < culling.nearFrustum.size(); ++n)
        {
            const int localIndex = culling.nearFrustum[n];
            if (culling.local[size_t(localIndex)]->GetType() != kinds[kind])
                continue;
            AddLocalRecord(parameters, culling, localIndex, false, Rectf{0.0f, 0.0f, 0.0f, 0.0f}, culling.nearFades[n],
                           activeLights);
            ++activeLights.counts[kOffScreenSpotLights + kind];
        }
    }
}
