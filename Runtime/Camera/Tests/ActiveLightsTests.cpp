/*
 * Checks how the lights of a scene become the camera's ordered active-light records, and how those
 * records become a light list per visible renderer. The first fixture sets up a known camera and
 * makes lights; Select runs gathering, directional selection, the local culling job and local
 * selection in that order. The second fixture builds on it but writes records and visible nodes by
 * hand, runs the per-object culling and unpacks its flat result into one index list per node.
 * Expected values are worked out from simple geometry, so the camera matrix, light ranges and
 * luminances must change together with them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/Tests/CullingTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// The left plane of the 90-degree view is x = -z, so moving a point sideways by d * kRoot2 puts it
// d further from that plane. At depth 20 the plane is at x = -20, and 1.5 radii of 2 outside it
// means x = -20 - 4.24.
const float kRoot2 = 1.41421356f;

// A renderer whose transform data the test writes.
class LitTestRenderer final : public BaseRenderer
{
public:
    // The layer is what the tests vary, since light culling masks are matched against it.
    explicit LitTestRenderer(int layer = 0) : BaseRenderer(kRendererMesh), m_Layer(layer) {}
    void Render(int, const ChannelAssigns&) override {}
    int GetLayer() const override { return m_Layer; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Vantu::Material> GetMaterial(int) const override { return PPtr<Vantu::Material>(); }
    // Left empty so that the matrix and boxes AddNode writes into the VisibleNode stay as they
    // are.
    void UpdateTransformInfo() override {}

private:
    int m_Layer;
};

// Owns the lights a test makes: placed ones are remembered by the instance ID of their game
// object, loose ones by pointer, and TearDown destroys both kinds.
class CameraActiveLights : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    void SetUp() override
    {
        // A camera at the origin looking down +z, 90 degrees wide, depth 1 to 100.
        Matrix4x4f& clip = parameters.worldToClipMatrix;
        // With w = z and x and y unchanged, the side planes lie at |x| = z and |y| = z. Depth maps
        // to -1 at z = 1, as (101 - 200) / 99 over 1, and to 1 at z = 100, as (10100 - 200) / 99
        // over 100.
        clip.SetIdentity();
        clip.Get(2, 2) = 101.0f / 99.0f;
        clip.Get(2, 3) = -200.0f / 99.0f;
        clip.Get(3, 2) = 1.0f;
        clip.Get(3, 3) = 0.0f;
        Plane planes[6];
        // The planes are taken from the finished matrix, so a later change to clip needs them
        // extracted again.
        ExtractProjectionPlanes(clip, planes);
        parameters.SetCullingPlanes(planes, 6);
        parameters.nearClip = 1.0f;
        parameters.farClip = 100.0f;
        parameters.shadowDistance = 50.0f;
    }
    void TearDown() override
    {
        // IDs are looked up again because a test may already have destroyed the object; a missing
        // one gives null and is skipped.
        for (int id : m_Objects)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object);
        for (Light* light : m_Loose)
            DestroySingleObject(light);
    }

    // A linked light on a game object of its own.
    Light& Place(int type, const Vector3f& position, float range, float intensity = 1.0f,
                 const Quaternionf& rotation = Quaternionf::Identity())
    {
        Vantu::GameObject* gameObject = CreateGameObject("light", "Transform", "Light", nullptr);
        m_Objects.push_back(gameObject->GetInstanceID());
        gameObject->GetTransform()->SetPositionAndRotation(position, rotation);
        // Components follow the order of the names given at creation: Transform is index 0, Light
        // index 1.
        Light& light = *static_cast<Light*>(gameObject->GetComponentPtrAtIndex(1));
        light.SetType(type);
        light.SetRange(range);
        light.SetIntensity(intensity);
        light.SetColor(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
        // Brings the cached transform up to date after the move, then derives the remaining data.
        // Tests that set a spot angle later repeat just the second call, as the transform has not
        // changed.
        light.UpdateTransformCache();
        light.RecalculateDerivedData();
        return light;
    }
    // An unlinked light: enough for the choices that read only its data.
    Light& Loose(float luminance, int shadowType = 0, int renderMode = kLightRenderAuto)
    {
        Light* light = MakeLiveObject<Light>();
        m_Loose.push_back(light);
        light->SetType(kLightDirectional);
        // White at this intensity makes the light's luminance equal the argument, so cases can
        // state scores directly.
        light->SetColor(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
        light->SetIntensity(luminance);
        light->GetShadows().m_Type = shadowType;
        light->SetRenderMode(renderMode);
        return *light;
    }
    ActiveLights Select()
    {
        ActiveLights active;
        LocalLightCulling culling;
        GatherCameraLights(0xFFFFFFFFu, culling);
        // Directional lights go in first, so a main light ends up as record 0 and the local lights
        // follow.
        AddDirectionalActiveLights(culling.directional.data(), culling.directional.size(), active);
        JobFence fence;
        ScheduleLocalLightCulling(fence, parameters, culling);
        // The job works on culling, so it must have finished before AddLocalActiveLights reads the
        // result and before culling goes out of scope.
        SyncJobFence(fence);
        AddLocalActiveLights(parameters, culling, active);
        return active;
    }

    SceneCullingParameters parameters;
    std::vector<int> m_Objects;
    std::vector<Light*> m_Loose;
};

TEST_F(CameraActiveLights, MainLightChoice)
{
    // In the second case 0.1 x 16 = 1.6 beats 1.5; in the last, 2.0 beats 1.0 although the other
    // light is marked important. In modes, 1 is important and 2 not important; an expected index
    // of -1 means no main light.
    struct Case
    {
        const char* name;
        std::vector<float> luminance;
        std::vector<int> shadows;
        std::vector<int> modes;
        int expected;
    } cases[] = {
        {"equal luminance: the first linked", {1.0f, 1.0f}, {0, 0}, {0, 0}, 0},
        {"a shadow counts sixteen times", {1.5f, 0.1f}, {0, 1}, {0, 0}, 1},
        {"not important is never the main light", {5.0f, 1.0f}, {0, 0}, {2, 0}, 1},
        {"only not-important lights: none", {5.0f}, {0}, {2}, -1},
        {"score zero when nothing better", {0.0f}, {0}, {0}, 0},
        {"important counts nothing extra", {1.0f, 2.0f}, {0, 0}, {1, 0}, 1},
    };
    for (const Case& c : cases)
    {
        std::vector<Light*> lights;
        // Loose lights of earlier cases stay alive until TearDown but take no part, because the
        // functions are given just this case's pointers.
        for (size_t i = 0; i < c.luminance.size(); ++i)
            lights.push_back(&Loose(c.luminance[i], c.shadows[i], c.modes[i]));
        EXPECT_EQ(c.expected, FindMainLightIndex(lights.data(), lights.size())) << c.name;

        ActiveLights active;
        AddDirectionalActiveLights(lights.data(), lights.size(), active);
        ASSERT_EQ(lights.size(), active.lights.size()) << c.name;
        EXPECT_EQ(c.expected >= 0, active.hasMainLight) << c.name;
        EXPECT_EQ(int32_t(lights.size()), active.counts[kDirectionalLights]);
        // The main light is moved to the front: in the second case light 1 becomes record 0.
        // Without a main light -1 is raised to 0, which is right because that case has a single
        // light.
        EXPECT_EQ(lights[size_t(std::max(c.expected, 0))], active.lights[0].light) << c.name;
        // A directional light has no place or reach, so its bounds are infinite and its rectangle
        // covers the full view.
        EXPECT_TRUE(std::isinf(active.lights[0].bounds.m_Extent.x));
        EXPECT_EQ((Rectf{0.0f, 0.0f, 1.0f, 1.0f}), active.lights[0].screenRect);
        const bool anyShadow = std::find(c.shadows.begin(), c.shadows.end(), 1) != c.shadows.end();
        EXPECT_EQ(anyShadow, active.hasShadowedDirectional) << c.name;
    }
}

TEST_F(CameraActiveLights, LocalLightsOnScreenOffScreenFadesAndScreenRects)
{
    // x of a point 1.5 and 2.5 radii outside the left plane at depth 20.
    const float r = 2.0f;
    Light& inside = Place(kLightPoint, Vector3f(0.0f, 0.0f, 20.0f), r);
    Light& near = Place(kLightPoint, Vector3f(-20.0f - 1.5f * r * kRoot2, 0.0f, 20.0f), r);
    // At 2.5 radii the light is too far out even to be faded and gets no record, so five placed
    // lights give four records.
    Place(kLightPoint, Vector3f(-20.0f - 2.5f * r * kRoot2, 0.0f, 20.0f), r);
    // Behind the near plane and pointing away: its sphere reaches the view,
    // its pyramid does not.
    Light& away =
        Place(kLightSpot, Vector3f(0.0f, 0.0f, 0.5f), 1.0f, 1.0f, EulerToQuaternion(Vector3f(0.0f, float(M_PI), 0.0f)));
    // The apex is at depth 0.5 and the sphere's radius is 1 / cos(15 degrees) = 1.04, so the
    // sphere passes the near plane at 1, while the pyramid runs from 0.5 back to -0.5.
    away.SetSpotAngle(30.0f);
    away.RecalculateDerivedData();
    Light& spot = Place(kLightSpot, Vector3f(0.0f, 0.0f, 10.0f), 10.0f);
    spot.SetSpotAngle(60.0f);
    spot.RecalculateDerivedData();

    const ActiveLights active = Select();
    EXPECT_FALSE(active.hasMainLight);
    // The lights were placed in a different order, so this shows the grouping: directional,
    // on-screen spot, on-screen point, off-screen spot, off-screen point. The records below lie in
    // the same order.
    EXPECT_EQ((std::vector<int32_t>{0, 1, 1, 1, 1}), std::vector<int32_t>(active.counts, active.counts + 5));
    ASSERT_EQ(4u, active.lights.size());
    const ActiveLight& onSpot = active.lights[0];
    const ActiveLight& onPoint = active.lights[1];
    const ActiveLight& offSpot = active.lights[2];
    const ActiveLight& offPoint = active.lights[3];
    EXPECT_EQ(&spot, onSpot.light);
    EXPECT_EQ(&inside, onPoint.light);
    EXPECT_EQ(&away, offSpot.light);
    EXPECT_EQ(&near, offPoint.light);

    // The cube of the point light from depth 18: x and y in +-2/18.
    const float half = 2.0f / 18.0f;
    // The clip span of -0.111 to 0.111 becomes 0.444 to 0.556 in the 0 to 1 rectangle, so the
    // width equals half, not twice half.
    EXPECT_NEAR((1.0f - half) / 2.0f, onPoint.screenRect.x, 1e-5f);
    EXPECT_NEAR(half, onPoint.screenRect.width, 1e-5f);
    EXPECT_NEAR(half, onPoint.screenRect.height, 1e-5f);
    EXPECT_TRUE(onPoint.isOnScreen && !onPoint.isOffScreen);
    EXPECT_FLOAT_EQ(1.0f, onPoint.fade);
    EXPECT_TRUE(onPoint.castsShadowsInView);
    // A point light's bounds are the cube around its sphere, so the extent is the range.
    EXPECT_FLOAT_EQ(2.0f, onPoint.bounds.m_Extent.x);
    // The spot pyramid from depth 10 to 20, 5.77 wide at its base: the whole
    // base is on screen, around the centre.
    EXPECT_NEAR(0.5f - 0.5f * (10.0f / std::sqrt(3.0f)) / 20.0f, onSpot.screenRect.x, 1e-4f);
    // The half angle is 30 degrees, so the base reaches 10 x tan(30) = 10 / 1.732 to each side;
    // from depth 10 to 20 the middle is 15.
    EXPECT_NEAR(10.0f / 1.7320508f, onSpot.bounds.m_Extent.x, 1e-4f);
    EXPECT_NEAR(15.0f, onSpot.bounds.m_Center.z, 1e-4f);

    // The sphere ends half a radius short of the plane, and that half is what the fade has lost.
    EXPECT_NEAR(0.5f, offPoint.fade, 1e-4f);
    EXPECT_TRUE(!offPoint.isOnScreen && offPoint.isOffScreen);
    EXPECT_EQ((Rectf{0.0f, 0.0f, 0.0f, 0.0f}), offPoint.screenRect);
    EXPECT_FLOAT_EQ(1.0f, offSpot.fade) << "clipped away completely: off screen at full strength";
    EXPECT_TRUE(offSpot.intersectsNear);
}

TEST_F(CameraActiveLights, SpotSpheresMixedLightsAndUnsupportedTypes)
{
    Light& spot = Place(kLightSpot, Vector3f(0.0f, 0.0f, 10.0f), 4.0f);
    spot.SetSpotAngle(90.0f);
    spot.RecalculateDerivedData();
    LocalLightCulling culling;
    GatherCameraLights(0xFFFFFFFFu, culling);
    ASSERT_EQ(1u, culling.spheres.size());
    // The range is measured along the axis, so the rim of a 90-degree cone is further from the
    // apex: 4 / cos(45 degrees) = 5.66. A sphere of radius 4 would cut off lit space.
    EXPECT_NEAR(4.0f / std::cos(float(M_PI) / 4.0f), culling.spheres[0].w, 1e-4f);

    // Mixed without shadows in view: a record, but not on screen.
    spot.SetActuallyLightmapped(true);
    spot.SetLightmapping(1);
    // A distance of zero leaves no shadows in view, which takes away the reason to treat the mixed
    // light as on screen.
    parameters.shadowDistance = 0.0f;
    ActiveLights active = Select();
    ASSERT_EQ(1u, active.lights.size());
    EXPECT_EQ(kActiveLightMixed, active.lights[0].lightmappingMode);
    EXPECT_FALSE(active.lights[0].isOnScreen);
    // The count tells which group the record is stored in, while isOnScreen is a separate flag;
    // here they differ.
    EXPECT_EQ(1, active.counts[kOnScreenSpotLights]);
    // Baked: not for cameras at all.
    spot.SetLightmapping(2);
    EXPECT_TRUE(Select().lights.empty());

    // Undoes the baked state first. Otherwise the light would be dropped for that reason and the
    // empty list would say nothing about the type.
    spot.SetActuallyLightmapped(false);
    spot.SetType(7);
    ConsoleCapture console;
    EXPECT_TRUE(Select().lights.empty());
    EXPECT_NE(std::string::npos, console.Text().find("Unsupported light type")) << console.Text();
}

// Per-renderer light lists over hand-made active lights.
class CameraPerObjectLights : public CameraActiveLights
{
protected:
    // Copies the light's values into a record as selection would. The group is kept in the counts
    // alone, so records must be added in group order. The returned reference is good until the
    // next record is added, since the array may then move.
    ActiveLight& AddRecord(Light& light, int group, float luminance)
    {
        ActiveLight& record = active.lights.push_back(ActiveLight());
        record.light = &light;
        record.lightType = light.GetType();
        record.cullingMask = light.GetCullingMask();
        record.renderMode = light.GetRenderMode();
        record.luminance = luminance;
        record.position = light.GetWorldPosition();
        record.range = light.GetRange();
        record.bounds = AABB{record.position, Vector3f(record.range, record.range, record.range)};
        record.shadowType = light.GetShadowsType();
        record.spotCotangent = light.GetSpotCotangent();
        record.worldToLight = light.GetWorldToLightMatrix();
        ++active.counts[group];
        return record;
    }
    // The world matrix is the identity, so the local and world boxes are the same: a unit cube
    // around centre. The node holds a pointer to the renderer, which must outlive its use in Cull.
    VisibleNode& AddNode(BaseRenderer& renderer, const Vector3f& centre)
    {
        VisibleNode& node = nodes.push_back(VisibleNode());
        node.renderer = &renderer;
        node.transformInfo.worldMatrix.SetIdentity();
        node.transformInfo.localAABB = AABB{centre, Vector3f(0.5f, 0.5f, 0.5f)};
        node.transformInfo.worldAABB = node.transformInfo.localAABB;
        return node;
    }
    // Runs the culling to its end and returns the active-light indices per node, or an empty
    // result when no offsets were written. It also checks the layout and the order on each call,
    // so tests just compare indices.
    std::vector<std::vector<int32_t>> Cull(int renderPath = 1, bool bakedProbes = false)
    {
        JobFence fence;
        CullPerObjectLights(fence, renderPath, bakedProbes, false, nodes, active, entries, offsets);
        SyncJobFence(fence);
        std::vector<std::vector<int32_t>> lists;
        if (offsets.empty())
            return lists;
        EXPECT_EQ(nodes.size() + 1, offsets.size());
        // Node i owns entries [offsets[i], offsets[i + 1]), and the extra last offset is the
        // total.
        EXPECT_EQ(entries.size(), offsets[nodes.size()]);
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            lists.emplace_back();
            for (uint32_t e = offsets[i]; e < offsets[i + 1]; ++e)
            {
                lists.back().push_back(entries[e].activeLightIndex);
                if (e > offsets[i])
                {
                    // Importance may stay equal but must not rise within one node's list.
                    EXPECT_GE(entries[e - 1].importance, entries[e].importance);
                }
            }
        }
        return lists;
    }

    ActiveLights active;
    dynamic_array<VisibleNode> nodes;
    dynamic_array<LightEntry> entries;
    dynamic_array<uint32_t> offsets;
};

TEST_F(CameraPerObjectLights, ListsAreOrderedByImportanceWithBiasesAndMasks)
{
    LitTestRenderer renderer(3);
    LitTestRenderer otherLayer(4);
    EXPECT_TRUE(Cull().empty()) << "no visible nodes, no active lights: nothing";
    AddNode(renderer, Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(Cull().empty());

    // 0: directional 1; 1: directional 0.2 shadowed (3.2); 2: directional
    // 0.5 important (1000.5); 3: directional masked off layer 3.
    AddRecord(Loose(1.0f), kDirectionalLights, 1.0f);
    AddRecord(Loose(0.2f, 1), kDirectionalLights, 0.2f);
    AddRecord(Loose(0.5f, 0, kLightRenderImportant), kDirectionalLights, 0.5f).renderMode = kLightRenderImportant;
    // Clears bit 3, so the renderer on layer 3 misses this light, while the one on layer 4 gets it
    // with importance 9, between 1000.5 and 3.2.
    AddRecord(Loose(9.0f), kDirectionalLights, 9.0f).cullingMask = ~(1u << 3);
    // 4: point at distance 2 of range 10 (1 / (1 + 25 * 0.04) = 0.5): 4 x 0.5 = 2;
    // 5: point out of reach; 6: off-screen point not important, 2000 x 0.5 - 1000 = 0.
    Light& pointLight = Place(kLightPoint, Vector3f(2.0f, 0.0f, 0.0f), 10.0f);
    AddRecord(pointLight, kOnScreenPointLights, 4.0f);
    // The sphere spans x from 25 to 35 and misses the boxes at the origin, so even a luminance of
    // 50 does not bring it in.
    AddRecord(Place(kLightPoint, Vector3f(30.0f, 0.0f, 0.0f), 5.0f), kOnScreenPointLights, 50.0f);
    AddRecord(pointLight, kOffScreenPointLights, 2000.0f).renderMode = kLightRenderNotImportant;

    AddNode(otherLayer, Vector3f(0.0f, 0.0f, 0.0f));
    const std::vector<std::vector<int32_t>> lists = Cull();
    ASSERT_EQ(2u, lists.size());
    // The importances in this order are 1000.5, 3.2, 2, 1 and 0.
    EXPECT_EQ((std::vector<int32_t>{2, 1, 4, 0, 6}), lists[0]);
    EXPECT_EQ((std::vector<int32_t>{2, 3, 1, 4, 0, 6}), lists[1]);
    // Light 6 comes from an off-screen group and still reaches the renderer; an importance of 0
    // does not remove it.
    EXPECT_TRUE(nodes[0].hasOffscreenLights);
    EXPECT_NEAR(2.0f, entries[offsets[0] + 2].importance, 1e-5f);
}

TEST_F(CameraPerObjectLights, BakedLightsSkipLightmappedAndProbeLitRenderersAndSpotsTestTheirFrustum)
{
    LitTestRenderer plain, lightmapped, probeLit;
    lightmapped.SetLightmapIndex(0);
    probeLit.SetLightProbeUsage(1);
    AddNode(plain, Vector3f(0.0f, 0.0f, 0.0f));
    AddNode(lightmapped, Vector3f(0.0f, 0.0f, 0.0f));
    AddNode(probeLit, Vector3f(0.0f, 0.0f, 0.0f));
    // A spot at z = -5 looking down +z reaches the renderers; one looking
    // away does not, though its box does.
    Light& towards = Place(kLightSpot, Vector3f(0.0f, 0.0f, -5.0f), 10.0f);
    Light& away = Place(kLightSpot, Vector3f(0.0f, 0.0f, -5.0f), 10.0f, 1.0f,
                        EulerToQuaternion(Vector3f(0.0f, float(M_PI), 0.0f)));
    // The one record marked mixed, so the one that baked lighting can take away from a renderer.
    AddRecord(Loose(1.0f), kDirectionalLights, 1.0f).lightmappingMode = kActiveLightMixed;
    AddRecord(towards, kOnScreenSpotLights, 1.0f);
    AddRecord(away, kOnScreenSpotLights, 1.0f);

    // The lightmapped renderer loses light 0 on both paths, the probe-lit one on path 1 alone.
    // Index 2, the spot looking away, is in no list.
    struct Case
    {
        int renderPath;
        std::vector<std::vector<int32_t>> expected;
    } cases[] = {
        {0, {{0, 1}, {1}, {0, 1}}},
        {1, {{0, 1}, {1}, {1}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Cull(c.renderPath, true)) << "path " << c.renderPath;
    EXPECT_FALSE(nodes[0].hasOffscreenLights);
}

TEST_F(CameraPerObjectLights, ListsAreTheSameWhateverTheJobSplit)
{
    std::vector<std::unique_ptr<LitTestRenderer>> renderers;
    for (int i = 0; i < 300; ++i)
    {
        renderers.push_back(std::make_unique<LitTestRenderer>(i % 4));
        // Twenty columns by fifteen rows, one unit apart: x from -10 to 9 and z from -7 to 7.
        AddNode(*renderers.back(), Vector3f(float(i % 20) - 10.0f, 0.0f, float(i / 20) - 7.0f));
    }
    for (int i = 0; i < 6; ++i)
    {
        Light& light = Place(kLightPoint, Vector3f(float(i * 4 - 10), 0.0f, float(i * 2 - 6)), 4.0f + float(i));
        // Light i skips layer i % 4, and neighbours in a row differ in layer, so lists change from
        // node to node and a result written to the wrong place would show.
        light.SetCullingMask(~(1u << (i % 4)));
        AddRecord(light, i < 3 ? kOnScreenPointLights : kOffScreenPointLights, 1.0f + float(i)).cullingMask =
            light.GetCullingMask();
    }
    const std::vector<std::vector<int32_t>> inline0 = Cull();
    for (int workers : {0, 1, 4})
    {
        ScopedWorkers scoped(workers);
        EXPECT_EQ(inline0, Cull()) << workers << " workers";
    }
    size_t lit = 0;
    for (const std::vector<int32_t>& list : inline0)
        lit += list.empty() ? 0 : 1;
    // Guards against lists that agree merely because they are empty.
    EXPECT_GT(lit, 50u);
}
}  // namespace

namespace
{
TEST_F(CameraPerObjectLights, ALightDestroyedAfterSelectionIsNeverReadAgain)
{
    Light& sun = Place(kLightDirectional, Vector3f(0, 0, 0), 10.0f, 0.5f);
    sun.GetShadows().m_Type = 1;
    Light& lamp = Place(kLightSpot, Vector3f(0.0f, 0.0f, 5.0f), 10.0f);
    lamp.SetSpotAngle(60.0f);
    lamp.RecalculateDerivedData();
    // The records now point at lights that are about to go, so the culling has to work from the
    // values copied into them.
    active = Select();
    ASSERT_EQ(2u, active.lights.size());
    // A script destroys both lights in a will-render callback, before the
    // per-renderer lists are made.
    for (int id : m_Objects)
        if (Object* object = Object::IDToPointer(id))
            DestroyObjectHighLevel(object);
    m_Objects.clear();
    LitTestRenderer renderer;
    AddNode(renderer, Vector3f(0.0f, 0.0f, 8.0f));
    EXPECT_EQ((std::vector<std::vector<int32_t>>{{0, 1}}), Cull());
    // Luminance 0.5 times the shadow factor of 16 gives 8, which puts the sun ahead of the lamp.
    EXPECT_NEAR(0.5f * 16.0f, entries[0].importance, 1e-5f);
}
}  // namespace
