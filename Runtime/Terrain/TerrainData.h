#pragma once

#include "Runtime/BaseClasses/NamedObject.h"

// Registered by id, name and base; its data and behaviour belong with terrain, trees and wind.
class TerrainData : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(TerrainData, NamedObject, TerrainData)

public:
    TerrainData(MemLabelIdentifier label, ObjectCreationMode mode);
};
