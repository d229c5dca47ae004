#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/IntermediateRenderers.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainIndexGenerator.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Terrain/Tests/TerrainDataTestWriter.h"

namespace
{
// Rising along both axes and curved along both, so that a vertex left
// inside a coarser patch's edge would stand off that edge.
float Slope(float u, float v)
{
    return 0.15f + 0.3f * u + 0.25f * v + 0.2f * u * u + 0.15f * v * v +
           0.02f * std::sin(23.0f * u) * std::sin(19.0f * v);
}

const float kFov = 60.0f;
const float kPixelHeight = 600.0f;

// Terrains of 16 * 2^levels quads of 2 x 2 units (errors are level + 1), on
// the recording device; the patch renderers of one frame go to the
// renderer scene's list, and Draw runs them as the camera would.
class TerrainRendererTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    void SetUp() override
    {
        m_Saved = GetGfxDevice();
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        GetRendererScene().ClearIntermediateRenderers();
        m_Renderers.clear();
        SetGfxDevice(m_Saved);
        for (TerrainData* data : m_Assets)
            DestroySingleObject(data);
    }
    TerrainRenderer& Make(int levels, const Vector3f& position = Vector3f(0, 0, 0))
    {
        TerrainData* data = MakeLiveObject<TerrainData>();
        m_Assets.push_back(data);
        FillTerrainTestHeights(data->GetHeightmap(), levels, Slope);
        data->GetHeightmap().SetScale(Vector3f(2, 100, 2));
        m_Renderers.push_back(std::make_unique<TerrainRenderer>(PPtr<TerrainData>(data), position));
        return *m_Renderers.back();
    }
    static void Select(TerrainRenderer& r, const Vector3f& eye, int maxLOD = 0, float pixelError = 5.0f,
                       float basemapDistance = 0.0f, float nearPlane = 0.3f, float fov = kFov)
    {
        r.SelectLOD(eye, fov, nearPlane, kPixelHeight, maxLOD, pixelError, basemapDistance);
    }
    static std::vector<const QuadTreeNode*> Drawn(TerrainRenderer& r)
    {
        std::vector<const QuadTreeNode*> out;
        for (const QuadTreeNode& node : r.GetNodes())
            if (node.state == QuadTreeNode::kDrawn)
                out.push_back(&node);
        return out;
    }
    // Draws every patch renderer of the frame, then ends the frame.
    void Draw()
    {
        IntermediateRenderers& list = GetRendererScene().GetIntermediateRenderers();
        ChannelAssigns channels;
        channels.Bind(kShaderChannelVertex, 0);
        channels.Bind(kShaderChannelNormal, 1);
        for (size_t i = 0; i < list.GetCount(); ++i)
        {
            BaseRenderer* renderer = reinterpret_cast<BaseRenderer*>(list.GetSceneNodes()[i].renderer);
            renderer->Render(0, channels);
        }
        GetRendererScene().ClearIntermediateRenderers();
    }
    void Frame(TerrainRenderer& r, const Vector3f& eye, Vantu::Material* material = nullptr)
    {
        Select(r, eye);
        r.EnforceNeighbourLevels();
        Vantu::Material* splats[1] = {material};
        r.Render(nullptr, 0, false, 0, nullptr, splats, material != nullptr ? 1 : 0, nullptr);
        Draw();
    }
    size_t Submitted() const { return GetRendererScene().GetIntermediateRenderers().GetCount(); }

    RecordingGfxDevice m_Device;
    GfxDevice* m_Saved = nullptr;
    std::vector<TerrainData*> m_Assets;
    std::vector<std::unique_ptr<TerrainRenderer>> m_Renderers;
};

// No drawn patch has a drawn neighbour two levels coarser: its same-level
// neighbour, when not drawn itself, has a drawn parent.
void ExpectStitchable(TerrainRenderer& r)
{
    for (const QuadTreeNode* node :
         [&]
         {
             std::vector<const QuadTreeNode*> out;
             for (const QuadTreeNode& n : r.GetNodes())
                 if (n.state == QuadTreeNode::kDrawn)
                     out.push_back(&n);
             return out;
         }())
        for (int direction = 0; direction < 4; ++direction)
        {
            TerrainRenderer* holder = nullptr;
            static const int dx[4] = {-1, 1, 0, 0}, dz[4] = {0, 0, 1, -1};
            QuadTreeNode* nb =
                r.GetNodeAndRenderer(node->x + dx[direction], node->z + dz[direction], node->level, holder);
            if (nb == nullptr || nb->state != QuadTreeNode::kNotDrawn)
                continue;
            ASSERT_LT(nb->level, holder->GetLevels());
            const QuadTreeNode* parent = holder->GetNode(nb->x / 2, nb->z / 2, nb->level + 1);
            EXPECT_EQ(parent->state, QuadTreeNode::kDrawn)
                << "patch " << node->x << "," << node->z << "@" << node->level << " direction " << direction;
            EXPECT_EQ(r.CalculateEdgeMask(*node) & (1 << direction), 0);
        }
}
}  // namespace

