/*
 * Tests the start, gravity and emission steps of a particle system by calling InitialModule and
 * EmissionModule directly on settings, run state and particle arrays built by hand. In the start
 * tests ResetSeed seeds the module's generator from the settings, Start or StartProcedural draws
 * from it, and a local Rand with the same seed replays the draws to predict the results. This ties
 * the tests to the number and order of draws per particle, so one extra draw in the module shifts
 * the expected values. The emission tests pass an EmissionState to ComputeEmissionCount, whose
 * carry takes the unspent fraction of a particle from one step to the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/ParticleSystem/EmissionModule.h"
#include "Runtime/ParticleSystem/InitialModule.h"
#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystemRunState.h"
#include "Runtime/ParticleSystem/Tests/ParticleSystemTestSupport.h"
#include "Runtime/Startup/IPhysics.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
Matrix4x4f EmitterMatrix(Vector3f position, Quaternionf rotation)
{
    Matrix4x4f matrix;
    matrix.SetTR(position, rotation);
    return matrix;
}

// Grows the arrays by count behind the particles already there, so a test can pass the old count
// as the first index to start.
void AddParticles(ParticleArrays& particles, size_t count)
{
    particles.Resize(particles.GetCount() + count);
}

// The default tolerance suits values near 1. A caller with larger, rotated values passes a wider
// one, as the gravity of length 20 does with 1e-5.
void ExpectVector(const Vector3f& actual, const Vector3f& expected, float tolerance = 1e-6f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Two of these with equal values make a constant curve, so the time at which a module samples it
// does not affect the expected result.
Keyframe FlatKey(float time, float value)
{
    return Keyframe(time, value);
}
}  // namespace

TEST(ParticleSystemInitialModule, DefaultParticleLivesOneSecondAlongTheEmitterAxis)
{
    ParticleSystemMainSettings settings;
    settings.randomSeed = 1234;
    ParticleSystemRunState state;
    InitialModule initial;
    initial.ResetSeed(settings);
    ParticleArrays particles;
    particles.SetUsesAngularVelocity(true);
    particles.SetUsesAxisOfRotation(true);
    particles.SetAccumulatorCount(2);
    AddParticles(particles, 2);
    // A leftover value in a slot about to be started. Start has to clear it, or the new particle
    // would begin with another one's accumulator; the loop below expects 0.
    particles.subEmitterAccumulators[1][0] = 9.0f;
    // A quarter turn about y takes the emitter's +z axis to +x, which is why a start speed of 1
    // gives the velocity (1, 0, 0) below.
    const Quaternionf quarterTurn = Quaternionf(0.0f, 0.70710677f, 0.0f, 0.70710677f);
    const Matrix4x4f matrix = EmitterMatrix(Vector3f(1.0f, 2.0f, 3.0f), quarterTurn);
    initial.Start(settings, particles, matrix, 0, 0.0f);
    // Runs after Start, because it scales the direction that Start has put into the velocity.
    ApplyStartSpeed(initial, settings, state, particles, 0, 2, 0.0f);

    Rand expected(1234);
    for (size_t i = 0; i < 2; i++)
    {
        // Skips the first output of the particle, the one its random start values come from; the
        // second becomes its seed.
        expected.Get();
        EXPECT_EQ(particles.randomSeed[i], expected.Get()) << "two outputs per particle";
        ExpectVector(particles.position[i], Vector3f(1.0f, 2.0f, 3.0f));
        ExpectVector(particles.velocity[i], Vector3f(1.0f, 0.0f, 0.0f));
        ExpectVector(particles.animatedVelocity[i], Vector3f(0.0f, 0.0f, 0.0f));
        EXPECT_EQ(particles.lifetime[i], 1.0f);
        EXPECT_EQ(particles.startLifetime[i], 1.0f);
        EXPECT_EQ(particles.size[i], 1.0f);
        EXPECT_EQ(particles.rotation[i], 1.0f);
        EXPECT_EQ(particles.angularVelocity[i], 0.0f);
        EXPECT_EQ(particles.color[i].GetUInt32(), 0xFFFFFFFFu);
        ExpectVector(particles.axisOfRotation[i], Vector3f(0.0f, 0.0f, 1.0f));
        EXPECT_EQ(particles.subEmitterAccumulators[0][i], 0.0f);
        EXPECT_EQ(particles.subEmitterAccumulators[1][i], 0.0f);
    }

    // Start speed and inherited velocity.
    initial.startSpeed.scalar = 3.0f;
    initial.inheritVelocity = 0.5f;
    state.emitterVelocity = Vector3f(0.0f, 4.0f, 0.0f);
    // Reset to a unit direction, since the speed multiplies what is there: (0, 0, 1) * 3 plus half
    // of the emitter's (0, 4, 0) gives (0, 2, 3).
    particles.velocity[0] = Vector3f(0.0f, 0.0f, 1.0f);
    ApplyStartSpeed(initial, settings, state, particles, 0, 1, 0.0f);
    ExpectVector(particles.velocity[0], Vector3f(0.0f, 2.0f, 3.0f));
}

TEST(ParticleSystemInitialModule, LifetimesHaveAFloorAndShareTheRandomValueWithSize)
{
    ParticleSystemMainSettings settings;
    settings.randomSeed = 99;
    InitialModule initial;
    initial.ResetSeed(settings);
    // A curve that dips below zero gives the floor, and size 0.
    const Keyframe negative[2] = {FlatKey(0.0f, -2.0f), FlatKey(1.0f, -2.0f)};
    for (MinMaxCurve* curve : {&initial.startLifetime, &initial.startSize})
    {
        curve->maxCurve.Assign(negative, negative + 2);
        curve->minMaxState = kMinMaxSingleCurve;
        // Built after the keys are assigned, because the pairs are derived from them; the flag
        // records whether the build succeeded.
        curve->cubicPairsValid = curve->BuildCubicPairs();
    }
    ParticleArrays particles;
    AddParticles(particles, 1);
    Matrix4x4f identity;
    identity.SetIdentity();
    initial.Start(settings, particles, identity, 0, 1.0f);
    // The curve gives -2, which Start raises to 1e-5. A start lifetime above zero can be divided
    // by when an age is turned into a fraction.
    EXPECT_EQ(particles.lifetime[0], 1e-5f);
    EXPECT_EQ(particles.startLifetime[0], 1e-5f);
    EXPECT_EQ(particles.size[0], 0.0f);

    // The procedural start keeps 0 and still creates a particle that has it.
    ParticleSystemRunState state;
    // The zeroed batch has age 0, so the particle has 0 - 0 = 0 left to live. Only a negative
    // remainder drops a particle, so this one is created.
    EmissionBatch batch{};
    batch.loopTime = 1.0f;
    batch.count = 1;
    ParticleArrays procedural;
    initial.StartProcedural(settings, state, procedural, batch);
    ASSERT_EQ(procedural.GetCount(), 1u);
    EXPECT_EQ(procedural.lifetime[0], 0.0f);
    EXPECT_EQ(procedural.startLifetime[0], 0.0f);

    // Both random between constants: the upper lifetime comes with the upper size.
    InitialModule shared;
    shared.ResetSeed(settings);
    // Lifetime and size get identical settings, so they can agree in all 64 particles only if one
    // random value serves both. Separate draws would come apart almost at once.
    for (MinMaxCurve* curve : {&shared.startLifetime, &shared.startSize})
    {
        curve->minMaxState = kMinMaxRandomBetweenConstants;
        const Keyframe low[2] = {FlatKey(0.0f, 1.0f), FlatKey(1.0f, 1.0f)};
        const Keyframe high[2] = {FlatKey(0.0f, 3.0f), FlatKey(1.0f, 3.0f)};
        curve->minCurve.Assign(low, low + 2);
        curve->maxCurve.Assign(high, high + 2);
    }
    ParticleArrays many;
    AddParticles(many, 64);
    shared.Start(settings, many, identity, 0, 0.0f);
    for (size_t i = 0; i < 64; i++)
        EXPECT_FLOAT_EQ(many.lifetime[i], many.size[i]) << i;
}

TEST(ParticleSystemInitialModule, AFixedSeedReproducesItsParticlesAfterARestart)
{
    ParticleSystemMainSettings settings;
    settings.randomSeed = 4242;
    InitialModule initial;
    initial.startColor.minMaxState = kMinMaxGradientRandomColors;
    initial.startColor.minColor = ColorRGBA32(0, 0, 0, 0);
    initial.startRotation.minMaxState = kMinMaxRandomBetweenConstants;
    Matrix4x4f identity;
    identity.SetIdentity();
    ParticleArrays first, second;
    for (ParticleArrays* particles : {&first, &second})
    {
        // Rewinds the generator before each run. Without it the second run would continue the
        // sequence and its particles would differ from the first.
        initial.ResetSeed(settings);
        AddParticles(*particles, 16);
        initial.Start(settings, *particles, identity, 0, 2.0f);
    }
    // Replays the sequence outside the module: the first output of each particle sets both colour
    // and rotation, the second is its seed.
    Rand generator(4242);
    for (size_t i = 0; i < 16; i++)
    {
        EXPECT_EQ(first.randomSeed[i], second.randomSeed[i]);
        EXPECT_EQ(first.color[i].GetUInt32(), second.color[i].GetUInt32());
        EXPECT_EQ(first.rotation[i], second.rotation[i]);
        // Colour by the output's byte, rotation by its float.
        const uint32_t output = generator.Get();
        // The range runs from 0 in all channels to opaque white, so the blend depends on the
        // output's byte alone. The rotation's range is 0 to 1, so there the output's float is the
        // result itself.
        EXPECT_EQ(first.color[i].GetUInt32(), LerpPackedColor(0u, 0xFFFFFFFFu, RandomOutputToByte(output)));
        EXPECT_EQ(first.rotation[i], RandomOutputToFloat(output));
        generator.Get();
    }

    // Only particles from the first index on are started.
    ParticleArrays partial;
    AddParticles(partial, 2);
    // A marker that no start would produce. It must survive, since Start is told to begin at index
    // 1.
    partial.lifetime[0] = 77.0f;
    initial.Start(settings, partial, identity, 1, 0.0f);
    EXPECT_EQ(partial.lifetime[0], 77.0f);
    EXPECT_EQ(partial.lifetime[1], 1.0f);
}

TEST(ParticleSystemInitialModule, ProceduralStartKeepsOnlyTheLivingParticles)
{
    ParticleSystemMainSettings settings;
    settings.randomSeed = 5;
    settings.lengthInSec = 2.0f;
    ParticleSystemRunState state;
    InitialModule initial;
    initial.ResetSeed(settings);
    EmissionBatch batch{};
    batch.loopTime = 1.0f;
    // With lifetime 1 this leaves 0.5 for a burst particle. Rate particle 2 loses another (2 +
    // 0.25) * 0.2 = 0.45 and keeps 0.05.
    batch.age = 0.5f;
    batch.emissionFraction = 0.25f;
    batch.intervalTimesStep = 0.2f;
    batch.count = 5;
    // The first three particles are spread over the step; the other two of the five belong to
    // bursts and take the batch's age unchanged.
    batch.spreadCount = 3;
    ParticleArrays particles;
    initial.StartProcedural(settings, state, particles, batch);
    // Lifetime 1: rate particles 0-2 are aged by (i + 0.25) * 0.2, the bursts share the batch's birth.
    const float expected[] = {0.45f, 0.25f, 0.05f, 0.5f, 0.5f};
    ASSERT_EQ(particles.GetCount(), 5u);
    for (size_t i = 0; i < 5; i++)
        EXPECT_NEAR(particles.lifetime[i], expected[i], 1e-6) << i;

    // A dead particle draws one output only: the next one's seed follows.
    batch.age = 0.6f;
    batch.count = 4;
    batch.spreadCount = 4;
    initial.ResetSeed(settings);
    ParticleArrays fewer;
    initial.StartProcedural(settings, state, fewer, batch);
    ASSERT_EQ(fewer.GetCount(), 2u);
    // Six outputs are replayed: two for each living particle and one for each dead one. Drawing a
    // seed for a dead particle too would shift the seeds of all later particles.
    Rand generator(5);
    generator.Get();
    EXPECT_EQ(fewer.randomSeed[0], generator.Get());
    generator.Get();
    EXPECT_EQ(fewer.randomSeed[1], generator.Get());
    generator.Get();
    generator.Get();
    EXPECT_EQ(initial.seedGenerator.x, generator.x) << "the two dead ones drew one output each";
}

TEST(ParticleSystemInitialModule, GravityStepsInSimulationSpace)
{
    ParticleSystemMainSettings settings;
    ParticleSystemRunState state;
    InitialModule initial;
    initial.gravityModifier = 2.0f;
    ParticleArrays particles;
    particles.SetUsesAngularVelocity(true);
    AddParticles(particles, 3);
    for (size_t i = 0; i < 3; i++)
    {
        particles.velocity[i] = Vector3f(1.0f, 0.0f, 0.0f);
        particles.animatedVelocity[i] = Vector3f(5.0f, 5.0f, 5.0f);
        particles.angularVelocity[i] = 3.0f;
    }

    {
        // With no physics interface gravity is zero and the velocity stays, but Update still has
        // to clear the animated and angular velocities, which were set to non-zero values above.
        ScopedModuleInterface<IPhysics> none(nullptr);
        ExpectVector(initial.GetGravity(settings, state), Vector3f(0.0f, 0.0f, 0.0f));
        initial.Update(settings, state, particles, 0, 3, 1.0f);
        ExpectVector(particles.velocity[0], Vector3f(1.0f, 0.0f, 0.0f));
        ExpectVector(particles.animatedVelocity[1], Vector3f(0.0f, 0.0f, 0.0f));
        EXPECT_EQ(particles.angularVelocity[2], 0.0f);
    }

    GravityOnlyPhysics physics(Vector3f(0.0f, -10.0f, 0.0f));
    ScopedModuleInterface<IPhysics> registered(&physics);
    // Local space under an emitter turned a quarter about z: down becomes +x.
    state.emitterMatrix.SetTR(Vector3f(4.0f, 5.0f, 6.0f), Quaternionf(0.0f, 0.0f, 0.70710677f, 0.70710677f));
    // World gravity times the modifier is (0, -20, 0). Going into local space applies the inverse
    // of the emitter's rotation, which turns it to (-20, 0, 0); the emitter's position plays no
    // part, as gravity is a direction.
    ExpectVector(initial.GetGravity(settings, state), Vector3f(-20.0f, 0.0f, 0.0f), 1e-5f);
    settings.moveWithTransform = false;
    ExpectVector(initial.GetGravity(settings, state), Vector3f(0.0f, -20.0f, 0.0f));

    // Only the range moves; a step below the threshold moves nothing.
    initial.Update(settings, state, particles, 1, 2, 0.5f);
    ExpectVector(particles.velocity[0], Vector3f(1.0f, 0.0f, 0.0f));
    ExpectVector(particles.velocity[1], Vector3f(1.0f, -10.0f, 0.0f));
    initial.gravityModifier = 1e-5f;
    initial.Update(settings, state, particles, 0, 3, 0.0009f);
    EXPECT_EQ(particles.velocity[2].y, 0.0f) << "|g dt|^2 = 8.1e-17";
    initial.gravityModifier = 1e-2f;
    initial.Update(settings, state, particles, 2, 3, 0.001f);
    EXPECT_EQ(particles.velocity[2].y, 0.0f) << "|g dt|^2 = 1e-8 is not above 9.999999e-9";
    // Gravity is now 0.1, and 0.1 * 0.0011 = 1.1e-4 squares to 1.21e-8, just past the threshold,
    // so the particle starts to fall.
    initial.Update(settings, state, particles, 2, 3, 0.0011f);
    EXPECT_LT(particles.velocity[2].y, 0.0f);

    // An emitter matrix that cannot be inverted gives no gravity in local space.
    settings.moveWithTransform = true;
    for (int i = 0; i < 16; i++)
        state.emitterMatrix[i] = 0.0f;
    // The physics gravity and the modifier are both still non-zero, so the zero result comes from
    // the failed inversion alone.
    ExpectVector(initial.GetGravity(settings, state), Vector3f(0.0f, 0.0f, 0.0f));
}

TEST(ParticleSystemEmission, RateParticlesCarryTheirFractions)
{
    EmissionModule emission;
    emission.rate.scalar = 10.0f;
    EmissionState state;
    const Vector3f still(0.0f, 0.0f, 0.0f);
    float time = 0.0f;
    int firstParticleStep = 0;
    // Each step adds 10 * 0.016 = 0.16 of a particle. Six steps reach 0.96 and emit nothing; the
    // seventh reaches 1.12, emits one and carries 0.12 on.
    for (int step = 1; step <= 7; step++)
    {
        const EmissionModule::Counts counts =
            emission.ComputeEmissionCount(state, still, time, time + 0.016f, 0.016f, 5.0f, 1000);
        time += 0.016f;
        // Spacing is the reciprocal of the amount emitted in the step, 1 / 0.16 = 6.25, and is set
        // even in steps that emit no whole particle.
        EXPECT_NEAR(state.spacing, 1.0f / 0.16f, 1e-3);
        if (step == 1)
        {
            EXPECT_NEAR(state.carry, 0.16f, 1e-6);
        }
        if (counts.total > 0 && firstParticleStep == 0)
        {
            firstParticleStep = step;
            EXPECT_EQ(counts.rate, 1);
            EXPECT_EQ(counts.total, 1);
        }
    }
    EXPECT_EQ(firstParticleStep, 7);
    EXPECT_NEAR(state.carry, 0.12f, 1e-5);

    // Random between curves counts the upper side; the room caps the count.
    EmissionModule curves;
    curves.rate.minMaxState = kMinMaxRandomBetweenCurves;
    const Keyframe five[2] = {Keyframe(0.0f, 5.0f), Keyframe(1.0f, 5.0f)};
    curves.rate.maxCurve.Assign(five, five + 2);
    curves.rate.cubicPairsValid = curves.rate.BuildCubicPairs();
    EmissionState other;
    EXPECT_EQ(curves.ComputeEmissionCount(other, still, 0.0f, 1.0f, 1.0f, 5.0f, 1000).total, 5);
    // Five particles are due, but the last argument leaves room for three.
    EXPECT_EQ(curves.ComputeEmissionCount(other, still, 1.0f, 2.0f, 1.0f, 5.0f, 3).rate, 3);

    // The loop wrapped: the rest of the loop at the rate at its end, then the new part.
    EmissionState wrapped;
    // An end time below the start time marks the wrap. The step covers 4.5 to 5 and 0 to 0.25, so
    // 0.75 * 10 = 7.5: seven particles now and 0.5 carried.
    const EmissionModule::Counts counts = emission.ComputeEmissionCount(wrapped, still, 4.5f, 0.25f, 0.75f, 5.0f, 1000);
    EXPECT_EQ(counts.rate, 7);
    EXPECT_NEAR(wrapped.carry, 0.5f, 1e-5);
}

TEST(ParticleSystemEmission, BurstsFireInsideTheirWindow)
{
    struct Case
    {
        const char* name;
        float burstTime;
        float from, to;
        bool fires;
    };
    // The window includes its start and excludes its end. A wrapping step covers the rest of the
    // loop, the duration included, and then 0 up to its end, so a burst at 0 and one at the
    // duration both fire in it.
    const Case cases[] = {
        {"at 0, first step", 0.0f, 0.0f, 0.016f, true},
        {"at 0, later step", 0.0f, 0.5f, 0.516f, false},
        {"at 0, wrapping step", 0.0f, 0.99f, 0.006f, true},
        {"at the duration, wrapping step", 1.0f, 0.99f, 0.006f, true},
        {"at the duration, looping stopped at it", 1.0f, 0.99f, 1.0f, false},
        {"at the duration, stopped", 1.0f, 1.0f, 1.0f, false},
        {"inside, from included", 0.5f, 0.5f, 0.6f, true},
        {"inside, to excluded", 0.5f, 0.4f, 0.5f, false},
        {"negative from counts as 0", 0.0f, -0.5f, 0.1f, true},
    };
    for (const Case& c : cases)
    {
        EmissionModule emission;
        // No rate, so the total consists of burst particles alone and the rate count has to stay
        // 0.
        emission.rate.scalar = 0.0f;
        emission.m_BurstCount = 1;
        emission.burstTimes[0] = c.burstTime;
        emission.burstCounts[0] = 25;
        EmissionState state;
        const EmissionModule::Counts counts =
            emission.ComputeEmissionCount(state, Vector3f(0.0f, 0.0f, 0.0f), c.from, c.to, 0.016f, 1.0f, 1000);
        EXPECT_EQ(counts.total, c.fires ? 25 : 0) << c.name;
        EXPECT_EQ(counts.rate, 0) << c.name;
    }

    // Entries past the count are not tested; a stored count of 9 reads four.
    EmissionModule emission;
    emission.rate.scalar = 0.0f;
    emission.m_BurstCount = 9;
    // Limits the count to the four burst entries before it is used to walk them.
    emission.CheckConsistency();
    EXPECT_EQ(emission.m_BurstCount, 4);
    EmissionState state;
    // The entries keep their defaults, and all four fire in this window for 120 in total; the
    // first two make 60.
    EXPECT_EQ(emission.ComputeEmissionCount(state, Vector3f(0.0f, 0.0f, 0.0f), 0.0f, 0.1f, 0.1f, 1.0f, 1000).total,
              120);
    emission.m_BurstCount = 2;
    EXPECT_EQ(emission.ComputeEmissionCount(state, Vector3f(0.0f, 0.0f, 0.0f), 0.0f, 0.1f, 0.1f, 1.0f, 1000).total, 60);
    // The room limits burst particles as well as rate particles: 60 are due and 50 are given.
    EXPECT_EQ(emission.ComputeEmissionCount(state, Vector3f(0.0f, 0.0f, 0.0f), 0.0f, 0.1f, 0.1f, 1.0f, 50).total, 50);
    emission.m_BurstCount = 0;
    EXPECT_EQ(emission.ComputeEmissionCount(state, Vector3f(0.0f, 0.0f, 0.0f), 0.0f, 0.1f, 0.1f, 1.0f, 1000).total, 0);
}

TEST(ParticleSystemEmission, DistanceEmissionFollowsTheEmitter)
{
    EmissionModule emission;
    emission.m_Type = kEmissionByDistance;
    emission.rate.scalar = 2.0f;
    emission.m_BurstCount = 1;
    emission.burstTimes[0] = 0.0f;
    EmissionState state;
    state.carry = 0.3f;
    // A stale value that the call must replace. An emitter at rest covers no distance, so there is
    // no amount to divide by and the spacing falls back to 1.
    state.spacing = 7.0f;
    EmissionModule::Counts counts =
        emission.ComputeEmissionCount(state, Vector3f(0.0f, 0.0f, 0.0f), 0.0f, 0.1f, 0.1f, 5.0f, 1000);
    EXPECT_EQ(counts.total, 0) << "no bursts by distance";
    EXPECT_EQ(state.carry, 0.3f);
    EXPECT_EQ(state.spacing, 1.0f);
    // Speed 5 for 0.5 seconds covers 2.5 units, which at 2 per unit makes 5 particles. With the
    // carry that is 5.3, so five are emitted and 0.3 stays; the spacing is 1 / 5 = 0.2.
    counts = emission.ComputeEmissionCount(state, Vector3f(3.0f, 4.0f, 0.0f), 0.0f, 0.1f, 0.5f, 5.0f, 1000);
    EXPECT_EQ(counts.total, 5);
    EXPECT_EQ(counts.rate, 5);
    EXPECT_NEAR(state.carry, 0.3f, 1e-6);
    EXPECT_NEAR(state.spacing, 0.2f, 1e-6);
}

TEST(ParticleSystemEmission, HugeAndNonFiniteRatesStayInRange)
{
    struct Case
    {
        float rate;
        int expected;
        float carry;
    };
    // A huge finite rate fills the room of 1000 and drops the carry, while an infinite or NaN rate
    // emits nothing and leaves the carry as it was.
    const Case cases[] = {
        {1e30f, 1000, 0.0f}, {INFINITY, 0, 0.4f}, {NAN, 0, 0.4f}, {-INFINITY, 0, 0.4f}, {3e38f, 1000, 0.0f},
    };
    // The emitter moves at speed 1, so distance and time both advance by 0.016 and one table of
    // expectations fits both types.
    for (int type : {kEmissionByTime, kEmissionByDistance})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << type << " " << c.rate);
            EmissionModule emission;
            emission.m_Type = type;
            emission.rate.scalar = c.rate;
            EmissionState state;
            state.carry = 0.4f;
            const EmissionModule::Counts counts =
                emission.ComputeEmissionCount(state, Vector3f(1.0f, 0.0f, 0.0f), 0.0f, 0.016f, 0.016f, 5.0f, 1000);
            EXPECT_EQ(counts.total, c.expected);
            EXPECT_EQ(counts.rate, c.expected);
            EXPECT_NEAR(state.carry, c.carry, 1e-6);
            EXPECT_TRUE(std::isfinite(state.spacing));
            // The carry is added to the next step's amount, so a bad value here would spoil every
            // step after it. A NaN fails both comparisons.
            EXPECT_GE(state.carry, 0.0f);
            EXPECT_LT(state.carry, 1.0f);
        }
    }
    // No room left.
    EmissionModule emission;
    EmissionState state;
    EXPECT_EQ(emission.ComputeEmissionCount(state, Vector3f(0.0f, 0.0f, 0.0f), 0.0f, 5.0f, 5.0f, 5.0f, 0).total, 0);
    // Negative room counts as none: the total is 0, not -3, so a caller never resizes by a
    // negative count.
    EXPECT_EQ(emission.ComputeEmissionCount(state, Vector3f(0.0f, 0.0f, 0.0f), 0.0f, 5.0f, 5.0f, 5.0f, -3).total, 0);
}
