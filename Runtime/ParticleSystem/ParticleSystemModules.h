#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/ParticleSystem/ParticleSystemModule.h"

class ParticleSystem;

// The modules whose behaviour comes with the rest of the particle modules.
// Each holds its switch and what the particle system itself reads of it, and
// stores only what it holds.

#define VANTU_LEAST_PARTICLE_MODULE(Name, enabledByDefault) \
    class Name : public ParticleSystemModule                \
    {                                                       \
    public:                                                 \
        VANTU_PARTICLE_MODULE_TYPE(Name)                    \
        Name() : ParticleSystemModule(enabledByDefault) {}  \
        template <class TransferFunction>                   \
        void Transfer(TransferFunction& transfer)           \
        {                                                   \
            ParticleSystemModule::Transfer(transfer);       \
        }                                                   \
        void CheckConsistency() {}                          \
    };

VANTU_LEAST_PARTICLE_MODULE(SizeModule, false)
VANTU_LEAST_PARTICLE_MODULE(RotationModule, false)
VANTU_LEAST_PARTICLE_MODULE(ColorModule, false)
VANTU_LEAST_PARTICLE_MODULE(UVModule, false)
VANTU_LEAST_PARTICLE_MODULE(VelocityModule, false)
VANTU_LEAST_PARTICLE_MODULE(ForceModule, false)
VANTU_LEAST_PARTICLE_MODULE(ExternalForcesModule, false)
VANTU_LEAST_PARTICLE_MODULE(ClampVelocityModule, false)
VANTU_LEAST_PARTICLE_MODULE(SizeBySpeedModule, false)
VANTU_LEAST_PARTICLE_MODULE(RotationBySpeedModule, false)
VANTU_LEAST_PARTICLE_MODULE(ColorBySpeedModule, false)

#undef VANTU_LEAST_PARTICLE_MODULE

// Start positions and directions of new particles. The system hands it its
// mesh messages and its load and destroy steps.
class ShapeModule : public ParticleSystemModule
{
public:
    VANTU_PARTICLE_MODULE_TYPE(ShapeModule)
    ShapeModule() : ParticleSystemModule(true) {}
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
    }
    void CheckConsistency() {}
    // The emitter mesh's steps; an emitter without a mesh has nothing to do.
    void OnAfterLoad() {}
    void CleanupBeforeDestroy() {}
    void OnMeshDeleted() {}
    void OnMeshModified() {}
};

enum CollisionModuleType
{
    kCollisionPlanes = 0,
    kCollisionWorld = 1,
};

// Particle collisions against planes or the world.
class CollisionModule : public ParticleSystemModule
{
public:
    VANTU_PARTICLE_MODULE_TYPE(CollisionModule)
    CollisionModule() : ParticleSystemModule(false), type(kCollisionPlanes), quality(0), collisionMessages(false) {}
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(type, "type");
        transfer.Transfer(quality, "quality");
        transfer.Transfer(collisionMessages, "collisionMessages");
        transfer.Align();
    }
    void CheckConsistency() {}

    int32_t type;
    int32_t quality;
    bool collisionMessages;
};

enum SubEmitterKind
{
    kSubEmitterBirth = 0,
    kSubEmitterCollision = 1,
    kSubEmitterDeath = 2,
};

// Up to two child systems for each of a particle's birth, collisions and death.
class SubModule : public ParticleSystemModule
{
public:
    VANTU_PARTICLE_MODULE_TYPE(SubModule)
    static constexpr int kTargetsPerKind = 2;
    static constexpr int kMaxTargets = 6;

    SubModule() : ParticleSystemModule(false) {}
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(subEmitterBirth, "subEmitterBirth");
        transfer.Transfer(subEmitterBirth1, "subEmitterBirth1");
        transfer.Transfer(subEmitterCollision, "subEmitterCollision");
        transfer.Transfer(subEmitterCollision1, "subEmitterCollision1");
        transfer.Transfer(subEmitterDeath, "subEmitterDeath");
        transfer.Transfer(subEmitterDeath1, "subEmitterDeath1");
    }
    void CheckConsistency() {}

    // The targets of one kind that resolve to a live system, in field order:
    // a lone second reference becomes index 0.
    int GetBirthEmitters(ParticleSystem* out[kTargetsPerKind]) const;
    int GetCollisionEmitters(ParticleSystem* out[kTargetsPerKind]) const;
    int GetDeathEmitters(ParticleSystem* out[kTargetsPerKind]) const;
    // Birth, collision and death targets in that order.
    int GetAllEmitters(ParticleSystem* out[kMaxTargets]) const;
    // 0 for a kind outside 0-2.
    int CountEmitters(int kind) const;

    PPtr<ParticleSystem> subEmitterBirth;
    PPtr<ParticleSystem> subEmitterBirth1;
    PPtr<ParticleSystem> subEmitterCollision;
    PPtr<ParticleSystem> subEmitterCollision1;
    PPtr<ParticleSystem> subEmitterDeath;
    PPtr<ParticleSystem> subEmitterDeath1;
};
