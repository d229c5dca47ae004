/*
 * Gives new particles their start values and applies gravity to live ones. Start fills slots the
 * caller has already added, while StartProcedural rebuilds a past batch and keeps only the
 * particles still alive; both sample the curves once per batch and finish each particle in
 * StartParticle. They share seedGenerator, so the number and order of draws decide every later
 * particle. Both leave a bare direction in velocity, which ApplyStartSpeed then turns into a real
 * velocity.
 */
#include "Runtime/ParticleSystem/InitialModule.h"

#include <cmath>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystemRunState.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Startup/IPhysics.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// |g dt|^2 at or below this (the float with bits 0x322BCC76) moves nothing
// worth a pass over the particles.
constexpr float kNegligibleGravityStep = 9.999999e-9f;
// Keeps the lifetimes Start hands out above zero; StartProcedural passes a floor of 0 instead.
constexpr float kLifetimeFloor = 1e-5f;

// max(value, floor) that also takes NaN to the floor.
float AtLeast(float value, float floor)
{
    return value > floor ? value : floor;
}
}  // namespace

// The start values at one emission time: every particle of a batch shares
// the time and differs only in its random value and byte.
struct InitialModule::StartSamples
{
    MinMaxCurve::Sample size;
    MinMaxCurve::Sample lifetime;
    MinMaxCurve::Sample rotation;
    uint32_t lowerColor;
    uint32_t upperColor;
    // When false, every particle takes upperColor and lowerColor is ignored.
    bool colorByByte;
};

InitialModule::InitialModule()
    : ParticleSystemModule(true), gravityModifier(0.0f), inheritVelocity(0.0f), maxNumParticles(1000), seedGenerator(0)
{
}

template <class TransferFunction>
void InitialModule::Transfer(TransferFunction& transfer)
{
    enabled = true;
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(startLifetime, "startLifetime");
    transfer.Transfer(startSpeed, "startSpeed");
    transfer.Transfer(startColor, "startColor");
    transfer.Transfer(startSize, "startSize");
    transfer.Transfer(startRotation, "startRotation");
    transfer.Transfer(gravityModifier, "gravityModifier");
    transfer.Transfer(inheritVelocity, "inheritVelocity");
    transfer.Transfer(maxNumParticles, "maxNumParticles");
}

void InitialModule::CheckConsistency()
{
    float& lifetime = startLifetime.scalar;
    // Ends up between 0.05 and 100000. NaN fails the first comparison and AtLeast then takes it to
    // 0.05.
    lifetime = lifetime > 100000.0f ? 100000.0f : AtLeast(lifetime, 0.05f);
    startLifetime.BuildCubicPairs();
    // Negated so that NaN is reset to 0 along with negative sizes.
    if (!(startSize.scalar >= 0.0f))
    {
        startSize.scalar = 0.0f;
        startSize.BuildCubicPairs();
    }
    if (maxNumParticles < 0)
        maxNumParticles = 0;
    else if (maxNumParticles > kMaxLiveParticles)
        maxNumParticles = kMaxLiveParticles;
}

void InitialModule::ResetSeed(const ParticleSystemMainSettings& settings)
{
    // A seed of 0 asks for an automatic one; any other value makes the generator repeat the same
    // sequence after each reset.
    seedGenerator.SetSeed(settings.randomSeed != 0 ? settings.randomSeed : NextAutomaticSeed());
}

// Returns gravity in the space the particles are simulated in: world space, or the emitter's own
// space when moveWithTransform is set. Without physics, or with an emitter matrix that can't be
// inverted, there is no gravity.
Vector3f InitialModule::GetGravity(const ParticleSystemMainSettings& settings,
                                   const ParticleSystemRunState& state) const
{
    const Vector3f zero(0.0f, 0.0f, 0.0f);
    IPhysics* physics = GetPhysicsInterface();
    Vector3f gravity = zero;
    if (physics == nullptr || !physics->GetGravity(gravity))
        return zero;
    gravity = gravity * gravityModifier;
    if (!settings.moveWithTransform)
        return gravity;
    Matrix4x4f inverse;
    if (!state.emitterMatrix.InvertAffine(inverse))
        return zero;
    // Only the 3x3 part is applied, because gravity is a direction and must not pick up the
    // emitter's translation. An emitter scaled by 2 turns -9.81 into -4.905 in its own units.
    return Vector3f(inverse.Get(0, 0) * gravity.x + inverse.Get(0, 1) * gravity.y + inverse.Get(0, 2) * gravity.z,
                    inverse.Get(1, 0) * gravity.x + inverse.Get(1, 1) * gravity.y + inverse.Get(1, 2) * gravity.z,
                    inverse.Get(2, 0) * gravity.x + inverse.Get(2, 1) * gravity.y + inverse.Get(2, 2) * gravity.z);
}

