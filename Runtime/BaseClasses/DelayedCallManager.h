#pragma once

#include "Runtime/BaseClasses/GlobalGameManager.h"

// Registered by id, name and base; its data and behaviour belong with the object model.
class DelayedCallManager : public GlobalGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(DelayedCallManager, GlobalGameManager, DelayedCallManager)

public:
    DelayedCallManager(MemLabelIdentifier label, ObjectCreationMode mode);
};
