#pragma once

#include "Runtime/GameObjects/BaseBehaviourManager.h"
#include "Runtime/GameObjects/Behaviour.h"

// The base of 2D components that act once per fixed step, before the 2D
// world is stepped: while enabled and active they are in the FixedUpdate
// list.
class PhysicsUpdateBehaviour2D : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(PhysicsUpdateBehaviour2D, Behaviour, PhysicsUpdateBehaviour2D)

public:
    PhysicsUpdateBehaviour2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~PhysicsUpdateBehaviour2D() override;

    void AddToManager() override;
    void RemoveFromManager() override;

    bool IsInFixedUpdateList() const { return m_FixedUpdateNode.IsLinked(); }

private:
    BehaviourListNode m_FixedUpdateNode;
};
