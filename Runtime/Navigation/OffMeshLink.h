#pragma once

#include "Runtime/GameObjects/Behaviour.h"

// Registered by id, name and base; its data and behaviour belong with navigation.
class OffMeshLink : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(OffMeshLink, Behaviour, OffMeshLink)

public:
    OffMeshLink(MemLabelIdentifier label, ObjectCreationMode mode);
};
