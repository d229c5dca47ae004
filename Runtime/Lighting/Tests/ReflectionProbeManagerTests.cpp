#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/IQualityOptions.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Tests/RenderTargetTestDevice.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbeCapture.h"
#include "Runtime/Lighting/ReflectionProbeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Startup/ITerrainManager.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
class ProbeManagerTestDevice final : public RenderTargetTestDevice
{
public:
    int GetDefaultRenderTextureFormat() override { return kRTFormatARGB32; }
    int GetDefaultHDRRenderTextureFormat() override { return kRTFormatARGBHalf; }
};

class SwitchableQuality final : public IQualityOptions
{
public:
    bool GetSoftVegetation() override { return false; }
    int GetShadowResolution() override { return 0; }
    int GetAntiAliasing() override { return 0; }
    bool GetSoftParticles() override { return false; }
    ShadowQuality GetShadowQuality() override
    {
        ShadowQuality quality;
        quality.distance = shadowDistance;
        return quality;
    }
    bool GetRealtimeReflectionProbes() override { return realtime; }
    void SetShadowDistance(float distance) override { shadowDistance = distance; }
    bool realtime = true;
    float shadowDistance = 40.0f;
};

AABB Box(const Vector3f& centre, const Vector3f& extent)
{
    AABB box;
    box.m_Center = centre;
    box.m_Extent = extent;
    return box;
}

class LightingReflectionProbeManager : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureEngineClassesInitialized();
        m_Caps = GetGraphicsCaps();
        GetGraphicsCaps().hasRenderTextures = true;
        GetGraphicsCaps().hasMipMappedRenderTextures = true;
        GetGraphicsCaps().hasRenderToCubemap = true;
        GetGraphicsCaps().maxRenderTextureSize = 256;
        GetGraphicsCaps().maxCubeMapSize = 256;
        GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGB32] = true;
        GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGBHalf] = true;
        ClearLogOnceRegistry();
    }
    void TearDown() override
    {
        for (Vantu::GameObject* object : m_Objects)
            DestroyObjectHighLevel(object);
        GetReflectionProbeManager().Rebuild();
        GetGraphicsCaps() = m_Caps;
    }
    ReflectionProbe* MakeProbe(const Vector3f& position, const Vector3f& size, int importance = 1)
    {
        Vantu::GameObject* object = CreateGameObject("Probe", "Transform", "ReflectionProbe", nullptr);
        m_Objects.push_back(object);
        object->GetTransform()->SetPosition(position);
        ReflectionProbe* probe =
            static_cast<ReflectionProbe*>(object->GetComponentExactClassID(ClassID(ReflectionProbe)));
        probe->SetBoxSize(size);
        probe->SetImportance(importance);
        return probe;
    }
    ReflectionProbe* MakeRealtimeProbe(int refreshMode, int slicing)
    {
        ReflectionProbe* probe = MakeProbe(Vector3f(0, 0, 0), Vector3f(4, 4, 4));
        probe->SetMode(ReflectionProbe::kModeRealtime);
        probe->SetRefreshMode(refreshMode);
        probe->SetTimeSlicingMode(slicing);
        probe->SetResolution(8);
        probe->SetHDR(false);
        return probe;
    }
    // The frames run until the probe's capture is published; -1 past the limit.
    static int FramesToPublish(ReflectionProbe& probe, int limit = 20)
    {
        for (int frame = 1; frame <= limit; ++frame)
        {
            GetReflectionProbeManager().Update();
            if (probe.IsRealtimeTextureValid())
                return frame;
        }
        return -1;
    }
    ReflectionProbeBlendSet Blend(const AABB& bounds, int usage, Transform* anchor = nullptr)
    {
        ReflectionProbeManager& manager = GetReflectionProbeManager();
        manager.Rebuild();
        ReflectionProbeBlendSet set;
        manager.ComputeBlendSet(bounds, anchor, usage, set);
        return set;
    }
    static Vector3f PositionOf(const ReflectionProbe& probe)
    {
        return probe.GetGameObject()->GetTransform()->GetPosition();
    }

    ProbeManagerTestDevice m_Device;
    ScopedTextureDevice m_DeviceScope{m_Device};
    SwitchableQuality m_Quality;
    ScopedModuleInterface<IQualityOptions> m_QualityScope{&m_Quality};
    GraphicsCaps m_Caps;
    std::vector<Vantu::GameObject*> m_Objects;
};
}  // namespace

