#pragma once

#include <cstdint>

#include "Runtime/LegacyParticles/ParticleEmitter.h"

class Mesh;

// Spawns on the vertices of a mesh, in order or at random, or on its
// triangles. Without a usable mesh it spawns at the emitter.
class MeshParticleEmitter : public ParticleEmitter
{
    VANTU_DECLARE_OBJECT_CLASS(MeshParticleEmitter, ParticleEmitter, MeshParticleEmitter)

public:
    MeshParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;
    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void SetupParticles(ParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation,
                        size_t first) override;

    // The mesh particles are emitted from, as an instance id (0: none); the
    // game object's mesh filter writes it directly.
    int32_t m_Mesh = 0;
    bool m_InterpolateTriangles = false;
    bool m_Systematic = false;
    float m_MinNormalVelocity = 0.0f;
    float m_MaxNormalVelocity = 0.0f;

    // The next vertex of systematic emission.
    int GetVertexCounter() const { return m_VertexCounter; }

    static Rand& GetSetupRandom();
    // Publishes the mesh filters' hand-over and the stream's reseeding.
    static void InitializeClass();
    static void CleanupClass();

private:
    struct Placement;
    void SetupAtVertex(Placement& placement, Particle& particle, const Vector3f& position,
                       const Vector3f& normal) const;
    void SetupFromNormal(Placement& placement, Particle& particle, const Vector3f& position,
                         const Vector3f& normal) const;
    void SetupOnTriangle(Placement& placement, Particle& particle, size_t triangleCount) const;
    void SetupOnStrip(Placement& placement, Particle& particle, size_t indexCount) const;
    void SetupFromWeights(Placement& placement, Particle& particle, const uint16_t* triangle) const;

    int m_VertexCounter = 0;
};
