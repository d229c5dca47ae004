/*
 * Checks how bone matrices for skinning are written from an animated pose. Pose and Job own the
 * arrays that a skeleton pose and a job record point into, so the tests at the top can call
 * WriteAnimatedSkinMatrices directly and compare its output with matrices composed by hand. A
 * further test goes through ComputeAnimatedSkinMatrices, which also takes over the job's memory
 * and a mesh reference. The last one runs the animation module's start and clean-up callbacks and
 * looks at the hook they set on SkinnedMeshRenderer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimatedSkinMatrices.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/AnimationRuntime/AvatarConstant.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/VectorKernels.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mesh/SharedMeshData.h"
#include "Runtime/Modules/EngineModuleRegistry.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
using Kinemot::xform;

// A global pose of a few nodes, owned by the test.
struct Pose
{
    // The pose points into the nodes vector, so a copy of a Pose would still refer to the storage
    // of the one it was copied from.
    explicit Pose(std::vector<xform> nodes) : nodes(std::move(nodes))
    {
        // The qualifier matters: the plain name is the parameter, which the move has left empty,
        // and would give a count of 0.
        pose.m_Count = uint32_t(this->nodes.size());
        pose.m_X.Set(this->nodes.data());
    }
    std::vector<xform> nodes;
    Kinemot::SkeletonPose pose;
};

xform Node(const Vector3f& t, const Quaternionf& q = Quaternionf::Identity(), const Vector3f& s = Vector3f(1, 1, 1))
{
    xform x;
    x.t = {t.x, t.y, t.z, 0};
    x.q = {q.x, q.y, q.z, q.w};
    x.s = {s.x, s.y, s.z, 1};
    return x;
}

Matrix4x4f TRS(const Vector3f& t, const Quaternionf& q, const Vector3f& s)
{
    Matrix4x4f m;
    return m.SetTRS(t, q, s);
}

// Compares element by element with an absolute tolerance of 1e-5, since the expected matrices are
// composed by a different route and differ by rounding.
void ExpectMatrix(const Matrix4x4f& actual, const Matrix4x4f& expected, const std::string& what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << " element " << i;
}

Matrix4x4f Identity()
{
    Matrix4x4f m;
    return m.SetIdentity();
}

// Owns the bone indices and the output matrices that its record points into, so it has to outlive
// the call and must not be copied. The record's bone count is the number of indices; the size of
// the skeleton comes from the pose instead.
struct Job
{
    Job(std::vector<uint16_t> indices, int32_t root, MeshSharedData* mesh = nullptr)
        : bones(std::move(indices)), output(bones.size())
    {
        // A stale value in every output shows a bone the hook skipped.
        for (Matrix4x4f& m : output)
            for (int i = 0; i < 16; ++i)
                m[i] = 99.0f;
        record = AnimatedSkinMatricesJob{nullptr, bones.data(), root, int32_t(bones.size()), mesh, output.data()};
    }
    // Declared before output, whose size is read from it during construction.
    std::vector<uint16_t> bones;
    std::vector<Matrix4x4f> output;
    AnimatedSkinMatricesJob record;
};

// The angles are in radians; 1.5707964 is a quarter turn.
const Quaternionf kQuarterAboutY = EulerToQuaternion(Vector3f(0, 1.5707964f, 0));
const Quaternionf kQuarterAboutZ = EulerToQuaternion(Vector3f(0, 0, 1.5707964f));

TEST(AnimationSkinMatrices, WithoutMeshDataTheOutputsAreTheBonesGlobalMatrices)
{
    Pose pose({Node(Vector3f(1, 0, 0)), Node(Vector3f(2, 3, 4), kQuarterAboutY, Vector3f(2, 2, 2)),
               // A rotation of twice unit length is normalised.
               Node(Vector3f(0, 1, 0), kQuarterAboutZ * 2.0f)});
    // The indices are out of order on purpose of the check: output i must take node bones[i], so
    // output 0 is node 1 and output 2 is node 0. Writing the nodes in their own order would fail.
    Job job({1, 2, 0}, 0);
    WriteAnimatedSkinMatrices(&pose.pose, job.record);
    ExpectMatrix(job.output[0], TRS(Vector3f(2, 3, 4), kQuarterAboutY, Vector3f(2, 2, 2)), "bone 0");
    ExpectMatrix(job.output[1], TRS(Vector3f(0, 1, 0), kQuarterAboutZ, Vector3f(1, 1, 1)), "bone 1");
    ExpectMatrix(job.output[2], TRS(Vector3f(1, 0, 0), Quaternionf::Identity(), Vector3f(1, 1, 1)), "bone 2");
}

// The expected matrix is inverse(root without scale) * bone * bind pose. Bind poses go by the
// bone's place in the job and not by its node, which is why the second job names node 2 twice with
// different bind poses.
TEST(AnimationSkinMatrices, BindPosesApplyRelativeToTheUnscaledRoot)
{
    MeshSharedData* mesh = VANTU_NEW(MeshSharedData, kMemVertexData);
    const Matrix4x4f bind = TRS(Vector3f(0, -1, 0), Quaternionf::Identity(), Vector3f(1, 1, 1));
    mesh->GetBindPoses().push_back(Identity());
    mesh->GetBindPoses().push_back(bind);
    mesh->GetBindPoses().push_back(Identity());

    // A bone at the root's place under an identity bind pose is the
    // identity, whatever the root's scale.
    Pose shifted({Node(Vector3f(1, 0, 0), Quaternionf::Identity(), Vector3f(3, 3, 3)), Node(Vector3f(1, 0, 0))});
    // The job has one bone while the mesh has three bind poses; the surplus ones are not used.
    Job atRoot({1}, 0, mesh);
    WriteAnimatedSkinMatrices(&shifted.pose, atRoot.record);
    ExpectMatrix(atRoot.output[0], Identity(), "bone at the root");

    const Quaternionf rootRotation = kQuarterAboutZ;
    Pose turned({Node(Vector3f(1, 2, 3), rootRotation, Vector3f(5, 5, 5)), Node(Vector3f(1, 2, 3), rootRotation),
                 Node(Vector3f(0, 0, 1), kQuarterAboutY, Vector3f(2, 2, 2))});
    Job job({1, 2, 2}, 0, mesh);
    WriteAnimatedSkinMatrices(&turned.pose, job.record);
    const Quaternionf inverse = Conjugate(rootRotation);
    // The inverse of a rotation and translation without scale: the conjugate rotation, and the
    // negated position turned by it. Here (-1, -2, -3) turned back a quarter about z gives (-2, 1,
    // -3). The root's scale of 5 is left out, as the code under test must do.
    const Matrix4x4f rootInverse = TRS(RotateVector(inverse, Vector3f(-1, -2, -3)), inverse, Vector3f(1, 1, 1));
    // Node 1 has the root's position and rotation, so the root inverse cancels it; a result scaled
    // by 1/5 would mean that the root's scale had leaked in.
    ExpectMatrix(job.output[0], Identity(), "bone 0");
    Matrix4x4f expected, rootBone;
    MultiplyMatrices4x4(rootInverse, TRS(Vector3f(0, 0, 1), kQuarterAboutY, Vector3f(2, 2, 2)), rootBone);
    // The bind pose is the right-hand factor, so it acts on a vertex before the bone does.
    // Swapping the factors gives another matrix, because the bone turns and scales.
    MultiplyMatrices4x4(rootBone, bind, expected);
    ExpectMatrix(job.output[1], expected, "bone 1 with its bind pose");
    ExpectMatrix(job.output[2], rootBone, "bone 2");
    // Writing the matrices leaves the reference count alone, so the test drops the reference it
    // got on creation.
    mesh->Release(kMemVertexData);
}

TEST(AnimationSkinMatrices, IndicesOutsideTheSkeletonAndFewBindPosesStayInBounds)
{
    Pose pose({Node(Vector3f(1, 0, 0)), Node(Vector3f(0, 2, 0))});
    // Bone 1 names node 7 of 2, the root node 9.
    Job job({1, 7, 1}, 9);
    WriteAnimatedSkinMatrices(&pose.pose, job.record);
    ExpectMatrix(job.output[0], TRS(Vector3f(0, 2, 0), Quaternionf::Identity(), Vector3f(1, 1, 1)), "bone 0");
    ExpectMatrix(job.output[1], Identity(), "bone outside the skeleton");

    // One bind pose for three bones: the others stay global, and a root
    // outside the skeleton applies no offset.
    MeshSharedData* mesh = VANTU_NEW(MeshSharedData, kMemVertexData);
    mesh->GetBindPoses().push_back(TRS(Vector3f(0, 0, 5), Quaternionf::Identity(), Vector3f(1, 1, 1)));
    // The root index is signed, and -1 is out of range just as 9 is. Bone 0 combines node 1 at (0,
    // 2, 0) with its bind pose at (0, 0, 5) into (0, 2, 5); bone 2 has no bind pose and stays at
    // (0, 2, 0).
    Job bound({1, 1, 1}, -1, mesh);
    WriteAnimatedSkinMatrices(&pose.pose, bound.record);
    ExpectMatrix(bound.output[0], TRS(Vector3f(0, 2, 5), Quaternionf::Identity(), Vector3f(1, 1, 1)), "bound bone");
    ExpectMatrix(bound.output[2], TRS(Vector3f(0, 2, 0), Quaternionf::Identity(), Vector3f(1, 1, 1)), "unbound");
    mesh->Release(kMemVertexData);
}

TEST(AnimationSkinMatrices, WithoutAPoseEveryOutputIsTheIdentityAndNoBindPoseApplies)
{
    MeshSharedData* mesh = VANTU_NEW(MeshSharedData, kMemVertexData);
    // Anything but the identity, so that a bind pose applied by mistake shows up as a shift of 4
    // along x.
    const Matrix4x4f moved = TRS(Vector3f(4, 0, 0), Quaternionf::Identity(), Vector3f(1, 1, 1));
    mesh->GetBindPoses().push_back(moved);
    mesh->GetBindPoses().push_back(moved);
    Job job({0, 1}, 0, mesh);
    WriteAnimatedSkinMatrices(nullptr, job.record);
    ExpectMatrix(job.output[0], Identity(), "bone 0");
    ExpectMatrix(job.output[1], Identity(), "bone 1");
    mesh->Release(kMemVertexData);
}

TEST(AnimationSkinMatrices, TheHookReportsAMissingPoseAndReleasesTheMeshAndTheJob)
{
    EnsureEngineClassesInitialized();
    Animator* animator = MakeLiveObject<Animator>();
    MeshSharedData* mesh = VANTU_NEW(MeshSharedData, kMemVertexData);
    mesh->GetBindPoses().push_back(TRS(Vector3f(4, 0, 0), Quaternionf::Identity(), Vector3f(1, 1, 1)));
    // The renderer's reference, which the hook gives back.
    mesh->AddRef();
    uint16_t bone = 0;
    Matrix4x4f output;
    output[0] = 99.0f;
    // Allocated from the heap under the job label because the hook frees it, so the test must not
    // touch the job after the call. The bone index and the output are locals and stay the test's
    // own.
    auto* job = static_cast<AnimatedSkinMatricesJob*>(VANTU_MALLOC(kMemTempJobAlloc, sizeof(AnimatedSkinMatricesJob)));
    *job = AnimatedSkinMatricesJob{animator, &bone, 0, 1, mesh, &output};

    LogEntryRecorder log;
    ComputeAnimatedSkinMatrices(job);
    // Fatal on failure, because the next lines read entry 0.
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].text, "no animated pose. thread failure.\n");
    // The mode is a set of bits, so the error bits are masked out before the comparison.
    EXPECT_EQ(log.Entries()[0].mode & kLogModeError, kLogModeError);
    ExpectMatrix(output, Identity(), "output");
    // The count was 2 after AddRef; the hook gave back one.
    EXPECT_EQ(mesh->GetRefCount(), 1);
    mesh->Release(kMemVertexData);
    DestroySingleObject(animator);
}
}  // namespace

// The animation module's registration function.
void RegisterModule_Animation();

// The module's start sets the skinned meshes' hook and its stop clears it:
// a renderer skinned after the module went must not call into it.
TEST(AnimationSkinMatrices, TheModuleSetsTheHookAtStartAndClearsItAtCleanUp)
{
    // The module's callbacks alone, in a table of their own for the test.
    EngineModuleCallbacks& table = GetEngineModuleCallbacks();
    const EngineModuleCallbacks saved = table;
    table = EngineModuleCallbacks{};
    RegisterModule_Animation();
    const EngineModuleCallbacks animation = table;
    // Restored before the assertions, since a failing ASSERT leaves the test at once and would
    // leave the global table replaced.
    table = saved;
    // Slot 0 is the module's own callback because registration started from an emptied table.
    ASSERT_NE(animation.initialize[0], nullptr);
    ASSERT_NE(animation.cleanup[0], nullptr);

    // Remembered before the callbacks run, because clean-up clears the interface and the hook
    // whether or not the module was running before.
    const bool started = GetAnimationInterface() != nullptr;
    const SkinnedMeshRenderer::AnimatedSkinFunction hook = SkinnedMeshRenderer::AnimatedSkinHook;
    EngineModuleCallbacks scratch{};
    animation.initialize[0](&scratch);
    EXPECT_EQ(SkinnedMeshRenderer::AnimatedSkinHook, &ComputeAnimatedSkinMatrices);
    EXPECT_NE(GetAnimationInterface(), nullptr);
    animation.cleanup[0](&scratch);
    EXPECT_EQ(SkinnedMeshRenderer::AnimatedSkinHook, nullptr);
    EXPECT_EQ(GetAnimationInterface(), nullptr);
    // Left as it was found.
    if (started)
        animation.initialize[0](&scratch);
    // Comes after the possible restart, which sets the hook itself and would overwrite the saved
    // value.
    SkinnedMeshRenderer::AnimatedSkinHook = hook;
}
