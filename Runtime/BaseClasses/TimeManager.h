#pragma once

#include "Runtime/BaseClasses/GlobalGameManager.h"

// Registered by id, name and base; its data and behaviour belong with the object model.
class TimeManager : public GlobalGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(TimeManager, GlobalGameManager, TimeManager)

public:
    TimeManager(MemLabelIdentifier label, ObjectCreationMode mode);
};
