#pragma once

#include "Runtime/Physics2D/Effector2D.h"

// Makes its colliders one-way platforms: a body coming from below passes
// through, one landing from above is carried, and side contacts may lose
// their friction and bounce. Each contact is decided once, as it begins.
class PlatformEffector2D : public Effector2D
{
    VANTU_DECLARE_OBJECT_CLASS(PlatformEffector2D, Effector2D, PlatformEffector2D)

public:
    PlatformEffector2D(MemLabelIdentifier label, ObjectCreationMode mode);

    void CheckConsistency() override;
    void Reset() override;
    void OnContactBegin(EffectorContact2D& contact) override;
    void OnContactPreSolve(EffectorContact2D&) override {}
    void FixedStep(float) override {}
    bool TracksContacts() const override { return false; }

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    static void InitializeClass();

    bool m_UseOneWay;
    bool m_UseSideFriction;
    bool m_UseSideBounce;
    float m_SideAngleVariance;
};
