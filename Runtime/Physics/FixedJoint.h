#pragma once

#include "Runtime/Physics/Joint.h"

// Holds its body to the connected body (or the world) in the pose they had
// when the joint was made.
class FixedJoint : public Joint
{
    VANTU_DECLARE_OBJECT_CLASS(FixedJoint, Joint, FixedJoint)

public:
    FixedJoint(MemLabelIdentifier label, ObjectCreationMode mode);

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void Create() override;
    void UpdateFrames(int mask) override { UpdateFramesIfBuilt(mask); }
};
