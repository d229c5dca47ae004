#pragma once

#include "Runtime/BaseClasses/NamedObject.h"

// The surface of 2D colliders: friction and bounciness, copied into each
// fixture when it is built. Changing an asset does not reach fixtures that
// already exist.
class PhysicsMaterial2D : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(PhysicsMaterial2D, NamedObject, PhysicsMaterial2D)

public:
    static constexpr float kDefaultFriction = 0.4f;
    static constexpr float kDefaultBounciness = 0.0f;

    PhysicsMaterial2D(MemLabelIdentifier label, ObjectCreationMode mode);

    void CheckConsistency() override;
    void Reset() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    float GetFriction() const { return m_Friction; }
    float GetBounciness() const { return m_Bounciness; }
    void SetFriction(float friction) { m_Friction = friction; }
    void SetBounciness(float bounciness) { m_Bounciness = bounciness; }

private:
    float m_Friction;
    float m_Bounciness;
};
