#pragma once

#include "Runtime/Managers/GlobalGameManager.h"

// Registered by id, name and base; its data and behaviour belong with shaders and materials.
class ScriptMapper : public GlobalGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(ScriptMapper, GlobalGameManager, ScriptMapper)

public:
    ScriptMapper(MemLabelIdentifier label, ObjectCreationMode mode);
};
