#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/stl_allocator.h"
#include "Runtime/Managers/GlobalGameManager.h"
#include "Runtime/Math/Vector2.h"

class PhysicsMaterial2D;

// The project's 2D physics values: the world's gravity, the default
// material, the solver's iteration counts and tuning values, the query and
// message switches and the layer collision matrix.
class Physics2DSettings : public GlobalGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(Physics2DSettings, GlobalGameManager, Physics2DSettings)

public:
    enum
    {
        kLayerCount = 32,
    };
    // The stored tuning values in stored order, with their defaults.
    enum Tuning
    {
        kVelocityThreshold,
        kMaxLinearCorrection,
        kMaxAngularCorrection,
        kMaxTranslationSpeed,
        kMaxRotationSpeed,
        kMinPenetrationForPenalty,
        kBaumgarteScale,
        kBaumgarteTimeOfImpactScale,
        kTimeToSleep,
        kLinearSleepTolerance,
        kAngularSleepTolerance,
        kTuningCount
    };
    static const float kTuningDefaults[kTuningCount];

    Physics2DSettings(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Physics2DSettings() override;

    void OnAfterLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The gravity into the world; a gravity other than zero wakes the
    // sleeping dynamic bodies it acts on.
    void ApplyGravity();
    // The tuning values into the simulation library (angles in radians).
    void ApplyBox2DTuning();
    // The values as the library takes them, in stored order.
    void GetBox2DTuningValues(float (&values)[kTuningCount]) const;
    // Whether layers a and b do not collide; both must lie in 0-31.
    bool GetIgnoreLayerCollision(int layerA, int layerB) const;

    Vector2f GetGravity() const { return m_Gravity; }
    void SetGravity(Vector2f gravity) { m_Gravity = gravity; }
    PPtr<PhysicsMaterial2D> GetDefaultMaterial() const { return m_DefaultMaterial; }
    void SetDefaultMaterial(PPtr<PhysicsMaterial2D> material) { m_DefaultMaterial = material; }
    int GetVelocityIterations() const { return m_VelocityIterations; }
    int GetPositionIterations() const { return m_PositionIterations; }
    void SetVelocityIterations(int count) { m_VelocityIterations = count; }
    void SetPositionIterations(int count) { m_PositionIterations = count; }
    float GetTuning(Tuning value) const { return m_Tuning[value]; }
    void SetTuning(Tuning value, float setting) { m_Tuning[value] = setting; }
    bool GetRaycastsHitTriggers() const { return m_RaycastsHitTriggers; }
    bool GetRaycastsStartInColliders() const { return m_RaycastsStartInColliders; }
    bool GetChangeStopsCallbacks() const { return m_ChangeStopsCallbacks; }
    void SetRaycastsHitTriggers(bool hit) { m_RaycastsHitTriggers = hit; }
    void SetRaycastsStartInColliders(bool start) { m_RaycastsStartInColliders = start; }
    void SetChangeStopsCallbacks(bool stops) { m_ChangeStopsCallbacks = stops; }
    const std::vector<uint32_t, stl_allocator<uint32_t, kMemPhysics2D>>& GetLayerCollisionMatrix() const
    {
        return m_LayerCollisionMatrix;
    }

    static void InitializeClass();
    static void CleanupClass();

private:
    Vector2f m_Gravity;
    PPtr<PhysicsMaterial2D> m_DefaultMaterial;
    int m_VelocityIterations;
    int m_PositionIterations;
    float m_Tuning[kTuningCount];
    bool m_RaycastsHitTriggers;
    bool m_RaycastsStartInColliders;
    bool m_ChangeStopsCallbacks;
    std::vector<uint32_t, stl_allocator<uint32_t, kMemPhysics2D>> m_LayerCollisionMatrix;
};

// The instance in the manager table; null before the global managers exist.
Physics2DSettings* GetPhysics2DSettingsPtr();
