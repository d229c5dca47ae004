#pragma once

#include "Runtime/Managers/GlobalGameManager.h"

// Registered by id, name and base; its data and behaviour belong with navigation.
class NavMeshAreas : public GlobalGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(NavMeshAreas, GlobalGameManager, NavMeshAreas)

public:
    NavMeshAreas(MemLabelIdentifier label, ObjectCreationMode mode);
};