// Both default entries are the default reflection over an unbounded box;
// without overlapping probes a renderer gets that set with weight 1.
TEST_F(LightingReflectionProbeManager, WithoutOverlapARendererGetsTheDefaultSet)
{
    MakeProbe(Vector3f(20, 0, 0), Vector3f(2, 2, 2));
    const ReflectionProbeBlendSet set = Blend(Box(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), 1);
    EXPECT_FLOAT_EQ(set.weight, 1.0f);
    for (const ReflectionProbeEntry& entry : set.entries)
    {
        EXPECT_EQ(entry.boxCenter, Vector3f(0, 0, 0));
        EXPECT_TRUE(std::isinf(entry.boxExtent.x) && entry.boxExtent.x > 0);
        EXPECT_EQ(entry.textureID, uint64_t(GetBlackCubeTextureID()));
        EXPECT_EQ(entry.boxProjection, 0.0f);
    }
    EXPECT_FLOAT_EQ(GetReflectionProbeManager().GetDefaultBlendSet().weight, 0.0f);
}

// Crafted layouts against weights worked out by hand.
TEST_F(LightingReflectionProbeManager, BlendSetsFollowImportanceVolumeAndDistance)
{
    struct ProbeLayout
    {
        Vector3f position, size;
        int importance;
    };
    struct Case
    {
        const char* name;
        std::vector<ProbeLayout> probes;
        AABB bounds;
        int usage;
        int first, second;  // probe indices; -1 the default reflection
        float weight;
    } cases[] = {
        // The outer box sorts first (larger volume); the inner one's weight
        // is its share, 8 of 64.
        {"nested",
         {{{0, 0, 0}, {2, 2, 2}, 1}, {{0, 0, 0}, {10, 10, 10}, 1}},
         Box({0, 0, 0}, {2, 2, 2}),
         1,
         1,
         0,
         1.0f - 8.0f / 64.0f},
        // Higher importance wins over a larger volume: its share of the bounds.
        {"importance",
         {{{0, 0, 0}, {2, 2, 2}, 2}, {{0, 0, 0}, {10, 10, 10}, 1}},
         Box({0, 0, 0}, {2, 2, 2}),
         1,
         0,
         1,
         8.0f / 64.0f},
        // A quarter of the volume: with usage 2 the default fills the rest.
        {"quarter usage 2", {{{1, 0, 0}, {1, 4, 4}, 1}}, Box({0, 0, 0}, {1, 1, 1}), 2, 0, -1, 0.25f},
        {"quarter usage 1", {{{1, 0, 0}, {1, 4, 4}, 1}}, Box({0, 0, 0}, {1, 1, 1}), 1, 0, -1, 1.0f},
        // Touching boxes overlap with the least volume.
        {"touching", {{{2, 0, 0}, {2, 2, 2}, 1}}, Box({0, 0, 0}, {1, 1, 1}), 2, 0, -1, 0.00001f / 8.0f},
        {"touching below", {{{0, -2, 0}, {2, 2, 2}, 1}}, Box({0, 0, 0}, {1, 1, 1}), 2, 0, -1, 0.00001f / 8.0f},
        // Volumes 1 and 0.999 count as equal: the nearer centre sorts first
        // although its volume is smaller; it lies inside the other box.
        {"tolerance",
         {{{4, 0, 0}, {10, 10, 10}, 1}, {{0.5f, 0, 0}, {1.998f, 10, 10}, 1}},
         Box({0, 0, 0}, {0.5f, 0.5f, 0.5f}),
         1,
         1,
         0,
         0.999f},
        // 1 and 0.99 do not: the larger volume first.
        {"beyond tolerance",
         {{{4, 0, 0}, {10, 10, 10}, 1}, {{0.5f, 0, 0}, {1.98f, 10, 10}, 1}},
         Box({0, 0, 0}, {0.5f, 0.5f, 0.5f}),
         1,
         0,
         1,
         1.0f - 0.99f},
        // One probe only with usage 3.
        {"usage 3",
         {{{0, 0, 0}, {2, 2, 2}, 1}, {{0, 0, 0}, {10, 10, 10}, 1}},
         Box({0, 0, 0}, {2, 2, 2}),
         3,
         1,
         0,
         1.0f},
    };
    for (const Case& c : cases)
    {
        std::vector<ReflectionProbe*> made;
        for (const ProbeLayout& layout : c.probes)
            made.push_back(MakeProbe(layout.position, layout.size, layout.importance));
        const ReflectionProbeBlendSet set = Blend(c.bounds, c.usage);
        EXPECT_NEAR(set.weight, c.weight, std::max(1e-9f, c.weight * 1e-5f)) << c.name;
        const int want[2] = {c.first, c.second};
        for (int k = 0; k < 2; ++k)
        {
            if (want[k] < 0)
                EXPECT_TRUE(std::isinf(set.entries[k].boxExtent.x)) << c.name << " entry " << k;
            else
                EXPECT_EQ(set.entries[k].position, PositionOf(*made[size_t(want[k])])) << c.name << " entry " << k;
        }
        for (Vantu::GameObject* object : m_Objects)
            DestroyObjectHighLevel(object);
        m_Objects.clear();
    }
}

