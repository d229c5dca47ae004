#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Files/Hashes.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/DrawBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlesEntryTable.h"
#include "Runtime/Graphics/Tests/RenderTargetTestDevice.h"
#include "Runtime/Jobs/JobBatcher.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/Skinning.h"
#include "Runtime/Renderers/BlendshapePropertyBinding.h"
#include "Runtime/Renderers/SkinnedMeshClothHook.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Startup/IAnimation.h"
#include "Runtime/Startup/IPhysics.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/HeadlessGlesContext.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
constexpr uint32_t kSkinTestChannels =
    (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTangent);
constexpr uint32_t kRecordOnly = SkinnedMeshRenderer::kSkinNoVertexBuffer | SkinnedMeshRenderer::kSkinIntoCPUOutput;

Quaternionf SkinTestAxisAngle(const Vector3f& axis, float angle)
{
    const float s = std::sin(angle * 0.5f);
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
}

struct SkinVertex
{
    double position[3];
    double normal[3];
    double tangent[4];
};

// A skinned renderer on a game object, with bone objects and a mesh made
// here, destroyed after each test.
class RenderersSkinnedMesh : public ::testing::Test
{
protected:
    void SetUp() override { EnsureEngineClassesInitialized(); }
    void TearDown() override
    {
        for (int id : m_Objects)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object);
        for (Object* object : m_Made)
            DestroySingleObject(object);
        Renderer::ProcessPendingRenderers();
    }
    Vantu::GameObject& MakeObject(const char* name, bool withRenderer)
    {
        Vantu::GameObject* object = withRenderer ? CreateGameObject(name, "Transform", "SkinnedMeshRenderer", nullptr)
                                                 : CreateGameObject(name, "Transform", nullptr);
        m_Objects.push_back(object->GetInstanceID());
        return *object;
    }
    SkinnedMeshRenderer& MakeRenderer()
    {
        Vantu::GameObject& object = MakeObject("Skinned", true);
        return *static_cast<SkinnedMeshRenderer*>(object.GetComponentExactClassID(ClassID(SkinnedMeshRenderer)));
    }
    // Four vertices with normals and tangents; two bind poses and a two-bone
    // skin when bones is set; channelCount one-frame blend shapes, each
    // moving vertex 1 by (0, channel + 1, 0) at full weight.
    Mesh& MakeMesh(bool bones, bool weights, int channelCount)
    {
        Mesh* mesh = MakeLiveObject<Mesh>();
        m_Made.push_back(mesh);
        mesh->ResizeVertices(4, kSkinTestChannels);
        StrideIterator<Vector3f> positions = mesh->GetChannelIteratorVector3f(kShaderChannelVertex);
        StrideIterator<Vector3f> normals = mesh->GetChannelIteratorVector3f(kShaderChannelNormal);
        StrideIterator<Vector4f> tangents = mesh->GetChannelIteratorVector4f(kShaderChannelTangent);
        for (int i = 0; i < 4; ++i)
        {
            positions[i] = Vector3f(float(i), 0.5f * float(i), -1.0f + float(i));
            Vector3f n(0.2f * float(i), 1.0f, 0.3f);
            normals[i] = n / Magnitude(n);
            tangents[i] = Vector4f(1.0f, 0.0f, 0.1f * float(i), i % 2 == 0 ? 1.0f : -1.0f);
        }
        mesh->SetChannelsDirty(kSkinTestChannels, false);
        const uint16_t triangles[6] = {0, 1, 2, 2, 1, 3};
        mesh->SetTrianglesUInt16(triangles, 6, 0, kPrimitiveTriangles);
        if (bones)
        {
            dynamic_array<Matrix4x4f>& bindPoses = mesh->GetWritableBindPoses();
            bindPoses.resize_uninitialized(2);
            bindPoses[0].SetTR(Vector3f(0.5f, 0, 0), Quaternionf::Identity());
            bindPoses[1].SetTR(Vector3f(0, -1, 0), SkinTestAxisAngle(Vector3f(0, 0, 1), 0.3f));
            mesh->GetBoneNameHashes().resize_uninitialized(2);
            mesh->GetBoneNameHashes()[0] = 11;
            mesh->GetBoneNameHashes()[1] = 12;
        }
        if (weights)
        {
            dynamic_array<BoneInfluence>& skin = mesh->GetWritableSkin();
            skin.resize_uninitialized(4);
            for (int i = 0; i < 4; ++i)
                skin[size_t(i)] = BoneInfluence{{0.75f, 0.25f, 0, 0}, {i % 2, (i + 1) % 2, 0, 0}};
        }
        BlendShapeData& shapes = mesh->GetWritableBlendShapeData();
        for (int c = 0; c < channelCount; ++c)
        {
            shapes.vertices.push_back(
                BlendShapeVertex{Vector3f(0, float(c + 1), 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), 1});
            MeshBlendShape shape;
            shape.firstVertex = uint32_t(c);
            shape.vertexCount = 1;
            shapes.shapes.push_back(shape);
            MeshBlendShapeChannel channel;
            channel.name.Assign(("shape" + std::to_string(c)).c_str(), kMemVertexData);
            channel.nameHash = uint32_t(100 + c);
            channel.frameIndex = c;
            channel.frameCount = 1;
            shapes.channels.push_back(channel);
            shapes.fullWeights.push_back(100.0f);
        }
        return *mesh;
    }
    std::vector<Transform*> MakeBones()
    {
        Transform* a = MakeObject("BoneA", false).GetTransform();
        Transform* b = MakeObject("BoneB", false).GetTransform();
        a->SetPosition(Vector3f(1, 2, 3));
        a->SetRotation(SkinTestAxisAngle(Vector3f(0, 1, 0), 0.7f));
        b->SetPosition(Vector3f(-2, 0.5f, 1));
        b->SetRotation(SkinTestAxisAngle(Vector3f(1, 0, 0), -0.4f));
        b->SetLocalScale(Vector3f(1.5f, 0.5f, 2.0f));
        return {a, b};
    }

    std::vector<int> m_Objects;
    std::vector<Object*> m_Made;
};

// Double-precision 4x4 (column-major, as Matrix4x4f).
struct DMatrix
{
    double m[16];
    static DMatrix From(const Matrix4x4f& f)
    {
        DMatrix d;
        for (int i = 0; i < 16; ++i)
            d.m[i] = f[i];
        return d;
    }
    DMatrix operator*(const DMatrix& b) const
    {
        DMatrix r;
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 4; ++col)
            {
                double sum = 0;
                for (int k = 0; k < 4; ++k)
                    sum += m[row + k * 4] * b.m[k + col * 4];
                r.m[row + col * 4] = sum;
            }
        return r;
    }
    void Apply(const double in[3], double out[3], bool point) const
    {
        for (int row = 0; row < 3; ++row)
            out[row] = m[row] * in[0] + m[row + 4] * in[1] + m[row + 8] * in[2] + (point ? m[row + 12] : 0.0);
    }
};

