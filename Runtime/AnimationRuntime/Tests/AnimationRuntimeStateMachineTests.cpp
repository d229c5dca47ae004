/*
 * Drives the controller's state machine frame by frame and checks which state it is in, which
 * transition runs and how far. Tables of cases call the exit time and condition checks directly;
 * the other tests describe a small controller, build a harness around it, set parameters and step
 * it. Two records are read back: the memory, which persists between frames, and the workspace,
 * which holds the evaluated blocks of the current and next state. Triggers have to be set before
 * the step that should see them, and a transition that uses one clears it. Some tests patch the
 * built constants to reach indexes that the description would not produce.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/AnimationRuntime/Tests/AnimationRuntimeControllerSupport.h"

using namespace Kinemot;

namespace
{
// The small numbers are parameter ids and the hundreds are state ids. They only need to be
// distinct, and the gap leaves room for the path hash used in the play request test, the id plus
// 2.
enum
{
    kGo = 1,
    kCut = 2,
    kFlag = 3,
    kSpeed = 4,
    kCount = 5,
    kStateA = 100,
    kStateB = 200,
    kStateC = 300,
};

// Times count loops of the state, so 1.1 is a tenth into the second loop. The remainder has a
// meaning only when the transition passes.
struct ExitCase
{
    float exitTime, previous, current;
    bool passes;
    float remainder;
};

class AnimationRuntimeExitTime : public testing::TestWithParam<ExitCase>
{
};

TEST_P(AnimationRuntimeExitTime, PassesOnTheCrossingOnly)
{
    const ExitCase& c = GetParam();
    TransitionConstant transition;
    transition.m_HasExitTime = true;
    transition.m_ExitTime = c.exitTime;
    TransitionTest test;
    test.m_PreviousTime = c.previous;
    test.m_CurrentTime = c.current;
    TransitionResult result;
    // There are no conditions on this transition, so no parameter values are handed in.
    CheckTransition(transition, test, nullptr, result);
    EXPECT_EQ(result.m_Passed, c.passes);
    if (c.passes)
    {
        EXPECT_NEAR(result.m_Remainder, c.remainder, 1e-5f);
    }
}

// An exit time below 1 comes round in every loop: from 1.7 to 2.1 the crossing is at 1.75, which
// leaves 0.35. One above 1 counts once and is neither repeated nor wrapped: 3.4 to 3.6 would
// otherwise cross 3.5, and 0.4 to 0.6 would cross 0.5.
INSTANTIATE_TEST_SUITE_P(AnimationRuntimeExitTimes, AnimationRuntimeExitTime,
                         testing::Values(ExitCase{0.75f, 0.7f, 1.1f, true, 0.35f},  // crosses while looping
                                         ExitCase{0.75f, 0.5f, 0.74f, false, 0},    // stays below
                                         ExitCase{0.75f, 0.5f, 0.75f, true, 0},     // lands on it
                                         ExitCase{0.75f, 1.7f, 2.1f, true, 0.35f},  // any later loop
                                         ExitCase{0.75f, 0.8f, 0.95f, false, 0},    // already past
                                         ExitCase{0.75f, 0.8f, 0.8f, false, 0},     // a paused frame
                                         ExitCase{2.5f, 2.4f, 2.6f, true, 0.1f},    // beyond one loop
                                         ExitCase{2.5f, 3.4f, 3.6f, false, 0},      // never again later
                                         ExitCase{2.5f, 0.4f, 0.6f, false, 0}));

// The mode is a plain number, so values outside the known modes can be tried too. The threshold is
// a float even for integer parameters.
struct ConditionCase
{
    uint32_t mode, id;
    float threshold;
    bool expected;
};

class AnimationRuntimeCondition : public testing::TestWithParam<ConditionCase>
{
};

TEST_P(AnimationRuntimeCondition, FollowsModeAndParameterType)
{
    // One parameter of each type, with the defaults serving as the tested values: speed 2.5, count
    // 3, flag set, trigger unset. The condition is evaluated without stepping the controller.
    ControllerHarness harness(
        SingleLayer({ClipState(kStateA, 0)}, {Parameter(kSpeed, kFloatType, 2.5f), Parameter(kCount, kIntType, 3),
                                              Parameter(kFlag, kBoolType, 1), Parameter(kGo, kTriggerType, 0)}));
    ASSERT_TRUE(harness.Bound());
    ConditionConstant condition;
    condition.m_ConditionMode = GetParam().mode;
    condition.m_EventID = GetParam().id;
    condition.m_EventThreshold = GetParam().threshold;
    EXPECT_EQ(EvaluateCondition(condition, harness.Constant().m_Values.Get(), harness.Values()), GetParam().expected);
}

// A mode that does not suit the parameter's type is false, as are unknown modes and ids.
// Comparisons are strict, so count 3 is not less than 3. The threshold is not rounded for an
// integer: 3 is greater than 2.5, which would fail if 2.5 became 3.
INSTANTIATE_TEST_SUITE_P(
    AnimationRuntimeConditions, AnimationRuntimeCondition,
    testing::Values(ConditionCase{kConditionIf, kFlag, 0, true}, ConditionCase{kConditionIfNot, kFlag, 0, false},
                    ConditionCase{kConditionIf, kGo, 0, false}, ConditionCase{kConditionIfNot, kGo, 0, true},
                    ConditionCase{kConditionIf, kSpeed, 0, false},  // If on a float
                    ConditionCase{kConditionGreater, kSpeed, 2, true}, ConditionCase{kConditionLess, kSpeed, 2, false},
                    ConditionCase{kConditionGreater, kCount, 2.5f, true},
                    ConditionCase{kConditionLess, kCount, 3, false}, ConditionCase{kConditionEquals, kCount, 3, true},
                    ConditionCase{kConditionNotEqual, kCount, 3, false},
                    ConditionCase{kConditionNotEqual, kCount, 4, true},
                    ConditionCase{kConditionEquals, kSpeed, 2.5f, false},  // Equals on a float
                    ConditionCase{kConditionGreater, kFlag, 0, false},     // Greater on a bool
                    ConditionCase{5, kCount, 3, false}, ConditionCase{0, kFlag, 0, false},
                    ConditionCase{kConditionIf, 99, 0, false}));  // missing parameter

TEST(AnimationRuntimeStateMachine, ExitTimeStartsTheNextStateAtTheRemainder)
{
    StateDescription a = ClipState(kStateA, 0);
    // Goes to state index 1 with no conditions and a duration of 0.5, leaving the exit time as the
    // sole trigger.
    TransitionDescription toB = TransitionTo(1, {}, 0.5f);
    toB.hasExitTime = true;
    toB.exitTime = 0.75f;
    a.transitions.push_back(toB);
    ControllerHarness harness(SingleLayer({a, ClipState(kStateB, 1)}), {1, 1});
    ASSERT_TRUE(harness.Bound());
    harness.Step(0.7f);
    EXPECT_FALSE(harness.Memory().m_InTransition);
    // Takes the state from 0.7 to 1.1. With clips of length 1, seconds and loops are the same
    // number, and 1.1 - 0.75 = 0.35 is left over.
    harness.Step(0.4f);
    // Held by reference, so the checks after later steps see the updated memory.
    StateMachineMemory& memory = harness.Memory();
    ASSERT_TRUE(memory.m_InTransition);
    EXPECT_FALSE(memory.m_InInterruptedTransition);
    EXPECT_FALSE(harness.Workspace().m_Interrupted);
    EXPECT_EQ(memory.m_NextStateIndex, 1u);
    EXPECT_EQ(memory.m_TransitionIndex, 0);
    EXPECT_EQ(memory.m_TransitionSourceStateIndex, 0);
    // The start is recorded as the exit time itself and not as the 1.1 at which the frame ended.
    EXPECT_FLOAT_EQ(memory.m_TransitionStartTime, 0.75f);
    // The 0.35 past the exit time runs on in the next state and in the
    // transition of 0.5.
    EXPECT_NEAR(harness.Workspace().m_NextBlock.m_Time, 0.35f, 1e-5f);
    // Progress is a fraction of the duration: 0.35 / 0.5 = 0.7.
    EXPECT_NEAR(memory.m_TransitionTime, 0.7f, 1e-5f);
    EXPECT_NEAR(harness.Workspace().m_NextWeight, 0.7f, 1e-5f);
    EXPECT_EQ(harness.Workspace().m_NextBlock.m_ID, (uint32_t)kStateB);
    EXPECT_EQ(harness.Workspace().m_NextBlock.m_MessageFlags, 25u);
    // Adds 0.2 / 0.5 = 0.4 to the 0.7, which passes 1 and completes the transition. B becomes
    // current, A is kept as the exit state and the next weight stays at 1.
    harness.Step(0.2f);
    EXPECT_FALSE(memory.m_InTransition);
    EXPECT_EQ(memory.m_CurrentStateIndex, 1u);
    EXPECT_EQ(memory.m_ExitStateIndex, 0u);
    EXPECT_EQ(harness.Workspace().m_CurrentBlock.m_MessageFlags, 26u);
    EXPECT_FLOAT_EQ(harness.Workspace().m_NextWeight, 1.0f);
}

// No duration is given, so the transition starts and ends within one step. Afterwards its index is
// back at -1 and the memory no longer shows that it ran, apart from the new current state.
TEST(AnimationRuntimeStateMachine, ZeroDurationCompletesInTheFrameItStarts)
{
    StateDescription a = ClipState(kStateA, 0);
    a.transitions.push_back(TransitionTo(1, {Condition(kConditionIf, kFlag)}));
    ControllerHarness harness(SingleLayer({a, ClipState(kStateB, 1)}, {Parameter(kFlag, kBoolType, 1)}), {1, 1});
    harness.Step(0.1f);
    EXPECT_EQ(harness.Memory().m_CurrentStateIndex, 1u);
    EXPECT_FALSE(harness.Memory().m_InTransition);
    EXPECT_EQ(harness.Memory().m_TransitionIndex, -1);
}

TEST(AnimationRuntimeStateMachine, TriggersAreConsumedOnlyByATransitionThatUsesThem)
{
    StateDescription a = ClipState(kStateA, 0);
    // Both conditions have to hold. The duration of 10 keeps the transition running, so the checks
    // after the second step see it in progress.
    a.transitions.push_back(TransitionTo(1, {Condition(kConditionIf, kGo), Condition(kConditionIf, kFlag)}, 10));
    ControllerHarness harness(
        SingleLayer({a, ClipState(kStateB, 1)}, {Parameter(kGo, kTriggerType), Parameter(kFlag, kBoolType)}), {1, 1});
    harness.SetBool(kGo, true);
    harness.Step(0.1f);
    // The transition did not fire: the trigger waits.
    EXPECT_TRUE(harness.GetBool(kGo));
    harness.SetBool(kFlag, true);
    harness.Step(0.1f);
    EXPECT_TRUE(harness.Memory().m_InTransition);
    EXPECT_FALSE(harness.GetBool(kGo));
    // A bool read by the same If stays set.
    EXPECT_TRUE(harness.GetBool(kFlag));
}

TEST(AnimationRuntimeStateMachine, SelfTransitionNeedsPermissionUnlessATransitionRuns)
{
    for (bool allowed : {false, true})
    {
        StateDescription a = ClipState(kStateA, 0);
        TransitionDescription self = TransitionTo(0, {Condition(kConditionIf, kFlag)}, 10);
        // The condition holds in both rounds, so this permission is all that decides whether A may
        // restart itself.
        self.canTransitionToSelf = allowed;
        a.transitions.push_back(self);
        ControllerHarness harness(SingleLayer({a}, {Parameter(kFlag, kBoolType, 1)}));
        harness.Step(0.1f);
        EXPECT_EQ(harness.Memory().m_InTransition, allowed);
    }
    // While A -> B runs, A's own list may send it back to A.
    StateDescription a = ClipState(kStateA, 0);
    TransitionDescription toB = TransitionTo(1, {Condition(kConditionIf, kGo)}, 10);
    // Without this, the running transition could not be interrupted from A's list and the second
    // half would test nothing.
    toB.interruptionSource = kInterruptionSource;
    a.transitions.push_back(toB);
    TransitionDescription self = TransitionTo(0, {Condition(kConditionIf, kCut)}, 10);
    // Forbidden here as in the first round above, yet it still fires, because B and not A is the
    // state being entered.
    self.canTransitionToSelf = false;
    a.transitions.push_back(self);
    ControllerHarness harness(
        SingleLayer({a, ClipState(kStateB, 1)}, {Parameter(kGo, kTriggerType), Parameter(kCut, kTriggerType)}), {1, 1});
    harness.SetBool(kGo, true);
    harness.Step(0.1f);
    ASSERT_EQ(harness.Memory().m_NextStateIndex, 1u);
    // The trigger for B was used up by the step before, so the way back to A is the one transition
    // that can fire now.
    harness.SetBool(kCut, true);
    harness.Step(0.1f);
    EXPECT_EQ(harness.Memory().m_NextStateIndex, 0u);
    EXPECT_TRUE(harness.Memory().m_InInterruptedTransition);
    EXPECT_TRUE(harness.Workspace().m_Interrupted);
}

// Says which list holds the transition to C, the one that may interrupt.
enum CandidateList
{
    kAnyStateList,
    kSourceList,
    kDestinationList,
};

// The source is a bare number, which allows a value that names no source, such as 5.
struct InterruptionCase
{
    int32_t source;
    CandidateList list;
    bool interrupts;
};

class AnimationRuntimeInterruption : public testing::TestWithParam<InterruptionCase>
{
};

// A -> B runs; a transition to C waits on one list for the trigger Cut.
TEST_P(AnimationRuntimeInterruption, TriesTheListsTheSourceNames)
{
    const InterruptionCase& c = GetParam();
    StateDescription a = ClipState(kStateA, 0), b = ClipState(kStateB, 1);
    // At a duration of 10 the transition is barely under way after a step of 0.1, so it is still
    // running when the second trigger arrives.
    TransitionDescription toB = TransitionTo(1, {Condition(kConditionIf, kGo)}, 10);
    toB.interruptionSource = c.source;
    a.transitions.push_back(toB);
    TransitionDescription toC = TransitionTo(2, {Condition(kConditionIf, kCut)}, 10);
    if (c.list == kSourceList)
        a.transitions.push_back(toC);
    else if (c.list == kDestinationList)
        b.transitions.push_back(toC);
    ControllerDescription description =
        SingleLayer({a, b, ClipState(kStateC, 2)}, {Parameter(kGo, kTriggerType), Parameter(kCut, kTriggerType)});
    if (c.list == kAnyStateList)
        description.stateMachines[0].anyStateTransitions.push_back(toC);
    ControllerHarness harness(description, {1, 1, 1});
    // Used up by the first step. It cannot start A -> B a second time in the next one.
    harness.SetBool(kGo, true);
    harness.Step(0.1f);
    ASSERT_EQ(harness.Memory().m_NextStateIndex, 1u);
    harness.SetBool(kCut, true);
    harness.Step(0.1f);
    EXPECT_EQ(harness.Memory().m_NextStateIndex, c.interrupts ? 2u : 1u);
    EXPECT_EQ(harness.Workspace().m_Interrupted, c.interrupts);
    // An unused trigger stays set.
    EXPECT_EQ(harness.GetBool(kCut), !c.interrupts);
}

// No interruption source and the unknown value 5 both shut out the any-state list as well. The two
// combined sources are tried with a candidate in one list at a time, so these cases show that both
// lists are searched, not which comes first.
INSTANTIATE_TEST_SUITE_P(AnimationRuntimeInterruptions, AnimationRuntimeInterruption,
                         testing::Values(InterruptionCase{kInterruptionNone, kAnyStateList, false},
                                         InterruptionCase{kInterruptionNone, kSourceList, false},
                                         InterruptionCase{kInterruptionSource, kAnyStateList, true},
                                         InterruptionCase{kInterruptionSource, kSourceList, true},
                                         InterruptionCase{kInterruptionSource, kDestinationList, false},
                                         InterruptionCase{kInterruptionDestination, kSourceList, false},
                                         InterruptionCase{kInterruptionDestination, kDestinationList, true},
                                         InterruptionCase{kInterruptionSourceThenDestination, kSourceList, true},
                                         InterruptionCase{kInterruptionSourceThenDestination, kDestinationList, true},
                                         InterruptionCase{kInterruptionDestinationThenSource, kSourceList, true},
                                         InterruptionCase{kInterruptionDestinationThenSource, kDestinationList, true},
                                         InterruptionCase{5, kAnyStateList, false},
                                         InterruptionCase{5, kSourceList, false}));

TEST(AnimationRuntimeStateMachine, OrderedInterruptionTriesOnlyTransitionsBeforeTheRunningOne)
{
    // The last two rows both stay on the way to B, so the next state alone could not tell them
    // apart. The interrupted flag does: with no order, A -> B is taken again and counts as an
    // interruption.
    struct Case
    {
        bool ordered;
        uint32_t trigger;
        uint32_t next;
        bool interrupted;
    };
    // A's list: [0] If 10 -> C, [1] If 11 -> C, [2] If Flag -> B (running,
    // its bool stays set), [3] If 13 -> C. Without the order the running
    // transition itself comes up again before [3].
    for (Case c :
         {Case{true, 10, 2, true}, Case{true, 11, 2, true}, Case{true, 13, 1, false}, Case{false, 13, 1, true}})
    {
        StateDescription a = ClipState(kStateA, 0);
        a.transitions.push_back(TransitionTo(2, {Condition(kConditionIf, 10)}, 10));
        a.transitions.push_back(TransitionTo(2, {Condition(kConditionIf, 11)}, 10));
        TransitionDescription toB = TransitionTo(1, {Condition(kConditionIf, kFlag)}, 10);
        toB.interruptionSource = kInterruptionSource;
        toB.orderedInterruption = c.ordered;
        a.transitions.push_back(toB);
        a.transitions.push_back(TransitionTo(2, {Condition(kConditionIf, 13)}, 10));
        ControllerHarness harness(SingleLayer({a, ClipState(kStateB, 1), ClipState(kStateC, 2)},
                                              {Parameter(kFlag, kBoolType, 1), Parameter(10, kTriggerType),
                                               Parameter(11, kTriggerType), Parameter(13, kTriggerType)}),
                                  {1, 1, 1});
        // The three triggers are still unset, which leaves the transition on the flag, index 2, as
        // the one to fire.
        harness.Step(0.1f);
        ASSERT_EQ(harness.Memory().m_TransitionIndex, 2);
        // The parameter ids 10, 11 and 13 match the conditions in A's list, so each row wakes one
        // chosen transition.
        harness.SetBool(c.trigger, true);
        harness.Step(0.1f);
        EXPECT_EQ(harness.Memory().m_NextStateIndex, c.next) << "ordered " << c.ordered << " trigger " << c.trigger;
        EXPECT_EQ(harness.Memory().m_InInterruptedTransition, c.interrupted)
            << "ordered " << c.ordered << " trigger " << c.trigger;
    }
}

TEST(AnimationRuntimeStateMachine, PlayRequestsStartADynamicTransitionOrWait)
{
    ControllerHarness harness(SingleLayer({ClipState(kStateA, 0), ClipState(kStateB, 1)}), {1, 2});
    harness.Step(0.1f);
    // By path hash; a dynamic transition tests no transitions until done.
    harness.Play(0, kStateB + 2, 0.25f, 0.5f);
    harness.Step(0.1f);
    StateMachineMemory& memory = harness.Memory();
    EXPECT_FALSE(memory.m_ActiveGotoState);
    EXPECT_TRUE(memory.m_InDynamicTransition);
    EXPECT_EQ(memory.m_NextStateIndex, 1u);
    // The transition comes from the request and from no list, so it has no index.
    EXPECT_EQ(memory.m_TransitionIndex, -1);
    EXPECT_EQ(harness.Workspace().m_NextBlock.m_MessageFlags, 25u);
    // Placed at the request's offset, having run this frame's time.
    EXPECT_FLOAT_EQ(harness.Workspace().m_NextBlock.m_Time, 0.25f);
    // B's clip lasts 2, so a step of 0.1 is 0.05 of a loop. The previous time lies that far before
    // the offset, at 0.2.
    EXPECT_NEAR(harness.Workspace().m_NextBlock.m_PreviousTime, 0.25f - 0.1f / 2, 1e-6f);

    // A hash no state has keeps the request pending, frame after frame.
    harness.Play(0, 12345);
    // Repeated over several frames to tell a request that waits from one that is dropped a frame
    // late.
    for (int frame = 0; frame < 3; ++frame)
    {
        harness.Step(0.1f);
        EXPECT_TRUE(memory.m_ActiveGotoState);
    }
}

TEST(AnimationRuntimeStateMachine, FirstEvaluatedFrameEntersThenUpdates)
{
    ControllerHarness harness(SingleLayer({ClipState(kStateA, 0)}));
    // A step of no time does not use up the first evaluated frame. The flags 25 appear on the
    // first step that has time, with 28 before and after it.
    harness.Step(0.0f);
    EXPECT_EQ(harness.Workspace().m_CurrentBlock.m_MessageFlags, 28u);
    harness.Step(0.1f);
    EXPECT_EQ(harness.Workspace().m_CurrentBlock.m_MessageFlags, 25u);
    harness.Step(0.1f);
    EXPECT_EQ(harness.Workspace().m_CurrentBlock.m_MessageFlags, 28u);
    EXPECT_EQ(harness.Workspace().m_CurrentBlock.m_ID, (uint32_t)kStateA);
}

TEST(AnimationRuntimeStateMachine, MotionListsCarryMirrorSpeedAndCycleOffset)
{
    StateDescription a = ClipState(kStateA, 0);
    a.mirror = true;
    a.speed = -2;
    a.cycleOffset = 0.2f;
    a.blendTrees[0].nodes[0].cycleOffset = 0.1f;
    a.blendTrees[0].nodes[0].duration = 0.5f;
    ControllerHarness harness(SingleLayer({a}), {4});
    harness.Step(0.5f);
    const MotionList& list = harness.Workspace().m_CurrentBlock.m_MotionLists[0];
    ASSERT_EQ(list.m_Count, 1u);
    EXPECT_EQ(list.m_ClipIndex[0], 0);
    EXPECT_EQ(list.m_Mirror[0], 1);
    // A mirrored state starts half a cycle later.
    EXPECT_FLOAT_EQ(list.m_CycleOffset[0], 0.8f);
    // A node duration of 0.5 doubles the rate and the state's speed multiplies it with its sign,
    // giving -4.
    EXPECT_FLOAT_EQ(list.m_TimeScale[0], 2.0f * -2.0f);
    // Clip length 4 played over a node duration of 0.5, at |speed| 2.
    EXPECT_FLOAT_EQ(harness.Memory().m_CurrentStateDuration, 1.0f);
    // The state's own time runs forward even at negative speed: 0.5 seconds of a duration of 1.
    // The direction is carried by the time scale.
    EXPECT_FLOAT_EQ(harness.Workspace().m_CurrentBlock.m_Time, 0.5f);
    EXPECT_FLOAT_EQ(harness.Memory().m_MotionSetAutoWeightArray[0], 1.0f);
}

TEST(AnimationRuntimeStateMachine, SpeedZeroStandsStillAndHandsOverNoTime)
{
    StateDescription a = ClipState(kStateA, 0);
    a.speed = 0;
    TransitionDescription toB = TransitionTo(1, {Condition(kConditionIf, kGo)}, 10);
    toB.offset = 0.3f;
    a.transitions.push_back(toB);
    ControllerHarness harness(SingleLayer({a, ClipState(kStateB, 1)}, {Parameter(kGo, kTriggerType)}), {1, 1});
    harness.Step(0.5f);
    // Dividing by a speed of 0 makes the duration infinite, so a step of any finite length
    // advances the state by nothing.
    EXPECT_TRUE(std::isinf(harness.Memory().m_CurrentStateDuration));
    EXPECT_FLOAT_EQ(harness.Workspace().m_CurrentBlock.m_Time, 0.0f);
    harness.SetBool(kGo, true);
    harness.Step(0.5f);
    ASSERT_TRUE(harness.Memory().m_InTransition);
    // Exactly the transition's offset. Had the step's 0.5 been handed over, B's clip of length 1
    // would stand at 0.8.
    EXPECT_FLOAT_EQ(harness.Workspace().m_NextBlock.m_Time, 0.3f);
}

TEST(AnimationRuntimeStateMachine, SelectorsResolveAndACycleEndsInStateZero)
{
    // Builds a controller where A leads to the entry selector, index 0, and the exit selector,
    // index 1, leads back to that entry. Destinations from the encoding base upward name
    // selectors, smaller ones name states. The parameter is where the entry goes when the flag is
    // off.
    auto build = [](uint32_t entryDestination)
    {
        StateDescription a = ClipState(kStateA, 0);
        a.transitions.push_back(TransitionTo(kSelectorStateEncoding, {Condition(kConditionIf, kGo)}, 10));
        ControllerDescription description = SingleLayer({a, ClipState(kStateB, 1), ClipState(kStateC, 2)},
                                                        {Parameter(kGo, kTriggerType), Parameter(kFlag, kBoolType, 0)});
        SelectorDescription entry;
        entry.fullPathID = 900;
        entry.isEntry = true;
        // The flag defaults to 0, so this one is passed over and the unconditional transition
        // after it decides.
        entry.transitions.push_back({2, {Condition(kConditionIf, kFlag)}});
        entry.transitions.push_back({entryDestination, {}});
        SelectorDescription exit;
        exit.fullPathID = 901;
        exit.isEntry = false;
        exit.transitions.push_back({kSelectorStateEncoding, {}});
        description.stateMachines[0].selectors = {entry, exit};
        return description;
    };
    {
        ControllerHarness harness(build(1), {1, 1, 1});
        harness.SetBool(kGo, true);
        harness.Step(0.1f);
        EXPECT_EQ(harness.Memory().m_NextStateIndex, 1u);
        // Bits are gathered on the way: passing the entry selector gives 1 and 2, and the looping
        // case below, which passes the exit selector too, also has 4.
        EXPECT_EQ(harness.Memory().m_TransitionType, 1u | 2u);
    }
    {
        // entry -> exit -> entry -> ...: refused by the validator (below);
        // set past it, the walk gives up on state 0.
        ControllerHarness harness(build(1), {1, 1, 1}, nullptr, kMemAnimation,
                                  [](ControllerConstant& controller)
                                  {
                                      // Applied to the built constants: the entry's second
                                      // transition now leads to the exit selector, which closes
                                      // the loop.
                                      controller.m_StateMachineArray[0]
                                          ->m_SelectorStateConstantArray[0]
                                          ->m_TransitionConstantArray[1]
                                          ->m_Destination = kSelectorStateEncoding + 1;
                                  });
        harness.SetBool(kGo, true);
        harness.Step(0.1f);
        // The transition still starts. The machine goes to a valid state instead of hanging or
        // staying without a destination.
        EXPECT_TRUE(harness.Memory().m_InTransition);
        EXPECT_EQ(harness.Memory().m_NextStateIndex, 0u);
        EXPECT_EQ(harness.Memory().m_TransitionType, 1u | 2u | 4u);
    }
    // The validator refuses the loop, a selector leading to itself too, and
    // accepts selectors that end in a state.
    for (uint32_t destination : {kSelectorStateEncoding + 1u, kSelectorStateEncoding + 0u, 1u})
    {
        memory::ChainedAllocator blobs(4096);
        // Each round builds from the valid description and changes one destination afterwards, so
        // that this is the sole difference the validator sees.
        ControllerConstant* controller = BuildControllerConstant(build(1), blobs);
        ASSERT_NE(controller, nullptr);
        controller->m_StateMachineArray[0]
            ->m_SelectorStateConstantArray[0]
            ->m_TransitionConstantArray[1]
            ->m_Destination = destination;
        // The validator returns null when it accepts and a message otherwise. The three
        // destinations are the exit selector, a loop of two; the entry selector itself, a loop of
        // one; and state 1, which ends the walk.
        if (destination == 1u)
            EXPECT_EQ(ValidateControllerConstant(*controller), nullptr);
        else
            EXPECT_STREQ(ValidateControllerConstant(*controller), "selectors lead into each other in a loop")
                << destination;
    }
}

TEST(AnimationRuntimeStateMachine, IndexesThatNameNothingMeanStateZeroAndNoMotion)
{
    StateDescription a = ClipState(kStateA, 0);
    a.transitions.push_back(TransitionTo(1, {Condition(kConditionIf, kGo)}));
    StateDescription b = ClipState(kStateB, 1);
    ControllerDescription description = SingleLayer({a, b}, {Parameter(kGo, kTriggerType)});
    ControllerHarness harness(description, {1, 1}, nullptr, kMemAnimation,
                              [](ControllerConstant& controller)
                              {
                                  StateMachineConstant& machine = *controller.m_StateMachineArray[0];
                                  // The machine has two states, so 7 here and the default state 9
                                  // below are both out of range, as is blend tree index 5 for
                                  // state B.
                                  machine.m_StateConstantArray[0]->m_TransitionConstantArray[0]->m_DestinationState = 7;
                                  machine.m_StateConstantArray[1]->m_BlendTreeConstantIndexArray[0] = 5;
                                  machine.m_DefaultState = 9;
                              });
    ASSERT_TRUE(harness.Bound());
    harness.Step(0.1f);
    EXPECT_EQ(harness.Memory().m_CurrentStateIndex, 0u);
    EXPECT_EQ(harness.Workspace().m_CurrentBlock.m_ID, (uint32_t)kStateA);
    harness.SetBool(kGo, true);
    // The transition has no duration and completes in this step. Its destination falls back to
    // state 0, so A is both the state left and the state entered.
    harness.Step(0.1f);
    EXPECT_EQ(harness.Memory().m_CurrentStateIndex, 0u);
    EXPECT_EQ(harness.Memory().m_ExitStateIndex, 0u);
    // The state's own id is accepted here, where the earlier play request used the path hash.
    harness.Play(0, kStateB);
    harness.Step(0.1f);
    EXPECT_EQ(harness.Memory().m_CurrentStateIndex, 1u);
    // B was entered during this very step, so its motions are found in the next block although it
    // is already the current state.
    EXPECT_EQ(harness.Workspace().m_NextBlock.m_MotionLists[0].m_Count, 0u);
    // Having no motion gives a duration of 0, in contrast to the infinite one of a state with
    // speed 0.
    EXPECT_FLOAT_EQ(harness.Memory().m_CurrentStateDuration, 0.0f);
}
}  // namespace

namespace
{
TEST(AnimationRuntimeStateMachine, SyncedLayersThatAffectTimingTakeTheirShareOfTheDuration)
{
    for (bool affectsTiming : {false, true})
    {
        // Motion set 0 plays a clip of 2 s, motion set 1 (a synced layer of
        // weight 0.25) one of 4 s.
        StateDescription a = ClipState(kStateA, 0);
        MotionSetDescription second;
        // Refers to the tree added two steps below, so the order in which trees are pushed
        // matters.
        second.blendTree = 1;
        second.clipIDs = {1001};
        // Shifts the set's clip indexes past the clip of set 0; its first clip is therefore number
        // 1 in the lengths given to the harness.
        second.indexOffset = 1;
        a.motionSets.push_back(second);
        a.blendTrees.push_back(SingleClipTree(1001));
        ControllerDescription description = SingleLayer({a});
        // Has to match the two sets the state now carries.
        description.stateMachines[0].motionSetCount = 2;
        LayerDescription synced;
        // Makes the layer play the second motion set of the same state machine, so it adds no
        // states of its own.
        synced.motionSetIndex = 1;
        synced.defaultWeight = 0.25f;
        synced.syncedLayerAffectsTiming = affectsTiming;
        description.layers.push_back(synced);
        ControllerHarness harness(description, {2, 4});
        ASSERT_TRUE(harness.Bound());
        harness.Step(0.5f);
        // With its share counted the duration is 0.75 x 2 + 0.25 x 4 = 2.5; otherwise set 0 alone
        // decides and it stays 2. The synced set plays its clip either way, as the checks below
        // show.
        EXPECT_FLOAT_EQ(harness.Memory().m_CurrentStateDuration, affectsTiming ? 0.75f * 2 + 0.25f * 4 : 2.0f);
        EXPECT_EQ(harness.Workspace().m_CurrentBlock.m_MotionLists[1].m_Count, 1u);
        EXPECT_EQ(harness.Workspace().m_CurrentBlock.m_MotionLists[1].m_ClipIndex[0], 1);
        EXPECT_FLOAT_EQ(harness.Memory().m_MotionSetAutoWeightArray[1], 1.0f);
    }
}
}  // namespace
