#pragma once

#include "Runtime/GameObjects/Behaviour.h"

// Registered by id, name and base; its data and behaviour belong with the lighting environment.
class LightProbeGroup : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(LightProbeGroup, Behaviour, LightProbeGroup)

public:
    LightProbeGroup(MemLabelIdentifier label, ObjectCreationMode mode);
};