// An anchor carrying a listed cube probe makes it the only probe, even with
// the renderer outside its box; another anchor moves the bounds' centre.
TEST_F(LightingReflectionProbeManager, AnAnchorProbeIsTakenAloneAndOtherAnchorsMoveTheBounds)
{
    ReflectionProbe* anchored = MakeProbe(Vector3f(50, 0, 0), Vector3f(2, 2, 2));
    ReflectionProbe* local = MakeProbe(Vector3f(0, 0, 0), Vector3f(4, 4, 4));
    const AABB bounds = Box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    ReflectionProbeBlendSet set = Blend(bounds, 1, anchored->GetGameObject()->GetTransform());
    EXPECT_FLOAT_EQ(set.weight, 1.0f);
    EXPECT_EQ(set.entries[0].position, Vector3f(50, 0, 0));
    EXPECT_TRUE(std::isinf(set.entries[1].boxExtent.x));

    Vantu::GameObject* empty = CreateGameObject("Anchor", "Transform", nullptr);
    m_Objects.push_back(empty);
    empty->GetTransform()->SetPosition(Vector3f(50, 0, 0));
    set = Blend(bounds, 1, empty->GetTransform());
    EXPECT_EQ(set.entries[0].position, Vector3f(50, 0, 0));
    EXPECT_TRUE(std::isinf(set.entries[1].boxExtent.x));
    EXPECT_EQ(Blend(bounds, 1).entries[0].position, PositionOf(*local));
}

namespace
{
// The terrain module as the probe look-up sees it: the one terrain's bounds,
// or no answer.
class BoundsOnlyTerrains final : public ITerrainManager
{
public:
    void* GetPhysicsHeightField(Heightmap&) override { return nullptr; }
    Vector3f GetHeightmapSize(const Heightmap&) override;
    bool GetInterpolatedHeight(const Object*, const Vector3f&, const Vector3f&, float&) override { return false; }
    void AddTerrain(Terrain&) override {}
    void RemoveTerrain(Terrain&) override {}
    Terrain* GetActiveTerrain() override { return nullptr; }
    bool GetTerrainBoundsForReflections(Object& terrain, AABB& bounds) override
    {
        asked = terrain.GetInstanceID();
        if (answers)
            bounds = terrainBounds;
        return answers;
    }
    bool answers = true;
    AABB terrainBounds{};
    int asked = 0;
};
Vector3f BoundsOnlyTerrains::GetHeightmapSize(const Heightmap&)
{
    return Vector3f(0, 0, 0);
}
}  // namespace

