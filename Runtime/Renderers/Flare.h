#pragma once

#include "Runtime/BaseClasses/NamedObject.h"

// Registered by id, name and base; its data and behaviour belong with the renderer components.
class Flare : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(Flare, NamedObject, Flare)

public:
    Flare(MemLabelIdentifier label, ObjectCreationMode mode);
};
