#pragma once

#include <cstdint>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/IQualityOptions.h"
#include "Runtime/Camera/ShadowMapCache.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class Camera;
class Light;
class Shader;

enum
{
    kMaxShadowCullPlanes = 10,
};

// One camera render's shadow-culling record: its frustum with the far plane
// pulled in to the shadow distance, and what the shadow maps read later.
struct ShadowCullData
{
    const Camera* camera = nullptr;
    Matrix4x4f clipToWorld;
    Matrix4x4f viewProjection;
    Matrix4x4f cameraWorldToClip;
    Vector3f eyePosition = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f viewDirection = Vector3f(0.0f, 0.0f, 0.0f);
    float viewWidth = 0.0f;
    float viewHeight = 0.0f;
    float layerCullDistances[32] = {};
    uint8_t layerCullSpherical = 0;
    float cameraPlaneOffset = 0.0f;
    Plane cameraPlanes[kPlaneFrustumCount];
    Plane shadowPlanes[kPlaneFrustumCount];
    Vector3f shadowSphereCenter = Vector3f(0.0f, 0.0f, 0.0f);
    float shadowSphereRadius = 0.0f;
    float shadowSphereSqrRadius = 0.0f;
    int32_t useStableSphere = 0;
    float shadowDistance = 0.0f;
    float nearClip = 0.0f;
    float farClip = 0.0f;
    float shadowDistanceFraction = 0.0f;
    const void* reserved = nullptr;
    const SceneCullingParameters* cameraParameters = nullptr;
    const Shader* replacementShader = nullptr;
    int32_t replacementTag = -1;
    // Rewritten by every directional shadow map.
    int32_t cascadeCount = 1;
    float splitDistances[kMaxShadowCascades + 1] = {};
    float splitFractions[kMaxShadowCascades + 1] = {};
    Vector4f splitSpheres[kMaxShadowCascades];
    int32_t resolutionShift = 0;
    // Kept beside the record: the plane tests need to know.
    uint8_t orthographic = 0;
};

// What the caster filters need beside the node and its box.
struct CasterTestData
{
    const ShadowCullData* shadowData = nullptr;
    uint8_t excludeLightmapped = 0;
    uint32_t casterLayerMask = 0xFFFFFFFFu;
    Vector4f sphere = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    Plane spotPlanes[kPlaneFrustumCount];
    Matrix4x4f spotViewProjection;
};

ShadowQuality GetCurrentShadowQuality();

// The frustum plane ring the silhouette edges walk: left, bottom, right, top.
extern const int kShadowPlaneRing[4];

void PrepareShadowCullData(const Camera& camera, const Vector3f& eyePosition, const Shader* replacementShader,
                           int replacementTag, const SceneCullingParameters& cameraParameters, ShadowCullData& data);
// The camera's part of a cull with lights: the shadow-culling record when
// shadows are supported (none otherwise), and the shadow range light
// selection reads.
void PrepareCameraShadowCulling(const Camera& camera, const Vector3f& eyePosition, CullResults& results);
// False with nothing written when the quality level asks for close fit.
bool CalculateShadowSphere(const Camera& camera, float shadowDistance, Vector3f& center, float& radius);
float CalculateShadowSphereOffset(const Camera& camera);
float CalculateShadowSphereOffset(bool orthographic, float fieldOfView);

// The convex volume a light can throw shadows into view through; at most
// ten planes. The light vector is the forward direction of a directional
// light (type 1) and the position of any other.
void CalculateShadowCullPlanes(bool orthographic, const Plane frustum[6], const Matrix4x4f& clipToWorld,
                               const Vector3f& eye, int lightType, const Vector3f& lightVector, Plane* outPlanes,
                               int& outCount, const uint8_t skip[6], float nearFraction, float farFraction);
bool CalculateShadowEdgePlane(bool orthographic, const Plane frustum[6], const Matrix4x4f& clipToWorld,
                              const Vector3f& eye, int planeA, int planeB, int planeC, int lightType,
                              float nearFraction, float farFraction, const Vector3f& lightVector, Plane& outPlane);
// The light's matrix is its light-to-world matrix.
void SetupShadowCullPlanes(bool orthographic, const Plane frustum[6], const Matrix4x4f& clipToWorld,
                           const Vector3f& eye, int lightType, const Matrix4x4f& lightToWorld, Plane* outPlanes,
                           int& outCount, float nearFraction, float farFraction);

// The caster filters keep the passing indices of a list in place.
bool IsShadowCasterCandidate(const CasterTestData& test, const SceneNode& node, const AABB& box);
void CullBoxRangeByPlanes(const SceneCullingParameters& parameters, const AABB* bounds, int64_t start, int64_t count,
                          IndexList& inOut);
void FilterCasters(const CasterTestData& test, const SceneNode* nodes, const AABB* bounds, IndexList& list);
void FilterCastersBySphere(const CasterTestData& test, const SceneNode* nodes, const AABB* bounds, IndexList& list);
void FilterCastersBySpotFrustum(const CasterTestData& test, const SceneNode* nodes, const AABB* bounds,
                                IndexList& list);

// The caster lists are allocated for the renderer lists and the culling
// parameters set from the camera's with the light's planes.
void SetupShadowedLightCulling(ShadowedLight& shadowed, const ShadowCullData& data, const Light& light);
void ScheduleDirectionalCasterCulling(int count, const SceneCullingParameters& cameraParameters, CullResults& results);
void ScheduleLocalCasterCulling(int first, int end, CullResults& results);
// Waits for the light's casters; call before reading them.
void SyncShadowCasters(ShadowedLight& shadowed);
void FreeShadowedLights(CullResults& results);
