/*
 * Places new particles at random points of an ellipsoid shell and gives them their starting
 * velocity. SetupParticles draws from one file-wide random stream that all emitters of this class
 * share, so the order of draws in its loop decides what later particles get. InitializeClass hooks
 * up a callback that puts the stream back to its starting seed after a single level load, and
 * CleanupClass removes it.
 */
#include "Runtime/LegacyParticles/EllipsoidParticleEmitter.h"

#include <cmath>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Modules/GlobalCallbacks.h"
#include "Runtime/Serialize/ObjectPointerTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace
{
constexpr float kTwoPi = 6.28318530718f;

// The seed matches the one in ReseedEllipsoidRandom, so the sequence after a reseed is the same as
// at startup.
constinit Rand s_EllipsoidRandom(3);

void ReseedEllipsoidRandom()
{
    s_EllipsoidRandom.SetSeed(3);
}

// The unit vector of v, zero when v is 1e-5 long or shorter.
Vector3f UnitOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 1e-5f ? v * (1.0f / length) : Vector3f(0.0f, 0.0f, 0.0f);
}
}  // namespace

EllipsoidParticleEmitter::EllipsoidParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode)
{
}

template <class TransferFunction>
void EllipsoidParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    Vector3fField ellipsoid{m_Ellipsoid};
    transfer.Transfer(ellipsoid, "m_Ellipsoid");
    transfer.Transfer(m_MinEmitterRange, "m_MinEmitterRange");
    // Compiled in for reading transfers only; writing leaves the members as they are.
    if constexpr (ObjectPointerTransferDetail::kIsReading<TransferFunction>)
    {
        KeepFiniteStoredValue(m_Ellipsoid);
        KeepFiniteStoredValue(m_MinEmitterRange);
    }
}

Rand& EllipsoidParticleEmitter::GetSetupRandom()
{
    return s_EllipsoidRandom;
}

void EllipsoidParticleEmitter::InitializeClass()
{
    RegisterGlobalCallback(kAfterSingleLevelLoadCallbacks, &ReseedEllipsoidRandom);
}

void EllipsoidParticleEmitter::CleanupClass()
{
    UnregisterGlobalCallback(kAfterSingleLevelLoadCallbacks, &ReseedEllipsoidRandom);
}

void EllipsoidParticleEmitter::SetupParticles(ParticleArray& particles, const Vector3f& velocity,
                                              const Matrix3x3f& rotation, size_t first)
{
    Rand& random = s_EllipsoidRandom;
    const float dt = GetSetupDelta();
    LegacyEmitterState& state = GetState();
    for (size_t i = first; i < particles.size(); i++)
    {
        Particle& particle = particles[i];
        SetupStart(random, particle, velocity, dt);

        // A uniform z with a uniform angle spreads directions evenly over the sphere, without
        // crowding at the poles.
        const float z = 1.0f - 2.0f * RandomUnit(random);
        const float angle = RandomRange(random, 0.0f, kTwoPi);
        // The cube root makes the density even through the volume. The minimum therefore bounds
        // the cubed radius: 0.125 keeps particles at 0.5 or further out.
        const float radius = std::cbrt(RandomRange(random, m_MinEmitterRange, 1.0f));
        // Rounding could push 1 - z * z just below zero, and the root would then be NaN.
        const float ring = std::sqrt(std::max(0.0f, 1.0f - z * z));
        const Vector3f q(ring * std::cos(angle) * m_Ellipsoid.x * radius,
                         ring * std::sin(angle) * m_Ellipsoid.y * radius, m_Ellipsoid.z * z * radius);
        particle.position += rotation.MultiplyVector3(q);

        particle.velocity = velocity;
        AddRandomVelocity(random, particle, rotation);
        SetupSpin(random, particle);

        const Vector3f& tangent = m_TangentVelocity;
        // (q.z, 0, -q.x) is at right angles to both q and the Y axis, so tangent.x swirls
        // particles around Y.
        const Vector3f aroundY = UnitOrZero(Vector3f(q.z, 0.0f, -q.x)) * tangent.x;
        const float planar = std::sqrt(q.x * q.x + q.y * q.y);
        const Vector3f inPlane =
            planar > 1e-5f ? Vector3f(q.x / planar, q.y / planar, 0.0f) * tangent.y : Vector3f(0.0f, 0.0f, 0.0f);
        const Vector3f outward = UnitOrZero(q) * tangent.z;
        particle.velocity += rotation.MultiplyVector3(aroundY + inPlane + outward);

        SetupEnd(random, particle);
        state.GrowBounds(particle.position);
    }
}

VANTU_INSTANTIATE_TRANSFER(EllipsoidParticleEmitter)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(EllipsoidParticleEmitter)

VANTU_IMPLEMENT_OBJECT_CLASS(EllipsoidParticleEmitter, "EllipsoidParticleEmitter")
