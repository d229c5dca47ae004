#pragma once

#include "Runtime/Managers/LevelGameManager.h"

// Registered by id, name and base; its data and behaviour belong with the lighting environment.
class RenderSettings : public LevelGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(RenderSettings, LevelGameManager, RenderSettings)

public:
    RenderSettings(MemLabelIdentifier label, ObjectCreationMode mode);
};