// A terrain anchor lends its terrain's whole bounds; without an answer from
// the terrain module it moves the bounds to its position like any anchor.
TEST_F(LightingReflectionProbeManager, ATerrainAnchorLendsTheTerrainsBounds)
{
    BoundsOnlyTerrains terrains;
    ScopedModuleInterface<ITerrainManager> registered(&terrains);
    ReflectionProbe* far = MakeProbe(Vector3f(50, 0, 0), Vector3f(4, 4, 4));
    ReflectionProbe* near = MakeProbe(Vector3f(-50, 0, 0), Vector3f(4, 4, 4));
    Vantu::GameObject* ground = CreateGameObject("Ground", "Transform", "Terrain", nullptr);
    ASSERT_NE(ground, nullptr);
    m_Objects.push_back(ground);
    ground->GetTransform()->SetPosition(Vector3f(-50, 0, 0));
    terrains.terrainBounds = Box(Vector3f(50, 0, 0), Vector3f(10, 10, 10));
    const AABB bounds = Box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));

    ReflectionProbeBlendSet set = Blend(bounds, 1, ground->GetTransform());
    EXPECT_EQ(terrains.asked, ground->GetComponentExactClassID(ClassID(Terrain))->GetInstanceID());
    EXPECT_EQ(set.entries[0].position, PositionOf(*far));
    EXPECT_FLOAT_EQ(set.weight, 1.0f);

    terrains.answers = false;
    set = Blend(bounds, 1, ground->GetTransform());
    EXPECT_EQ(set.entries[0].position, PositionOf(*near));
}

// Box projection grows an entry's box by the renderer's bounds.
TEST_F(LightingReflectionProbeManager, BoxProjectionUnitesTheBoxWithTheBounds)
{
    ReflectionProbe* probe = MakeProbe(Vector3f(0, 0, 0), Vector3f(2, 2, 2));
    probe->SetBoxProjection(true);
    ReflectionProbeBlendSet set = Blend(Box(Vector3f(1.5f, 0, 0), Vector3f(1, 1, 1)), 1);
    EXPECT_EQ(set.entries[0].boxCenter, Vector3f(0.75f, 0, 0));
    EXPECT_EQ(set.entries[0].boxExtent, Vector3f(1.75f, 1, 1));
    EXPECT_EQ(set.entries[0].boxProjection, 1.0f);
    probe->SetBoxProjection(false);
    set = Blend(Box(Vector3f(1.5f, 0, 0), Vector3f(1, 1, 1)), 1);
    EXPECT_EQ(set.entries[0].boxExtent, Vector3f(1, 1, 1));
}

// Random layouts, with probes beyond the on-stack candidate count too:
// every entry comes from a probe or the default and the weight stays in
// [0, 1] (AddressSanitizer catches a read outside the candidates).
TEST_F(LightingReflectionProbeManager, RandomLayoutsStayWithinTheCandidates)
{
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> coordinate(-5.0f, 5.0f), size(0.1f, 6.0f);
    std::uniform_int_distribution<int> importance(0, 2);
    for (int i = 0; i < 80; ++i)
        MakeProbe(Vector3f(coordinate(random), coordinate(random), coordinate(random)),
                  Vector3f(size(random), size(random), size(random)), importance(random));
    ReflectionProbeManager& manager = GetReflectionProbeManager();
    manager.Rebuild();
    for (int i = 0; i < 500; ++i)
    {
        const AABB bounds = Box(Vector3f(coordinate(random), coordinate(random), coordinate(random)),
                                Vector3f(size(random), size(random), size(random)) * 0.5f);
        ReflectionProbeBlendSet set;
        manager.ComputeBlendSet(bounds, nullptr, 1 + i % 2, set);
        ASSERT_GE(set.weight, 0.0f);
        ASSERT_LE(set.weight, 1.0f + 1e-6f);
        for (const ReflectionProbeEntry& entry : set.entries)
        {
            bool known = std::isinf(entry.boxExtent.x);
            for (const CubeProbeEntry& cube : manager.GetCubeEntries())
                known = known || cube.position == entry.position;
            ASSERT_TRUE(known);
        }
    }
}

