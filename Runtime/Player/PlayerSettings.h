#pragma once

#include "Runtime/BaseClasses/GlobalGameManager.h"

// Registered by id, name and base; its data and behaviour belong with the player and asset loading.
class PlayerSettings : public GlobalGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(PlayerSettings, GlobalGameManager, PlayerSettings)

public:
    PlayerSettings(MemLabelIdentifier label, ObjectCreationMode mode);
};
