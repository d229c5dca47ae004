#pragma once

#include "Runtime/GameObjects/Behaviour.h"

// Registered by id, name and base; its data and behaviour belong with the script runtime.
class ScriptBehaviour : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(ScriptBehaviour, Behaviour, ScriptBehaviour)

public:
    ScriptBehaviour(MemLabelIdentifier label, ObjectCreationMode mode);
    bool ScriptInstanceQuery() const override { return true; }
};
