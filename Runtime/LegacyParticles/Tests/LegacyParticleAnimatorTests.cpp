/*
 * Checks how the particle animator ages, moves, colours and stores particles, and when it removes
 * its game object. Several tests hand a particle array and an emitter state straight to the
 * animator's Update, so no emission interferes; others step an emitter and let it drive the
 * animator. The autodestruct fixture also installs a time manager and a delayed call manager,
 * because a destruction takes effect when the delayed calls are run, not in the emitter update
 * that asks for it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Runtime/Graphics/Tests/RenderTargetTestDevice.h"
#include "Runtime/LegacyParticles/Tests/LegacyParticlesTestSupport.h"
#include "Runtime/Managers/DelayedCallManager.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"

namespace
{
class LegacyParticlesAnimator : public LegacyParticlesTest
{
protected:
    ParticleAnimator& MakeAnimator() { return Get<ParticleAnimator>(Make("ParticleAnimator")); }
    // Fields not set here are zero, so the particle starts at the origin without rotation or spin.
    // Equal energy and startEnergy make it newborn, and the size of 1 lets a growth factor be read
    // directly from the result.
    static Particle Moving(const Vector3f& velocity, float energy)
    {
        Particle p{};
        p.velocity = velocity;
        p.size = 1.0f;
        p.energy = p.startEnergy = energy;
        return p;
    }
};
}  // namespace

TEST(LegacyParticlesColorBlend, PackedByteBlends)
{
    struct Case
    {
        uint32_t from, to, u, blended;
    };
    // The weight u counts in 256ths, per byte, and fractions are dropped. So u = 255 stops just
    // short of the target: 255 * 255 / 256 gives 254, or 0xFE. In the last row a quarter of the
    // way (64) from 0x10 to 0x50 is 0x10 + 0x10 = 0x20, and no byte carries into its neighbour.
    const Case cases[] = {
        {0u, 0xFFFFFFFFu, 0, 0u},
        {0u, 0xFFFFFFFFu, 255, 0xFEFEFEFEu},
        {0u, 0xFFFFFFFFu, 128, 0x7F7F7F7Fu},
        {0xFFFFFFFFu, 0u, 128, 0x7F7F7F7Fu},
        {0x10203040u, 0x50607080u, 64, 0x20304050u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BlendLegacyParticleColor(c.from, c.to, c.u), c.blended) << std::hex << c.from << " " << c.to;
}

// d = damping^dt: one second of frames halves the speed at any frame rate.
TEST_F(LegacyParticlesAnimator, DampingIsIndependentOfTheFrameRate)
{
    ParticleAnimator& animator = MakeAnimator();
    animator.m_Damping = 0.5f;
    for (int rate : {30, 120})
    {
        ParticleArray particles(kMemTempAlloc);
        // Ten seconds of energy outlast the one simulated second, so the particle is still there
        // to be measured.
        particles.push_back(Moving(Vector3f(4, 0, 0), 10.0f));
        LegacyEmitterState state;
        for (int frame = 0; frame < rate; frame++)
            animator.Update(particles, state, 1.0f / float(rate));
        ASSERT_EQ(particles.size(), 1u);
        EXPECT_NEAR(particles[0].velocity.x, 2.0f, 1e-3f) << rate;
        // The exact path is the integral of 4 * 0.5^t over one second, about 2.885. Stepping it
        // frame by frame is off by up to roughly 0.033 at 30 frames per second, which the
        // tolerance of 0.05 has to admit.
        EXPECT_NEAR(particles[0].position.x, 4.0f * (1.0f - 0.5f) / std::log(2.0f), 0.05f) << rate;
    }
}

// Energy exactly dt dies this frame; a size grow of -1 makes sizes 0; forces
// and the rotation axis act on the velocity; the bounds are the new positions.
TEST_F(LegacyParticlesAnimator, AgeingForcesAndSizes)
{
    ParticleAnimator& animator = MakeAnimator();
    animator.m_SizeGrow = -1.0f;
    animator.m_Force = Vector3f(0, -10, 0);
    animator.m_WorldRotationAxis = Vector3f(0, 0, 1);
    ParticleArray particles(kMemTempAlloc);
    particles.push_back(Moving(Vector3f(1, 0, 0), 0.25f));
    // The extra 1e-4 is the whole difference between the two particles: the first has exactly the
    // frame's 0.25 and is removed, so the survivor moves to index 0.
    particles.push_back(Moving(Vector3f(1, 0, 0), 0.25f + 1e-4f));
    particles[0].angularVelocity = particles[1].angularVelocity = 2.0f;
    LegacyEmitterState state;
    state.maxParticleSize = 1.0f;
    state.maxEnergy = 2.0f;
    animator.Update(particles, state, 0.25f);
    ASSERT_EQ(particles.size(), 1u);
    const Particle& p = particles[0];
    EXPECT_EQ(p.size, 0.0f);
    EXPECT_NEAR(p.energy, 1e-4f, 1e-6f);
    EXPECT_FLOAT_EQ(p.rotation, 0.5f);
    // v = (1, -2.5, 0), then v + (0, 0, 0.25) × v.
    ExpectNear3(p.velocity, Vector3f(1.625f, -2.25f, 0), 1e-5f);
    // The step uses the velocity after force and rotation, not the one the frame began with:
    // (1.625, -2.25, 0) * 0.25 from the origin.
    ExpectNear3(p.position, p.velocity * 0.25f, 1e-6f);
    EXPECT_EQ(state.bounds.m_Min, p.position);
    EXPECT_EQ(state.bounds.m_Max, p.position);
    // A shrinking size does not grow the bounds' particle size.
    EXPECT_EQ(state.grownMaxParticleSize, 1.0f);
    animator.m_SizeGrow = 1.0f;
    // The step must stay far below the survivor's remaining 1e-4 of energy, or the array would be
    // empty. The expected 4 matches a size of 1 doubling in each of the 2 seconds of maxEnergy.
    animator.Update(particles, state, 0.00001f);
    EXPECT_FLOAT_EQ(state.grownMaxParticleSize, 4.0f);
}

// A particle shows colorAnimation[0] at birth and [4] at its end.
TEST_F(LegacyParticlesAnimator, ColourAtBirthAndDeath)
{
    ParticleAnimator& animator = MakeAnimator();
    const ColorRGBA32 keys[5] = {ColorRGBA32(200, 0, 0, 255), ColorRGBA32(0, 200, 0, 200), ColorRGBA32(0, 0, 200, 150),
                                 ColorRGBA32(50, 50, 50, 100), ColorRGBA32(0, 0, 0, 0)};
    std::copy(keys, keys + 5, animator.m_ColorAnimation);
    ParticleArray particles(kMemTempAlloc);
    particles.push_back(Moving(Vector3f(0, 0, 0), 10.0f));
    particles.push_back(Moving(Vector3f(0, 0, 0), 10.0f));
    // After the 0.01 step this particle still has 10.001, more than its startEnergy of 10. The
    // colour lookup must hold it at the birth end instead of running past the first key.
    particles[0].energy = 10.0f + 0.01f + 0.001f;
    // About 0.000001 of energy is left after the step, which puts the particle at the very end of
    // its life while keeping it in the array.
    particles[1].energy = 0.010001f;
    LegacyEmitterState state;
    animator.Update(particles, state, 0.01f);
    ASSERT_EQ(particles.size(), 2u);
    // Blending runs from the later key to the earlier one, so birth is weight 255 and misses key 0
    // slightly: red is 200 * 255 / 256, about 199. At death the weight is 0 and key 4 comes out
    // exactly.
    EXPECT_EQ(particles[0].color.GetUInt32(), BlendLegacyParticleColor(keys[1].GetUInt32(), keys[0].GetUInt32(), 255));
    EXPECT_EQ(particles[1].color, keys[4]);
    animator.m_DoesAnimateColor = false;
    particles[1].color = ColorRGBA32(1, 2, 3, 4);
    animator.Update(particles, state, 0.001f);
    EXPECT_EQ(particles[1].color, ColorRGBA32(1, 2, 3, 4));
}

TEST_F(LegacyParticlesAnimator, StopSimulationFreezesParticlesWhileEmissionGoesOn)
{
    Vantu::GameObject& object = Make("EllipsoidParticleEmitter", "ParticleAnimator");
    EllipsoidParticleEmitter& emitter = Steady(object, 10.0f, 1.0f);
    emitter.m_LocalVelocity = Vector3f(1, 0, 0);
    Get<ParticleAnimator>(object).m_StopSimulation = true;
    emitter.Update(0.5f);
    // Copied by value, since the next update adds particles to the array and may move its storage.
    const Particle first = emitter.GetParticles()[0];
    emitter.Update(0.5f);
    // Ten per second over two half-second steps. Had the first five been simulated, they would
    // have drifted along x and lost energy.
    ASSERT_EQ(emitter.GetParticles().size(), 10u);
    EXPECT_EQ(emitter.GetParticles()[0].position, first.position);
    EXPECT_EQ(emitter.GetParticles()[0].energy, first.energy);
}

// Stored form: damping clamped in every transfer, the autodestruct flag kept
// as three states.
TEST_F(LegacyParticlesAnimator, StoredDampingAndAutodestruct)
{
    ParticleAnimator& animator = MakeAnimator();
    animator.m_Damping = 3.0f;
    animator.SetAutodestruct(true);
    // Writing changes the live object too: the clamp is applied to the member itself, so 3 becomes
    // 1 both in the bytes and in the animator.
    const std::vector<uint8_t> bytes = WriteStoredObject(animator);
    EXPECT_EQ(animator.m_Damping, 1.0f);
    animator.m_Damping = -2.0f;
    RemapPPtrTransfer remap(0, true);
    animator.VirtualTransferRemapPPtrs(remap);
    EXPECT_EQ(animator.m_Damping, 0.0f);

    ParticleAnimator& read = MakeAnimator();
    ReadStoredObject<StreamReadTransfer>(read, bytes);
    EXPECT_EQ(read.GetAutodestructState(), ParticleAnimator::kAutodestructArmed);
    // Particles seen: a read of true leaves the state, a read of false clears it.
    ParticleArray particles(kMemTempAlloc);
    particles.push_back(Moving(Vector3f(0, 0, 0), 10.0f));
    LegacyEmitterState state;
    read.Update(particles, state, 0.1f);
    EXPECT_EQ(read.GetAutodestructState(), ParticleAnimator::kAutodestructSawParticles);
    // The same bytes gave the armed state on a fresh animator. Here they must not rearm one that
    // has already seen particles, or reloading would lose that progress.
    ReadStoredObject<StreamReadTransfer>(read, bytes);
    EXPECT_EQ(read.GetAutodestructState(), ParticleAnimator::kAutodestructSawParticles);
    EXPECT_EQ(read.m_Damping, 1.0f);
    animator.SetAutodestruct(false);
    ReadStoredObject<StreamReadTransfer>(read, WriteStoredObject(animator));
    EXPECT_EQ(read.GetAutodestructState(), ParticleAnimator::kAutodestructOff);
}

namespace
{
class LegacyParticlesAutodestruct : public LegacyParticlesTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes up first and goes down first, so its teardown still finds the
        // managers in their slots. The scope is released last.
        LegacyParticlesTest::SetUp();
        m_Scope = std::make_unique<ManagerTableScope>();
        m_Clock = std::make_unique<ManualRealClock>();
        TimeManager* time = MakeLiveObject<TimeManager>();
        SetManagerSlot(kTimeManagerSlot, time);
        LoadTimeSettings(*time, 0.02f, 10.0f, 1.0f);
        // Gives the time manager a first frame, so a test's clock advance falls between this
        // update and its own.
        time->Update();
        m_Calls = MakeLiveObject<DelayedCallManager>();
        SetManagerSlot(kDelayedCallManagerSlot, m_Calls);
        m_Time = time;
    }
    void TearDown() override
    {
        LegacyParticlesTest::TearDown();
        m_Clock.reset();
        m_Scope.reset();
    }
    std::unique_ptr<ManagerTableScope> m_Scope;
    std::unique_ptr<ManualRealClock> m_Clock;
    DelayedCallManager* m_Calls = nullptr;
    TimeManager* m_Time = nullptr;
};
}  // namespace

// The frame step takes the time manager's frame delta.
TEST_F(LegacyParticlesAutodestruct, FrameStepRunsWithTheFrameDelta)
{
    EllipsoidParticleEmitter& emitter = Steady(Make("EllipsoidParticleEmitter"), 100.0f, 10.0f);
    m_Clock->Advance(0.25);
    m_Time->Update();
    const float delta = m_Time->GetDeltaTime();
    // Keeps the count below from passing trivially with a delta near 0 and no particles. The delta
    // is read back rather than assumed; at 0.25 it would mean 25 particles.
    ASSERT_GT(delta, 0.01f);
    LegacyParticles::UpdateAll();
    EXPECT_EQ(emitter.GetParticles().size(), size_t(100.0f * delta));
}

// An autodestructing one-shot goes once its last particle died, and only
// while playing; it never starts over.
TEST_F(LegacyParticlesAutodestruct, OneShotDestroysItsObjectAfterTheLastParticle)
{
    for (bool playing : {false, true})
    {
        SetIsRuntimePlaying(playing);
        Vantu::GameObject& object = Make("EllipsoidParticleEmitter", "ParticleAnimator");
        // The object may be gone by the end of the pass, so its existence is looked up by id and
        // the reference is not touched again.
        const int id = object.GetInstanceID();
        EllipsoidParticleEmitter& emitter = Steady(object, 3.0f, 0.1f);
        emitter.m_OneShot = true;
        Get<ParticleAnimator>(object).SetAutodestruct(true);
        emitter.Update(0.05f);
        ASSERT_EQ(emitter.GetParticles().size(), 3u);
        // Born with 0.1 + 0.05 + 0.001: the fourth frame ends it.
        for (int frame = 0; frame < 3; frame++)
            emitter.Update(0.05f);
        ASSERT_EQ(emitter.GetParticles().size(), 0u) << playing;
        // Running the delayed calls now shows that the frame in which the last particle died has
        // not yet destroyed anything.
        m_Calls->Update(DelayedCallManager::kRunDynamicFrameRate);
        ASSERT_NE(Object::IDToPointer(id), nullptr);
        // This update starts with an empty array and decides the outcome: while playing, the
        // object is queued for destruction and nothing is emitted; otherwise the one-shot emits
        // its three particles again.
        emitter.Update(0.05f);
        EXPECT_EQ(emitter.GetParticles().size(), playing ? 0u : 3u) << playing;
        m_Calls->Update(DelayedCallManager::kRunDynamicFrameRate);
        EXPECT_EQ(Object::IDToPointer(id) == nullptr, playing) << playing;
    }
}
