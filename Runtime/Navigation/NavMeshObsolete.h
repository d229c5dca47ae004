#pragma once

#include "Runtime/BaseClasses/NamedObject.h"

// The former nav-mesh asset: kept so that old scenes referencing it still
// load. It stores only its name.
class NavMeshObsolete : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(NavMeshObsolete, NamedObject, NavMeshObsolete)

public:
    NavMeshObsolete(MemLabelIdentifier label, ObjectCreationMode mode);
};
