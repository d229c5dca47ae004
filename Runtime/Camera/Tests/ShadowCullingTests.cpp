/*
 * Checks which planes bound a light's shadow casters, what shadow record a camera's cull makes,
 * and which casters each light keeps. The plane tests call the geometry functions on one fixed
 * frustum. The fixture builds a camera and lamps, and its Cull helper fills the parameters,
 * prepares the output, prepares the shadow data and then culls, in that order. Casters waits for a
 * light's jobs before it reads their indices, which name entries of the node list given to the
 * cull. The last two tests run without workers, so that jobs are still pending while renderers and
 * requests go away.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/IQualityOptions.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/IntermediateRenderers.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/ShadowCulling.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/Camera/Tests/CameraTestShaders.h"
#include "Runtime/Camera/Tests/CullingTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
// Has no materials and draws nothing: the culling tests need only its shadow flag and, where a
// test sets it, its transform info. Passing 0 makes a renderer that must never turn up in a caster
// list.
class CasterTestRenderer final : public BaseRenderer
{
public:
    explicit CasterTestRenderer(int castShadows = 1) : BaseRenderer(kRendererMesh) { SetCastShadows(castShadows); }
    void Render(int, const ChannelAssigns&) override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Vantu::Material> GetMaterial(int) const override { return PPtr<Vantu::Material>(); }
    // Left empty so that a world matrix or box written by a test stays as written.
    void UpdateTransformInfo() override {}
};

// A camera's one-frame request that notes whether the jobs of the watched
// results reading it (its lights, the casters) were done when it was released.
const CullResults* g_WatchedResults = nullptr;
// One entry per released request, in order of release.
std::vector<bool> g_ReleasedAfterTheJobs;
class WatchingRequest final : public IntermediateRenderer
{
public:
    // An empty fence means that no job is pending. The entry is true only if the light culling
    // fence and the fence of every shadowed light are empty at this moment; with no results
    // watched nothing is noted.
    ~WatchingRequest() override
    {
        if (g_WatchedResults == nullptr)
            return;
        bool done = g_WatchedResults->lightCullingFence.IsEmpty();
        for (const ShadowedLight& shadowed : g_WatchedResults->shadowedLights)
            done = done && shadowed.fence.IsEmpty();
        g_ReleasedAfterTheJobs.push_back(done);
    }
};

// A camera at the origin looking down +z, 90 degrees wide, depth 1 to 100.
struct PlaneSetup
{
    Matrix4x4f clip;
    Matrix4x4f clipToWorld;
    Plane planes[6];
    PlaneSetup()
    {
        // With w = z, the sides lie at |x| = z and |y| = z. Depth runs from -1 to 1: z = 1 gives
        // (101 - 200) / 99 = -1 over w = 1, and z = 100 gives (10100 - 200) / 99 = 100 over w =
        // 100.
        clip.SetIdentity();
        clip.Get(2, 2) = 101.0f / 99.0f;
        clip.Get(2, 3) = -200.0f / 99.0f;
        clip.Get(3, 2) = 1.0f;
        clip.Get(3, 3) = 0.0f;
        ExtractProjectionPlanes(clip, planes);
        InvertMatrix4x4Full(clip, clipToWorld);
    }
};

// Returns the number of planes written to out, which must have room for ten. The count starts at
// -1, so a call that never sets it cannot pass for an empty volume. Without a skip table no
// frustum plane is skipped.
int CullPlanes(int lightType, const Vector3f& lightVector, Plane out[10], const uint8_t* skip = nullptr)
{
    static const PlaneSetup setup;
    const uint8_t none[6] = {};
    int count = -1;
    CalculateShadowCullPlanes(false, setup.planes, setup.clipToWorld, Vector3f(0.0f, 0.0f, 0.0f), lightType,
                              lightVector, out, count, skip != nullptr ? skip : none, 1.0f, 1.0f);
    return count;
}
}  // namespace

// The culling volume per light: which frustum planes stay, how many
// silhouette planes join, the 0.01 thresholds of local lights, and that the
// volume always holds the light (or extends towards a directional one).
TEST(CameraShadowCullPlanes, PlanesPerLightAsTable)
{
    struct Case
    {
        const char* name;
        int type;
        Vector3f vector;
        int expected;
    };
    const float r = 1.0f / std::sqrt(2.0f);
    // The counts are kept planes plus silhouette edges. Straight down, only the bottom plane faces
    // the light's direction; the sides, near and far run parallel to it and are dropped, so 1
    // plane + 4 edges = 5. The oblique light keeps right and bottom, which meet dropped planes
    // along six edges: 2 + 6 = 8.
    const Case cases[] = {
        {"point inside: the six planes, no silhouette", kLightPoint, Vector3f(0, 0, 50), 6},
        {"point 0.005 past the far plane: plane kept, moved onto it, no edges", kLightPoint, Vector3f(0, 0, 100.005f),
         6},
        {"point 0.02 past the far plane: far plane dropped, its four edges added", kLightPoint, Vector3f(0, 0, 100.02f),
         9},
        {"point behind the eye: only the far plane and its edges", kLightPoint, Vector3f(0, 0, -5), 5},
        {"spot above the frustum: the top plane goes, its edges come", kLightSpot, Vector3f(0, 30, 20), 5 + 2 + 2},
        {"directional along the view: far plane and its edges", kLightDirectional, Vector3f(0, 0, 1), 5},
        {"directional towards the eye: near, sides and the far edges", kLightDirectional, Vector3f(0, 0, -1), 9},
        {"directional straight down: bottom and the edges around it", kLightDirectional, Vector3f(0, -1, 0), 5},
        {"directional oblique: two planes, two side and four cap edges", kLightDirectional, Vector3f(r, -r, 0), 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Plane planes[10];
        const int count = CullPlanes(c.type, c.vector, planes);
        EXPECT_EQ(c.expected, count);
        for (int i = 0; i < count; ++i)
        {
            // The vector is the direction the light shines in. Going from a receiver towards the
            // light moves against it, and that path stays inside the volume only if no plane
            // normal points along the vector. For a local light the vector is its position, which
            // has to lie inside every plane, give or take the tolerance.
            if (c.type == kLightDirectional)
                EXPECT_LE(Dot(planes[i].normal, c.vector), 1e-4f) << "plane " << i << " cuts the way to the light";
            else
                EXPECT_GE(planes[i].GetDistanceToPoint(c.vector), -1e-3f) << "plane " << i << " leaves the light out";
        }
    }
    Plane planes[10];
    ASSERT_EQ(6, CullPlanes(kLightPoint, Vector3f(0, 0, 100.005f), planes));
    // All six planes were kept, so the far plane is read at its frustum index. It has moved out by
    // 0.005, from z = 100 to the light.
    EXPECT_NEAR(0.0f, planes[kPlaneFrustumFar].GetDistanceToPoint(Vector3f(0, 0, 100.005f)), 1e-4f);

    // Skipped planes are not added but still count for the silhouettes.
    const uint8_t skipFar[6] = {0, 0, 0, 0, 0, 1};
    // Without the skip this light gives 9 planes: near, four sides and four edges of the dropped
    // far plane. A skipped far plane counts as kept, so it has no silhouette, and near and the
    // sides remain.
    EXPECT_EQ(5, CullPlanes(kLightDirectional, Vector3f(0, 0, -1), planes, skipFar));
    const uint8_t skipSides[6] = {1, 1, 1, 1, 0, 0};
    // The skipped sides are not written, yet they still form edges with the dropped far plane:
    // near + 4 edges.
    EXPECT_EQ(1 + 4, CullPlanes(kLightDirectional, Vector3f(0, 0, -1), planes, skipSides));
}

// A silhouette plane is spanned by an edge and the light's direction. When the two are parallel
// they span no plane, and the function has to report that instead of returning a normal made from
// a zero cross product.
TEST(CameraShadowCullPlanes, EdgeParallelToADirectionalLightGivesNoPlane)
{
    const PlaneSetup setup;
    // The edge shared by the left and bottom planes runs along (-1, -1, 1).
    const Vector3f along = Normalize(Vector3f(-1.0f, -1.0f, 1.0f));
    Plane plane{};
    EXPECT_FALSE(CalculateShadowEdgePlane(false, setup.planes, setup.clipToWorld, Vector3f(0, 0, 0), kPlaneFrustumLeft,
                                          kPlaneFrustumBottom, kPlaneFrustumFar, kLightDirectional, 1.0f, 1.0f, along,
                                          plane));
    EXPECT_TRUE(CalculateShadowEdgePlane(false, setup.planes, setup.clipToWorld, Vector3f(0, 0, 0), kPlaneFrustumLeft,
                                         kPlaneFrustumBottom, kPlaneFrustumFar, kLightDirectional, 1.0f, 1.0f,
                                         Vector3f(0, -1, 0), plane));
    // The plane faces the inside of both planes it joins.
    EXPECT_GT(Dot(plane.normal, setup.planes[kPlaneFrustumLeft].normal + setup.planes[kPlaneFrustumBottom].normal),
              0.0f);
    // Perspective end points are pulled to the fractions along their rays:
    // the far end at 0.5 of the far corner lies on the plane.
    ASSERT_TRUE(CalculateShadowEdgePlane(false, setup.planes, setup.clipToWorld, Vector3f(0, 0, 0), kPlaneFrustumLeft,
                                         kPlaneFrustumBottom, kPlaneFrustumFar, kLightDirectional, 1.0f, 0.5f,
                                         Vector3f(0, -1, 0), plane));
    EXPECT_NEAR(0.0f, plane.GetDistanceToPoint(Vector3f(-50.0f, -50.0f, 50.0f)), 1e-2f);
}

namespace
{
class CameraShadowCulling : public testing::Test
{
protected:
    // Before the fixture registers its quality options.
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    void SetUp() override
    {
        // The capabilities are global, so they are saved before the first change and put back in
        // TearDown; otherwise later tests would run with these values.
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps().hasRenderTextures = true;
        GetGraphicsCaps().hasShadowSamplers = true;
        quality.quality.shadows = 2;
        // Half of the camera's far clip of 100, so the shadow range and the view range give
        // different far planes.
        quality.quality.distance = 50.0f;
        quality.quality.projection = 0;
        Vantu::GameObject* eye = CreateGameObject("Eye", "Transform", "Camera", nullptr);
        m_Objects.push_back(eye->GetInstanceID());
        camera = static_cast<Camera*>(eye->GetComponentExactClassID(ClassID(Camera)));
        camera->SetNear(1.0f);
        camera->SetFar(100.0f);
        camera->SetFieldOfView(60.0f);
        camera->SetAspect(1.0f);
        camera->SetRenderingPath(1);
    }
    void TearDown() override
    {
        // Objects are kept by instance ID, not by pointer, so one that a test has already
        // destroyed is simply not found here.
        for (int id : m_Objects)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object);
        GetGraphicsCaps() = m_SavedCaps;
    }
    // Makes a white light that casts shadows. The caller gets a reference only; the game object
    // stays in m_Objects and TearDown destroys it.
    Light& AddLight(int type, const Vector3f& position, const Quaternionf& rotation, float range = 10.0f)
    {
        Vantu::GameObject* object = CreateGameObject("Lamp", "Transform", "Light", nullptr);
        m_Objects.push_back(object->GetInstanceID());
        object->GetTransform()->SetPositionAndRotation(position, rotation);
        // Components are in the order of creation: the transform is 0 and the light 1.
        Light& light = *static_cast<Light*>(object->GetComponentPtrAtIndex(1));
        light.SetType(type);
        light.SetRange(range);
        light.SetSpotAngle(60.0f);
        light.SetColor(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
        light.GetShadows().m_Type = 1;
        // Both updates come after the position, type, range and angle are set, because the cached
        // values are worked out from them.
        light.UpdateTransformCache();
        light.RecalculateDerivedData();
        return light;
    }
    // The camera's cull of the test's own nodes (or the given list), with
    // lights and shadows.
    void Cull(CullResults& results, const RendererList* dynamic = nullptr)
    {
        SceneCullingParameters& parameters = results.parameters;
        Plane planes[6];
        ExtractProjectionPlanes(camera->GetWorldToClipMatrix(), planes);
        parameters.SetCullingPlanes(planes, 6);
        parameters.worldToClipMatrix = camera->GetWorldToClipMatrix();
        parameters.position = Vector3f(0.0f, 0.0f, 0.0f);
        parameters.forward = Vector3f(0.0f, 0.0f, 1.0f);
        parameters.nearClip = 1.0f;
        parameters.farClip = 100.0f;
        parameters.cullLights = 1;
        parameters.renderPath = 1;
        parameters.isForwardPath = 1;
        for (float& distance : parameters.layerCullDistances)
            distance = 100.0f;
        RendererList lists[kRendererListCount];
        // The list points straight into the fixture's vectors. Call AddBox before the cull, not
        // while results are in use: growing a vector would move the nodes and bounds that pending
        // jobs read.
        lists[kDynamicRenderers].nodes = nodes.data();
        lists[kDynamicRenderers].bounds = bounds.data();
        lists[kDynamicRenderers].count = nodes.size();
        if (dynamic != nullptr)
            lists[kDynamicRenderers] = *dynamic;
        PrepareCullingOutput(results, lists);
        // The shadow data has to exist before CullScene, which starts the caster work that depends
        // on it.
        PrepareCameraShadowCulling(*camera, parameters.position, results);
        CullScene(results);
    }
    // Nodes and bounds are parallel: caster index i names both nodes[i] and bounds[i], so they
    // must grow together. The renderer is not owned and has to outlive the cull.
    void AddBox(const AABB& box, BaseRenderer* renderer)
    {
        SceneNode node;
        node.renderer = renderer;
        nodes.push_back(node);
        bounds.push_back(box);
    }
    // The caster jobs fill the index list, so it is read only after the sync. The set drops
    // repeats: indices 3, 3, 5 would give a list size of 3 but a set size of 2, and the check
    // below would fail.
    std::set<int32_t> Casters(CullResults& results, size_t shadowed)
    {
        std::set<int32_t> set;
        ShadowedLight& light = results.shadowedLights[shadowed];
        SyncShadowCasters(light);
        const IndexList& list = light.casters[kDynamicRenderers];
        for (int32_t i = 0; i < list.size; ++i)
            set.insert(list.indices[i]);
        EXPECT_EQ(size_t(list.size), set.size()) << "an index twice";
        return set;
    }

    CameraTestQuality quality;
    // Declared after quality, so the options exist before their address is registered and are
    // destroyed only after the registration has ended.
    ScopedModuleInterface<IQualityOptions> m_Quality{&quality};
    Camera* camera = nullptr;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    std::vector<int> m_Objects;
    GraphicsCaps m_SavedCaps;
};
}  // namespace

TEST_F(CameraShadowCulling, RecordOfThePlainAndTheObliqueCamera)
{
    CullResults results;
    // This test calls the preparation directly, without the Cull helper, so it has to ask for
    // lights itself.
    results.parameters.cullLights = 1;
    PrepareCameraShadowCulling(*camera, Vector3f(0, 0, 0), results);
    ASSERT_NE(nullptr, results.shadowCullData);
    const ShadowCullData& data = *results.shadowCullData;
    EXPECT_EQ(50.0f, data.shadowDistance);
    // The shadow distance as a part of the far clip: 50 / 100.
    EXPECT_FLOAT_EQ(0.5f, data.shadowDistanceFraction);
    EXPECT_TRUE(CompareApproximately(data.viewProjection, camera->GetWorldToClipMatrix(), 1e-6f));
    // Near and far of the shadow planes: the near clip and the shadow distance along the view.
    EXPECT_NEAR(0.0f, data.shadowPlanes[kPlaneFrustumNear].GetDistanceToPoint(Vector3f(0, 0, 1)), 1e-5f);
    EXPECT_NEAR(0.0f, data.shadowPlanes[kPlaneFrustumFar].GetDistanceToPoint(Vector3f(0, 0, 50)), 1e-4f);
    EXPECT_NEAR(0.0f, data.cameraPlanes[kPlaneFrustumFar].GetDistanceToPoint(Vector3f(0, 0, 100)), 1e-4f);
    EXPECT_EQ(0, data.useStableSphere);
    EXPECT_EQ(1e15f, data.shadowSphereRadius);

    // An oblique projection: the planes come from the plain projection.
    Matrix4x4f oblique = camera->GetProjectionMatrix();
    // Terms in x and y in the depth row tilt the near and far planes, which makes the projection
    // oblique.
    oblique.Get(2, 0) = 0.3f;
    oblique.Get(2, 1) = -0.2f;
    camera->SetProjectionMatrix(oblique);
    PrepareCameraShadowCulling(*camera, Vector3f(0, 0, 0), results);
    Matrix4x4f plain;
    MultiplyMatrices4x4(camera->GetImplicitProjectionForPlanes(1.0f, 100.0f), camera->GetWorldToCameraMatrix(), plain);
    EXPECT_TRUE(CompareApproximately(results.shadowCullData->viewProjection, plain, 1e-5f));
    // The record holds both matrices: the plain one, from which the planes are made, and the
    // camera's real oblique one.
    EXPECT_TRUE(CompareApproximately(results.shadowCullData->cameraWorldToClip, camera->GetWorldToClipMatrix(), 1e-6f));

    // Stable fit: the sphere ahead of the camera by the offset.
    quality.quality.projection = 1;
    PrepareCameraShadowCulling(*camera, Vector3f(0, 0, 0), results);
    // At 60 degrees b = 0.4 * 2/3 = 0.267, so the centre lies 13.3 ahead and the radius is 36.7.
    // They add up to 50: the sphere just reaches the shadow distance.
    const float b = 0.4f * (1.0f - 60.0f / 180.0f);
    EXPECT_EQ(1, results.shadowCullData->useStableSphere);
    EXPECT_NEAR(b * 50.0f, results.shadowCullData->shadowSphereCenter.z, 1e-4f);
    EXPECT_NEAR((1.0f - b) * 50.0f, results.shadowCullData->shadowSphereRadius, 1e-4f);
    EXPECT_FLOAT_EQ(0.4f, CalculateShadowSphereOffset(true, 60.0f));
    // 0.4 * (1 - 200 / 180) would be about -0.04, so the offset is held at 0 and the sphere never
    // moves behind the camera.
    EXPECT_FLOAT_EQ(0.0f, CalculateShadowSphereOffset(false, 200.0f));

    // Without shadow support no record is made.
    quality.quality.shadows = 0;
    PrepareCameraShadowCulling(*camera, Vector3f(0, 0, 0), results);
    // The same results held a record a moment ago, so this also shows that an old one is cleared.
    EXPECT_EQ(nullptr, results.shadowCullData);
}

// Every caster a brute-force search finds throwing shadow into the view's
// shadow range is kept; nothing the light cannot reach the range from is.
TEST_F(CameraShadowCulling, CasterListsHoldEveryBruteForceCaster)
{
    ScopedWorkers workers(3);
    // A fixed seed gives the same scene in each run, so a failing box index can be looked up
    // again.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> xy(-120.0f, 120.0f);
    std::uniform_real_distribution<float> z(-40.0f, 160.0f);
    std::uniform_real_distribution<float> size(0.2f, 3.0f);
    CasterTestRenderer renderer;
    CasterTestRenderer noShadows(0);
    const int count = 6000;
    // Every 50th box, 120 of the 6000, gets the renderer that casts no shadows. The boxes reach
    // well past the view on all sides, so that culling has much to reject.
    for (int i = 0; i < count; ++i)
        AddBox(AABB{Vector3f(xy(random), xy(random), z(random)), Vector3f(size(random), size(random), size(random))},
               i % 50 == 0 ? &noShadows : &renderer);

    // A sun shining down and forward, and a point light beside the view.
    const Quaternionf sunRotation = EulerToQuaternion(Vector3f(0.9f, 0.3f, 0.0f));
    Light& sun = AddLight(kLightDirectional, Vector3f(0, 0, 0), sunRotation);
    Light& lamp = AddLight(kLightPoint, Vector3f(5.0f, 3.0f, 20.0f), Quaternionf::Identity(), 15.0f);
    (void)lamp;
    CullResults results;
    Cull(results);
    ASSERT_EQ(2u, results.shadowedLights.size());
    const std::set<int32_t> sunCasters = Casters(results, 0);
    const std::set<int32_t> lampCasters = Casters(results, 1);

    Matrix4x4f lightToWorld;
    ASSERT_TRUE(sun.GetWorldToLightMatrix().InvertAffine(lightToWorld));
    // Elements 8 to 10 are the third column of the light-to-world matrix, the light's z axis in
    // world space. Normalizing removes any scale.
    const Vector3f sunForward = Normalize(Vector3f(lightToWorld[8], lightToWorld[9], lightToWorld[10]));
    const Vector3f lampPosition(5.0f, 3.0f, 20.0f);
    // Receiver points of the shadow range on a grid.
    Matrix4x4f clipToWorld;
    ASSERT_TRUE(InvertMatrix4x4Full(camera->GetWorldToClipMatrix(), clipToWorld));
    Vector3f corners[8];
    GetFrustumCorners(clipToWorld, corners);
    std::vector<Vector3f> samples;
    const int steps = 14;
    for (int a = 0; a <= steps; ++a)
        for (int b = 0; b <= steps; ++b)
            for (int c = 0; c <= steps; ++c)
            {
                const float u = float(a) / steps, v = float(b) / steps;
                // Depth goes from the near clip at 1 to the shadow distance at 50. The half width
                // is depth * tan(30 degrees), half the field of view, and serves for x and y alike
                // because the aspect is 1; at depth 50 it is about 28.9.
                const float depth = 1.0f + 49.0f * float(c) / steps;
                const float half = depth * std::tan(30.0f * 3.14159265f / 180.0f);
                samples.push_back(Vector3f((2 * u - 1) * half, (2 * v - 1) * half, depth));
            }
    int sunFound = 0, lampFound = 0;
    for (int i = 0; i < count; ++i)
    {
        if (nodes[size_t(i)].renderer == &noShadows)
        {
            EXPECT_EQ(0u, sunCasters.count(i) + lampCasters.count(i)) << "box " << i << " casts no shadows";
            continue;
        }
        const AABB& box = bounds[size_t(i)];
        bool sunReference = false, lampReference = false;
        for (const Vector3f& p : samples)
        {
            float entry = 0.0f;
            // A box shades a receiver point if the ray from the point back towards the sun hits
            // it.
            if (!sunReference && IntersectRayAABB(Ray{p, -sunForward}, box, entry))
                sunReference = true;
            float t = 0.0f, exit = 0.0f;
            const Vector3f toLamp = lampPosition - p;
            // For the lamp the point must lie within its range and the box must be hit before the
            // lamp is reached; a box behind the lamp throws no shadow on the point. The box must
            // also touch the range sphere.
            if (!lampReference && Magnitude(toLamp) < 15.0f &&
                IntersectRayAABB(Ray{p, Normalize(toLamp)}, box, t, exit) && t <= Magnitude(toLamp))
                lampReference = IntersectAABBSphere(box, lampPosition, 15.0f);
            if (sunReference && lampReference)
                break;
        }
        // The grid can miss casters that shade only the space between its points, so the check
        // goes one way: each box found here must be in the list, while a listed box not found here
        // is no error.
        if (sunReference)
        {
            ++sunFound;
            EXPECT_EQ(1u, sunCasters.count(i)) << "sun caster " << i << " missing";
        }
        if (lampReference)
        {
            ++lampFound;
            EXPECT_EQ(1u, lampCasters.count(i)) << "lamp caster " << i << " missing";
        }
        // Outside the light's range nothing is kept.
        if (!IntersectAABBSphere(box, lampPosition, 15.0f))
        {
            EXPECT_EQ(0u, lampCasters.count(i)) << "box " << i << " outside the lamp's range";
        }
        // A box wholly beyond the shadow range, down-light of it, casts nothing into it.
        const Plane far = results.shadowCullData->shadowPlanes[kPlaneFrustumFar];
        // The far normal points back into the shadow range. A negative dot product means that the
        // sun shines out through the far plane, so the shadow of a box behind it only moves
        // farther away.
        if (Dot(far.normal, sunForward) < 0.0f && !IntersectAABBPlaneBounds(box, &far, 1))
        {
            EXPECT_EQ(0u, sunCasters.count(i)) << "box " << i << " beyond the shadow range";
        }
    }
    // These lower bounds make sure that the reference search found enough casters for the
    // comparisons above to mean something.
    EXPECT_GT(sunFound, 50);
    EXPECT_GT(lampFound, 5);
    EXPECT_LT(sunCasters.size(), size_t(count) / 2) << "culling kept most of the scene";

    // The same lists on the calling thread alone. The workers' cull is
    // finished first: its fences belong to the scheduler that goes now.
    results.SyncAll();
    {
        ScopedWorkers none(0);
        CullResults again;
        Cull(again);
        ASSERT_EQ(2u, again.shadowedLights.size());
        // Sets compare membership alone, so the order in which workers wrote the indices does not
        // matter.
        EXPECT_EQ(sunCasters, Casters(again, 0));
        EXPECT_EQ(lampCasters, Casters(again, 1));
    }
}

TEST_F(CameraShadowCulling, NoRecordsWithoutShadowsOrForVertexLit)
{
    CasterTestRenderer renderer;
    const AABB box{Vector3f(0, 0, 10), Vector3f(1, 1, 1)};
    // With an identity world matrix the renderer's local box equals the world box given to the
    // scene node.
    renderer.GetWritableTransformInfo().worldMatrix.SetIdentity();
    renderer.GetWritableTransformInfo().localAABB = box;
    AddBox(box, &renderer);
    AddLight(kLightDirectional, Vector3f(0, 0, 0), EulerToQuaternion(Vector3f(0.9f, 0.0f, 0.0f)));
    // The spot stands at z = 5 and looks down +z with a range of 20; the box spans z = 9 to 11,
    // straight ahead of it.
    Light& lamp = AddLight(kLightSpot, Vector3f(0, 0, 5), Quaternionf::Identity(), 20.0f);
    {
        CullResults results;
        Cull(results);
        ASSERT_EQ(2u, results.shadowedLights.size());
        EXPECT_EQ(1u, Casters(results, 0).size());
        EXPECT_EQ(1u, Casters(results, 1).size()) << "the box lies in the spot's cone";
        for (const ActiveLight& active : results.activeLights.lights)
            EXPECT_NE(nullptr, active.shadowedLight);
    }
    lamp.GetShadows().m_Type = 0;
    {
        CullResults results;
        Cull(results);
        EXPECT_EQ(1u, results.shadowedLights.size()) << "a light without shadows gets no record";
    }
    // Switching shadows off in the quality settings removes the sun's record as well, though its
    // own shadow type is still on.
    quality.quality.shadows = 0;
    {
        CullResults results;
        Cull(results);
        EXPECT_EQ(0u, results.shadowedLights.size());
        for (const ActiveLight& active : results.activeLights.lights)
            EXPECT_EQ(nullptr, active.shadowedLight);
    }
}

// A renderer destroyed after the camera culled the scene, while its caster
// jobs have still to run (no workers: they run when synced): the jobs are
// done before its node is touched, and the node stays, nulled, until the
// results go, so the caster indices keep naming the nodes they were made for.
TEST_F(CameraShadowCulling, ARendererDestroyedBeforeTheCastersAreSyncedIsNeverRead)
{
    ScopedWorkers workers(0);
    RendererScene& scene = GetRendererScene();
    const size_t nodesBefore = scene.GetNodeCount();
    // Dynamic nodes follow the static ones, while caster indices count within the dynamic list.
    // With 10 nodes, 4 of them static, the first new node is scene node 10 but dynamic index 6.
    const int32_t firstDynamic = int32_t(nodesBefore) - scene.GetStaticCount();
    std::vector<std::unique_ptr<CasterTestRenderer>> renderers;
    for (int i = 0; i < 3; ++i)
    {
        renderers.push_back(std::make_unique<CasterTestRenderer>());
        const AABB box{Vector3f(0.0f, 0.0f, 10.0f + 5.0f * float(i)), Vector3f(1.0f, 1.0f, 1.0f)};
        renderers.back()->SetSceneHandle(scene.AddNode(renderers.back().get(), 0, box));
    }
    AddLight(kLightDirectional, Vector3f(0, 0, 0), EulerToQuaternion(Vector3f(0.9f, 0.3f, 0.0f)));
    {
        CullResults results;
        RendererList staticList, dynamicList;
        scene.GetRendererLists(staticList, dynamicList);
        Cull(results, &dynamicList);
        ASSERT_EQ(1u, results.shadowedLights.size());

        // The newest renderer, the scene's last node, goes as a destroyed
        // renderer leaves its scene.
        scene.RemoveDestroyedRenderer(renderers.back()->GetSceneHandle());
        renderers.pop_back();
        // Still three more than before: the node is kept, with a null renderer, as long as the
        // results live.
        EXPECT_EQ(nodesBefore + 3, scene.GetNodeCount());
        EXPECT_EQ(nullptr, scene.GetNodes()[nodesBefore + 2].renderer);
        // The jobs finished before the node was nulled; whatever they kept
        // still names its own node.
        const std::set<int32_t> casters = Casters(results, 0);
        EXPECT_EQ(1u, casters.count(firstDynamic));
        EXPECT_EQ(1u, casters.count(firstDynamic + 1));
        EXPECT_EQ(nullptr, scene.GetNodes()[nodesBefore + 2].renderer);
    }
    // The results are gone, and with them the nulled node; two of the three added nodes remain.
    EXPECT_EQ(nodesBefore + 2, scene.GetNodeCount());
    // The scene is shared with other tests and holds raw pointers, so these nodes must leave it
    // before the vector destroys their renderers.
    for (auto& renderer : renderers)
        scene.RemoveNode(renderer->GetSceneHandle());
    EXPECT_EQ(nodesBefore, scene.GetNodeCount());
}

// The camera's own one-frame requests go at the end of its render, while the
// per-object light and caster jobs over them may not have run yet (no
// workers: they run when synced, here only as the results go): the render
// waits for them first.
TEST_F(CameraShadowCulling, ACamerasRequestsOutliveTheCasterJobsReadingThem)
{
    ScopedWorkers workers(0);
    AddLight(kLightDirectional, Vector3f(0, 0, 0), EulerToQuaternion(Vector3f(0.9f, 0.3f, 0.0f)));
    Matrix4x4f ahead;
    ahead.SetTranslate(Vector3f(0.0f, 0.0f, 10.0f));
    for (int i = 0; i < 2; ++i)
    {
        WatchingRequest* request = VANTU_NEW(WatchingRequest, kMemRenderer);
        request->Initialize(ahead, AABB{Vector3f(0, 0, 0), Vector3f(1, 1, 1)}, PPtr<Vantu::Material>(), 0, 1, true);
        // From here the camera holds the request; the test never deletes it and learns of its
        // release through the destructor.
        AddIntermediateRenderer(request, camera);
    }
    g_ReleasedAfterTheJobs.clear();
    {
        CullResults results;
        // Set before the cull, so that a release at any point of the cull or the render is noted.
        g_WatchedResults = &results;
        camera->Cull(results);
        ASSERT_EQ(2, results.output.visible[kCameraIntermediateRenderers].size);
        ASSERT_EQ(1u, results.shadowedLights.size());
        camera->Render(results, Camera::kRenderFlagSetupTarget);
        // The requests are already gone while the results still live, so their destructors ran
        // during Render and could read the fences.
        EXPECT_EQ(0u, camera->GetIntermediateRenderers().GetCount());
    }
    // The results went with the block above, so the pointer is cleared before another request can
    // follow it.
    g_WatchedResults = nullptr;
    EXPECT_EQ((std::vector<bool>{true, true}), g_ReleasedAfterTheJobs);
}
