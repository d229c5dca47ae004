#pragma once

#include "Runtime/Managers/GlobalGameManager.h"

// Registered by id, name and base; its data and behaviour belong with the player and asset loading.
class RuntimeInitializeOnLoadManager : public GlobalGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(RuntimeInitializeOnLoadManager, GlobalGameManager, RuntimeInitializeOnLoadManager)

public:
    RuntimeInitializeOnLoadManager(MemLabelIdentifier label, ObjectCreationMode mode);
};
