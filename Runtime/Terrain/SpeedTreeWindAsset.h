#pragma once

#include "Runtime/BaseClasses/NamedObject.h"

// Registered by id, name and base; its data and behaviour belong with terrain, trees and wind.
class SpeedTreeWindAsset : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(SpeedTreeWindAsset, NamedObject, SpeedTreeWindAsset)

public:
    SpeedTreeWindAsset(MemLabelIdentifier label, ObjectCreationMode mode);
};
