#pragma once

#include "Runtime/BaseClasses/Object.h"

// Registered by id, name and base; its data and behaviour belong with the object model.
class GameManager : public Object
{
    VANTU_DECLARE_OBJECT_CLASS(GameManager, Object, GameManager)

public:
    GameManager(MemLabelIdentifier label, ObjectCreationMode mode);
};