// What the deformation must produce: blend shapes, then the weighted bones.
std::vector<SkinVertex> ReferenceSkin(Mesh& mesh, const Transform* root, const std::vector<Transform*>& bones,
                                      const std::vector<float>& blendWeights)
{
    std::vector<SkinVertex> out(mesh.GetVertexCount());
    DMatrix rootInverse;
    {
        Matrix4x4f m;
        m.SetTRInverse(root->GetPosition(), root->GetRotation());
        rootInverse = DMatrix::From(m);
    }
    StrideIterator<Vector3f> positions = mesh.GetChannelIteratorVector3f(kShaderChannelVertex);
    StrideIterator<Vector3f> normals = mesh.GetChannelIteratorVector3f(kShaderChannelNormal);
    StrideIterator<Vector4f> tangents = mesh.GetChannelIteratorVector4f(kShaderChannelTangent);
    const BlendShapeData& shapes = mesh.GetBlendShapeData();
    for (uint32_t v = 0; v < mesh.GetVertexCount(); ++v)
    {
        double p[3] = {positions[v].x, positions[v].y, positions[v].z};
        for (size_t c = 0; c < blendWeights.size() && c < shapes.channels.size(); ++c)
        {
            const BlendShapeVertex& delta = shapes.vertices[c];
            if (delta.index == v)
                for (int k = 0; k < 3; ++k)
                    p[k] += double(delta.vertex[k]) * double(blendWeights[c]) / 100.0;
        }
        double n[3] = {normals[v].x, normals[v].y, normals[v].z};
        double t[3] = {tangents[v].x, tangents[v].y, tangents[v].z};
        SkinVertex& result = out[v];
        if (bones.empty())
        {
            for (int k = 0; k < 3; ++k)
            {
                result.position[k] = p[k];
                result.normal[k] = n[k];
                result.tangent[k] = t[k];
            }
        }
        else
        {
            const BoneInfluence& influence = mesh.GetSkin()[v];
            for (int k = 0; k < 3; ++k)
                result.position[k] = result.normal[k] = result.tangent[k] = 0;
            for (int b = 0; b < 2; ++b)
            {
                const int bone = influence.boneIndex[b];
                const DMatrix skin = rootInverse * DMatrix::From(bones[size_t(bone)]->GetLocalToWorldMatrix()) *
                                     DMatrix::From(mesh.GetBindPoses()[size_t(bone)]);
                double pp[3], nn[3], tt[3];
                skin.Apply(p, pp, true);
                skin.Apply(n, nn, false);
                skin.Apply(t, tt, false);
                for (int k = 0; k < 3; ++k)
                {
                    result.position[k] += influence.weight[b] * pp[k];
                    result.normal[k] += influence.weight[b] * nn[k];
                    result.tangent[k] += influence.weight[b] * tt[k];
                }
            }
        }
        result.tangent[3] = tangents[v].w;
    }
    return out;
}

void ExpectSkinnedLike(const SkinningInfo& record, const std::vector<SkinVertex>& expected)
{
    ASSERT_NE(record.outVertices, nullptr);
    for (size_t v = 0; v < expected.size(); ++v)
    {
        const uint8_t* vertex = static_cast<const uint8_t*>(record.outVertices) + v * size_t(record.outStride);
        const float* p = reinterpret_cast<const float*>(vertex);
        const float* n = reinterpret_cast<const float*>(vertex + record.normalOffset);
        const float* t = reinterpret_cast<const float*>(vertex + record.tangentOffset);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(p[k], expected[v].position[k], 1e-4) << "position " << v << "." << k;
            EXPECT_NEAR(n[k], expected[v].normal[k], 1e-4) << "normal " << v << "." << k;
            EXPECT_NEAR(t[k], expected[v].tangent[k], 1e-4) << "tangent " << v << "." << k;
        }
        EXPECT_EQ(t[3], float(expected[v].tangent[3])) << "tangent sign " << v;
    }
}