TEST_F(TerrainRendererTest, NodesFollowThePatchOrderWithWorldBounds)
{
    TerrainRenderer& r = Make(2, Vector3f(10, 5, -20));
    ASSERT_EQ(r.GetNodes().size(), 16u + 4u + 1u);
    const QuadTreeNode& root = r.GetRoot();
    EXPECT_EQ(root.level, 2);
    EXPECT_FLOAT_EQ(root.error, 3.0f);
    EXPECT_FLOAT_EQ(root.worldBounds.m_Center.x, 10 + 64.0f);
    EXPECT_FLOAT_EQ(root.worldBounds.m_Center.z, -20 + 64.0f);
    const QuadTreeNode* node = r.GetNode(3, 1, 0);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node, &r.GetNodes()[3 + 1 * 4]);
    EXPECT_EQ(r.GetChild(root, 3), r.GetNode(1, 1, 1));
    EXPECT_EQ(r.GetNode(0, 0, 3), nullptr);
    EXPECT_EQ(r.GetNode(0, 0, -1), nullptr);
    EXPECT_EQ(r.GetNode(4, 0, 0), nullptr);
    EXPECT_EQ(node->state, 0);
    EXPECT_EQ(node->edgeMask, -1);
}

// The level each patch is drawn at, from the stop level, the error rule and
// the camera; every patch is covered by exactly one drawn patch.
TEST_F(TerrainRendererTest, SelectionFollowsTheStopLevelAndTheErrorScale)
{
    struct Case
    {
        const char* name;
        int maxLOD;
        float pixelError, nearPlane, fov;
        Vector3f eye;
        int drawnCount;
        int finestLevel;
    };
    const Vector3f far(64, 50000, 64);
    const Case cases[] = {
        {"far away: the root", 0, 5, 0.3f, kFov, far, 1, 3},
        {"pixel error 0 splits to level 0", 0, 0, 0.3f, kFov, far, 64, 0},
        {"near plane 0 splits to level 0", 0, 5, 0, kFov, far, 64, 0},
        {"field of view 0 splits to level 0", 0, 5, 0.3f, 0, far, 64, 0},
        {"maximum LOD 1 stops at level 1", 1, 0, 0.3f, kFov, far, 16, 1},
        {"maximum LOD at the levels: only the root", 3, 0, 0.3f, kFov, far, 1, 3},
        {"maximum LOD above the levels: only the root", 9, 0, 0.3f, kFov, far, 1, 3},
        {"negative maximum LOD acts as 0", -4, 0, 0.3f, kFov, far, 64, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TerrainRenderer& r = Make(3);
        Select(r, c.eye, c.maxLOD, c.pixelError, 1000.0f, c.nearPlane, c.fov);
        EXPECT_FALSE(std::isnan(r.GetLODScale()));
        const std::vector<const QuadTreeNode*> drawn = Drawn(r);
        EXPECT_EQ(int(drawn.size()), c.drawnCount);
        int finest = 99;
        float covered = 0;
        for (const QuadTreeNode* node : drawn)
        {
            finest = std::min(finest, node->level);
            covered += float(1 << (2 * node->level));
        }
        EXPECT_EQ(finest, c.finestLevel);
        EXPECT_EQ(covered, 64.0f);
    }
    // H / (2 * pixel error * tan(fov / 2)) for a positive near plane.
    TerrainRenderer& r = Make(1);
    Select(r, far, 0, 5.0f);
    EXPECT_NEAR(r.GetLODScale(), 600.0f / (2 * 5.0f * std::tan(30.0f * 3.1415927f / 180.0f)), 1e-3f);
}

// Distance 0 inside a patch's bounds splits it whatever its error; an error
// of +infinity is never reached by distance.
TEST_F(TerrainRendererTest, CameraInsideAndInfiniteErrorSplit)
{
    TerrainRenderer& r = Make(3);
    for (QuadTreeNode& node : r.GetNodes())
        node.error = 1e-6f;
    Select(r, Vector3f(5, 30, 7), 0, 5.0f);
    const QuadTreeNode* inside = r.GetNode(1, 1, 0);
    EXPECT_EQ(inside->state, QuadTreeNode::kDrawn);
    EXPECT_EQ(r.GetNode(0, 0, 1)->state, QuadTreeNode::kSplit);
    EXPECT_EQ(r.GetRoot().state, QuadTreeNode::kSplit);
    EXPECT_EQ(r.GetNode(1, 1, 1)->state, QuadTreeNode::kDrawn);

    TerrainRenderer& far = Make(2);
    far.GetRoot().error = std::numeric_limits<float>::infinity();
    Select(far, Vector3f(64, 1e7f, 64));
    EXPECT_EQ(far.GetRoot().state, QuadTreeNode::kSplit);
    EXPECT_EQ(Drawn(far).size(), 4u);
}

// Near patches get one renderer per splat material, far ones one with the
// base-map material; a near patch without splat materials is not drawn.
TEST_F(TerrainRendererTest, BasemapDistanceChoosesTheMaterials)
{
    Vantu::Material* a = MakeLiveObject<Vantu::Material>();
    Vantu::Material* b = MakeLiveObject<Vantu::Material>();
    Vantu::Material* base = MakeLiveObject<Vantu::Material>();
    Vantu::Material* splats[2] = {a, b};
    struct Case
    {
        float distance;
        int splatCount;
        size_t perPatch;
        Vantu::Material* first;
    };
    const Case cases[] = {{0.0f, 2, 1, base}, {1e6f, 2, 2, a}, {1e6f, 0, 0, nullptr}};
    for (const Case& c : cases)
    {
        TerrainRenderer& r = Make(2);
        Select(r, Vector3f(64, 1000, 64), 0, 0.0f, c.distance);
        r.Render(nullptr, 40, true, 1, nullptr, splats, c.splatCount, base);
        const IntermediateRenderers& list = GetRendererScene().GetIntermediateRenderers();
        ASSERT_EQ(list.GetCount(), 16 * c.perPatch);
        if (c.perPatch > 0)
        {
            const BaseRenderer* first = reinterpret_cast<const BaseRenderer*>(list.GetSceneNodes()[0].renderer);
            EXPECT_EQ(first->GetMaterial(0).GetInstanceID(), c.first->GetInstanceID());
            EXPECT_EQ(first->GetLayer(), 0);
            EXPECT_EQ(first->GetCastShadows(), 2);
            EXPECT_TRUE(first->GetReceiveShadows());
            EXPECT_EQ(first->GetReflectionProbeUsage(), 1);
            EXPECT_EQ(first->GetRawLightmapIndex(kLightmapBaked), 0xFFFF);
            EXPECT_EQ(first->GetLightmapScaleOffset(kLightmapDynamic).x, 1.0f);
        }
        if (c.perPatch == 2)
        {
            const BaseRenderer* second = reinterpret_cast<const BaseRenderer*>(list.GetSceneNodes()[1].renderer);
            EXPECT_EQ(second->GetMaterial(0).GetInstanceID(), b->GetInstanceID());
        }
        // The camera's list gives every patch renderer back to the pool.
        const size_t live = GetTerrainPatchRendererLiveCount(), submitted = list.GetCount();
        EXPECT_GE(live, submitted);
        GetRendererScene().ClearIntermediateRenderers();
        EXPECT_EQ(live - GetTerrainPatchRendererLiveCount(), submitted);
    }
    for (Vantu::Material* m : {a, b, base})
        DestroySingleObject(m);
}

// Two terrains side by side and four around one corner, the camera close to
// the shared border: the neighbour pass splits the coarser side until no
// drawn patch borders one two levels coarser, and the masks say where.
TEST_F(TerrainRendererTest, NeighbourLevelsAcrossTerrains)
{
    {
        TerrainRenderer& left = Make(4, Vector3f(0, 0, 0));
        TerrainRenderer& right = Make(4, Vector3f(512, 0, 0));
        left.SetNeighbors(nullptr, nullptr, &right, nullptr);
        right.SetNeighbors(&left, nullptr, nullptr, nullptr);
        const Vector3f eye(508, 25, 256);
        for (TerrainRenderer* r : {&left, &right})
            for (QuadTreeNode& node : r->GetNodes())
                node.error = r == &left ? 0.4f * float(node.level + 1) : 1e-4f;
        Select(left, eye, 0, 2.0f);
        // Seen from far off, the right terrain would be drawn whole.
        Select(right, Vector3f(1e6f, 0, 0), 0, 2.0f);
        ASSERT_EQ(Drawn(right).size(), 1u);
        left.EnforceNeighbourLevels();
        right.EnforceNeighbourLevels();
        EXPECT_GT(Drawn(right).size(), 1u);
        ExpectStitchable(left);
        ExpectStitchable(right);
    }
    {
        TerrainRenderer* grid[4];
        for (int i = 0; i < 4; ++i)
            grid[i] = &Make(3, Vector3f(256.0f * float(i % 2), 0, 256.0f * float(i / 2)));
        // 0 1 along +X at the bottom, 2 3 above them along +Z.
        grid[0]->SetNeighbors(nullptr, grid[2], grid[1], nullptr);
        grid[1]->SetNeighbors(grid[0], grid[3], nullptr, nullptr);
        grid[2]->SetNeighbors(nullptr, nullptr, grid[3], grid[0]);
        grid[3]->SetNeighbors(grid[2], nullptr, nullptr, grid[1]);
        for (int i = 0; i < 4; ++i)
            Select(*grid[i], i == 0 ? Vector3f(250, 30, 250) : Vector3f(-1e6f, 0, -1e6f), 0, 1.0f);
        for (TerrainRenderer* r : grid)
            r->EnforceNeighbourLevels();
        for (TerrainRenderer* r : grid)
            ExpectStitchable(*r);
        // The terrains beside the camera's split their roots for it.
        EXPECT_GT(Drawn(*grid[1]).size(), 1u);
        EXPECT_GT(Drawn(*grid[2]).size(), 1u);
        // A patch whose four neighbours are drawn at its level keeps every edge.
        for (const QuadTreeNode* node : Drawn(*grid[0]))
        {
            bool allSame = true;
            for (int direction = 0; direction < 4; ++direction)
            {
                const QuadTreeNode* nb = grid[0]->GetNeighbourNode(*node, direction);
                allSame = allSame && nb != nullptr && nb->state == QuadTreeNode::kDrawn;
            }
            if (allSame)
            {
                EXPECT_EQ(grid[0]->CalculateEdgeMask(*node), 15);
            }
        }
    }
}

// A neighbour that selected nothing this frame keeps every patch undrawn:
// the pass never splits its root.
TEST_F(TerrainRendererTest, UnselectedNeighbourIsLeftAlone)
{
    TerrainRenderer& left = Make(2);
    TerrainRenderer& right = Make(2, Vector3f(128, 0, 0));
    left.SetNeighbors(nullptr, nullptr, &right, nullptr);
    right.SetNeighbors(&left, nullptr, nullptr, nullptr);
    Select(left, Vector3f(126, 10, 64), 0, 0.0f);
    left.EnforceNeighbourLevels();
    for (const QuadTreeNode& node : right.GetNodes())
        EXPECT_EQ(node.state, QuadTreeNode::kNotDrawn);
    EXPECT_EQ(left.CalculateEdgeMask(*left.GetNode(3, 0, 0)) & 2, 0);
}

// Along a camera path every drawn patch holds one vertex buffer: buffers are
// created only while more patches are drawn than ever before, reused from
// the pool otherwise, and vertices are written only for patches that start
// being drawn. Index buffers: one per mask used.
TEST_F(TerrainRendererTest, BuffersAreCreatedReusedAndPooledAlongAPath)
{
    TerrainRenderer& r = Make(4);
    size_t most = 0;
    std::vector<int> previous(r.GetNodes().size(), 0);
    for (int step = 0; step < 12; ++step)
    {
        const Vector3f eye(20.0f + 40.0f * float(step), 15.0f, 30.0f + 25.0f * float(step));
        const size_t updatesBefore = m_Device.CountCalls("UpdateVertexBuffer");
        Select(r, eye, 0, 4.0f);
        r.EnforceNeighbourLevels();
        size_t starting = 0, drawn = 0;
        for (size_t i = 0; i < r.GetNodes().size(); ++i)
            if (r.GetNodes()[i].state == QuadTreeNode::kDrawn)
            {
                ++drawn;
                starting += previous[i] != QuadTreeNode::kDrawn;
            }
        Vantu::Material* none[1] = {nullptr};
        r.Render(nullptr, 0, false, 0, nullptr, none, 0, nullptr);
        ASSERT_EQ(Submitted(), drawn);
        VertexBuffer* front = r.GetPooledVertexBufferCount() == 0 ? nullptr : r.GetPooledVertexBuffer(0);
        Draw();
        most = std::max(most, drawn);
        SCOPED_TRACE(step);
        EXPECT_EQ(size_t(m_Device.liveVertexBuffers), most);
        EXPECT_EQ(m_Device.CountCalls("CreateVertexBuffer"), most);
        EXPECT_EQ(r.GetPooledVertexBufferCount(), most - drawn);
        EXPECT_EQ(m_Device.CountCalls("UpdateVertexBuffer") - updatesBefore, starting);
        // First in, first out: the first patch to need a buffer got the
        // buffer given back first.
        if (front != nullptr && starting > 0)
        {
            bool taken = false;
            for (const QuadTreeNode& node : r.GetNodes())
                taken = taken || node.vertexBuffer == front;
            EXPECT_TRUE(taken);
        }
        for (size_t i = 0; i < r.GetNodes().size(); ++i)
            previous[i] = r.GetNodes()[i].state;
    }
    EXPECT_EQ(m_Device.CountCalls("UpdateVertexBuffer 1 0 9248"), m_Device.CountCalls("UpdateVertexBuffer"));
    EXPECT_EQ(size_t(m_Device.liveIndexBuffers), m_Device.CountCalls("UpdateIndexBuffer 0 0"));
    EXPECT_LE(m_Device.liveIndexBuffers, 16);
    EXPECT_GT(m_Device.liveIndexBuffers, 1);
}

// Unloading deletes every buffer; the next draw builds what it needs again.
TEST_F(TerrainRendererTest, UnloadFromDeviceDeletesEverythingAndRebuilds)
{
    TerrainRenderer& r = Make(3);
    const Vector3f eye(30, 12, 40);
    Frame(r, eye);
    const int vertexBuffers = m_Device.liveVertexBuffers, indexBuffers = m_Device.liveIndexBuffers;
    ASSERT_GT(vertexBuffers, 1);
    r.UnloadFromDevice();
    EXPECT_EQ(m_Device.liveVertexBuffers, 0);
    EXPECT_EQ(m_Device.liveIndexBuffers, 0);
    EXPECT_EQ(r.GetPooledVertexBufferCount(), 0u);
    const size_t updates = m_Device.CountCalls("UpdateVertexBuffer");
    Frame(r, eye);
    EXPECT_EQ(m_Device.liveVertexBuffers, vertexBuffers);
    EXPECT_EQ(m_Device.liveIndexBuffers, indexBuffers);
    EXPECT_EQ(m_Device.CountCalls("UpdateVertexBuffer") - updates, size_t(vertexBuffers));
    m_Renderers.clear();
    EXPECT_EQ(m_Device.liveVertexBuffers, 0);
    EXPECT_EQ(m_Device.liveIndexBuffers, 0);
}

// The draws: 289 vertices of stride 32 from the heightmap, the mask's
// triangle list; neighbouring patches of different levels meet without a
// gap: every vertex on a stitched edge that the fine side uses lies on the
// coarse side's edge.
TEST_F(TerrainRendererTest, DrawsUseTheMaskListsAndMeetAcrossLevels)
{
    TerrainRenderer& r = Make(3);
    Select(r, Vector3f(10, 12, 10), 0, 20.0f);
    r.EnforceNeighbourLevels();
    Vantu::Material* none[1] = {nullptr};
    r.Render(nullptr, 0, false, 0, nullptr, none, 0, nullptr);
    const size_t drawnCount = Submitted();
    Draw();
    ASSERT_EQ(m_Device.draws.size(), drawnCount);
    std::set<int> masks;
    for (const QuadTreeNode* node : Drawn(r))
        masks.insert(node->edgeMask);
    ASSERT_GT(masks.size(), 1u);
    std::vector<std::pair<float, float>> coarseEdges;
    for (const RecordingGfxDevice::DrawCall& call : m_Device.draws)
    {
        ASSERT_EQ(call.ranges.size(), 1u);
        EXPECT_EQ(call.streams[0].stride, 32u);
        EXPECT_EQ(call.ranges[0].vertexCount, 289u);
        ASSERT_EQ(call.vertices.size(), 289u * 32u);
        const uint32_t count = call.ranges[0].indexCount;
        EXPECT_EQ(count % 3, 0u);
        EXPECT_GE(count, 1440u);
    }
    // A T-junction is a vertex of one patch strictly inside another patch's
    // edge on a patch border line, off that edge's height: a crack. Vertices
    // and edges are bucketed by border line (level-0 patches are 32 units).
    struct Segment
    {
        float a, b, ya, yb;
    };
    std::map<std::pair<int, float>, std::vector<Segment>> segments;
    std::map<std::pair<int, float>, std::vector<std::pair<float, float>>> points;
    auto onBorder = [](float c) { return std::fmod(c, 32.0f) == 0.0f; };
    for (const RecordingGfxDevice::DrawCall& call : m_Device.draws)
    {
        const float* v = reinterpret_cast<const float*>(call.vertices.data());
        for (size_t t = 0; t + 2 < call.indices.size(); t += 3)
            for (int e = 0; e < 3; ++e)
            {
                const float* p = v + call.indices[t + e] * 8;
                const float* q = v + call.indices[t + (e + 1) % 3] * 8;
                for (int axis : {0, 2})
                {
                    const int other = 2 - axis;
                    if (onBorder(p[axis]))
                        points[{axis, p[axis]}].push_back({p[other], p[1]});
                    if (onBorder(p[axis]) && p[axis] == q[axis])
                        segments[{axis, p[axis]}].push_back({p[other], q[other], p[1], q[1]});
                }
            }
    }
    ASSERT_FALSE(segments.empty());
    size_t tJunctions = 0;
    for (const auto& [line, list] : segments)
        for (const Segment& s : list)
            for (const auto& [c, y] : points[line])
            {
                if (c <= std::min(s.a, s.b) || c >= std::max(s.a, s.b))
                    continue;
                const float t = (c - s.a) / (s.b - s.a);
                tJunctions += std::fabs(s.ya + t * (s.yb - s.ya) - y) > 1e-3f;
            }
    EXPECT_EQ(tJunctions, 0u);
}

// With a strip builder that fails, the masks keep their triangle lists and
// patches still draw all their triangles.
TEST_F(TerrainRendererTest, FailedStripStillDraws)
{
    TerrainIndexGenerator::Cleanup();
    TerrainIndexGenerator::Initialize();
    const TerrainIndexGenerator::StripBuilder previous = TerrainIndexGenerator::SetStripBuilder(
        [](const uint32_t*, size_t, dynamic_array<uint32_t>& strip)
        {
            strip.clear();
            return false;
        });
    TerrainRenderer& r = Make(1);
    Frame(r, Vector3f(0, 1e6f, 0));
    TerrainIndexGenerator::SetStripBuilder(previous);
    TerrainIndexGenerator::Cleanup();
    TerrainIndexGenerator::Initialize();
    ASSERT_EQ(m_Device.draws.size(), 1u);
    EXPECT_EQ(m_Device.draws[0].ranges[0].indexCount, 1536u);
}

// Error reloads rebuild vertices at the next draw; an infinite error gives
// fresh vertices every frame; a full reload follows new levels.
TEST_F(TerrainRendererTest, ReloadsRebuildWhatChanged)
{
    TerrainRenderer& r = Make(2);
    const Vector3f far(64, 1e6f, 64);
    Frame(r, far);
    EXPECT_EQ(m_Device.CountCalls("UpdateVertexBuffer"), 1u);
    Frame(r, far);
    EXPECT_EQ(m_Device.CountCalls("UpdateVertexBuffer"), 1u);
    r.ReloadPrecomputedError();
    Frame(r, far);
    EXPECT_EQ(m_Device.CountCalls("UpdateVertexBuffer"), 2u);
    for (QuadTreeNode& node : r.GetNodes())
        node.error = node.level == 0 ? std::numeric_limits<float>::infinity() : 1e9f;
    Frame(r, far);
    const size_t afterFirst = m_Device.CountCalls("UpdateVertexBuffer");
    Frame(r, far);
    EXPECT_EQ(m_Device.CountCalls("UpdateVertexBuffer") - afterFirst, 16u);

    TerrainData* data = m_Assets.back();
    FillTerrainTestHeights(data->GetHeightmap(), 3, Slope);
    r.ReloadAll();
    EXPECT_EQ(r.GetLevels(), 3);
    EXPECT_EQ(r.GetNodes().size(), 64u + 16u + 4u + 1u);
    EXPECT_EQ(r.GetPooledVertexBufferCount(), size_t(m_Device.liveVertexBuffers));
}
