#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameObjects/StoredBitField.h"
#include "Runtime/Managers/Rand.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/MinMaxCurve.h"
#include "Runtime/ParticleSystem/MinMaxGradient.h"
#include "Runtime/ParticleSystem/ParticleSystemModule.h"

class ParticleArrays;
class Transform;
class WorldCollisionCache;
class ParticleSystem;
struct MinMaxAABB;
struct ParticleSystemMainSettings;
struct ParticleSystemRunState;

// The modules whose behaviour comes with the rest of the particle modules.
// Each holds its switch and what the particle system itself reads of it, and
// stores only what it holds.

// Tint over the normalised age. Render time only: it multiplies the draw's
// copy of the colours and never the stored ones.
class ColorModule : public ParticleSystemModule
{
public:
    VANTU_PARTICLE_MODULE_TYPE(ColorModule)
    ColorModule() : ParticleSystemModule(false) {}
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(gradient, "gradient");
    }
    void CheckConsistency() {}

    void Apply(const ParticleArrays& particles, ColorRGBA32* colors, size_t first, size_t end) const;

    MinMaxGradient gradient;
};

// Tint over the speed mapped from range into [0, 1], at render time.
class ColorBySpeedModule : public ParticleSystemModule
{
public:
    VANTU_PARTICLE_MODULE_TYPE(ColorBySpeedModule)
    ColorBySpeedModule() : ParticleSystemModule(false), range(0.0f, 1.0f) {}
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(gradient, "gradient");
        StoredVectorField<Vector2f> storedRange{range};
        transfer.Transfer(storedRange, "range", 0x200000);
    }
    // The lower speed at least 0.001 below the upper.
    void CheckConsistency();

    void Apply(const ParticleArrays& particles, ColorRGBA32* colors, size_t first, size_t end) const;

    MinMaxGradient gradient;
    Vector2f range;
};

enum UVAnimationType
{
    kUVAnimationWholeSheet = 0,
    kUVAnimationSingleRow = 1,
};

// The row of a sheet tilesY high that a random draw q in [0, 1] picks; a
// draw of exactly 1 is the last row.
int GetSheetRow(float q, int tilesY);

// A particle's place in a texture sheet, as a fraction of all its frames.
class UVModule : public ParticleSystemModule
{
public:
    VANTU_PARTICLE_MODULE_TYPE(UVModule)
    UVModule();
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(frameOverTime, "frameOverTime");
        transfer.Transfer(tilesX, "tilesX");
        transfer.Transfer(tilesY, "tilesY");
        transfer.Transfer(animationType, "animationType");
        transfer.Transfer(rowIndex, "rowIndex");
        transfer.Transfer(cycles, "cycles");
        transfer.Transfer(randomRow, "randomRow");
        transfer.Align();
    }
    // A sheet has no more tiles along a side than the largest texture has
    // texels; it also keeps the frame count and frame index inside int.
    static constexpr int32_t kMaxTiles = 16384;

    // Counts in [1, kMaxTiles], whole cycles, a row inside the sheet and a
    // position curve inside [0, 1].
    void CheckConsistency();

    void GetTiles(int& outTilesX, int& outTilesY) const
    {
        outTilesX = tilesX;
        outTilesY = tilesY;
    }
    void Apply(const ParticleArrays& particles, float* sheet, size_t first, size_t end);

    MinMaxCurve frameOverTime;
    int32_t tilesX;
    int32_t tilesY;
    int32_t animationType;
    int32_t rowIndex;
    float cycles;
    bool randomRow;
};

// The 3x3 part of m applied to v (a direction), and m applied to a point.
inline Vector3f RotateByMatrix(const Matrix4x4f& m, const Vector3f& v)
{
    return Vector3f(m.Get(0, 0) * v.x + m.Get(0, 1) * v.y + m.Get(0, 2) * v.z,
                    m.Get(1, 0) * v.x + m.Get(1, 1) * v.y + m.Get(1, 2) * v.z,
                    m.Get(2, 0) * v.x + m.Get(2, 1) * v.y + m.Get(2, 2) * v.z);
}
inline Vector3f TransformByMatrix(const Matrix4x4f& m, const Vector3f& p)
{
    return RotateByMatrix(m, p) + Vector3f(m[12], m[13], m[14]);
}

// The largest and smallest value a curve can give any particle at any time
// (0 for a curve without keys), for bounds and fast-forward windows.
float GetCurveLargest(const MinMaxCurve& curve);
float GetCurveSmallest(const MinMaxCurve& curve);

// The matrix that carries a module's vectors into simulation space; false
// (and the identity) when the two spaces agree.
bool GetModuleToSimulationMatrix(bool simulatesInWorld, bool moduleInWorld, const Matrix4x4f& emitterMatrix,
                                 Matrix4x4f& out);