// Frames from the request to the published capture, one time-sliced step a
// frame: all faces at once 3, face by face 8, no slicing 1.
TEST_F(LightingReflectionProbeManager, TimeSlicingSetsTheFramesToPublish)
{
    struct Case
    {
        int slicing, frames;
    } cases[] = {{0, 3}, {1, 8}, {2, 1}};
    for (const Case& c : cases)
    {
        ReflectionProbe* probe = MakeRealtimeProbe(ReflectionProbe::kRefreshEveryFrame, c.slicing);
        EXPECT_EQ(FramesToPublish(*probe), c.frames) << c.slicing;
        EXPECT_NE(probe->GetRealtimeTexture(), nullptr);
        EXPECT_EQ(probe->GetTexture(), probe->GetRealtimeTexture());
        DestroyObjectHighLevel(probe->GetGameObject());
        m_Objects.clear();
        EXPECT_TRUE(GetReflectionProbeManager().GetSlicedSteps().empty());
    }
}

// Two every-frame probes share the one step a frame: their captures take
// turns in request order.
TEST_F(LightingReflectionProbeManager, TwoProbesInterleaveTheirCaptures)
{
    ReflectionProbe* a = MakeRealtimeProbe(ReflectionProbe::kRefreshEveryFrame, 0);
    ReflectionProbe* b = MakeRealtimeProbe(ReflectionProbe::kRefreshEveryFrame, 0);
    std::vector<int> published;
    std::vector<ProbeCaptureTargets*> borrowed;
    ReflectionProbeManager& manager = GetReflectionProbeManager();
    for (int frame = 1; frame <= 9; ++frame)
    {
        const bool aPending = a->IsCapturePending(), bPending = b->IsCapturePending();
        manager.Update();
        if (aPending && !a->IsCapturePending())
            published.push_back(frame);
        if (bPending && !b->IsCapturePending())
            published.push_back(-frame);
        for (ReflectionProbe* probe : {a, b})
        {
            if (probe->GetCaptureTargets() != nullptr)
                borrowed.push_back(probe->GetCaptureTargets());
        }
    }
    EXPECT_EQ(published, (std::vector<int>{3, -6, 9}));
    // Both use one pool record: each is freed before the next borrows it.
    ASSERT_FALSE(borrowed.empty());
    for (ProbeCaptureTargets* targets : borrowed)
        EXPECT_EQ(targets, borrowed[0]);
}

// Refresh 0 captures once at load, 1 again after each capture, 2 never; a
// probe not listed at load gets no capture once it is listed.
TEST_F(LightingReflectionProbeManager, RefreshModesDecideWhenProbesAreCaptured)
{
    ReflectionProbeManager& manager = GetReflectionProbeManager();
    struct Case
    {
        int refreshMode;
        bool wantFirst, wantAgain;
    } cases[] = {{0, true, false}, {1, true, true}, {2, false, false}};
    for (const Case& c : cases)
    {
        ReflectionProbe* probe = MakeRealtimeProbe(c.refreshMode, 1);
        probe->OnAfterLoad(0);
        bool first = FramesToPublish(*probe, 8) > 0;
        EXPECT_EQ(first, c.wantFirst) << c.refreshMode;
        probe->SetRealtimeTextureValid(false);
        EXPECT_EQ(FramesToPublish(*probe, 10) > 0, c.wantAgain) << c.refreshMode;
        DestroyObjectHighLevel(probe->GetGameObject());
        m_Objects.clear();
    }

    // A second whole-capture request while one is queued is dropped.
    ReflectionProbe* twice = MakeRealtimeProbe(ReflectionProbe::kRefreshViaScripting, 0);
    manager.RefreshNow(*twice);
    manager.RefreshNow(*twice);
    EXPECT_EQ(manager.GetImmediateSteps().size(), 1u);
    twice->SetEnabled(false);

    ReflectionProbe* late = MakeRealtimeProbe(ReflectionProbe::kRefreshOnAwake, 0);
    late->SetEnabled(false);
    late->OnAfterLoad(0);
    EXPECT_FALSE(manager.IsRegistered(*late));
    late->SetEnabled(true);
    EXPECT_TRUE(manager.IsRegistered(*late));
    EXPECT_EQ(FramesToPublish(*late, 5), -1);
    // A script's request captures it in the next frame.
    manager.RefreshNow(*late);
    EXPECT_EQ(FramesToPublish(*late, 1), 1);
}

