#pragma once

#include "Runtime/BaseClasses/NamedObject.h"

// Registered by id, name and base; its data and behaviour belong with sprites.
class Sprite : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(Sprite, NamedObject, Sprite)

public:
    Sprite(MemLabelIdentifier label, ObjectCreationMode mode);
};
