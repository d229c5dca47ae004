/*
 * Checks what a mesh sends to the graphics device and which streams and ranges it hands out for
 * drawing. The recording device keeps buffer contents, counts of live buffers and the calls made,
 * so a test can tell both what was uploaded and whether an upload took place. GetMeshBuffers is
 * the centre: it uploads changed data, adds triangle lists for strips and quads, and releases
 * buffers that have nothing left to hold. Draw ranges are read after that call. The last test
 * covers the skin buffers, which are made on request.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Mesh/MeshVertexFormat.h"
#include "Runtime/Mesh/Tests/MeshTestSupport.h"

namespace
{

struct MeshUpload : ::testing::Test
{
    RecordingGfxDevice device;
    // Refers to the device, so it must be declared after it: members are built in this order and
    // destructed in reverse, and the device outlasts its use.
    ScopedMeshTestDevice current{device};

    // The cast is unchecked, so the buffer must be one that the recording device made, and not
    // null.
    static std::vector<uint16_t> IndexBufferContents(IndexBuffer* buffer)
    {
        auto* recorded = static_cast<RecordingGfxDevice::RecordingIndexBuffer*>(buffer);
        std::vector<uint16_t> out(recorded->bytes.size() / 2);
        std::memcpy(out.data(), recorded->bytes.data(), recorded->bytes.size());
        return out;
    }
};
}  // namespace

TEST_F(MeshUpload, VerticesWithoutIndicesDrawWithoutIndexBuffer)
{
    ScopedMesh mesh;
    FillNumberedPositions(*mesh, 4);
    mesh->SetSubMeshCount(0, false);
    MeshBuffers buffers;
    EXPECT_TRUE(mesh->GetMeshBuffers(buffers, kPos));
    EXPECT_EQ(buffers.indexBuffer, nullptr);
    ASSERT_EQ(buffers.streamCount, 1);
    EXPECT_EQ(buffers.streams[0].stride, 12u);
    auto* vertices = static_cast<RecordingGfxDevice::RecordingVertexBuffer*>(buffers.streams[0].buffer);
    ASSERT_EQ(vertices->bytes.size(), 48u);
    float z3;
    // Vertex 3 starts at 3 * 12 = 36 and its z lies 8 bytes further on; its value is 3 * 3 = 9.
    std::memcpy(&z3, vertices->bytes.data() + 3 * 12 + 8, 4);
    EXPECT_EQ(z3, 9.0f);
    // Fetching the buffers clears the dirty mark, which is what lets the second call below skip
    // the upload.
    EXPECT_FALSE(mesh->AreVerticesDirty());
    // Nothing changed: the next draw uploads nothing.
    size_t updates = device.CountCalls("UpdateVertexBuffer");
    mesh->GetMeshBuffers(buffers, kPos);
    EXPECT_EQ(device.CountCalls("UpdateVertexBuffer"), updates);
}

TEST_F(MeshUpload, StripsAndQuadsGetTriangleListsAfterTheMeshIndices)
{
    ScopedMesh mesh;
    FillNumberedPositions(*mesh, 8);
    mesh->SetSubMeshCount(3, false);
    const uint16_t tri[3] = {0, 1, 2}, quads[8] = {0, 1, 2, 3, 4, 5, 6, 7}, strip[5] = {0, 1, 2, 3, 4};
    ASSERT_TRUE(mesh->SetTrianglesUInt16(tri, 3, 0, kPrimitiveTriangles));
    ASSERT_TRUE(mesh->SetTrianglesUInt16(quads, 8, 1, kPrimitiveQuads));
    ASSERT_TRUE(mesh->SetTrianglesUInt16(strip, 5, 2, kPrimitiveTriangleStrip));
    MeshBuffers buffers;
    ASSERT_TRUE(mesh->GetMeshBuffers(buffers, kPos));
    std::vector<uint16_t> uploaded = IndexBufferContents(buffers.indexBuffer);
    // 16 own indices, then 12 from the quads, then 9 from the strip.
    ASSERT_EQ(uploaded.size(), 16u + 12u + 9u);
    EXPECT_EQ(std::vector<uint16_t>(uploaded.begin() + 16, uploaded.begin() + 28),
              (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    EXPECT_EQ(std::vector<uint16_t>(uploaded.begin() + 28, uploaded.end()),
              (std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 2, 3, 4}));
    DrawBuffersRange quadRange = mesh->GetSubMeshDrawRange(1, false);
    EXPECT_EQ(quadRange.topology, uint32_t(kPrimitiveTriangles));
    // Quads are drawn from their converted triangles even when triangles are not asked for. These
    // start after the mesh's own 3 + 8 + 5 = 16 indices, at byte 32.
    EXPECT_EQ(quadRange.firstIndexByte, 32u);
    EXPECT_EQ(quadRange.indexCount, 12u);
    // Strips stay strips unless asked for as triangles.
    DrawBuffersRange stripRange = mesh->GetSubMeshDrawRange(2, false);
    EXPECT_EQ(stripRange.topology, uint32_t(kPrimitiveTriangleStrip));
    // This is the strip's own data, behind 3 + 8 = 11 indices. Its converted form starts after 16
    // + 12 = 28 indices, at byte 56, and has three triangles.
    EXPECT_EQ(stripRange.firstIndexByte, 22u);
    stripRange = mesh->GetSubMeshDrawRange(2, true);
    EXPECT_EQ(stripRange.firstIndexByte, 56u);
    EXPECT_EQ(stripRange.indexCount, 9u);
    // Out of range clamps to the last sub-mesh.
    EXPECT_EQ(mesh->GetSubMeshDrawRange(7, true).firstIndexByte, 56u);
}

TEST_F(MeshUpload, SingleStripConvertedRangeFollowsItsIndices)
{
    ScopedMesh mesh;
    FillNumberedPositions(*mesh, 5);
    const uint16_t strip[5] = {0, 1, 2, 3, 4};
    ASSERT_TRUE(mesh->SetTrianglesUInt16(strip, 5, 0, kPrimitiveTriangleStrip));
    MeshBuffers buffers;
    ASSERT_TRUE(mesh->GetMeshBuffers(buffers, kPos));
    EXPECT_EQ(IndexBufferContents(buffers.indexBuffer).size(), 14u);
    // The five strip indices take 10 bytes and the converted list follows at once: three windows
    // make 9 indices, 14 in the buffer altogether.
    EXPECT_EQ(mesh->GetSubMesh(0).convertedFirstByte, 10u);
    EXPECT_EQ(mesh->GetSubMesh(0).convertedIndexCount, 9u);
}

TEST_F(MeshUpload, EmptiedStreamLosesItsBuffer)
{
    ScopedMesh mesh;
    FillNumberedPositions(*mesh, 3);
    const uint16_t tri[3] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetTrianglesUInt16(tri, 3, 0, kPrimitiveTriangles));
    MeshBuffers buffers;
    ASSERT_TRUE(mesh->GetMeshBuffers(buffers, kPos));
    EXPECT_EQ(device.liveVertexBuffers, 1);
    EXPECT_EQ(device.liveIndexBuffers, 1);
    // No indices any more: the index buffer goes.
    mesh->SetSubMeshCount(0, false);
    // Marks the indices, and no vertex channel, as changed, so the next fetch looks at them again.
    mesh->SetChannelsDirty(0, true);
    ASSERT_TRUE(mesh->GetMeshBuffers(buffers, kPos));
    EXPECT_EQ(buffers.indexBuffer, nullptr);
    EXPECT_EQ(device.liveIndexBuffers, 0);
    mesh->ResizeVertices(0, kPos);
    mesh->SetChannelsDirty(kPos, false);
    // With no vertices there is nothing to draw: the call reports false, gives no streams and
    // still releases the old vertex buffer.
    EXPECT_FALSE(mesh->GetMeshBuffers(buffers, kPos));
    EXPECT_EQ(buffers.streamCount, 0);
    EXPECT_EQ(device.liveVertexBuffers, 0);
}

TEST_F(MeshUpload, NonReadableMeshKeepsDrawingItsOldBuffers)
{
    ScopedMesh mesh;
    FillNumberedPositions(*mesh, 3);
    mesh->SetIsReadable(false);
    mesh->OnAfterLoad(0);
    size_t updates = device.CountCalls("UpdateVertexBuffer");
    // The load itself uploads once, which must happen before the bytes in memory are dropped.
    ASSERT_EQ(updates, 1u);
    mesh->ResizeVertices(3, kPos | kNormal);
    // The mesh now claims a normal and a pending change but has no loaded bytes to send. Uploading
    // would replace good data, so the old buffer with positions alone, stride 12, must stay in
    // use.
    mesh->SetChannelsDirty(kNormal, false);
    MeshBuffers buffers;
    EXPECT_TRUE(mesh->GetMeshBuffers(buffers, kPos));
    EXPECT_EQ(device.CountCalls("UpdateVertexBuffer"), updates);
    EXPECT_EQ(buffers.streams[0].stride, 12u);
}

TEST_F(MeshUpload, MissingColourGetsTheDefaultStream)
{
    ScopedMesh mesh;
    FillNumberedPositions(*mesh, 3);
    MeshBuffers buffers;
    ASSERT_TRUE(mesh->GetMeshBuffers(buffers, kPos | kColor | kNormal));
    // Colour and normal are both missing, yet one extra stream at most is added for the two.
    ASSERT_EQ(buffers.streamCount, 2);
    EXPECT_EQ(buffers.streams[1].stride, 8u);
    auto* defaults = static_cast<RecordingGfxDevice::RecordingVertexBuffer*>(buffers.streams[1].buffer);
    ASSERT_GE(defaults->bytes.size(), 8u);
    EXPECT_EQ(defaults->bytes[4], 0xFF);
    // On a device without default streams (Metal), nothing is added.
    GetGraphicsCaps().alwaysPresentVertexChannels = 0;
    MeshBuffers none;
    ASSERT_TRUE(mesh->GetMeshBuffers(none, kPos | kColor));
    EXPECT_EQ(none.streamCount, 1);
}

TEST_F(MeshUpload, AdditionalStreamsFollowAndNeverPassFour)
{
    ScopedMesh mesh, extra;
    // The main mesh with three streams of its own.
    const uint32_t masks[4] = {kPos, kNormal, kUv0, 0};
    ChannelFormat formats[8];
    std::copy(DefaultChannelFormats, DefaultChannelFormats + 8, formats);
    FillNumberedPositions(*mesh, 2);
    mesh->ResizeVertices(2, kPos | kNormal | kUv0);
    {
        // Spread the channels over streams through the vertex data itself.
        VertexData& data = const_cast<VertexData&>(mesh->GetVertexData());
        data.Resize(2, 0, 0, masks, formats);
        // The layout was changed directly in the vertex data, past the mesh's own methods, so the
        // mesh must be told which channels to upload.
        mesh->SetChannelsDirty(kPos | kNormal | kUv0, false);
    }
    ASSERT_EQ(mesh->GetVertexData().GetStream(2).channelMask, kUv0);
    FillNumberedPositions(*extra, 2);
    extra->ResizeVertices(2, kPos | kUv1);
    {
        const uint32_t extraMasks[4] = {kPos, kUv1, 0, 0};
        VertexData& data = const_cast<VertexData&>(extra->GetVertexData());
        data.Resize(2, 0, 0, extraMasks, formats);
        extra->SetChannelsDirty(kPos | kUv1, false);
    }
    // Fetched separately first, to learn which buffers the extra mesh owns.
    MeshBuffers extraBuffers;
    ASSERT_TRUE(extra->GetMeshBuffers(extraBuffers, kPos));
    ASSERT_EQ(extraBuffers.streamCount, 2);

    BaseClassesLogCapture log;
    MeshBuffers buffers;
    ASSERT_TRUE(mesh->GetMeshBuffers(buffers, kPos | kUv1 | kColor, extra.mesh));
    // Three own streams and one of the extra mesh; its second stream and the
    // colour default would need a fifth and a sixth.
    EXPECT_EQ(buffers.streamCount, 4);
    // The extra mesh's own buffer is handed out, not a copy made for the main mesh.
    EXPECT_EQ(buffers.streams[3].buffer, extraBuffers.streams[0].buffer);
    ASSERT_FALSE(log.Errors().empty());
    EXPECT_EQ(log.Errors()[0], "A vertex channel needs a fifth vertex stream and is dropped");
}

TEST_F(MeshUpload, SkinBuffersHoldEachSkinFormAndGoWithTheSkinCaches)
{
    ScopedMesh mesh;
    FillNumberedPositions(*mesh, 3);
    const uint16_t tri[3] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetTrianglesUInt16(tri, 3, 0, kPrimitiveTriangles));
    EXPECT_EQ(mesh->GetSkinBuffer(4), nullptr) << "no skin";
    const BoneInfluence skin[3] = {
        {{0.5f, 0.5f, 0, 0}, {1, 2, 0, 0}}, {{1, 0, 0, 0}, {3, 0, 0, 0}}, {{0, 0, 1, 0}, {4, 5, 6, 7}}};
    // One influence for each of the three vertices, holding up to four weights and the bones they
    // belong to.
    mesh->GetWritableSkin().assign(skin, skin + 3);

    // Bones per vertex, then the bytes for three vertices: 3 * 32 = 96, 3 * 16 = 48 and 3 * 4 =
    // 12.
    const int sizes[][2] = {{4, 96}, {2, 48}, {1, 12}};
    for (const auto& size : sizes)
    {
        VertexBuffer* buffer = mesh->GetSkinBuffer(size[0]);
        ASSERT_NE(buffer, nullptr) << size[0];
        auto* recorded = static_cast<RecordingGfxDevice::RecordingVertexBuffer*>(buffer);
        ASSERT_EQ(recorded->bytes.size(), size_t(size[1])) << size[0];
        EXPECT_EQ(std::memcmp(recorded->bytes.data(), mesh->GetSkinData(size[0]), size_t(size[1])), 0);
        // Asking again for the same form must return the buffer already made.
        EXPECT_EQ(mesh->GetSkinBuffer(size[0]), buffer) << "kept";
    }
    // Three bones is not one of the forms, so the result is null even though the mesh has a skin.
    EXPECT_EQ(mesh->GetSkinBuffer(3), nullptr);

    size_t deletes = device.CountCalls("DeleteVertexBuffer");
    // The index is written through a plain reference the mesh cannot watch, so the call to
    // GetWritableSkin is what drops the caches, one buffer for each of the three forms.
    mesh->GetWritableSkin()[0].boneIndex[0] = 0;
    EXPECT_EQ(device.CountCalls("DeleteVertexBuffer"), deletes + 3);

    // Without indices there is nothing to skin for drawing.
    ScopedMesh unindexed;
    FillNumberedPositions(*unindexed, 3);
    unindexed->SetSubMeshCount(0, false);
    unindexed->GetWritableSkin().assign(skin, skin + 3);
    // The skin is there this time, so the missing indices alone make the result null.
    EXPECT_EQ(unindexed->GetSkinBuffer(4), nullptr);
}
