#pragma once

#include "Runtime/BaseClasses/GameManager.h"

// Registered by id, name and base; its data and behaviour belong with the object model.
class GlobalGameManager : public GameManager
{
    VANTU_DECLARE_OBJECT_CLASS(GlobalGameManager, GameManager, GlobalGameManager)

public:
    GlobalGameManager(MemLabelIdentifier label, ObjectCreationMode mode);
};
