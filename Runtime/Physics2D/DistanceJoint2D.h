#pragma once

#include "Runtime/Physics2D/AnchoredJoint2D.h"
#include "Runtime/Physics2D/JointValues2D.h"

// Holds the two anchors at a distance, or with the maximum-only flag no
// farther apart than it.
class DistanceJoint2D : public AnchoredJoint2D
{
    VANTU_DECLARE_OBJECT_CLASS(DistanceJoint2D, AnchoredJoint2D, DistanceJoint2D)

public:
    DistanceJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);

    void CheckConsistency() override;
    void Reset() override;
    void Create() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    float GetDistance() const { return m_Distance; }
    void SetDistance(float distance) { m_Distance = distance; }
    bool GetMaxDistanceOnly() const { return m_MaxDistanceOnly; }
    void SetMaxDistanceOnly(bool only) { m_MaxDistanceOnly = only; }

private:
    float m_Distance;
    bool m_MaxDistanceOnly;
};
