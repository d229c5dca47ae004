#pragma once

#include "Runtime/BaseClasses/NamedObject.h"

// Registered by id, name and base; its data and behaviour belong with animation.
class Motion : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(Motion, NamedObject, Motion)

public:
    Motion(MemLabelIdentifier label, ObjectCreationMode mode);
};
