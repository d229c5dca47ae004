#pragma once

#include "Runtime/Managers/GameManager.h"

// The base of the project-wide managers (table slots 0-17), stored once in the
// main data file and loaded at start-up.
class GlobalGameManager : public GameManager
{
    VANTU_DECLARE_OBJECT_CLASS(GlobalGameManager, GameManager, GlobalGameManager)

public:
    GlobalGameManager(MemLabelIdentifier label, ObjectCreationMode mode);
};
