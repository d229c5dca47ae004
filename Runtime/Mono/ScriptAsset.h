#pragma once

#include "Runtime/Mono/TextAsset.h"

// Registered by id, name and base; its data and behaviour belong with the script runtime.
class ScriptAsset : public TextAsset
{
    VANTU_DECLARE_OBJECT_CLASS(ScriptAsset, TextAsset, ScriptAsset)

public:
    ScriptAsset(MemLabelIdentifier label, ObjectCreationMode mode);
    bool ClassFlagQuery() const override { return true; }
};