// Disabling a probe mid-capture drops its steps, texture and targets;
// enabled again it is captured afresh from its next request.
TEST_F(LightingReflectionProbeManager, DisablingMidCaptureStartsAfresh)
{
    ReflectionProbeManager& manager = GetReflectionProbeManager();
    ReflectionProbe* probe = MakeRealtimeProbe(ReflectionProbe::kRefreshEveryFrame, 1);
    ReflectionProbe* other = MakeRealtimeProbe(ReflectionProbe::kRefreshViaScripting, 0);
    for (int frame = 0; frame < 3; ++frame)
        manager.Update();
    ASSERT_NE(probe->GetCaptureTargets(), nullptr);
    manager.RequestCapture(*other);
    probe->SetEnabled(false);
    EXPECT_FALSE(manager.IsRegistered(*probe));
    EXPECT_FALSE(probe->IsCapturePending());
    EXPECT_EQ(probe->GetCaptureTargets(), nullptr);
    EXPECT_EQ(probe->GetArrayIndex(), -1);
    // The other probe's steps stay, in order.
    ASSERT_EQ(manager.GetSlicedSteps().size(), 3u);
    for (const ProbeCaptureStep& step : manager.GetSlicedSteps())
        EXPECT_EQ(step.probe, other);
    EXPECT_TRUE(manager.GetTargetPool()[0]->free);
    other->SetEnabled(false);

    probe->SetEnabled(true);
    EXPECT_EQ(FramesToPublish(*probe), 8);

    // Removal moves the last probe into the removed one's place.
    ReflectionProbe* third = MakeRealtimeProbe(ReflectionProbe::kRefreshViaScripting, 0);
    ReflectionProbe* fourth = MakeRealtimeProbe(ReflectionProbe::kRefreshViaScripting, 0);
    ASSERT_EQ(manager.GetProbes(), (std::vector<ReflectionProbe*>{probe, third, fourth}));
    probe->SetEnabled(false);
    EXPECT_EQ(manager.GetProbes(), (std::vector<ReflectionProbe*>{fourth, third}));
}

// With the quality level's switch off nothing runs and pending probes stay
// pending; switched on, the queue resumes where it was.
TEST_F(LightingReflectionProbeManager, TheQualitySwitchHoldsTheQueue)
{
    ReflectionProbeManager& manager = GetReflectionProbeManager();
    ReflectionProbe* probe = MakeRealtimeProbe(ReflectionProbe::kRefreshEveryFrame, 0);
    m_Quality.realtime = false;
    for (int frame = 0; frame < 5; ++frame)
        manager.Update();
    EXPECT_EQ(manager.GetLastRealtimeSetting(), 0);
    EXPECT_TRUE(probe->IsCapturePending());
    EXPECT_EQ(manager.GetSlicedSteps().size(), 3u);
    EXPECT_FALSE(probe->IsRealtimeTextureValid());
    m_Quality.realtime = true;
    EXPECT_EQ(FramesToPublish(*probe), 3);
    EXPECT_EQ(manager.GetLastRealtimeSetting(), 1);
}

// Capture textures beyond the device's limit: one error, the steps dropped,
// the pending flag cleared and the probe still presenting what it did.
TEST_F(LightingReflectionProbeManager, AnOversizedProbeIsRefused)
{
    ReflectionProbeManager& manager = GetReflectionProbeManager();
    ReflectionProbe* probe = MakeRealtimeProbe(ReflectionProbe::kRefreshViaScripting, 0);
    manager.RefreshNow(*probe);
    ASSERT_EQ(FramesToPublish(*probe, 1), 1);
    RenderTexture* presented = probe->GetRealtimeTexture();
    const size_t poolSize = manager.GetTargetPool().size();
    probe->SetResolution(4096);
    manager.RequestCapture(*probe);
    EXPECT_EQ(manager.GetSlicedSteps().size(), 3u);
    BaseClassesLogCapture errors;
    manager.Update();
    EXPECT_EQ(errors.Errors(), std::vector<std::string>{
                                   "Reflection probe resolution 4096 is beyond the device's render texture limit 256"});
    EXPECT_TRUE(manager.GetSlicedSteps().empty());
    EXPECT_FALSE(probe->IsCapturePending());
    EXPECT_EQ(probe->GetTexture(), presented);
    EXPECT_EQ(manager.GetTargetPool().size(), poolSize);
    for (int frame = 0; frame < 3; ++frame)
        manager.Update();
    EXPECT_EQ(errors.Errors().size(), 1u);
}

