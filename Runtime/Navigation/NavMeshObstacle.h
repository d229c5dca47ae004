#pragma once

#include "Runtime/GameObjects/Behaviour.h"

// Registered by id, name and base; its data and behaviour belong with navigation.
class NavMeshObstacle : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(NavMeshObstacle, Behaviour, NavMeshObstacle)

public:
    NavMeshObstacle(MemLabelIdentifier label, ObjectCreationMode mode);
};
