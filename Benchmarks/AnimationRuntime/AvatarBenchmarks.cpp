// The avatar evaluation's hot paths against what a user would write instead:
// whole-pose composition with glm, muscle-to-rotation conversion with the
// library's trigonometry, and an avatar read against a copy of its bytes (a
// bound).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <vector>

#include "Runtime/AnimationRuntime/AvatarConstant.h"
#include "Runtime/AnimationRuntime/BlobTransfer.h"
#include "Runtime/AnimationRuntime/HumanPose.h"
#include "Runtime/AnimationRuntime/SkeletonPose.h"
#include "Runtime/Files/CacheReaderBase.h"
#include "Runtime/Files/CacheWriterBase.h"
#include "Runtime/Serialize/TransferFunctions.h"

using namespace Kinemot;

namespace
{
// Builds skeletons, poses, a human and a whole avatar from simple formulas, so that both sides of
// a comparison get identical input, and prepares them before the timed loops. Pose composition and
// muscle conversion each run the engine's function and a scalar or glm version over the same
// nodes. For the stream read, an avatar is first written with the engine's writer and regrouped
// into contiguous blocks; the read benchmark then rebuilds and validates it in each iteration,
// while the bound only copies the bytes. Objects made through an allocator are used only while
// that allocator is alive.
const uint32_t kPoseNodeCount = 100;
const uint32_t kAvatarNodeCount = 200;
// The root, the 24 body bones and 15 phalanges per hand.
const uint32_t kHumanNodeCount = 1 + kHumanBoneCount + 2 * kHandBoneCount;

// The axis must have unit length for the result to be a unit quaternion; FillPose's (0.6, 0, 0.8)
// does, as 0.36 + 0.64 = 1.
float4 AxisAngle(float x, float y, float z, float angle)
{
    float s = std::sin(angle * 0.5f);
    return {x * s, y * s, z * s, std::cos(angle * 0.5f)};
}

// A branching skeleton: each node hangs from one of the few nodes before it.
Skeleton* BuildSkeleton(uint32_t count, memory::Allocator& allocator)
{
    Skeleton* skeleton = CreateSkeleton(count, count, allocator);
    for (uint32_t i = 0; i < count; ++i)
    {
        // The parent always has a lower index than its child, which lets a single forward pass
        // compute global poses. Nodes 1 to 3 form a chain; after that 4 and 5 both hang from node
        // 2, and 6 from node 5.
        skeleton->m_Node[i].m_ParentId = i == 0 ? -1 : (int32_t)(i - 1 - i % 3 * (i > 3));
        // There is one axes entry per node, under the node's own index, so BuildHuman can fill the
        // axes by node number.
        skeleton->m_Node[i].m_AxesId = (int32_t)i;
        // Multiplying by an odd number modulo 2^32 maps different inputs to different results, so
        // no two nodes share an id.
        skeleton->m_ID[i] = 0x9e3779b9u * (i + 1);
    }
    return skeleton;
}

void FillPose(SkeletonPose& pose)
{
    for (uint32_t i = 0; i < pose.m_Count; ++i)
    {
        float f = (float)i;
        pose.m_X[i].t = {0.1f + 0.01f * f, 0.2f, -0.05f * f, 0};
        pose.m_X[i].q = AxisAngle(0.6f, 0.0f, 0.8f, 0.03f * f + 0.1f);
        pose.m_X[i].s = {1.0f + 0.001f * f, 1.0f, 0.999f, 1};
    }
}

// --- SkeletonPoseComputeGlobal --------------------------------------------

struct GlmXform
{
    glm::vec3 t;
    glm::quat q;
    glm::vec3 s;
};

// Node 0 is copied as it is, so count must be at least 1, and parents[0], which is -1, is never
// read. The loop needs parents stored before their children. Keeping the function out of line
// stops the compiler from merging its work into the benchmark loop.
__attribute__((noinline)) void GlmComputeGlobal(const int32_t* parents, const GlmXform* local, GlmXform* global,
                                                uint32_t count)
{
    global[0] = local[0];
    for (uint32_t i = 1; i < count; ++i)
    {
        const GlmXform& p = global[parents[i]];
        const GlmXform& l = local[i];
        GlmXform& g = global[i];
        // The child's offset is scaled by the parent, then rotated, then moved.
        g.t = p.t + p.q * (p.s * l.t);
        // Normalizing at each level keeps rounding errors from building up along a long chain.
        g.q = glm::normalize(p.q * l.q);
        // Scales multiply axis by axis, so the shear that a rotated non-uniform scale would cause
        // isn't represented.
        g.s = p.s * l.s;
    }
}

void SkeletonPoseComputeGlobal_Ours(benchmark::State& state)
{
    memory::ChainedAllocator allocator(1 << 16);
    Skeleton* skeleton = BuildSkeleton(kPoseNodeCount, allocator);
    SkeletonPose* local = CreateSkeletonPose(kPoseNodeCount, allocator);
    SkeletonPose* global = CreateSkeletonPose(kPoseNodeCount, allocator);
    FillPose(*local);
    for (auto _ : state)
    {
        SkeletonPoseComputeGlobal(*skeleton, *local, *global);
        benchmark::DoNotOptimize(global->m_X.Get());
        benchmark::ClobberMemory();
    }
}

void SkeletonPoseComputeGlobal_Peer(benchmark::State& state)
{
    memory::ChainedAllocator allocator(1 << 16);
    Skeleton* skeleton = BuildSkeleton(kPoseNodeCount, allocator);
    SkeletonPose* pose = CreateSkeletonPose(kPoseNodeCount, allocator);
    FillPose(*pose);
    std::vector<int32_t> parents(kPoseNodeCount);
    std::vector<GlmXform> local(kPoseNodeCount), global(kPoseNodeCount);
    // The engine's pose is converted to glm's types ahead of the timed loop, so only the
    // composition is measured.
    for (uint32_t i = 0; i < kPoseNodeCount; ++i)
    {
        const xform& x = pose->m_X[i];
        parents[i] = skeleton->m_Node[i].m_ParentId;
        local[i] = {glm::vec3(x.t.x, x.t.y, x.t.z), glm::quat(x.q.w, x.q.x, x.q.y, x.q.z),
                    glm::vec3(x.s.x, x.s.y, x.s.z)};
    }
    for (auto _ : state)
    {
        GlmComputeGlobal(parents.data(), local.data(), global.data(), kPoseNodeCount);
        benchmark::DoNotOptimize(global.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(SkeletonPoseComputeGlobal_Ours);
BENCHMARK(SkeletonPoseComputeGlobal_Peer);

// --- HumanPoseToSkeletonRotations -----------------------------------------

// Node 0 is a root above the hips; node 1 + b is body bone b; the hands'
// phalanges follow. Axes types 0-2 on the body, 3 on the fingers.
Human* BuildHuman(memory::Allocator& allocator)
{
    Skeleton* skeleton = BuildSkeleton(kHumanNodeCount, allocator);
    for (uint32_t i = 0; i < kHumanNodeCount; ++i)
    {
        Axes& axes = skeleton->m_AxesArray[i];
        float a = 0.05f * (float)i;
        axes.m_PreQ = AxisAngle(1, 0, 0, a);
        axes.m_PostQ = AxisAngle(0, 1, 0, -a);
        // The y sign alternates from node to node, so both outcomes of the sign test in the
        // conversion occur.
        axes.m_Sgn = {1, i % 2 ? -1.0f : 1.0f, 1, 1};
        // Each minimum is negative and each maximum positive, so MuscleToAngle scales by the limit
        // on either side of zero.
        axes.m_Limit.m_Min = {-0.7f, -0.5f, -0.9f, 0};
        axes.m_Limit.m_Max = {1.2f, 0.8f, 1.0f, 0};
        axes.m_Type = i > kHumanBoneCount ? 3 : i % 3;
    }
    Human* human = allocator.Construct<Human>();
    human->m_Skeleton.Set(skeleton);
    SkeletonPose* pose = CreateSkeletonPose(kHumanNodeCount, allocator);
    FillPose(*pose);
    human->m_SkeletonPose.Set(pose);
    for (int32_t b = 0; b < kHumanBoneCount; ++b)
        human->m_HumanBoneIndex[b] = 1 + b;
    Hand* hands[2] = {allocator.Construct<Hand>(), allocator.Construct<Hand>()};
    // The left hand takes nodes 25 to 39 and the right hand 40 to 54: for h = 1 and k = 0 the
    // index is 1 + 24 + 15 = 40.
    for (int32_t h = 0; h < 2; ++h)
        for (int32_t k = 0; k < kHandBoneCount; ++k)
            hands[h]->m_HandBoneIndex[k] = 1 + kHumanBoneCount + h * kHandBoneCount + k;
    human->m_LeftHand.Set(hands[0]);
    human->m_RightHand.Set(hands[1]);
    human->m_HasLeftHand = human->m_HasRightHand = true;
    return human;
}

void FillHumanPose(HumanPose& pose)
{
    // Values stay within 0.9 of zero for the body, 0.8 for the left hand and 0.6 for the right, so
    // no muscle goes past its limit.
    for (int i = 0; i < kBodyMuscleCount; ++i)
        pose.m_DoFArray[i] = std::sin(0.7f * (float)i) * 0.9f;
    for (int i = 0; i < kHandMuscleCount; ++i)
    {
        pose.m_LeftHandPose.m_DoFArray[i] = std::cos(0.3f * (float)i) * 0.8f;
        pose.m_RightHandPose.m_DoFArray[i] = -std::sin(0.4f * (float)i) * 0.6f;
    }
}

// The peer: the same conversion as plain scalar code, with the library's
// tangent for the half-angles and its sine and cosine for the Euler axes.
struct Quat
{
    float x, y, z, w;
};

// The Hamilton product: the result applies b first and then a.
inline Quat Mul(const Quat& a, const Quat& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// A zero quaternion would divide by zero. The callers avoid that: the tangent forms have w = 1 and
// so a length of at least 1, and the final product is made of unit quaternions.
inline Quat Normalize(const Quat& q)
{
    float r = 1.0f / std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x * r, q.y * r, q.z * r, q.w * r};
}

inline float MuscleToAngle(float v, float lower, float upper)
{
    if (v < 0)
        return lower < 0 ? v * -lower : lower > 0 ? v : 0.0f;
    return upper > 0 ? v * upper : upper < 0 ? v : 0.0f;
}

void PeerMusclesToRotation(const Skeleton& skeleton, SkeletonPose& local, const float m[3], int32_t node)
{
    const Axes& axes = skeleton.m_AxesArray[skeleton.m_Node[node].m_AxesId];
    Quat u;
    // Finger axes take the three values as radians directly, without limits or signs. In the
    // product below x turns first, then y, then z.
    if (axes.m_Type == 3)
    {
        Quat qx{std::sin(0.5f * m[0]), 0, 0, std::cos(0.5f * m[0])};
        Quat qy{0, std::sin(0.5f * m[1]), 0, std::cos(0.5f * m[1])};
        Quat qz{0, 0, std::sin(0.5f * m[2]), std::cos(0.5f * m[2])};
        u = Mul(Mul(qz, qy), qx);
    }
    else
    {
        // Indexing from x relies on x, y and z lying next to each other as floats.
        const float* lower = &axes.m_Limit.m_Min.x;
        const float* upper = &axes.m_Limit.m_Max.x;
        const float* sign = &axes.m_Sgn.x;
        float t[3];
        for (int k = 0; k < 3; ++k)
        {
            float half = 0.5f * MuscleToAngle(m[k], lower[k], upper[k]);
            // (tan(a/2), 0, 0, 1), once normalized, is a rotation by a about x, so the tangents
            // can be combined before a single normalization. The tangent grows without bound as
            // the half-angle nears a quarter turn; here the largest angle is 0.9 * 1.2 = 1.08, a
            // half-angle of 0.54.
            t[k] = std::tan(half) * (sign[k] < 0 ? -1.0f : 1.0f);
        }
        // Type 1 is the product of the yz part and the x part, so the x twist is applied first;
        // type 2 is the reverse product, with the twist last. The cross terms t[0] * t[2] and t[0]
        // * t[1] change sign between the two. The remaining case puts the three tangents into one
        // quaternion without ordering them.
        if (axes.m_Type == 1)
            u = Normalize({t[0], t[1] + t[0] * t[2], t[2] - t[0] * t[1], 1});
        else if (axes.m_Type == 2)
            u = Normalize({t[0], t[1] - t[0] * t[2], t[2] + t[0] * t[1], 1});
        else
            u = Normalize({t[0], t[1], t[2], 1});
    }
    const float4& p = axes.m_PreQ;
    const float4& q = axes.m_PostQ;
    // The joint rotation goes between the pre-rotation and the inverse of the post-rotation;
    // negating x, y and z inverts a unit quaternion.
    Quat r = Normalize(Mul(Mul({p.x, p.y, p.z, p.w}, u), {-q.x, -q.y, -q.z, q.w}));
    local.m_X[node].q = {r.x, r.y, r.z, r.w};
}

__attribute__((noinline)) void PeerHumanPoseToSkeletonRotations(const Human& human, const HumanPose& pose,
                                                                SkeletonPose& local)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    // Bone 0, the hips, is skipped, so its node in the local pose isn't written.
    for (int32_t b = 1; b < kHumanBoneCount; ++b)
    {
        int32_t node = human.m_HumanBoneIndex[b];
        if (node < 0)
            continue;
        float m[3];
        for (int k = 0; k < 3; ++k)
        {
            // The table lists a bone's muscles in the order z, y, x, so the column is reversed to
            // fill m as x, y, z. A negative entry means that the axis has no muscle and stays at
            // zero.
            int32_t muscle = BoneMuscleTable[b][2 - k];
            m[k] = muscle < 0 ? 0.0f : pose.m_DoFArray[muscle];
        }
        PeerMusclesToRotation(skeleton, local, m, node);
    }
    const Hand* hands[2] = {human.m_HasLeftHand ? human.m_LeftHand.Get() : nullptr,
                            human.m_HasRightHand ? human.m_RightHand.Get() : nullptr};
    const HandPose* handPoses[2] = {&pose.m_LeftHandPose, &pose.m_RightHandPose};
    for (int h = 0; h < 2; ++h)
    {
        if (hands[h] == nullptr)
            continue;
        for (int f = 0; f < 5; ++f)
            for (int p = 0; p < 3; ++p)
            {
                int32_t node = hands[h]->m_HandBoneIndex[3 * f + p];
                if (node < 0)
                    continue;
                const float* dof = handPoses[h]->m_DoFArray;
                // A finger has four values for three phalanges: the first phalanx uses 4f for z
                // and 4f + 1 for y, and the other two bend about z only. Finger 2, phalanx 1 sits
                // at bone slot 7 and reads value 10.
                float m[3] = {0, p == 0 ? dof[4 * f + 1] : 0.0f, dof[4 * f + (p == 0 ? 0 : p + 1)]};
                PeerMusclesToRotation(skeleton, local, m, node);
            }
    }
}

// Both sides convert the same pose into the same human skeleton.
template <void (*Convert)(const Human&, const HumanPose&, SkeletonPose&)>
void RunHumanPoseConversion(benchmark::State& state)
{
    // The conversion is a template argument, so both benchmarks share this setup and loop and
    // differ only in the function called.
    memory::ChainedAllocator allocator(1 << 16);
    Human* human = BuildHuman(allocator);
    SkeletonPose* local = CreateSkeletonPose(kHumanNodeCount, allocator);
    HumanPose pose;
    FillHumanPose(pose);
    for (auto _ : state)
    {
        Convert(*human, pose, *local);
        benchmark::DoNotOptimize(local->m_X.Get());
        benchmark::ClobberMemory();
    }
}

void HumanPoseToSkeletonRotations_Ours(benchmark::State& state)
{
    RunHumanPoseConversion<HumanPoseToSkeletonRotations>(state);
}

void HumanPoseToSkeletonRotations_Peer(benchmark::State& state)
{
    RunHumanPoseConversion<PeerHumanPoseToSkeletonRotations>(state);
}

BENCHMARK(HumanPoseToSkeletonRotations_Ours);
BENCHMARK(HumanPoseToSkeletonRotations_Peer);

// --- Avatar stream read ---------------------------------------------------

// A 200-node avatar skeleton whose first 55 nodes form the human skeleton,
// written with the engine's own writer into one contiguous stream.
struct AvatarStream
{
    static const uint64_t kBlockSize = 1 << 16;
    // The cacher reads through the pointers in blocks, which point into bytes, so neither vector
    // may change size after the constructor.
    std::vector<uint8_t> bytes;
    std::vector<uint8_t*> blocks;
    std::unique_ptr<MemoryCacherReadBlocks> cacher;
    uint64_t size = 0;

    AvatarStream()
    {
        memory::ChainedAllocator allocator(1 << 16);
        Skeleton* skeleton = BuildSkeleton(kAvatarNodeCount, allocator);
        SkeletonPose* pose = CreateSkeletonPose(kAvatarNodeCount, allocator);
        FillPose(*pose);
        SkeletonPose* defaultPose = CreateSkeletonPose(kAvatarNodeCount, allocator);
        FillPose(*defaultPose);
        Human* human = BuildHuman(allocator);
        for (uint32_t i = 0; i < kHumanNodeCount; ++i)
            human->m_Skeleton->m_ID[i] = skeleton->m_ID[i];
        AvatarConstant* avatar =
            BuildAvatarConstant(skeleton, pose, defaultPose, human, nullptr, -1, xform(), allocator);

        BlockMemoryCacheWriter writer(kMemTempAlloc);
        StreamWriteTransfer transfer(0);
        transfer.GetCachedWriter().Init(&writer);
        BlobTransferContext context(allocator);
        TransferBlobRecord(transfer, context, *avatar, "m_Avatar");
        size = transfer.GetCachedWriter().GetPosition();
        transfer.GetCachedWriter().Complete();
        // Rounds up to whole blocks and always leaves room past the end: 70000 bytes take two
        // blocks, and exactly 65536 also take two.
        bytes.resize(((size + kBlockSize) / kBlockSize) * kBlockSize);
        // The writer keeps its output in blocks of its own size, so it is read back with that size
        // and copied into one contiguous buffer.
        MemoryCacherReadBlocks source(writer.GetBlocks(), size, BlockMemoryCacheWriter::kBlockSize);
        source.DirectRead(bytes.data(), 0, size);
        for (size_t i = 0; i < bytes.size(); i += kBlockSize)
            blocks.push_back(bytes.data() + i);
        cacher.reset(new MemoryCacherReadBlocks(blocks.data(), size, kBlockSize));
    }
};

// As the avatar asset reads it: one reserved block, a fresh constant, the
// stream read, then the validation every read avatar goes through.
void AvatarStreamRead_Ours(benchmark::State& state)
{
    AvatarStream stream;
    memory::ChainedAllocator allocator(4096);
    for (auto _ : state)
    {
        // This frees the avatar of the previous iteration, so an avatar is valid only until the
        // next pass. Releasing and reserving are timed as part of the read.
        allocator.ReleaseAll();
        allocator.Reserve(stream.size * 2);
        AvatarConstant* avatar = allocator.Construct<AvatarConstant>();
        StreamReadTransfer transfer(0, kMemTempAlloc);
        transfer.GetCachedReader().Init(stream.cacher.get(), 0, stream.size);
        BlobTransferContext context(allocator);
        TransferBlobRecord(transfer, context, *avatar, "m_Avatar");
        transfer.GetCachedReader().End();
        // Damage reported during the transfer is taken first, and only an avatar that transferred
        // without it is validated.
        const char* damage = context.IsDamaged() ? context.damage : ValidateAvatarConstant(*avatar);
        if (damage != nullptr)
        {
            // SkipWithError only marks the run as failed; the loop has to be left explicitly.
            state.SkipWithError(damage);
            break;
        }
        benchmark::DoNotOptimize(avatar);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)stream.size);
}

// A copy of the stream's bytes is a lower bound, not a peer: a read also lays
// each array out in a fresh blob, points every offset at it and checks every
// index and count the avatar holds, and no library reads this layout.
void AvatarStreamRead_Bound(benchmark::State& state)
{
    AvatarStream stream;
    std::vector<uint8_t> copy(stream.size);
    for (auto _ : state)
    {
        // Only the stream's own size is copied, not the padding up to the block boundary, so both
        // benchmarks report throughput over the same number of bytes.
        std::memcpy(copy.data(), stream.bytes.data(), stream.size);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)stream.size);
}

BENCHMARK(AvatarStreamRead_Ours);
BENCHMARK(AvatarStreamRead_Bound);
}  // namespace
