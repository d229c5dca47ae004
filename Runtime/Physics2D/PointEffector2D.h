#pragma once

#include <cstdint>

#include "Runtime/Physics2D/Effector2D.h"

// Pushes the touching bodies away from a point (or pulls them towards it
// with a negative magnitude), with a force that may fall off with distance,
// and damps them.
class PointEffector2D : public Effector2D
{
    VANTU_DECLARE_OBJECT_CLASS(PointEffector2D, Effector2D, PointEffector2D)

public:
    enum ForceMode
    {
        kConstant = 0,
        kInverseLinear = 1,
        kInverseSquared = 2
    };

    PointEffector2D(MemLabelIdentifier label, ObjectCreationMode mode);

    void CheckConsistency() override;
    void Reset() override;
    void OnContactBegin(EffectorContact2D&) override {}
    void OnContactPreSolve(EffectorContact2D&) override {}
    void FixedStep(float timeStep) override;
    bool TracksContacts() const override { return true; }

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    float m_ForceMagnitude;
    float m_ForceVariation;
    float m_DistanceScale;
    float m_Drag;
    float m_AngularDrag;
    uint8_t m_ForceSource;
    uint8_t m_ForceTarget;
    uint8_t m_ForceMode;

private:
    XorShiftRandom m_Random;
};
