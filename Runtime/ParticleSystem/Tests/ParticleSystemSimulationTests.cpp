/*
 * Checks the particle simulation against hand-computed numbers, from single modules up to whole
 * scenes run on worker threads. A typical test makes a playing system with a fixed seed, places
 * resting particles straight into its arrays, runs frames and compares the arrays or the run
 * state. Frames run either on the calling thread, as PreUpdate, UpdateSystem and EndUpdate in that
 * order, or through the schedule and finish pair, which updates the systems in the active list.
 * Module tests call a module's own Update, with PreUpdate and EndUpdate around it where the run
 * state of a frame is needed. Constants go through helpers that also rebuild the curve's cubic
 * pairs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/ParticleSystem/ParticleSimulation.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/ParticlesModule.h"
#include "Runtime/ParticleSystem/Tests/ParticleSystemTestSupport.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Startup/IPhysics.h"
#include "Runtime/Testing/ScopedModuleInterface.h"
#include "Runtime/Wind/WindZone.h"

namespace
{
// One frame of one system as the frame hooks run it, on this thread.
void RunFrame(ParticleSystem& system, float delta)
{
    // PreUpdate must come first: it works out the emitter velocity, gathers the wind zones and
    // sizes the queue of deferred events. EndUpdate plays that queue out and empties the wind zone
    // list again. Tests that have to look between the three calls spell them out instead of using
    // this helper.
    PreUpdate(system, false, delta);
    UpdateSystem(system, system.GetParticles(), false, false, 0, delta);
    EndUpdate(system);
}

// One particle at the origin, at rest, living long.
void AddRestingParticle(ParticleSystem& system, float lifetime = 100.0f)
{
    ParticleArrays& p = system.GetParticles();
    // The count before the resize is the index of the new slot. The fields are then written one by
    // one, so a test does not depend on what Resize leaves there. Angular velocity is not among
    // them; a test that turns it on has to write it itself.
    const size_t i = p.GetCount();
    p.Resize(i + 1);
    p.position[i] = Vector3f(0.0f, 0.0f, 0.0f);
    p.velocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
    p.animatedVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
    // Lifetime counts down from startLifetime, so equal values mean an age of zero.
    p.lifetime[i] = lifetime;
    p.startLifetime[i] = lifetime;
    p.size[i] = 1.0f;
    p.rotation[i] = 0.0f;
    p.color[i] = ColorRGBA32(255, 255, 255, 255);
    // Seeds differ by slot (1234, 1235 and so on), so particles added to one system do not share
    // their random values.
    p.randomSeed[i] = 1234u + (uint32_t)i;
}

void SetConstant(MinMaxCurve& curve, float value)
{
    // Both stored curves stay untouched. The cubic pairs are rebuilt last, because the flag has to
    // describe the state and scalar just written.
    curve.minMaxState = kMinMaxConstant;
    curve.scalar = value;
    curve.cubicPairsValid = curve.BuildCubicPairs();
}

// A constant axis that was authored as a falling curve first: the curve
// stays stored beside the constant and must not be what is integrated.
void SetConstantOverCurve(MinMaxCurve& curve, float value)
{
    // The curve falls from 1 to -3 and so changes sign; integrating it by mistake lands far from
    // the constant. SetConstant has to come last, since it sets the state and rebuilds the pairs
    // for the finished curves.
    curve.maxCurve = AnimationCurve();
    curve.maxCurve.AddKey(Keyframe(0.0f, 1.0f));
    curve.maxCurve.AddKey(Keyframe(1.0f, -3.0f));
    curve.minCurve = curve.maxCurve;
    SetConstant(curve, value);
}

// Random between two constants, each kept as a curve's first key.
void SetRandomConstants(MinMaxCurve& curve, float low, float high)
{
    // With low 2 and high 4 a particle draws its value between 2 and 4. A single key at time 0 is
    // enough for each end, as the state asks for constants and not for curves over time.
    curve.minMaxState = kMinMaxRandomBetweenConstants;
    curve.scalar = 1.0f;
    curve.minCurve = AnimationCurve();
    curve.minCurve.AddKey(Keyframe(0.0f, low));
    curve.maxCurve = AnimationCurve();
    curve.maxCurve.AddKey(Keyframe(0.0f, high));
    curve.cubicPairsValid = curve.BuildCubicPairs();
}

Keyframe SlopedKey(float time, float value, float slope)
{
    // With the same slope on both sides, a cubic between two keys becomes a straight line when the
    // slope equals the rise over the run, as from (0, 0) to (1, 6) with slope 6.
    Keyframe key(time, value);
    key.inSlope = slope;
    key.outSlope = slope;
    return key;
}

void ExpectVectorNear(const Vector3f& actual, const Vector3f& expected, float tolerance)
{
    // The tolerance holds for each component and not for the length of the difference. EXPECT_NEAR
    // passes when the difference is at most the tolerance, so a tolerance of 0 demands equality.
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

class ParticleSystemSimulation : public ParticleSystemSceneTest
{
protected:
    // A playing system without shape or emission unless asked for.
    ParticleSystem& MakePlaying(const char* name, bool emitting = false)
    {
        ParticleSystem& system = MakeSystem(name);
        system.GetMainSettings().randomSeed = 77;
        // The seed is taken from the settings by this call, so it has to follow the assignment
        // above; a test that changes randomSeed later must reset the seed again.
        system.GetInitialModule().ResetSeed(system.GetMainSettings());
        system.GetShapeModule().enabled = false;
        // With emission off, the particle count changes only through what a test adds, what dies
        // and what another system emits into this one.
        system.GetEmissionModule().enabled = emitting;
        system.Play(false);
        return system;
    }
};
}  // namespace

TEST_F(ParticleSystemSimulation, FramesAreCutIntoEqualStepsAndGravityIntegratesPerStep)
{
    // Declared before its registration, so that it is destroyed after it: locals go in reverse
    // order, and the registration holds a pointer to this object.
    GravityOnlyPhysics physics(Vector3f(0.0f, -9.81f, 0.0f));
    ScopedModuleInterface<IPhysics> registered(&physics);
    struct Case
    {
        float delta;
        // The expected counts are the fewest equal steps no longer than 0.03: 0.07 / 0.03 is 2.33
        // and gives 3 steps of 0.0233, while 0.1 / 0.03 is 3.33 and gives 4 steps of 0.025.
        int steps;
    } cases[] = {{0.07f, 3}, {0.03f, 1}, {0.016f, 1}, {0.1f, 4}};
    for (const Case& c : cases)
    {
        ParticleSystem& system = MakePlaying("Gravity");
        system.GetInitialModule().gravityModifier = 1.0f;
        AddRestingParticle(system);
        RunFrame(system, c.delta);
        const float s = c.delta / (float)c.steps;
        const float n = (float)c.steps;
        // Velocity is updated before position, so after n steps of length s the fall is g * s * s
        // * (1 + 2 + ... + n). For 0.07 in three steps that is 9.81 * 0.000544 * 6 = 0.0320; two
        // steps would give 0.0360 and four 0.0300, so the tolerance tells the step counts apart.
        EXPECT_NEAR(system.GetParticles().position[0].y, -9.81f * s * s * n * (n + 1.0f) / 2.0f, 1e-4f) << c.delta;
        EXPECT_NEAR(system.GetParticles().lifetime[0], 100.0f - c.delta, 1e-4f) << c.delta;
        EXPECT_NEAR(system.GetRunState().loopTime, c.delta, 1e-5f) << c.delta;
        // The whole frame is used up by its steps and nothing is carried into the next one.
        EXPECT_NEAR(system.GetRunState().pendingTime, 0.0f, 1e-5f) << c.delta;
    }
}

TEST_F(ParticleSystemSimulation, DelaySpeedAndLoopingDecideWhatIsSimulated)
{
    // Start delay 1 with frames of 0.4: the third frame simulates 0.2.
    ParticleSystem& delayed = MakeSystem("Delayed");
    delayed.GetMainSettings().startDelay = 1.0f;
    delayed.GetShapeModule().enabled = false;
    // At 10 a second, the 0.2 seconds simulated in the third frame are worth two particles, so the
    // count tells that frame from the two spent in the delay.
    SetConstant(delayed.GetEmissionModule().rate, 10.0f);
    delayed.Play(false);
    const float expectedLoop[3] = {0.0f, 0.0f, 0.2f};
    for (float loop : expectedLoop)
    {
        RunFrame(delayed, 0.4f);
        EXPECT_NEAR(delayed.GetRunState().loopTime, loop, 1e-5f);
        EXPECT_EQ(delayed.GetParticleCount() != 0, loop != 0.0f);
    }

    // Speed 0 simulates nothing.
    ParticleSystem& still = MakePlaying("Still", true);
    still.GetMainSettings().speed = 0.0f;
    RunFrame(still, 0.5f);
    EXPECT_EQ(still.GetRunState().loopTime, 0.0f);
    EXPECT_EQ(still.GetParticleCount(), 0u);

    // A looping system of duration 1 passing 1 counts one loop and goes on
    // from the remainder.
    ParticleSystem& looping = MakePlaying("Looping");
    looping.GetMainSettings().lengthInSec = 1.0f;
    // Six frames of 0.2 add up to 1.2, which crosses the duration once and leaves 0.2.
    for (int i = 0; i < 6; i++)
        RunFrame(looping, 0.2f);
    EXPECT_EQ(looping.GetRunState().loopCount, 1);
    EXPECT_NEAR(looping.GetRunState().loopTime, 0.2f, 1e-4f);
}

TEST_F(ParticleSystemSimulation, ANonLoopingSystemStopsEmittingAtItsDurationAndIsUnlistedWhenEmpty)
{
    ParticleSystem& system = MakePlaying("Once", true);
    ParticleSystemMainSettings& settings = system.GetMainSettings();
    settings.looping = false;
    settings.lengthInSec = 2.0f;
    // Longer than the duration of 2, so particles are still alive when emission stops. The system
    // then has to stay listed for a while with emission over.
    SetConstant(system.GetInitialModule().startLifetime, 3.0f);
    SetConstant(system.GetEmissionModule().rate, 50.0f);
    size_t beforeLastStep = 0;
    // The frame limit covers 4 seconds, twice the duration, so a stop flag that is not set fails
    // the test instead of hanging it.
    for (int i = 0; i < 200 && !system.GetRunState().stopEmitting; i++)
    {
        // Read ahead of each frame, so after the loop it holds the count from just before the step
        // that set the flag.
        beforeLastStep = system.GetParticleCount();
        ScheduleParticleUpdateFor(0.02f);
        FinishParticleUpdateFor(0.02f);
    }
    EXPECT_TRUE(system.GetRunState().stopEmitting);
    EXPECT_EQ(system.GetParticleCount(), beforeLastStep) << "nothing in the step that reaches the duration";
    EXPECT_NEAR(system.GetRunState().loopTime, 2.0f, 1e-5f);
    EXPECT_GT(system.GetParticleCount(), 0u);
    // Emission is over, but the living particles keep the system in the active list.
    EXPECT_GE(system.GetActiveIndex(), 0);
    const size_t before = system.GetParticleCount();
    ScheduleParticleUpdateFor(0.02f);
    FinishParticleUpdateFor(0.02f);
    EXPECT_EQ(system.GetParticleCount(), before) << "nothing is emitted after the duration";
    // At most 8 seconds more, well past the lifetime of 3, by which time the last particle has
    // died and the system has left the list.
    for (int i = 0; i < 400 && system.GetActiveIndex() >= 0; i++)
    {
        ScheduleParticleUpdateFor(0.02f);
        FinishParticleUpdateFor(0.02f);
    }
    EXPECT_EQ(system.GetParticleCount(), 0u);
    EXPECT_FALSE(system.IsPlaying());
    EXPECT_EQ(system.GetActiveIndex(), -1);

    // The one step from 1.97 to the duration would emit 1.5 particles.
    ParticleSystem& last = MakePlaying("LastStep", true);
    last.GetMainSettings().looping = false;
    last.GetMainSettings().lengthInSec = 2.0f;
    SetConstant(last.GetEmissionModule().rate, 50.0f);
    // Setting the time by hand skips the first 1.97 seconds, so there are no earlier particles and
    // the count can be compared with zero.
    last.GetRunState().loopTime = 1.97f;
    RunFrame(last, 0.03f);
    EXPECT_TRUE(last.GetRunState().stopEmitting);
    EXPECT_EQ(last.GetParticleCount(), 0u);
}

TEST_F(ParticleSystemSimulation, DeathMovesTheLastParticleInAndExaminesItInTheSamePass)
{
    ParticleSystem& system = MakePlaying("Deaths");
    // Traced through the 0.02 frame: slot 0 (0.01) dies and the last particle (0.005) moves into
    // it. That one is examined at once, dies too, and the long-lived one moves in. A pass that
    // went on to slot 1 after the first move would leave a dead particle behind.
    AddRestingParticle(system, 0.01f);
    AddRestingParticle(system, 5.0f);
    AddRestingParticle(system, 0.005f);
    system.GetParticles().randomSeed[1] = 999u;
    RunFrame(system, 0.02f);
    // Fatal on a mismatch, because the lines below read slot 0.
    ASSERT_EQ(system.GetParticleCount(), 1u);
    EXPECT_EQ(system.GetParticles().randomSeed[0], 999u);
    EXPECT_NEAR(system.GetParticles().lifetime[0], 4.98f, 1e-5f);
}

TEST_F(ParticleSystemSimulation, EmissionStopsAtTheMaximumAndBoundsHoldEveryParticle)
{
    ParticleSystem& system = MakePlaying("Capped", true);
    // A million a second asks for 100000 particles in the 0.1 frame, far over the cap of 10.
    SetConstant(system.GetEmissionModule().rate, 1e6f);
    system.GetInitialModule().maxNumParticles = 10;
    system.GetShapeModule().enabled = true;
    // Out of procedural mode, whose bounds are analytic.
    system.GetRunState().proceduralAllowed = false;
    RunFrame(system, 0.1f);
    EXPECT_EQ(system.GetParticleCount(), 10u);
    // The box of the positions, grown by 0.71 times the largest start size.
    const MinMaxAABB& bounds = system.GetRunState().bounds;
    // Changed after the particles were born. The margin comes from the module's largest start
    // size, 0.71 * 2 = 1.42, and not from the sizes stored with the particles.
    SetConstant(system.GetInitialModule().startSize, 2.0f);
    UpdateBounds(system, system.GetParticles());
    MinMaxAABB positions;
    for (size_t i = 0; i < system.GetParticleCount(); i++)
        positions.Encapsulate(system.GetParticles().position[i]);
    ExpectVectorNear(bounds.m_Min, positions.m_Min - Vector3f(1.42f, 1.42f, 1.42f), 1e-5f);
    ExpectVectorNear(bounds.m_Max, positions.m_Max + Vector3f(1.42f, 1.42f, 1.42f), 1e-5f);

    // No particles: bounds all zero.
    system.GetEmissionModule().enabled = false;
    system.Clear(false);
    RunFrame(system, 0.02f);
    EXPECT_EQ(system.GetRunState().bounds.m_Min.x, 0.0f);
    EXPECT_EQ(system.GetRunState().bounds.m_Max.y, 0.0f);
}

TEST_F(ParticleSystemSimulation, HostileSpeedsCapsAndChainsEndWithinAFrameBudget)
{
    // Speeds past the stored bound (set after reading) and a frame of a
    // million seconds: one bounded run of steps, the rest of the time dropped.
    for (float speed : {INFINITY, 1e30f, ParticleSystemMainSettings::kMaxSpeed})
        for (float delta : {0.1f, 1e6f})
        {
            // Names the speed and delta in a failure message, as the assertions below are shared
            // by six combinations.
            SCOPED_TRACE(testing::Message() << speed << " x " << delta);
            ParticleSystem& fast = MakePlaying("Fast", true);
            fast.GetRunState().proceduralAllowed = false;
            fast.GetMainSettings().speed = speed;
            RunFrame(fast, delta);
            const ParticleSystemRunState& state = fast.GetRunState();
            // An infinite speed times any frame length is infinite, so a finite loop time shows
            // that the speed was bounded before it was used.
            EXPECT_TRUE(std::isfinite(state.loopTime));
            // Time beyond the bounded run of steps is dropped and not kept as a backlog that the
            // following frames would have to work off.
            EXPECT_LT(state.pendingTime, 1.0f);
            EXPECT_LE(fast.GetParticleCount(), 1000u);
        }

    // A cap of 2^31-1 (set after reading) under a rate of a billion: the
    // engine's cap holds.
    ParticleSystem& flood = MakePlaying("Flood", true);
    flood.GetRunState().proceduralAllowed = false;
    SetConstant(flood.GetEmissionModule().rate, 1e9f);
    // The largest 32-bit signed value, so the module's own setting cannot be what limits the
    // count.
    flood.GetInitialModule().maxNumParticles = 2147483647;
    for (int frame = 0; frame < 3; frame++)
        RunFrame(flood, 0.1f);
    EXPECT_EQ(flood.GetParticleCount(), (size_t)InitialModule::kMaxLiveParticles);

    // A birth chain: every parent particle asks the child for a billion a
    // second; the child's pending and live lists stay under the cap.
    ParticleSystem& child = MakeSystem("Child");
    child.GetShapeModule().enabled = false;
    child.GetEmissionModule().enabled = true;
    SetConstant(child.GetEmissionModule().rate, 1e9f);
    child.GetInitialModule().maxNumParticles = 2147483647;
    // Far longer than the three frames of 0.1, so no child particle dies of age and the final
    // count can be compared with the cap itself.
    child.GetInitialModule().startLifetime.scalar = 100.0f;
    ParticleSystem& parent = MakePlaying("Parent");
    parent.GetSubModule().enabled = true;
    parent.GetSubModule().subEmitterBirth = &child;
    for (int i = 0; i < 1000; i++)
        AddRestingParticle(parent);
    for (int frame = 0; frame < 3; frame++)
    {
        RunFrame(parent, 0.1f);
        RunFrame(child, 0.1f);
        // Both lists are checked in each frame, since particles wait in the pending list before
        // they count as live and a cap on one list would not hold the other.
        EXPECT_LE(child.GetParticleCount(), (size_t)InitialModule::kMaxLiveParticles);
        EXPECT_LE(child.GetPendingParticles().GetCount(), (size_t)InitialModule::kMaxLiveParticles);
    }
    // Equality shows that the cap was really reached, which the upper bounds in the loop do not.
    EXPECT_EQ(child.GetParticleCount(), (size_t)InitialModule::kMaxLiveParticles);
}

TEST_F(ParticleSystemSimulation, SpreadParticlesOfOneStepGetTheirOwnAges)
{
    ParticleSystem& system = MakePlaying("Spread", true);
    SetConstant(system.GetEmissionModule().rate, 100.0f);
    // One frame of 0.03 is a single step and 100 * 0.03 makes three particles, so the three share
    // a step. Had they been aged alike, the differences below would be zero.
    RunFrame(system, 0.03f);
    ASSERT_EQ(system.GetParticleCount(), 3u);
    // Born spread over the step: each a hundredth of a second older than the
    // one before it.
    const ParticleArrays& p = system.GetParticles();
    EXPECT_NEAR(p.lifetime[0] - p.lifetime[1], 0.01f, 1e-4f);
    EXPECT_NEAR(p.lifetime[1] - p.lifetime[2], 0.01f, 1e-4f);
}

TEST_F(ParticleSystemSimulation, DeathTriggersQueueDuringJobsAndRunAtTheEnd)
{
    ParticleSystem& target = MakeSystem("DeathTarget");
    // One burst of two particles at time 0 and a rate of 0: each trigger is worth exactly two
    // particles, so the counts below can be read back as numbers of triggers.
    target.GetEmissionModule().m_BurstCount = 1;
    target.GetEmissionModule().burstTimes[0] = 0.0f;
    target.GetEmissionModule().burstCounts[0] = 2;
    SetConstant(target.GetEmissionModule().rate, 0.0f);
    ParticleSystem& source = MakePlaying("DeathSource");
    source.GetSubModule().enabled = true;
    source.GetSubModule().subEmitterDeath = PPtr<ParticleSystem>(&target);
    // A lifetime of 0.001 ends within the first step of the 0.02 frame, so the three particles
    // give three deaths.
    for (int i = 0; i < 3; i++)
        AddRestingParticle(source, 0.001f);

    source.GetRunState().deferringSubEmission = true;
    PreUpdate(source, false, 0.02f);
    // The queue gets its capacity before the update starts, with room for a death of each of the
    // three living particles.
    EXPECT_GE(source.GetRunState().deferredCapacity, 3);
    EXPECT_TRUE(target.GetRunState().subEmitterTarget);
    UpdateSystem(source, source.GetParticles(), false, false, 0, 0.02f);
    EXPECT_EQ(source.GetRunState().deferredEvents.size(), 3u);
    EXPECT_EQ(target.GetParticleCount(), 0u) << "nothing emitted into another system from the job";
    EndUpdate(source);
    // Three queued events times two burst particles. They appear once EndUpdate has played the
    // queue out.
    EXPECT_EQ(target.GetParticleCount(), 6u);
    // The trigger also starts the target and puts it in the active list, although the test did not
    // call Play on it.
    EXPECT_TRUE(target.IsPlaying());
    EXPECT_GE(target.GetActiveIndex(), 0);

    // Without deferring (a fast-forward) a death emits at once into the
    // target's pending particles.
    target.Clear(false);
    AddRestingParticle(source, 0.001f);
    source.GetRunState().deferringSubEmission = false;
    PreUpdate(source, false, 0.02f);
    UpdateSystem(source, source.GetParticles(), false, false, 0, 0.02f);
    EXPECT_EQ(source.GetRunState().deferredEvents.size(), 0u);
    // Looked at before EndUpdate: with deferring off, the two particles of the single death
    // already wait in the target's pending list and no event was queued.
    EXPECT_EQ(target.GetPendingParticles().GetCount(), 2u);
    EndUpdate(source);
    source.GetRunState().deferringSubEmission = true;

    // A full queue drops further triggers.
    target.Clear(false);
    for (int i = 0; i < 3; i++)
        AddRestingParticle(source, 0.001f);
    PreUpdate(source, false, 0.02f);
    // Has to follow PreUpdate, which sets the capacity itself and would overwrite the 1. Of three
    // deaths one is queued, so two particles arrive.
    source.GetRunState().deferredCapacity = 1;
    UpdateSystem(source, source.GetParticles(), false, false, 0, 0.02f);
    EXPECT_EQ(source.GetRunState().deferredEvents.size(), 1u);
    EndUpdate(source);
    EXPECT_EQ(target.GetParticleCount(), 2u);
}

TEST_F(ParticleSystemSimulation, FiveBudgetedSystemsShareTheRayBudget)
{
    ManagerTableScope managers;
    QualitySettings* quality = static_cast<QualitySettings*>(
        Object::Produce(ClassID(QualitySettings), 0, kMemBaseObject, kCreateObjectDefault));
    quality->Reset();
    quality->CheckConsistency();
    SetManagerSlot(kQualitySettingsSlot, quality);
    // Confirms that the settings placed in the slot are the ones the lookup returns; otherwise the
    // budget set below would have no effect on the result.
    ASSERT_EQ(GetQualitySettingsPtr(), quality);
    // Written to the quality level in use, as the other levels do not count for the distribution.
    quality->m_QualitySettings[(size_t)quality->GetCurrentIndex()].particleRaycastBudget = 256;
    const int counts[5] = {10, 100, 100, 40, 200};
    std::vector<ParticleSystem*> systems;
    for (int count : counts)
    {
        ParticleSystem& system = MakePlaying("Rays");
        system.GetCollisionModule().enabled = true;
        system.GetCollisionModule().type = kCollisionWorld;
        system.GetCollisionModule().quality = 1;
        for (int i = 0; i < count; i++)
            AddRestingParticle(system);
        systems.push_back(&system);
    }
    DistributeRayBudget();
    // 51 each at first, capped by the count; what is left goes in list order
    // to those with more particles.
    const int expected[5] = {10, 100, 55, 40, 51};
    for (size_t i = 0; i < systems.size(); i++)
        EXPECT_EQ(systems[i]->GetRayBudget(), expected[i]) << i;

    // Quality 2 runs world collision in every fifth frame.
    ParticleSystem& slow = *systems[0];
    slow.GetCollisionModule().quality = 2;
    std::vector<int> due;
    for (int frame = 0; frame < 20; frame++)
    {
        DistributeRayBudget();
        // A positive budget marks a frame in which the system may cast rays. Twenty calls give
        // four such frames, the first of them on the fifth call.
        if (slow.GetRayBudget() > 0)
            due.push_back(frame);
    }
    EXPECT_EQ(due, (std::vector<int>{4, 9, 14, 19}));
    for (ParticleSystem* system : systems)
        system->Deactivate(kDeactivateNormal);
}

TEST_F(ParticleSystemSimulation, ForceAndVelocityConvertBetweenModuleAndSimulationSpace)
{
    // A local force of (0, -9.81, 0) in a world-space system under an emitter
    // turned 90 degrees about z accelerates along +x.
    ParticleSystem& system = MakePlaying("Force");
    system.GetMainSettings().moveWithTransform = false;
    // A quaternion holds the sine and cosine of half the angle; for 90 degrees both are the square
    // root of 0.5. This turn takes the local -y direction to world +x.
    system.GetGameObject()->GetTransform()->SetLocalRotation(Quaternionf(0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f)));
    ForceModule& force = system.GetForceModule();
    force.enabled = true;
    SetConstant(force.x, 0.0f);
    SetConstant(force.y, -9.81f);
    SetConstant(force.z, 0.0f);
    AddRestingParticle(system);
    // A frame of 0.02 is one step, so the velocity gained is simply the force times 0.02, about
    // 0.196.
    RunFrame(system, 0.02f);
    ExpectVectorNear(system.GetParticles().velocity[0], Vector3f(9.81f * 0.02f, 0.0f, 0.0f), 1e-4f);

    // The same force given in world space is applied unconverted.
    force.inWorldSpace = true;
    // Back to rest, so that the second result holds the world-space force alone and not the sum of
    // both runs.
    system.GetParticles().velocity[0] = Vector3f(0.0f, 0.0f, 0.0f);
    RunFrame(system, 0.02f);
    ExpectVectorNear(system.GetParticles().velocity[0], Vector3f(0.0f, -9.81f * 0.02f, 0.0f), 1e-4f);

    // A world-space system moved by (1, 0, 0) in half a second inherits an
    // emitter velocity of (2, 0, 0); a local one none.
    system.GetGameObject()->GetTransform()->SetLocalPosition(Vector3f(1.0f, 0.0f, 0.0f));
    // The emitter velocity is the change of position since the last frame over the frame's length:
    // (1 - 0) / 0.5 = 2. It is ready after PreUpdate, so no simulation step is needed to read it.
    PreUpdate(system, false, 0.5f);
    ExpectVectorNear(system.GetRunState().emitterVelocity, Vector3f(2.0f, 0.0f, 0.0f), 1e-5f);
    EndUpdate(system);
    system.GetMainSettings().moveWithTransform = true;
    // The same move of 1 along x as before, from 1 to 2, so the zero below comes from the
    // simulation space and not from an emitter at rest.
    system.GetGameObject()->GetTransform()->SetLocalPosition(Vector3f(2.0f, 0.0f, 0.0f));
    PreUpdate(system, false, 0.5f);
    ExpectVectorNear(system.GetRunState().emitterVelocity, Vector3f(0.0f, 0.0f, 0.0f), 0.0f);
    EndUpdate(system);

    // A world-space velocity on a local system under an emitter turned 90
    // degrees about y: (1, 0, 0) becomes (0, 0, 1) in particle space.
    ParticleSystem& local = MakePlaying("Velocity");
    local.GetGameObject()->GetTransform()->SetLocalRotation(Quaternionf(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)));
    VelocityModule& velocity = local.GetVelocityModule();
    velocity.enabled = true;
    velocity.inWorldSpace = true;
    SetConstant(velocity.x, 1.0f);
    SetConstant(velocity.y, 0.0f);
    SetConstant(velocity.z, 0.0f);
    AddRestingParticle(local);
    PreUpdate(local, false, 0.02f);
    // Called directly between PreUpdate and EndUpdate, because the module works with the run state
    // of a prepared frame. The result goes to animatedVelocity, which is kept apart from the
    // particle's own velocity.
    velocity.Update(local.GetMainSettings(), local.GetRunState(), local.GetParticles(), 0, 1);
    ExpectVectorNear(local.GetParticles().animatedVelocity[0], Vector3f(0.0f, 0.0f, 1.0f), 1e-5f);
    EndUpdate(local);
}

TEST_F(ParticleSystemSimulation, ForceModesChooseRandomOrUpperValues)
{
    ParticleSystem& system = MakePlaying("ForceModes");
    ForceModule& force = system.GetForceModule();
    auto randomCurve = [](MinMaxCurve& curve, int16_t state, float low, float high)
    {
        // Both curves get two equal keys and are flat over the whole life, so the particle's age
        // has no influence and the outcome depends on the mode and the random value alone.
        curve.minMaxState = state;
        curve.scalar = 1.0f;
        curve.minCurve = AnimationCurve();
        curve.maxCurve = AnimationCurve();
        curve.minCurve.AddKey(Keyframe(0.0f, low));
        curve.minCurve.AddKey(Keyframe(1.0f, low));
        curve.maxCurve.AddKey(Keyframe(0.0f, high));
        curve.maxCurve.AddKey(Keyframe(1.0f, high));
        curve.cubicPairsValid = curve.BuildCubicPairs();
    };
    AddRestingParticle(system);
    const uint32_t seed = system.GetParticles().randomSeed[0];
    struct Case
    {
        int16_t modes[3];
        bool random;
    } cases[] = {{{2, 2, 3}, true}, {{2, 1, 1}, false}};
    // In the second case x keeps mode 2 but y and z are in mode 1. The random choice is then off
    // for the whole vector: even x gives its upper value of 3.
    for (const Case& c : cases)
    {
        randomCurve(force.x, c.modes[0], 1.0f, 3.0f);
        randomCurve(force.y, c.modes[1], 1.0f, 3.0f);
        randomCurve(force.z, c.modes[2], 1.0f, 3.0f);
        ASSERT_TRUE(force.x.cubicPairsValid && force.y.cubicPairsValid && force.z.cubicPairsValid);
        system.GetParticles().velocity[0] = Vector3f(0.0f, 0.0f, 0.0f);
        // A step length of 1 makes the velocity gained equal to the force itself.
        force.Update(system.GetMainSettings(), system.GetRunState(), system.GetParticles(), 0, 1, 1.0f);
        for (int a = 0; a < 3; a++)
        {
            // Repeats the particle's own draw from its seed. The axes use the indices 1, 2 and 3,
            // so they get separate values; 1 + 2 * r runs from the lower value 1 to the upper
            // value 3.
            const float r = ParticleRandomValue(seed, kRandomOffsetForce, a + 1);
            const float expected = c.random ? 1.0f + 2.0f * r : 3.0f;
            EXPECT_NEAR(system.GetParticles().velocity[0][a], expected, 1e-4f) << a;
        }
    }
}

TEST_F(ParticleSystemSimulation, WindZonesPushByModeReachAndMultiplier)
{
    Vantu::GameObject& zoneObject = m_Scene.MakeGameObject("Wind");
    WindZone& zone = m_Scene.Add<WindZone>(zoneObject);
    zoneObject.SetActive(true);
    // Registered by hand, and so taken out again by hand at the end of the test.
    zone.AddToManager();
    // Without a pulse the wind does not vary, and the main strength of 2 can be used directly in
    // the expected pushes.
    zone.m_WindPulseMagnitude = 0.0f;
    zone.m_WindMain = 2.0f;
    ParticleSystem& system = MakePlaying("Windy");
    system.GetExternalForcesModule().enabled = true;
    AddRestingParticle(system);
    struct Case
    {
        int mode;
        float radius;
        Vector3f zonePosition;
        Vector3f particle;
        float multiplier;
        // An unturned directional zone blows along +z with its full strength of 2. For the
        // spherical zone at distance 1 and radius 2 the factor is 1 - (1 / 2) squared = 0.75,
        // which gives a push of 1.5. In the last case the particle lies within the radius, but the
        // box set below does not reach the zone, and the box decides.
        Vector3f push;
    } cases[] = {
        {kWindZoneDirectional, 1.0f, {0, 0, 0}, {0, 0, 0}, 1.0f, {0, 0, 2}},
        {kWindZoneDirectional, 1.0f, {0, 0, 0}, {0, 0, 0}, 0.0f, {0, 0, 0}},
        {kWindZoneDirectional, 1.0f, {0, 0, 0}, {0, 0, 0}, -1.0f, {0, 0, -2}},
        // Towards the centre, fading with the square of the distance.
        {kWindZoneSpherical, 2.0f, {1, 0, 0}, {0, 0, 0}, 1.0f, {2.0f * 0.75f, 0, 0}},
        // Exactly at the centre: no push.
        {kWindZoneSpherical, 2.0f, {0, 0, 0}, {0, 0, 0}, 1.0f, {0, 0, 0}},
        // Out of reach of the bounds.
        {kWindZoneSpherical, 2.0f, {10, 0, 0}, {9, 0, 0}, 1.0f, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        zone.m_Mode = c.mode;
        zone.m_Radius = c.radius;
        zoneObject.GetTransform()->SetLocalPosition(c.zonePosition);
        system.GetExternalForcesModule().multiplier = c.multiplier;
        system.GetParticles().position[0] = c.particle;
        system.GetParticles().velocity[0] = Vector3f(0.0f, 0.0f, 0.0f);
        // The box is written by hand too, since the particle is moved without a simulation step
        // that would update it.
        system.GetRunState().bounds.m_Min = Vector3f(-0.5f, -0.5f, -0.5f);
        system.GetRunState().bounds.m_Max = Vector3f(0.5f, 0.5f, 0.5f);
        PreUpdate(system, false, 0.02f);
        // The zone is collected in all six cases, even where it pushes nothing. Mode, reach and
        // multiplier are applied later, in the module's Update.
        ASSERT_EQ(system.GetRunState().windZones.size(), 1u);
        system.GetExternalForcesModule().Update(system.GetMainSettings(), system.GetRunState(), system.GetParticles(),
                                                0, 1, 1.0f);
        ExpectVectorNear(system.GetParticles().velocity[0], c.push, 1e-4f);
        EndUpdate(system);
        // EndUpdate drops the collected zones, so the run state does not carry them from one frame
        // to the next.
        EXPECT_EQ(system.GetRunState().windZones.size(), 0u);
    }
    zone.RemoveFromManager();
}

TEST_F(ParticleSystemSimulation, VelocityLimitsDampenTheExcess)
{
    ParticleSystem& system = MakePlaying("Limit");
    ClampVelocityModule& limit = system.GetClampVelocityModule();
    AddRestingParticle(system);
    struct Case
    {
        bool separateAxis;
        float limit;
        float dampen;
        Vector3f velocity;
        Vector3f animated;
        // The expected total velocity. (3, 4, 0) has speed 5, so a limit of 2 scales it by 2 / 5
        // to (1.2, 1.6, 0). Dampening of 0.5 removes half of the excess of 3, leaving 3.5 and a
        // scale of 0.7. With separate axes -3 becomes -1 and keeps its sign, while 0.5 is under
        // the limit and stays. For the speed of 1e-6 the tolerance exceeds the value, so the case
        // checks that nothing blows up near zero.
        Vector3f total;
    } cases[] = {
        {false, 2.0f, 1.0f, {3, 4, 0}, {0, 0, 0}, {1.2f, 1.6f, 0}},
        {false, 2.0f, 1.0f, {2, 4, 0}, {1, 0, 0}, {1.2f, 1.6f, 0}},
        {false, 2.0f, 0.0f, {3, 4, 0}, {0, 0, 0}, {3, 4, 0}},
        {false, 2.0f, 0.5f, {3, 4, 0}, {0, 0, 0}, {2.1f, 2.8f, 0}},
        {false, 0.0f, 1.0f, {3, 4, 0}, {0, 0, 0}, {0, 0, 0}},
        {false, 2.0f, 1.0f, {1e-6f, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {true, 1.0f, 1.0f, {-3, 0.5f, 0}, {0, 0, 0}, {-1, 0.5f, 0}},
        {true, 0.0f, 1.0f, {-3, 0.5f, 0}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        limit.separateAxis = c.separateAxis;
        limit.dampen = c.dampen;
        // The four curves are set together, as separateAxis decides whether the three axes or the
        // magnitude applies.
        for (MinMaxCurve* curve : {&limit.x, &limit.y, &limit.z, &limit.magnitude})
            SetConstant(*curve, c.limit);
        system.GetParticles().velocity[0] = c.velocity;
        system.GetParticles().animatedVelocity[0] = c.animated;
        limit.Update(system.GetMainSettings(), system.GetRunState(), system.GetParticles(), 0, 1);
        // The limit holds for the sum of own and animated velocity, but the correction goes into
        // the own velocity. The animated part is therefore added back before comparing, as in the
        // second case, where (2, 4, 0) plus (1, 0, 0) has speed 5.
        ExpectVectorNear(system.GetParticles().velocity[0] + c.animated, c.total, 1e-5f);
    }
    limit.dampen = 7.0f;
    limit.magnitude.scalar = -1.0f;
    // Values out of range are pulled to the nearest bound: a dampening of 7 becomes 1 and a
    // negative limit becomes 0.
    limit.CheckConsistency();
    EXPECT_EQ(limit.dampen, 1.0f);
    EXPECT_EQ(limit.magnitude.scalar, 0.0f);
}

TEST_F(ParticleSystemSimulation, RotationAndSizeFollowAgeAndSpeed)
{
    ParticleSystem& system = MakePlaying("Spin");
    // The angular velocity array is optional. It is asked for before a particle is added, so there
    // is an element to write for slot 0.
    system.EnsureAngularVelocity();
    AddRestingParticle(system);
    ParticleArrays& p = system.GetParticles();
    p.angularVelocity[0] = 0.0f;

    // Rotation by speed: range (0, 10), a line from 0 to 6, speed 5 gives 3.
    RotationBySpeedModule& bySpeed = system.GetRotationBySpeedModule();
    bySpeed.range = Vector2f(0.0f, 10.0f);
    bySpeed.curve.minMaxState = kMinMaxSingleCurve;
    bySpeed.curve.scalar = 1.0f;
    bySpeed.curve.maxCurve = AnimationCurve();
    bySpeed.curve.maxCurve.AddKey(SlopedKey(0.0f, 0.0f, 6.0f));
    bySpeed.curve.maxCurve.AddKey(SlopedKey(1.0f, 6.0f, 6.0f));
    bySpeed.curve.cubicPairsValid = bySpeed.curve.BuildCubicPairs();
    p.velocity[0] = Vector3f(3.0f, 4.0f, 0.0f);
    bySpeed.Update(p, 0, 1);
    EXPECT_NEAR(p.angularVelocity[0], 3.0f, 1e-4f);
    // The range's start maps to 0: (2, 12) puts a speed of 7 half way.
    bySpeed.range = Vector2f(2.0f, 12.0f);
    p.velocity[0] = Vector3f(0.0f, 7.0f, 0.0f);
    // Set back to zero because the expected value is 3 once more: without this, an Update that did
    // nothing would pass as well.
    p.angularVelocity[0] = 0.0f;
    bySpeed.Update(p, 0, 1);
    EXPECT_NEAR(p.angularVelocity[0], 3.0f, 1e-4f);
    // Mode 0 ignores the speed.
    SetConstant(bySpeed.curve, 2.0f);
    p.angularVelocity[0] = 0.0f;
    bySpeed.Update(p, 0, 1);
    EXPECT_EQ(p.angularVelocity[0], 2.0f);
    bySpeed.range = Vector2f(5.0f, 5.0f);
    // Equal ends would make the width of the range zero, by which the speed is divided. Here the
    // upper end is raised by 0.001, whereas the size module below lowers its lower end.
    bySpeed.CheckConsistency();
    EXPECT_FLOAT_EQ(bySpeed.range.y, 5.001f);

    // Rotation over lifetime with a constant 2 spins at 2 whatever the age.
    RotationModule& rotation = system.GetRotationModule();
    rotation.enabled = true;
    SetConstant(rotation.curve, 2.0f);
    // Leaves the particle 63 of its 100 seconds old, in the middle of its life. The frame adds 2 *
    // 0.02 = 0.04 to the rotation; the spin of 2 left over from the call above is not added on
    // top, which would give 0.08.
    p.lifetime[0] = 37.0f;
    p.velocity[0] = Vector3f(0.0f, 0.0f, 0.0f);
    RunFrame(system, 0.02f);
    EXPECT_NEAR(p.rotation[0], 0.04f, 1e-6f);

    // Size never negative; the speed range (0, 0) reads as (-0.001, 0).
    SizeModule& size = system.GetSizeModule();
    SetConstant(size.curve, -3.0f);
    float sizes[1] = {1.0f};
    // Works on the array passed in, so the sizes stored with the particles stay as they are. The
    // product 1 * -3 is cut off at zero.
    size.Apply(p, sizes, 0, 1);
    EXPECT_EQ(sizes[0], 0.0f);
    SizeBySpeedModule& sizeBySpeed = system.GetSizeBySpeedModule();
    sizeBySpeed.range = Vector2f(0.0f, 0.0f);
    sizeBySpeed.CheckConsistency();
    EXPECT_FLOAT_EQ(sizeBySpeed.range.x, -0.001f);
    EXPECT_EQ(sizeBySpeed.range.y, 0.0f);
}

namespace
{
// A scheduler of the given worker count for one test; the process's own
// comes back after it.
class ScopedParticleWorkers
{
public:
    explicit ScopedParticleWorkers(int workers)
        : m_HadScheduler(GetJobScheduler() != nullptr), m_PreviousWorkers(GetJobWorkerCount())
    {
        // The previous state was read in the initialiser list, before this line tears the
        // scheduler down. The processor count includes the calling thread, so one is added: no
        // workers means a count of 1.
        DestroyJobScheduler();
        CreateJobSchedulerForProcessorCount(workers + 1);
    }
    ~ScopedParticleWorkers()
    {
        DestroyJobScheduler();
        // If there was no scheduler before, none is left behind.
        if (m_HadScheduler)
            CreateJobSchedulerForProcessorCount(m_PreviousWorkers + 1);
    }

private:
    bool m_HadScheduler;
    int32_t m_PreviousWorkers;
};

// Every core attribute of every particle, as bytes.
std::vector<uint8_t> ParticleBytes(ParticleSystem& system)
{
    // Bytes are compared and not floats with a tolerance, so a difference in the order of
    // particles or in the last bit of a sum shows up. A system without particles gives an empty
    // vector.
    std::vector<uint8_t> bytes;
    const ParticleArrays& p = system.GetParticles();
    auto add = [&bytes](const void* data, size_t size)
    {
        const uint8_t* begin = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), begin, begin + size);
    };
    const size_t n = p.GetCount();
    add(p.position.data(), n * sizeof(Vector3f));
    add(p.velocity.data(), n * sizeof(Vector3f));
    add(p.lifetime.data(), n * sizeof(float));
    add(p.rotation.data(), n * sizeof(float));
    add(p.randomSeed.data(), n * sizeof(uint32_t));
    add(p.color.data(), n * sizeof(ColorRGBA32));
    return bytes;
}
}  // namespace

TEST_F(ParticleSystemSimulation, TheSameSceneGivesTheSameParticlesOnZeroAndEightWorkers)
{
    GravityOnlyPhysics physics(Vector3f(0.0f, -9.81f, 0.0f));
    ScopedModuleInterface<IPhysics> registered(&physics);
    auto run = [this](int workers)
    {
        // Declared first in the lambda, so the scheduler outlives the frames and the deactivation
        // of the systems below.
        ScopedParticleWorkers scheduler(workers);
        std::vector<ParticleSystem*> systems;
        for (int i = 0; i < 6; i++)
        {
            ParticleSystem& system = MakePlaying("Worker", true);
            system.GetMainSettings().randomSeed = 100 + (uint32_t)i;
            system.GetMainSettings().moveWithTransform = (i % 2) == 0;
            // MakePlaying has already taken its own seed, so the initial module and the shape
            // module are seeded again from the new value.
            system.GetInitialModule().ResetSeed(system.GetMainSettings());
            system.GetShapeModule().enabled = true;
            system.GetShapeModule().ResetSeed(system.GetMainSettings());
            SetConstant(system.GetEmissionModule().rate, 50.0f + 20.0f * (float)i);
            SetConstant(system.GetInitialModule().startLifetime, 1.5f);
            system.GetInitialModule().gravityModifier = 0.5f;
            ForceModule& force = system.GetForceModule();
            // The modules are spread unevenly over the six systems: force from the third on,
            // random per frame in the fourth, the velocity limit in the last two. Simulation space
            // alternates. One run thus covers several combinations next to each other.
            force.enabled = i >= 2;
            force.randomizePerFrame = i == 3;
            SetConstant(force.x, 1.0f);
            SetConstant(force.y, 0.5f);
            SetConstant(force.z, -1.0f);
            system.GetClampVelocityModule().enabled = i >= 4;
            system.GetRotationModule().enabled = true;
            systems.push_back(&system);
        }
        // A death sub-emitter across systems.
        systems[0]->GetSubModule().enabled = true;
        // Deaths in the first system emit into the second, which is where the order of work
        // between threads could change the result. Two burst particles follow from each trigger.
        systems[0]->GetSubModule().subEmitterDeath = PPtr<ParticleSystem>(systems[1]);
        systems[1]->GetEmissionModule().m_BurstCount = 1;
        systems[1]->GetEmissionModule().burstTimes[0] = 0.0f;
        systems[1]->GetEmissionModule().burstCounts[0] = 2;
        for (int frame = 0; frame < 300; frame++)
        {
            // Every third frame is long enough to be cut into two steps, the others take one.
            // Together the 300 frames cover 8.2 seconds, more than five lifetimes of 1.5, so
            // births and deaths occur in large numbers.
            const float delta = frame % 3 == 0 ? 0.05f : 0.016f;
            systems[frame % 6]->GetGameObject()->GetTransform()->SetLocalPosition(
                Vector3f(0.01f * (float)frame, 0.0f, 0.0f));
            ScheduleParticleUpdateFor(delta);
            FinishParticleUpdateFor(delta);
        }
        std::vector<std::vector<uint8_t>> result;
        for (ParticleSystem* system : systems)
        {
            result.push_back(ParticleBytes(*system));
            // Stopped after its bytes were taken; left in the active list, these systems would be
            // updated along with those of the second run.
            system->Deactivate(kDeactivateNormal);
        }
        return result;
    };
    const std::vector<std::vector<uint8_t>> alone = run(0);
    const std::vector<std::vector<uint8_t>> shared = run(8);
    ASSERT_EQ(alone.size(), shared.size());
    for (size_t i = 0; i < alone.size(); i++)
    {
        // Two empty results would also be equal, so the comparison below needs this check to mean
        // something.
        EXPECT_FALSE(alone[i].empty()) << i;
        EXPECT_TRUE(alone[i] == shared[i]) << "system " << i;
    }
}

TEST_F(ParticleSystemSimulation, ShapesPlaceAndAimNewParticles)
{
    ShapeModule shape(nullptr);
    ParticleSystemMainSettings settings;
    settings.randomSeed = 1;
    shape.ResetSeed(settings);
    // Pins the four words of generator state made from seed 1, on which the positions drawn below
    // depend.
    EXPECT_EQ(shape.GetRandom().x, 1u);
    EXPECT_EQ(shape.GetRandom().y, 0x6C078966u);
    EXPECT_EQ(shape.GetRandom().z, 0x714ACB3Fu);
    EXPECT_EQ(shape.GetRandom().w, 0xDBFFE6DCu);

    ParticleSystemRunState state;
    Matrix4x4f identity;
    identity.SetIdentity();
    ParticleArrays p;
    const size_t n = 500;
    auto emit = [&](ShapeModule& module)
    {
        // Each shape starts from the same particles at the origin, moving at 2 along +z, so what
        // changes in the arrays is the work of the module.
        p.Resize(n);
        for (size_t i = 0; i < n; i++)
        {
            p.position[i] = Vector3f(0.0f, 0.0f, 0.0f);
            p.velocity[i] = Vector3f(0.0f, 0.0f, 2.0f);
            p.color[i] = ColorRGBA32(255, 255, 255, 255);
        }
        module.Emit(identity, p, 0, state);
    };

    shape.type = kShapeCone;
    // A cone without an opening angle sends particles straight ahead, from points on a disc of
    // radius 2 at z = 0; hence the squared distance of at most 4. At 90 degrees, further down, the
    // directions lie flat in the disc's plane.
    shape.angle = 0.0f;
    shape.radius = 2.0f;
    emit(shape);
    for (size_t i = 0; i < n; i++)
    {
        ExpectVectorNear(p.velocity[i], Vector3f(0.0f, 0.0f, 2.0f), 1e-5f);
        EXPECT_EQ(p.position[i].z, 0.0f);
        EXPECT_LE(p.position[i].x * p.position[i].x + p.position[i].y * p.position[i].y, 4.0f + 1e-4f);
    }
    shape.angle = 90.0f;
    emit(shape);
    for (size_t i = 0; i < n; i++)
        EXPECT_NEAR(p.velocity[i].z, 0.0f, 1e-5f);

    shape.type = kShapeBox;
    // Without width the box becomes a flat sheet at x = 0, and its particles keep their forward
    // direction.
    shape.boxX = 0.0f;
    emit(shape);
    for (size_t i = 0; i < n; i++)
    {
        EXPECT_EQ(p.position[i].x, 0.0f);
        ExpectVectorNear(p.velocity[i], Vector3f(0.0f, 0.0f, 2.0f), 1e-5f);
    }

    // A quarter circle, the radius drawn linearly: half the radius on average
    // (a uniform disc would give two thirds).
    shape.type = kShapeCircle;
    shape.arc = 90.0f;
    shape.radius = 1.0f;
    emit(shape);
    float distance = 0.0f;
    for (size_t i = 0; i < n; i++)
    {
        EXPECT_GE(p.position[i].x, -1e-6f);
        EXPECT_GE(p.position[i].y, -1e-6f);
        distance += std::sqrt(p.position[i].x * p.position[i].x + p.position[i].y * p.position[i].y);
    }
    // The tolerance of 0.05 leaves two thirds far outside. The seed is fixed, so the average of
    // the 500 samples is the same in each run.
    EXPECT_NEAR(distance / (float)n, 0.5f, 0.05f);
}

TEST_F(ParticleSystemSimulation, MeshShapesUseTheCacheAndNeverTheFirstEdge)
{
    Mesh& mesh = m_Scene.MakeObject<Mesh>();
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    mesh.SetVertices(positions, 3);
    const uint16_t triangle[3] = {0, 1, 2};
    mesh.SetSubMeshCount(1, false);
    mesh.SetTrianglesUInt16(triangle, 3, 0, kPrimitiveTriangles);

    ParticleSystem& system = MakePlaying("Mesh");
    ShapeModule& shape = system.GetShapeModule();
    shape.enabled = true;
    shape.type = kShapeMesh;
    shape.placementMode = kPlaceOnEdge;
    shape.m_Mesh = PPtr<Mesh>(&mesh);
    // Has to follow the assignment of the mesh, since this call builds the triangle cache that
    // Emit draws from.
    shape.AwakeFromLoad(&system, system.GetMainSettings());
    ASSERT_EQ(shape.GetCachedTriangleCount(), 1u);
    ParticleSystemRunState& state = system.GetRunState();
    Matrix4x4f identity;
    identity.SetIdentity();
    ParticleArrays& p = system.GetParticles();
    p.Resize(400);
    for (size_t i = 0; i < p.GetCount(); i++)
    {
        p.position[i] = Vector3f(0.0f, 0.0f, 0.0f);
        p.velocity[i] = Vector3f(0.0f, 0.0f, 1.0f);
        p.color[i] = ColorRGBA32(255, 255, 255, 255);
    }
    shape.Emit(identity, p, 0, state);
    for (size_t i = 0; i < p.GetCount(); i++)
    {
        const Vector3f q = p.position[i];
        // The first edge runs from (0, 0) to (1, 0), where y is 0. The other two are x = 0 and x +
        // y = 1, so a point inside the first edge fails both conditions, while its two ends also
        // lie on the other edges and pass.
        const bool onThroughThird = std::fabs(q.x) < 1e-5f || std::fabs(q.x + q.y - 1.0f) < 1e-5f;
        EXPECT_TRUE(onThroughThird) << q.x << ", " << q.y;
    }

    // Lines have no surface: nothing is placed.
    const uint16_t line[2] = {0, 1};
    mesh.SetTrianglesUInt16(line, 2, 0, kPrimitiveLines);
    shape.BuildMeshCache();
    EXPECT_EQ(shape.GetCachedTriangleCount(), 0u);
    // A place well outside the mesh, so any placement by Emit would show.
    p.position[0] = Vector3f(7.0f, 7.0f, 7.0f);
    shape.Emit(identity, p, 0, state);
    ExpectVectorNear(p.position[0], Vector3f(7.0f, 7.0f, 7.0f), 0.0f);
    // Ends the link between module and mesh before the test leaves them; the particles set by hand
    // are then cleared.
    shape.DetachFromMesh();
    system.Clear(false);
}

TEST_F(ParticleSystemSimulation, AnEmitterMeshEditedWhileUpdateJobsRunWaitsForThem)
{
    ScopedParticleWorkers scheduler(8);
    Mesh& mesh = m_Scene.MakeObject<Mesh>();
    // Four positions are at hand but three are used at first. The loop below switches between one
    // triangle and two by changing how many vertices and indices it passes.
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0)};
    mesh.SetVertices(positions, 3);
    const uint16_t triangles[6] = {0, 1, 2, 1, 3, 2};
    mesh.SetSubMeshCount(1, false);
    mesh.SetTrianglesUInt16(triangles, 3, 0, kPrimitiveTriangles);
    std::vector<ParticleSystem*> systems;
    for (int i = 0; i < 4; i++)
    {
        ParticleSystem& system = MakePlaying("MeshJobs", true);
        // At 5000 a second, each frame adds about 100 particles per system, so the jobs have real
        // work reading the mesh cache.
        SetConstant(system.GetEmissionModule().rate, 5000.0f);
        ShapeModule& shape = system.GetShapeModule();
        shape.enabled = true;
        shape.type = kShapeMesh;
        shape.placementMode = kPlaceOnTriangle;
        shape.m_Mesh = PPtr<Mesh>(&mesh);
        shape.AwakeFromLoad(&system, system.GetMainSettings());
        systems.push_back(&system);
    }
    for (int frame = 0; frame < 20; frame++)
    {
        ScheduleParticleUpdateFor(0.02f);
        // A late script grows the mesh while the second group may still run.
        mesh.SetVertices(positions, frame % 2 == 0 ? 4 : 3);
        // When the mesh grows, the vertices go in first, so that vertex 3 exists before the second
        // triangle refers to it.
        mesh.SetTrianglesUInt16(triangles, frame % 2 == 0 ? 6 : 3, 0, kPrimitiveTriangles);
        FinishParticleUpdateFor(0.02f);
        // Six indices make two triangles and three make one: once the update is finished, the
        // cache matches the edit made in the middle of it.
        EXPECT_EQ(systems[0]->GetShapeModule().GetCachedTriangleCount(), frame % 2 == 0 ? 2u : 1u);
    }
    for (ParticleSystem* system : systems)
    {
        system->GetShapeModule().DetachFromMesh();
        system->Deactivate(kDeactivateNormal);
    }
}

namespace
{
// Kept outside the test because the log callback is a plain function and cannot see the test's
// locals. It has to be cleared before a recording starts.
std::vector<std::pair<std::string, int>> g_PrewarmLog;

void RecordPrewarmLog(const std::string& entry, int, const char*, int, int, int instanceID, int, void*)
{
    g_PrewarmLog.emplace_back(entry, instanceID);
}
}  // namespace

TEST_F(ParticleSystemSimulation, FastForwardSimulatesOnlyTheWindowThatCanStillBeAlive)
{
    // Nothing remains of a non-looping system of duration 5 and lifetime 2 at time 8.
    ParticleSystem& gone = MakePlaying("Gone", true);
    gone.GetMainSettings().looping = false;
    SetConstant(gone.GetInitialModule().startLifetime, 2.0f);
    // Gives the system particles to lose, so the count of 0 below shows that Simulate removed
    // them.
    gone.GetParticles().Resize(3);
    // Duration plus lifetime is 5 + 2 = 7, so by 8 the last particle has died. At 6.5, further
    // down, those born after 4.5 are still alive.
    gone.Simulate(8.0f, true);
    EXPECT_FALSE(gone.IsPlaying());
    EXPECT_TRUE(gone.GetRunState().restartPending);
    EXPECT_EQ(gone.GetParticleCount(), 0u);
    EXPECT_EQ(gone.GetActiveIndex(), -1);
    // Before duration plus lifetime some particles are still alive.
    gone.Simulate(6.5f, true);
    EXPECT_GT(gone.GetParticleCount(), 0u);
    EXPECT_FALSE(gone.IsPlaying());

    // A time whose fixed steps no longer add anything is refused with the error.
    ParticleSystem& huge = MakePlaying("Huge", true);
    huge.GetMainSettings().prewarm = true;
    g_PrewarmLog.clear();
    SetLogEntryCallback(&RecordPrewarmLog);
    // Near 1e9 neighbouring floats are 64 apart, so adding a step of 0.02 leaves the time
    // unchanged and stepping would not get anywhere. The callback is installed around this single
    // call, so other log entries do not reach the list.
    huge.Simulate(1e9f, true);
    SetLogEntryCallback(nullptr);
    ASSERT_EQ(g_PrewarmLog.size(), 1u);
    // The first line of the entry is compared. If it has no line break, find returns npos and
    // substr yields the whole text.
    EXPECT_EQ(g_PrewarmLog[0].first.substr(0, g_PrewarmLog[0].first.find('\n')),
              "Precision issue while prewarming particle system - 'Duration' or 'Start "
              "Lifetime' is likely a too large value.");
    EXPECT_EQ(g_PrewarmLog[0].second, huge.GetInstanceID());
    EXPECT_EQ(huge.GetParticleCount(), 0u);
    EXPECT_FALSE(huge.IsPlaying());

    // Sub-emitters in a cycle of three: the lifetime chain ends and counts each
    // system once.
    ParticleSystem* cycle[3] = {&MakePlaying("A"), &MakePlaying("B"), &MakePlaying("C")};
    for (int i = 0; i < 3; i++)
    {
        cycle[i]->GetSubModule().enabled = true;
        // Deaths lead from the first system to the second, on to the third and back to the first.
        // Each system is also its own birth sub-emitter, so the chain holds short cycles as well
        // as the long one.
        cycle[i]->GetSubModule().subEmitterDeath = PPtr<ParticleSystem>(cycle[(i + 1) % 3]);
        cycle[i]->GetSubModule().subEmitterBirth = PPtr<ParticleSystem>(cycle[i]);
        SetConstant(cycle[i]->GetInitialModule().startLifetime, 1.0f + (float)i);
    }
    cycle[0]->GetMainSettings().prewarm = true;
    float window = 0.0f;
    ASSERT_TRUE(PrewarmWindow(*cycle[0], 100.013f, window));
    // The lifetimes 1, 2 and 3 add up to 6. 100.013 is 5000 steps of 0.02 and 0.013 over, so the
    // window is 6.013; keeping the remainder makes whole steps end exactly on the requested time.
    EXPECT_NEAR(window, 6.0f + std::fmod(100.013f, 0.02f), 1e-4f) << "the three lifetimes and the step remainder";
}

TEST_F(ParticleSystemSimulation, AProceduralRebuildMatchesSteppingTheSameWindow)
{
    GravityOnlyPhysics physics(Vector3f(0.0f, -9.81f, 0.0f));
    ScopedModuleInterface<IPhysics> registered(&physics);
    // Each axis of a random velocity reads its own of the particle's random
    // values, in both paths.
    auto simulate = [this](bool procedural, bool randomVelocity)
    {
        ParticleSystem& system = MakePlaying("Analytic", true);
        system.GetShapeModule().enabled = true;
        SetConstant(system.GetEmissionModule().rate, 30.0f);
        // Longer than the simulated second, so none of the roughly 30 particles dies and both
        // paths end with the same set.
        SetConstant(system.GetInitialModule().startLifetime, 5.0f);
        system.GetInitialModule().gravityModifier = 0.3f;
        ForceModule& force = system.GetForceModule();
        force.enabled = true;
        // The leftover curve matters here: the analytic path integrates over time and must take
        // the constant, not the curve stored beside it.
        SetConstantOverCurve(force.x, 1.0f);
        SetConstant(force.y, 0.0f);
        SetConstant(force.z, 0.5f);
        VelocityModule& velocity = system.GetVelocityModule();
        velocity.enabled = true;
        SetConstant(velocity.x, 0.0f);
        SetConstantOverCurve(velocity.y, 2.0f);
        SetConstant(velocity.z, 0.0f);
        if (randomVelocity)
        {
            SetRandomConstants(velocity.x, 0.0f, 1.0f);
            SetRandomConstants(velocity.y, 2.0f, 4.0f);
        }
        system.GetRotationModule().enabled = true;
        SetConstantOverCurve(system.GetRotationModule().curve, 1.5f);
        system.GetRunState().proceduralAllowed = procedural;
        system.GetRunState().proceduralSuspended = false;
        // Expected in both runs, so the two flags set above choose the path and not a module that
        // rules the procedural one out.
        EXPECT_EQ(system.CanUseProceduralMode(), true);
        system.Simulate(1.0f, true);
        // Copied out, because the results of two separate systems are compared after this function
        // has returned.
        std::vector<Vector3f> positions(system.GetParticles().position.begin(), system.GetParticles().position.end());
        std::vector<float> rotations(system.GetParticles().rotation.begin(), system.GetParticles().rotation.end());
        return std::make_pair(positions, rotations);
    };
    for (bool randomVelocity : {false, true})
    {
        SCOPED_TRACE(randomVelocity ? "random velocity" : "constant velocity");
        const auto stepped = simulate(false, randomVelocity);
        const auto rebuilt = simulate(true, randomVelocity);
        ASSERT_GT(stepped.first.size(), 20u);
        // The loop below pairs particles by index, so the counts must agree and both paths must
        // produce them in the same order.
        ASSERT_EQ(stepped.first.size(), rebuilt.first.size());
        // Stepping integrates constant accelerations with an error of half the
        // acceleration times the time times the step; velocities and spins it
        // integrates exactly.
        const Vector3f acceleration(1.0f, 0.3f * 9.81f, 0.5f);
        const float time = 1.0f, step = 0.02f;
        for (size_t i = 0; i < stepped.first.size(); i++)
        {
            // Stepping gives a * s * s * n * (n + 1) / 2, which is the exact a * t * t / 2 plus a
            // * t * s / 2. For the oldest particle the vertical allowance is therefore 0.5 * 2.943
            // * 1 * 0.02 = 0.029, with 0.001 added for rounding.
            for (int a = 0; a < 3; a++)
                EXPECT_NEAR(rebuilt.first[i][a], stepped.first[i][a], 0.5f * acceleration[a] * time * step + 1e-3f)
                    << i;
            EXPECT_NEAR(rebuilt.second[i], stepped.second[i], 1e-3f) << i;
        }
    }
}

TEST_F(ParticleSystemSimulation, TheRendererBoxHoldsTheSystemAndItsChildrenWithoutRenderers)
{
    ParticleSystem& parent = MakePlaying("BoxParent");
    parent.GetMainSettings().moveWithTransform = false;
    parent.GetRunState().proceduralAllowed = false;
    ParticleSystemRenderer& renderer = m_Scene.Add<ParticleSystemRenderer>(*parent.GetGameObject());
    Transform& parentTransform = *parent.GetGameObject()->GetTransform();
    parentTransform.SetLocalPosition(Vector3f(5.0f, 0.0f, 0.0f));
    // Size 0 removes the margin of 0.71 times the start size, so the box is exactly that of the
    // positions.
    SetConstant(parent.GetInitialModule().startSize, 0.0f);
    AddRestingParticle(parent);
    // The system simulates in world space and its emitter stands at (5, 0, 0), so in the
    // renderer's local box this particle lies at (1, 1, 0).
    parent.GetParticles().position[0] = Vector3f(6.0f, 1.0f, 0.0f);

    // A local-space child without a renderer adds its box as it is.
    ParticleSystem& child = MakePlaying("BoxChild");
    child.GetGameObject()->GetTransform()->SetParent(&parentTransform, false);
    child.GetRunState().proceduralAllowed = false;
    SetConstant(child.GetInitialModule().startSize, 0.0f);
    AddRestingParticle(child);
    child.GetParticles().position[0] = Vector3f(-2.0f, 0.0f, 3.0f);
    // The child runs first, because the parent's frame takes over the child's finished bounds.
    RunFrame(child, 0.02f);

    // Mesh particles need axes of rotation, the child's too.
    renderer.SetRenderMode(4);
    RunFrame(parent, 0.02f);
    EXPECT_TRUE(parent.GetParticles().UsesAxisOfRotation());
    EXPECT_TRUE(child.GetParticles().UsesAxisOfRotation());
    const AABB& box = renderer.GetTransformInfo().localAABB;
    // The box spans the parent's point (1, 1, 0) and the child's (-2, 0, 3): the minimum in each
    // component is (-2, 0, 0) and the maximum (1, 1, 3).
    ExpectVectorNear(box.GetMin(), Vector3f(-2.0f, 0.0f, 0.0f), 1e-4f);
    ExpectVectorNear(box.GetMax(), Vector3f(1.0f, 1.0f, 3.0f), 1e-4f);
}

TEST_F(ParticleSystemSimulation, ClearingWithBoundsHandsTheRendererAnEmptyBox)
{
    ParticleSystem& system = MakePlaying("ClearedBox");
    system.GetMainSettings().moveWithTransform = false;
    system.GetRunState().proceduralAllowed = false;
    ParticleSystemRenderer& renderer = m_Scene.Add<ParticleSystemRenderer>(*system.GetGameObject());
    SetConstant(system.GetInitialModule().startSize, 0.0f);
    AddRestingParticle(system);
    system.GetParticles().position[0] = Vector3f(3.0f, 4.0f, 0.0f);
    RunFrame(system, 0.02f);
    // The emitter stands at the origin, so world and local positions agree; with size 0 the box
    // shrinks to the one particle's position.
    ExpectVectorNear(renderer.GetTransformInfo().localAABB.m_Center, Vector3f(3.0f, 4.0f, 0.0f), 1e-4f);

    system.Clear(false);
    // The particles are gone by now, but the renderer still holds the box of the last frame.
    // Clear(true) is what replaces it.
    EXPECT_NEAR(renderer.GetTransformInfo().localAABB.m_Center.y, 4.0f, 1e-4f) << "without bounds the box stays";
    system.Clear(true);
    const AABB& box = renderer.GetTransformInfo().localAABB;
    ExpectVectorNear(box.m_Extent, Vector3f(0.0f, 0.0f, 0.0f), 1e-5f);
    ExpectVectorNear(box.m_Center, Vector3f(0.0f, 0.0f, 0.0f), 1e-4f);
}

TEST_F(ParticleSystemSimulation, ProceduralBoundsSpanTheFlightOfTheLongestLife)
{
    GravityOnlyPhysics physics(Vector3f(0.0f, -10.0f, 0.0f));
    ScopedModuleInterface<IPhysics> registered(&physics);
    ParticleSystem& system = MakePlaying("Analytic");
    system.GetInitialModule().gravityModifier = 1.0f;
    SetConstant(system.GetInitialModule().startSpeed, 2.0f);
    SetConstant(system.GetInitialModule().startLifetime, 3.0f);
    // Without procedural mode the box would be taken from the single resting particle, and the
    // numbers below would not apply.
    ASSERT_TRUE(system.IsProceduralMode());
    // Needed because a system without particles has bounds of zero. Its own lifetime of 100 and
    // its rest do not enter the box, which comes from the module's start speed and start lifetime.
    AddRestingParticle(system);
    RunFrame(system, 0.02f);
    // Along +z for 3 s at 2, falling 0.5 g t^2 = 45, grown by 0.71 of size 1.
    const MinMaxAABB& bounds = system.GetRunState().bounds;
    ExpectVectorNear(bounds.m_Min, Vector3f(-0.71f, -45.71f, -0.71f), 1e-4f);
    ExpectVectorNear(bounds.m_Max, Vector3f(0.71f, 0.71f, 6.71f), 1e-4f);

    // A constant velocity of 1 along x (over a curve authored before) for
    // the longest life of 3 s carries the box 3 further.
    VelocityModule& velocity = system.GetVelocityModule();
    velocity.enabled = true;
    SetConstantOverCurve(velocity.x, 1.0f);
    SetConstant(velocity.y, 0.0f);
    SetConstant(velocity.z, 0.0f);
    RunFrame(system, 0.02f);
    ExpectVectorNear(system.GetRunState().bounds.m_Min, Vector3f(-0.71f, -45.71f, -0.71f), 1e-4f);
    // The upper x grows from 0.71 to 3.71 while the lower one stays at -0.71: the box is stretched
    // along the motion and not shifted, as newborn particles are still at the start.
    ExpectVectorNear(system.GetRunState().bounds.m_Max, Vector3f(3.71f, 0.71f, 6.71f), 1e-4f);
}
