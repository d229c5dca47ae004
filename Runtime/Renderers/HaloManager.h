#pragma once

#include "Runtime/Managers/LevelGameManager.h"

// Registered by id, name and base; its data and behaviour belong with the renderer components.
class HaloManager : public LevelGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(HaloManager, LevelGameManager, HaloManager)

public:
    HaloManager(MemLabelIdentifier label, ObjectCreationMode mode);
};
