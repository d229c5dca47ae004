/*
 * Packs meshes into the compressed form, unpacks them into a second mesh and compares the two
 * within the rounding error of each packed array. Other tests fill the packed arrays by hand to
 * reach cases the compressor is not asked to produce here, such as normals outside the unit disc.
 * The last one damages good data in one way at a time and expects a logged refusal that leaves the
 * target mesh as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Mesh/MeshCompression.h"
#include "Runtime/Mesh/Tests/MeshTestSupport.h"

namespace
{
// Keep this a multiple of four, so that the quads in FillRichMesh use every vertex: 24 vertices
// give 6 quads and 36 indices.
const uint32_t kVertexCount = 24;

// Builds a unit vector whose height cycles through 0.35, 0.6 and 0.85, with the planar part making
// up the rest of the length. The height stays well away from zero, so its sign is still clear
// after rounding.
Vector3f UnitDirection(uint32_t i, float zSign)
{
    float angle = float(i) * 0.7f;
    float z = 0.35f + 0.5f * float(i % 3) / 2.0f;
    float planar = std::sqrt(1.0f - z * z);
    return Vector3f(planar * std::cos(angle), planar * std::sin(angle), z * zSign);
}

// Positions, normals, tangents, colours, a 2D and a 3D texture set, two
// triangles per four vertices, a skin and two bind poses.
void FillRichMesh(Mesh& mesh)
{
    ChannelFormat formats[kShaderChannelCount];
    std::memcpy(formats, DefaultChannelFormats, sizeof(formats));
    formats[kShaderChannelTexCoord1] = {kChannelFormatFloat, 3};
    const uint32_t channels = kPos | kNormal | kColor | kUv0 | kUv1 | kTangent;
    mesh.ResizeVerticesWithFormats(kVertexCount, channels, channels, formats);
    StrideIterator<Vector3f> positions = mesh.GetChannelIteratorVector3f(kShaderChannelVertex);
    StrideIterator<Vector3f> normals = mesh.GetChannelIteratorVector3f(kShaderChannelNormal);
    StrideIterator<Vector4f> tangents = mesh.GetChannelIteratorVector4f(kShaderChannelTangent);
    StrideIterator<Vector2f> uv0 = mesh.GetChannelIteratorVector2f(kShaderChannelTexCoord0);
    StrideIterator<Vector3f> uv1 = mesh.GetChannelIteratorVector3f(kShaderChannelTexCoord1);
    StrideIterator<ColorRGBA32> colors = mesh.GetChannelIteratorColorRGBA32();
    for (uint32_t i = 0; i < kVertexCount; ++i)
    {
        positions[i] = Vector3f(float(i) * 0.5f - 3.0f, std::sin(float(i)), float(i % 5) * 2.0f);
        // The normal's z sign changes with period 2, the tangent's z with period 3 and its w with
        // period 4, so a mix-up between the stored sign arrays would show.
        normals[i] = UnitDirection(i, i % 2 ? 1.0f : -1.0f);
        Vector3f t = UnitDirection(i + 7, i % 3 ? 1.0f : -1.0f);
        tangents[i] = Vector4f(t.x, t.y, t.z, i % 4 ? 1.0f : -1.0f);
        uv0[i] = Vector2f(float(i) / float(kVertexCount), 1.0f - float(i) * 0.01f);
        uv1[i] = Vector3f(float(i) * 0.125f, -2.0f, float(i % 2));
        colors[i] = ColorRGBA32(uint8_t(i * 10), uint8_t(255 - i), 128, uint8_t(i * 3));
    }
    std::vector<uint16_t> indices;
    // For q = 4 the triangles are 4, 5, 6 and 6, 5, 7. The last quad starts at 20, as 20 + 3 is
    // still below 24.
    for (uint16_t q = 0; uint32_t(q) + 3 < kVertexCount; q += 4)
    {
        const uint16_t quad[6] = {
            q, uint16_t(q + 1), uint16_t(q + 2), uint16_t(q + 2), uint16_t(q + 1), uint16_t(q + 3)};
        indices.insert(indices.end(), quad, quad + 6);
    }
    mesh.SetTrianglesUInt16(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles);
    // The matrices stay unfilled, because only their number matters: it limits the bone indices
    // that decompression accepts.
    mesh.GetWritableBindPoses().resize_uninitialized(2);
    dynamic_array<BoneInfluence>& skin = mesh.GetWritableSkin();
    skin.resize_uninitialized(kVertexCount);
    for (uint32_t i = 0; i < kVertexCount; ++i)
        skin[i] = BoneInfluence{{0.75f, 0.25f, 0, 0}, {int32_t(i % 2), int32_t((i + 1) % 2), 0, 0}};
}

// Reads the index bytes as 16-bit values, so the mesh must hold 16-bit indices and an even number
// of bytes.
std::vector<uint16_t> IndicesOf(const Mesh& mesh)
{
    const dynamic_array<uint8_t>& bytes = mesh.GetIndexBytes();
    std::vector<uint16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
}

// The distance between neighbouring packed values. A range of 2 in 8 bits gives 2 / 255, about
// 0.0078. Zero bits would divide by zero, so an empty array reports a step of 0.
double Step(const PackedBitVectorFloat& packed)
{
    return packed.m_BitSize == 0 ? 0.0 : double(packed.m_Range) / double((1ull << packed.m_BitSize) - 1);
}

TEST(MeshCompression, LevelTable)
{
    // Rows are levels 0 to 3; columns are the bits for positions, normals, texture coordinates and
    // colours. Level 0 has no usable bit counts, which is why the round-trip test runs levels 1 to
    // 3 only.
    const int expected[4][4] = {{-1, -1, -1, -1}, {20, 8, 16, 8}, {16, 8, 10, 6}, {10, 6, 8, 4}};
    for (int level = 0; level < 4; ++level)
    {
        MeshCompressionSettings settings = GetMeshCompressionSettings(level);
        EXPECT_EQ(settings.positionBits, expected[level][0]);
        EXPECT_EQ(settings.normalBits, expected[level][1]);
        EXPECT_EQ(settings.uvBits, expected[level][2]);
        EXPECT_EQ(settings.colorBits, expected[level][3]);
    }
}

class MeshCompressionLevels : public ::testing::TestWithParam<int>
{
};

// Each attribute comes back within half a step of its own packed array.
TEST_P(MeshCompressionLevels, RoundTripStaysWithinTheLevelsBounds)
{
    ScopedMesh source, target;
    FillRichMesh(*source);
    const MeshCompressionSettings settings = GetMeshCompressionSettings(GetParam());
    CompressedMesh compressed;
    CompressMesh(compressed, *source, settings);
    EXPECT_EQ(compressed.m_Vertices.m_BitSize, settings.positionBits);
    EXPECT_EQ(compressed.m_UVInfo, 0x65u);
    ASSERT_TRUE(compressed.IsConsistent());
    // The compressed data does not bring the bind poses here, so the target gets its two first;
    // the skin refers to bones 0 and 1.
    target->GetWritableBindPoses().resize_uninitialized(2);
    ASSERT_TRUE(DecompressMesh(compressed, *target));

    EXPECT_EQ(target->GetVertexCount(), kVertexCount);
    EXPECT_EQ(target->GetAvailableChannels(), kPos | kNormal | kColor | kUv0 | kUv1 | kTangent);
    EXPECT_EQ(target->GetVertexData().GetChannel(kShaderChannelTexCoord1).dimension, 3);
    EXPECT_EQ(IndicesOf(*target), IndicesOf(*source));

    // Rounding to the nearest step is off by at most half a step; the small addition covers float
    // arithmetic.
    const double positionStep = Step(compressed.m_Vertices) / 2 + 1e-6;
    // Both texture sets share one packed array and so one step, although the second set spans a
    // wider range, from -2 to 2.875.
    const double uvStep = Step(compressed.m_UV) / 2 + 1e-6;
    const double normalStep = Step(compressed.m_Normals) / 2 + 1e-6;
    const double tangentStep = Step(compressed.m_Tangents) / 2 + 1e-6;
    // Colours are packed as fractions, so the step is scaled to bytes, with 1 more for the
    // conversion back to a byte. At 4 bits over a range of 1 that is 17 / 2 + 1 = 9.5.
    const double colorStep = 255.0 * Step(compressed.m_FloatColors) / 2 + 1.0;
    for (uint32_t i = 0; i < kVertexCount; ++i)
    {
        Vector3f p0 = source->GetChannelIteratorVector3f(kShaderChannelVertex)[i];
        Vector3f p1 = target->GetChannelIteratorVector3f(kShaderChannelVertex)[i];
        EXPECT_NEAR(p1.x, p0.x, positionStep);
        EXPECT_NEAR(p1.y, p0.y, positionStep);
        EXPECT_NEAR(p1.z, p0.z, positionStep);
        Vector2f a0 = source->GetChannelIteratorVector2f(kShaderChannelTexCoord0)[i];
        Vector2f a1 = target->GetChannelIteratorVector2f(kShaderChannelTexCoord0)[i];
        EXPECT_NEAR(a1.x, a0.x, uvStep);
        EXPECT_NEAR(a1.y, a0.y, uvStep);
        Vector3f b0 = source->GetChannelIteratorVector3f(kShaderChannelTexCoord1)[i];
        Vector3f b1 = target->GetChannelIteratorVector3f(kShaderChannelTexCoord1)[i];
        EXPECT_NEAR(b1.x, b0.x, uvStep);
        EXPECT_NEAR(b1.z, b0.z, uvStep);
        Vector3f n0 = source->GetChannelIteratorVector3f(kShaderChannelNormal)[i];
        Vector3f n1 = target->GetChannelIteratorVector3f(kShaderChannelNormal)[i];
        EXPECT_NEAR(n1.x, n0.x, normalStep);
        EXPECT_NEAR(n1.y, n0.y, normalStep);
        // Only x and y are packed, along with a sign bit for z. The size of z is rebuilt from the
        // unit length, so the test checks its sign and the overall length instead of a step bound.
        EXPECT_EQ(n1.z > 0, n0.z > 0);
        EXPECT_NEAR(n1.x * n1.x + n1.y * n1.y + n1.z * n1.z, 1.0f, 1e-4f);
        Vector4f t0 = source->GetChannelIteratorVector4f(kShaderChannelTangent)[i];
        Vector4f t1 = target->GetChannelIteratorVector4f(kShaderChannelTangent)[i];
        EXPECT_NEAR(t1.x, t0.x, tangentStep);
        EXPECT_EQ(t1.z > 0, t0.z > 0);
        // The tangent's w is kept as a sign, so it must come back exactly.
        EXPECT_EQ(t1.w, t0.w);
        ColorRGBA32 c0 = source->GetChannelIteratorColorRGBA32()[i];
        ColorRGBA32 c1 = target->GetChannelIteratorColorRGBA32()[i];
        EXPECT_NEAR(c1.r, c0.r, colorStep);
        EXPECT_NEAR(c1.g, c0.g, colorStep);
        EXPECT_NEAR(c1.a, c0.a, colorStep);
        const BoneInfluence& skin = target->GetSkin()[i];
        // 0.75 * 31 = 23.25 is cut to 23. The last weight takes what is left, 31 - 23 = 8, where
        // cutting 0.25 * 31 = 7.75 would have given 7.
        EXPECT_FLOAT_EQ(skin.weight[0], 23.0f / 31.0f);
        EXPECT_FLOAT_EQ(skin.weight[1], 8.0f / 31.0f);
        EXPECT_EQ(skin.boneIndex[1], int32_t((i + 1) % 2));
    }
}

INSTANTIATE_TEST_SUITE_P(MeshCompression, MeshCompressionLevels, ::testing::Values(1, 2, 3));

// The stored weight steps of one vertex and what they decode to.
TEST(MeshCompression, SkinWeightsTakeThirtyOneSteps)
{
    // Weights are stored until they add up to 31, and at most three per vertex. With 0.4, 0.3, 0.3
    // that is 12, 9 and then 31 - 21 = 10, with one bone each. Four equal weights store 7, 7, 7,
    // which falls short of 31, so a fourth bone follows and its weight of 10 is implied.
    struct Case
    {
        BoneInfluence influence;
        std::vector<uint32_t> weights;
        std::vector<uint32_t> bones;
        float decoded[4];
        int32_t decodedBones[4];
    } cases[] = {
        {{{0.5f, 0.5f, 0, 0}, {3, 1, 0, 0}}, {15, 16}, {3, 1}, {15 / 31.f, 16 / 31.f, 0, 0}, {3, 1, 0, 0}},
        {{{0.25f, 0.25f, 0.25f, 0.25f}, {0, 1, 2, 3}},
         {7, 7, 7},
         {0, 1, 2, 3},
         {7 / 31.f, 7 / 31.f, 7 / 31.f, 10 / 31.f},
         {0, 1, 2, 3}},
        {{{1, 0, 0, 0}, {2, 0, 0, 0}}, {31}, {2}, {1, 0, 0, 0}, {2, 0, 0, 0}},
        {{{0.4f, 0.3f, 0.3f, 0}, {1, 2, 3, 0}},
         {12, 9, 10},
         {1, 2, 3},
         {12 / 31.f, 9 / 31.f, 10 / 31.f, 0},
         {1, 2, 3, 0}},
        // No weight at all: full weight on the first bone keeps later vertices in step.
        {{{0, 0, 0, 0}, {3, 2, 0, 0}}, {31}, {3}, {1, 0, 0, 0}, {3, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        ScopedMesh source, target;
        FillNumberedPositions(*source, 2);
        dynamic_array<BoneInfluence>& skin = source->GetWritableSkin();
        skin.resize_uninitialized(2);
        skin[0] = c.influence;
        // Records vary in length, so a second vertex shows whether the reader is still in step
        // after the first. It adds one weight of 31 and one bone to the expected lists.
        skin[1] = BoneInfluence{{1, 0, 0, 0}, {1, 0, 0, 0}};
        CompressedMesh compressed;
        CompressMesh(compressed, *source, GetMeshCompressionSettings(1));
        std::vector<uint32_t> weights(compressed.m_Weights.m_NumItems), bones(compressed.m_BoneIndices.m_NumItems);
        compressed.m_Weights.UnpackInts(weights.data());
        compressed.m_BoneIndices.UnpackInts(bones.data());
        std::vector<uint32_t> expectedWeights = c.weights, expectedBones = c.bones;
        expectedWeights.push_back(31);
        expectedBones.push_back(1);
        EXPECT_EQ(weights, expectedWeights);
        EXPECT_EQ(bones, expectedBones);

        ASSERT_TRUE(DecompressMesh(compressed, *target));
        ASSERT_EQ(target->GetSkin().size(), 2u);
        for (int slot = 0; slot < 4; ++slot)
        {
            EXPECT_FLOAT_EQ(target->GetSkin()[0].weight[slot], c.decoded[slot]) << slot;
            EXPECT_EQ(target->GetSkin()[0].boneIndex[slot], c.decodedBones[slot]) << slot;
        }
        EXPECT_EQ(target->GetSkin()[1].boneIndex[0], 1);
        EXPECT_EQ(target->GetSkin()[1].weight[0], 1.0f);
    }
}

TEST(MeshCompression, NormalOutsideTheUnitDiscIsScaledOntoIt)
{
    CompressedMesh compressed;
    const float positions[6] = {0, 0, 0, 1, 1, 1};
    compressed.m_Vertices.PackFloats(positions, 3, 12, 2, 16, false);
    // 0.81 + 0.81 = 1.62 exceeds 1 and leaves no real z. Dividing by the square root of 1.62
    // brings 0.9 to 0.7071 and z to zero.
    const float pairs[4] = {0.9f, 0.9f, -0.9f, 0.9f};
    compressed.m_Normals.PackFloats(pairs, 2, 8, 2, 8, false);
    const uint32_t signs[2] = {1, 0};
    compressed.m_NormalSigns.PackInts(signs, 2);
    ScopedMesh mesh;
    ASSERT_TRUE(DecompressMesh(compressed, *mesh));
    Vector3f n0 = mesh->GetChannelIteratorVector3f(kShaderChannelNormal)[0];
    Vector3f n1 = mesh->GetChannelIteratorVector3f(kShaderChannelNormal)[1];
    EXPECT_NEAR(n0.x, 0.70710678f, 1e-5f);
    EXPECT_NEAR(n0.y, 0.70710678f, 1e-5f);
    EXPECT_EQ(n0.z, 0.0f);
    // Negative zero compares equal to zero, so only the sign bit shows that the stored signs, 1
    // for positive and 0 for negative, were applied.
    EXPECT_FALSE(std::signbit(n0.z));
    EXPECT_NEAR(n1.x, -0.70710678f, 1e-5f);
    EXPECT_TRUE(std::signbit(n1.z));
}

// Colours reaching outside [0, 1] need float storage; older data without
// a texture-set word holds two 2D sets in 4n items.
TEST(MeshCompression, FloatColoursAndOlderTextureSets)
{
    CompressedMesh compressed;
    const float positions[6] = {0, 0, 0, 1, 1, 1};
    compressed.m_Vertices.PackFloats(positions, 3, 12, 2, 16, false);
    // The first alpha of 2 does not fit a byte colour, which forces the float format for the whole
    // channel.
    const float colors[8] = {0, 0.5f, 1, 2, 1, 1, 1, 1};
    compressed.m_FloatColors.PackFloats(colors, 4, 16, 2, 8, false);
    // The sets follow one another rather than alternating per vertex: items 0 to 3 are the first
    // set for both vertices, items 4 to 7 the second. Vertex 1 of the first set therefore starts
    // at item 2, which is 0.5.
    const float uv[8] = {0, 0.25f, 0.5f, 0.75f, 1, 1, 1, 1};
    compressed.m_UV.PackFloats(uv, 1, 4, 8, 16, true);
    ScopedMesh mesh;
    ASSERT_TRUE(DecompressMesh(compressed, *mesh));
    EXPECT_EQ(mesh->GetAvailableChannels(), kPos | kColor | kUv0 | kUv1);
    EXPECT_EQ(mesh->GetVertexData().GetChannel(kShaderChannelColor).format, kChannelFormatFloat);
    EXPECT_NEAR(mesh->GetChannelIteratorColorRGBAf()[0].a, 2.0f, 0.01f);
    EXPECT_NEAR(mesh->GetChannelIteratorVector2f(kShaderChannelTexCoord0)[1].x, 0.5f, 1e-4f);
    EXPECT_NEAR(mesh->GetChannelIteratorVector2f(kShaderChannelTexCoord1)[0].x, 1.0f, 1e-4f);
}

// Each damage is refused with the message and the mesh keeps its data.
TEST(MeshCompression, DamagedDataIsRefusedAndTheMeshKept)
{
    ScopedMesh source;
    FillRichMesh(*source);
    CompressedMesh good;
    // The undamaged data must pass first, so that each refusal below can be put down to its
    // damage.
    CompressMesh(good, *source, GetMeshCompressionSettings(2));
    ASSERT_TRUE(good.IsConsistent());

    struct Case
    {
        const char* name;
        void (*damage)(CompressedMesh&);
    } cases[] = {
        {"positions not in threes", [](CompressedMesh& c) { c.m_Vertices.m_NumItems = 9 * 3 + 1; }},
        {"normal count",
         [](CompressedMesh& c)
         {
             // Three vertices and three normal pairs, but only two signs.
             const float p[9] = {};
             c = CompressedMesh();
             c.m_Vertices.PackFloats(p, 3, 12, 3, 8, false);
             const float n[6] = {0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
             c.m_Normals.PackFloats(n, 2, 8, 3, 8, false);
             const uint32_t s[2] = {1, 1};
             c.m_NormalSigns.PackInts(s, 2);
         }},
        {"tangent signs", [](CompressedMesh& c) { c.m_TangentSigns.m_NumItems -= 1; }},
        {"colour count", [](CompressedMesh& c) { c.m_FloatColors.m_NumItems += 4; }},
        {"32-bit items", [](CompressedMesh& c) { c.m_Weights.m_BitSize = 32; }},
        {"short data", [](CompressedMesh& c) { c.m_UV.m_Data.pop_back(); }},
        {"texture sets", [](CompressedMesh& c) { c.m_UVInfo = 0x5; }},
        {"index past vertices",
         [](CompressedMesh& c)
         {
             // The last vertex is 23, so 24 is the smallest index that must be refused.
             const uint32_t indices[3] = {0, 1, kVertexCount};
             c.m_Triangles.PackInts(indices, 3);
         }},
        {"skin ends early", [](CompressedMesh& c) { c.m_BoneIndices.m_NumItems -= 1; }},
        {"skin left over",
         [](CompressedMesh& c)
         {
             // The good skin has 48 weights, two per vertex. Here each 31 completes a vertex by
             // itself, so 24 vertices use 24 of the 49 values and the rest are left over.
             std::vector<uint32_t> weights(c.m_Weights.m_NumItems + 1, 31);
             c.m_Weights.PackInts(weights.data(), uint32_t(weights.size()));
         }},
        {"bone past the bind poses",
         [](CompressedMesh& c)
         {
             // With two bind poses the valid bones are 0 and 1, and the number of indices is
             // unchanged, so only their value is wrong.
             std::vector<uint32_t> bones(c.m_BoneIndices.m_NumItems, 2);
             c.m_BoneIndices.PackInts(bones.data(), uint32_t(bones.size()));
         }},
        {"nothing behind a huge count",
         [](CompressedMesh& c)
         {
             c = CompressedMesh();
             // The count is divisible by three, so the first case's check cannot catch it; it has
             // to be refused for having no data behind it, before memory is sized from it.
             c.m_Vertices.m_NumItems = 3u << 30;
         }},
    };
    for (const Case& c : cases)
    {
        // Each case damages its own copy, so the damage does not add up from case to case.
        CompressedMesh damaged = good;
        c.damage(damaged);
        ScopedMesh target;
        FillNumberedPositions(*target, 3);
        const uint16_t triangle[3] = {0, 1, 2};
        target->SetTrianglesUInt16(triangle, 3, 0, kPrimitiveTriangles);
        // Two bind poses make the good skin's bones acceptable, which leaves the damage as the
        // only reason to refuse.
        target->GetWritableBindPoses().resize_uninitialized(2);
        // Capture starts after the target is set up, so the single expected error comes from
        // decompression.
        BaseClassesLogCapture log;
        EXPECT_FALSE(DecompressMesh(damaged, *target)) << c.name;
        ASSERT_EQ(log.Errors().size(), 1u) << c.name;
        EXPECT_EQ(log.Errors()[0], "Corrupt compressed mesh");
        // The old vertices, indices and empty skin must survive even when the fault lies in the
        // skin, so nothing may be written to the mesh before all the data has been checked.
        EXPECT_EQ(target->GetVertexCount(), 3u) << c.name;
        EXPECT_EQ(IndicesOf(*target), std::vector<uint16_t>({0, 1, 2})) << c.name;
        EXPECT_TRUE(target->GetSkin().empty()) << c.name;
    }
}
}  // namespace
