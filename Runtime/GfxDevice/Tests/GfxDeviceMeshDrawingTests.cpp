/*
 * Drives the mesh draw helpers with fake meshes and renderers and checks what reaches a recording
 * device: the number of draws, their index ranges or batched bytes, and the frame statistics. The
 * fixture builds meshes and render nodes, then a test hands a node list to RenderMeshNodesBatched
 * or calls a single-mesh helper directly. The helpers learn about a mesh through the query
 * interface, so the fakes only have to answer questions. The current device and the query
 * interface are global: SetUp installs both before a mesh is made, and TearDown takes them out
 * again after checking that borrowed mesh data was given back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"

namespace
{
// Meshes and renderers as the draw helpers see them: opaque handles that the
// queries below answer for.
struct FakeMesh
{
    std::vector<float> vertices;  // position, normal, uv: 8 floats
    uint32_t vertexCount = 0;
    std::vector<uint16_t> indices;
    std::vector<DrawBuffersRange> subMeshes;
    VertexChannelLayout layout{};
    // Bit mask of the channels the mesh claims to have. Tests change it apart from layout, so a
    // channel can be withdrawn while its layout entry stays.
    uint32_t channels = 0;
    IndexBuffer* indexBuffer = nullptr;
    VertexBuffer* vertexBuffer = nullptr;
    // Held by value, so the mesh's own reference must outlast the draws. A count other than 1 at
    // TearDown means an acquire without its release, or one release too many.
    SharedMeshData shared;
};

struct FakeRenderer
{
    FakeMesh* mesh = nullptr;
    int32_t staticBatchIndex = 0;
    FakeMesh* additionalStreams = nullptr;
};

// The two casts only relabel a pointer. Code that dereferenced the resulting Mesh would read
// FakeMesh memory with the wrong layout, so contents have to be fetched through FakeMeshQueries.
Mesh* AsMesh(FakeMesh* mesh)
{
    return reinterpret_cast<Mesh*>(mesh);
}
FakeMesh* Fake(Mesh* mesh)
{
    return reinterpret_cast<FakeMesh*>(mesh);
}

// Answers from the fake objects without validating its arguments: a null mesh or a sub-mesh index
// out of range would be undefined behaviour here, so callers have to clamp and check first.
class FakeMeshQueries : public IMeshDrawQueries
{
public:
    bool hasCamera = false;
    float cameraView[16] = {};
    int acquired = 0;

    bool GetMeshRendererInfo(Renderer* renderer, MeshRendererMeshInfo& info) override
    {
        FakeRenderer* r = reinterpret_cast<FakeRenderer*>(renderer);
        info.mesh = AsMesh(r->mesh);
        info.staticBatchIndex = r->staticBatchIndex;
        info.additionalVertexStreams = AsMesh(r->additionalStreams);
        return true;
    }
    Mesh* GetRendererMesh(Renderer* renderer) override
    {
        return AsMesh(reinterpret_cast<FakeRenderer*>(renderer)->mesh);
    }
    // Fails only for a missing vertex buffer. A missing index buffer still returns true with a
    // null pointer, which leaves that check to the draw helper. The channel mask and the extra
    // streams are ignored, since a fake has a single stream of 32-byte vertices.
    bool GetMeshBuffers(Mesh* mesh, MeshBuffers& buffers, uint32_t, Mesh*, uint32_t) override
    {
        FakeMesh* m = Fake(mesh);
        if (m->vertexBuffer == nullptr)
            return false;
        buffers.indexBuffer = m->indexBuffer;
        buffers.streamCount = 1;
        buffers.streams[0] = {m->vertexBuffer, 32};
        return true;
    }
    int GetSubMeshCount(Mesh* mesh) override { return int(Fake(mesh)->subMeshes.size()); }
    bool lastPatches = false;
    // Keeps just the latest patches argument, so a test has to read lastPatches right after the
    // draw it is interested in.
    DrawBuffersRange GetSubMeshRange(Mesh* mesh, int subMesh, bool patches) override
    {
        lastPatches = patches;
        return Fake(mesh)->subMeshes[size_t(subMesh)];
    }
    const uint16_t* GetSubMeshIndexData(Mesh* mesh, int subMesh) override
    {
        // Ranges are stored in bytes while the pointer steps in 16-bit indices, hence the halving:
        // a sub-mesh at byte 72 starts at index 36.
        return Fake(mesh)->indices.data() + Fake(mesh)->subMeshes[size_t(subMesh)].firstIndexByte / 2;
    }
    const uint16_t* GetIndexData(Mesh* mesh, uint32_t* count) override
    {
        *count = uint32_t(Fake(mesh)->indices.size());
        return Fake(mesh)->indices.data();
    }
    bool HasVertexData(Mesh* mesh) override { return !Fake(mesh)->vertices.empty(); }
    uint32_t GetVertexCount(Mesh* mesh) override { return Fake(mesh)->vertexCount; }
    uint32_t GetAvailableChannels(Mesh* mesh) override { return Fake(mesh)->channels; }
    VertexChannelLayout GetChannelLayout(Mesh* mesh) override { return Fake(mesh)->layout; }
    // Adds a reference that the caller has to release. The source points straight into the mesh's
    // vertex vector, so the vertices must not be resized while the data is in use.
    SharedMeshData* AcquireSharedMeshData(Mesh* mesh, VertexDataSource& source) override
    {
        FakeMesh* m = Fake(mesh);
        source.data = reinterpret_cast<const uint8_t*>(m->vertices.data());
        source.stride = 32;
        source.layout = m->layout;
        m->shared.AddRef();
        ++acquired;
        return &m->shared;
    }
    // Null is enough because the tests judge draws by their ranges, bytes and statistics and do
    // not look at the declaration.
    VertexDeclaration* GetVertexDeclaration(Mesh*, uint32_t) override { return nullptr; }
    // Leaves the matrix untouched when there is no camera, so the return value has to be checked
    // before the matrix is read.
    bool GetCurrentCameraWorldToCamera(float matrix[16]) override
    {
        if (hasCamera)
            std::memcpy(matrix, cameraView, sizeof(cameraView));
        return hasCamera;
    }
};

const uint32_t kPassChannels =
    (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0);

struct GfxDeviceMeshDrawing : ::testing::Test
{
    RecordingGfxDevice device;
    FakeMeshQueries queries;
    ChannelAssigns pass;
    std::vector<std::unique_ptr<FakeMesh>> meshes;
    std::vector<std::unique_ptr<FakeRenderer>> renderers;

    void SetUp() override
    {
        // The device has to be in place before a test calls MakeMesh, which creates its buffers on
        // it.
        SetGfxDevice(&device);
        // The mesh classes register their own queries: they come back after.
        m_SavedQueries = GetModuleInterface<IMeshDrawQueries>();
        SetModuleInterface<IMeshDrawQueries>(&queries);
        pass.Bind(kShaderChannelVertex, 0);
        pass.Bind(kShaderChannelNormal, 1);
        pass.Bind(kShaderChannelTexCoord0, 2);
    }
    void TearDown() override
    {
        for (auto& mesh : meshes)
        {
            // One is the mesh's own reference. Checking it here covers each test, including those
            // that only count draws.
            EXPECT_EQ(1, mesh->shared.GetRefCount());
            // Buffers are deleted while the device is still installed. A test that deletes one
            // itself must also null the pointer, or it would be deleted twice here.
            if (mesh->indexBuffer != nullptr)
                device.DeleteIndexBuffer(mesh->indexBuffer);
            if (mesh->vertexBuffer != nullptr)
                device.DeleteVertexBuffer(mesh->vertexBuffer);
        }
        SetModuleInterface<IMeshDrawQueries>(m_SavedQueries);
        SetGfxDevice(nullptr);
    }
    IMeshDrawQueries* m_SavedQueries = nullptr;

    // A mesh of vertexCount vertices (vertex v at (v, 0, 0)) and sub-meshes
    // of the given index counts over them, with its own or a shared index
    // buffer.
    FakeMesh* MakeMesh(uint32_t vertexCount, std::vector<uint32_t> subMeshIndexCounts,
                       int topology = kPrimitiveTriangles, IndexBuffer* sharedIndices = nullptr)
    {
        auto mesh = std::make_unique<FakeMesh>();
        mesh->vertexCount = vertexCount;
        // The x coordinate equals the vertex number, so a test can tell from one float both which
        // vertex it reads and how far it was moved.
        for (uint32_t v = 0; v < vertexCount; ++v)
            mesh->vertices.insert(mesh->vertices.end(), {float(v), 0, 0, 0, 0, 1, 0.5f, 0.25f});
        uint32_t firstByte = 0;
        for (uint32_t count : subMeshIndexCounts)
        {
            // Indices cycle through the vertices so that they stay in range for any count: 36
            // indices over 24 vertices run 0 to 23 and then 0 to 11. The inner condition avoids a
            // modulo by zero for a mesh without vertices.
            for (uint32_t i = 0; i < count; ++i)
                mesh->indices.push_back(uint16_t(i % (vertexCount == 0 ? 1 : vertexCount)));
            // Sub-meshes lie back to back, with firstByte growing by two bytes per index. Counts
            // {6, 12} give ranges at bytes 0 and 12.
            mesh->subMeshes.push_back({uint32_t(topology), firstByte, count, 0, 0, vertexCount});
            firstByte += count * 2;
        }
        // These offsets have to match the eight floats pushed above: position at byte 0, normal at
        // 12, texture coordinate at 24, stride 32.
        mesh->layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
        mesh->layout.channels[kShaderChannelNormal] = {0, 12, kChannelFormatFloat, 3};
        mesh->layout.channels[kShaderChannelTexCoord0] = {0, 24, kChannelFormatFloat, 2};
        mesh->channels = kPassChannels;
        mesh->indexBuffer = sharedIndices;
        // With a shared buffer nothing is uploaded, so the caller must have filled it with enough
        // indices for the ranges made above.
        if (sharedIndices == nullptr)
        {
            mesh->indexBuffer = device.CreateIndexBuffer();
            device.UpdateIndexBuffer(mesh->indexBuffer, 0, 1, mesh->indices.size() * 2, mesh->indices.data(), 0);
        }
        mesh->vertexBuffer = device.CreateVertexBuffer();
        device.UpdateVertexBuffer(mesh->vertexBuffer, 0, 1, mesh->vertices.size() * 4, mesh->vertices.data(), 0);
        // The vector holds pointers, so the returned address stays valid when later meshes make it
        // grow.
        meshes.push_back(std::move(mesh));
        return meshes.back().get();
    }

    // The node stores a raw pointer to a renderer that the fixture owns until the test ends.
    // Element 12 of the world matrix is the x translation; a staticBatch of 0 means the node
    // belongs to no static batch.
    RenderNode MakeNode(FakeMesh* mesh, float x, uint32_t flags = 0, int32_t staticBatch = 0)
    {
        auto renderer = std::make_unique<FakeRenderer>();
        renderer->mesh = mesh;
        renderer->staticBatchIndex = staticBatch;
        RenderNode node;
        node.renderer = reinterpret_cast<Renderer*>(renderer.get());
        node.rendererType = 1;
        node.flags = flags;
        node.worldMatrix[12] = x;
        renderers.push_back(std::move(renderer));
        return node;
    }

    void Render(const std::vector<RenderNode>& nodes, bool batchingAllowed = true)
    {
        // The run borrows the vector's storage, which is fine because it is used only within this
        // call.
        NodeRun run;
        run.nodes = nodes.data();
        run.count = int(nodes.size());
        run.batchingAllowed = batchingAllowed;
        RenderMeshNodesBatched(run, pass);
    }
};

TEST_F(GfxDeviceMeshDrawing, CanDynamicBatchMeshLimits)
{
    FakeMesh* mesh = MakeMesh(4, {6});
    // The cases fit two limits, at most 300 vertices and at most 900 vertices times channels. Mask
    // 0x7 has 3 channels, and 3 * 300 = 900 passes; 0xFF has 8, so 112 vertices (896) pass and 113
    // (904) do not. With 0x1 the product is only 301, yet the vertex limit refuses it.
    const struct
    {
        uint32_t mask;
        uint32_t vertices;
        bool batched;
    } cases[] = {{0x7, 300, true}, {0xF, 300, false}, {0x1, 301, false}, {0xFF, 112, true}, {0xFF, 113, false}};
    for (const auto& c : cases)
        EXPECT_EQ(c.batched, CanDynamicBatchMesh(AsMesh(mesh), c.mask, c.vertices)) << c.mask << " " << c.vertices;
    FakeMesh* noVertices = MakeMesh(0, {});
    EXPECT_FALSE(CanDynamicBatchMesh(AsMesh(noVertices), 1, 3));
    EXPECT_FALSE(CanDynamicBatchMesh(nullptr, 1, 3));
}

TEST_F(GfxDeviceMeshDrawing, TwoCubesBecomeOneBatchInWorldSpace)
{
    FakeMesh* cube = MakeMesh(24, {36});
    Render({MakeNode(cube, 10), MakeNode(cube, 20)});
    ASSERT_EQ(1u, device.draws.size());
    const GfxDeviceStats& stats = device.GetFrameStats();
    EXPECT_EQ(1, stats.dynamicBatches);
    EXPECT_EQ(2, stats.dynamicBatchedDrawCalls);
    EXPECT_EQ(48, stats.dynamicBatchedVertices);
    EXPECT_EQ(24, stats.dynamicBatchedTriangles);
    const auto& draw = device.draws[0];
    ASSERT_EQ(72u, draw.indices.size());
    // Index 36 is the first one of the second cube. It was 0 in the mesh and is raised by the 24
    // vertices of the first cube.
    EXPECT_EQ(24, draw.indices[36]);  // the second cube's indices follow its vertices
    ASSERT_EQ(48u * 32, draw.vertices.size());
    float x;
    // Vertex 3 of the first cube had x = 3 and its node moves it by 10. The next check does the
    // same for vertex 5 of the second cube: 5 + 20 = 25.
    std::memcpy(&x, &draw.vertices[3 * 32], 4);
    EXPECT_EQ(13.0f, x);
    std::memcpy(&x, &draw.vertices[(24 + 5) * 32], 4);
    EXPECT_EQ(25.0f, x);
    // Each cube's data is acquired once, even though both nodes use the same mesh.
    EXPECT_EQ(2, queries.acquired);
}

// How a run splits: the draws it makes, how many of them are dynamic
// batches and how many meshes those batches hold.
TEST_F(GfxDeviceMeshDrawing, RunsSplitAtEveryLimit)
{
    struct Case
    {
        const char* name;
        uint32_t vertices;
        uint32_t indices;
        int nodes;
        uint32_t extraPassChannels;
        int flaggedNode;  // this node carries the no-batching flag (-1: none)
        bool batchingAllowed;
        size_t draws;
        int batches;
        int batchedMeshes;
    };
    const uint32_t color = 1u << kShaderChannelColor;
    // The totals work out as follows: 218 * 300 = 65,400 vertices fit and a 219th mesh would make
    // 65,700; 10 * 3,200 = 32,000 indices fit and an eleventh would make 35,200. A first mesh that
    // brings 32,000 indices alone does not open a batch. The skipped channel case has four mask
    // bits, 4 * 200 = 800, but the gap below TexCoord2 counts as a fifth: 1,000 is over 900.
    const Case cases[] = {
        {"single node", 24, 36, 1, 0, -1, true, 1, 0, 0},
        {"batching not allowed", 24, 36, 3, 0, -1, false, 3, 0, 0},
        {"flag ends the batch", 24, 36, 4, 0, 1, true, 3, 1, 2},
        {"flag on the first", 24, 36, 3, 0, 0, true, 2, 1, 2},
        {"300 vertices, 3 channels", 300, 36, 2, 0, -1, true, 1, 1, 2},
        {"300 vertices, 4 channels", 300, 36, 2, color, -1, true, 2, 0, 0},
        {"301 vertices", 301, 36, 2, 0, -1, true, 2, 0, 0},
        {"vertex total below 65,536", 300, 36, 219, 0, -1, true, 2, 1, 218},
        {"index total below 32,001", 24, 3200, 11, 0, -1, true, 2, 1, 10},
        {"first index count above 31,999", 24, 32000, 2, 0, -1, true, 2, 0, 0},
        {"a skipped texture channel counts", 200, 36, 2, 1u << kShaderChannelTexCoord2, -1, true, 2, 0, 0},
        {"without the skipped channel", 225, 36, 2, 0, -1, true, 1, 1, 2},
    };
    for (const Case& c : cases)
    {
        // Draws, statistics and pass carry over between cases unless cleared here; the meshes pile
        // up until TearDown.
        device.draws.clear();
        device.ResetFrameStats();
        pass.Reset();
        pass.Bind(kShaderChannelVertex, 0);
        pass.Bind(kShaderChannelNormal, 1);
        pass.Bind(kShaderChannelTexCoord0, 2);
        // Only the mask grows, with no binding and no such channel in the mesh. The limit
        // therefore follows what the pass asks for, not what the mesh has.
        pass.channelMask |= c.extraPassChannels;
        FakeMesh* mesh = MakeMesh(c.vertices, {c.indices});
        std::vector<RenderNode> nodes;
        for (int i = 0; i < c.nodes; ++i)
            nodes.push_back(MakeNode(mesh, float(i), i == c.flaggedNode ? RenderNode::kFlagNoDynamicBatching : 0));
        Render(nodes, c.batchingAllowed);
        EXPECT_EQ(c.draws, device.draws.size()) << c.name;
        EXPECT_EQ(c.batches, device.GetFrameStats().dynamicBatches) << c.name;
        EXPECT_EQ(c.batchedMeshes, device.GetFrameStats().dynamicBatchedDrawCalls) << c.name;
    }
}

TEST_F(GfxDeviceMeshDrawing, BatchesNeedTheSameTopologyAndLayout)
{
    FakeMesh* cube = MakeMesh(24, {36});
    FakeMesh* lines = MakeMesh(24, {36}, kPrimitiveLines);
    FakeMesh* byteUV = MakeMesh(24, {36});
    // The channel keeps its offset and dimension and changes only its format, which is enough to
    // keep it out of a batch with cube.
    byteUV->layout.channels[kShaderChannelTexCoord0].format = kChannelFormatFloat16;
    FakeMesh* withoutNormals = MakeMesh(24, {36});
    withoutNormals->channels &= ~(1u << kShaderChannelNormal);
    FakeMesh* strip = MakeMesh(24, {24}, kPrimitiveLineStrip);
    RenderNode withStreams = MakeNode(cube, 0);
    // This must follow its MakeNode directly, since back() is the renderer that was made last.
    renderers.back()->additionalStreams = cube;
    // Every neighbour differs from the one before it: nothing batches.
    Render({MakeNode(cube, 0), MakeNode(lines, 0), MakeNode(cube, 0), MakeNode(byteUV, 0), MakeNode(cube, 0),
            MakeNode(withoutNormals, 0), MakeNode(strip, 0), MakeNode(strip, 0), MakeNode(cube, 0),
            MakeNode(cube, 0, 0, 5), MakeNode(cube, 0), withStreams});
    // The two line strips in the list are alike and adjacent and still give two draws, so strips
    // are not joined even with themselves.
    EXPECT_EQ(12u, device.draws.size());
    EXPECT_EQ(0, device.GetFrameStats().dynamicBatches);
}

TEST_F(GfxDeviceMeshDrawing, FirstMeshWithoutIndicesTakesItsRunWithIt)
{
    // This mesh has one sub-mesh with zero indices, unlike a mesh without sub-meshes, which is
    // passed over without harm to its neighbours. As the first of the run it leaves the two cubes
    // behind it undrawn as well.
    FakeMesh* empty = MakeMesh(24, {0});
    FakeMesh* cube = MakeMesh(24, {36});
    Render({MakeNode(empty, 0), MakeNode(cube, 0), MakeNode(cube, 0)});
    EXPECT_TRUE(device.draws.empty());
}

TEST_F(GfxDeviceMeshDrawing, StaticBatchIsOneDrawOfItsRanges)
{
    IndexBuffer* shared = device.CreateIndexBuffer();
    std::vector<uint16_t> indices(3 * 36 + 36, 0);
    device.UpdateIndexBuffer(shared, 0, 1, indices.size() * 2, indices.data(), 0);
    // The second sub-mesh starts at byte 72, which the first draw must show as its second range.
    FakeMesh* a = MakeMesh(24, {36, 36}, kPrimitiveTriangles, shared);
    FakeMesh* quads = MakeMesh(24, {40}, kPrimitiveQuads, shared);
    RenderNode first = MakeNode(a, 5, 0, 7);
    RenderNode second = MakeNode(a, 6, 0, 7);
    second.subMeshIndex = 1;
    RenderNode otherBatch = MakeNode(a, 8, 0, 9);
    RenderNode quad = MakeNode(quads, 3, 0, 7);
    // Nodes 5 and 6 share static batch 7 and become one draw with two ranges. The third has batch
    // 9, so it is drawn apart and still counts as a static batch of one.
    Render({first, second, otherBatch});
    Render({quad, quad});
    ASSERT_EQ(3u, device.draws.size());
    ASSERT_EQ(2u, device.draws[0].ranges.size());
    EXPECT_EQ(72u, device.draws[0].ranges[1].firstIndexByte);
    EXPECT_EQ(1u, device.draws[1].ranges.size());
    EXPECT_EQ(2u, device.draws[2].ranges.size());
    const GfxDeviceStats& stats = device.GetFrameStats();
    EXPECT_EQ(3, stats.staticBatches);
    EXPECT_EQ(5, stats.staticBatchedDrawCalls);
    // 12 triangles per range; a quad range counts one per quad.
    EXPECT_EQ(12 * 3 + 10 * 2, stats.staticBatchedTriangles);
    // The last draw came from the two quad nodes, both placed at x = 3.
    EXPECT_EQ(3.0f, device.world[12]);  // the first node's matrix
    // A node of the same static batch with other indices starts a batch of
    // its own.
    Render({first, MakeNode(MakeMesh(24, {36}), 0, 0, 7)});
    EXPECT_EQ(5u, device.draws.size());
    device.DeleteIndexBuffer(shared);
    // Both meshes point at the buffer just deleted. Clearing the pointers keeps TearDown from
    // deleting it again.
    for (auto& mesh : meshes)
    {
        if (mesh->indexBuffer == shared)
            mesh->indexBuffer = nullptr;
    }
}

TEST_F(GfxDeviceMeshDrawing, RendererTypesFindTheirMesh)
{
    FakeMesh* cube = MakeMesh(24, {36});
    RenderNode queried = MakeNode(cube, 0);
    queried.rendererType = 10;
    RenderNode noMesh = MakeNode(cube, 0);
    noMesh.rendererType = 5;
    // One draw from three nodes: type 10 gets its mesh, while type 5 is skipped although its
    // renderer holds a cube.
    Render({noMesh, queried, noMesh});
    EXPECT_EQ(1u, device.draws.size());
    // A mesh without sub-meshes is no mesh to draw, alone or in a run.
    FakeMesh* hollow = MakeMesh(24, {});
    // The hollow nodes draw nothing but still part the two cubes, which would otherwise share one
    // batch. That adds two draws to the one before, and the direct call below adds none.
    Render({MakeNode(hollow, 0), MakeNode(cube, 1), MakeNode(hollow, 2), MakeNode(cube, 3)});
    DrawMeshSubMesh(pass, AsMesh(hollow), 0);
    EXPECT_EQ(3u, device.draws.size());
}

TEST_F(GfxDeviceMeshDrawing, StaticBatchStopsAtItsIndexLimit)
{
    // 24,576 indices each: two reach the limit of 49,152 exactly, a third
    // starts a new batch.
    FakeMesh* big = MakeMesh(24, {24576});
    // A nonzero static batch index makes these nodes static. Two of them hold more indices than a
    // dynamic batch takes, so the pair can only come from static batching.
    RenderNode node = MakeNode(big, 0, 0, 3);
    Render({node, node, node});
    ASSERT_EQ(2u, device.draws.size());
    EXPECT_EQ(2u, device.draws[0].ranges.size());
    EXPECT_EQ(1u, device.draws[1].ranges.size());
}

TEST_F(GfxDeviceMeshDrawing, SubMeshHelpers)
{
    FakeMesh* mesh = MakeMesh(24, {6, 12});
    DrawMeshSubMesh(pass, AsMesh(mesh), 5);  // beyond the last: the last
    ASSERT_EQ(1u, device.draws.size());
    EXPECT_EQ(12u, device.draws[0].ranges[0].firstIndexByte);
    EXPECT_EQ(12u, device.draws[0].ranges[0].indexCount);
    EXPECT_FALSE(queries.lastPatches);
    // Either tessellation stage alone is enough for the sub-mesh range to be asked for as patches.
    for (uint32_t shaders : {1u << kShaderHull, 1u << kShaderDomain})
    {
        device.activeShaders = shaders;
        DrawMeshSubMesh(pass, AsMesh(mesh), 0);
        EXPECT_TRUE(queries.lastPatches) << shaders;
    }
    device.activeShaders = 0;
    // Drops the two draws of the loop so that the counts below start from one.
    device.draws.resize(1);

    // With a camera present the helper may replace the view matrix. The camera's view and
    // savedView differ in their first element, so the comparison after the draw shows that the old
    // view was put back.
    queries.hasCamera = true;
    queries.cameraView[0] = 3.0f;
    const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
    const float savedView[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    device.SetViewMatrix(savedView);
    device.calls.clear();
    DrawMeshWithMatrix(pass, AsMesh(mesh), matrix, -1, 4);
    // A sub-mesh index of -1 draws both sub-meshes, on top of the one draw kept above.
    EXPECT_EQ(3u, device.draws.size());                       // every sub-mesh
    EXPECT_EQ(1u, device.CountCalls("SetProjectionFlip 1"));  // transform flag bit 2 flips
    EXPECT_EQ(0, std::memcmp(savedView, device.view, sizeof(savedView)));
    // The matrix passed in moves by 4 in x; zero here shows that the world matrix does not keep it
    // after the call.
    EXPECT_EQ(0.0f, device.world[12]);

    // No index buffer: nothing drawn.
    FakeMesh* noIndices = MakeMesh(24, {6});
    device.DeleteIndexBuffer(noIndices->indexBuffer);
    noIndices->indexBuffer = nullptr;
    DrawMeshSubMesh(pass, AsMesh(noIndices), 0);
    EXPECT_EQ(3u, device.draws.size());
}

TEST_F(GfxDeviceMeshDrawing, ThroughTheDynamicVBOWithoutARenderer)
{
    FakeMesh* mesh = MakeMesh(4, {6});
    DrawMeshThroughDynamicVBO(pass, AsMesh(mesh), kPassChannels);
    ASSERT_EQ(1u, device.draws.size());
    EXPECT_EQ(mesh->indexBuffer, device.draws[0].indexBuffer);  // a renderer draws the mesh's own buffers

    // This device has no renderer behind it, so the mesh has to travel as vertex and index bytes
    // rather than as buffers that belong to the other device.
    RecordingGfxDevice client(kGfxRendererNone);
    SetGfxDevice(&client);
    DrawMeshThroughDynamicVBO(pass, AsMesh(mesh), kPassChannels);
    // The client lives only in this test, so the fixture's device is made current again before the
    // client is destroyed.
    SetGfxDevice(&device);
    ASSERT_EQ(1u, client.draws.size());
    EXPECT_EQ(std::vector<uint16_t>(mesh->indices.begin(), mesh->indices.end()), client.draws[0].indices);
    ASSERT_EQ(4u * 32, client.draws[0].vertices.size());
    // The bytes match one to one because the pass asks for the channels in the order and formats
    // in which the mesh stores them.
    EXPECT_EQ(0, std::memcmp(mesh->vertices.data(), client.draws[0].vertices.data(), 4 * 32));
}
}  // namespace
