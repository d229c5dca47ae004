#pragma once

#include "Runtime/BaseClasses/NamedObject.h"

// Registered by id, name and base; its data and behaviour belong with terrain, trees and wind.
class TreeWindAsset : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(TreeWindAsset, NamedObject, TreeWindAsset)

public:
    TreeWindAsset(MemLabelIdentifier label, ObjectCreationMode mode);
};
