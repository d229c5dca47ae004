#pragma once

#include "Runtime/BaseClasses/NamedObject.h"

// Registered by id, name and base; its data and behaviour belong with cameras, culling and lights.
class LightProbes : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(LightProbes, NamedObject, LightProbes)

public:
    LightProbes(MemLabelIdentifier label, ObjectCreationMode mode);
};
