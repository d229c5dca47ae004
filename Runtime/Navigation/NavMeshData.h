#pragma once

#include "Runtime/BaseClasses/NamedObject.h"

// Registered by id, name and base; its data and behaviour belong with navigation.
class NavMeshData : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(NavMeshData, NamedObject, NavMeshData)

public:
    NavMeshData(MemLabelIdentifier label, ObjectCreationMode mode);
};
