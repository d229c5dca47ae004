#pragma once

#include "Runtime/Physics2D/Effector2D.h"

// Makes its colliders conveyor surfaces: every fixed step it drives the
// touching bodies' speed along the surface towards its own, and it may take
// the friction and bounce from its contacts.
class SurfaceEffector2D : public Effector2D
{
    VANTU_DECLARE_OBJECT_CLASS(SurfaceEffector2D, Effector2D, SurfaceEffector2D)

public:
    SurfaceEffector2D(MemLabelIdentifier label, ObjectCreationMode mode);

    void CheckConsistency() override;
    void Reset() override;
    void OnContactBegin(EffectorContact2D& contact) override;
    void OnContactPreSolve(EffectorContact2D&) override {}
    void FixedStep(float timeStep) override;
    bool TracksContacts() const override { return true; }

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    float m_Speed;
    float m_SpeedVariation;
    float m_ForceScale;
    bool m_UseContactForce;
    bool m_UseFriction;
    bool m_UseBounce;

private:
    XorShiftRandom m_Random;
};
