#pragma once

#include "Runtime/Managers/GlobalGameManager.h"

// Registered by id, name and base; its data and behaviour belong with networking.
class NetworkManager : public GlobalGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(NetworkManager, GlobalGameManager, NetworkManager)

public:
    NetworkManager(MemLabelIdentifier label, ObjectCreationMode mode);
};
