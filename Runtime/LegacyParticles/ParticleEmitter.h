#pragma once

#include "Runtime/GameObjects/Component.h"
#include "Runtime/LegacyParticles/Particle.h"
#include "Runtime/Math/Matrix3x3.h"

// The driver of the component-based particles: once per frame it spawns
// into its particle array, then runs the animator, the world collider and the
// renderer's bounds refresh of its game object, in that order. Concrete kinds
// place the new particles. Main thread only.
class ParticleEmitter : public Vantu::Component
{
    VANTU_DECLARE_OBJECT_CLASS(ParticleEmitter, Vantu::Component, ParticleEmitter)

public:
    ParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ParticleEmitter() override;

    void OnAfterLoad(int mode) override;
    void Deactivate(int mode) override;
    void CleanupBeforeDestroy() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Initialises particles [first, size) just appended to the array.
    virtual void SetupParticles(ParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation,
                                size_t first) = 0;

    void Update(float dt);
    void Emit(float dt);
    void EmitParticles(size_t count, float inverseDt);
    void ComputeEmitterVelocity(Vector3f& velocity, Matrix3x3f& rotation, float inverseDt);
    // The energy of a new particle: the first draw of every one.
    void InitEnergy(Rand& random, Particle& particle, float dt) const;

    ParticleArray& GetParticles() { return m_Particles; }
    LegacyEmitterState& GetState() { return m_State; }
    const Vector3f& GetEmitterPosition() const { return m_Position; }
    const Vector3f& GetPreviousEmitterPosition() const { return m_PreviousPosition; }
    float GetEmissionAccumulator() const { return m_EmissionAccumulator; }
    bool IsInUpdateList() const { return m_InUpdateList; }

    // The emitters in update order.
    static ParticleEmitter* GetFirstInUpdateList();
    ParticleEmitter* GetNextInUpdateList() const;

    // The emission-rate stream all emitters draw from.
    static Rand& GetEmissionRandom();
    static void InitializeClass();
    static void CleanupClass();

    bool m_Enabled = true;
    bool m_Emit = true;
    float m_MinSize = 0.1f;
    float m_MaxSize = 0.1f;
    float m_MinEnergy = 3.0f;
    float m_MaxEnergy = 3.0f;
    float m_MinEmission = 50.0f;
    float m_MaxEmission = 50.0f;
    Vector3f m_WorldVelocity{0.0f, 0.0f, 0.0f};
    Vector3f m_LocalVelocity{0.0f, 0.0f, 0.0f};
    Vector3f m_RndVelocity{0.0f, 0.0f, 0.0f};
    float m_EmitterVelocityScale = 0.05f;
    Vector3f m_TangentVelocity{0.0f, 0.0f, 0.0f};
    // Degrees per second.
    float m_AngularVelocity = 0.0f;
    float m_RndAngularVelocity = 0.0f;
    bool m_RndRotation = false;
    bool m_UseWorldSpace = true;
    bool m_OneShot = false;

protected:
    // Steps every new particle shares: its energy, then a random moment of
    // the frame along the emitter's velocity and movement.
    void SetupStart(Rand& random, Particle& particle, const Vector3f& velocity, float dt) const;
    void SetupMovement(Rand& random, Particle& particle, const Vector3f& velocity, float dt) const;
    // The random velocity, rotated.
    void AddRandomVelocity(Rand& random, Particle& particle, const Matrix3x3f& rotation) const;
    // Rotation and angular velocity; the colour and size follow in SetupEnd.
    void SetupSpin(Rand& random, Particle& particle) const;
    void SetupEnd(Rand& random, Particle& particle) const;
    // The frame delta the emission of this frame runs with.
    float GetSetupDelta() const { return m_SetupDelta; }

private:
    void ResetPositions();
    void JoinUpdateList();
    void LeaveUpdateList();

    Vector3f m_Position{0.0f, 0.0f, 0.0f};
    Vector3f m_PreviousPosition{0.0f, 0.0f, 0.0f};
    ParticleArray m_Particles;
    LegacyEmitterState m_State;
    float m_EmissionAccumulator = 0.0f;
    float m_SetupDelta = 0.0f;
    bool m_FirstFrame = true;
    bool m_InUpdateList = false;
    ParticleEmitter* m_ListPrevious = nullptr;
    ParticleEmitter* m_ListNext = nullptr;
};

namespace LegacyParticles
{
// Runs every listed emitter's update with the time manager's frame delta;
// nothing when that is below 0.0001.
void UpdateAll();
void UpdateAllFor(float dt);
}  // namespace LegacyParticles
