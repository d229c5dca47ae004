#pragma once

#include "Runtime/Physics/Joint.h"

class PhysicsKitDistanceJoint;

// Keeps the distance between its anchor and the connected anchor within a
// range, pulling it back with a spring and damper from outside it.
class SpringJoint : public Joint
{
    VANTU_DECLARE_OBJECT_CLASS(SpringJoint, Joint, SpringJoint)

public:
    SpringJoint(MemLabelIdentifier label, ObjectCreationMode mode);

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void Create() override;
    void UpdateFrames(int mask) override { UpdateFramesIfBuilt(mask); }

    void SetMinDistance(float distance);
    void SetMaxDistance(float distance);
    void SetSpring(float spring);
    void SetDamper(float damper);
    float GetMinDistance() const { return m_MinDistance; }
    float GetMaxDistance() const { return m_MaxDistance; }
    float GetSpring() const { return m_Spring; }
    float GetDamper() const { return m_Damper; }

private:
    PhysicsKitDistanceJoint* Distance() const;

    float m_MinDistance;
    float m_MaxDistance;
    float m_Spring;
    float m_Damper;
};
