#pragma once

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Math/Vector3.h"

class PhysicsKitMaterial;

// Friction and bounciness of colliders. Each asset owns one kit material,
// made when it loads and filled from its fields; colliders put it on their
// shapes. The second friction values are stored and never applied.
class PhysicMaterial : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(PhysicMaterial, NamedObject, PhysicMaterial)

public:
    PhysicMaterial(MemLabelIdentifier label, ObjectCreationMode mode);

    void CleanupBeforeDestroy() override;
    void OnAfterLoad(int mode) override;
    void Reset() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Friction, bounciness (clamped to [0, 1]) and combine modes into the
    // target, or into the own kit material when the target is null.
    void ApplyProperties(PhysicsKitMaterial* target);
    void ApplyToDefaultMaterial();
    void ReleaseKitMaterial();
    PhysicsKitMaterial* GetKitMaterial() const { return m_KitMaterial; }

    float GetDynamicFriction() const { return m_DynamicFriction; }
    float GetStaticFriction() const { return m_StaticFriction; }
    float GetBounciness() const { return m_Bounciness; }
    int GetFrictionCombine() const { return m_FrictionCombine; }
    int GetBounceCombine() const { return m_BounceCombine; }

private:
    Vector3f m_FrictionDirection2;
    int m_FrictionCombine;
    int m_BounceCombine;
    float m_DynamicFriction;
    float m_StaticFriction;
    float m_Bounciness;
    float m_DynamicFriction2;
    float m_StaticFriction2;
    PhysicsKitMaterial* m_KitMaterial;
};
