#pragma once

#include "Runtime/Managers/GlobalGameManager.h"

// Registered by id, name and base; its data and behaviour belong with the player and asset loading.
class ResourceManager : public GlobalGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(ResourceManager, GlobalGameManager, ResourceManager)

public:
    ResourceManager(MemLabelIdentifier label, ObjectCreationMode mode);
    bool ClassFlagQuery() const override { return true; }
};
