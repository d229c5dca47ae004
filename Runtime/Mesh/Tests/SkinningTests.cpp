/*
 * Checks CPU skinning by running it on randomly generated vertices and comparing the output with a
 * slow double-precision calculation. A scene supplies bones, influences and vertex bytes, MakeInfo
 * wires them into a SkinningInfo, ApplyCpuSkinning writes the output buffer, and the test releases
 * the info. The parameterised test crosses vertex layouts with bone counts, while the edge tests
 * pin single rules such as unnormalised weights, bone indices out of range and blend shapes. The
 * last test runs the bone calculation and the skinning as jobs while the mesh they read from is
 * destroyed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/BlendShapes.h"
#include "Runtime/Mesh/Skinning.h"
#include "Runtime/Mesh/Tests/MeshTestSupport.h"

namespace
{

// A vertex layout: bytes per vertex and where normal and tangent sit.
struct Layout
{
    const char* name;
    int stride;
    // Both offsets are in bytes from the start of the vertex and mean something only when the
    // matching flag below is set; layouts without the channel leave them at 0.
    int normalOffset;
    int tangentOffset;
    bool normals;
    bool tangents;
};

// Random bones, vertices and influences from a fixed seed.
struct SkinScene
{
    int boneCount = 6;
    int vertexCount = 0;
    std::vector<Matrix4x4f> bones;
    // The three influence arrays describe the same vertices: skin2 keeps the first two weights and
    // indices of skin4, and skin1 keeps just the first index, with an implied weight of 1.
    std::vector<BoneInfluence> skin4;
    std::vector<BoneInfluence2> skin2;
    std::vector<int32_t> skin1;
    std::vector<uint8_t> input;

    SkinScene(const Layout& layout, int vertices, uint32_t seed) : vertexCount(vertices)
    {
        // The generator gives the same sequence on each platform, but the standard distributions
        // may not. Results are therefore compared with Reference and not with stored numbers.
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> value(-2.0f, 2.0f), weight(0.0f, 1.0f);
        // Both ends are inclusive, so six bones give indices 0 to 5.
        std::uniform_int_distribution<int32_t> bone(0, boneCount - 1);
        bones.resize(size_t(boneCount));
        for (Matrix4x4f& m : bones)
        {
            for (float& e : m.m_Data)
                e = value(random);
            // Matrices are stored column by column, so elements 3, 7, 11 and 15 form the bottom
            // row. Setting it to 0, 0, 0, 1 keeps the transform affine, which is what Reference
            // assumes when it leaves out a divide by w.
            m.m_Data[3] = m.m_Data[7] = m.m_Data[11] = 0;
            m.m_Data[15] = 1;
        }
        input.resize(size_t(vertices) * size_t(layout.stride));
        // Noise goes in first, so padding holds arbitrary bytes. The channels are then overwritten
        // with floats from -2 to 2, which keeps NaN and infinity out of the deformed values.
        for (uint8_t& b : input)
            b = uint8_t(random());
        for (int v = 0; v < vertices; ++v)
        {
            uint8_t* vertex = input.data() + size_t(v) * size_t(layout.stride);
            auto put = [&](int offset, int count)
            {
                for (int i = 0; i < count; ++i)
                {
                    float f = value(random);
                    std::memcpy(vertex + offset + 4 * i, &f, 4);
                }
            };
            put(0, 3);
            if (layout.normals)
                put(layout.normalOffset, 3);
            if (layout.tangents)
            {
                put(layout.tangentOffset, 3);
                // Even vertices get +1 and odd ones -1, so a lost or recalculated tangent sign
                // shows up in the comparison.
                float w = (v % 2) ? -1.0f : 1.0f;
                std::memcpy(vertex + layout.tangentOffset + 12, &w, 4);
            }
            BoneInfluence influence;
            for (int i = 0; i < 4; ++i)
            {
                // Weights are drawn independently and do not sum to 1. Skinning and Reference must
                // both use them as they are.
                influence.weight[i] = weight(random);
                influence.boneIndex[i] = bone(random);
            }
            skin4.push_back(influence);
            skin2.push_back(BoneInfluence2{{influence.weight[0], influence.weight[1]},
                                           {influence.boneIndex[0], influence.boneIndex[1]}});
            skin1.push_back(influence.boneIndex[0]);
        }
    }

    // The pointer refers to the scene's own vectors, so the scene must outlive the skinning call
    // and the vectors must not grow meanwhile. A count other than 4 or 2 yields the single-bone
    // array.
    const void* Influences(int bonesPerVertex) const
    {
        return bonesPerVertex == 4   ? static_cast<const void*>(skin4.data())
               : bonesPerVertex == 2 ? static_cast<const void*>(skin2.data())
                                     : static_cast<const void*>(skin1.data());
    }

    // The deformation computed in double precision straight from the
    // definition: blend, then transform.
    void Reference(int bonesPerVertex, int v, const float in[3], double out[3], bool translate) const
    {
        double m[16] = {};
        auto add = [&](int32_t index, double w)
        {
            for (int e = 0; e < 16; ++e)
                m[e] += w * double(bones[size_t(index)].m_Data[e]);
        };
        if (bonesPerVertex == 1)
            add(skin1[size_t(v)], 1.0);
        else if (bonesPerVertex == 2)
            for (int i = 0; i < 2; ++i)
                add(skin2[size_t(v)].boneIndex[i], skin2[size_t(v)].weight[i]);
        else
            for (int i = 0; i < 4; ++i)
                add(skin4[size_t(v)].boneIndex[i], skin4[size_t(v)].weight[i]);
        // Row 0 works out as m[0]*x + m[4]*y + m[8]*z, plus m[12] for positions. Normals and
        // tangents are directions, so they are calculated with translate false.
        for (int r = 0; r < 3; ++r)
            out[r] = m[r] * in[0] + m[4 + r] * in[1] + m[8 + r] * in[2] + (translate ? m[12 + r] : 0.0);
    }
};

// A record over the scene's vertices; boneCount -1 means all the scene's bones.
SkinningInfo* MakeInfo(const SkinScene& scene, const Layout& layout, int bonesPerVertex, void* output,
                       int boneCount = -1, int blendShapeCount = 0)
{
    if (boneCount < 0)
        boneCount = scene.boneCount;
    // The caller owns the record and has to release it after use, unless it hands it to
    // ApplyCpuSkinningAndRelease.
    SkinningInfo* info = SkinningInfo::Create(boneCount, blendShapeCount);
    // With no bones there may be no matrix storage at all, so the copy is skipped. The matrices
    // live inside the record and are exposed as const, hence the cast.
    if (boneCount > 0)
        std::memcpy(const_cast<Matrix4x4f*>(info->boneMatrices), scene.bones.data(),
                    size_t(boneCount) * sizeof(Matrix4x4f));
    info->bonesPerVertex = bonesPerVertex;
    info->influences = scene.Influences(bonesPerVertex);
    info->boneCount = boneCount;
    info->inVertices = scene.input.data();
    info->outVertices = output;
    info->inStride = info->outStride = layout.stride;
    info->normalOffset = layout.normalOffset;
    info->tangentOffset = layout.tangentOffset;
    info->hasNormals = layout.normals;
    info->hasTangents = layout.tangents;
    info->vertexCount = scene.vertexCount;
    return info;
}

// The offset is in bytes. Copying avoids reading a float through a byte pointer that may not be
// aligned for it.
float ReadFloat(const std::vector<uint8_t>& bytes, size_t offset)
{
    float f;
    std::memcpy(&f, bytes.data() + offset, 4);
    return f;
}

struct SkinCase
{
    Layout layout;
    int bonesPerVertex;
};

class MeshCpuSkinning : public ::testing::TestWithParam<SkinCase>
{
};

TEST_P(MeshCpuSkinning, MatchesTheDoublePrecisionDefinition)
{
    const SkinCase& c = GetParam();
    const Layout& layout = c.layout;
    // 257 is one more than a multiple of 4, 8 or 16, so a loop working in such batches is left
    // with a remainder vertex.
    SkinScene scene(layout, 257, 1234u + uint32_t(c.bonesPerVertex));
    // The fill value marks bytes that skinning has not touched.
    std::vector<uint8_t> output(scene.input.size(), 0xCD);
    SkinningInfo* info = MakeInfo(scene, layout, c.bonesPerVertex, output.data());
    ApplyCpuSkinning(*info);
    SkinningInfo::Release(info);

    for (int v = 0; v < scene.vertexCount; ++v)
    {
        size_t base = size_t(v) * size_t(layout.stride);
        // Marks the first byte of each four-byte component that was compared, so the loop at the
        // end can find the words that must still hold the fill value.
        std::vector<bool> written(size_t(layout.stride), false);
        auto check = [&](int offset, bool translate, const char* what)
        {
            float in[3];
            std::memcpy(in, scene.input.data() + base + size_t(offset), sizeof(in));
            double expected[3];
            scene.Reference(c.bonesPerVertex, v, in, expected, translate);
            for (int a = 0; a < 3; ++a)
            {
                ASSERT_NEAR(ReadFloat(output, base + size_t(offset) + 4 * size_t(a)), expected[a], 1e-5)
                    << what << " of vertex " << v << " axis " << a;
                written[size_t(offset + 4 * a)] = true;
            }
        };
        check(0, true, "position");
        if (layout.normals)
            check(layout.normalOffset, false, "normal");
        // Tangents are deformed only together with normals. For the tangent-only layout nothing is
        // marked here, so the loop below expects those bytes to be untouched.
        if (layout.normals && layout.tangents)
        {
            check(layout.tangentOffset, false, "tangent");
            // The fourth tangent component is a sign, not a direction, so it has to arrive
            // unchanged instead of within a tolerance.
            ASSERT_EQ(ReadFloat(output, base + size_t(layout.tangentOffset) + 12),
                      ReadFloat(scene.input, base + size_t(layout.tangentOffset) + 12));
            written[size_t(layout.tangentOffset + 12)] = true;
        }
        // Bytes outside the deformed channels keep what the output held.
        for (int b = 0; b < layout.stride; b += 4)
        {
            if (!written[size_t(b)])
            {
                ASSERT_EQ(output[base + size_t(b)], 0xCD) << "byte " << b << " of vertex " << v;
            }
        }
    }
}

const Layout kPacked12{"P", 12, 0, 0, false, false};
const Layout kPacked24{"PN", 24, 12, 0, true, false};
const Layout kPacked40{"PNT", 40, 12, 24, true, true};
// Position takes bytes 0 to 11, the normal 16 to 27 and the tangent 32 to 47. The gaps at 12, 28
// and 48 are the padding that must stay untouched.
const Layout kPadded52{"PaddedPNT", 52, 16, 32, true, true};
const Layout kPadded20{"PaddedP", 20, 0, 0, false, false};
// Tangents without normals: positions only, tangent bytes not written.
const Layout kTangentOnly{"PT", 28, 0, 12, false, true};

// Six layouts times three bone counts give 18 cases.
std::vector<SkinCase> AllSkinCases()
{
    std::vector<SkinCase> cases;
    for (const Layout& layout : {kPacked12, kPacked24, kPacked40, kPadded52, kPadded20, kTangentOnly})
        for (int bones : {1, 2, 4})
            cases.push_back(SkinCase{layout, bones});
    return cases;
}

// Joins layout name and bone count, as in PNT4. GoogleTest needs these names to be unique, so two
// layouts must not share a name.
INSTANTIATE_TEST_SUITE_P(Mesh, MeshCpuSkinning, ::testing::ValuesIn(AllSkinCases()),
                         [](const ::testing::TestParamInfo<SkinCase>& info)
                         { return std::string(info.param.layout.name) + std::to_string(info.param.bonesPerVertex); });

TEST(MeshCpuSkinningEdges, VectorPathTakesOnlyPackedVertices)
{
    const std::pair<Layout, bool> cases[] = {{kPacked12, true},  {kPacked24, true},  {kPacked40, true},
                                             {kPadded52, false}, {kPadded20, false}, {kTangentOnly, false}};
    for (const auto& c : cases)
    {
        SkinScene scene(c.first, 2, 17);
        std::vector<uint8_t> output(scene.input.size(), 0xCD);
        SkinningInfo* info = MakeInfo(scene, c.first, 2, output.data());
        // The return value tells whether the vector path took the work. On false the caller still
        // has to skin the vertices another way.
        EXPECT_EQ(SkinVerticesVectorised(*info, scene.input.data()), c.second) << c.first.name;
        if (!c.second)
        {
            EXPECT_EQ(output, std::vector<uint8_t>(scene.input.size(), 0xCD)) << "refused before writing";
        }
        SkinningInfo::Release(info);
    }
}

TEST(MeshCpuSkinningEdges, WeightsAreNotRenormalised)
{
    SkinScene scene(kPacked12, 1, 7);
    scene.bones[1] = scene.bones[0];
    // Bones 0 and 1 hold the same matrix, so the weights add up to 0.5 of it and the other two
    // bones add nothing. Without renormalising, the result is half the single-bone position,
    // translation included.
    scene.skin4[0] = BoneInfluence{{0.25f, 0.25f, 0, 0}, {0, 1, 2, 3}};
    std::vector<uint8_t> half(12), full(12);
    SkinningInfo* info = MakeInfo(scene, kPacked12, 4, half.data());
    ApplyCpuSkinning(*info);
    info->bonesPerVertex = 1;
    info->influences = scene.skin1.data();
    // The element is changed in place after its address was stored, which works because the vector
    // does not reallocate.
    scene.skin1[0] = 0;
    info->outVertices = full.data();
    ApplyCpuSkinning(*info);
    SkinningInfo::Release(info);
    for (int a = 0; a < 3; ++a)
        EXPECT_NEAR(ReadFloat(half, size_t(4 * a)), 0.5f * ReadFloat(full, size_t(4 * a)), 1e-6);
}

TEST(MeshCpuSkinningEdges, BoneIndexOutsideTheMatricesBlendsTheIdentityOnBothPaths)
{
    // The packed layout goes through the vector path and the padded one is refused there, so the
    // pair covers both implementations.
    for (const Layout& layout : {kPacked12, kPadded20})
    {
        SkinScene scene(layout, 1, 9);
        scene.skin1[0] = scene.boneCount;  // one past the last matrix
        std::vector<uint8_t> output(scene.input.size());
        SkinningInfo* info = MakeInfo(scene, layout, 1, output.data());
        ApplyCpuSkinning(*info);
        SkinningInfo::Release(info);
        // Identity at weight 1 gives the position back exactly, so bytes can be compared.
        EXPECT_EQ(std::memcmp(output.data(), scene.input.data(), 12), 0) << layout.name;
    }
}

TEST(MeshCpuSkinningEdges, UnknownBonesPerVertexWritesNothing)
{
    SkinScene scene(kPacked40, 4, 3);
    std::vector<uint8_t> output(scene.input.size(), 0xCD);
    SkinningInfo* info = MakeInfo(scene, kPacked40, 3, output.data());
    ApplyCpuSkinning(*info);
    SkinningInfo::Release(info);
    EXPECT_EQ(output, std::vector<uint8_t>(scene.input.size(), 0xCD));
}

TEST(MeshCpuSkinningEdges, WithoutBonesOrShapesTheOutputIsACopyOrTheRootRotation)
{
    SkinScene scene(kPacked24, 5, 11);
    SkinningInfo* info = SkinningInfo::Create(0, 0);
    ASSERT_NE(info->boneMatrices, nullptr) << "room for the root matrix";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(info) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(info->boneMatrices) % 64, 0u);
    std::vector<uint8_t> output(scene.input.size());
    info->inVertices = scene.input.data();
    info->outVertices = output.data();
    info->inStride = info->outStride = 24;
    info->hasNormals = true;
    info->normalOffset = 12;
    info->vertexCount = scene.vertexCount;
    // The pointer is kept because the field is cleared for the first run. The matrix storage still
    // belongs to the record and is put back for the second.
    const Matrix4x4f* root = info->boneMatrices;
    // With no matrix, no bones and no shapes, the vertices are copied whole.
    info->boneMatrices = nullptr;
    ApplyCpuSkinning(*info);
    EXPECT_EQ(output, scene.input);

    info->boneMatrices = root;
    std::memcpy(const_cast<Matrix4x4f*>(root), &scene.bones[0], sizeof(Matrix4x4f));
    ApplyCpuSkinning(*info);
    SkinningInfo::Release(info);
    for (int v = 0; v < scene.vertexCount; ++v)
    {
        size_t base = size_t(v) * 24;
        float in[3];
        std::memcpy(in, scene.input.data() + base, sizeof(in));
        for (int r = 0; r < 3; ++r)
        {
            const float* m = scene.bones[0].m_Data;
            // The translation elements 12 to 14 are left out on purpose: the root matrix only
            // rotates and scales positions here.
            double expected = double(m[r]) * in[0] + double(m[4 + r]) * in[1] + double(m[8 + r]) * in[2];
            EXPECT_NEAR(ReadFloat(output, base + size_t(4 * r)), expected, 1e-5) << "no translation";
        }
        EXPECT_EQ(std::memcmp(output.data() + base + 12, scene.input.data() + base + 12, 12), 0) << "normal copied";
    }
}

// Blend shape on vertex 1 (+1 along x, full weight 100), then the bones.
BlendShapeData OneShape()
{
    BlendShapeData data;
    // The last value is the index of the vertex that moves; normal and tangent deltas are zero.
    data.vertices.push_back(BlendShapeVertex{Vector3f(1, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), 1});
    data.shapes.push_back(MeshBlendShape{0, 1, 0, 0});
    data.fullWeights.push_back(100);
    MeshBlendShapeChannel channel;
    channel.frameCount = 1;
    data.channels.push_back(channel);
    return data;
}

TEST(MeshCpuSkinningEdges, BlendShapesComeBeforeTheBones)
{
    SkinScene scene(kPacked12, 3, 21);
    BlendShapeData shapes = OneShape();
    std::vector<uint8_t> output(scene.input.size());

    auto addShapes = [&](SkinningInfo* info)
    {
        // Weight 50 against a full weight of 100 applies half the shape, moving x by 0.5. The slot
        // exists because the record is created with room for one shape.
        info->blendShapeWeights[0] = 50;
        info->blendShapeCount = 1;
        info->blendShapes = &shapes;
    };

    // Shapes only: no matrix room, the blended vertices come out unrotated.
    SkinningInfo* info = MakeInfo(scene, kPacked12, 4, output.data(), 0, 1);
    EXPECT_EQ(info->boneMatrices, nullptr);
    addShapes(info);
    ApplyCpuSkinning(*info);
    SkinningInfo::Release(info);
    // Byte 12 is the x of vertex 1, the one vertex the shape moves.
    EXPECT_FLOAT_EQ(ReadFloat(output, 12), ReadFloat(scene.input, 12) + 0.5f);
    EXPECT_EQ(std::memcmp(output.data(), scene.input.data(), 12), 0);
    // Bytes 16 to 35 hold y and z of vertex 1 and the whole of vertex 2, none of which may change.
    EXPECT_EQ(std::memcmp(output.data() + 16, scene.input.data() + 16, 20), 0);

    // Shapes and bones: the bones deform the blended position.
    SkinScene blended = scene;
    float x = ReadFloat(scene.input, 12) + 0.5f;
    // Applies the shape by hand, so Reference works on the blended position while the skinning
    // call still gets the original input.
    std::memcpy(blended.input.data() + 12, &x, 4);
    info = MakeInfo(scene, kPacked12, 4, output.data(), scene.boneCount, 1);
    addShapes(info);
    ApplyCpuSkinning(*info);
    SkinningInfo::Release(info);
    for (int v = 0; v < 3; ++v)
    {
        float in[3];
        std::memcpy(in, blended.input.data() + size_t(v) * 12, sizeof(in));
        double expected[3];
        blended.Reference(4, v, in, expected, true);
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(ReadFloat(output, size_t(v) * 12 + size_t(4 * a)), expected[a], 1e-5);
    }
}

TEST(MeshCpuSkinningEdges, ReleaseOfNullDoesNothing)
{
    SkinningInfo::Release(nullptr);
}

// ---- Skinning on job threads ----

struct BoneJob
{
    // Points into the SkinningInfo, which must stay alive until this job has finished and must
    // have room for each source matrix.
    Matrix4x4f* matrices;
    const std::vector<Matrix4x4f>* source;
};

void ComputeBones(void* userData)
{
    BoneJob* job = static_cast<BoneJob*>(userData);
    std::memcpy(job->matrices, job->source->data(), job->source->size() * sizeof(Matrix4x4f));
}

TEST(MeshCpuSkinningJobs, JobWaitsForItsBonesAndOutlivesTheMesh)
{
    CreateJobSchedulerForProcessorCount(3);
    const int vertexCount = 2000;
    SkinScene scene(kPacked12, vertexCount, 5);
    std::vector<uint8_t> output(scene.input.size());
    // Declared outside the block because the job reads it by address on another thread.
    BoneJob boneJob;
    {
        ScopedMesh mesh;
        std::vector<Vector3f> positions(static_cast<size_t>(vertexCount));
        std::memcpy(positions.data(), scene.input.data(), scene.input.size());
        mesh->SetVertices(positions.data(), uint32_t(vertexCount));
        mesh->GetWritableSkin().assign(scene.skin4.data(), scene.skin4.data() + scene.skin4.size());

        SkinningInfo* info = SkinningInfo::Create(scene.boneCount, 0);
        info->bonesPerVertex = 4;
        info->influences = mesh->GetSkinData(4);
        info->boneCount = scene.boneCount;
        // This reference keeps the vertices alive after the mesh is gone; the job gives it back
        // when it releases the record.
        MeshSharedData* shared = mesh->AcquireSharedMeshData();
        info->sharedMeshData = shared;
        info->inVertices = shared->GetVertexData().GetDataPtr();
        info->outVertices = output.data();
        info->inStride = info->outStride = 12;
        info->vertexCount = vertexCount;
        boneJob = BoneJob{const_cast<Matrix4x4f*>(info->boneMatrices), &scene.bones};
        // The fence has to be set before the skinning job is scheduled, because that job waits on
        // it before reading the matrices.
        ScheduleJob(info->jobFence, ComputeBones, &boneJob);
        JobFence skinned;
        // From here the job owns the record and frees it, so this thread must not touch it again.
        ScheduleJob(skinned, ApplyCpuSkinningAndRelease, info);
        // The main thread drops the mesh while the job may still be reading
        // its vertices and skin.
        mesh->Clear(false);
        DestroySingleObject(mesh.mesh);
        // Gives the scoped holder a live mesh again, so it does not leave the block pointing at
        // the destroyed one.
        mesh.mesh = MakeLiveObject<Mesh>();
        // Needed before the output is read and before the scheduler is destroyed.
        SyncJobFence(skinned);
    }
    DestroyJobScheduler();
    // Samples 21 vertices, from 0 to 1940, spread over the whole range.
    for (int v = 0; v < vertexCount; v += 97)
    {
        float in[3];
        std::memcpy(in, scene.input.data() + size_t(v) * 12, sizeof(in));
        double expected[3];
        scene.Reference(4, v, in, expected, true);
        for (int a = 0; a < 3; ++a)
            ASSERT_NEAR(ReadFloat(output, size_t(v) * 12 + size_t(4 * a)), expected[a], 1e-5) << v;
    }
}

}  // namespace
