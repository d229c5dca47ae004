#pragma once

#include "Runtime/BaseClasses/NamedObject.h"

// Registered by id, name and base; its data and behaviour belong with animation.
class RuntimeAnimatorController : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(RuntimeAnimatorController, NamedObject, RuntimeAnimatorController)

public:
    RuntimeAnimatorController(MemLabelIdentifier label, ObjectCreationMode mode);
};
