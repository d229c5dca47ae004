#pragma once

#include "Runtime/Managers/GlobalGameManager.h"

// Registered by id, name and base; its data and behaviour belong with the player and asset loading.
class BuildSettings : public GlobalGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(BuildSettings, GlobalGameManager, BuildSettings)

public:
    BuildSettings(MemLabelIdentifier label, ObjectCreationMode mode);
};
