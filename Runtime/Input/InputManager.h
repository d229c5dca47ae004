#pragma once

#include "Runtime/Managers/GlobalGameManager.h"

// Registered by id, name and base; its data and behaviour belong with the input manager.
class InputManager : public GlobalGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(InputManager, GlobalGameManager, InputManager)

public:
    InputManager(MemLabelIdentifier label, ObjectCreationMode mode);
};
