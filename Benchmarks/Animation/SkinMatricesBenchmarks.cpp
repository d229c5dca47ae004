// Skin matrices of 60 bones from a global pose with bind poses applied
// relative to the root, against the same matrices composed with glm and
// multiplied by the bind poses.
#include <benchmark/benchmark.h>

#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <vector>

#include "Runtime/Animation/AnimatedSkinMatrices.h"
#include "Runtime/AnimationRuntime/AvatarConstant.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mesh/SharedMeshData.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"

namespace
{
// Fills one static fixture with a global pose and bind poses, held both in the engine's types and
// in glm's, and times two ways of turning them into skin matrices. Node 0 is the root and nodes 1
// to 60 are the bones. The engine call takes the pose and a prepared job, while the peer works
// from the same nodes and bone indices and writes to its own output.
constexpr int kBones = 60;

struct SkinFixture
{
    SkinFixture() : nodes(kBones + 1), bones(kBones), output(kBones), peerBind(kBones), peerOutput(kBones)
    {
        for (int i = 0; i <= kBones; ++i)
        {
            const float a = 0.05f * float(i);
            // Not quite unit, as blended poses are.
            const float half = 0.5f * a;
            nodes[size_t(i)].t = {float(i) * 0.1f, 1.0f + 0.01f * float(i), -0.2f * a, 0};
            nodes[size_t(i)].q = {0, std::sin(half) * 1.001f, 0, std::cos(half) * 1.001f};
            nodes[size_t(i)].s = {1, 1 + 0.001f * float(i), 1, 1};
        }
        pose.m_Count = uint32_t(nodes.size());
        // The pose and the job below point into the fixture's vectors, so these must not be
        // resized, nor the fixture copied, once the constructor has run.
        pose.m_X.Set(nodes.data());
        // The mesh is allocated under the same memory label that the destructor passes to Release.
        mesh = VANTU_NEW(MeshSharedData, kMemVertexData);
        for (int i = 0; i < kBones; ++i)
        {
            bones[size_t(i)] = uint16_t(i + 1);
            Matrix4x4f bind;
            bind.SetTRS(Vector3f(0, -0.1f * float(i), 0), Quaternionf::Identity(), Vector3f(1, 1, 1));
            mesh->GetBindPoses().push_back(bind);
            peerBind[size_t(i)] = glm::translate(glm::mat4(1.0f), glm::vec3(0, -0.1f * float(i), 0));
        }
        job = AnimatedSkinMatricesJob{nullptr, bones.data(), 0, kBones, mesh, output.data()};
    }
    ~SkinFixture() { mesh->Release(kMemVertexData); }
    std::vector<Kinemot::xform> nodes;
    Kinemot::SkeletonPose pose;
    std::vector<uint16_t> bones;
    std::vector<Matrix4x4f> output;
    MeshSharedData* mesh = nullptr;
    AnimatedSkinMatricesJob job{};
    std::vector<glm::mat4> peerBind;
    std::vector<glm::mat4> peerOutput;
};

SkinFixture& Fixture()
{
    static SkinFixture fixture;
    return fixture;
}

glm::quat GlmRotation(const Kinemot::float4& q)
{
    // The pose's quaternions are 0.1% too long, which would scale the matrix, so they are
    // normalized first. glm's constructor takes w before x, y and z.
    return glm::normalize(glm::quat(q.w, q.x, q.y, q.z));
}

void SkinMatrices_Ours(benchmark::State& state)
{
    SkinFixture& fixture = Fixture();
    for (auto _ : state)
    {
        WriteAnimatedSkinMatrices(&fixture.pose, fixture.job);
        benchmark::DoNotOptimize(fixture.output.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(SkinMatrices_Ours);

void SkinMatrices_Peer(benchmark::State& state)
{
    SkinFixture& fixture = Fixture();
    for (auto _ : state)
    {
        const Kinemot::xform& root = fixture.nodes[0];
        // The conjugate equals the inverse only for a unit quaternion, which GlmRotation ensures.
        const glm::quat inverse = glm::conjugate(GlmRotation(root.q));
        // Inverting "rotate, then translate" gives the inverse rotation and a translation of -t
        // turned by it. The root's scale is left out, which is exact here because node 0 has a
        // scale of 1.
        const glm::mat4 rootInverse =
            glm::translate(glm::mat4(1.0f), inverse * -glm::vec3(root.t.x, root.t.y, root.t.z)) *
            glm::mat4_cast(inverse);
        for (int i = 0; i < kBones; ++i)
        {
            const Kinemot::xform& node = fixture.nodes[fixture.bones[size_t(i)]];
            const glm::mat4 global =
                glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(node.t.x, node.t.y, node.t.z)) *
                               glm::mat4_cast(GlmRotation(node.q)),
                           glm::vec3(node.s.x, node.s.y, node.s.z));
            // Read from the right: bind pose first, then the bone's global transform, then into
            // the root's space.
            fixture.peerOutput[size_t(i)] = rootInverse * global * fixture.peerBind[size_t(i)];
        }
        benchmark::DoNotOptimize(fixture.peerOutput.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(SkinMatrices_Peer);
}  // namespace
