#pragma once

#include "Runtime/Managers/GlobalGameManager.h"

// Registered by id, name and base; its data and behaviour belong with networking.
class MasterServerInterface : public GlobalGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(MasterServerInterface, GlobalGameManager, MasterServerInterface)

public:
    MasterServerInterface(MemLabelIdentifier label, ObjectCreationMode mode);
};
