#pragma once

#include "Runtime/Managers/LevelGameManager.h"

// Registered by id, name and base; its data and behaviour belong with cameras, culling and lights.
class SceneSettings : public LevelGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(SceneSettings, LevelGameManager, SceneSettings)

public:
    SceneSettings(MemLabelIdentifier label, ObjectCreationMode mode);
};
