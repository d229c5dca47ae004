#pragma once

#include "Runtime/BaseClasses/NamedObject.h"

// Registered by id, name and base; its data and behaviour belong with textures.
class SubstanceArchive : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(SubstanceArchive, NamedObject, SubstanceArchive)

public:
    SubstanceArchive(MemLabelIdentifier label, ObjectCreationMode mode);
};
