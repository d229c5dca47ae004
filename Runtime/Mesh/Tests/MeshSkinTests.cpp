/*
 * Checks how a Mesh answers for its skin and blend shapes: the reduced one- and two-bone forms,
 * bone index validation, bounds per bone, and the vertex blending done by ApplyBlendShapes. The
 * mesh tests build a ScopedMesh, fill it through the GetWritable calls and compare what the
 * getters return. Several of them read, edit and read again, because derived answers are kept
 * between reads and an edit must drop them. The blending tests need no Mesh: they pass plain
 * vertex arrays and the data built by FramesChannel straight to the function.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/BlendShapes.h"
#include "Runtime/Mesh/Tests/MeshTestSupport.h"

namespace
{

BoneInfluence Influence(float w0, float w1, float w2, float w3, int32_t i0, int32_t i1, int32_t i2, int32_t i3)
{
    return BoneInfluence{{w0, w1, w2, w3}, {i0, i1, i2, i3}};
}

// Replaces the whole skin through GetWritableSkin, the access after which derived skin forms and
// kept validation results no longer count.
void SetSkin(Mesh& mesh, std::initializer_list<BoneInfluence> skin)
{
    dynamic_array<BoneInfluence>& out = mesh.GetWritableSkin();
    out.assign(skin.begin(), skin.end());
}

TEST(MeshSkin, SkinFormsForOneTwoAndFourBones)
{
    ScopedMesh mesh;
    // With no skin yet, even the full four-bone form is null rather than a pointer to an empty
    // array.
    EXPECT_EQ(mesh->GetSkinData(4), nullptr);
    EXPECT_EQ(mesh->GetSkinData(2), nullptr);
    mesh->ResizeVertices(3, kPos);
    // The heaviest weight of the first vertex, 0.6, sits in the third slot. Both short forms go by
    // slot order and not by weight, so its bone 2 appears in neither.
    SetSkin(*mesh, {Influence(0.3f, 0.1f, 0.6f, 0, 0, 1, 2, 3), Influence(0, 0, 0.5f, 0.5f, 4, 5, 6, 7),
                    Influence(1, 0, 0, 0, 2, 0, 0, 0)});

    EXPECT_EQ(mesh->GetSkinData(4), mesh->GetSkin().data());
    EXPECT_EQ(mesh->GetSkinData(3), nullptr);
    EXPECT_EQ(mesh->GetSkinData(0), nullptr);

    // Scaling divides by the sum of the two kept weights: 0.3 / 0.4 = 0.75 and 0.1 / 0.4 = 0.25.
    auto two = static_cast<const BoneInfluence2*>(mesh->GetSkinData(2));
    ASSERT_NE(two, nullptr);
    // The third weight is dropped, the first two scaled to sum 1.
    EXPECT_FLOAT_EQ(two[0].weight[0], 0.75f);
    EXPECT_FLOAT_EQ(two[0].weight[1], 0.25f);
    EXPECT_EQ(two[0].boneIndex[0], 0);
    EXPECT_EQ(two[0].boneIndex[1], 1);
    // Both leading weights 0: the first bone takes it all, no NaN.
    EXPECT_EQ(two[1].weight[0], 1.0f);
    EXPECT_EQ(two[1].weight[1], 0.0f);
    EXPECT_EQ(two[1].boneIndex[0], 4);
    EXPECT_EQ(mesh->GetSkinData(2), two) << "built once, then kept";

    // The one-bone form is a bare array of bone indices without weights, taken from the first slot
    // of each influence.
    auto one = static_cast<const int32_t*>(mesh->GetSkinData(1));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one[0], 0);
    EXPECT_EQ(one[1], 4);
    EXPECT_EQ(one[2], 2);

    // An edit of the skin drops the derived forms.
    mesh->GetWritableSkin()[2].boneIndex[0] = 9;
    EXPECT_EQ(static_cast<const int32_t*>(mesh->GetSkinData(1))[2], 9);
}

TEST(MeshSkin, BlendShapesTravelWithTheSharedData)
{
    ScopedMesh mesh;
    mesh->ResizeVertices(4, kPos);
    BlendShapeData& shapes = mesh->GetWritableBlendShapeData();
    shapes.vertices.push_back(BlendShapeVertex{Vector3f(0, 1, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), 3});
    shapes.shapes.push_back(MeshBlendShape{0, 1, 0, 0});
    MeshBlendShapeChannel channel;
    channel.name.Assign("smile", kMemVertexData);
    // The number is set by hand and the lookup below finds the channel by it, so the stored field
    // decides, not the name.
    channel.nameHash = 77;
    channel.frameCount = 1;
    shapes.channels.push_back(channel);
    shapes.fullWeights.push_back(100.0f);

    // Holds a reference to the data the mesh uses now. The write access that follows must then
    // give the mesh data of its own: held still reads 3 after the mesh was set to 2.
    MeshSharedData* held = mesh->AcquireSharedMeshData();
    mesh->GetWritableBlendShapeData().vertices[0].index = 2;
    EXPECT_EQ(held->GetBlendShapeData().vertices[0].index, 3u) << "a holder keeps its copy";
    EXPECT_STREQ(held->GetBlendShapeData().channels[0].name.c_str(), "smile");
    // The acquired reference is given back by hand, after the last read through held.
    held->Release(kMemVertexData);

    EXPECT_EQ(mesh->GetBlendShapeChannelIndex("smile"), 0);
    EXPECT_EQ(mesh->GetBlendShapeChannelIndex("frown"), -1);
    EXPECT_EQ(mesh->GetBlendShapeChannelIndexByHash(77), 0);
    EXPECT_EQ(mesh->GetBlendShapeChannelIndexByHash(78), -1);
    EXPECT_STREQ(mesh->GetBlendShapeChannelName(0), "smile");
    // An index on either side of the list gives an empty string, not null.
    EXPECT_STREQ(mesh->GetBlendShapeChannelName(1), "");
    EXPECT_STREQ(mesh->GetBlendShapeChannelName(-1), "");

    mesh->Clear(false);
    EXPECT_TRUE(mesh->GetBlendShapeData().channels.empty());
    EXPECT_TRUE(mesh->GetBlendShapeData().vertices.empty());
}

const char kBoneError[] = "Bone influences index is not within the number of bones.";

Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, y, z));
    return m;
}

// One skin and the answer expected for boneCount bones. The name becomes the end of the test's
// name, so it must be unique in the list and hold only letters, digits or underscores.
struct BoneValidationCase
{
    const char* name;
    std::vector<BoneInfluence> skin;
    int boneCount;
    bool valid;
};

class MeshSkinValidation : public ::testing::TestWithParam<BoneValidationCase>
{
};

TEST_P(MeshSkinValidation, ChecksEveryIndexWhateverItsWeight)
{
    const BoneValidationCase& c = GetParam();
    ScopedMesh mesh;
    // An empty skin still gets a mesh of one vertex, so those cases differ from the others in the
    // skin alone.
    mesh->ResizeVertices(uint32_t(std::max<size_t>(c.skin.size(), 1)), kPos);
    mesh->GetWritableSkin().assign(c.skin.data(), c.skin.data() + c.skin.size());
    EXPECT_EQ(mesh->ValidateBoneIndices(c.boneCount), c.valid);
    // The second answer comes from the cache and must agree.
    EXPECT_EQ(mesh->ValidateBoneIndices(c.boneCount), c.valid);
}

// Indices must lie in 0 to boneCount - 1, so a largest index of 5 passes with 6 bones and fails
// with 5. Index 9 has weight 0 and still fails with 9 bones. An empty skin answers as if its
// largest index were 0: one bone is enough, no bones are not.
INSTANTIATE_TEST_SUITE_P(
    MeshSkin, MeshSkinValidation,
    ::testing::Values(BoneValidationCase{"LargestFiveOfSix", {Influence(1, 0, 0, 0, 0, 0, 5, 2)}, 6, true},
                      BoneValidationCase{"LargestFiveOfFive", {Influence(1, 0, 0, 0, 0, 0, 5, 2)}, 5, false},
                      BoneValidationCase{"ZeroWeightIndexCounts", {Influence(1, 0, 0, 0, 0, 0, 0, 9)}, 9, false},
                      BoneValidationCase{"Negative", {Influence(1, 0, 0, 0, 0, -1, 0, 0)}, 100, false},
                      BoneValidationCase{"EmptySkinOneBone", {}, 1, true},
                      BoneValidationCase{"EmptySkinNoBones", {}, 0, false}),
    [](const ::testing::TestParamInfo<BoneValidationCase>& info) { return std::string(info.param.name); });

TEST(MeshSkin, ValidationCacheAnswersLaterBoneCountsAndResetsOnEdit)
{
    ScopedMesh mesh;
    mesh->ResizeVertices(1, kPos);
    SetSkin(*mesh, {Influence(1, 0, 0, 0, 3, 0, 0, 0)});
    // Index 3 needs four bones. The false for 3 bones must not be repeated for 4, so a kept result
    // has to work for other bone counts too.
    EXPECT_FALSE(mesh->ValidateBoneIndices(3));
    EXPECT_TRUE(mesh->ValidateBoneIndices(4));
    mesh->GetWritableSkin()[0].boneIndex[0] = 7;
    // Four bones were enough a moment ago; a result kept from index 3 would still say yes to index
    // 7.
    EXPECT_FALSE(mesh->ValidateBoneIndices(4));
    mesh->GetWritableSkin()[0].boneIndex[0] = -3;
    // A negative index fails however many bones there are. A check of the largest index alone
    // would miss it, since the other slots hold 0.
    EXPECT_FALSE(mesh->ValidateBoneIndices(1000));
}

TEST(MeshSkin, SkinningRequestWithBadIndicesIsRefusedWithOneMessage)
{
    ScopedMesh mesh;
    mesh->ResizeVertices(1, kPos);
    SetSkin(*mesh, {Influence(1, 0, 0, 0, 2, 0, 0, 0)});
    BaseClassesLogCapture log;
    EXPECT_TRUE(mesh->CheckBoneIndicesForSkinning(3));
    EXPECT_FALSE(mesh->CheckBoneIndicesForSkinning(2));
    // The repeat is refused again but adds no message. The bounds request tested further down
    // differs: it reports each time.
    EXPECT_FALSE(mesh->CheckBoneIndicesForSkinning(2));
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], kBoneError);
}

// Two bones translated apart; vertex i sits at (i, 2i, 3i).
struct BoneBoundsFixture : ::testing::Test
{
    ScopedMesh mesh;
    void SetUp() override
    {
        FillNumberedPositions(*mesh, 4);
        dynamic_array<Matrix4x4f>& poses = mesh->GetWritableBindPoses();
        // Bind poses take mesh positions into the space of a bone: bone 0 adds 10 to x, bone 1
        // takes 1 from z. Vertex 3 at (3, 6, 9) is therefore (13, 6, 9) for bone 0 and (3, 6, 8)
        // for bone 1.
        poses.push_back(Translation(10, 0, 0));
        poses.push_back(Translation(0, 0, -1));
        // Vertex 3 names its bones in reverse, bone 1 with 0.2 and bone 0 with 0.8, so the stored
        // index and not the slot has to pick the box.
        SetSkin(*mesh, {Influence(1, 0, 0, 0, 0, 1, 0, 0), Influence(0.5f, 0.5f, 0, 0, 0, 1, 0, 0),
                        Influence(0, 1, 0, 0, 0, 1, 0, 0), Influence(0.2f, 0.8f, 0, 0, 1, 0, 0, 0)});
    }
    static void ExpectBox(const MinMaxAABB& box, Vector3f min, Vector3f max)
    {
        for (int a = 0; a < 3; ++a)
        {
            EXPECT_FLOAT_EQ(box.m_Min[a], min[a]) << "axis " << a;
            EXPECT_FLOAT_EQ(box.m_Max[a], max[a]) << "axis " << a;
        }
    }
};

TEST_F(BoneBoundsFixture, EachBoneBoundsTheVerticesItWeighs)
{
    // The minimum of bone 1 shows that zero weights are skipped: vertex 0 names bone 1 with weight
    // 0 and would pull the corner to (0, 0, -1).
    const dynamic_array<MinMaxAABB>& bounds = mesh->GetCachedBonesBounds();
    ASSERT_EQ(bounds.size(), 2u);
    // Bone 0 weighs vertices 0, 1 and 3 (vertex 2 only with weight 0).
    ExpectBox(bounds[0], Vector3f(10, 0, 0), Vector3f(13, 6, 9));
    // Bone 1 weighs vertices 1, 2 and 3.
    ExpectBox(bounds[1], Vector3f(1, 2, 2), Vector3f(3, 6, 8));
}

TEST_F(BoneBoundsFixture, BlendShapeOffsetsWidenTheBonesOfTheirVertex)
{
    // Only offsets are added, with no shape or channel that refers to them, so the bounds take
    // each offset at full size whatever the channel weights are.
    BlendShapeData& shapes = mesh->GetWritableBlendShapeData();
    shapes.vertices.push_back(BlendShapeVertex{Vector3f(0, 1, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), 3});
    shapes.vertices.push_back(BlendShapeVertex{Vector3f(0, 0, -20), Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0});
    const dynamic_array<MinMaxAABB>& bounds = mesh->GetCachedBonesBounds();
    ASSERT_EQ(bounds.size(), 2u);
    // Vertex 3 rises from y = 6 to 7 for both bones. Vertex 0 drops to z = -20 for bone 0 alone,
    // as its weight for bone 1 is 0.
    ExpectBox(bounds[0], Vector3f(10, 0, -20), Vector3f(13, 7, 9));
    ExpectBox(bounds[1], Vector3f(1, 2, 2), Vector3f(3, 7, 8));
}

TEST_F(BoneBoundsFixture, MovedPositionsRecomputeTheBounds)
{
    // Fills the cache first; without this read there would be no old bounds for SetVertices to
    // make stale.
    ASSERT_EQ(mesh->GetCachedBonesBounds().size(), 2u);
    std::vector<Vector3f> positions = {Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(5, 5, 5)};
    mesh->SetVertices(positions.data(), 4);
    ExpectBox(mesh->GetCachedBonesBounds()[0], Vector3f(10, 0, 0), Vector3f(15, 5, 5));
}

TEST_F(BoneBoundsFixture, BadIndexLeavesBoundsEmptyAndSaysSoEachRequest)
{
    // Two bind poses allow indices 0 and 1. The slot changed here has weight 0, yet the bad index
    // still rejects the whole mesh, not just one bone.
    mesh->GetWritableSkin()[2].boneIndex[3] = 2;
    BaseClassesLogCapture log;
    EXPECT_TRUE(mesh->GetCachedBonesBounds().empty());
    EXPECT_TRUE(mesh->GetCachedBonesBounds().empty());
    ASSERT_EQ(log.Errors().size(), 2u);
    EXPECT_EQ(log.Errors()[0], kBoneError);
}

// ---- Blend shapes ----

// Vertices of position, normal and tangent (40 bytes).
struct FatVertex
{
    // The order of the fields fixes the offsets 0, 12 and 24 that the tests pass to
    // ApplyBlendShapes, so both must change together.
    float position[3];
    float normal[3];
    float tangent[4];
};

// One channel per case over two vertices; each frame moves vertex 1 by
// (frame + 1) along x, its normal along y and its tangent along z.
struct BlendCase
{
    const char* name;
    // The channel weight at which each frame applies in full, in rising order.
    std::vector<float> fullWeights;
    float weight;
    // Entry f is the share of frame f's offset that must reach the vertex.
    std::vector<double> expectedFrameWeights;
};

class MeshSkinBlendShapes : public ::testing::TestWithParam<BlendCase>
{
};

// Builds one offset, one shape and one full weight per frame, so entry f of all three lists
// belongs to frame f. The normal and tangent offsets are filled in even when their flags are
// false, which lets a test see whether the flags are obeyed.
BlendShapeData FramesChannel(const std::vector<float>& fullWeights, bool normals, bool tangents)
{
    BlendShapeData data;
    for (size_t f = 0; f < fullWeights.size(); ++f)
    {
        float d = float(f + 1);
        data.vertices.push_back(BlendShapeVertex{Vector3f(d, 0, 0), Vector3f(0, d, 0), Vector3f(0, 0, d), 1});
        data.shapes.push_back(MeshBlendShape{uint32_t(f), 1, uint8_t(normals), uint8_t(tangents)});
        data.fullWeights.push_back(fullWeights[f]);
    }
    MeshBlendShapeChannel channel;
    channel.frameIndex = 0;
    channel.frameCount = int32_t(fullWeights.size());
    data.channels.push_back(channel);
    return data;
}

TEST_P(MeshSkinBlendShapes, AppliesTheChannelsFramesByWeight)
{
    const BlendCase& c = GetParam();
    BlendShapeData data = FramesChannel(c.fullWeights, true, true);
    FatVertex in[2] = {{{1, 2, 3}, {0, 0, 1}, {1, 0, 0, -1}}, {{4, 5, 6}, {0, 1, 0}, {0, 0, 1, 1}}};
    // Left unset, so the comparison for vertex 0 holds only if the call writes vertices that no
    // shape touches.
    FatVertex out[2];
    ApplyBlendShapes(in, 2, sizeof(FatVertex), 0, 12, 24, true, true, &c.weight, 1, data, out);
    EXPECT_EQ(std::memcmp(&out[0], &in[0], sizeof(FatVertex)), 0) << "an untouched vertex is copied";
    // For weight 75 between frames at 50 and 100 this gives 0.5 * 1 + 0.5 * 2 = 1.5, so x goes
    // from 4 to 5.5. The normal and tangent move by the same sum and are not scaled back to length
    // 1.
    double moved = 0;
    for (size_t f = 0; f < c.expectedFrameWeights.size(); ++f)
        moved += c.expectedFrameWeights[f] * double(f + 1);
    EXPECT_NEAR(out[1].position[0], 4 + moved, 1e-5);
    EXPECT_NEAR(out[1].normal[1], 1 + moved, 1e-5);
    EXPECT_NEAR(out[1].tangent[2], 1 + moved, 1e-5);
    EXPECT_EQ(out[1].tangent[3], 1.0f) << "tangent w is not blended";
    EXPECT_EQ(out[1].position[1], 5.0f);
}

// Below the first frame its share is weight / full weight: 25 / 50 = 0.5. Between frames the two
// shares sum to 1: 22.5 lies a quarter of the way from 20 to 30, giving 0.75 and 0.25. Past the
// end the last frame stays at 1, and negative or tiny weights move nothing.
INSTANTIATE_TEST_SUITE_P(MeshSkin, MeshSkinBlendShapes,
                         ::testing::Values(BlendCase{"BetweenTwoFrames", {50, 100}, 75, {0.5, 0.5}},
                                           BlendCase{"BelowTheFirstFrame", {50, 100}, 25, {0.5, 0}},
                                           BlendCase{"AtTheSecondFrame", {50, 100}, 100, {0, 1}},
                                           BlendCase{"SingleFrameClamped", {100}, 150, {1}},
                                           BlendCase{"PastTheLastFrameHoldsIt", {50, 100}, 150, {0, 1}},
                                           BlendCase{"PastTheLastOfThree", {10, 20, 30}, 99, {0, 0, 1}},
                                           BlendCase{"BetweenSecondAndThird", {10, 20, 30}, 22.5f, {0, 0.75, 0.25}},
                                           BlendCase{"NegligibleWeight", {100}, 0.00009f, {0}},
                                           BlendCase{"NegativeWeight", {100}, -50, {0}}),
                         [](const ::testing::TestParamInfo<BlendCase>& info) { return std::string(info.param.name); });

TEST(MeshSkin, BlendShapeNormalsAndTangentsFollowTheFlags)
{
    FatVertex in[2] = {};
    FatVertex out[2];
    float weight = 100;
    // Shape with normals but no tangents, output with both.
    BlendShapeData data = FramesChannel({100}, true, false);
    ApplyBlendShapes(in, 2, sizeof(FatVertex), 0, 12, 24, true, true, &weight, 1, data, out);
    EXPECT_EQ(out[1].normal[1], 1.0f);
    EXPECT_EQ(out[1].tangent[2], 0.0f);
    // Shape with both, output without normals: only positions move.
    data = FramesChannel({100}, true, true);
    ApplyBlendShapes(in, 2, sizeof(FatVertex), 0, 12, 24, false, true, &weight, 1, data, out);
    EXPECT_EQ(out[1].position[0], 1.0f);
    EXPECT_EQ(out[1].normal[1], 0.0f);
    // The tangent flag is true in this call, but tangents are left alone when normals are off.
    EXPECT_EQ(out[1].tangent[2], 0.0f);
}

TEST(MeshSkin, BlendShapeChannelsAddUp)
{
    BlendShapeData data = FramesChannel({100}, false, false);
    // This is entry 1 of the offset list, after the one from FramesChannel, hence the 1 as first
    // vertex of the new shape and as frameIndex of the second channel.
    data.vertices.push_back(BlendShapeVertex{Vector3f(0, 0, 8), Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0});
    data.shapes.push_back(MeshBlendShape{1, 1, 0, 0});
    data.fullWeights.push_back(40);
    MeshBlendShapeChannel second;
    second.frameIndex = 1;
    second.frameCount = 1;
    data.channels.push_back(second);
    FatVertex in[2] = {};
    FatVertex out[2];
    // Each channel is scaled by its own full weight: 50 / 100 moves vertex 1 by 0.5 * 1, and 10 /
    // 40 moves vertex 0 by 0.25 * 8 = 2.
    float weights[2] = {50, 10};
    ApplyBlendShapes(in, 2, sizeof(FatVertex), 0, 12, 24, true, true, weights, 2, data, out);
    EXPECT_FLOAT_EQ(out[1].position[0], 0.5f);
    EXPECT_FLOAT_EQ(out[0].position[2], 2.0f);
    // A count below the channel list leaves the later channels out.
    ApplyBlendShapes(in, 2, sizeof(FatVertex), 0, 12, 24, true, true, weights, 1, data, out);
    EXPECT_EQ(out[0].position[2], 0.0f);
}

struct BlendValidityCase
{
    const char* name;
    void (*damage)(BlendShapeData&);
    const char* error;
};

class MeshSkinBlendShapeValidity : public ::testing::TestWithParam<BlendValidityCase>
{
};

TEST_P(MeshSkinBlendShapeValidity, RefusesDataThatDisagrees)
{
    const BlendValidityCase& c = GetParam();
    BlendShapeData data = FramesChannel({50, 100}, true, true);
    std::string error;
    // The data must pass before the damage, so that the refusal below can come only from the one
    // change made by the case.
    ASSERT_TRUE(IsBlendShapeDataValid(data, 2, &error));
    c.damage(data);
    EXPECT_FALSE(IsBlendShapeDataValid(data, 2, &error));
    EXPECT_EQ(error, c.error);
    // Applying damaged data neither crashes nor writes outside the output.
    FatVertex in[2] = {};
    // The call is told of two vertices; the third is a guard. A vertex index of 2 that was
    // followed would change its x.
    FatVertex out[3] = {};
    // Between the full weights 50 and 100, so both frames take part and the damaged one is
    // reached.
    float weight = 75;
    ApplyBlendShapes(in, 2, sizeof(FatVertex), 0, 12, 24, true, true, &weight, 1, data, out);
    EXPECT_EQ(out[2].position[0], 0.0f);
}

// Each case breaks one link of a channel with two frames. Shape 1 starts at offset 1, so a count
// of 2 ends at 3, past the two offsets. A first vertex of 0xFFFFFFFF plus a count of 1 wraps to 0
// in 32 bits, so a plain sum would accept it. A channel without frames counts as out of range too.
INSTANTIATE_TEST_SUITE_P(
    MeshSkin, MeshSkinBlendShapeValidity,
    ::testing::Values(
        BlendValidityCase{"VertexIndexPastMesh", [](BlendShapeData& d) { d.vertices[1].index = 2; },
                          "Blend shape vertex index is outside the mesh's vertices."},
        BlendValidityCase{"ShapeRangePastVertices", [](BlendShapeData& d) { d.shapes[1].vertexCount = 2; },
                          "Blend shape range is outside the blend shape vertices."},
        BlendValidityCase{"ShapeFirstVertexHuge", [](BlendShapeData& d) { d.shapes[0].firstVertex = 0xFFFFFFFFu; },
                          "Blend shape range is outside the blend shape vertices."},
        BlendValidityCase{"ChannelFramesPastShapes", [](BlendShapeData& d) { d.channels[0].frameCount = 3; },
                          "Blend shape channel frames are outside the blend shapes."},
        BlendValidityCase{"ChannelNegativeFrame", [](BlendShapeData& d) { d.channels[0].frameIndex = -1; },
                          "Blend shape channel frames are outside the blend shapes."},
        BlendValidityCase{"ChannelNoFrames", [](BlendShapeData& d) { d.channels[0].frameCount = 0; },
                          "Blend shape channel frames are outside the blend shapes."},
        BlendValidityCase{"MissingFullWeight", [](BlendShapeData& d) { d.fullWeights.pop_back(); },
                          "Blend shape full weights do not match the blend shapes."}),
    [](const ::testing::TestParamInfo<BlendValidityCase>& info) { return std::string(info.param.name); });

}  // namespace
