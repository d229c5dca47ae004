#pragma once

#include "Runtime/GameObjects/Behaviour.h"

// Registered by id, name and base; its data and behaviour belong with navigation.
class NavMeshAgent : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(NavMeshAgent, Behaviour, NavMeshAgent)

public:
    NavMeshAgent(MemLabelIdentifier label, ObjectCreationMode mode);
};
