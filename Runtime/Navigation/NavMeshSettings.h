#pragma once

#include "Runtime/Managers/LevelGameManager.h"

// Registered by id, name and base; its data and behaviour belong with navigation.
class NavMeshSettings : public LevelGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(NavMeshSettings, LevelGameManager, NavMeshSettings)

public:
    NavMeshSettings(MemLabelIdentifier label, ObjectCreationMode mode);
};
