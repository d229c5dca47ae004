#pragma once

#include <cstdint>

#include "Runtime/Physics2D/Effector2D.h"

// Pushes every body touching its colliders with one force of a fixed
// direction, in world space or turned with the effector, and damps them.
class AreaEffector2D : public Effector2D
{
    VANTU_DECLARE_OBJECT_CLASS(AreaEffector2D, Effector2D, AreaEffector2D)

public:
    AreaEffector2D(MemLabelIdentifier label, ObjectCreationMode mode);

    void CheckConsistency() override;
    void Reset() override;
    void OnContactBegin(EffectorContact2D&) override {}
    void OnContactPreSolve(EffectorContact2D&) override {}
    void FixedStep(float timeStep) override;
    bool TracksContacts() const override { return true; }

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    static void InitializeClass();

    bool m_UseGlobalAngle;
    float m_ForceAngle;
    float m_ForceMagnitude;
    float m_ForceVariation;
    float m_Drag;
    float m_AngularDrag;
    uint8_t m_ForceTarget;

private:
    XorShiftRandom m_Random;
};
