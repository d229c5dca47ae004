#pragma once

#include "Runtime/BaseClasses/NamedObject.h"

// Registered by id, name and base; its data and behaviour belong with the script runtime.
class TextAsset : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(TextAsset, NamedObject, TextAsset)

public:
    TextAsset(MemLabelIdentifier label, ObjectCreationMode mode);
};
