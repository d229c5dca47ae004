#pragma once

#include "Runtime/Managers/GlobalGameManager.h"

// Registered by id, name and base; its data and behaviour belong with the script runtime.
class ScriptManager : public GlobalGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(ScriptManager, GlobalGameManager, ScriptManager)

public:
    ScriptManager(MemLabelIdentifier label, ObjectCreationMode mode);
};
