/*
 * Checks when a birth sub-emitter emits: one hand-placed parent particle is stepped at 0.1 s a
 * frame, and the child's particles are counted before its delay, after its duration and again once
 * it loops. The test steps the parent alone, so what the child gains comes through the parent's
 * update. Counts add live and pending particles, so they hold whether or not new ones have been
 * merged yet.
 */
#include <gtest/gtest.h>

#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSimulation.h"
#include "Runtime/ParticleSystem/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystemRunState.h"
#include "Runtime/ParticleSystem/Tests/ParticleSystemTestSupport.h"

namespace
{
void StepSubEmitterFrame(ParticleSystem& system, float delta)
{
    PreUpdate(system, false, delta);
    UpdateSystem(system, system.GetParticles(), false, false, 0, delta);
    EndUpdate(system);
}

size_t AllParticles(ParticleSystem& system)
{
    return system.GetParticleCount() + system.GetPendingParticles().GetCount();
}

class ParticleSystemSubEmitters : public ParticleSystemSceneTest
{
protected:
    // With shape and emission off, a system adds no particles of its own; the child switches
    // emission back on.
    ParticleSystem& MakeQuiet(const char* name)
    {
        ParticleSystem& system = MakeSystem(name);
        system.GetShapeModule().enabled = false;
        system.GetEmissionModule().enabled = false;
        return system;
    }
};
}  // namespace

TEST_F(ParticleSystemSubEmitters, BirthTargetsEmitFromOldEnoughParentsForTheirDuration)
{
    // A child of rate 10 with start delay 2 and duration 1, named only by the
    // second birth reference.
    ParticleSystem& child = MakeQuiet("Child");
    child.GetEmissionModule().enabled = true;
    child.GetEmissionModule().rate.scalar = 10.0f;
    child.GetMainSettings().startDelay = 2.0f;
    child.GetMainSettings().lengthInSec = 1.0f;
    child.GetMainSettings().looping = false;
    // Longer than the whole run, so no death can hide a late birth in the counts.
    child.GetInitialModule().startLifetime.scalar = 100.0f;
    ParticleSystem& parent = MakeQuiet("Parent");
    parent.GetSubModule().enabled = true;
    parent.GetSubModule().subEmitterBirth1 = &child;
    ParticleSystem* births[2];
    ASSERT_EQ(parent.GetSubModule().GetBirthEmitters(births), 1);
    parent.Play(false);
    ParticleArrays& p = parent.GetParticles();
    p.Resize(1);
    p.position[0] = Vector3f(1.0f, 2.0f, 3.0f);
    p.velocity[0] = Vector3f(0.0f, 0.0f, 0.0f);
    p.animatedVelocity[0] = Vector3f(0.0f, 0.0f, 0.0f);
    // Outlives the 50 frames (5 s), so emission can't stop because the parent died.
    p.lifetime[0] = p.startLifetime[0] = 10.0f;
    p.size[0] = 1.0f;
    p.rotation[0] = 0.0f;
    p.color[0] = ColorRGBA32(255, 255, 255, 255);
    p.randomSeed[0] = 5u;

    size_t atTwo = 0;
    size_t atThree = 0;
    for (int frame = 1; frame <= 40; frame++)
    {
        StepSubEmitterFrame(parent, 0.1f);
        // Frame 19 is about 1.9 s, short of the delay; frame 31 is about 3.1 s, just past 2 + 1.
        if (frame == 19)
            atTwo = AllParticles(child);
        if (frame == 31)
            atThree = AllParticles(child);
    }
    EXPECT_EQ(atTwo, 0u) << "nothing before the delay";
    // Rate 10 over 1 s gives 10; one either way absorbs rounding of the summed steps.
    EXPECT_GE(atThree, 9u);
    EXPECT_LE(atThree, 11u);
    EXPECT_EQ(AllParticles(child), atThree) << "nothing after the child's duration";
    EXPECT_EQ(parent.GetParticles().GetAccumulatorCount(), 1);
    if (child.GetParticleCount() > 0)
    {
        EXPECT_NEAR(child.GetParticles().position[0].x, 1.0f, 1e-4f) << "born at the parent particle";
    }

    // A looping child keeps emitting.
    child.GetMainSettings().looping = true;
    for (int frame = 0; frame < 10; frame++)
        StepSubEmitterFrame(parent, 0.1f);
    EXPECT_GT(AllParticles(child), atThree);
}
