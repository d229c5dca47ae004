#pragma once

#include "Runtime/BaseClasses/Component.h"

// Registered by id, name and base; its data and behaviour belong with the transform hierarchy.
class Transform : public Vantu::Component
{
    VANTU_DECLARE_OBJECT_CLASS(Transform, Vantu::Component, Transform)

public:
    Transform(MemLabelIdentifier label, ObjectCreationMode mode);
};
