#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/OcclusionKit/OcclusionKit.h"

namespace
{
using OcclusionKit::Box;

// A camera at the origin looking down -z: 90 degrees, near 0.1, far 100.
OcclusionKit::Camera LookDownNegativeZ()
{
    OcclusionKit::Camera camera;
    const float n = 0.1f, f = 100.0f;
    float m[16] = {};
    m[0] = 1.0f;
    m[5] = 1.0f;
    m[10] = -(f + n) / (f - n);
    m[11] = -1.0f;
    m[14] = -2.0f * f * n / (f - n);
    std::memcpy(camera.worldToClip, m, sizeof m);
    camera.position[0] = camera.position[1] = camera.position[2] = 0.0f;
    return camera;
}

struct Blocks
{
    void* memory = std::aligned_alloc(16, 1 << 20);
    std::vector<uint8_t> work = std::vector<uint8_t>(OcclusionKit::kQueryWorkAreaSize);
    std::vector<int32_t> objects = std::vector<int32_t>(64), clusters = std::vector<int32_t>(64);
    void* buffer = std::aligned_alloc(16, OcclusionKit::kOcclusionBufferSize);
    ~Blocks()
    {
        std::free(memory);
        std::free(buffer);
    }
    OcclusionKit::Visibility Visibility()
    {
        OcclusionKit::Visibility v;
        v.objects = objects.data();
        v.objectCapacity = int32_t(objects.size());
        v.clusters = clusters.data();
        v.clusterCapacity = int32_t(clusters.size());
        v.occlusionBuffer = buffer;
        return v;
    }
};

// Three clusters in a row along -z: the camera's, one behind a door and one
// behind a link; a wall occluder at z = -5 with a hole nowhere.
OcclusionKit::DataSetDescription Corridor(bool closedSetSeesThird)
{
    OcclusionKit::DataSetDescription d;
    for (uint32_t c = 0; c < 3; ++c)
    {
        const float z0 = -10.0f * float(c + 1), z1 = -10.0f * float(c) + 1.0f;
        d.cells.push_back({{{-10, -10, z0}, {10, 10, z1}}, c});
        d.clusters.push_back({{{-10, -10, z0}, {10, 10, z1}}, c, 1});
        d.objects.push_back({{{-0.5f, -0.5f, -10.0f * float(c) - 8.0f}, {0.5f, 0.5f, -10.0f * float(c) - 7.0f}}, c});
        d.clusterObjects.push_back(c);
    }
    d.visibleClusters = {7u, 7u, 7u};
    d.visibleClustersDoorsClosed = {closedSetSeesThird ? 5u : 1u, 3u, 6u};
    d.portals.push_back({{{-1, -1, -10.1f}, {1, 1, -9.9f}}, {0, 1}, 3});
    d.portals.push_back({{{-1, -1, -20.1f}, {1, 1, -19.9f}}, {1, 2}, OcclusionKit::kLinkUserIndex});
    return d;
}

std::vector<int> Query(Blocks& blocks, const std::vector<uint8_t>& bytes, const uint8_t* states, uint32_t flags,
                       const OcclusionKit::Camera& camera = LookDownNegativeZ())
{
    OcclusionKit::Status status;
    std::string error;
    OcclusionKit::DataSet* data = OcclusionKit::LoadDataSet(blocks.memory, bytes.data(), bytes.size(), status, error);
    EXPECT_NE(data, nullptr) << error;
    OcclusionKit::Query query;
    query.data = data;
    query.portalStates = states;
    query.workArea = blocks.work.data();
    OcclusionKit::Visibility visibility = blocks.Visibility();
    EXPECT_EQ(OcclusionKit::QueryPortalVisibility(query, flags, visibility, camera, 0, 1), OcclusionKit::kStatusOK);
    return std::vector<int>(visibility.objects, visibility.objects + visibility.objectCount);
}

TEST(OcclusionKit, FloodStopsAtClosedDoorsAndLinksFollowTheClosedDoorVisibility)
{
    Blocks blocks;
    const std::vector<uint8_t> bytes = OcclusionKit::WriteDataSet(Corridor(false));
    const uint8_t open[2] = {1, 0}, closed[2] = {0, 0};
    EXPECT_EQ(Query(blocks, bytes, open, 0), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Query(blocks, bytes, nullptr, 0), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Query(blocks, bytes, closed, 0), (std::vector<int>{0}));
    // A link alone never walks around a closed door, but the closed-door set
    // says what the camera's cluster sees without it.
    const std::vector<uint8_t> seesThird = OcclusionKit::WriteDataSet(Corridor(true));
    EXPECT_EQ(Query(blocks, seesThird, closed, 0), (std::vector<int>{0}));
}

TEST(OcclusionKit, SpanningObjectsAndOccludersFollowTheReachedClusters)
{
    Blocks blocks;
    const uint8_t closed[2] = {0, 0};
    OcclusionKit::DataSetDescription d = Corridor(false);
    // Across the closed door (clusters 0 and 1), behind it (1 and 2), and
    // beside the cells, where no cluster holds it.
    d.objects.push_back({{{8, -0.5f, -12}, {9, 0.5f, -8.5f}}, 3});
    d.objects.push_back({{{-0.5f, -0.5f, -25}, {0.5f, 0.5f, -15}}, 4});
    d.objects.push_back({{{13, -0.5f, -16}, {14, 0.5f, -15}}, 5});
    d.spanning = {3, 4, 5};
    d.spanningClusters = {{0, 1}, {1, 2}, {}};
    EXPECT_EQ(Query(blocks, OcclusionKit::WriteDataSet(d), closed, 0), (std::vector<int>{0, 3, 5}))
        << "what meets a reached cluster or none stays, what lies wholly behind the door goes";
    EXPECT_EQ(Query(blocks, OcclusionKit::WriteDataSet(d), nullptr, 0), (std::vector<int>{0, 1, 2, 3, 4, 5}));

    // A wall in front of cluster 0's crate (and beside the others) hides it
    // only when it is listed under a reached cluster or outside them all.
    d.occluders.push_back({{-4, -4, -5.2f}, {4, 4, -5.0f}});
    const struct
    {
        std::vector<std::vector<uint32_t>> lists;
        std::vector<int> visible;
    } cases[] = {
        {{{}, {0}, {}, {}}, {0, 3, 5}},
        {{{0}, {0}, {}, {}}, {3, 5}},
        {{{}, {}, {}, {0}}, {3, 5}},
    };
    for (const auto& c : cases)
    {
        d.clusterOccluders = c.lists;
        EXPECT_EQ(Query(blocks, OcclusionKit::WriteDataSet(d), closed, OcclusionKit::kQueryUseOccluders), c.visible);
    }
}

TEST(OcclusionKit, DepthBufferHidesOnlyWhatAWholeCoverHides)
{
    Blocks blocks;
    OcclusionKit::DataSetDescription d = Corridor(false);
    // A wall across the view at z = -5, 8 wide: it covers the first cluster's
    // crate at z -7..-8 but not a crate beside it or in front of it.
    d.occluders.push_back({{-4, -4, -5.2f}, {4, 4, -5.0f}});
    d.objects.push_back({{{5.0f, -0.5f, -8}, {7.0f, 0.5f, -7}}, 3});
    d.objects.push_back({{{-0.5f, -0.5f, -4}, {0.5f, 0.5f, -3}}, 4});
    d.objects.push_back({{{-4, -4, -5.2f}, {4, 4, -5.0f}}, 5});
    d.spanning = {3, 4, 5};
    const std::vector<int> visible =
        Query(blocks, OcclusionKit::WriteDataSet(d), nullptr, OcclusionKit::kQueryUseOccluders);
    EXPECT_EQ(visible, (std::vector<int>{3, 4, 5})) << "the crates behind the wall are hidden, the wall itself is not";
    // An occluder reaching far off screen below and to the left, whose
    // face's edges meet the rows at positions no int holds.
    d.occluders.push_back({{-0x1p66f, -4, -0x1.4ccccc0p66f}, {-4, -0x1.effffe0p0f, -0x1.b3fffe0p1f}});
    EXPECT_EQ(Query(blocks, OcclusionKit::WriteDataSet(d), nullptr, OcclusionKit::kQueryUseOccluders), visible);

    // Boxes behind the camera are not seen; boxes reaching behind it may be.
    EXPECT_FALSE(OcclusionKit::IsBoxVisible(blocks.buffer, Box{{-1, -1, 2}, {1, 1, 3}}));
    EXPECT_TRUE(OcclusionKit::IsBoxVisible(blocks.buffer, Box{{-1, -1, -3}, {1, 1, 3}}));
    EXPECT_FALSE(OcclusionKit::IsBoxVisible(blocks.buffer, Box{{50, -1, -3}, {51, 1, -2}}));
    // A box without finite corners may cover anything.
    const float inf = HUGE_VALF;
    EXPECT_TRUE(OcclusionKit::IsBoxVisible(blocks.buffer, Box{{-inf, -inf, -inf}, {inf, inf, inf}}));
    EXPECT_TRUE(OcclusionKit::IsBoxVisible(blocks.buffer, Box{{-inf, -1, -8}, {inf, 1, -7}}));
    // A camera whose matrix is not finite cannot place anything: all stays.
    OcclusionKit::Camera broken = LookDownNegativeZ();
    std::fill(std::begin(broken.worldToClip), std::end(broken.worldToClip), std::nanf(""));
    EXPECT_EQ(Query(blocks, OcclusionKit::WriteDataSet(d), nullptr, OcclusionKit::kQueryUseOccluders, broken),
              (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(OcclusionKit, CastersAreKeptWhenTheirSweepReachesWhereShadowsFall)
{
    Blocks blocks;
    OcclusionKit::DataSetDescription d;
    d.cells.push_back({{{0, 0, 0}, {10, 10, 10}}, 0});
    d.clusters.push_back({{{0, 0, 0}, {10, 10, 10}}, 0, 0});
    d.visibleClusters = d.visibleClustersDoorsClosed = {1u};
    const std::vector<uint8_t> bytes = OcclusionKit::WriteDataSet(d);
    OcclusionKit::Status status;
    std::string error;
    OcclusionKit::Query query;
    query.data = OcclusionKit::LoadDataSet(blocks.memory, bytes.data(), bytes.size(), status, error);
    ASSERT_NE(query.data, nullptr) << error;
    std::vector<int32_t> reached = {0};
    OcclusionKit::Visibility visibility;
    visibility.clusters = reached.data();
    visibility.clusterCount = 1;
    std::vector<uint8_t> caster(OcclusionKit::kShadowCasterBufferSize);
    // Sunlight shining down -y.
    const float down[3] = {0, -1, 0};
    const float receivers[2][3] = {{20, 0, 0}, {21, 1, 1}};
    ASSERT_EQ(OcclusionKit::QueryShadowCasterVisibility(query, caster.data(), visibility, down, receivers, 1),
              OcclusionKit::kStatusOK);
    const struct
    {
        Box box;
        bool kept;
    } cases[] = {
        {{{4, 20, 4}, {5, 21, 5}}, true},                 // above the cluster: its shadow falls into it
        {{{4, -5, 4}, {5, -4, 5}}, false},                // below it: the shadow goes away
        {{{30, 20, 30}, {31, 21, 31}}, false},            // above nothing
        {{{20.5f, 9, 0.5f}, {20.6f, 9.5f, 0.6f}}, true},  // above a receiver box
        {{{4, 5, 4}, {5, 6, 5}}, true},                   // inside
    };
    for (const auto& c : cases)
        EXPECT_EQ(OcclusionKit::IsShadowCasterVisible(caster.data(), c.box), c.kept)
            << c.box.min[0] << ", " << c.box.min[1] << ", " << c.box.min[2];
    // A fresh buffer keeps everything.
    OcclusionKit::InitShadowCasterBuffer(caster.data());
    EXPECT_TRUE(OcclusionKit::IsShadowCasterVisible(caster.data(), cases[2].box));
}
}  // namespace