// Velocity over the normalised age, added to the animated velocity.
class VelocityModule : public ParticleSystemModule
{
public:
    VANTU_PARTICLE_MODULE_TYPE(VelocityModule)
    VelocityModule() : ParticleSystemModule(false), inWorldSpace(false) {}
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(inWorldSpace, "inWorldSpace");
        transfer.Align();
    }
    void CheckConsistency() {}

    void Update(const ParticleSystemMainSettings& settings, const ParticleSystemRunState& state,
                ParticleArrays& particles, size_t first, size_t end);
    // The analytic form over every particle's age, for procedural rebuilds.
    void UpdateProcedural(const ParticleSystemMainSettings& settings, const ParticleSystemRunState& state,
                          ParticleArrays& particles);
    // The displacement range over a lifetime of lifetimeScale.
    void GetBounds(MinMaxAABB& bounds, const Matrix4x4f& systemMatrix, float lifetimeScale) const;

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    bool inWorldSpace;
};

// Acceleration per axis over the normalised age.
class ForceModule : public ParticleSystemModule
{
public:
    VANTU_PARTICLE_MODULE_TYPE(ForceModule)
    ForceModule() : ParticleSystemModule(false), inWorldSpace(false), randomizePerFrame(false), frameGenerator(0) {}
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(inWorldSpace, "inWorldSpace");
        transfer.Transfer(randomizePerFrame, "randomizePerFrame");
        transfer.Align();
    }
    void CheckConsistency() {}

    void Update(const ParticleSystemMainSettings& settings, const ParticleSystemRunState& state,
                ParticleArrays& particles, size_t first, size_t end, float dt);
    void IntegrateProcedural(const ParticleSystemMainSettings& settings, const ParticleSystemRunState& state,
                             ParticleArrays& particles);
    void GetProceduralBounds(MinMaxAABB& bounds, const Matrix4x4f& emitterMatrix, float lifetime) const;

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    bool inWorldSpace;
    bool randomizePerFrame;
    // Belongs to this system alone, so that a job never shares it.
    Rand frameGenerator;
};

// The scene's wind zones pushing particles.
class ExternalForcesModule : public ParticleSystemModule
{
public:
    VANTU_PARTICLE_MODULE_TYPE(ExternalForcesModule)
    ExternalForcesModule() : ParticleSystemModule(false), multiplier(1.0f) {}
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(multiplier, "multiplier");
    }
    void CheckConsistency() {}

    // Main thread: the zones' records at the current time, into the run state.
    void GatherWindZones(const ParticleSystemMainSettings& settings, ParticleSystemRunState& state) const;
    static void ReleaseWindZones(ParticleSystemRunState& state);
    void Update(const ParticleSystemMainSettings& settings, const ParticleSystemRunState& state,
                ParticleArrays& particles, size_t first, size_t end, float dt) const;

    float multiplier;
};

// A speed limit over the normalised age, in total or per axis.
class ClampVelocityModule : public ParticleSystemModule
{
public:
    VANTU_PARTICLE_MODULE_TYPE(ClampVelocityModule)
    ClampVelocityModule() : ParticleSystemModule(false), inWorldSpace(false), separateAxis(false), dampen(1.0f) {}
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(magnitude, "magnitude");
        transfer.Transfer(separateAxis, "separateAxis");
        transfer.Transfer(inWorldSpace, "inWorldSpace");
        transfer.Align();
        transfer.Transfer(dampen, "dampen");
    }
    // Dampen in [0, 1] (NaN gives 0), limits not below 0.
    void CheckConsistency();

    void Update(const ParticleSystemMainSettings& settings, const ParticleSystemRunState& state,
                ParticleArrays& particles, size_t first, size_t end);

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    MinMaxCurve magnitude;
    bool inWorldSpace;
    bool separateAxis;
    float dampen;
};

// Angular velocity over the normalised age.
class RotationModule : public ParticleSystemModule
{
public:
    VANTU_PARTICLE_MODULE_TYPE(RotationModule)
    RotationModule() : ParticleSystemModule(false) {}
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(curve, "curve");
    }
    void CheckConsistency() {}

    void Update(ParticleArrays& particles, size_t first, size_t end);
    void IntegrateProcedural(ParticleArrays& particles);

    MinMaxCurve curve;
};

// Angular velocity over the speed mapped from range into [0, 1].
class RotationBySpeedModule : public ParticleSystemModule
{
public:
    VANTU_PARTICLE_MODULE_TYPE(RotationBySpeedModule)
    RotationBySpeedModule() : ParticleSystemModule(false), range(0.0f, 1.0f) {}
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(curve, "curve");
        StoredVectorField<Vector2f> storedRange{range};
        transfer.Transfer(storedRange, "range", 0x200000);
    }
    // The upper speed at least 0.001 above the lower.
    void CheckConsistency();

    void Update(ParticleArrays& particles, size_t first, size_t end);

    MinMaxCurve curve;
    Vector2f range;
};

