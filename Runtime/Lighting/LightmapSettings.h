#pragma once

#include "Runtime/Managers/LevelGameManager.h"

// Registered by id, name and base; its data and behaviour belong with the lighting environment.
class LightmapSettings : public LevelGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(LightmapSettings, LevelGameManager, LightmapSettings)

public:
    LightmapSettings(MemLabelIdentifier label, ObjectCreationMode mode);
};
