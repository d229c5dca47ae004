/*
 * Checks the device layer's drawing helpers against a RecordingGfxDevice, which keeps each issued
 * draw in `draws` and lets calls be counted by text, so results can be compared word by word.
 * Geometry goes in through dynamic buffer chunks, dynamic batches or immediate-mode calls, and the
 * tests then look at the recorded vertices, indices, ranges and statistics. The vertex transforms,
 * property sheets, hash and console line splitter are called directly. Order matters in the
 * drawing paths: a chunk is got, released and then drawn, and batches and immediate primitives sit
 * between a begin and an end call. Tests that set process-wide state, such as the current device,
 * the colour space provider or a capability flag, put it back themselves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Files/Hashes.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ImmediateMode.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/TransformVertices.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
TEST(GfxDeviceDynamicVBO, ModeOneRespecifiesAtTheRequestedSize)
{
    // The second argument selects the dynamic buffer mode, which the cast to GenericDynamicVBO
    // below relies on. Both calls to GetDynamicVBO must return the same object, created once.
    RecordingGfxDevice device(kGfxRendererOpenGLES30, 1);
    DynamicVBO& vbo = device.GetDynamicVBO();
    EXPECT_EQ(&vbo, &device.GetDynamicVBO());
    EXPECT_EQ(1u, device.CountCalls("CreateDynamicVBO"));
    void* vertices;
    uint16_t* indices;
    // The first chunk asks for 20 * 10 = 200 bytes and the second for 10 * 10 = 100. The buffer
    // follows each request, so it ends at 100 bytes rather than keeping the larger size, and the
    // chunk starts at 0 both times.
    ASSERT_TRUE(vbo.GetChunk(20, 10, 0, kPrimitiveTriangles, &vertices, &indices));
    vbo.ReleaseChunk(10, 0);
    ASSERT_TRUE(vbo.GetChunk(10, 10, 0, kPrimitiveTriangles, &vertices, &indices));
    vbo.ReleaseChunk(10, 0);
    auto& generic = static_cast<GenericDynamicVBO&>(vbo);
    EXPECT_EQ(100u, generic.GetVertexBuffer()->m_Size);
    EXPECT_EQ(1u, device.CountCalls("UpdateVertexBuffer 1 1 200"));
    EXPECT_EQ(1u, device.CountCalls("UpdateVertexBuffer 1 1 100"));
    EXPECT_EQ(0u, generic.GetChunkVertexStart());
    // A chunk with no vertices is refused even though it asks for 3 indices.
    EXPECT_FALSE(vbo.GetChunk(10, 0, 3, kPrimitiveTriangles, &vertices, &indices));
}

TEST(GfxDeviceDynamicVBO, ModeTwoRingWrapsAndAligns)
{
    RecordingGfxDevice device(kGfxRendererOpenGLES30, 2);
    // A ring of 1024 vertex bytes and 256 index bytes. In this mode chunks are appended until one
    // no longer fits; the buffer is then discarded and writing restarts at 0.
    GenericDynamicVBO vbo(device, 2, 1024, 256);
    void* vertices;
    uint16_t* indices;
    // Fill to 1000 bytes with 8-byte vertices.
    ASSERT_TRUE(vbo.GetChunk(8, 125, 0, kPrimitivePoints, &vertices, &indices));
    vbo.ReleaseChunk(125, 0);
    EXPECT_EQ(1000u, vbo.GetVertexWriteOffset());
    // One more 8-byte vertex ends at 1008, still inside 1024, so it is appended at byte 1000 and
    // nothing is discarded. GetChunkVertexStart counts bytes here, not vertices (1000 bytes are
    // 125 vertices).
    ASSERT_TRUE(vbo.GetChunk(8, 1, 0, kPrimitivePoints, &vertices, &indices));
    vbo.ReleaseChunk(1, 0);
    EXPECT_EQ(1000u, vbo.GetChunkVertexStart());
    using VB = RecordingGfxDevice::RecordingVertexBuffer;
    using IB = RecordingGfxDevice::RecordingIndexBuffer;
    EXPECT_EQ(0, static_cast<VB*>(vbo.GetVertexBuffer())->discards);
    GenericDynamicVBO wrap(device, 2, 1024, 256);
    ASSERT_TRUE(wrap.GetChunk(8, 125, 0, kPrimitivePoints, &vertices, &indices));
    wrap.ReleaseChunk(125, 0);
    // The start must be a multiple of the vertex size. From 1000 it rounds up to 1008 (42 * 24),
    // and 1008 + 24 = 1032 passes the end, so the chunk wraps to 0. Without the rounding it would
    // have ended exactly at 1024.
    ASSERT_TRUE(wrap.GetChunk(24, 1, 0, kPrimitivePoints, &vertices, &indices));
    wrap.ReleaseChunk(1, 0);
    EXPECT_EQ(0u, wrap.GetChunkVertexStart());
    EXPECT_EQ(1, static_cast<VB*>(wrap.GetVertexBuffer())->discards);
    // Indices wrap on their own: 100 indices fit at 0, the next 100 at 200
    // would reach the 256-byte end.
    ASSERT_TRUE(wrap.GetChunk(8, 1, 100, kPrimitiveTriangles, &vertices, &indices));
    wrap.ReleaseChunk(1, 100);
    EXPECT_EQ(0, static_cast<IB*>(wrap.GetIndexBuffer())->discards);
    ASSERT_TRUE(wrap.GetChunk(8, 1, 100, kPrimitiveTriangles, &vertices, &indices));
    wrap.ReleaseChunk(1, 100);
    EXPECT_EQ(1, static_cast<IB*>(wrap.GetIndexBuffer())->discards);
    // The second index chunk was written at 0 after the discard, so the write offset is 200 again
    // and not 400.
    EXPECT_EQ(200u, wrap.GetIndexWriteOffset());
    // Growth goes to powers of two.
    ASSERT_TRUE(wrap.GetChunk(10, 300, 0, kPrimitivePoints, &vertices, &indices));
    // 300 vertices of 10 bytes need 3000 bytes, more than the 1024 the ring was built with. 2048
    // is still too small, so the buffer grows to 4096.
    wrap.ReleaseChunk(300, 0);
    EXPECT_EQ(4096u, wrap.GetVertexBuffer()->m_Size);
}

TEST(GfxDeviceDynamicVBO, QuadsBecomeTriangles)
{
    RecordingGfxDevice device;
    ChannelAssigns channels;
    {
        GenericDynamicVBO vbo(device, 1, 0, 0);
        void* vertices;
        uint16_t* indices;
        // With no indices given, the 8 vertices are taken as two quads in order. Each quad a, b,
        // c, d is drawn as the triangles a, b, c and a, c, d, and the recorded topology is
        // triangles.
        ASSERT_TRUE(vbo.GetChunk(4, 8, 0, kPrimitiveQuads, &vertices, &indices));
        vbo.ReleaseChunk(8, 0);
        vbo.DrawChunk(channels, nullptr);
        ASSERT_EQ(1u, device.draws.size());
        EXPECT_EQ(std::vector<uint16_t>({0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}), device.draws[0].indices);
        EXPECT_EQ(uint32_t(kPrimitiveTriangles), device.draws[0].ranges[0].topology);
    }
    {
        GenericDynamicVBO vbo(device, 1, 0, 0);
        void* vertices;
        uint16_t* indices;
        // With indices given, the same split applies to the index values rather than to the
        // positions: 7, 6, 5, 4 becomes 7, 6, 5 and 7, 5, 4. The device is shared with the block
        // above, so this is its second draw.
        ASSERT_TRUE(vbo.GetChunk(4, 8, 8, kPrimitiveQuads, &vertices, &indices));
        const uint16_t quads[8] = {7, 6, 5, 4, 3, 2, 1, 0};
        std::memcpy(indices, quads, sizeof(quads));
        vbo.ReleaseChunk(8, 8);
        vbo.DrawChunk(channels, nullptr);
        ASSERT_EQ(2u, device.draws.size());
        EXPECT_EQ(std::vector<uint16_t>({7, 6, 5, 7, 5, 4, 3, 2, 1, 3, 1, 0}), device.draws[1].indices);
    }
}

TEST(GfxDeviceDynamicVBO, RefusedIndexWriteReleasesTheVertexWrite)
{
    RecordingGfxDevice device;
    GenericDynamicVBO vbo(device, 1, 0, 0);
    // The vertex write is already open when the index write is refused. GetChunk must close it
    // before it returns false, because the caller gets no chunk and so has nothing to release.
    device.refuseIndexWrites = true;
    void* vertices;
    uint16_t* indices;
    EXPECT_FALSE(vbo.GetChunk(4, 3, 3, kPrimitiveTriangles, &vertices, &indices));
    EXPECT_EQ(1u, device.CountCalls("EndVertexBufferWrite 0"));
}

// A cube of 24 vertices with position, normal and uv, 32 bytes each.
struct CubeMesh
{
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    VertexDataSource source;
    CubeMesh()
    {
        for (int v = 0; v < 24; ++v)
        {
            // Position is (v, 1, 2), the normal is +y and uv is (0.25 * v, 0.5). Since x and u
            // depend on v, a vertex that lands in the wrong place shows up in the output.
            const float values[8] = {float(v), 1.0f, 2.0f, 0.0f, 1.0f, 0.0f, 0.25f * v, 0.5f};
            vertices.insert(vertices.end(), values, values + 8);
        }
        for (int face = 0; face < 6; ++face)
        {
            const uint16_t c = uint16_t(face * 4);
            // Each face has four vertices of its own and is split along its first diagonal, so
            // face 1 gives 4, 5, 6, 4, 6, 7.
            const uint16_t six[6] = {c, uint16_t(c + 1), uint16_t(c + 2), c, uint16_t(c + 2), uint16_t(c + 3)};
            indices.insert(indices.end(), six, six + 6);
        }
        source.data = reinterpret_cast<const uint8_t*>(vertices.data());
        source.stride = 32;
        // The second value is the byte offset within the vertex: 12 bytes of position, 12 of
        // normal and 8 of uv make up the stride of 32.
        source.layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
        source.layout.channels[kShaderChannelNormal] = {0, 12, kChannelFormatFloat, 3};
        source.layout.channels[kShaderChannelTexCoord0] = {0, 24, kChannelFormatFloat, 2};
    }
};

TEST(GfxDeviceDynamicBatching, TwoCubesBecomeOneDraw)
{
    RecordingGfxDevice device;
    CubeMesh cube;
    const uint32_t mask = (1 << kShaderChannelVertex) | (1 << kShaderChannelNormal) | (1 << kShaderChannelTexCoord0);
    ASSERT_EQ(32u, GetBatchVertexStride(cube.source.layout, mask));
    ChannelAssigns channels;
    // The stride must match what GetBatchVertexStride gives for the mask. 48 and 72 are the totals
    // for the whole batch, two cubes of 24 vertices and 36 indices each, and must cover everything
    // added before EndDynamicBatching.
    device.BeginDynamicBatching(channels, mask, 32, nullptr, 48, 72, kPrimitiveTriangles);
    // Matrices are column-major, so the translation sits in elements 12 to 14.
    float translate[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
    const float scale[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    device.DynamicBatchMesh(translate, &cube.source, 0, 24, cube.indices.data(), 36, 0);
    device.DynamicBatchMesh(scale, &cube.source, 0, 24, cube.indices.data(), 36, 0);
    device.EndDynamicBatching(0);
    ASSERT_EQ(1u, device.draws.size());
    const auto& draw = device.draws[0];
    EXPECT_EQ(72u, draw.ranges[0].indexCount);
    EXPECT_EQ(48u, draw.ranges[0].vertexCount);
    // Indices of the second cube are shifted by the 24 vertices already in the batch: its sixth
    // index, 3 in the mesh, is stored as 27.
    EXPECT_EQ(cube.indices[5] + 24, draw.indices[36 + 5]);
    // Every output vertex is 8 floats: position at 0, normal at 3 and uv at 6. So `8 * 3 + 4` is
    // the normal's y of vertex 3, and vertex 25 is the second one of the second cube.
    const float* out = reinterpret_cast<const float*>(draw.vertices.data());
    EXPECT_EQ(13.0f, out[8 * 3 + 0]);  // vertex 3 moved by (10, 20, 30)
    EXPECT_EQ(21.0f, out[8 * 3 + 1]);
    EXPECT_EQ(1.0f, out[8 * 3 + 4]);   // normal unchanged by a translation
    EXPECT_EQ(0.75f, out[8 * 3 + 6]);  // uv copied
    EXPECT_EQ(2.0f, out[8 * 25 + 4]);  // the second cube's normal, scaled and not renormalised
    GfxDeviceStats& stats = device.GetFrameStats();
    EXPECT_EQ(1, stats.dynamicBatches);
    EXPECT_EQ(2, stats.dynamicBatchedDrawCalls);
    // 72 indices make 24 triangles. The statistics count one batch but both of the draws merged
    // into it.
    EXPECT_EQ(24, stats.dynamicBatchedTriangles);
    EXPECT_EQ(48, stats.dynamicBatchedVertices);
    EXPECT_EQ(1u, device.CountCalls("SetProjectionFlip 0"));
}

TEST(GfxDeviceDynamicBatching, StripsJoinAndQuadsSplit)
{
    RecordingGfxDevice device;
    CubeMesh cube;
    ChannelAssigns channels;
    const uint16_t strip[3] = {0, 1, 2};
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Mask 1 selects the position alone, hence the 12-byte stride. The index limit of 12 leaves
    // room for the indices added when strips are joined; 10 are used.
    device.BeginDynamicBatching(channels, 1, 12, nullptr, 6, 12, kPrimitiveTriangleStrip);
    device.DynamicBatchMesh(identity, &cube.source, 0, 3, strip, 3, 0);
    device.DynamicBatchMesh(identity, &cube.source, 0, 3, strip, 3, 0);
    device.EndDynamicBatching(0);
    ASSERT_EQ(1u, device.draws.size());
    // Each 3-index strip is padded to 4 by repeating its last index, and the strips are joined by
    // repeating 2 and 3. The second strip thus starts at the even position 6, which keeps its
    // winding. Only 0, 1, 2 and 3, 4, 5 have area; each other triangle in the strip repeats a
    // vertex.
    EXPECT_EQ(std::vector<uint16_t>({0, 1, 2, 2, 2, 3, 3, 4, 5, 5}), device.draws[0].indices);

    const uint16_t quad[4] = {0, 1, 2, 3};
    // The index limit of 4 counts the quad's indices as they are passed in, although the draw ends
    // up with 6 after the split.
    device.BeginDynamicBatching(channels, 1, 12, nullptr, 4, 4, kPrimitiveQuads);
    device.DynamicBatchMesh(identity, &cube.source, 0, 4, quad, 4, 0);
    device.EndDynamicBatching(0);
    ASSERT_EQ(2u, device.draws.size());
    EXPECT_EQ(std::vector<uint16_t>({0, 1, 2, 0, 2, 3}), device.draws[1].indices);
}

TEST(GfxDeviceDynamicBatching, SpritesAppendInOrder)
{
    RecordingGfxDevice device;
    ChannelAssigns channels;
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<float> first, second;
    for (int v = 0; v < 20; ++v)
    {
        // A source sprite vertex is five floats, position and uv, so 20 bytes. The second sprite's
        // x values start at 100, which tells the two apart in the output.
        first.insert(first.end(), {float(v), 0, 0, 0, 0});
        second.insert(second.end(), {float(100 + v), 0, 0, 0, 0});
    }
    std::vector<uint16_t> indices;
    for (int i = 0; i < 30; ++i)
        indices.push_back(uint16_t(i % 20));
    const SpriteBatchData sprites[2] = {{reinterpret_cast<const uint8_t*>(first.data()), 20, indices.data(), 30},
                                        {reinterpret_cast<const uint8_t*>(second.data()), 20, indices.data(), 30}};
    const uint32_t mask = (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0);
    // The output vertex is 24 bytes: the 20 bytes of position and uv plus the 4-byte colour that
    // DynamicBatchSprite takes as an argument.
    device.BeginDynamicBatching(channels, mask, 24, nullptr, 40, 60, kPrimitiveTriangles);
    device.DynamicBatchSprite(identity, sprites, 0xFFFFFFFFu, 2);
    device.EndDynamicBatching(0);
    ASSERT_EQ(1u, device.draws.size());
    const auto& draw = device.draws[0];
    ASSERT_EQ(40u * 24, draw.vertices.size());
    float x;
    // Byte 20 * 24 is the start of the first vertex after the first sprite's twenty, so x = 100
    // shows that the sprites are stored in array order.
    std::memcpy(&x, &draw.vertices[20 * 24], 4);
    EXPECT_EQ(100.0f, x);
    ASSERT_EQ(60u, draw.indices.size());
    // Index 30 is the second sprite's first one, 0 in its own list, moved up by the first sprite's
    // 20 vertices.
    EXPECT_EQ(20, draw.indices[30]);
    EXPECT_EQ(2, device.GetFrameStats().dynamicBatchedDrawCalls);
}

TEST(GfxDeviceDynamicBatching, ChannelBindingsAndNames)
{
    VertexChannelLayout layout{};
    layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    layout.channels[kShaderChannelColor] = {0, 12, kChannelFormatColor, 4};
    layout.channels[kShaderChannelTexCoord0] = {0, 16, kChannelFormatFloat16, 2};
    layout.channels[kShaderChannelTexCoord1] = {0, 20, kChannelFormatByte, 4};
    // 0x1D picks channels 0, 2, 3 and 4: three floats take 12 bytes, and the packed colour, the
    // two half floats and the four bytes take 4 each, 24 in total. 0x09 leaves position and the
    // first uv, 16 bytes.
    EXPECT_EQ(12u + 4 + 4 + 4, GetBatchVertexStride(layout, 0x1D));
    EXPECT_EQ(12u + 4, GetBatchVertexStride(layout, 0x09));

    VertexChannelBindings bindings;
    bindings.Bind(kShaderChannelNormal, 3);
    // An input of -1 means that the channel is wanted but no shader input reads it. It is added to
    // `channelMask` and leaves `inputMask` alone.
    bindings.Bind(kShaderChannelColor, -1);
    EXPECT_EQ(1u << 3, bindings.inputMask);
    EXPECT_EQ((1u << 1) | (1u << 2), bindings.channelMask);
    EXPECT_EQ(1, bindings.channelForInput[3]);
    // Unbind takes the input number, not the channel. The input's entry goes back to 255, the mark
    // for no channel.
    bindings.Unbind(3);
    EXPECT_EQ(0u, bindings.inputMask);
    EXPECT_EQ(255, bindings.channelForInput[3]);
    VertexChannelBindings same = bindings;
    EXPECT_TRUE(same == bindings);
    same.Bind(kShaderChannelTangent, -1);  // a channel without an input still counts
    EXPECT_FALSE(same == bindings);
    const struct
    {
        const char* name;
        int channel;
    } cases[] = {{"texcoord2", 5},  {"Vertex", 0}, {"TANGENT", 7}, {"TEXCOORD", 3},
                 {"TEXCOORD4", -1}, {"", -1},      {"COLOUR", -1}};
    // Names match regardless of case, and TEXCOORD without a number means the first set. The sets
    // 0 to 3 take channels 3 to 6, so TEXCOORD4 has no channel and gives -1, as does an unknown
    // name.
    for (const auto& c : cases)
        EXPECT_EQ(c.channel, GetShaderChannelFromName(c.name)) << c.name;
}

TEST(GfxDeviceTransformVertices, NormalsTangentsAndSprites)
{
    const float scale[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    const float vertex[10] = {1, 1, 1, 0, 1, 0, 1, 0, 0, -1};  // position, normal, tangent
    float out[10];
    // The normal is read at byte 12 and the tangent at byte 24 of a 40-byte vertex. With no flags
    // both go through the matrix as they are, so the scale of 2 doubles them, while the tangent's
    // w is copied unchanged.
    TransformVerticesStrided(reinterpret_cast<uint8_t*>(out), scale, 1, reinterpret_cast<const uint8_t*>(vertex), 12,
                             24, 40, nullptr, 0, 0, 0);
    EXPECT_EQ(2.0f, out[4]);
    EXPECT_EQ(2.0f, out[6]);
    EXPECT_EQ(-1.0f, out[9]);
    // An offset of -1 leaves the tangent out. With the inverse transpose the normal is scaled by
    // 1/2 instead of 2, and it is not brought back to unit length.
    TransformVerticesStrided(reinterpret_cast<uint8_t*>(out), scale, 1, reinterpret_cast<const uint8_t*>(vertex), 12,
                             -1, 40, nullptr, 0, 0, kTransformNormalsInverseTranspose);
    EXPECT_FLOAT_EQ(0.5f, out[4]);

    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float sprite[5] = {1, 2, 3, 0.25f, 0.75f};
    // Position 12 bytes, normal 12, colour 4, uv 8 and tangent 16 make 52. The source holds just
    // position and uv, so the colour comes from the argument, and the normal facing -z and the
    // tangent along +x are supplied by the function.
    uint8_t packed[52];
    uint8_t* end = TransformSpriteVertices(packed, identity, reinterpret_cast<const uint8_t*>(sprite), 20, 0xFF00FF00u,
                                           true, true);
    EXPECT_EQ(packed + 52, end);
    float normal[3], tangent[4], uv[2];
    uint32_t color;
    std::memcpy(normal, packed + 12, 12);
    std::memcpy(&color, packed + 24, 4);
    std::memcpy(uv, packed + 28, 8);
    std::memcpy(tangent, packed + 36, 16);
    EXPECT_EQ(-1.0f, normal[2]);
    EXPECT_EQ(0xFF00FF00u, color);
    EXPECT_EQ(0.75f, uv[1]);
    EXPECT_EQ(1.0f, tangent[0]);
    EXPECT_EQ(-1.0f, tangent[3]);
}

// Every packed layout a batch can ask for, the common ones and the rest: a
// quarter turn about z, a scale of 2 and a translation keep every result
// exact, so each output word is checked exactly.
TEST(GfxDeviceTransformVertices, EveryLayoutWritesThePackedVertex)
{
    // The columns are (0, 2, 0), (-2, 0, 0), (0, 0, 2) and the translation (1, 2, 3), so (x, y, z)
    // becomes (-2y + 1, 2x + 2, 2z + 3). The first source vertex (1, 2, 3) gives (-3, 4, 9).
    const float m[16] = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
    // `otherWords` counts the 4-byte words copied untransformed between normal and tangent.
    // `otherStream` takes them from a second array with its own stride.
    struct Layout
    {
        bool normals;
        bool tangents;
        uint32_t otherWords;
        bool otherStream;
    };
    std::vector<Layout> layouts;
    // Kind 1 has normals, kind 2 tangents, kind 3 both. Six other words is the most the source can
    // hold, since they start at word 6 and the tangent starts at word 12.
    for (int kind = 0; kind < 4; ++kind)
        for (uint32_t words = 0; words <= 6; ++words)
            layouts.push_back({kind == 1 || kind == 3, kind >= 2, words, false});
    layouts.push_back({true, true, 2, true});
    for (const Layout& layout : layouts)
    {
        // Source vertex: position, normal, others, tangent (16 words).
        const uint32_t stride = 16 * 4;
        const uint32_t count = 3;
        std::vector<float> source(16 * count);
        std::vector<float> separate(8 * count);
        for (uint32_t v = 0; v < count; ++v)
        {
            // Each word has a different value, and the separate stream starts at 1000, so a word
            // read from the wrong offset or stream can't match by chance.
            for (int i = 0; i < 16; ++i)
                source[v * 16 + i] = float(v * 16 + i + 1);
            for (int i = 0; i < 8; ++i)
                separate[v * 8 + i] = float(1000 + v * 8 + i);
        }
        const uint8_t* base = reinterpret_cast<const uint8_t*>(source.data());
        const uint8_t* others = layout.otherStream ? reinterpret_cast<const uint8_t*>(separate.data()) : base + 24;
        const uint32_t otherStride = layout.otherStream ? 32 : stride;
        // The largest vertex is 3 + 3 + 6 + 4 = 16 words, so the results fit. The four extra
        // floats keep the -7 fill, and the check at the end of the loop uses the first word past
        // the result to detect an overrun.
        std::vector<float> out(16 * count + 4, -7.0f);
        uint8_t* end = TransformVerticesStrided(
            reinterpret_cast<uint8_t*>(out.data()), m, count, base, layout.normals ? 12 : -1, layout.tangents ? 48 : -1,
            stride, layout.otherWords ? others : nullptr, layout.otherWords * 4, otherStride, 0);
        std::vector<float> expected;
        for (uint32_t v = 0; v < count; ++v)
        {
            // Normal and tangent get the rotation and scale but no translation, and the tangent's
            // w (`p[15]`) is copied.
            const float* p = &source[v * 16];
            expected.insert(expected.end(), {-2 * p[1] + 1, 2 * p[0] + 2, 2 * p[2] + 3});
            if (layout.normals)
                expected.insert(expected.end(), {-2 * p[4], 2 * p[3], 2 * p[5]});
            const float* o = layout.otherStream ? &separate[v * 8] : p + 6;
            expected.insert(expected.end(), o, o + layout.otherWords);
            if (layout.tangents)
                expected.insert(expected.end(), {-2 * p[13], 2 * p[12], 2 * p[14], p[15]});
        }
        const std::string label = std::to_string(layout.normals) + std::to_string(layout.tangents) + " " +
                                  std::to_string(layout.otherWords) + (layout.otherStream ? " apart" : "");
        // The returned pointer must be just past the last vertex written. This is asserted first
        // because the comparisons below rely on that length.
        ASSERT_EQ(reinterpret_cast<uint8_t*>(out.data() + expected.size()), end) << label;
        EXPECT_EQ(expected, std::vector<float>(out.begin(), out.begin() + expected.size())) << label;
        EXPECT_EQ(-7.0f, out[expected.size()]) << label;
    }
}

// A new fixture, and so a new device with an empty `draws`, is made for each test.
struct GfxDeviceImmediate : ::testing::Test
{
    RecordingGfxDevice device;
};

TEST_F(GfxDeviceImmediate, TrianglesFlushAt768)
{
    // 768 is a multiple of 3, so the flush falls between two triangles and nothing has to be
    // carried over. The remaining 232 vertices go out at ImmediateEnd. A vertex is 88 bytes, which
    // makes a full buffer 768 * 88 = 67584 bytes.
    device.ImmediateBegin(kPrimitiveTriangles, nullptr);
    for (int i = 0; i < 1000; ++i)
        device.ImmediateVertex(float(i), 0, 0);
    device.ImmediateEnd();
    ASSERT_EQ(2u, device.draws.size());
    EXPECT_EQ(768u, device.draws[0].ranges[0].vertexCount);
    EXPECT_EQ(232u, device.draws[1].ranges[0].vertexCount);
    EXPECT_EQ(88u, device.draws[0].streams[0].stride);
    EXPECT_EQ(1u, device.CountCalls("UpdateVertexBuffer 1 1 67584"));
}

TEST_F(GfxDeviceImmediate, LineStripContinues)
{
    device.ImmediateBegin(kPrimitiveLineStrip, nullptr);
    for (int i = 0; i < 1000; ++i)
        device.ImmediateVertex(float(i), 0, 0);
    device.ImmediateEnd();
    ASSERT_EQ(2u, device.draws.size());
    // The last two vertices before the flush, 766 and 767, are repeated at the start of the next
    // draw so that the strip has no gap: 1000 - 768 + 2 = 234.
    EXPECT_EQ(234u, device.draws[1].ranges[0].vertexCount);
    float first[2];
    std::memcpy(&first[0], device.draws[1].vertices.data(), 4);
    std::memcpy(&first[1], device.draws[1].vertices.data() + 88, 4);
    EXPECT_EQ(766.0f, first[0]);
    EXPECT_EQ(767.0f, first[1]);
}

TEST_F(GfxDeviceImmediate, CurrentVertexAndShortPrimitives)
{
    device.ImmediateBegin(kPrimitiveTriangles, nullptr);
    // The two vertices below would make a line but are too few for a triangle. The empty `draws`
    // therefore also shows that the first Begin's topology was kept.
    device.ImmediateBegin(kPrimitiveLines, nullptr);  // ignored while open
    // Unit 4 must not spill into another unit, so unit 0 still reads 0 below, while unit 3 takes
    // its values normally.
    device.ImmediateTexCoord(4, 9, 9, 9);
    device.ImmediateTexCoord(3, 1, 2, 3);
    device.ImmediateColor(0.5f, 0.5f, 0.5f, 1);
    device.ImmediateVertex(0, 0, 0);
    device.ImmediateVertex(1, 0, 0);
    device.ImmediateEnd();
    EXPECT_TRUE(device.draws.empty());
    const ImmediateVertexData& current = device.GetImmediateModeBuffer()->GetCurrentVertex();
    EXPECT_EQ(0.0f, current.texCoords[0][0]);
    EXPECT_EQ(3.0f, current.texCoords[3][2]);
    EXPECT_FALSE(device.GetImmediateModeBuffer()->IsOpen());
    device.ImmediateVertex(5, 5, 5);  // closed: dropped
    // InvalidateState puts the current vertex back to its defaults: the colour set to 0.5 above
    // reads 1 again.
    device.InvalidateState();
    EXPECT_EQ(1.0f, device.GetImmediateModeBuffer()->GetCurrentVertex().color[0]);
}

TEST(GfxDeviceImmediateDynamicVBO, VerticesGoThroughTheDynamicVBO)
{
    // The flag has to be set before the device is constructed, and the device keeps that choice
    // after the flag is cleared. Clearing it at once keeps the setting away from other tests in
    // the process.
    GetGraphicsCaps().useDynamicVBOForImmediateMode = true;
    RecordingGfxDevice device;
    GetGraphicsCaps().useDynamicVBOForImmediateMode = false;
    device.ImmediateBegin(kPrimitiveTriangles, nullptr);
    for (int i = 0; i < 3; ++i)
        device.ImmediateVertex(float(i), 0, 0);
    device.ImmediateEnd();
    ASSERT_EQ(1u, device.draws.size());
    EXPECT_EQ(3u * 88, device.draws[0].vertices.size());
    // The dynamic VBO's own buffer is the only vertex buffer made.
    EXPECT_EQ(1u, device.CountCalls("CreateVertexBuffer"));
}

TEST_F(GfxDeviceImmediate, Shapes)
{
    device.ImmediateShape(0, 0, 0, 0, 1);
    ASSERT_EQ(1u, device.draws.size());
    EXPECT_EQ(36u, device.draws[0].ranges[0].indexCount);
    EXPECT_EQ(24u, device.draws[0].ranges[0].vertexCount);
    // The first face is wound 1, 2, 0 and 2, 3, 0, unlike the a, b, c, a, c, d split used for
    // quads.
    EXPECT_EQ(std::vector<uint16_t>({1, 2, 0, 2, 3, 0}),
              std::vector<uint16_t>(device.draws[0].indices.begin(), device.draws[0].indices.begin() + 6));
    device.ImmediateShape(1, 0, 0, 0, 1);
    ASSERT_EQ(2u, device.draws.size());
    EXPECT_EQ(108u, device.draws[1].ranges[0].vertexCount);
    const float* v = reinterpret_cast<const float*>(device.draws[1].vertices.data());
    float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // The shape is centred on the origin, so the length of the first position is its distance from
    // the centre.
    EXPECT_NEAR(1.258408f, length, 1e-3);
    ConsoleCapture console;
    // An unknown shape number logs an error and draws nothing, so the draw count stays at 2.
    device.ImmediateShape(2, 0, 0, 0, 1);
    EXPECT_NE(std::string::npos, console.Text().find("Unknown ImmediateShape"));
    EXPECT_EQ(2u, device.draws.size());
}

TEST(GfxDevicePropertySheet, DerivedTextureVectors)
{
    RecordingGfxDevice device;
    // The sheet looks up the current device when it meets a built-in texture name, so the device
    // must be set before the lightmap part. It is cleared at the end because the device is a
    // local.
    SetGfxDevice(&device);
    Shadrel::PropertySheet sheet;
    int mainTex = FastPropertyName::Intern("_GfxSheetMainTex");
    TextureBindingSource texture;
    texture.textureID = 5;
    texture.dimension = 2;
    texture.texelWidth = 1.0f / 64;
    texture.texelHeight = 1.0f / 32;
    texture.dataWidth = 64;
    texture.dataHeight = 32;
    sheet.SetTexture(mainTex, &texture);
    // The entry pointer is kept and read again after each later change, so the sheet has to update
    // the derived values in place.
    const Shadrel::TexEnvEntry* entry = sheet.FindTexEnv(mainTex);
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(Vector4f(1, 1, 0, 0), *reinterpret_cast<const Vector4f*>(entry->scaleOffset));
    // The texel size vector holds 1/width, 1/height, width and height. Scale and offset start as
    // the identity (1, 1, 0, 0), and the same values can be found as a vector under the name with
    // _ST added.
    EXPECT_EQ(Vector4f(1.0f / 64, 1.0f / 32, 64, 32), *reinterpret_cast<const Vector4f*>(entry->texelSize));
    EXPECT_EQ(5u, entry->slot->textureID);
    EXPECT_NE(nullptr, sheet.FindVector(FastPropertyName::Intern("_GfxSheetMainTex_ST")));

    sheet.SetTextureScale(mainTex, 2, 2);
    sheet.SetTextureOffset(mainTex, 0.5f, 0.25f);
    EXPECT_EQ(Vector4f(2, 2, 0.5f, 0.25f), *reinterpret_cast<const Vector4f*>(entry->scaleOffset));
    // Component 1 is the y scale. 1.0000001f is the next float above 1, not 1 itself, so the exact
    // comparison shows that a scale this close to 1 is stored as 1.
    sheet.SetTextureScaleOffsetComponent(mainTex, 1, 1.0000001f);
    EXPECT_EQ(1.0f, entry->slot->scale[1]);

    // Removing the texture sets the texel size to all ones and the id to 0; the entry itself
    // stays.
    sheet.SetTexture(mainTex, nullptr);
    EXPECT_EQ(Vector4f(1, 1, 1, 1), *reinterpret_cast<const Vector4f*>(entry->texelSize));
    EXPECT_EQ(0u, entry->slot->textureID);

    // A built-in texture name links its derived values to the device.
    int lightmap = FastPropertyName::Intern("lightmap");
    Shadrel::TexEnvEntry& linked = sheet.GetOrCreateTexEnv(lightmap);
    // These compare addresses, not values: the entry points straight at the device's vectors, so
    // it follows their changes without a copy. The device has to outlive such a sheet, and here
    // the sheet, declared later, is destroyed first.
    EXPECT_EQ(device.GetBuiltinParamValues().vectors[115].GetPtr(), linked.texelSize);
    EXPECT_EQ(device.GetBuiltinParamValues().vectors[136].GetPtr(), linked.hdr);
    EXPECT_NE(nullptr, sheet.FindVector(FastPropertyName::Intern("lightmap_ST")));
    SetGfxDevice(nullptr);
}

TEST(GfxDevicePropertySheet, DimensionMismatchKeepsTheBinding)
{
    Shadrel::PropertySheet sheet;
    int id = FastPropertyName::Intern("_GfxSheetCubeProp");
    sheet.GetOrCreateTexEnv(id).slot->declaredDimension = 2;
    TextureBindingSource cube;
    cube.textureID = 9;
    cube.dimension = 4;
    ConsoleCapture console;
    // A mismatch between the declared dimension and the texture's is reported, yet the texture is
    // still bound, as the id 9 below shows.
    sheet.SetTexture(id, &cube);
    EXPECT_NE(std::string::npos, console.Text().find("Error assigning cubemap texture to 2D texture property "
                                                     "'_GfxSheetCubeProp': Dimensions must match"));
    EXPECT_EQ(9u, sheet.FindTexEnv(id)->slot->textureID);
}

TEST(GfxDevicePropertySheet, SavedPropertiesMergeAndLinearColours)
{
    // Reports colour space 1 as linear and 0 as gamma, and lets the loop below switch between
    // them. The registered pointer refers to this local, so it is reset to null before the test
    // ends.
    struct Linear : IActiveColorSpaceProvider
    {
        int space = 1;
        int ProvideColorSpace() override { return space; }
    } provider;
    SetModuleInterface<IActiveColorSpaceProvider>(&provider);
    int color = FastPropertyName::Intern("_GfxSheetColor");
    int gloss = FastPropertyName::Intern("_GfxSheetGloss");
    int undeclared = FastPropertyName::Intern("_GfxSheetUndeclared");
    Shadrel::VantuPropertySheet saved;
    saved.colors[color] = Vector4f(0.5f, 0.5f, 0.5f, 0.5f);
    saved.floats[gloss] = 0.7f;
    saved.floats[undeclared] = 3.0f;
    for (int space : {1, 0})
    {
        provider.space = space;
        Shadrel::PropertySheet sheet;
        // The sheet must already have a property for a saved value to be taken over. That is why
        // colour and gloss are created first, and why the undeclared float is absent afterwards.
        sheet.SetVector(color, Vector4f(1, 1, 1, 1));
        sheet.AddGammaProperty(color);
        sheet.SetFloat(gloss, 0);
        saved.AssignToPropertySheet(sheet);
        const Vector4f* value = sheet.FindVector(color);
        if (space == 1)
        {
            // In linear space a property marked as gamma is converted from sRGB: ((0.5 + 0.055) /
            // 1.055) ^ 2.4 is about 0.214. Alpha is not a colour value and stays at 0.5.
            EXPECT_NEAR(0.214f, value->x, 1e-3);
            EXPECT_EQ(0.5f, value->w);
        }
        else
        {
            EXPECT_EQ(Vector4f(0.5f, 0.5f, 0.5f, 0.5f), *value);
        }
        EXPECT_EQ(0.7f, *sheet.FindFloat(gloss));
        EXPECT_EQ(nullptr, sheet.FindFloat(undeclared));
    }
    SetModuleInterface<IActiveColorSpaceProvider>(nullptr);

    Shadrel::PropertySheet defaults;
    defaults.SetFloat(gloss, 0.1f);
    int tex = FastPropertyName::Intern("_GfxSheetSavedTex");
    defaults.GetOrCreateTexEnv(tex);
    Shadrel::VantuPropertySheet empty;
    // The return value tells whether anything was added. The first call adds the float and the
    // texture; the second finds both there and returns false.
    EXPECT_TRUE(empty.AddNewShaderProperties(defaults));
    EXPECT_EQ(1u, empty.texEnvs.count(tex));
    EXPECT_TRUE(empty.colors.empty());  // derived texture vectors are not colours
    EXPECT_FALSE(empty.AddNewShaderProperties(defaults));
}

TEST(GfxDevicePropertySheet, CopyAndMemorySize)
{
    Shadrel::PropertySheet sheet;
    // Named ids: the texture's derived vectors take fresh ids of their own,
    // which a literal id could meet in a process that interned little before.
    int tex = FastPropertyName::Intern("_GfxSheetCopyTex");
    const int scalar = FastPropertyName::Intern("_GfxSheetCopyFloat");
    const int vector = FastPropertyName::Intern("_GfxSheetCopyVector");
    sheet.SetFloat(scalar, 2.0f);
    // Setting one component creates the vector with zeros in the others, so these two calls give
    // (0, 5, 0, 6).
    sheet.SetVectorComponent(vector, 1, 5.0f);
    sheet.SetVectorComponent(vector, 3, 6.0f);
    EXPECT_EQ(6.0f, sheet.FindVector(vector)->w);
    sheet.SetTextureByID(tex, 3, 16, 16, 0.0625f, 0.0625f, 1, 1);
    sheet.SetTextureScale(tex, 3, 3);
    sheet.SetTextureScaleOffsetComponent(tex, 3, 0.5f);
    EXPECT_EQ(0.5f, sheet.FindTexEnv(tex)->scaleOffset[3]);
    // The copy needs texture slots of its own that name the copy as owner. With shared slots, a
    // change made through one sheet would show in the other and be reported to the wrong one.
    Shadrel::PropertySheet copy(sheet);
    const Shadrel::TexEnvEntry* entry = copy.FindTexEnv(tex);
    ASSERT_NE(nullptr, entry);
    EXPECT_NE(sheet.FindTexEnv(tex)->slot, entry->slot);
    EXPECT_EQ(&copy, entry->slot->owner);
    EXPECT_EQ(Vector4f(3, 3, 0, 0.5f), *reinterpret_cast<const Vector4f*>(entry->scaleOffset));
    EXPECT_EQ(Vector4f(0, 5, 0, 6), *copy.FindVector(vector));
    // 1 float, 4 vectors (one set, three derived), 1 texture.
    EXPECT_EQ(sizeof(Shadrel::PropertySheet) + 8 + 4 * 20 + 36, copy.GetMemorySize());
    // The change is made through the slot alone and reaches the sheet by way of the slot's owner
    // pointer.
    entry->slot->SetMipBias(0.5f);
    EXPECT_TRUE(copy.TakeOwnerChanged());
}

// Floats and vectors are found through an index over the maps: every id must
// find its own value through the index's growth and in a copy, and no other.
TEST(GfxDevicePropertySheet, EveryIdFindsItsOwnValueThroughGrowthAndCopies)
{
    Shadrel::PropertySheet sheet;
    // This reference is held across all the insertions below, so growing the index may move its
    // slots but not the values.
    float& first = sheet.GetOrCreateFloat(0);
    EXPECT_EQ(0.0f, first);
    // Consecutive ids from 0 (the id of nothing in an untouched slot), and
    // -1 (the id a free slot holds).
    EXPECT_EQ(nullptr, sheet.FindFloat(-1));
    for (int id = 0; id < 300; ++id)
    {
        sheet.SetFloat(id, float(id) + 0.5f);
        sheet.SetVector(id, Vector4f(float(id), 0, 0, 1));
    }
    EXPECT_EQ(nullptr, sheet.FindFloat(-1));
    EXPECT_EQ(&first, sheet.FindFloat(0)) << "values stay put while the index grows";
    // -1 is a valid id too, although free slots hold it: it must miss until it is set and be found
    // afterwards, in the copy as well.
    sheet.SetFloat(-1, 7.0f);
    Shadrel::PropertySheet copy(sheet);
    for (const Shadrel::PropertySheet* s : {&sheet, &copy})
    {
        for (int id = 0; id < 300; ++id)
        {
            ASSERT_NE(nullptr, s->FindFloat(id)) << id;
            EXPECT_EQ(float(id) + 0.5f, *s->FindFloat(id)) << id;
            ASSERT_NE(nullptr, s->FindVector(id)) << id;
            EXPECT_EQ(float(id), s->FindVector(id)->x) << id;
        }
        // Ids that were not set must miss, even where their search runs through occupied slots.
        for (int id = 300; id < 900; id += 7)
        {
            EXPECT_EQ(nullptr, s->FindFloat(id)) << id;
            EXPECT_EQ(nullptr, s->FindVector(id)) << id;
        }
        ASSERT_NE(nullptr, s->FindFloat(-1));
        EXPECT_EQ(7.0f, *s->FindFloat(-1));
    }
    // The copy has its own storage: writing 1 to id 5 there leaves the 5.5 in the source sheet.
    EXPECT_NE(sheet.FindFloat(5), copy.FindFloat(5));
    copy.GetOrCreateFloat(5) = 1.0f;
    EXPECT_EQ(5.5f, *sheet.FindFloat(5));
    EXPECT_EQ(1.0f, *copy.FindFloat(5));
}

// The draws' lookups answer home-slot hits inline and leave collisions to the
// probe: every id must still find its own value, misses the globals' value,
// and an empty sheet (a single free slot) must miss.
TEST(GfxDevicePropertySheet, SourceLookupsFindTheSheetThenTheGlobals)
{
    // Ids 37 apart: over half of them lose their home slot to another
    // (consecutive ids would all sit at home).
    const int kStep = 37;
    Shadrel::PropertySheet sheet, globals, empty;
    for (int id = 0; id < 300 * kStep; id += kStep)
    {
        sheet.SetFloat(id, float(id));
        sheet.SetVector(id, Vector4f(float(id) + 0.5f, 0, 0, 0));
    }
    // The globals hold steps 250 to 399 and overlap the sheet on 250 to 299, with the sign
    // reversed so that the source shows in the value. Step 250 is id 9250: the sheet gives 9250,
    // while the empty sheet falls through to the globals' -9250.
    for (int id = 250 * kStep; id < 400 * kStep; id += kStep)
    {
        globals.SetFloat(id, -float(id));
        globals.SetVector(id, Vector4f(-float(id) - 0.5f, 0, 0, 0));
    }
    for (const Shadrel::PropertySheet* own : {&sheet, &empty})
    {
        for (int id = 0; id < 450 * kStep; id += kStep)
        {
            const bool inSheet = own == &sheet && id < 300 * kStep;
            const bool inGlobals = id >= 250 * kStep && id < 400 * kStep;
            // The sheet comes before the globals, and an id in neither, steps 400 to 449, gives a
            // zero default. The lookup returns a readable pointer in that case too, so callers
            // need no null check.
            const int expectKind = inSheet     ? Shadrel::kSourceSheet
                                   : inGlobals ? Shadrel::kSourceGlobal
                                               : Shadrel::kSourceZeroDefault;
            // Reset before each lookup, so a value left over from the previous one can't pass the
            // check.
            int kind = -1;
            const float* f = Shadrel::PropertySheet::FindFloatSource(own, &globals, id, &kind);
            EXPECT_EQ(expectKind, kind) << id;
            EXPECT_EQ(inSheet ? float(id) : inGlobals ? -float(id) : 0.0f, *f) << id;
            kind = -1;
            const float* v = Shadrel::PropertySheet::FindVectorSource(own, &globals, id, &kind);
            EXPECT_EQ(expectKind, kind) << id;
            EXPECT_EQ(inSheet ? float(id) + 0.5f : inGlobals ? -float(id) - 0.5f : 0.0f, *v) << id;
        }
    }
}

TEST(GfxDeviceCoreServices, MurmurHash2KnownValues)
{
    // The published algorithm: the seed mixed with the length first.
    uint32_t empty = MurmurHash2("", 0, 0x9747b28c);
    // With a length of 0 no input is mixed in and the seed is left as it was, so just the final
    // shifts and multiply remain, written out here.
    uint32_t h = 0x9747b28cu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    EXPECT_EQ(h, empty);
    EXPECT_NE(MurmurHash2("abcd", 4, 0x9747b28c), MurmurHash2A("abcd", 4, 0x9747b28c));
    // Three bytes are less than one 4-byte block, so this goes through the handling of the
    // trailing bytes, and the last of them must affect the result.
    EXPECT_NE(MurmurHash2("abc", 3, 0x9747b28c), MurmurHash2("abd", 3, 0x9747b28c));
}

TEST(GfxDeviceCoreServices, PrintConsoleLinesSplitsLongLines)
{
    ConsoleCapture console;
    // With a limit of 4, "abcdef" is split into "abcd" and "ef". Empty lines, including the
    // leading one, are dropped, and each piece ends in a single newline, even the last, which had
    // none.
    PrintConsoleLines("\r\nabcdef\r\n\r\nxy", 4);
    EXPECT_EQ("abcd\nef\nxy\n", console.Text());
}
}  // namespace
