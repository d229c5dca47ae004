/*
 * Checks how a mesh keeps its indices, sub-meshes, vertex channels and bounds in memory, and whom
 * it tells about a change. Most tests fill vertex v with (v, 2v, 3v), so an expected bound or
 * copied vertex follows from its number. Edits go in through SetIndices or SetTrianglesUInt16 and
 * are read back from the shared index bytes and the SubMesh records. Tests that compare
 * notifications share the MeshUserEvents() log, which must be cleared after setup calls. Later
 * tests hold a reference to the shared data while the mesh is edited, drop the bytes after a load,
 * and destroy a mesh that still has users.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/Tests/MeshTestSupport.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Threads/Semaphore.h"

namespace
{

// Counts the callbacks that come through the mesh's intermediate user list, a separate route from
// the MeshRenderer user whose events land in MeshUserEvents().
struct RecordingIntermediate : IntermediateRenderer
{
    int boundsChanged = 0;
    int deleted = 0;
    void OnAssetBoundsChanged() override { ++boundsChanged; }
    void OnAssetDeleted() override
    {
        // Counting alone is not enough here: the base handler must still run, because the
        // destruction test expects GetAsset() to be null afterwards and nothing in this override
        // clears it.
        ++deleted;
        IntermediateRenderer::OnAssetDeleted();
    }
};

// A mesh with a renderer in its user list that records what it hears.
struct MeshWithUser : ::testing::Test
{
    ScopedMesh mesh;
    MeshRenderer* renderer = nullptr;

    void SetUp() override
    {
        renderer = MakeLiveObject<MeshRenderer>();
        renderer->SetSharedMesh(mesh.mesh);
        // Drops whatever is in the log by now, be it from attaching the renderer or from an
        // earlier test, so that each test compares its own events.
        MeshUserEvents().clear();
    }
    // gtest runs this before the fixture's members are destructed, so the renderer goes while the
    // ScopedMesh it uses is still alive.
    void TearDown() override { DestroySingleObject(renderer); }

    // Gives the indices of all sub-meshes in storage order, as one list. Two bytes make one index,
    // so 24 bytes give 12 values; the byte count has to be even for the copy to fit the vector.
    std::vector<uint16_t> Indices() const
    {
        const dynamic_array<uint8_t>& bytes = mesh->GetIndexBytes();
        std::vector<uint16_t> out(bytes.size() / 2);
        std::memcpy(out.data(), bytes.data(), bytes.size());
        return out;
    }
};
}  // namespace

TEST_F(MeshWithUser, SetIndicesStoresRangeThenNotifiesBoundsAndMesh)
{
    FillNumberedPositions(*mesh, 4);
    // Filling the positions may log events too; the exact comparison below must see those of the
    // index edit alone.
    MeshUserEvents().clear();
    RecordingIntermediate intermediate;
    intermediate.Attach(mesh.mesh, mesh->GetIntermediateUsers());
    const uint16_t indices[6] = {1, 2, 3, 3, 2, 1};
    ASSERT_TRUE(mesh->SetTrianglesUInt16(indices, 6, 0, kPrimitiveTriangles));
    EXPECT_EQ(mesh->GetIndexBytes().size(), 12u);
    const SubMesh& subMesh = mesh->GetSubMesh(0);
    EXPECT_EQ(subMesh.firstByte, 0u);
    // The vertex range spans the smallest to the largest index. Here that is 1 to 3, so it starts
    // at 1 and holds 3 - 1 + 1 = 3 vertices, although six indices were given. Vertex 0 is named by
    // no index and stays out of the bounds too.
    EXPECT_EQ(subMesh.firstVertex, 1u);
    EXPECT_EQ(subMesh.vertexCount, 3u);
    // Vertices 1..3: (1,2,3) to (3,6,9).
    EXPECT_EQ(subMesh.localAABB.m_Center, Vector3f(2, 4, 6));
    EXPECT_EQ(subMesh.localAABB.m_Extent, Vector3f(1, 2, 3));
    // Comparing whole lists pins the order and the number: one bounds event first, then one mesh
    // event, and no repeats.
    EXPECT_EQ(MeshUserEvents(), (std::vector<std::string>{"bounds", "mesh"}));
    EXPECT_EQ(intermediate.boundsChanged, 1);
    // Nothing has asked for the mesh's buffers yet, so the new indices must still be marked as
    // waiting for upload.
    EXPECT_TRUE(mesh->AreIndicesDirty());
}

TEST(MeshSubMeshBounds, TakenFromEveryStoredIndex)
{
    // Positions (v, 2v, 3v): each case's bounds run from its smallest to its
    // largest index, wherever in the list those stand.
    struct Case
    {
        const char* name;
        std::vector<uint32_t> indices;
        bool sixteenBit;
        int topology;
        uint32_t smallest, largest;
    };
    // An odd length leaves the last index without a partner, so a loop that took indices in pairs
    // could miss it. The strips therefore keep an extreme value in that place. Five indices are
    // allowed because the multiple-of-three rule does not apply to strips.
    const Case cases[] = {
        {"32-bit triangles", {5, 1, 6}, false, kPrimitiveTriangles, 1, 6},
        {"32-bit strip of odd length, largest last", {2, 1, 3, 4, 7}, false, kPrimitiveTriangleStrip, 1, 7},
        {"16-bit strip of odd length, smallest last", {2, 6, 3, 4, 0}, true, kPrimitiveTriangleStrip, 0, 6},
        {"16-bit triangles", {3, 4, 2, 2, 4, 5}, true, kPrimitiveTriangles, 2, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScopedMesh mesh;
        FillNumberedPositions(*mesh, 8);
        // Used twice: as the source of the 16-bit cases, and as the expected contents of every
        // case, since 32-bit input is stored in 16 bits as well.
        std::vector<uint16_t> narrow(c.indices.begin(), c.indices.end());
        // The pointer loses its element type here, so the flag passed to SetIndices must agree
        // with the array chosen, or the values would be read at the wrong width.
        const void* source = c.sixteenBit ? static_cast<const void*>(narrow.data()) : c.indices.data();
        ASSERT_TRUE(
            mesh->SetIndices(source, uint32_t(c.indices.size()), 0, c.topology, c.sixteenBit ? kSetIndices16Bit : 0));
        const uint16_t* stored = mesh->GetSubMeshIndexData(0);
        EXPECT_EQ(std::vector<uint16_t>(stored, stored + c.indices.size()), narrow);
        const AABB& box = mesh->GetSubMesh(0).localAABB;
        // For {5, 1, 6} the middle is 3.5 and the half 2.5, which gives the centre (3.5, 7, 10.5)
        // and the extent (2.5, 5, 7.5). Floats hold these values exactly, so plain equality works.
        float middle = float(c.smallest + c.largest) * 0.5f, half = float(c.largest - c.smallest) * 0.5f;
        EXPECT_EQ(box.m_Center, Vector3f(middle, 2 * middle, 3 * middle));
        EXPECT_EQ(box.m_Extent, Vector3f(half, 2 * half, 3 * half));
    }
}

// One call that must be refused, with the message it must log. The mesh first gets the triangle 0,
// 1, 2, so vertexCount must be at least 3.
struct SetIndicesErrorCase
{
    // Becomes the suffix of the generated test name, so it must be unique within the suite and
    // free of spaces and punctuation.
    const char* name;
    std::vector<uint32_t> indices;
    // Passes a null pointer but keeps the count of the list, so the call is refused for the
    // pointer and not for being empty.
    bool nullIndices;
    int subMesh;
    int topology;
    uint32_t vertexCount;
    const char* error;
};

class MeshSetIndicesErrors : public ::testing::TestWithParam<SetIndicesErrorCase>
{
};

TEST_P(MeshSetIndicesErrors, RefusedWithMessageAndMeshKept)
{
    const SetIndicesErrorCase& c = GetParam();
    ScopedMesh mesh;
    mesh->ResizeVertices(c.vertexCount, kPos);
    const uint32_t before[3] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetIndices(before, 3, 0, kPrimitiveTriangles, 0));
    // Starts after the valid triangle is stored, so the single error expected below belongs to the
    // refused call.
    BaseClassesLogCapture log;
    EXPECT_FALSE(mesh->SetIndices(c.nullIndices ? nullptr : c.indices.data(), uint32_t(c.indices.size()), c.subMesh,
                                  c.topology, 0));
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], c.error);
    ASSERT_EQ(mesh->GetTotalIndexCount(), 3u);
    // The third index tells old from new: the lists {0, 1, 4} and {0, 1, 65536} differ from the
    // stored triangle in that place alone.
    EXPECT_EQ(mesh->GetSubMeshIndexData(0)[2], 2);
    EXPECT_EQ(mesh->GetSubMesh(0).indexCount, 3u);
}

// Each row breaks one rule and keeps the others. Index 4 is the first one past a mesh of 4
// vertices. The 65536 row has 70000 vertices, so the vertex range check passes and the 16-bit
// limit is what refuses it.
INSTANTIATE_TEST_SUITE_P(
    Mesh, MeshSetIndicesErrors,
    ::testing::Values(
        SetIndicesErrorCase{
            "Null", {0, 1, 2}, true, 0, kPrimitiveTriangles, 4, "failed setting triangles. triangles is NULL"},
        SetIndicesErrorCase{"SubMeshOutOfBounds",
                            {0, 1, 2},
                            false,
                            1,
                            kPrimitiveTriangles,
                            4,
                            "Failed setting triangles. Submesh index is out of bounds."},
        SetIndicesErrorCase{"NegativeSubMesh",
                            {0, 1, 2},
                            false,
                            -1,
                            kPrimitiveTriangles,
                            4,
                            "Failed setting triangles. Submesh index is out of bounds."},
        SetIndicesErrorCase{
            "NotMultipleOfThree",
            {0, 1, 2, 3, 0},
            false,
            0,
            kPrimitiveTriangles,
            4,
            "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3."},
        SetIndicesErrorCase{"IndexAtVertexCount",
                            {0, 1, 4},
                            false,
                            0,
                            kPrimitiveTriangles,
                            4,
                            "Failed setting triangles. Some indices are referencing out of bounds vertices. "
                            "IndexCount: 3, VertexCount: 4"},
        // 32-bit indices are stored in 16 bits: one above 65535 would name
        // another vertex once narrowed.
        SetIndicesErrorCase{"IndexAbove16Bits",
                            {0, 1, 65536},
                            false,
                            0,
                            kPrimitiveTriangles,
                            70000,
                            "Failed setting triangles. Index 65536 does not fit in 16 bits (at most 65535)."}),
    [](const ::testing::TestParamInfo<SetIndicesErrorCase>& info) { return std::string(info.param.name); });

// Long lists are stored a run of a few thousand indices at a time, beside
// the old list: a refusal found deep inside a later run must still leave the
// sub-meshes around it, their bytes and their bounds as they were.
TEST(MeshSetIndices, LongListBetweenSubMeshesRefusedOrStored)
{
    // More than 65536 vertices are needed, or index 65536 would be refused as out of bounds before
    // its width mattered. The count is a multiple of three: 3001 triangles.
    const uint32_t kVertices = 70000, kCount = 9003;
    ScopedMesh mesh;
    FillNumberedPositions(*mesh, kVertices);
    // The sub-meshes must exist before their indices are set, as an index past the count is
    // refused.
    mesh->SetSubMeshCount(3, false);
    const uint32_t head[3] = {7, 8, 9}, tail[3] = {65535, 1, 2}, old[6] = {3, 4, 5, 6, 5, 4};
    ASSERT_TRUE(mesh->SetIndices(head, 3, 0, kPrimitiveTriangles, 0));
    ASSERT_TRUE(mesh->SetIndices(old, 6, 1, kPrimitiveTriangles, 0));
    ASSERT_TRUE(mesh->SetIndices(tail, 3, 2, kPrimitiveTriangles, 0));
    // Both are copies, not references, so they keep the state from before the refused calls. The
    // bytes hold 3 + 6 + 3 indices, 24 bytes in all.
    const std::vector<uint8_t> bytesBefore(mesh->GetIndexBytes().begin(), mesh->GetIndexBytes().end());
    const SubMesh middleBefore = mesh->GetSubMesh(1);

    std::vector<uint32_t> list(kCount);
    // The largest value is 9002 * 7 = 63014, below 65536, so the remainder never wraps and the
    // list rises steadily from 0.
    for (uint32_t i = 0; i < kCount; ++i)
        list[i] = (i * 7) % 65536;
    struct Refusal
    {
        uint32_t at, index;
        const char* error;
    };
    // The bad index stands at 6001, well inside the list, and at 9002, its very last place. 70000
    // breaks both the 16-bit limit and the vertex range; the message expected is the one about the
    // range.
    const Refusal refusals[] = {
        {6001, 65536, "Failed setting triangles. Index 65536 does not fit in 16 bits (at most 65535)."},
        {9002, 70000,
         "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 9003, "
         "VertexCount: 70000"},
    };
    for (const Refusal& r : refusals)
    {
        SCOPED_TRACE(r.error);
        // A fresh copy for each round, so that one bad index at a time is in the list.
        std::vector<uint32_t> bad = list;
        bad[r.at] = r.index;
        BaseClassesLogCapture log;
        EXPECT_FALSE(mesh->SetIndices(bad.data(), kCount, 1, kPrimitiveTriangles, 0));
        ASSERT_EQ(log.Errors().size(), 1u);
        EXPECT_EQ(log.Errors()[0], r.error);
        EXPECT_EQ(std::vector<uint8_t>(mesh->GetIndexBytes().begin(), mesh->GetIndexBytes().end()), bytesBefore);
        // Compares the whole record at once, down to the bits of its bounds.
        EXPECT_EQ(std::memcmp(&mesh->GetSubMesh(1), &middleBefore, sizeof(SubMesh)), 0);
        // The last sub-mesh still starts after 3 + 6 indices, at byte 18, as if the longer list
        // had never been tried.
        EXPECT_EQ(mesh->GetSubMesh(2).firstByte, 18u);
    }

    ASSERT_TRUE(mesh->SetIndices(list.data(), kCount, 1, kPrimitiveTriangles, 0));
    const dynamic_array<uint8_t>& bytes = mesh->GetIndexBytes();
    // Now 3 + 9003 + 3 = 9009 indices are stored, which makes 18018 bytes, and the last sub-mesh
    // moves from byte 18 to byte 18012.
    ASSERT_EQ(bytes.size(), 2u * (3 + kCount + 3));
    const uint16_t* stored = reinterpret_cast<const uint16_t*>(bytes.data());
    EXPECT_EQ(std::vector<uint16_t>(stored, stored + 3), (std::vector<uint16_t>{7, 8, 9}));
    // The stored 16-bit values are widened on the way into the vector so they can be compared with
    // the 32-bit list.
    EXPECT_EQ(std::vector<uint32_t>(stored + 3, stored + 3 + kCount), list);
    EXPECT_EQ(mesh->GetSubMesh(2).firstByte, 2u * (3 + kCount));
    EXPECT_EQ(std::vector<uint16_t>(stored + 3 + kCount, stored + 6 + kCount), (std::vector<uint16_t>{65535, 1, 2}));
    EXPECT_EQ(mesh->GetSubMesh(1).firstVertex, 0u);
    // Smallest index 0 and largest 63014 make a range of 63015 vertices.
    EXPECT_EQ(mesh->GetSubMesh(1).vertexCount, 9002u * 7 + 1);
}

// Min and max keep the later of two equal values, so with +0 and -0 in one
// coordinate the bounds' bits depend on the order the indices are met in:
// storing a long list run by run must give the bits one pass gives.
TEST(MeshSetIndices, LongListBoundsHaveTheBitsOfOnePass)
{
    // Long enough for four runs: only the last run's order decides the bits.
    const uint32_t kVertices = 4000, kCount = 13002;
    ScopedMesh mesh;
    mesh->ResizeVertices(kVertices, kPos);
    StrideIterator<Vector3f> p = mesh->GetChannelIteratorVector3f(kShaderChannelVertex);
    // The sign of zero varies with the vertex number: odd vertices have -0 in y, multiples of
    // three have -0 in z. Vertex 3 becomes (3, -0, -0) and vertex 4 becomes (4, +0, +0).
    for (uint32_t v = 0; v < kVertices; ++v)
        p[v] = Vector3f(float(v), v % 2 ? -0.0f : 0.0f, v % 3 ? 0.0f : -0.0f);
    // The positions were written through the iterator, behind the mesh's back, so it has to be
    // told that they changed.
    mesh->SetChannelsDirty(kPos, false);
    // The shift changes which vertex comes last. For i = 13001 the indices are 3007, 3008, 3009
    // and 3010, so the last zero met in y is -0, +0, -0, +0, and in z it is -0 for 3009 alone.
    for (uint32_t shift : {0u, 1u, 2u, 3u})
    {
        std::vector<uint32_t> list(kCount);
        for (uint32_t i = 0; i < kCount; ++i)
            list[i] = (i * 7 + shift) % kVertices;
        ASSERT_TRUE(mesh->SetIndices(list.data(), kCount, 0, kPrimitiveTriangles, 0));
        // Taken by value, because RecalculateBounds writes the same record again.
        const AABB stored = mesh->GetSubMesh(0).localAABB;
        mesh->RecalculateBounds();
        const AABB onePass = mesh->GetSubMesh(0).localAABB;
        // Compared as bytes, since -0.0f == 0.0f is true and a float comparison would hide a
        // difference in sign.
        EXPECT_EQ(std::memcmp(&stored, &onePass, sizeof(AABB)), 0) << shift;
    }
}

TEST_F(MeshWithUser, LinesNeedNoMultipleOfThreeAndLaterSubMeshesMove)
{
    mesh->ResizeVertices(8, kPos);
    const uint16_t five[5] = {0, 1, 2, 3, 4};
    // Five is no multiple of three, and not even a whole number of lines, yet the call succeeds.
    EXPECT_TRUE(mesh->SetTrianglesUInt16(five, 5, 0, kPrimitiveLines));

    mesh->SetSubMeshCount(2, false);
    const uint16_t a[3] = {0, 1, 2}, b[6] = {7, 6, 5, 5, 6, 4}, grown[6] = {1, 1, 1, 2, 2, 2};
    ASSERT_TRUE(mesh->SetTrianglesUInt16(a, 3, 0, kPrimitiveTriangles));
    ASSERT_TRUE(mesh->SetTrianglesUInt16(b, 6, 1, kPrimitiveTriangles));
    // Sub-mesh 1 follows the three 16-bit indices of sub-mesh 0, so it starts at byte 6. When
    // sub-mesh 0 grows to six indices, this start must move to 12, or sub-mesh 1 would read the
    // other's data.
    EXPECT_EQ(mesh->GetSubMesh(1).firstByte, 6u);
    ASSERT_TRUE(mesh->SetTrianglesUInt16(grown, 6, 0, kPrimitiveTriangles));
    EXPECT_EQ(mesh->GetSubMesh(1).firstByte, 12u);
    // The contents of sub-mesh 1 have to move along with its start, unchanged.
    EXPECT_EQ(Indices(), (std::vector<uint16_t>{1, 1, 1, 2, 2, 2, 7, 6, 5, 5, 6, 4}));
    // Shrinking moves it back.
    ASSERT_TRUE(mesh->SetTrianglesUInt16(a, 3, 0, kPrimitiveTriangles));
    EXPECT_EQ(mesh->GetSubMesh(1).firstByte, 6u);
    EXPECT_EQ(Indices(), (std::vector<uint16_t>{0, 1, 2, 7, 6, 5, 5, 6, 4}));
}

TEST_F(MeshWithUser, SubMeshCountAppendsEmptyAndCutsIndexBytes)
{
    mesh->ResizeVertices(4, kPos);
    const uint16_t six[6] = {0, 1, 2, 2, 1, 3};
    ASSERT_TRUE(mesh->SetTrianglesUInt16(six, 6, 0, kPrimitiveTriangles));
    mesh->SetSubMeshCount(3, false);
    ASSERT_EQ(mesh->GetSubMeshCount(), 3);
    for (int i = 1; i < 3; ++i)
    {
        // New sub-meshes start at the end of the stored bytes, 6 * 2 = 12, and hold nothing.
        EXPECT_EQ(mesh->GetSubMesh(i).firstByte, 12u);
        EXPECT_EQ(mesh->GetSubMesh(i).indexCount, 0u);
    }
    ASSERT_TRUE(mesh->SetTrianglesUInt16(six, 3, 2, kPrimitiveTriangles));
    mesh->SetSubMeshCount(2, false);
    // The three indices of sub-mesh 2 brought the total to 18 bytes. Cutting that sub-mesh off
    // must remove its 6 bytes as well.
    EXPECT_EQ(mesh->GetIndexBytes().size(), 12u);
    // Zero sub-meshes is a valid state and leaves no index bytes behind.
    mesh->SetSubMeshCount(0, false);
    EXPECT_EQ(mesh->GetSubMeshCount(), 0);
    EXPECT_TRUE(mesh->GetIndexBytes().empty());
}

TEST_F(MeshWithUser, TrianglesOfEveryTopology)
{
    mesh->ResizeVertices(8, kPos);
    mesh->SetSubMeshCount(3, false);
    const uint16_t quads[8] = {0, 1, 2, 3, 4, 5, 6, 7}, strip[5] = {0, 1, 2, 2, 3}, lines[2] = {0, 1};
    ASSERT_TRUE(mesh->SetTrianglesUInt16(quads, 8, 0, kPrimitiveQuads));
    ASSERT_TRUE(mesh->SetTrianglesUInt16(strip, 5, 1, kPrimitiveTriangleStrip));
    ASSERT_TRUE(mesh->SetTrianglesUInt16(lines, 2, 2, kPrimitiveLines));
    std::vector<uint32_t> triangles;
    BaseClassesLogCapture log;
    mesh->GetTriangles(triangles);
    // A quad a, b, c, d gives a, b, c and a, c, d. The strip 0, 1, 2, 2, 3 has three windows, but
    // two of them name vertex 2 twice and are left out, so 0, 1, 2 remains. The lines add no
    // triangles, just the error checked next.
    EXPECT_EQ(triangles, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 0, 1, 2}));
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "Failed getting triangles. Submesh topology is lines or points.");
    mesh->AppendTriangles(triangles, 3);
    // The earlier error about lines is still in the log, so the new one is looked up at its end.
    EXPECT_EQ(log.Errors().back(), "Failed getting triangles. Submesh index is out of bounds.");
    // Odd strip windows swap their first two indices to keep the winding.
    const uint16_t longStrip[5] = {0, 1, 2, 3, 4};
    ASSERT_TRUE(mesh->SetTrianglesUInt16(longStrip, 5, 1, kPrimitiveTriangleStrip));
    // AppendTriangles adds to what the vector holds, so the earlier result has to go first.
    triangles.clear();
    mesh->AppendTriangles(triangles, 1);
    EXPECT_EQ(triangles, (std::vector<uint32_t>{0, 1, 2, 2, 1, 3, 2, 3, 4}));
}

TEST(Mesh, PrimitiveCountNeverNegative)
{
    struct Case
    {
        int topology;
        uint32_t count;
    };
    const Case cases[] = {{kPrimitiveTriangles, 9}, {kPrimitiveTriangleStrip, 6}, {kPrimitiveQuads, 8},
                          {kPrimitiveLines, 4},     {kPrimitiveLineStrip, 3},     {kPrimitivePoints, 5}};
    ScopedMesh mesh;
    mesh->ResizeVertices(9, kPos);
    mesh->SetSubMeshCount(6, false);
    const uint16_t indices[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(mesh->SetTrianglesUInt16(indices, cases[i].count, i, cases[i].topology));
    // By topology: 9 / 3 = 3 triangles, 6 - 2 = 4 strip windows, two quads counted as two
    // triangles each, 4 / 2 = 2 lines, 3 - 1 = 2 line strip segments and 5 points.
    EXPECT_EQ(mesh->GetPrimitiveCount(), 3u + 4u + 4u + 2u + 2u + 5u);
    // A strip of 1 index and a line strip of 1 index contribute nothing.
    ASSERT_TRUE(mesh->SetTrianglesUInt16(indices, 1, 1, kPrimitiveTriangleStrip));
    ASSERT_TRUE(mesh->SetTrianglesUInt16(indices, 1, 4, kPrimitiveLineStrip));
    // Subtracting 2 or 1 from such short counts must stop at zero; an unsigned value that wrapped
    // would swamp the sum. The empty strip set next is the same case with a count of 0.
    EXPECT_EQ(mesh->GetPrimitiveCount(), 3u + 0u + 4u + 2u + 0u + 5u);
    ASSERT_TRUE(mesh->SetTrianglesUInt16(indices, 0, 1, kPrimitiveTriangleStrip));
    EXPECT_EQ(mesh->GetPrimitiveCount(), 3u + 0u + 4u + 2u + 0u + 5u);
}

TEST_F(MeshWithUser, BoundsAndClear)
{
    FillNumberedPositions(*mesh, 3);
    const uint16_t tri[3] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetTrianglesUInt16(tri, 3, 0, kPrimitiveTriangles));
    MeshUserEvents().clear();
    mesh->RecalculateBounds();
    // The positions run from (0, 0, 0) to (2, 4, 6), so centre and extent are both (1, 2, 3).
    EXPECT_EQ(mesh->GetBounds().m_Center, Vector3f(1, 2, 3));
    EXPECT_EQ(mesh->GetBounds().m_Extent, Vector3f(1, 2, 3));
    // Recalculating bounds changes no geometry, so no mesh event may follow.
    EXPECT_EQ(MeshUserEvents(), (std::vector<std::string>{"bounds"}));

    // With true the vertices go but the channel layout stays; with false, further down, the layout
    // goes too. Both leave one empty sub-mesh.
    mesh->Clear(true);
    EXPECT_EQ(mesh->GetVertexCount(), 0u);
    EXPECT_EQ(mesh->GetAvailableChannels(), kPos);
    EXPECT_EQ(mesh->GetSubMeshCount(), 1);
    EXPECT_EQ(mesh->GetTotalIndexCount(), 0u);
    FillNumberedPositions(*mesh, 2);
    mesh->Clear(false);
    EXPECT_EQ(mesh->GetAvailableChannels(), 0u);
    EXPECT_EQ(mesh->GetSubMeshCount(), 1);
    EXPECT_EQ(MeshUserEvents().back(), "mesh");
}

TEST(Mesh, ResizeKeepsDataAndChannelIteratorsCheckFormat)
{
    ScopedMesh mesh;
    FillNumberedPositions(*mesh, 3);
    // Adding a vertex and two channels lays the data out anew. The stride grows from 12 to 12 + 12
    // + 8 = 32 bytes, so vertex 2 moves from byte 24 to byte 64 and must keep its value.
    mesh->ResizeVertices(4, kPos | kNormal | kUv0);
    StrideIterator<Vector3f> it = mesh->GetChannelIteratorVector3f(kShaderChannelVertex);
    ASSERT_NE(it.pointer, nullptr);
    EXPECT_EQ(it.stride, 32u);
    EXPECT_EQ(it[2], Vector3f(2, 4, 6));
    // Wrong dimension or format gives the empty iterator.
    EXPECT_EQ(mesh->GetChannelIteratorVector4f(kShaderChannelVertex).pointer, nullptr);
    EXPECT_EQ(mesh->GetChannelIteratorColorRGBA32().pointer, nullptr);
    // The end iterator points just past the last of the 4 vertices, not at it.
    EXPECT_EQ(static_cast<uint8_t*>(mesh->GetChannelEndVector3f(kShaderChannelVertex).pointer) -
                  static_cast<uint8_t*>(it.pointer),
              4 * 32);
    std::vector<Vector3f> positions(4);
    mesh->ExtractVertexArray(positions.data());
    EXPECT_EQ(positions[1], Vector3f(1, 2, 3));
    // The mesh has no colour channel. Starting from non-zero colours shows that the extraction
    // writes zeros and does not leave the array as it was.
    std::vector<ColorRGBA32> colors(4, ColorRGBA32(1, 2, 3, 4));
    mesh->ExtractColorArray(colors.data());
    EXPECT_EQ(colors[3].r, 0);
    EXPECT_EQ(colors[3].a, 0);
}

TEST(Mesh, CopyTransformedMovesPointsAndTurnsNormals)
{
    ScopedMesh source, target;
    FillNumberedPositions(*source, 2);
    // The zero normal has no direction; dividing it by its length would give NaN, so it must come
    // out as zero.
    const Vector3f normals[2] = {Vector3f(1, 0, 0), Vector3f(0, 0, 0)};
    source->SetNormals(normals, 2);
    const uint16_t line[2] = {0, 1};
    ASSERT_TRUE(source->SetTrianglesUInt16(line, 2, 0, kPrimitiveLines));
    Matrix4x4f matrix;
    matrix.SetIdentity();
    matrix.Get(0, 0) = 2.0f;  // scale x by 2
    matrix.Get(1, 3) = 5.0f;  // move y by 5
    target->CopyTransformed(*source, matrix);
    std::vector<Vector3f> positions(2);
    target->ExtractVertexArray(positions.data());
    // Vertex 1 is (1, 2, 3): x doubles to 2, y moves to 2 + 5 = 7 and z stays 3.
    EXPECT_EQ(positions[1], Vector3f(2, 7, 3));
    StrideIterator<Vector3f> n = target->GetChannelIteratorVector3f(kShaderChannelNormal);
    // The normal keeps length 1 in spite of the scale, and the move by 5 must not reach it, since
    // it is a direction.
    EXPECT_EQ(n[0], Vector3f(1, 0, 0));
    EXPECT_EQ(n[1], Vector3f(0, 0, 0));
    EXPECT_EQ(target->GetTotalIndexCount(), 2u);
    EXPECT_EQ(target->GetSubMesh(0).topology, kPrimitiveLines);
}

TEST(Mesh, EditAfterAcquireLeavesHolderCopyUnchanged)
{
    ScopedMesh mesh;
    FillNumberedPositions(*mesh, 3);
    const uint16_t tri[3] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetTrianglesUInt16(tri, 3, 0, kPrimitiveTriangles));
    MeshSharedData* held = mesh->AcquireSharedMeshData();
    // One reference belongs to the mesh, the other to this test, which must give it back with
    // Release.
    EXPECT_EQ(held->GetRefCount(), 2);
    const Vector3f moved[3] = {Vector3f(9, 9, 9), Vector3f(8, 8, 8), Vector3f(7, 7, 7)};
    mesh->SetVertices(moved, 3);
    const uint16_t flipped[3] = {2, 1, 0};
    ASSERT_TRUE(mesh->SetTrianglesUInt16(flipped, 3, 0, kPrimitiveTriangles));
    // Finding its data shared, the mesh has to move to a copy of its own before writing, which
    // leaves the test as the one holder of the old data.
    EXPECT_NE(&mesh->GetSharedMeshData(), held);
    EXPECT_EQ(held->GetRefCount(), 1);
    Vector3f first;
    // Position is the sole channel, so the first vertex starts at byte 0 of the data.
    std::memcpy(&first, held->GetVertexData().GetDataPtr(), sizeof(first));
    EXPECT_EQ(first, Vector3f(0, 0, 0));
    // The old list begins with index 0; the flipped one would begin with 2.
    EXPECT_EQ(held->GetIndexBytes()[0], 0);
    held->Release(kMemVertexData);
    EXPECT_EQ(mesh->GetSharedMeshData().GetRefCount(), 1);
}

namespace
{
// Passed between the two threads. The main thread fills it in before the worker starts and reads
// the result after the worker has ended, so the plain fields need no lock.
struct WorkerReads
{
    MeshSharedData* data = nullptr;
    Semaphore started;
    uint32_t vertexCount = 0;
    int rounds = 0;
    bool consistent = true;
};

void* ReadHeldData(void* user)
{
    WorkerReads& work = *static_cast<WorkerReads*>(user);
    // Signalled before the first read, so that the main thread's edits can run while the reading
    // goes on.
    work.started.Signal();
    const VertexData& vertices = work.data->GetVertexData();
    for (int round = 0; round < work.rounds; ++round)
    {
        for (uint32_t v = 0; v < work.vertexCount; ++v)
        {
            Vector3f p;
            std::memcpy(&p, vertices.GetDataPtr() + size_t(v) * vertices.GetStream(0).stride, sizeof(p));
            // Once false, the flag stays false, so one bad read in any round is remembered. Vertex
            // 5 must read as (5, 10, 15).
            work.consistent &= p == Vector3f(float(v), float(2 * v), float(3 * v));
        }
        const uint16_t* indices = reinterpret_cast<const uint16_t*>(work.data->GetIndexBytes().data());
        // The main thread writes the list 2, 1, 0, which would fail at both places checked here.
        work.consistent &= indices[0] == 0 && indices[2] == 2;
    }
    // The worker drops the last reference: the data goes on this thread.
    work.data->Release(kMemVertexData);
    return nullptr;
}
}  // namespace

// A worker reads the copy it holds while the main thread edits the mesh; the
// sanitizer run checks that no byte is shared between the two.
TEST(Mesh, WorkerKeepsConsistentCopyWhileMainThreadEdits)
{
    ScopedMesh mesh;
    const uint32_t kCount = 256;
    FillNumberedPositions(*mesh, kCount);
    const uint16_t tri[3] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetTrianglesUInt16(tri, 3, 0, kPrimitiveTriangles));
    WorkerReads work;
    // The reference is taken before the worker starts, so no edit can come in ahead of it.
    work.data = mesh->AcquireSharedMeshData();
    work.vertexCount = kCount;
    work.rounds = 200;
    Thread worker;
    worker.Run(&ReadHeldData, &work);
    work.started.WaitForSignal();
    // All coordinates are -1, which no numbered position has, so a single edited vertex seen by
    // the worker would show.
    std::vector<Vector3f> other(kCount, Vector3f(-1, -1, -1));
    const uint16_t flipped[3] = {2, 1, 0};
    for (int edit = 0; edit < 50; ++edit)
    {
        mesh->SetVertices(other.data(), kCount);
        ASSERT_TRUE(mesh->SetTrianglesUInt16(flipped, 3, 0, kPrimitiveTriangles));
        mesh->RecalculateBounds();
    }
    // The worker must have ended before its result is read, and before the struct it uses leaves
    // the stack.
    worker.WaitForExit();
    EXPECT_TRUE(work.consistent);
    EXPECT_EQ(mesh->GetBounds().m_Center, Vector3f(-1, -1, -1));
}

TEST(Mesh, NonReadableMeshDropsBytesAfterLoadButKeepsLayout)
{
    struct Case
    {
        bool readable, keepVertices, keepIndices;
        bool expectVertices, expectIndices;
    };
    // A readable mesh keeps both kinds of bytes whatever the keep flags say; otherwise each flag
    // saves its own kind.
    const Case cases[] = {{false, false, false, false, false},
                          {false, true, false, true, false},
                          {false, false, true, false, true},
                          {true, false, false, true, true}};
    for (const Case& c : cases)
    {
        ScopedMesh mesh;
        FillNumberedPositions(*mesh, 3);
        const uint16_t tri[3] = {0, 1, 2};
        ASSERT_TRUE(mesh->SetTrianglesUInt16(tri, 3, 0, kPrimitiveTriangles));
        mesh->SetIsReadable(c.readable);
        mesh->SetKeepVertices(c.keepVertices);
        mesh->SetKeepIndices(c.keepIndices);
        // The bytes are dropped in this call, so the flags have to be set before it.
        mesh->OnAfterLoad(0);
        EXPECT_EQ(mesh->GetVertexData().GetDataPtr() != nullptr, c.expectVertices);
        // This count goes by the bytes still stored, while the indexCount of the sub-mesh below
        // stays 3 even when they are gone.
        EXPECT_EQ(mesh->GetTotalIndexCount() != 0, c.expectIndices);
        EXPECT_EQ(mesh->GetVertexCount(), 3u);
        EXPECT_EQ(mesh->GetAvailableChannels(), kPos);
        EXPECT_EQ(mesh->GetSubMesh(0).indexCount, 3u);
        // Iterators over freed bytes are empty.
        if (!c.expectVertices)
        {
            EXPECT_EQ(mesh->GetChannelIteratorVector3f(kShaderChannelVertex).pointer, nullptr);
        }
    }
}

TEST(Mesh, DestroyTellsUsersAndIntermediateRenderers)
{
    EnsureEngineClassesInitialized();
    // Made by hand and not as a ScopedMesh, because the test destroys it halfway through.
    Mesh* mesh = MakeLiveObject<Mesh>();
    MeshRenderer* renderer = MakeLiveObject<MeshRenderer>();
    renderer->SetSharedMesh(mesh);
    EXPECT_EQ(renderer->GetCachedMesh(), mesh);
    // The intermediate renderer attached below goes into a different list, so this one holds just
    // the renderer.
    EXPECT_EQ(mesh->GetObjectUsers().GetLinkCount(), 1u);
    RecordingIntermediate intermediate;
    intermediate.Attach(mesh, mesh->GetIntermediateUsers());
    DestroySingleObject(mesh);
    // The renderer outlives its mesh here, so the pointer it cached must be cleared or it would
    // dangle.
    EXPECT_EQ(renderer->GetCachedMesh(), nullptr);
    EXPECT_EQ(intermediate.deleted, 1);
    EXPECT_EQ(intermediate.GetAsset(), nullptr);
    DestroySingleObject(renderer);
}
