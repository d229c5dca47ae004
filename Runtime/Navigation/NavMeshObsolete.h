#pragma once

#include "Runtime/BaseClasses/NamedObject.h"

// Registered by id, name and base; its data and behaviour belong with navigation.
class NavMeshObsolete : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(NavMeshObsolete, NamedObject, NavMeshObsolete)

public:
    NavMeshObsolete(MemLabelIdentifier label, ObjectCreationMode mode);
};
