/*
 * Checks that legacy animation states are copied into fixed-size network records and back through
 * the provider interface. Apart from a check of the provider's lifetime, the tests build a rig
 * from clips, read or apply records through Provider(), then look at the raw record bytes or at
 * the states themselves. Buffers meant for reading start out as Stale() bytes, so whatever the
 * provider left alone can be told from what it wrote. The provider comes and goes with the legacy
 * manager, so it is looked up again on each use.
 */
#include <cstring>
#include <vector>

#include "Runtime/Animation/LegacyAnimationManager.h"
#include "Runtime/Animation/Tests/LegacyAnimationTestSupport.h"
#include "Runtime/Startup/IAnimationStateNetworkProvider.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
class AnimationNetworkState : public LegacyAnimationTest
{
protected:
    IAnimationStateNetworkProvider& Provider()
    {
        IAnimationStateNetworkProvider* provider = GetAnimationStateNetworkProvider();
        EXPECT_NE(provider, nullptr);
        return *provider;
    }
    // Records filled with a byte that no field of the provider writes.
    static std::vector<AnimationStateNetworkRecord> Stale(size_t count)
    {
        std::vector<AnimationStateNetworkRecord> records(count);
        // The record has to stay plain data, since the tests fill and compare it as raw bytes.
        std::memset(records.data(), 0xCD, count * sizeof(AnimationStateNetworkRecord));
        return records;
    }
};

TEST_F(AnimationNetworkState, TheProviderLivesWithTheLegacyManager)
{
    ASSERT_NE(GetAnimationStateNetworkProvider(), nullptr);
    // Destroying the manager must withdraw the provider and creating it must bring one back.
    // Creating it again also leaves a manager in place at the end, as there was at the start.
    DestroyLegacyAnimationManager();
    EXPECT_EQ(GetAnimationStateNetworkProvider(), nullptr);
    CreateLegacyAnimationManager();
    EXPECT_NE(GetAnimationStateNetworkProvider(), nullptr);
}

TEST_F(AnimationNetworkState, StatesRoundTripWithPaddingZeroedAndBuildTheirStatesFirst)
{
    // Both clips loop over one second, so a time of 3.5 tells the unwrapped time (3.5) from the
    // wrapped one (0.5).
    AnimationClip& walk = MakeClip("Walk", 1.0f, true, 2);
    AnimationClip& run = MakeClip("Run", 1.0f, true, 2);
    Animation& sender = MakeRig({&walk, &run});
    ASSERT_EQ(Provider().GetNetworkedAnimationStateCount(sender), 2);
    AnimationState& sentWalk = *sender.GetStateAtIndex(0);
    sentWalk.SetEnabled(true);
    sentWalk.SetWeight(0.25f);
    sentWalk.SetTime(3.5f);
    sender.GetStateAtIndex(1)->SetEnabled(false);
    sender.GetStateAtIndex(1)->SetWeight(0.75f);

    std::vector<AnimationStateNetworkRecord> records = Stale(2);
    Provider().GetNetworkedAnimationState(sender, records.data(), 2);
    // The flag byte and the three padding bytes after it are compared raw: 1 0 0 0 for the enabled
    // Walk, four zeroes for the disabled Run. Padding left unwritten would still read 0xCD. The
    // second record is expected at byte 12, which pins the layout to flag and padding 4, weight 4,
    // time 4.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(records.data());
    const uint8_t expectedWalk[4] = {1, 0, 0, 0};
    const uint8_t expectedRun[4] = {0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes, expectedWalk, 4), 0);
    EXPECT_EQ(std::memcmp(bytes + 12, expectedRun, 4), 0);
    EXPECT_FLOAT_EQ(records[0].weight, 0.25f);
    // The unwrapped time travels, not the wrapped one.
    EXPECT_FLOAT_EQ(records[0].time, 3.5f);
    EXPECT_FLOAT_EQ(records[1].weight, 0.75f);

    // The receiver's states were never built: the first call builds them.
    Animation& receiver = MakeRig({&walk, &run}, "Other(Hips(Spine(Head),Leg))");
    Provider().SetNetworkedAnimationState(receiver, records.data(), 2);
    ASSERT_EQ(receiver.GetStateCount(), 2);
    const AnimationState& gotWalk = *receiver.GetStateAtIndex(0);
    EXPECT_TRUE(gotWalk.GetEnabled());
    EXPECT_FLOAT_EQ(gotWalk.GetWeight(), 0.25f);
    EXPECT_DOUBLE_EQ(gotWalk.GetTime(), 3.5);
    // The wrapped time follows from the state's one-second loop.
    EXPECT_FLOAT_EQ(gotWalk.GetWrappedTime(), 0.5f);
    EXPECT_FALSE(receiver.GetStateAtIndex(1)->GetEnabled());
    EXPECT_FLOAT_EQ(receiver.GetStateAtIndex(1)->GetWeight(), 0.75f);
}

