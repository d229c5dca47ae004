#pragma once

#include "Runtime/LegacyParticles/ParticleEmitter.h"

// Spawns inside an ellipsoid shell around the emitter: a minimum range of 0
// fills the volume, 1 keeps to the surface.
class EllipsoidParticleEmitter : public ParticleEmitter
{
    VANTU_DECLARE_OBJECT_CLASS(EllipsoidParticleEmitter, ParticleEmitter, EllipsoidParticleEmitter)

public:
    EllipsoidParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode);

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void SetupParticles(ParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation,
                        size_t first) override;

    // The stream every ellipsoid emitter draws its placement from.
    static Rand& GetSetupRandom();
    static void InitializeClass();
    static void CleanupClass();

    Vector3f m_Ellipsoid{1.0f, 1.0f, 1.0f};
    float m_MinEmitterRange = 0.0f;
};
