#pragma once

#include "Runtime/GameObjects/Component.h"

// Registered by id, name and base; its data and behaviour belong with the renderer components.
class LODGroup : public Vantu::Component
{
    VANTU_DECLARE_OBJECT_CLASS(LODGroup, Vantu::Component, LODGroup)

public:
    LODGroup(MemLabelIdentifier label, ObjectCreationMode mode);
};