void InitialModule::Update(const ParticleSystemMainSettings& settings, const ParticleSystemRunState& state,
                           ParticleArrays& particles, size_t first, size_t end, float dt) const
{
    // Gravity is the same for the whole range, so the velocity change is worked out once. The test
    // below compares squared lengths, which skips changes shorter than about 0.0001.
    const Vector3f step = GetGravity(settings, state) * dt;
    if (step.x * step.x + step.y * step.y + step.z * step.z > kNegligibleGravityStep)
        for (size_t i = first; i < end; i++)
            particles.velocity[i] = particles.velocity[i] + step;
    // Cleared on every update, even when the gravity pass was skipped, so nothing from the
    // previous step remains.
    for (size_t i = first; i < end; i++)
        particles.animatedVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
    if (particles.UsesAngularVelocity())
        for (size_t i = first; i < end; i++)
            particles.angularVelocity[i] = 0.0f;
}

// tn is the emission time as a fraction of the loop. The curves are evaluated here for that time,
// leaving only the random part to be resolved per particle through Value.
InitialModule::StartSamples InitialModule::SampleStartValues(float tn)
{
    StartSamples samples;
    samples.size = startSize.SampleAt(tn);
    samples.lifetime = startLifetime.SampleAt(tn);
    samples.rotation = startRotation.SampleAt(tn);
    samples.colorByByte = false;
    // Gives the field a defined value in the cases below that set only upperColor.
    samples.lowerColor = 0;
    switch (startColor.minMaxState)
    {
        case kMinMaxGradientGradient:
            samples.upperColor = EvaluateGradient(startColor.maxGradient, tn);
            break;
        case kMinMaxGradientRandomColors:
            samples.lowerColor = startColor.minColor.GetUInt32();
            samples.upperColor = startColor.maxColor.GetUInt32();
            samples.colorByByte = true;
            break;
        case kMinMaxGradientRandomGradients:
            samples.lowerColor = EvaluateGradient(startColor.minGradient, tn);
            samples.upperColor = EvaluateGradient(startColor.maxGradient, tn);
            samples.colorByByte = true;
            break;
        default:
            samples.upperColor = startColor.maxColor.GetUInt32();
            break;
    }
    return samples;
}

// Draws from seedGenerator exactly twice: the first output drives lifetime, size, rotation and
// colour together, the second becomes the particle's own seed. StartProcedural predicts the first
// draw, so adding or reordering draws here would break its match.
void InitialModule::StartParticle(ParticleArrays& particles, size_t i, const StartSamples& samples,
                                  const Vector3f& position, const Vector3f& direction, float lifetimeFloor,
                                  float remaining, bool useRemaining)
{
    const uint32_t output = seedGenerator.Get();
    const float r = RandomOutputToFloat(output);
    const uint32_t b = RandomOutputToByte(output);
    const uint32_t color =
        samples.colorByByte ? LerpPackedColor(samples.lowerColor, samples.upperColor, b) : samples.upperColor;
    const float lifetime = AtLeast(samples.lifetime.Value(r), lifetimeFloor);

    particles.position[i] = position;
    particles.velocity[i] = direction;
    particles.animatedVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
    // With a lifetime of 5 and 3 remaining, lifetime holds 3 and startLifetime 5, so the
    // particle's age can still be derived.
    particles.lifetime[i] = useRemaining ? remaining : lifetime;
    particles.startLifetime[i] = lifetime;
    particles.size[i] = AtLeast(samples.size.Value(r), 0.0f);
    particles.rotation[i] = samples.rotation.Value(r);
    if (particles.UsesAngularVelocity())
        particles.angularVelocity[i] = 0.0f;
    particles.color[i] = ColorRGBA32(color);
    // Kept for later per-particle random values, such as the start speed, which then need no
    // further draw from the shared generator.
    particles.randomSeed[i] = seedGenerator.Get();
    if (particles.UsesAxisOfRotation())
        particles.axisOfRotation[i] = Vector3f(0.0f, 0.0f, 1.0f);
    for (int k = 0; k < particles.GetAccumulatorCount(); k++)
        particles.subEmitterAccumulators[k][i] = 0.0f;
}

