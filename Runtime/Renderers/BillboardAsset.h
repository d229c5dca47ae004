#pragma once

#include "Runtime/BaseClasses/NamedObject.h"

// Registered by id, name and base; its data and behaviour belong with the renderer components.
class BillboardAsset : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(BillboardAsset, NamedObject, BillboardAsset)

public:
    BillboardAsset(MemLabelIdentifier label, ObjectCreationMode mode);
};