TEST_F(RenderersSkinnedMesh, CpuSkinningMatchesADoublePrecisionReference)
{
    struct Case
    {
        const char* name;
        bool bones;
        std::vector<float> weights;
    };
    const Case cases[] = {
        {"bones", true, {}},
        {"blend shapes only", false, {40.0f, 0.0f, 100.0f}},
        {"blend shapes then bones", true, {0.0f, 75.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SkinnedMeshRenderer& renderer = MakeRenderer();
        Transform* root = renderer.GetRootTransform();
        root->SetPosition(Vector3f(0.25f, -1, 2));
        root->SetRotation(SkinTestAxisAngle(Vector3f(0, 0, 1), 0.9f));
        Mesh& mesh = MakeMesh(c.bones, c.bones, 3);
        renderer.SetMesh(&mesh);
        std::vector<Transform*> bones;
        if (c.bones)
        {
            bones = MakeBones();
            renderer.SetBones(bones);
        }
        for (size_t i = 0; i < c.weights.size(); ++i)
            renderer.WriteBlendShapeWeight(uint32_t(i), c.weights[i]);
        SkinningInfo* record = SkinnedMeshRenderer::BuildSkinningRecord(renderer, kRecordOnly, nullptr);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->boneCount, c.bones ? 2 : 0);
        ApplyCpuSkinning(*record);
        ExpectSkinnedLike(*record, ReferenceSkin(mesh, root, bones, c.weights));
        SkinningInfo::Release(record);
    }
}

TEST_F(RenderersSkinnedMesh, BlendCountCountsUpToTheLastWeightAboveTheThreshold)
{
    struct Case
    {
        const char* name;
        std::vector<float> weights;
        int channelsAfter;  // channels the mesh keeps before preparation
        int blendCount;
    };
    const Case cases[] = {
        {"index 5 gives 6", {0, 0, 0, 0, 0, 0.5f}, 8, 6},
        {"threshold itself does not count", {0.3f, 0.0001f, 0.0001f}, 8, 1},
        {"nothing above the threshold", {0.0001f, 0, 0}, 8, 0},
        {"a mesh that lost channels", {0, 0, 0, 0, 0, 0.5f}, 2, 0},
        {"lost channels keep the lower ones", {0.5f, 0, 0, 0, 0, 0.5f}, 2, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SkinnedMeshRenderer& renderer = MakeRenderer();
        Mesh& mesh = MakeMesh(false, false, 8);
        renderer.SetMesh(&mesh);
        for (size_t i = 0; i < c.weights.size(); ++i)
            renderer.WriteBlendShapeWeight(uint32_t(i), c.weights[i]);
        BlendShapeData& shapes = mesh.GetWritableBlendShapeData();
        shapes.channels.resize(size_t(c.channelsAfter));
        SkinningInfo* record = SkinnedMeshRenderer::BuildSkinningRecord(renderer, kRecordOnly, nullptr);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->blendShapeCount, c.blendCount);
        SkinningInfo::Release(record);
    }
}

TEST_F(RenderersSkinnedMesh, PreparationPathFollowsBindPosesWeightsAndBones)
{
    struct Case
    {
        const char* name;
        bool bindPoses;
        bool weights;
        bool bones;
        bool record;
        int boneCount;
    };
    const Case cases[] = {
        {"no bind poses", false, true, false, true, 0},
        {"bind poses without weights", true, false, true, true, 0},
        {"bones", true, true, true, true, 2},
        // No animator above and no bones: blend shapes only.
        {"no bones and no animator", true, true, false, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SkinnedMeshRenderer& renderer = MakeRenderer();
        Mesh& mesh = MakeMesh(c.bindPoses, c.weights, 1);
        renderer.SetMesh(&mesh);
        if (c.bones)
            renderer.SetBones(MakeBones());
        SkinningInfo* record = SkinnedMeshRenderer::BuildSkinningRecord(renderer, kRecordOnly, nullptr);
        ASSERT_EQ(record != nullptr, c.record);
        EXPECT_EQ(record->boneCount, c.boneCount);
        EXPECT_EQ(record->influences != nullptr, c.boneCount != 0);
        EXPECT_FALSE(record->deviceSkinning);
        SkinningInfo::Release(record);
    }
}

TEST_F(RenderersSkinnedMesh, BadInputSkipsTheRenderer)
{
    SkinnedMeshRenderer& renderer = MakeRenderer();
    EXPECT_EQ(SkinnedMeshRenderer::BuildSkinningRecord(renderer, kRecordOnly, nullptr), nullptr) << "no mesh";

    Mesh& mesh = MakeMesh(true, true, 0);
    mesh.GetWritableSkin()[2].boneIndex[0] = 5;
    renderer.SetMesh(&mesh);
    renderer.SetBones(MakeBones());
    ConsoleCapture console;
    EXPECT_EQ(SkinnedMeshRenderer::BuildSkinningRecord(renderer, kRecordOnly, nullptr), nullptr);
    EXPECT_NE(console.Text().find("Bone influences do not match bones."), std::string::npos) << console.Text();

    // Bones that do not resolve: none resolved fails the preparation.
    mesh.GetWritableSkin()[2].boneIndex[0] = 1;
    renderer.SetBones({nullptr, nullptr});
    EXPECT_EQ(SkinnedMeshRenderer::BuildSkinningRecord(renderer, kRecordOnly, nullptr), nullptr);
}

TEST_F(RenderersSkinnedMesh, BlendShapeWeightsReadZeroPastTheArrayAndRefuseBadWrites)
{
    SkinnedMeshRenderer& renderer = MakeRenderer();
    Mesh& mesh = MakeMesh(false, false, 3);
    renderer.SetMesh(&mesh);
    EXPECT_EQ(renderer.ReadBlendShapeWeight(1), 0.0f);
    renderer.WriteBlendShapeWeight(1, 0.5f);
    EXPECT_EQ(renderer.GetBlendShapeWeightCount(), 3u) << "grown to the channel count";
    EXPECT_EQ(renderer.ReadBlendShapeWeight(1), 0.5f);
    EXPECT_EQ(renderer.ReadBlendShapeWeight(2), 0.0f);

    ConsoleCapture console;
    renderer.WriteBlendShapeWeight(3, 1.0f);
    EXPECT_NE(console.Text().find("Array index (3) is out of bounds (size=3)"), std::string::npos) << console.Text();
    EXPECT_EQ(renderer.GetBlendShapeWeightCount(), 3u);
}

TEST_F(RenderersSkinnedMesh, BonesPerVertexFollowsTheQualityForUnknownValues)
{
    SkinnedMeshRenderer& renderer = MakeRenderer();
    const struct
    {
        int quality;
        int bones;
    } cases[] = {{1, 1}, {2, 2}, {4, 4}, {0, 4}, {3, 4}, {-7, 4}, {9, 4}};
    for (const auto& c : cases)
    {
        renderer.SetQuality(c.quality);
        EXPECT_EQ(renderer.GetBonesPerVertex(), c.bones) << c.quality;
    }
}

TEST_F(RenderersSkinnedMesh, OnlyVisibleEnabledActiveRenderersAreListedAndVisibilitySkinsBeforeDraw)
{
    SkinnedMeshRenderer& renderer = MakeRenderer();
    const size_t before = SkinnedMeshRenderer::GetSkinnedListCount();
    EXPECT_FALSE(renderer.IsInSkinnedList());
    renderer.HandleBecameVisible();
    EXPECT_TRUE(renderer.IsInSkinnedList());
    EXPECT_TRUE(renderer.GetSkinBeforeDraw());
    EXPECT_EQ(SkinnedMeshRenderer::GetSkinnedListCount(), before + 1);

    renderer.SetEnabled(false);
    renderer.UpdateSkinnedListMembership(true);
    EXPECT_FALSE(renderer.IsInSkinnedList()) << "disabled";
    renderer.SetEnabled(true);
    renderer.UpdateSkinnedListMembership(false);
    EXPECT_FALSE(renderer.IsInSkinnedList()) << "inactive";
    renderer.UpdateSkinnedListMembership(true);
    EXPECT_TRUE(renderer.IsInSkinnedList());

    renderer.HandleBecameInvisible();
    EXPECT_FALSE(renderer.IsInSkinnedList());
    EXPECT_EQ(SkinnedMeshRenderer::GetSkinnedListCount(), before);

    // Preparation clears the draw-time request.
    Mesh& mesh = MakeMesh(false, false, 1);
    renderer.SetMesh(&mesh);
    renderer.HandleBecameVisible();
    SkinningInfo::Release(SkinnedMeshRenderer::BuildSkinningRecord(renderer, kRecordOnly, nullptr));
    EXPECT_FALSE(renderer.GetSkinBeforeDraw());
}

TEST_F(RenderersSkinnedMesh, BoundsRules)
{
    // No mesh: a zero box at the root's position, kept dirty.
    {
        SkinnedMeshRenderer& renderer = MakeRenderer();
        renderer.GetRootTransform()->SetPosition(Vector3f(4, 5, 6));
        renderer.UpdateTransformInfo();
        const TransformInfo& info = renderer.GetTransformInfo();
        EXPECT_EQ(info.worldAABB.m_Center, Vector3f(4, 5, 6));
        EXPECT_EQ(info.worldAABB.m_Extent, Vector3f(0, 0, 0));
        EXPECT_TRUE(renderer.GetDirtyAABB());
    }
    // A scaled root: with weights the world matrix has no scale; without,
    // it is the root's full matrix.
    for (bool weights : {true, false})
    {
        SCOPED_TRACE(weights ? "with weights" : "without weights");
        SkinnedMeshRenderer& renderer = MakeRenderer();
        renderer.GetRootTransform()->SetLocalScale(Vector3f(2, 2, 2));
        Mesh& mesh = MakeMesh(true, weights, 0);
        renderer.SetMesh(&mesh);
        renderer.SetBones(MakeBones());
        renderer.UpdateTransformInfo();
        const TransformInfo& info = renderer.GetTransformInfo();
        EXPECT_FLOAT_EQ(info.worldMatrix.Get(0, 0), weights ? 1.0f : 2.0f);
        EXPECT_FALSE(renderer.GetDirtyAABB());
        if (!weights)
        {
            EXPECT_EQ(renderer.GetCachedAABB().m_Center, mesh.GetBounds().m_Center);
        }
    }
    // A destroyed root bone: placed by the renderer's own transform.
    {
        SkinnedMeshRenderer& renderer = MakeRenderer();
        renderer.GetRootTransform()->SetPosition(Vector3f(1, 0, 0));
        Vantu::GameObject& rootObject = MakeObject("Root", false);
        rootObject.GetTransform()->SetPosition(Vector3f(0, 9, 0));
        renderer.SetRootBone(rootObject.GetTransform());
        EXPECT_EQ(renderer.GetRootTransform(), rootObject.GetTransform());
        DestroyObjectHighLevel(&rootObject);
        EXPECT_EQ(renderer.GetRootTransform()->GetPosition(), Vector3f(1, 0, 0));
    }
}

TEST_F(RenderersSkinnedMesh, UpdateWhenOffscreenBoundsComeFromTheBones)
{
    SkinnedMeshRenderer& renderer = MakeRenderer();
    Mesh& mesh = MakeMesh(true, true, 0);
    renderer.SetMesh(&mesh);
    std::vector<Transform*> bones = MakeBones();
    renderer.SetBones(bones);
    renderer.SetUpdateWhenOffscreen(true);
    renderer.UpdateTransformInfo();
    const AABB first = renderer.GetTransformInfo().worldAABB;
    bones[0]->SetPosition(Vector3f(50, 0, 0));
    bones[1]->SetPosition(Vector3f(50, 0, 0));
    renderer.UpdateTransformInfo();
    EXPECT_GT(renderer.GetTransformInfo().worldAABB.m_Center.x, first.m_Center.x + 20.0f);
}

TEST_F(RenderersSkinnedMesh, StoredFormFollowsTheRendererFields)
{
    SkinnedMeshRenderer& renderer = MakeRenderer();
    renderer.SetQuality(2);
    renderer.SetUpdateWhenOffscreen(true);
    Mesh& mesh = MakeMesh(false, false, 2);
    renderer.SetMesh(&mesh);
    renderer.SetBones(MakeBones());
    renderer.WriteBlendShapeWeight(1, 0.25f);
    renderer.SetCachedAABB(AABB{Vector3f(1, 2, 3), Vector3f(4, 5, 6)});
    renderer.SetDirtyAABB(false);
    const std::vector<uint8_t> bytes = WriteStoredObject(renderer);
    // Renderer 116 (no materials), quality 4, flag and padding 4, mesh 12,
    // two bones 28, two weights 12, root 12, bounds 24, dirty flag and
    // padding 4.
    ASSERT_EQ(bytes.size(), 216u);
    EXPECT_EQ(bytes[116], 2);
    EXPECT_EQ(bytes[120], 1);
    EXPECT_EQ(bytes[136], 2) << "bone count";
    EXPECT_EQ(bytes[164], 2) << "weight count";
    EXPECT_EQ(bytes[212], 0);

    SkinnedMeshRenderer& read = MakeRenderer();
    ReadStoredObject<StreamReadTransfer>(read, bytes);
    EXPECT_EQ(read.GetQuality(), 2);
    EXPECT_TRUE(read.GetUpdateWhenOffscreen());
    EXPECT_EQ(read.GetBoneCount(), 2u);
    EXPECT_EQ(read.GetBlendShapeWeightCount(), 2u);
    EXPECT_EQ(read.GetCachedAABB().m_Extent, Vector3f(4, 5, 6));
    EXPECT_FALSE(read.GetDirtyAABB());
}

uint32_t SkinTestCrc(const char* text)
{
    return CRC32Finish(CRC32Update(CRC32Begin(), text, std::strlen(text)));
}

TEST_F(RenderersSkinnedMesh, BlendShapeBindingParsesBindsAndMapsPropertyPaths)
{
    const BlendshapePropertyBinding binding;
    const struct
    {
        const char* attribute;
        bool pointer;
        bool parsed;
        uint32_t hash;
    } parses[] = {
        {"blendShape.shape1", false, true, SkinTestCrc("shape1")},
        {"blendShape.", false, true, 0u},
        {"blendShape.shape1", true, false, 0u},
        {"blendShapeshape1", false, false, 0u},
        {"BlendShape.shape1", false, false, 0u},
        {"", false, false, 0u},
    };
    for (const auto& c : parses)
    {
        uint32_t hash = 12345;
        EXPECT_EQ(binding.ParseCurveAttribute(c.attribute, c.pointer, hash), c.parsed) << c.attribute;
        EXPECT_EQ(hash, c.parsed ? c.hash : 12345u) << c.attribute;
    }

    SkinnedMeshRenderer& renderer = MakeRenderer();
    uint32_t index = 99;
    EXPECT_EQ(binding.BindCurveToTarget(renderer, 101, index), -1) << "no mesh";
    Mesh& mesh = MakeMesh(false, false, 4);
    renderer.SetMesh(&mesh);
    EXPECT_EQ(binding.BindCurveToTarget(renderer, 102, index), 100002);
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(binding.BindCurveToTarget(renderer, 7, index), -1) << "unknown channel";

    binding.WriteFloatValue(renderer, 2, 33.0f);
    EXPECT_EQ(binding.ReadFloatValue(renderer, 2), 33.0f);
    EXPECT_EQ(binding.ReadFloatValue(renderer, 9), 0.0f);

    const struct
    {
        const char* path;
        const char* attribute;
    } paths[] = {
        {"m_BlendShapeWeights.Array.data[3]", "blendShape.shape3"},
        {"m_BlendShapeWeights.Array.data[3", "blendShape.shape3"},
        {"m_BlendShapeWeights.Array.data[4]", ""},
        {"m_BlendShapeWeights.Array.data[-1]", "blendShape."},
        {"m_BlendShapeWeights.Array.data[99999999999999999999]", ""},
        {"m_Materials.Array.data[0]", ""},
    };
    for (const auto& c : paths)
        EXPECT_EQ(binding.AttributeFromPropertyPath(renderer, c.path), c.attribute) << c.path;
    mesh.GetWritableBlendShapeData().channels.resize(3);
    EXPECT_EQ(binding.AttributeFromPropertyPath(renderer, "m_BlendShapeWeights.Array.data[3]"), "");
    EXPECT_EQ(binding.PropertyPathFromAttribute(12), "m_BlendShapeWeights.Array.data[12]");
}

// Records what the physics module was handed: the pointers, and the
// positions as they stood at the call (the job must have run by then).
class ClothHandOverPhysics : public IPhysics
{
public:
    struct Call
    {
        Vantu::Cloth* cloth;
        const void* positions;
        const void* normals;
        const void* tangents;
        int stride;
        bool initial;
        std::vector<Vector3f> seen;
    };
    void* CreateCollisionMesh(Mesh*, bool, const Matrix4x4f&, int) override { return nullptr; }
    void ReleaseTriangleMesh(void*) override {}
    void ReleaseConvexMesh(void*) override {}
    void SetClothSkinnedMeshData(Vantu::Cloth& cloth, const void* positions, const void* normals, const void* tangents,
                                 int stride, bool initial) override
    {
        Call call{&cloth, positions, normals, tangents, stride, initial, {}};
        for (int v = 0; v < 4 && positions != nullptr; ++v)
        {
            Vector3f p;
            std::memcpy(&p, static_cast<const uint8_t*>(positions) + size_t(v) * size_t(stride), sizeof(p));
            call.seen.push_back(p);
        }
        calls.push_back(call);
    }
    std::vector<Call> calls;
};

class ClothHandOverCloth : public ISkinnedMeshCloth
{
public:
    void SetSkinnedMeshData(const void*, const void*, const void*, int) override {}
    void UpdateSkinnedMeshFromSimulation() override {}
    void OnSkinnedBuffersReleased() override {}
    // Only its address travels: the fake physics never dereferences it.
    Vantu::Cloth& GetClothComponent() override { return *reinterpret_cast<Vantu::Cloth*>(this); }
    AABB GetClothWorldBounds() const override { return bounds; }
    AABB bounds;
};

TEST_F(RenderersSkinnedMesh, ClothPassHandsTheDeformedVerticesOverAndFinishTakesTheClothBounds)
{
    const bool ownScheduler = GetJobScheduler() == nullptr;
    if (ownScheduler)
        CreateJobSchedulerForProcessorCount(3);
    struct SchedulerGuard
    {
        bool own;
        ~SchedulerGuard()
        {
            if (own)
                DestroyJobScheduler();
        }
    } schedulerGuard{ownScheduler};
    ClothHandOverPhysics physics;
    ScopedModuleInterface<IPhysics> scope(&physics);
    // Outlives the renderers, which the fixture destroys after the test.
    static ClothHandOverCloth cloth;
    SkinnedMeshRenderer& clothed = MakeRenderer();
    Mesh& mesh = MakeMesh(false, false, 2);
    clothed.SetMesh(&mesh);
    clothed.WriteBlendShapeWeight(1, 50.0f);
    clothed.GetGameObject()->GetTransform()->SetPosition(Vector3f(5, 0, 0));
    clothed.GetGameObject()->GetTransform()->SetLocalScale(Vector3f(2, 2, 2));
    clothed.HandleBecameVisible();
    clothed.SetCloth(&cloth);
    SkinnedMeshRenderer& plain = MakeRenderer();
    plain.SetMesh(&MakeMesh(false, false, 0));
    plain.HandleBecameVisible();
    ASSERT_TRUE(clothed.IsInSkinnedList() && plain.IsInSkinnedList());

    // The player loop's pass leaves the cloth renderer alone.
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(true, nullptr);
    EXPECT_TRUE(physics.calls.empty());

    std::vector<SkinnedMeshRenderer*> list{&plain, &plain};
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(false, &list);
    EXPECT_EQ(list, std::vector<SkinnedMeshRenderer*>{&clothed});
    ASSERT_EQ(physics.calls.size(), 1u);
    const ClothHandOverPhysics::Call call = physics.calls[0];
    const uint8_t* output = clothed.GetCPUOutput().data();
    const StreamInfo& stream = mesh.GetVertexData().GetStream(0);
    EXPECT_EQ(call.cloth, reinterpret_cast<Vantu::Cloth*>(&cloth));
    EXPECT_EQ(call.positions, output);
    EXPECT_EQ(call.normals, output + mesh.GetVertexData().GetChannel(kShaderChannelNormal).offset);
    EXPECT_EQ(call.tangents, output + mesh.GetVertexData().GetChannel(kShaderChannelTangent).offset);
    EXPECT_EQ(call.stride, int(stream.stride));
    EXPECT_FALSE(call.initial);
    ASSERT_EQ(call.seen.size(), 4u);
    // Blend shape 1 moves vertex 1 by half of (0, 2, 0); the root's scale
    // applies, its position does not.
    for (int v = 0; v < 4; ++v)
    {
        const Vector3f original(float(v), 0.5f * float(v), -1.0f + float(v));
        const Vector3f expected = (original + (v == 1 ? Vector3f(0, 1, 0) : Vector3f(0, 0, 0))) * 2.0f;
        EXPECT_NEAR(Magnitude(call.seen[size_t(v)] - expected), 0.0f, 1e-5f) << "vertex " << v;
    }

    // Set-up hands the same over at once, marked initial.
    SkinnedMeshRenderer::InitializeClothVertices(clothed);
    ASSERT_EQ(physics.calls.size(), 2u);
    EXPECT_TRUE(physics.calls[1].initial);
    EXPECT_EQ(physics.calls[1].seen, call.seen);

    cloth.bounds.m_Center = Vector3f(7, 2, 4);
    cloth.bounds.m_Extent = Vector3f(1, 1, 1);
    clothed.SetDirtyAABB(true);
    SkinnedMeshRenderer::FinishSkinnedMeshes(list);
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(clothed.GetDirtyAABB());
    EXPECT_NEAR(Magnitude(clothed.GetCachedAABB().m_Center - Vector3f(1, 1, 2)), 0.0f, 1e-5f);
    EXPECT_NEAR(Magnitude(clothed.GetCachedAABB().m_Extent - Vector3f(0.5f, 0.5f, 0.5f)), 0.0f, 1e-5f);

    // A vertex without a normal or a tangent hands none over.
    for (const bool normals : {false, true})
        for (const bool tangents : {false, true})
        {
            SkinningInfo* record = SkinningInfo::Create(0, 0);
            uint8_t vertices[4 * 48] = {};
            record->outVertices = vertices;
            record->outStride = 48;
            record->normalOffset = 12;
            record->tangentOffset = 24;
            record->hasNormals = normals;
            record->hasTangents = tangents;
            SkinnedMeshRenderer::HandSkinToCloth(clothed, *record, false);
            SkinningInfo::Release(record);
            ASSERT_FALSE(physics.calls.empty());
            EXPECT_EQ(physics.calls.back().normals, normals ? vertices + 12 : nullptr);
            EXPECT_EQ(physics.calls.back().tangents, tangents ? vertices + 24 : nullptr);
            physics.calls.pop_back();
        }

    // Without a cloth renderer the step touches nothing, the list included.
    clothed.SetCloth(nullptr);
    list = {&plain};
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(false, &list);
    EXPECT_EQ(list, std::vector<SkinnedMeshRenderer*>{&plain});
    EXPECT_EQ(physics.calls.size(), 2u);
}

// An animation module that binds every hash to (hash - 10) and remembers
// the calls; its skeleton pose moves bone i by (0, i + 1, 0).
class SkinBindingAnimation : public IAnimation
{
public:
    bool BindSkinnedMeshBones(Animator& animator, const uint32_t* boneHashes, uint32_t count,
                              uint16_t* indices) override
    {
        calls.push_back(std::vector<uint32_t>(boneHashes, boneHashes + count));
        lastAnimator = &animator;
        if (refuseRoot && count == 1)
            return false;
        for (uint32_t i = 0; i < count; ++i)
            indices[i] = uint16_t(boneHashes[i] - 10);
        return true;
    }
    void RegisterAnimationBinding(int32_t, int32_t, IAnimationBinding*) override {}
    JobFence& GetAnimatorJobFence(Animator&) override { return fence; }

    static void Pose(AnimatedSkinMatricesJob* job)
    {
        for (int i = 0; i < job->boneCount; ++i)
            job->output[i].SetTR(Vector3f(0.0f, float(job->boneIndices[i]) + 1.0f, 0.0f), Quaternionf::Identity());
        if (job->meshData != nullptr)
            job->meshData->Release(kMemVertexData);
        VANTU_FREE(kMemTempJobAlloc, job);
        s_Runs.fetch_add(1);
    }

    std::vector<std::vector<uint32_t>> calls;
    Animator* lastAnimator = nullptr;
    bool refuseRoot = false;
    JobFence fence;
    static std::atomic<int> s_Runs;
};
std::atomic<int> SkinBindingAnimation::s_Runs{0};

// Renderers under an animator, with the fake module and its pose hook
// installed for the test.
class RenderersSkinnedMeshAnimator : public RenderersSkinnedMesh
{
protected:
    void SetUp() override
    {
        RenderersSkinnedMesh::SetUp();
        m_OwnScheduler = GetJobScheduler() == nullptr;
        if (m_OwnScheduler)
            CreateJobSchedulerForProcessorCount(3);
        m_SavedHook = SkinnedMeshRenderer::AnimatedSkinHook;
        SkinnedMeshRenderer::AnimatedSkinHook = &SkinBindingAnimation::Pose;
    }
    void TearDown() override
    {
        RenderersSkinnedMesh::TearDown();
        SkinnedMeshRenderer::AnimatedSkinHook = m_SavedHook;
        if (m_OwnScheduler)
            DestroyJobScheduler();
    }
    // animator -> "Mid" -> "Skinned" (the renderer); the animator sits on the
    // renderer's own object when onRenderer is set.
    SkinnedMeshRenderer& MakeAnimated(bool onRenderer)
    {
        SkinnedMeshRenderer& renderer = MakeRenderer();
        Vantu::GameObject* owner = renderer.GetGameObject();
        if (onRenderer)
        {
            const char* const names[] = {"Animator", nullptr};
            AddComponentsByName(*owner, names);
            return renderer;
        }
        Vantu::GameObject* top = CreateGameObject("Top", "Transform", "Animator", nullptr);
        m_Objects.push_back(top->GetInstanceID());
        Vantu::GameObject& mid = MakeObject("Mid", false);
        mid.GetTransform()->SetParent(top->GetTransform());
        owner->GetTransform()->SetParent(mid.GetTransform());
        return renderer;
    }
    static uint32_t PathHash(const char* path)
    {
        return CRC32Finish(CRC32Update(CRC32Begin(), path, std::strlen(path)));
    }

    SkinBindingAnimation animation;
    ScopedModuleInterface<IAnimation> registered{&animation};

private:
    SkinnedMeshRenderer::AnimatedSkinFunction m_SavedHook = nullptr;
    bool m_OwnScheduler = false;
};

TEST_F(RenderersSkinnedMeshAnimator, BindingFindsTheRootAndTheBonesOrStaysUnbound)
{
    struct Case
    {
        const char* name;
        bool onRenderer;
        uint32_t meshRootHash;
        bool hashMismatch;
        bool refuseRoot;
        bool bound;
        // The root hash asked for first; 0 when the root needs none.
        uint32_t rootHash;
        uint16_t rootIndex;
    };
    const Case cases[] = {
        {"animator on the renderer", true, 0, false, false, true, 0, 0},
        {"root from the transform path", false, 0, false, false, true, PathHash("Mid/Skinned"),
         uint16_t(PathHash("Mid/Skinned") - 10)},
        {"root from the mesh", false, 77, false, false, true, 77, 67},
        {"bones do not match the bind poses", false, 0, true, false, false, 0, 0},
        {"the module refuses the root", false, 0, false, true, false, PathHash("Mid/Skinned"), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        animation.calls.clear();
        animation.refuseRoot = c.refuseRoot;
        SkinnedMeshRenderer& renderer = MakeAnimated(c.onRenderer);
        Mesh& mesh = MakeMesh(true, true, 0);
        mesh.SetRootBoneNameHash(c.meshRootHash);
        if (c.hashMismatch)
            mesh.GetBoneNameHashes().resize_uninitialized(1);
        renderer.SetMesh(&mesh);
        ConsoleCapture console;
        renderer.BindBonesToAnimator();
        EXPECT_EQ(console.Text().find("Bones do not match bindpose.") != std::string::npos, c.hashMismatch)
            << console.Text();
        EXPECT_EQ(renderer.GetBoundAnimator() != nullptr, c.bound);
        size_t next = 0;
        if (c.rootHash != 0)
        {
            ASSERT_GT(animation.calls.size(), 0u);
            EXPECT_EQ(animation.calls[0], std::vector<uint32_t>{c.rootHash});
            next = 1;
        }
        if (!c.bound)
        {
            EXPECT_EQ(animation.calls.size(), next);
            EXPECT_TRUE(renderer.GetSkeletonIndices().empty());
            continue;
        }
        ASSERT_EQ(animation.calls.size(), next + 1);
        EXPECT_EQ(animation.calls[next], (std::vector<uint32_t>{11, 12}));
        EXPECT_EQ(renderer.GetRootSkeletonIndex(), c.rootIndex);
        ASSERT_EQ(renderer.GetSkeletonIndices().size(), 2u);
        EXPECT_EQ(renderer.GetSkeletonIndices()[0], 1u);
        EXPECT_EQ(renderer.GetSkeletonIndices()[1], 2u);
    }
}

TEST_F(RenderersSkinnedMeshAnimator, OnlyTheAnimatorsClearingEventUnbinds)
{
    SkinnedMeshRenderer& renderer = MakeAnimated(false);
    renderer.SetMesh(&MakeMesh(true, true, 0));
    renderer.BindBonesToAnimator();
    ASSERT_NE(renderer.GetBoundAnimator(), nullptr);
    Object* animator = reinterpret_cast<Object*>(animation.lastAnimator);
    for (int other : {0, 1, 2, 4})
        animator->InvokeEvent(other);
    EXPECT_NE(renderer.GetBoundAnimator(), nullptr);
    animator->InvokeEvent(3);
    EXPECT_EQ(renderer.GetBoundAnimator(), nullptr);
    EXPECT_TRUE(renderer.GetSkeletonIndices().empty());
    // Unbound, the event list no longer holds the renderer.
    animator->InvokeEvent(3);
}

TEST_F(RenderersSkinnedMeshAnimator, PoseJobFollowsTheAnimatorsFenceAndBecomesIt)
{
    SkinnedMeshRenderer& renderer = MakeAnimated(false);
    renderer.SetMesh(&MakeMesh(true, true, 0));
    JobBatcher batcher(kScheduleJobDefault, JobBatcher::kReleaseOnKickOnly);
    const int runs = SkinBindingAnimation::s_Runs.load();
    SkinningInfo* record = SkinnedMeshRenderer::BuildSkinningRecord(renderer, kRecordOnly, &batcher);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->boneCount, 2);
    EXPECT_FALSE(record->jobFence.IsEmpty());
    // Later work on the animator waits for this pose read.
    EXPECT_EQ(animation.fence.group, record->jobFence.group);
    EXPECT_EQ(animation.fence.tag, record->jobFence.tag);
    batcher.Kick();
    ApplyCpuSkinning(*record);
    EXPECT_EQ(SkinBindingAnimation::s_Runs.load(), runs + 1);
    // Skeleton bone 1 moved by (0, 2, 0), bone 2 by (0, 3, 0), each times
    // the bind pose; the root (index 67) is not among the fake's inputs.
    const Matrix4x4f* matrices = record->boneMatrices;
    EXPECT_NEAR(matrices[0].Get(1, 3), 2.0f, 1e-5f);
    SkinningInfo::Release(record);
    animation.fence.Clear();

    // World matrices on the animator path run the pose job at once, without
    // bind poses.
    Matrix4x4f world[2];
    ASSERT_TRUE(renderer.CalculateBoneWorldMatrices(world, 2));
    EXPECT_EQ(SkinBindingAnimation::s_Runs.load(), runs + 2);
    EXPECT_NEAR(world[1].Get(1, 3), 3.0f, 1e-5f);
}
// The same renderer skinned by the device: CPU jobs into the locked buffer
// and transform feedback, read back from the buffer the draw uses.
class RenderersSkinnedMeshGLES : public RenderersSkinnedMesh
{
protected:
    void SetUp() override
    {
        if (!VantuTesting::MakeHeadlessGlesContextCurrent())
            GTEST_SKIP() << "no surfaceless EGL context";
        RenderersSkinnedMesh::SetUp();
        m_OwnScheduler = GetJobScheduler() == nullptr;
        if (m_OwnScheduler)
            CreateJobSchedulerForProcessorCount(3);
        m_SavedCaps = GetGraphicsCaps();
        ConsoleCapture quiet;
        m_Device = CreateGfxDeviceGLES30();
        ASSERT_NE(m_Device, nullptr);
        SetGfxDevice(m_Device);
        m_Device->BeginFrame();
    }
    void TearDown() override
    {
        if (m_Device == nullptr)
            return;
        RenderersSkinnedMesh::TearDown();
        m_Device->EndFrame();
        SetGfxDevice(nullptr);
        VANTU_DELETE(m_Device, kMemGfxDevice);
        GetGraphicsCaps() = m_SavedCaps;
        if (m_OwnScheduler)
            DestroyJobScheduler();
    }
    static std::vector<float> ReadBack(VertexBuffer* buffer)
    {
        DataBufferGLES* data = static_cast<VertexBufferGLES*>(buffer)->GetDataBuffer();
        std::vector<float> floats(size_t(buffer->m_Size) / 4);
        gGles.glBindBuffer(GL_COPY_READ_BUFFER, data->GetName());
        const void* mapped = gGles.mapBufferRange(GL_COPY_READ_BUFFER, 0, GLsizeiptr(buffer->m_Size), GL_MAP_READ_BIT);
        EXPECT_NE(mapped, nullptr);
        if (mapped != nullptr)
            std::memcpy(floats.data(), mapped, floats.size() * 4);
        gGles.unmapBuffer(GL_COPY_READ_BUFFER);
        gGles.glBindBuffer(GL_COPY_READ_BUFFER, 0);
        return floats;
    }
    // The CPU deformation of the renderer as it stands, one float per entry.
    static std::vector<float> SkinOnCpu(SkinnedMeshRenderer& renderer)
    {
        SkinningInfo* record = SkinnedMeshRenderer::BuildSkinningRecord(renderer, kRecordOnly, nullptr);
        EXPECT_NE(record, nullptr);
        if (record == nullptr)
            return {};
        ApplyCpuSkinning(*record);
        const float* out = static_cast<const float*>(record->outVertices);
        std::vector<float> floats(out, out + size_t(record->outStride) * size_t(record->vertexCount) / 4);
        SkinningInfo::Release(record);
        return floats;
    }
    // The device normalises the skinned normal and tangent, the CPU keeps
    // their length: compare directions (vertices of position, normal and
    // tangent, ten floats).
    static std::vector<float> Directions(std::vector<float> floats)
    {
        for (size_t v = 0; v + 10 <= floats.size(); v += 10)
            for (size_t first : {size_t(3), size_t(6)})
            {
                float* d = &floats[v + first];
                const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                for (int k = 0; k < 3 && length > 0; ++k)
                    d[k] /= length;
            }
        return floats;
    }
    static void ExpectNear(const std::vector<float>& actual, const std::vector<float>& expected)
    {
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < actual.size(); ++i)
            EXPECT_NEAR(actual[i], expected[i], 1e-4) << "float " << i;
    }

    GfxDevice* m_Device = nullptr;
    GraphicsCaps m_SavedCaps;
    bool m_OwnScheduler = false;
};

TEST_F(RenderersSkinnedMeshGLES, DrawTimeSkinningWritesTheBufferOnCpuJobs)
{
    SkinnedMeshRenderer& renderer = MakeRenderer();
    renderer.OnAfterLoad(0);
    Mesh& mesh = MakeMesh(true, true, 2);
    renderer.SetMesh(&mesh);
    renderer.SetBones(MakeBones());
    renderer.WriteBlendShapeWeight(1, 60.0f);
    ASSERT_TRUE(SkinnedMeshRenderer::SkinNow(renderer));
    EXPECT_NE(renderer.GetPendingSkinHandle(), 0u);
    SkinnedMeshRenderer::FinishPendingSkin(renderer);
    EXPECT_EQ(renderer.GetPendingSkinHandle(), 0u);
    ExpectNear(ReadBack(renderer.GetSkinnedVertexBuffer()), SkinOnCpu(renderer));
}

TEST_F(RenderersSkinnedMeshGLES, PassSkinsOnTheGpuLikeTheCpuUnlessBlendShapesAreActive)
{
    if (!GetGraphicsCaps().hasGPUSkinning)
        GTEST_SKIP() << "no GPU skinning on this device";
    SkinnedMeshRenderer& renderer = MakeRenderer();
    renderer.OnAfterLoad(0);
    ASSERT_NE(renderer.GetPoseBuffer(), nullptr);
    Mesh& mesh = MakeMesh(true, true, 1);
    renderer.SetMesh(&mesh);
    renderer.SetBones(MakeBones());
    renderer.SetQuality(2);
    renderer.HandleBecameVisible();
    ASSERT_TRUE(renderer.IsInSkinnedList());

    SkinningInfo* gpu = SkinnedMeshRenderer::BuildSkinningRecord(
        renderer, SkinnedMeshRenderer::kSkinGPUAllowed | SkinnedMeshRenderer::kSkinNoVertexBuffer, nullptr);
    ASSERT_NE(gpu, nullptr);
    EXPECT_TRUE(gpu->deviceSkinning);
    SkinningInfo::Release(gpu);

    const GfxDeviceStats before = m_Device->GetFrameStats();
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(true, nullptr);
    EXPECT_EQ(renderer.GetPendingSkinHandle(), 0u) << "a GPU record leaves no CPU job";
    // The GPU skinning counts one call and its vertices.
    EXPECT_EQ(m_Device->GetFrameStats().drawCalls, before.drawCalls + 1);
    EXPECT_EQ(m_Device->GetFrameStats().vertices_, before.vertices_ + 4);
    ExpectNear(Directions(ReadBack(renderer.GetSkinnedVertexBuffer())), Directions(SkinOnCpu(renderer)));

    // An active blend shape keeps the renderer on the CPU.
    renderer.WriteBlendShapeWeight(0, 0.5f);
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(true, nullptr);
    EXPECT_NE(renderer.GetPendingSkinHandle(), 0u);
    SkinnedMeshRenderer::FinishPendingSkin(renderer);
    ExpectNear(ReadBack(renderer.GetSkinnedVertexBuffer()), SkinOnCpu(renderer));
}

// The player setting off: the pass skins every renderer on CPU jobs.
class CpuOnlySkinningSettings : public ISkinningSettings
{
public:
    int GetQualityBonesPerVertex() const override { return 2; }
    bool GetGPUSkinningEnabled() const override { return false; }
};

TEST_F(RenderersSkinnedMeshGLES, PassOverFiftyAnimatedRenderersWritesWhatTheirPosesGive)
{
    SkinBindingAnimation animation;
    ScopedModuleInterface<IAnimation> registered(&animation);
    CpuOnlySkinningSettings settings;
    ScopedModuleInterface<ISkinningSettings> cpuOnly(&settings);
    const SkinnedMeshRenderer::AnimatedSkinFunction savedHook = SkinnedMeshRenderer::AnimatedSkinHook;
    SkinnedMeshRenderer::AnimatedSkinHook = &SkinBindingAnimation::Pose;
    Mesh& mesh = MakeMesh(true, true, 1);
    std::vector<SkinnedMeshRenderer*> renderers;
    for (int i = 0; i < 50; ++i)
    {
        Vantu::GameObject* top = CreateGameObject("Top", "Transform", "Animator", nullptr);
        m_Objects.push_back(top->GetInstanceID());
        SkinnedMeshRenderer& renderer = MakeRenderer();
        renderer.GetGameObject()->GetTransform()->SetParent(top->GetTransform());
        renderer.SetMesh(&mesh);
        // Every other renderer also blends a shape.
        renderer.WriteBlendShapeWeight(0, i % 2 == 0 ? 0.0f : 40.0f);
        renderer.HandleBecameVisible();
        renderers.push_back(&renderer);
    }
    for (int frame = 0; frame < 3; ++frame)
    {
        SkinnedMeshRenderer::UpdateAllSkinnedMeshes(true, nullptr);
        for (SkinnedMeshRenderer* renderer : renderers)
            SkinnedMeshRenderer::FinishPendingSkin(*renderer);
    }
    for (int i : {0, 1, 49})
    {
        SCOPED_TRACE(i);
        ASSERT_NE(renderers[size_t(i)]->GetBoundAnimator(), nullptr);
        ExpectNear(ReadBack(renderers[size_t(i)]->GetSkinnedVertexBuffer()), SkinOnCpu(*renderers[size_t(i)]));
    }
    SyncJobFence(animation.fence);
    animation.fence.Clear();
    SkinnedMeshRenderer::AnimatedSkinHook = savedHook;
}

TEST_F(RenderersSkinnedMeshGLES, DestroyingARendererWhileItsJobWritesFinishesTheJobFirst)
{
    for (int round = 0; round < 8; ++round)
    {
        SkinnedMeshRenderer& renderer = MakeRenderer();
        Mesh& mesh = MakeMesh(true, true, 0);
        renderer.SetMesh(&mesh);
        renderer.SetBones(MakeBones());
        ASSERT_TRUE(SkinnedMeshRenderer::SkinNow(renderer));
        DestroyObjectHighLevel(renderer.GetGameObject());
    }
}
}  // namespace
