/*
 * Declares the spring joint, whose setters change stored values that take effect when Create
 * builds a joint from them.
 */
#pragma once

#include "Runtime/Physics2D/AnchoredJoint2D.h"
#include "Runtime/Physics2D/JointValues2D.h"

// Pulls the two anchors towards a distance like a spring; a frequency of 0
// holds them rigidly at it.
class SpringJoint2D : public AnchoredJoint2D
{
    VANTU_DECLARE_OBJECT_CLASS(SpringJoint2D, AnchoredJoint2D, SpringJoint2D)

public:
    SpringJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);

    void CheckConsistency() override;
    void Reset() override;
    void Create() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    float GetDistance() const { return m_Distance; }
    // Stores the value as given: the range is enforced in CheckConsistency, not here, and the same
    // goes for the other two setters.
    void SetDistance(float distance) { m_Distance = distance; }
    float GetFrequency() const { return m_Frequency; }
    void SetFrequency(float frequency) { m_Frequency = frequency; }
    float GetDampingRatio() const { return m_DampingRatio; }
    void SetDampingRatio(float ratio) { m_DampingRatio = ratio; }

private:
    float m_Distance;
    // Kept between 0 and 1 by CheckConsistency.
    float m_DampingRatio;
    // In cycles per second, as Box2D takes it.
    float m_Frequency;
};