// Rendered size over the normalised age.
class SizeModule : public ParticleSystemModule
{
public:
    VANTU_PARTICLE_MODULE_TYPE(SizeModule)
    SizeModule() : ParticleSystemModule(false) {}
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(curve, "curve");
    }
    void CheckConsistency() {}

    void Apply(const ParticleArrays& particles, float* sizes, size_t first, size_t end);
    // The curve's largest value, for bounds.
    float GetMaximum() const;

    MinMaxCurve curve;
};

// Rendered size over the speed mapped from range into [0, 1].
class SizeBySpeedModule : public ParticleSystemModule
{
public:
    VANTU_PARTICLE_MODULE_TYPE(SizeBySpeedModule)
    SizeBySpeedModule() : ParticleSystemModule(false), range(0.0f, 1.0f) {}
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(curve, "curve");
        StoredVectorField<Vector2f> storedRange{range};
        transfer.Transfer(storedRange, "range", 0x200000);
    }
    // The lower speed at least 0.001 below the upper.
    void CheckConsistency();

    void Apply(const ParticleArrays& particles, float* sizes, size_t first, size_t end);
    float GetMaximum() const;

    MinMaxCurve curve;
    Vector2f range;
};

enum CollisionModuleType
{
    kCollisionPlanes = 0,
    kCollisionWorld = 1,
};

// Particle collisions against up to six planes or the world.
class CollisionModule : public ParticleSystemModule
{
public:
    VANTU_PARTICLE_MODULE_TYPE(CollisionModule)
    static constexpr int kMaxPlanes = 6;

    CollisionModule();
    ~CollisionModule();
    CollisionModule(const CollisionModule&) = delete;
    CollisionModule& operator=(const CollisionModule&) = delete;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(type, "type");
        transfer.Transfer(plane0, "plane0");
        transfer.Transfer(plane1, "plane1");
        transfer.Transfer(plane2, "plane2");
        transfer.Transfer(plane3, "plane3");
        transfer.Transfer(plane4, "plane4");
        transfer.Transfer(plane5, "plane5");
        transfer.Transfer(dampen, "dampen");
        transfer.Transfer(bounce, "bounce");
        transfer.Transfer(energyLossOnCollision, "energyLossOnCollision");
        transfer.Transfer(minKillSpeed, "minKillSpeed");
        transfer.Transfer(particleRadius, "particleRadius");
        transfer.Align();
        StoredBitField storedMask{collidesWith};
        transfer.Transfer(storedMask, "collidesWith");
        transfer.Transfer(quality, "quality");
        transfer.Align();
        transfer.Transfer(voxelSize, "voxelSize");
        transfer.Transfer(collisionMessages, "collisionMessages");
        transfer.Align();
    }
    // Dampen, bounce and energy loss into their ranges, the radius at least
    // 0.01 (NaN takes the lower end).
    void CheckConsistency();

    // Main thread: the planes of the live plane transforms, in simulation
    // space, into the run state; a job may then collide against them.
    void BuildPlanes(const ParticleSystemMainSettings& settings, ParticleSystemRunState& state) const;
    static void FreePlanes(ParticleSystemRunState& state);
    // Collides particles first .. count - 1 of one step of dt; kills through
    // the system so that death triggers fire.
    void Update(ParticleSystem& system, const ParticleSystemMainSettings& settings, ParticleSystemRunState& state,
                ParticleArrays& particles, size_t first, float dt);

    int32_t type;
    PPtr<Transform> plane0;
    PPtr<Transform> plane1;
    PPtr<Transform> plane2;
    PPtr<Transform> plane3;
    PPtr<Transform> plane4;
    PPtr<Transform> plane5;
    float dampen;
    float bounce;
    float energyLossOnCollision;
    float minKillSpeed;
    float particleRadius;
    uint32_t collidesWith;
    int32_t quality;
    float voxelSize;
    bool collisionMessages;

private:
    // Owned; a job of this system alone reads and fills it.
    WorldCollisionCache* m_PlaneCache;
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
    // Emits from every living parent particle [first, end) into the birth
    // targets over one step of dt, each particle carrying its remainder.
    void UpdateBirth(ParticleSystem& system, ParticleArrays& particles, size_t first, size_t end, float dt);

    PPtr<ParticleSystem> subEmitterBirth;
    PPtr<ParticleSystem> subEmitterBirth1;
    PPtr<ParticleSystem> subEmitterCollision;
    PPtr<ParticleSystem> subEmitterCollision1;
    PPtr<ParticleSystem> subEmitterDeath;
    PPtr<ParticleSystem> subEmitterDeath1;
};
