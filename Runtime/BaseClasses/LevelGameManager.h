#pragma once

#include "Runtime/BaseClasses/GameManager.h"

// Registered by id, name and base; its data and behaviour belong with the object model.
class LevelGameManager : public GameManager
{
    VANTU_DECLARE_OBJECT_CLASS(LevelGameManager, GameManager, LevelGameManager)

public:
    LevelGameManager(MemLabelIdentifier label, ObjectCreationMode mode);
};