// Pool records are shared by settings: the same type, resolution and HDR
// reuse a free one; a change of any makes another.
TEST_F(LightingReflectionProbeManager, CaptureTargetsArePooledBySettings)
{
    ReflectionProbeManager& manager = GetReflectionProbeManager();
    ReflectionProbe* a = MakeRealtimeProbe(ReflectionProbe::kRefreshViaScripting, 0);
    ReflectionProbe* b = MakeRealtimeProbe(ReflectionProbe::kRefreshViaScripting, 0);
    ProbeCaptureTargets* first = manager.AcquireCaptureTargets(*a);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->primary->GetWidth(), 8);
    EXPECT_EQ(first->primary->GetDimension(), kTextureDimensionCube);
    EXPECT_EQ(first->primary->GetColorFormat(), kRTFormatARGB32);
    EXPECT_TRUE(first->primary->GetMipMap());
    EXPECT_NE(first->secondary, first->primary);
    ProbeCaptureTargets* second = manager.AcquireCaptureTargets(*b);
    EXPECT_NE(second, first);
    manager.ReleaseCaptureTargets(*first);
    EXPECT_EQ(manager.AcquireCaptureTargets(*b), first);
    manager.ReleaseCaptureTargets(*first);
    manager.ReleaseCaptureTargets(*second);

    const Hash128 base = ComputeCaptureSettingsHash(*a);
    b->SetHDR(true);
    EXPECT_NE(ComputeCaptureSettingsHash(*b), base);
    b->SetHDR(false);
    b->SetResolution(16);
    EXPECT_NE(ComputeCaptureSettingsHash(*b), base);
    b->SetResolution(8);
    b->SetType(ReflectionProbe::kTypeCard);
    EXPECT_NE(ComputeCaptureSettingsHash(*b), base);
    b->SetType(ReflectionProbe::kTypeCube);
    EXPECT_EQ(ComputeCaptureSettingsHash(*b), base);
}

TEST_F(LightingReflectionProbeManager, RoughnessLodsFollowTheTable)
{
    struct Case
    {
        int size, level;
        float lod;
    } cases[] = {
        {128, 1, 2.728f}, {128, 2, 4.222f}, {128, 3, 5.122f}, {128, 4, 5.728f}, {128, 5, 6.207f},
        {128, 6, 6.587f}, {128, 7, 7.0f},   {256, 7, 7.637f}, {256, 8, 7.0f},   {2, 1, 7.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ComputeRoughnessLod(c.level, c.size), c.lod, 0.0005f) << c.size << " level " << c.level;
}

// Either capability flag clears each face (colour only) before its quad;
// without them the faces are drawn straight away.
TEST_F(LightingReflectionProbeManager, CapabilityFlagsClearEachFaceFirst)
{
    ReflectionProbe* probe = MakeRealtimeProbe(ReflectionProbe::kRefreshViaScripting, 0);
    ProbeCaptureTargets* targets = GetReflectionProbeManager().AcquireCaptureTargets(*probe);
    ASSERT_NE(targets, nullptr);
    struct Case
    {
        bool first, second;
        size_t clears;
    } cases[] = {{false, false, 0}, {true, false, 6 * 4}, {false, true, 6 * 4}};
    for (const Case& c : cases)
    {
        GetGraphicsCaps().cubeFaceDrawNeedsClear = c.first;
        GetGraphicsCaps().mipTargetDrawNeedsClear = c.second;
        m_Device.calls.clear();
        // Every mip of an 8-sized cube: 4 levels of 6 faces.
        CubeBlend(targets->primary, targets->primary, targets->secondary, 1.0f);
        EXPECT_EQ(size_t(std::count(m_Device.calls.begin(), m_Device.calls.end(), "Clear 1")), c.clears)
            << c.first << c.second;
    }
    GetReflectionProbeManager().ReleaseCaptureTargets(*targets);
}
