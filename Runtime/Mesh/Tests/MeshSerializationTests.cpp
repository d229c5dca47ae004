/*
 * Checks the stored form of a mesh byte by byte, and how damaged or older data is read.
 * FillSkinnedMesh fills a mesh and a MeshStoredImage side by side, so writer output can be
 * compared with bytes built apart from the writer, and the image can feed the readers in either
 * byte order. Plain and swapped reads follow the fixed field order, while SafeReadMesh is guided
 * by a type tree that must describe the same bytes. Round trips are mostly judged by writing the
 * mesh again and comparing. The refusal tests start from a filled mesh and check that it keeps its
 * data.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/MeshCompression.h"
#include "Runtime/Mesh/Tests/MeshStoredImage.h"
#include "Runtime/Mesh/Tests/MeshTestSupport.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
std::vector<uint8_t> WriteMesh(Mesh& mesh, uint32_t options = 0)
{
    return SerializeWriteWith(options, [&](StreamWriteTransfer& transfer) { mesh.TransferStreamWrite(transfer); });
}

// Reads with a byte kind; true when the reader saw no damage.
template <class Transfer>
bool ReadMesh(Mesh& mesh, const std::vector<uint8_t>& bytes, uint32_t options = 0)
{
    // Declared before the transfer, so it outlives the transfer whose reader works on its cacher.
    SerializeTestBytes source(bytes, 64);
    Transfer transfer(options, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    // The branch not taken is discarded at compile time, so each instantiation needs to compile
    // just the call for its own transfer type.
    if constexpr (std::is_same_v<Transfer, StreamReadTransfer>)
        mesh.TransferStreamRead(transfer);
    else
        mesh.TransferSwappedRead(transfer);
    return !transfer.GetCachedReader().HasError();
}

void MeshTree(Mesh& mesh, TypeTree& tree)
{
    // The caller's tree may hold nodes already; they are dropped before the mesh describes itself
    // into it.
    tree.Reset();
    TypeTreeTransfer transfer(tree, 0, &mesh, int32_t(sizeof(Mesh)));
    mesh.VirtualTransferTypeTree(transfer);
}

// The tree describes the layout of the bytes, which may differ from the layout the mesh has now.
// Tree and bytes must come from the same state, or fields are looked up at the wrong places.
bool SafeReadMesh(Mesh& mesh, const TypeTree& tree, const std::vector<uint8_t>& bytes, uint32_t options = 0)
{
    SerializeTestBytes source(bytes, 64);
    SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), options, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    mesh.VirtualTransferSafeRead(transfer);
    return !transfer.GetCachedReader().HasError();
}

// Views the index bytes as 16-bit values in native order. The division drops an odd last byte: 7
// bytes give 3 indices. Copying with memcpy avoids reading the byte array through a pointer of
// another type.
std::vector<uint16_t> IndicesOf(const Mesh& mesh)
{
    const dynamic_array<uint8_t>& bytes = mesh.GetIndexBytes();
    std::vector<uint16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

// Flattens positions to three floats per vertex, so component c of vertex v sits at 3 * v + c:
// entry 11 is the z of vertex 3. Without a position channel the iterator's pointer is null and the
// result is empty.
std::vector<float> PositionsOf(Mesh& mesh)
{
    std::vector<float> out;
    StrideIterator<Vector3f> it = mesh.GetChannelIteratorVector3f(kShaderChannelVertex);
    for (uint32_t i = 0; it.pointer != nullptr && i < mesh.GetVertexCount(); ++i)
    {
        out.push_back(it[i].x);
        out.push_back(it[i].y);
        out.push_back(it[i].z);
    }
    return out;
}

// A skinned, blend-shaped mesh of four float3 vertices and two sub-meshes,
// with the stored image it must produce.
void FillSkinnedMesh(Mesh& mesh, MeshStoredImage& image)
{
    mesh.SetName("quad");
    image.name = "quad";
    // The last z is 0.5 while the others are 0, so entry 11 is a value no other component has, and
    // a lost or shifted float shows.
    const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0.5f};
    mesh.SetVertices(reinterpret_cast<const Vector3f*>(positions.data()), 4);
    image.SetPositions(positions);
    // The two triangles share the edge between vertices 1 and 2. Three indices of 2 bytes put the
    // second sub-mesh at byte 6 of a 12-byte buffer, a layout the crafted cases further down rely
    // on.
    const uint16_t first[3] = {0, 1, 2}, second[3] = {2, 1, 3};
    mesh.SetSubMeshCount(2, true);
    mesh.SetTrianglesUInt16(first, 3, 0, kPrimitiveTriangles);
    mesh.SetTrianglesUInt16(second, 3, 1, kPrimitiveTriangles);
    image.indices = {0, 1, 2, 2, 1, 3};
    image.subMeshes.resize(2);
    for (int s = 0; s < 2; ++s)
    {
        const SubMesh& subMesh = mesh.GetSubMesh(s);
        MeshStoredImage::SubMeshRecord& record = image.subMeshes[size_t(s)];
        // The ranges and boxes are taken from the mesh itself, so the image checks how they are
        // stored, not whether the mesh computed them correctly. The box is flattened as center,
        // then extent.
        record = {subMesh.firstByte,
                  subMesh.indexCount,
                  subMesh.topology,
                  subMesh.firstVertex,
                  subMesh.vertexCount,
                  {subMesh.localAABB.m_Center.x, subMesh.localAABB.m_Center.y, subMesh.localAABB.m_Center.z,
                   subMesh.localAABB.m_Extent.x, subMesh.localAABB.m_Extent.y, subMesh.localAABB.m_Extent.z}};
    }
    const AABB& bounds = mesh.GetBounds();
    const float boundsValues[6] = {bounds.m_Center.x, bounds.m_Center.y, bounds.m_Center.z,
                                   bounds.m_Extent.x, bounds.m_Extent.y, bounds.m_Extent.z};
    std::memcpy(image.bounds, boundsValues, sizeof(boundsValues));

    Matrix4x4f pose;
    pose.SetIdentity();
    // The translation sits in column 3, with a different value in each row, so a transposed matrix
    // can't pass unnoticed.
    pose.Get(0, 3) = 7.0f;
    pose.Get(1, 3) = 8.0f;
    pose.Get(2, 3) = 9.0f;
    mesh.GetWritableBindPoses().push_back(pose);
    mesh.GetWritableBindPoses().push_back(pose);
    // Listed row by row: Get(0, 3) = 7 is the fourth value, Get(1, 3) = 8 the eighth and Get(2, 3)
    // = 9 the twelfth.
    image.bindPoses.assign(2, {1, 0, 0, 7, 0, 1, 0, 8, 0, 0, 1, 9, 0, 0, 0, 1});
    dynamic_array<BoneInfluence>& skin = mesh.GetWritableSkin();
    for (int v = 0; v < 4; ++v)
    {
        // Even vertices use bones 0 and 1, odd ones 1 and 0. For vertex 3 that is 3 % 2 = 1 and 1
        // - 1 = 0, so neighbouring records differ and a shifted skin is noticed.
        BoneInfluence influence{{0.75f, 0.25f, 0, 0}, {v % 2, 1 - v % 2, 0, 0}};
        skin.push_back(influence);
        MeshStoredImage::Influence stored;
        std::memcpy(stored.weight, influence.weight, sizeof(stored.weight));
        std::memcpy(stored.boneIndex, influence.boneIndex, sizeof(stored.boneIndex));
        image.skin.push_back(stored);
    }
    // All four bytes of this hash differ, so a missing or doubled byte swap changes it.
    mesh.GetBoneNameHashes().push_back(0xAABBCCDDu);
    mesh.GetBoneNameHashes().push_back(17);
    image.boneNameHashes = {0xAABBCCDDu, 17};
    // 258 is 0x0102; with its four bytes reversed it would read as 0x02010000.
    mesh.SetRootBoneNameHash(258);
    image.rootBoneNameHash = 258;

    BlendShapeData& blend = mesh.GetWritableBlendShapeData();
    for (uint32_t i = 0; i < 3; ++i)
    {
        // Three shapes of one vertex: shape i covers entry i of the shared vertex list, which
        // moves mesh vertex i by i along z. The image keeps the nine floats of the three vectors
        // in one array, so that z is values[2].
        blend.vertices.push_back(BlendShapeVertex{Vector3f(0, 0, float(i)), Vector3f(0, 0, 0), Vector3f(0, 0, 0), i});
        MeshStoredImage::ShapeVertex stored;
        stored.values[2] = float(i);
        stored.index = i;
        image.shapeVertices.push_back(stored);
        MeshBlendShape shape;
        shape.firstVertex = i;
        shape.vertexCount = 1;
        // Just the middle shape has normals, so the flag has to be stored per shape.
        shape.hasNormals = i == 1;
        blend.shapes.push_back(shape);
        image.shapes.push_back({i, 1, uint8_t(i == 1), 0});
        blend.fullWeights.push_back(100.0f);
        image.fullWeights.push_back(100.0f);
    }
    MeshBlendShapeChannel channel;
    channel.name.Assign("smile", kMemVertexData);
    channel.nameHash = 99;
    channel.frameIndex = 0;
    // The channel spans frames 0 to 2, exactly the three shapes above; one more frame would run
    // past them.
    channel.frameCount = 3;
    blend.channels.push_back(channel);
    image.channels.push_back({"smile", 99, 0, 3});
    mesh.SetChannelsDirty(kPos, true);
}

std::string Hex(const std::vector<uint8_t>& bytes, size_t at)
{
    char text[48];
    // An offset past the end prints as 00 instead of being read. At most 20 digits for a 64-bit
    // offset, the other four characters and the terminator make 25 bytes, well inside the buffer.
    std::snprintf(text, sizeof(text), "@%zu:%02x", at, at < bytes.size() ? bytes[at] : 0);
    return text;
}

// Stops at the first difference, since one shifted field would make nearly all later bytes differ
// too. The size check returns from this helper alone; the calling test goes on after it.
void ExpectSameBytes(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
    {
        if (actual[i] != expected[i])
        {
            ADD_FAILURE() << "first difference " << Hex(actual, i) << " expected " << Hex(expected, i);
            return;
        }
    }
}

// A new mesh: one zero sub-mesh, nothing else, readable.
TEST(MeshSerialization, NewMeshWritesTheDocumentedBytesAndReadsBack)
{
    ScopedMesh mesh, back;
    // The default image is expected to describe a mesh of this name, so another name here would
    // break the comparison below.
    mesh->SetName("m");
    std::vector<uint8_t> bytes = WriteMesh(*mesh);
    ExpectSameBytes(bytes, MeshStoredImage().Write(false));
    // Name 8, sub-mesh 48, shapes 16, bones 12, flags 4, index and skin 8,
    // vertex data 48, compressed mesh 164, bounds and usage 28, baked 8.
    EXPECT_EQ(bytes.size(), 8u + 48 + 16 + 12 + 4 + 8 + 48 + 164 + 28 + 8);
    // The target starts with three vertices, so a count of 0 after the read proves that old data
    // is replaced and not merely left alone where the stored mesh is empty.
    FillNumberedPositions(*back, 3);
    ASSERT_TRUE(ReadMesh<StreamReadTransfer>(*back, bytes));
    EXPECT_EQ(back->GetName(), std::string("m"));
    EXPECT_EQ(back->GetVertexCount(), 0u);
    EXPECT_EQ(back->GetSubMeshCount(), 1);
    EXPECT_EQ(WriteMesh(*back), bytes);
}

TEST(MeshSerialization, SkinnedMeshMatchesItsStoredImageAndRoundTrips)
{
    ScopedMesh mesh, back;
    MeshStoredImage image;
    FillSkinnedMesh(*mesh, image);
    std::vector<uint8_t> bytes = WriteMesh(*mesh);
    ExpectSameBytes(bytes, image.Write(false));

    ASSERT_TRUE(ReadMesh<StreamReadTransfer>(*back, bytes));
    EXPECT_EQ(WriteMesh(*back), bytes);
    // The second pose is read in row 1, column 3; a transposed read would give 0 here.
    EXPECT_EQ(back->GetBindPoses()[1].Get(1, 3), 8.0f);
    EXPECT_EQ(back->GetSkin().size(), 4u);
    // Vertex 3 has bones {1, 0}, so its second bone index is 0.
    EXPECT_EQ(back->GetSkin()[3].boneIndex[1], 0);
    EXPECT_EQ(std::string(back->GetBlendShapeData().channels[0].name.c_str()), "smile");
    EXPECT_EQ(back->GetBlendShapeChannelIndexByHash(99), 0);
    EXPECT_EQ(IndicesOf(*back), std::vector<uint16_t>({0, 1, 2, 2, 1, 3}));
    // The second range starts after three 2-byte indices, at byte 6.
    EXPECT_EQ(back->GetSubMesh(1).firstByte, 6u);
}

// Big-endian data, as the other byte order stores it, reads to native values.
TEST(MeshSerialization, SwappedReadTurnsBigEndianDataNative)
{
    ScopedMesh mesh, back;
    MeshStoredImage image;
    FillSkinnedMesh(*mesh, image);
    std::vector<uint8_t> big = image.Write(true);
    ASSERT_TRUE(ReadMesh<SwappedReadTransfer>(*back, big));
    // Both meshes are written in native order, so equal bytes mean that every stored field was
    // turned, not just the ones checked by name below.
    EXPECT_EQ(WriteMesh(*back), WriteMesh(*mesh));
    EXPECT_EQ(back->GetRootBoneNameHash(), 258u);
    EXPECT_EQ(PositionsOf(*back)[11], 0.5f);

    // Index bytes 00 01 00 02 are the indices 1 and 2.
    MeshStoredImage small;
    // Three vertices are needed for the index 2 to be in range; with fewer the read would be
    // refused.
    small.SetPositions({0, 0, 0, 1, 0, 0, 0, 1, 0});
    small.indices = {1, 2};
    small.subMeshes[0].indexCount = 2;
    std::vector<uint8_t> smallBytes = small.Write(true);
    ScopedMesh other;
    ASSERT_TRUE(ReadMesh<SwappedReadTransfer>(*other, smallBytes));
    // The mesh holds its indices as plain bytes, which a swap per array element would leave alone.
    // On a little-endian machine 00 01 would then read as 256, so getting 1 shows that the byte
    // pairs are turned as well.
    EXPECT_EQ(IndicesOf(*other), std::vector<uint16_t>({1, 2}));
}

TEST(MeshSerialization, CompressedMeshStoresOnlyThePackedFormUnlessCopiedInMemory)
{
    ScopedMesh mesh, back, copy;
    MeshStoredImage image;
    FillSkinnedMesh(*mesh, image);
    mesh->SetMeshCompression(2);
    std::vector<uint8_t> bytes = WriteMesh(*mesh);

    // The plain fields take only their empty encodings.
    MeshStoredImage emptied = image;
    // The compression level is the first of the stored flag bytes and stays in the expected image.
    // Bind poses, bone hashes and blend shapes also stay, as they are still written in plain form.
    emptied.flags[0] = 2;
    emptied.indices.clear();
    emptied.skin.clear();
    emptied.currentChannels = emptied.vertexCount = 0;
    for (ChannelInfo& record : emptied.channelRecords)
        record = ChannelInfo();
    emptied.vertexFloats.clear();
    std::vector<uint8_t> prefix = emptied.Write(false);
    // In the emptied image the packed section takes 164 bytes, followed by 28 for bounds and usage
    // and 8 for baked data, which makes the 36. Everything in front of it must match; the packed
    // section itself is filled in the real output and can't be compared this way.
    const size_t compressedAt = prefix.size() - 164 - 36;
    // The comparison below takes no end for its second range, so the output must be known to reach
    // that far.
    ASSERT_GT(bytes.size(), compressedAt);
    EXPECT_TRUE(std::equal(prefix.begin(), prefix.begin() + std::ptrdiff_t(compressedAt), bytes.begin()));

    ASSERT_TRUE(ReadMesh<StreamReadTransfer>(*back, bytes));
    EXPECT_EQ(back->GetMeshCompression(), 2);
    EXPECT_EQ(IndicesOf(*back), IndicesOf(*mesh));
    std::vector<float> expected = PositionsOf(*mesh), actual = PositionsOf(*back);
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1.0 / 65535);
    // Weights come back in steps of 1/31: 0.75 * 31 = 23.25 is stored as 23, which reads as about
    // 0.742.
    EXPECT_FLOAT_EQ(back->GetSkin()[0].weight[0], 23.0f / 31.0f);

    // An in-memory copy keeps every bit of the source.
    std::vector<uint8_t> cloned = WriteMesh(*mesh, TransferOption::CloneLinks);
    ASSERT_TRUE(ReadMesh<StreamReadTransfer>(*copy, cloned, TransferOption::CloneLinks));
    EXPECT_EQ(PositionsOf(*copy), expected);
    EXPECT_EQ(copy->GetSkin()[0].weight[0], 0.75f);
}

// Compares the tree of an empty mesh with that of a compressed, skinned one. A field that showed
// up only when it had content would make one stored tree unfit for other meshes of the same
// version.
TEST(MeshSerialization, TypeTreeNodesDoNotDependOnTheMesh)
{
    ScopedMesh plain, compressed;
    MeshStoredImage image;
    FillSkinnedMesh(*compressed, image);
    compressed->SetMeshCompression(3);
    TypeTree a, b;
    MeshTree(*plain, a);
    MeshTree(*compressed, b);
    EXPECT_TRUE(TreesEqual(a.Root(), b.Root()));

    EXPECT_EQ(a.Root().GetNode().m_Version, 8);
    // Sizes are sums of the stored fields, without C++ padding. A sub-mesh is five 4-byte numbers
    // and a 24-byte box, 44 in all. A blend shape is two 4-byte numbers and two single bytes, 10
    // in all. A shape vertex is nine floats and an index, 40 in all.
    struct Node
    {
        const char* path;
        const char* type;
        int32_t size;
        int version;
    } nodes[] = {
        {"m_SubMeshes.Array.data", "SubMesh", 44, 2},
        {"m_Shapes.shapes.Array.data", "MeshBlendShape", 10, 1},
        {"m_Shapes.vertices.Array.data", "BlendShapeVertex", 40, 1},
        {"m_BindPose.Array.data", "Matrix4x4f", 64, 1},
        {"m_Skin.Array.data", "BoneInfluence", 32, 1},
        {"m_LocalAABB", "AABB", 24, 1},
        {"m_MeshCompression", "UInt8", 1, 1},
        {"m_CompressedMesh.m_UV.m_BitSize", "UInt8", 1, 1},
        {"m_CompressedMesh.m_UVInfo", "unsigned int", 4, 1},
        {"m_VertexData.m_Channels.Array.data", "ChannelInfo", 4, 1},
    };
    for (const Node& node : nodes)
    {
        TypeTreeIterator it = a.Root().FindByPath(node.path);
        // A path that isn't found ends the test here, before the null iterator is asked for its
        // name and node.
        ASSERT_FALSE(it.IsNull()) << node.path;
        EXPECT_STREQ(it.GetTypeName(), node.type) << node.path;
        EXPECT_EQ(it.GetNode().m_ByteSize, node.size) << node.path;
        EXPECT_EQ(it.GetNode().m_Version, node.version) << node.path;
    }
    EXPECT_NE(a.Root().FindByPath("m_LocalAABB.m_Center.x").GetNode().m_MetaFlag & 0x200000u, 0u);
    EXPECT_NE(a.Root().FindByPath("m_Shapes.vertices.Array.data.normal").GetNode().m_MetaFlag & 0x200000u, 0u);
    // Byte-sized data can end off an aligned boundary. A reader guided by the tree learns from
    // this flag that padding follows; without it the next field would be read from the padding.
    EXPECT_NE(a.Root().FindByPath("m_KeepIndices").GetNode().m_MetaFlag & MetaFlag::AlignAfter, 0u);
    EXPECT_NE(a.Root().FindByPath("m_IndexBuffer.Array").GetNode().m_MetaFlag & MetaFlag::AlignAfter, 0u);
    EXPECT_NE(
        a.Root().FindByPath("m_CompressedMesh.m_Weights.m_Data.Array").GetNode().m_MetaFlag & MetaFlag::AlignAfter, 0u);
    EXPECT_NE(a.Root().FindByPath("m_CompressedMesh.m_Weights.m_BitSize").GetNode().m_MetaFlag & MetaFlag::AlignAfter,
              0u);
    // The packed weights carry no range, unlike what a reader of the other packed fields might
    // assume, so the node must be absent.
    EXPECT_EQ(a.Root().FindByPath("m_CompressedMesh.m_Weights.m_Range").IsNull(), true);
}

// The tree's own version (8, and 6 written the same way) read by name, in
// either byte order.
TEST(MeshSerialization, SafeReadOfVersionsEightAndSix)
{
    ScopedMesh source;
    MeshStoredImage image;
    FillSkinnedMesh(*source, image);
    TypeTree tree;
    MeshTree(*source, tree);
    const std::vector<uint8_t> expected = WriteMesh(*source);
    for (int version : {8, 6})
    {
        // The nodes are copied so the root's version can be patched; AssignStored then builds a
        // tree from raw nodes and strings. Apart from that number both passes describe the same
        // bytes and must give the same mesh.
        std::vector<TypeTreeNode> nodes(tree.GetNodes().begin(), tree.GetNodes().end());
        nodes[0].m_Version = uint16_t(version);
        TypeTree stored;
        stored.AssignStored(nodes.data(), nodes.size(), tree.GetStringBuffer().data(), tree.GetStringBuffer().size());
        for (bool big : {false, true})
        {
            ScopedMesh back;
            // The image and the SwapBytes option must agree on the byte order. The tree is used as
            // it is in both cases.
            ASSERT_TRUE(SafeReadMesh(*back, stored, image.Write(big), big ? uint32_t(TransferOption::SwapBytes) : 0u))
                << version << big;
            EXPECT_EQ(WriteMesh(*back), expected) << version << big;
            EXPECT_EQ(back->GetRootBoneNameHash(), 258u);
        }
    }
}

// Version 5 kept vertices in separate arrays and sub-meshes with a strip flag.
struct Vector3Record
{
    float x = 0, y = 0, z = 0;
    static const char* GetTypeString() { return "Vector3f"; }
    template <class T>
    void Transfer(T& t)
    {
        t.Transfer(x, "x");
        t.Transfer(y, "y");
        t.Transfer(z, "z");
    }
};
struct Vector2Record
{
    float x = 0, y = 0;
    static const char* GetTypeString() { return "Vector2f"; }
    template <class T>
    void Transfer(T& t)
    {
        t.Transfer(x, "x");
        t.Transfer(y, "y");
    }
};
struct ColorRecord
{
    // The four channels are packed into one number with red in the lowest byte on a little-endian
    // machine: 0x08070605 gives r = 5 and a = 8.
    uint32_t rgba = 0;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template <class T>
    void Transfer(T& t)
    {
        t.Transfer(rgba, "rgba");
    }
};
struct StripSubMeshRecord
{
    uint32_t firstByte = 0, indexCount = 0, firstVertex = 0, vertexCount = 0;
    Vector3Record center, extent;
    uint32_t isTriStrip = 0;
    static const char* GetTypeString() { return "SubMesh"; }
    template <class T>
    void Transfer(T& t)
    {
        // Version 1 marks the layout that has a strip flag in place of a topology value, which the
        // read has to convert.
        t.SetVersion(1);
        t.Transfer(firstByte, "firstByte");
        t.Transfer(indexCount, "indexCount");
        t.Transfer(firstVertex, "firstVertex");
        t.Transfer(vertexCount, "vertexCount");
        t.Transfer(isTriStrip, "isTriStrip");
    }
};
struct SkinRecord
{
    // The default binds a vertex wholly to bone 0, so resizing the array gives a valid skin and a
    // test sets just what it wants to differ.
    float weight[4] = {1, 0, 0, 0};
    int32_t boneIndex[4] = {0, 0, 0, 0};
    static const char* GetTypeString() { return "BoneInfluence"; }
    template <class T>
    void Transfer(T& t)
    {
        // The old layout names four separate weights and four bone indices instead of arrays. The
        // brackets are part of the field names, which have to match exactly when fields are looked
        // up by name.
        static const char* const kWeights[4] = {"weight[0]", "weight[1]", "weight[2]", "weight[3]"};
        static const char* const kIndices[4] = {"boneIndex[0]", "boneIndex[1]", "boneIndex[2]", "boneIndex[3]"};
        for (int i = 0; i < 4; ++i)
            t.Transfer(weight[i], kWeights[i]);
        for (int i = 0; i < 4; ++i)
            t.Transfer(boneIndex[i], kIndices[i]);
    }
};
// One Transfer method produces both the tree and the bytes, so they can't drift apart. This holds
// while the contents stay unchanged between the two: the skin appears only when not empty, so
// MakeTree has to run after the skin is filled.
struct VersionFiveMesh
{
    std::string name = "old";
    std::vector<StripSubMeshRecord> subMeshes;
    uint32_t rootBoneNameHash = 0;
    dynamic_array<uint8_t> indexBytes{kMemTempAlloc};
    // Stored only when not empty, as meshes without bones were.
    std::vector<SkinRecord> skin;
    std::vector<Vector3Record> vertices, normals;
    std::vector<Vector2Record> uv;
    std::vector<ColorRecord> colors;
    // The tree the old engine stored beside such a mesh.
    void MakeTree(TypeTree& tree)
    {
        TypeTreeTransfer generate(tree, 0, this, int32_t(sizeof(*this)));
        // Opens the root node before Transfer runs, so that version 5 and the fields land on it;
        // EndTransfer closes it again.
        generate.BeginTransfer("Base", "Mesh", this, 0);
        Transfer(generate);
        generate.EndTransfer();
    }
    template <class T>
    void Transfer(T& t)
    {
        t.SetVersion(5);
        t.Transfer(name, "m_Name");
        // The name "old" has three characters, so padding is needed before the sub-mesh array. The
        // tree records the same alignment, and dropping it here would change the layout being
        // tested.
        t.Align();
        t.Transfer(subMeshes, "m_SubMeshes");
        t.Transfer(rootBoneNameHash, "m_RootBoneNameHash");
        t.Transfer(indexBytes, "m_IndexBuffer");
        t.Align();
        if (!skin.empty())
            t.Transfer(skin, "m_Skin");
        t.Transfer(vertices, "m_Vertices");
        t.Transfer(uv, "m_UV");
        t.Transfer(normals, "m_Normals");
        t.Transfer(colors, "m_Colors");
    }
};

TEST(MeshSerialization, SafeReadOfVersionFiveBuildsVertexDataFromSeparateArrays)
{
    VersionFiveMesh old;
    for (int i = 0; i < 4; ++i)
        old.vertices.push_back({float(i), 1, 2});
    for (int i = 0; i < 4; ++i)
        old.uv.push_back({0.5f, float(i)});
    // Two normals for four vertices: the shorter array must neither be refused nor be read past
    // its end.
    old.normals = {{0, 0, 1}, {0, 1, 0}};
    old.colors = {{0x04030201u}, {0x08070605u}, {0x0C0B0A09u}, {0x100F0E0Du}};
    old.indexBytes.ResizeFilled(6, 0);
    // Byte 2 is the low byte of the second index, so the six bytes hold 0, 3, 0, all below the
    // vertex count of 4.
    old.indexBytes[2] = 3;
    StripSubMeshRecord strip, list;
    strip.indexCount = 3;
    // Nonzero but not 1, so the conversion must test for zero and not compare with 1.
    strip.isTriStrip = 7;
    list.indexCount = 2;
    old.subMeshes = {strip, list};
    old.rootBoneNameHash = 258;

    TypeTree tree;
    old.MakeTree(tree);

    ScopedMesh mesh;
    ASSERT_TRUE(SafeReadMesh(*mesh, tree, SerializeWrite(old)));
    EXPECT_EQ(mesh->GetVertexCount(), 4u);
    EXPECT_EQ(mesh->GetAvailableChannels(), kPos | kNormal | kColor | kUv0);
    // Without a skin every channel shares one stream.
    EXPECT_EQ(mesh->GetVertexData().GetStream(0).channelMask, kPos | kNormal | kColor | kUv0);
    EXPECT_EQ(mesh->GetSubMesh(0).topology, kPrimitiveTriangleStrip);
    EXPECT_EQ(mesh->GetSubMesh(1).topology, kPrimitiveTriangles);
    // Entry 9 is the x of vertex 3, which was set to its own number.
    EXPECT_EQ(PositionsOf(*mesh)[9], 3.0f);
    EXPECT_EQ(mesh->GetChannelIteratorVector2f(kShaderChannelTexCoord0)[3].y, 3.0f);
    EXPECT_EQ(mesh->GetChannelIteratorVector3f(kShaderChannelNormal)[1].y, 1.0f);
    // Normals beyond the stored two stay zero.
    EXPECT_EQ(mesh->GetChannelIteratorVector3f(kShaderChannelNormal)[2].z, 0.0f);
    ColorRGBA32 color = mesh->GetChannelIteratorColorRGBA32()[1];
    EXPECT_EQ(color.r, 5);
    EXPECT_EQ(color.a, 8);
    EXPECT_EQ(mesh->GetRootBoneNameHash(), 258u);
    // Fields the old data lacks keep the mesh's values.
    EXPECT_TRUE(mesh->IsReadable());
}

TEST(MeshSerialization, SafeReadOfVersionFiveWithASkinKeepsSkinnedChannelsInTheirOwnStream)
{
    VersionFiveMesh old;
    for (int i = 0; i < 3; ++i)
    {
        old.vertices.push_back({float(i), 1, 2});
        old.normals.push_back({0, 0, 1});
        old.uv.push_back({0.25f, float(i)});
        // Multiplying by i + 1 scales each byte without a carry: vertex 1 gets 0x08060402, so its
        // red is 2.
        old.colors.push_back({0x04030201u * uint32_t(i + 1)});
    }
    old.skin.resize(3);
    // Moves the last vertex to bone 1, so the check below can tell the stored skin from a default
    // one.
    old.skin[2].boneIndex[0] = 1;
    old.indexBytes.ResizeFilled(6, 0);
    // Bytes 2 and 4 are the low bytes of the second and third index, giving the triangle 0, 1, 2.
    old.indexBytes[2] = 1;
    old.indexBytes[4] = 2;
    StripSubMeshRecord list;
    list.indexCount = 3;
    old.subMeshes = {list};

    TypeTree tree;
    old.MakeTree(tree);

    // Read twice: into a new mesh, and over one that has this very layout
    // already (whose vertices are then overwritten in place).
    ScopedMesh mesh;
    for (int pass = 0; pass < 2; ++pass)
    {
        ASSERT_TRUE(SafeReadMesh(*mesh, tree, SerializeWrite(old))) << pass;
        const VertexData& data = mesh->GetVertexData();
        // With a skin, position and normal are split from color and texture coordinates. Both
        // passes must give this split, and the value checks below use the third vertex to catch a
        // wrong stride in either stream.
        EXPECT_EQ(data.GetStream(0).channelMask, kPos | kNormal) << pass;
        EXPECT_EQ(data.GetStream(1).channelMask, kColor | kUv0) << pass;
        ASSERT_EQ(mesh->GetSkin().size(), 3u) << pass;
        EXPECT_EQ(mesh->GetSkin()[2].boneIndex[0], 1) << pass;
        EXPECT_EQ(PositionsOf(*mesh)[6], 2.0f) << pass;
        EXPECT_EQ(mesh->GetChannelIteratorVector2f(kShaderChannelTexCoord0)[2].y, 2.0f) << pass;
        EXPECT_EQ(mesh->GetChannelIteratorColorRGBA32()[1].r, 2) << pass;
    }
}

// Fake physics that hands out a shape per cooked array.
struct CookedPhysics : IPhysics
{
    std::vector<std::pair<bool, size_t>> cooked;
    int released = 0;
    // Returns null, so a shape found on the mesh can't have come from this call.
    void* CreateCollisionMesh(Mesh*, bool, const Matrix4x4f&, int) override { return nullptr; }
    void ReleaseTriangleMesh(void*) override { ++released; }
    void ReleaseConvexMesh(void*) override { ++released; }
    void* CreateCollisionMeshFromCookedData(bool convex, const void*, uint32_t size) override
    {
        cooked.push_back({convex, size});
        // The object's own address stands in for a shape, which lets the test recognise it on the
        // mesh.
        return this;
    }
};

TEST(MeshSerialization, CookedCollisionDataBecomesTheMeshShapes)
{
    CookedPhysics physics;
    // Locals are destroyed in reverse order, so the mesh goes first, while this module is still in
    // place, and the physics object last.
    ScopedModuleInterface<IPhysics> scope(&physics);
    MeshStoredImage image;
    // The arrays have different lengths, 3 and 5, so the recorded sizes show that neither was
    // passed for the other.
    image.bakedConvex = {1, 2, 3};
    image.bakedTriangle = {4, 5, 6, 7, 8};
    ScopedMesh mesh;
    ASSERT_TRUE(ReadMesh<StreamReadTransfer>(*mesh, image.Write(false)));
    // Checked with ASSERT because the next lines index the two entries. Their order is part of the
    // expectation: convex first, then triangle.
    ASSERT_EQ(physics.cooked.size(), 2u);
    EXPECT_EQ(physics.cooked[0], std::make_pair(true, size_t(3)));
    EXPECT_EQ(physics.cooked[1], std::make_pair(false, size_t(5)));
    EXPECT_EQ(mesh->GetConvexCollisionMesh(), &physics);
    // What the mesh writes never carries cooked data.
    EXPECT_EQ(WriteMesh(*mesh).size(), MeshStoredImage().Write(false).size());
}

// Truncated anywhere: refused, the mesh as it was, in both byte orders.
TEST(MeshSerialization, TruncatedMeshesAreRefusedAndTheMeshKept)
{
    ScopedMesh source;
    MeshStoredImage image;
    FillSkinnedMesh(*source, image);
    for (bool big : {false, true})
    {
        const std::vector<uint8_t> whole = image.Write(big);
        // Cutting every third length keeps the test short, and as 3 and 4 share no factor the cuts
        // still fall at all offsets within a 4-byte field. The full length is not reached, so each
        // attempt must fail.
        for (size_t length = 0; length < whole.size(); length += 3)
        {
            ScopedMesh mesh;
            // Five vertices against the image's four, and no skin against its four records: if
            // part of a truncated image reached the mesh, the checks below would see it.
            FillNumberedPositions(*mesh, 5);
            std::vector<uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(length));
            bool read = big ? ReadMesh<SwappedReadTransfer>(*mesh, cut) : ReadMesh<StreamReadTransfer>(*mesh, cut);
            EXPECT_FALSE(read) << length;
            EXPECT_EQ(mesh->GetVertexCount(), 5u) << length;
            EXPECT_EQ(PositionsOf(*mesh)[3], 1.0f) << length;
            EXPECT_TRUE(mesh->GetSkin().empty()) << length;
        }
    }
}

// Each crafted mesh is refused with its reason; the mesh keeps its data.
TEST(MeshSerialization, CraftedMeshesAreRefused)
{
    // The image has 12 index bytes, and its second range covers bytes 6 to 12. Four indices there
    // would end at 14. Starting at byte 5 it would end at 11, so it fits and fails for the odd
    // start alone. The huge start overflows: 0xFFFFFFFE + 6 wraps to 4 in 32 bits, so a check in
    // 32-bit arithmetic would accept it.
    struct Case
    {
        const char* name;
        // The blend-shape edits each step just past a limit: vertex index 4 with four vertices, a
        // range of 2 + 2 = 4 over three shape vertices, four frames over three shapes, and two
        // full weights for three shapes. The lambdas capture nothing, so they convert to this
        // plain function pointer.
        void (*craft)(MeshStoredImage&);
        // The start of the expected message. The blend-shape text ends in a colon because details
        // follow it, so the log is compared by prefix.
        const char* error;
    } cases[] = {
        {"sub-mesh past the indices", [](MeshStoredImage& m) { m.subMeshes[1].indexCount = 4; },
         "Mesh sub-mesh lies outside the index data"},
        {"sub-mesh at an odd byte", [](MeshStoredImage& m) { m.subMeshes[1].firstByte = 5; },
         "Mesh sub-mesh lies outside the index data"},
        {"huge sub-mesh", [](MeshStoredImage& m) { m.subMeshes[0].firstByte = 0xFFFFFFFEu; },
         "Mesh sub-mesh lies outside the index data"},
        {"index past the vertices", [](MeshStoredImage& m) { m.indices[4] = 4; },
         "Mesh sub-mesh index is not below the vertex count"},
        {"odd index bytes", [](MeshStoredImage& m) { m.indexTail = {0}; }, "Mesh index data has an odd byte count"},
        {"skin of another length", [](MeshStoredImage& m) { m.skin.pop_back(); },
         "Mesh skin does not hold one record per vertex"},
        {"blend-shape vertex outside the mesh", [](MeshStoredImage& m) { m.shapeVertices[2].index = 4; },
         "Mesh blend shapes are damaged: "},
        {"shape range past the shape vertices", [](MeshStoredImage& m) { m.shapes[2].vertexCount = 2; },
         "Mesh blend shapes are damaged: "},
        {"channel frames past the shapes", [](MeshStoredImage& m) { m.channels[0].frameCount = 4; },
         "Mesh blend shapes are damaged: "},
        {"full weights short", [](MeshStoredImage& m) { m.fullWeights.pop_back(); }, "Mesh blend shapes are damaged: "},
        {"compressed mesh that does not fit",
         [](MeshStoredImage& m)
         {
             // A nonzero level makes the reader look at the packed data at all.
             m.flags[0] = 1;
             // Claims four items while nothing else in the packed data is changed to match.
             m.compressed[0].items = 4;
         },
         "Corrupt compressed mesh"},
        {"vertex bytes of another size", [](MeshStoredImage& m) { m.vertexFloats.pop_back(); },
         "Vertex data size does not match its channel layout and vertex count"},
    };
    for (const Case& c : cases)
    {
        ScopedMesh source, mesh;
        MeshStoredImage image;
        FillSkinnedMesh(*source, image);
        // One edit to an otherwise valid image, so a refusal has a single cause.
        c.craft(image);
        FillNumberedPositions(*mesh, 5);
        mesh->SetName("before");
        BaseClassesLogCapture log;
        EXPECT_FALSE(ReadMesh<StreamReadTransfer>(*mesh, image.Write(false))) << c.name;
        ASSERT_FALSE(log.Errors().empty()) << c.name;
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // the message begins with the expected text.
        EXPECT_EQ(log.Errors()[0].rfind(c.error, 0), 0u) << c.name << ": " << log.Errors()[0];
        EXPECT_EQ(mesh->GetVertexCount(), 5u) << c.name;
        // The image has two sub-meshes and two bind poses, so one sub-mesh and no poses show that
        // nothing of it was taken over.
        EXPECT_EQ(mesh->GetSubMeshCount(), 1) << c.name;
        EXPECT_TRUE(mesh->GetBindPoses().empty()) << c.name;
    }
}

// Counts far beyond the bytes that follow are refused before anything is sized by them.
TEST(MeshSerialization, CountsBeyondTheDataAreRefusedBeforeAllocating)
{
    // The default image puts the sub-mesh count at byte 8, after the name. Its 4 bytes and one
    // 44-byte record lead to the first blend-shape count at 56. Skipping name, sub-meshes, shapes,
    // bones and flags, 8 + 48 + 16 + 12 + 4, gives the index byte count at 88. These offsets have
    // to follow any change of the layout.
    const size_t countOffsets[] = {8, 8 + 4 + 44, 8 + 48 + 16 + 12 + 4};
    MeshStoredImage image;
    const std::vector<uint8_t> whole = image.Write(false);
    for (size_t offset : countOffsets)
    {
        std::vector<uint8_t> crafted = whole;
        // Still positive as a signed 32-bit number, so a check for negative counts alone would
        // miss it. Times 44 bytes per sub-mesh it no longer fits 32 bits, so the limit has to hold
        // without a wrapped product.
        const uint32_t huge = 0x7FFFFFF0u;
        std::memcpy(crafted.data() + offset, &huge, 4);
        ScopedMesh mesh;
        FillNumberedPositions(*mesh, 2);
        EXPECT_FALSE(ReadMesh<StreamReadTransfer>(*mesh, crafted)) << offset;
        EXPECT_EQ(mesh->GetVertexCount(), 2u);
    }
}
}  // namespace
