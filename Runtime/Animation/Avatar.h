#pragma once

#include "Runtime/BaseClasses/NamedObject.h"

// Registered by id, name and base; its data and behaviour belong with animation.
class Avatar : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(Avatar, NamedObject, Avatar)

public:
    Avatar(MemLabelIdentifier label, ObjectCreationMode mode);
};