TEST_F(AnimationNetworkState, CountsAreClampedToTheStatesAndNonPositiveOnesDoNothing)
{
    AnimationClip& walk = MakeClip("Walk");
    AnimationClip& run = MakeClip("Run");
    Animation& animation = MakeRig({&walk, &run});
    animation.GetStateAtIndex(0)->SetWeight(0.5f);

    // Five records are offered for two states: 0 and 1 are written, while 2 to 4 must still match
    // a fresh Stale(3).
    std::vector<AnimationStateNetworkRecord> records = Stale(5);
    Provider().GetNetworkedAnimationState(animation, records.data(), 5);
    EXPECT_FLOAT_EQ(records[0].weight, 0.5f);
    const std::vector<AnimationStateNetworkRecord> stale = Stale(3);
    EXPECT_EQ(std::memcmp(&records[2], stale.data(), 3 * sizeof(AnimationStateNetworkRecord)), 0);

    // A peer claiming more states than ours applies only ours.
    std::vector<AnimationStateNetworkRecord> incoming(5);
    for (AnimationStateNetworkRecord& record : incoming)
        record = AnimationStateNetworkRecord{1, {0, 0, 0}, 0.125f, 0.5f};
    Provider().SetNetworkedAnimationState(animation, incoming.data(), 5);
    EXPECT_FLOAT_EQ(animation.GetStateAtIndex(1)->GetWeight(), 0.125f);

    // Both directions are tried with a usable pointer, so only the count can stop them. A count of
    // 0 or -3 taken as real would show as changed 0xCD bytes, or as a weight of 0 in place of the
    // 0.125 applied above.
    for (int32_t count : {0, -3})
    {
        std::vector<AnimationStateNetworkRecord> untouched = Stale(1);
        Provider().GetNetworkedAnimationState(animation, untouched.data(), count);
        EXPECT_EQ(std::memcmp(untouched.data(), Stale(1).data(), sizeof(AnimationStateNetworkRecord)), 0);
        const AnimationStateNetworkRecord zero{0, {0, 0, 0}, 0.0f, 0.0f};
        Provider().SetNetworkedAnimationState(animation, &zero, count);
        EXPECT_FLOAT_EQ(animation.GetStateAtIndex(0)->GetWeight(), 0.125f) << count;
    }
    // Without states a count of zero comes back and nothing is read.
    Animation& empty = MakeRig({}, "Empty");
    EXPECT_EQ(Provider().GetNetworkedAnimationStateCount(empty), 0);
    Provider().SetNetworkedAnimationState(empty, incoming.data(), 5);
}

TEST_F(AnimationNetworkState, ADisabledStateIsReanchoredAndAFadeGoesOnFromTheReceivedWeight)
{
    AnimationClip& walk = MakeClip("Walk", 4.0f, true, 2);
    Animation& animation = MakeRig({&walk});
    AnimationState& state = *animation.GetStateAtIndex(0);
    state.SetEnabled(false);
    const double now = Advance(7.0);
    // The record enables the state at time 0.5, so an update 0.25 seconds later must give 0.75.
    // Counting the seven disabled seconds as well would land far beyond that.
    const AnimationStateNetworkRecord record{1, {0, 0, 0}, 0.8f, 0.5f};
    Provider().SetNetworkedAnimationState(animation, &record, 1);
    EXPECT_DOUBLE_EQ(state.GetTime(), 0.5);
    // The clock starts from the moment the record arrived, not from when
    // the state stopped.
    state.UpdateAnimationState(animation, now + 0.25);
    EXPECT_NEAR(state.GetTime(), 0.75, 1e-6);

    state.SetWeight(1.0f);
    state.SetupFade(false, 0.0f, 1.0f);
    // The fade runs from 1 to 0 over one second, so the weight falls by 1 per second. The record
    // replaces the current weight with 0.6 but keeps the fade and its target; between the updates
    // at now + 0.25 and now + 0.5 the weight drops by 0.25, to 0.35.
    const AnimationStateNetworkRecord fading{1, {0, 0, 0}, 0.6f, 0.75f};
    Provider().SetNetworkedAnimationState(animation, &fading, 1);
    EXPECT_TRUE(state.IsFading());
    EXPECT_FLOAT_EQ(state.GetFadeTarget(), 0.0f);
    state.UpdateAnimationState(animation, now + 0.5);
    EXPECT_NEAR(state.GetWeight(), 0.35f, 1e-5);
}
}  // namespace
