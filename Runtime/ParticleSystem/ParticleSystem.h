#pragma once

#include <cstddef>

#include "Runtime/GameObjects/Component.h"
#include "Runtime/ParticleSystem/EmissionModule.h"
#include "Runtime/ParticleSystem/InitialModule.h"
#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystemRunState.h"
#include "Runtime/ParticleSystem/ShapeModule.h"

// One modular particle effect on a game object: its particles, main
// settings, run state and sixteen modules in one fixed order. The frame
// update of every listed system belongs to the particle module; every
// main-thread entry that reads or changes particles first completes it.
class ParticleSystem : public Vantu::Component
{
    VANTU_DECLARE_OBJECT_CLASS(ParticleSystem, Vantu::Component, ParticleSystem)

public:
    ParticleSystem(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ParticleSystem() override;

    void CleanupBeforeDestroy() override;
    void OnAfterLoad(int mode) override;
    // Makes sure a renderer exists.
    void PostReset() override;
    void Deactivate(int mode) override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    static void InitializeClass();

    // Nothing on a game object that is not active in the hierarchy.
    void Play(bool allowPrewarm);
    // Fast-forward to time (seconds), leaving the system paused.
    void Simulate(float time, bool restart);
    void Clear(bool withBounds);
    void Cull();
    void Uncull();

    bool IsPlaying() const { return m_RunState->playing; }
    size_t GetParticleCount() const { return m_Particles.GetCount(); }
    // Whether the system may rebuild its particles analytically.
    bool IsProceduralMode() const;
    // The test run after every read.
    bool CanUseProceduralMode() const;

    void EnsureAngularVelocity();
    void EnsureAxisOfRotation();

    ParticleArrays& GetParticles() { return m_Particles; }
    ParticleArrays& GetPendingParticles() { return m_PendingParticles; }
    ParticleSystemMainSettings& GetMainSettings() { return *m_MainSettings; }
    ParticleSystemRunState& GetRunState() { return *m_RunState; }
    InitialModule& GetInitialModule() { return m_InitialModule; }
    ShapeModule& GetShapeModule() { return m_ShapeModule; }
    EmissionModule& GetEmissionModule() { return m_EmissionModule; }
    SizeModule& GetSizeModule() { return *m_SizeModule; }
    RotationModule& GetRotationModule() { return *m_RotationModule; }
    ColorModule& GetColorModule() { return *m_ColorModule; }
    UVModule& GetUVModule() { return *m_UVModule; }
    VelocityModule& GetVelocityModule() { return *m_VelocityModule; }
    ForceModule& GetForceModule() { return *m_ForceModule; }
    ExternalForcesModule& GetExternalForcesModule() { return *m_ExternalForcesModule; }
    ClampVelocityModule& GetClampVelocityModule() { return *m_ClampVelocityModule; }
    SizeBySpeedModule& GetSizeBySpeedModule() { return *m_SizeBySpeedModule; }
    RotationBySpeedModule& GetRotationBySpeedModule() { return *m_RotationBySpeedModule; }
    ColorBySpeedModule& GetColorBySpeedModule() { return *m_ColorBySpeedModule; }
    CollisionModule& GetCollisionModule() { return *m_CollisionModule; }
    SubModule& GetSubModule() { return *m_SubModule; }

    float GetJobDeltaTime() const { return m_JobDeltaTime; }
    int GetRayBudget() const { return m_RayBudget; }
    int GetActiveIndex() const { return m_ActiveIndex; }

    // The systems that play or hold particles. Main thread only.
    static size_t GetActiveSystemCount();
    static ParticleSystem* GetActiveSystem(size_t index);
    // Waits for the update jobs still running and finishes them.
    static void CompletePendingUpdate();

    // The list's changes, for the module's update.
    void AddToActiveList();
    void RemoveFromActiveList();

private:
    friend struct ParticleUpdate;

    ParticleArrays m_Particles;
    ParticleArrays m_PendingParticles;
    ParticleSystemMainSettings* m_MainSettings;
    ParticleSystemRunState* m_RunState;
    InitialModule m_InitialModule;
    ShapeModule m_ShapeModule;
    EmissionModule m_EmissionModule;
    SizeModule* m_SizeModule;
    RotationModule* m_RotationModule;
    ColorModule* m_ColorModule;
    UVModule* m_UVModule;
    VelocityModule* m_VelocityModule;
    ForceModule* m_ForceModule;
    ExternalForcesModule* m_ExternalForcesModule;
    ClampVelocityModule* m_ClampVelocityModule;
    SizeBySpeedModule* m_SizeBySpeedModule;
    RotationBySpeedModule* m_RotationBySpeedModule;
    ColorBySpeedModule* m_ColorBySpeedModule;
    CollisionModule* m_CollisionModule;
    SubModule* m_SubModule;
    float m_JobDeltaTime;
    int m_CollisionQualitySeen;
    int m_CollisionSkipPeriod;
    int m_CollisionSkipCountdown;
    int m_RayBudget;
    int m_ActiveIndex;
};