void InitialModule::Start(const ParticleSystemMainSettings& settings, ParticleArrays& particles,
                          const Matrix4x4f& emitterMatrix, size_t first, float systemTime)
{
    const StartSamples samples = SampleStartValues(systemTime / settings.lengthInSec);
    // Elements 12 to 14 hold the emitter's position and 8 to 10 its z axis, which becomes the
    // start direction.
    const Vector3f position(emitterMatrix[12], emitterMatrix[13], emitterMatrix[14]);
    const Vector3f direction(emitterMatrix[8], emitterMatrix[9], emitterMatrix[10]);
    const size_t count = particles.GetCount();
    for (size_t i = first; i < count; i++)
        StartParticle(particles, i, samples, position, direction, kLifetimeFloor, 0.0f, false);
}

void InitialModule::StartProcedural(const ParticleSystemMainSettings& settings, const ParticleSystemRunState& state,
                                    ParticleArrays& particles, const EmissionBatch& batch)
{
    const StartSamples samples = SampleStartValues(batch.loopTime / settings.lengthInSec);
    Matrix4x4f identity;
    identity.SetIdentity();
    // Particles that move with the emitter are stored in its own space, so they start at the
    // origin along +z.
    const Matrix4x4f& matrix = settings.moveWithTransform ? identity : state.emitterMatrix;
    const Vector3f position(matrix[12], matrix[13], matrix[14]);
    const Vector3f direction(matrix[8], matrix[9], matrix[10]);
    // Room for the whole batch at once; what does not live is trimmed after.
    const size_t base = particles.GetCount();
    // The next slot to write. It advances only for survivors, which keeps them packed without
    // gaps.
    size_t index = base;
    particles.Resize(base + (size_t)(batch.count > 0 ? batch.count : 0));
    for (int32_t i = 0; i < batch.count; i++)
    {
        // The random value decides the lifetime before the particle is known
        // to live; a dead one draws nothing more, as a replay must.
        Rand probe = seedGenerator;
        // Drawn from a copy, so seedGenerator has not moved and StartParticle gets this same value
        // again.
        const float r = RandomOutputToFloat(probe.Get());
        const float lifetime = AtLeast(samples.lifetime.Value(r), 0.0f);
        const float k = (int64_t)i < batch.spreadCount ? 1.0f : 0.0f;
        // Takes off the batch's age and, for the first spreadCount particles, their offset within
        // the step. Lifetime 5, age 1, interval 0.1, fraction 0.5 and i = 2 leave 5 - 1 - 0.25 =
        // 3.75; past spreadCount it would be 4.
        const float remaining =
            lifetime - batch.age - ((float)i + batch.emissionFraction) * batch.intervalTimesStep * k;
        if (remaining < 0.0f)
        {
            // Uses up the one draw the probe looked at; a living particle takes two.
            seedGenerator.Get();
            continue;
        }
        // The floor of 0 matches the one used for the probe, so both arrive at the same lifetime.
        StartParticle(particles, index++, samples, position, direction, 0.0f, remaining, true);
    }
    particles.Resize(index);
}

// Expects velocity to hold the start direction, so it must run after the particles are started and
// only once for each; a second pass would scale them again.
void ApplyStartSpeed(InitialModule& initial, const ParticleSystemMainSettings& settings,
                     const ParticleSystemRunState& state, ParticleArrays& particles, size_t first, size_t end,
                     float systemTime)
{
    const MinMaxCurve::Sample speed = initial.startSpeed.SampleAt(systemTime / settings.lengthInSec);
    const Vector3f inherited = state.emitterVelocity * initial.inheritVelocity;
    for (size_t i = first; i < end; i++)
    {
        // The speed is resolved from the particle's stored seed, so it can be recomputed without
        // disturbing seedGenerator.
        const float s = speed.Value(ParticleRandomValue(particles.randomSeed[i], kRandomOffsetStartSpeed, 1));
        // The inherited part is added after scaling: direction (0, 0, 1), speed 5 and an emitter
        // velocity of (2, 0, 0) inherited at 0.5 give (1, 0, 5).
        particles.velocity[i] = particles.velocity[i] * s + inherited;
    }
}

VANTU_INSTANTIATE_TRANSFER(InitialModule)
