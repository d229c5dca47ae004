#pragma once

#include <cstdint>

#include "Runtime/GameObjects/Component.h"
#include "Runtime/LegacyParticles/Particle.h"

// Bounces the particles of the emitter on its game object off the physics
// world: each particle's movement of the frame is cast as a ray. The
// collision messages of a frame go out after the pass over the particles, in
// the order of the hits, while immediate destruction is refused: a handler
// that destroyed the emitter at once would free the array being walked.
class WorldParticleCollider : public Vantu::Component
{
    VANTU_DECLARE_OBJECT_CLASS(WorldParticleCollider, Vantu::Component, WorldParticleCollider)

public:
    WorldParticleCollider(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;
    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Update(ParticleArray& particles, LegacyEmitterState& state, float dt);

    float m_BounceFactor = 0.5f;
    // Seconds of energy taken per collision.
    float m_CollisionEnergyLoss = 0.0f;
    uint32_t m_CollidesWith = 0xFFFFFFFFu;
    bool m_SendCollisionMessage = false;
    float m_MinKillVelocity = 0.0f;
};
