/*
 * Checks the avatar passes on a humanoid built in code, from the pose to the written-out skeleton.
 * The tests wrap avatars in harnesses, fill their human poses with repeatable values, run the
 * passes through RunBatch or by direct calls, and compare poses, flags or global node transforms.
 * Those that use RunBatch hold a ScopedScheduler, since the batch runs as jobs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/AnimationRuntime/AvatarPassBatch.h"
#include "Runtime/AnimationRuntime/ControllerWorkspace.h"
#include "Runtime/AnimationRuntime/Tests/AnimationRuntimeHumanBodySupport.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/TestAllocators.h"

using namespace Kinemot;
using namespace Kinemot::memory;

namespace
{
// Compares x, y and z; w is left out because these vectors are positions.
void ExpectNear3(const float4& a, const float4& b, float tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Stricter than comparing values: 0 and -0 differ, and padding bytes count too. It suits checks
// that nothing was written at all.
template <class T>
bool SameBytes(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

bool SamePoses(const SkeletonPose& a, const SkeletonPose& b)
{
    // The counts are compared first, so memcmp never reads past the shorter pose.
    return a.m_Count == b.m_Count && std::memcmp(a.m_X.Get(), b.m_X.Get(), sizeof(xform) * a.m_Count) == 0;
}

// Keeps a job scheduler alive for a scope. Declare it before the harnesses, so that it is
// destroyed after them.
class ScopedScheduler
{
public:
    explicit ScopedScheduler(int32_t processors) { CreateJobSchedulerForProcessorCount(processors); }
    ~ScopedScheduler() { DestroyJobScheduler(); }
};

xform Transform(const float4& t, const float4& q)
{
    xform x;
    x.t = t;
    x.q = q;
    return x;
}

void Animate(HumanPose& pose, float amount)
{
    // Gives neighbouring muscles different values within plus or minus amount, the same on each
    // call. With amount 0.3, muscle 0 gets 0.3 * sin(0.2), about 0.06. The root below does not
    // depend on amount.
    for (int i = 0; i < kBodyMuscleCount; ++i)
        pose.m_DoFArray[i] = amount * std::sin(0.9f * (float)i + 0.2f);
    pose.m_RootX = Transform({0.1f, 1.0f, 0.05f, 0}, TestAxisAngle(0, 1, 0.2f, 0.3f));
}

// Runs the batch over harnesses.
void RunBatch(std::vector<AvatarHarness*> harnesses, AvatarIKCallback callback = nullptr, void* userData = nullptr)
{
    // A harness's place in the list is the animator index the callback receives, so a callback
    // that looks harnesses up by index needs its own list in the same order.
    std::vector<AvatarEvaluationSet> sets(harnesses.size());
    for (size_t i = 0; i < harnesses.size(); ++i)
        sets[i].m_Records = &harnesses[i]->Records();
    EvaluateAvatarPasses(sets.data(), (uint32_t)sets.size(), callback, userData);
}

// The global transform of avatar node n from the written-out pose.
const xform& GlobalNode(AvatarHarness& harness, uint32_t n)
{
    return harness.Output().m_X[n];
}
}  // namespace

TEST(AnimationRuntimeAvatarPasses, GenericAvatarsAndAnimatorsWithoutControllerAreLeftAlone)
{
    ScopedScheduler scheduler(2);
    ChainedAllocator allocator(1 << 16);
    AvatarConstant* humanoid = BuildHumanBody(allocator);
    struct Case
    {
        const char* name;
        const AvatarConstant* avatar;
        std::vector<bool> layers;
    };
    // Each case lacks one of the two things the passes need: the first has layers but no humanoid
    // avatar, the second a humanoid avatar but no layers.
    const Case cases[] = {{"generic", nullptr, {false, true}}, {"no controller", humanoid, {}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AvatarHarness harness(c.avatar, c.layers, true);
        ASSERT_TRUE(harness.Bound());
        AnimatorRecords& r = harness.Records();
        std::vector<unsigned char> memoryBefore(sizeof(AvatarMemory));
        // Snapshots the struct's own bytes, so a write to any of its fields shows up in the
        // comparison below.
        std::memcpy(memoryBefore.data(), r.m_AvatarMemory, sizeof(AvatarMemory));
        HumanPose poseBefore;
        if (r.m_AvatarOutput->m_HumanPoseOutput != nullptr)
        {
            Animate(harness.PoseB(), 0.3f);
            poseBefore = harness.PoseB();
        }
        AvatarEvaluationSet set;
        set.m_Records = &r;
        // Called directly and not through the batch, so each function has to notice by itself that
        // there is nothing to do.
        AvatarPassHumanPose(set);
        AvatarEvaluateIK(*r.m_AvatarConstant, *r.m_AvatarInput, *r.m_AvatarOutput, *r.m_AvatarMemory,
                         *r.m_AvatarWorkspace, r.m_ControllerConstant, true);
        EXPECT_EQ(std::memcmp(memoryBefore.data(), r.m_AvatarMemory, sizeof(AvatarMemory)), 0);
        if (r.m_AvatarOutput->m_HumanPoseOutput != nullptr)
        {
            EXPECT_TRUE(SameBytes(poseBefore, harness.PoseB()));
        }
    }
}

TEST(AnimationRuntimeAvatarPasses, AnAvatarMissingARequiredBoneIsEvaluatedAsGeneric)
{
    ScopedScheduler scheduler(2);
    struct Case
    {
        int32_t dropBone;
        const char* message;
    };
    // The last case drops no bone. It is the control: the same avatar must then be evaluated as a
    // humanoid and log nothing.
    const Case cases[] = {
        {kLeftFoot, "its human skeleton has no LeftFoot"}, {kSpine, "its human skeleton has no Spine"}, {-1, nullptr}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.dropBone);
        ChainedAllocator allocator(1 << 16);
        HumanBodyOptions options;
        options.dropBone = c.dropBone;
        AvatarConstant* avatar = BuildHumanBody(allocator, options);
        // Must exist before the harness, because the message is logged while the harness is set up
        // and not when the batch runs.
        ConsoleCapture console;
        AvatarHarness harness(avatar, {false}, false);
        ASSERT_TRUE(harness.Bound());
        if (c.message == nullptr)
        {
            EXPECT_TRUE(harness.Records().m_AvatarWorkspace->m_HumanoidEvaluation);
            EXPECT_EQ(console.Text(), "");
            continue;
        }
        EXPECT_NE(console.Text().find(std::string("The humanoid avatar is animated as a generic avatar: ") + c.message),
                  std::string::npos)
            << console.Text();
        Animate(harness.PoseA(), 0.4f);
        // The humanoid passes would rewrite this pose, so finding the same bytes after the batch
        // shows that they were skipped.
        harness.PoseB() = harness.PoseA();
        HumanPose before = harness.PoseB();
        RunBatch({&harness});
        EXPECT_TRUE(SameBytes(before, harness.PoseB()));
        // Written out as a generic avatar: node 0 is the animator.
        EXPECT_TRUE(harness.Records().m_AvatarMemory->m_SkeletonPoseOutputReady);
    }
    // The hips must be node 1 under the root.
    ChainedAllocator allocator(1 << 16);
    AvatarConstant* avatar = BuildHumanBody(allocator);
    // Spoils the index by hand and asks the check directly; it returns its reason as text, so no
    // harness is needed.
    avatar->m_Human->m_HumanBoneIndex[kHips] = 2;
    EXPECT_EQ(CheckHumanoidAvatar(*avatar), "its hips are not node 1 under the root node 0");
}

// The hips hang under the avatar node that carries the human root, so the
// written-out body follows the animator wherever it goes.
TEST(AnimationRuntimeAvatarPasses, MovingTheAnimatorMovesTheWholeBody)
{
    ScopedScheduler scheduler(3);
    ChainedAllocator allocator(1 << 16);
    AvatarConstant* avatar = BuildHumanBody(allocator);
    // Combines an offset on all three axes with a turn about a tilted axis, so composing in the
    // wrong order gives visibly different positions.
    const xform moved = Transform({2, 0.5f, -1, 0}, TestAxisAngle(0.1f, 1, 0, 0.9f));
    AvatarHarness still(avatar, {false}, false);
    AvatarHarness moving(avatar, {false}, false, moved);
    for (AvatarHarness* h : {&still, &moving})
    {
        Animate(h->PoseA(), 0.3f);
        h->PoseB() = h->PoseA();
    }
    RunBatch({&still, &moving});
    const uint32_t count = still.Output().m_Count;
    for (uint32_t n = 0; n < count; ++n)
    {
        SCOPED_TRACE(n);
        const xform expected = math::Compose(moved, GlobalNode(still, n));
        ExpectNear3(GlobalNode(moving, n).t, expected.t, 2e-4f);
        // q and -q are the same rotation, so the absolute dot product is compared with 1.
        EXPECT_NEAR(std::fabs(math::Dot(GlobalNode(moving, n).q, expected.q)), 1.0f, 1e-4f);
    }
    // The human nodes' body frame sits on the pose's body transform, which
    // pass 1 put in the animator's space.
    const Human& human = *avatar->m_Human;
    for (AvatarHarness* h : {&still, &moving})
    {
        SkeletonPose* global = BuildSkeletonPose(human.m_Skeleton.Get(), allocator);
        // Gathers the human skeleton out of the avatar's pose: the index array gives, for human
        // node n, the avatar node that carries it. HumanComputeBodyX can then work the body
        // transform out again from the final nodes.
        for (uint32_t n = 0; n < global->m_Count; ++n)
            global->m_X[n] = GlobalNode(*h, (uint32_t)avatar->m_HumanSkeletonIndexArray[n]);
        ExpectNear3(HumanComputeBodyX(human, *global).t, h->PoseB().m_RootX.t, 2e-4f);
    }
    // The animator's transform is applied exactly once to the root: leaving it out or applying it
    // twice would both fail here.
    ExpectNear3(moving.PoseB().m_RootX.t, math::Compose(moved, still.PoseB().m_RootX).t, 1e-5f);
}

namespace
{
struct GoalSetter
{
    std::vector<AvatarHarness*> harnesses;
    float4 handGoal;
    std::vector<uint32_t> calls;
    static void Set(void* userData, uint32_t animator, uint32_t layer)
    {
        GoalSetter& self = *(GoalSetter*)userData;
        // Packs both indices into one number, so animator 1 on layer 0 records 10 and animator 0
        // on layer 1 records 1. The vector has no lock, so the calls must come one at a time.
        self.calls.push_back(animator * 10 + layer);
        HumanGoal& goal = self.harnesses[animator]->PoseB().m_GoalArray[2];
        goal.m_X.t = self.handGoal;
        goal.m_WeightT = 1;
    }
};
}  // namespace

// A goal set from the IK callback is solved in the same frame, each weight
// lasts one solve, and the hints are refreshed on the first run only.
TEST(AnimationRuntimeAvatarPasses, IKCallbackGoalsAreSolvedOnceAndWeightsReset)
{
    ScopedScheduler scheduler(3);
    ChainedAllocator allocator(1 << 16);
    AvatarConstant* avatar = BuildHumanBody(allocator);
    // The flags say, layer by layer, which ones have an IK pass: layer 1 here, layer 0 for the
    // next two. The generic animator has such a layer too, so only its missing humanoid avatar can
    // keep the callback away.
    AvatarHarness ik(avatar, {false, true}, false);
    AvatarHarness plain(avatar, {true}, true);
    AvatarHarness generic(nullptr, {true}, false);
    for (AvatarHarness* h : {&ik, &plain})
    {
        Animate(h->PoseA(), 0.2f);
        h->PoseB() = h->PoseA();
    }
    // The goal position is a placeholder until the unsolved pose is known, and it must be set
    // before the batch that uses the callback.
    GoalSetter setter{{&ik, &plain, &generic}, {0, 0, 0, 0}, {}};
    // The hand's goal, in the space the avatar skeleton is posed in: near
    // the left hand of the unsolved pose.
    const int32_t hand = avatar->m_HumanSkeletonIndexArray[avatar->m_Human->m_HumanBoneIndex[kLeftHand]];
    // A twin with the same pose and no IK layer shows where the hand and elbow lie without a
    // solve, for the goal below and for the hint check at the end.
    AvatarHarness unsolved(avatar, {false}, false);
    Animate(unsolved.PoseA(), 0.2f);
    unsolved.PoseB() = unsolved.PoseA();
    RunBatch({&unsolved});
    setter.handGoal = math::Add(GlobalNode(unsolved, (uint32_t)hand).t, float4{0.15f, 0.1f, 0.1f, 0});
    RunBatch({&ik, &plain, &generic}, GoalSetter::Set, &setter);
    // Layer 1 of the first animator and layer 0 of the second; never the
    // generic one.
    EXPECT_EQ(setter.calls, (std::vector<uint32_t>{10, 1}));

    EXPECT_LT(math::Length(math::Sub(GlobalNode(ik, (uint32_t)hand).t, setter.handGoal)), 1e-3f);
    for (AvatarHarness* h : {&ik, &plain})
    {
        const HumanPose& pose = h->PoseB();
        for (const HumanGoal& goal : pose.m_GoalArray)
        {
            EXPECT_EQ(goal.m_WeightT, 0.0f);
            EXPECT_EQ(goal.m_WeightR, 0.0f);
            EXPECT_EQ(goal.m_HintWeightT, 0.0f);
        }
        EXPECT_TRUE(SameBytes(pose.m_LookAtWeight, float4{0, 0, 0, 0}));
        const ControllerWorkspace& flags = *h->Records().m_AvatarWorkspace->m_ControllerWorkspace;
        EXPECT_FALSE(flags.m_IKPending);
        EXPECT_FALSE(flags.m_WriteOutPending);
        EXPECT_FALSE(flags.m_FirstIKPass);
    }
    // The hint of the left hand's goal was taken on the first run, before
    // the callback moved the hand: it is the elbow of the unsolved pose.
    ExpectNear3(ik.PoseB().m_GoalArray[2].m_HintT, unsolved.PoseB().m_GoalArray[2].m_HintT, 1e-6f);
}

TEST(AnimationRuntimeAvatarPasses, FeetIKKeepsThePoseFeetWithFullWeight)
{
    ChainedAllocator allocator(1 << 16);
    AvatarConstant* avatar = BuildHumanBody(allocator);
    // With spacing 0 the expected shift vanishes and the foot goal must equal the pose's own foot;
    // 0.1 then tests the shift alone.
    for (float spacing : {0.0f, 0.1f})
    {
        SCOPED_TRACE(spacing);
        avatar->m_Human->m_FeetSpacing = spacing;
        AvatarHarness harness(avatar, {false}, true);
        AnimatorRecords& r = harness.Records();
        Animate(harness.PoseA(), 0.3f);
        harness.PoseB() = harness.PoseA();
        r.m_AvatarWorkspace->m_IKOnFeet = false;
        AvatarEvaluateHumanPose(*r.m_AvatarConstant, *r.m_AvatarInput, *r.m_AvatarOutput, *r.m_AvatarMemory,
                                *r.m_AvatarWorkspace, r.m_ControllerConstant);
        // A copy, because the second evaluation writes to the same goal. The pose is also put back
        // to PoseA before that run, so both evaluations start from equal input.
        const HumanGoal left = harness.PoseB().m_GoalArray[0];
        EXPECT_EQ(left.m_WeightT, 0.0f);
        harness.PoseB() = harness.PoseA();
        r.m_AvatarWorkspace->m_IKOnFeet = true;
        AvatarEvaluateHumanPose(*r.m_AvatarConstant, *r.m_AvatarInput, *r.m_AvatarOutput, *r.m_AvatarMemory,
                                *r.m_AvatarWorkspace, r.m_ControllerConstant);
        const HumanGoal& feet = harness.PoseB().m_GoalArray[0];
        EXPECT_EQ(feet.m_WeightT, 1.0f);
        EXPECT_EQ(feet.m_WeightR, 1.0f);
        // The left foot moves by the spacing along its own negative z axis, and clearing y keeps
        // its height. For an unrotated foot and spacing 0.1 the shift is (0, 0, -0.1).
        float4 side = math::Rotate(left.m_X.q, float4{0, 0, -spacing, 0});
        side.y = 0;
        ExpectNear3(feet.m_X.t, math::Add(left.m_X.t, side), 1e-6f);
    }
}

// Each job touches only its animator: one worker or several give the same
// bytes, and no pass allocates from the animator's records.
TEST(AnimationRuntimeAvatarPasses, ResultsDoNotDependOnWorkersAndNothingIsAllocated)
{
    // Lives outside the loop, as the avatar and the copied results are needed after each round's
    // harnesses are gone.
    ChainedAllocator allocator(1 << 20);
    HumanBodyOptions options;
    options.hands = true;
    AvatarConstant* avatar = BuildHumanBody(allocator, options);
    std::vector<SkeletonPose*> results;
    for (int32_t processors : {1, 4})
    {
        ScopedScheduler scheduler(processors);
        RecordingAllocator recording;
        std::vector<std::unique_ptr<AvatarHarness>> harnesses;
        std::vector<AvatarHarness*> list;
        // The six animators differ in IK layers, position, pose and weighted goal, and numbers 0
        // and 3 have feet IK. A job that touched another animator's data would therefore be likely
        // to change the result.
        for (int i = 0; i < 6; ++i)
        {
            harnesses.emplace_back(new AvatarHarness(avatar, {i % 2 == 0, true}, false,
                                                     Transform({(float)i, 0, 0, 0}, TestAxisAngle(0, 1, 0, 0.2f * i)),
                                                     recording.Label()));
            AvatarHarness& h = *harnesses.back();
            Animate(h.PoseA(), 0.1f * (float)i);
            h.PoseB() = h.PoseA();
            h.PoseB().m_LookAtPosition = {1, 1.6f, 2, 0};
            h.PoseB().m_LookAtWeight = {0.5f, 0.3f, 0.8f, 1};
            h.PoseB().m_GoalArray[i % 4].m_WeightT = 0.7f;
            h.Records().m_AvatarWorkspace->m_IKOnFeet = i % 3 == 0;
            list.push_back(&h);
        }
        // Counted after the harnesses are built, so only requests made by the two batches under
        // this label can raise the number.
        const size_t requests = recording.Requests().size();
        RunBatch(list);
        // The second run covers the path after the first one, where the hints are no longer
        // refreshed and the goal weights are already spent.
        RunBatch(list);
        EXPECT_EQ(recording.Requests().size(), requests);
        const uint32_t nodes = list[0]->Output().m_Count;
        SkeletonPose* copy = CreateSkeletonPose((uint32_t)list.size() * nodes, allocator);
        // Packs all poses into one, with node n of animator i at i * nodes + n. With 20 nodes,
        // node 3 of animator 2 lands at 43.
        for (size_t i = 0; i < list.size(); ++i)
            for (uint32_t n = 0; n < nodes; ++n)
                copy->m_X[(uint32_t)i * nodes + n] = list[i]->Output().m_X[n];
        results.push_back(copy);
        harnesses.clear();
    }
    // Compares bytes with no tolerance: one processor and four must agree to the last bit.
    EXPECT_TRUE(SamePoses(*results[0], *results[1]));
}
