#pragma once

#include "Runtime/BaseClasses/Component.h"

// Registered by id, name and base; its data and behaviour belong with the object model.
class Behaviour : public Vantu::Component
{
    VANTU_DECLARE_OBJECT_CLASS(Behaviour, Vantu::Component, Behaviour)

public:
    Behaviour(MemLabelIdentifier label, ObjectCreationMode mode);
};
