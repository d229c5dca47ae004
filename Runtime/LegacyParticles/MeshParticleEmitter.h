#pragma once

#include <cstdint>

#include "Runtime/LegacyParticles/ParticleEmitter.h"

class MeshParticleEmitter : public ParticleEmitter
{
    VANTU_DECLARE_OBJECT_CLASS(MeshParticleEmitter, ParticleEmitter, MeshParticleEmitter)

public:
    MeshParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode);

    // The mesh particles are emitted from, as an instance id (0: none); the
    // game object's mesh filter writes it directly.
    int32_t m_Mesh = 0;

    // Publishes the mesh filters' hand-over.
    static void InitializeClass();
    static void CleanupClass();
};
