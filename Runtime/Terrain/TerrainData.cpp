#include "Runtime/Terrain/TerrainData.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

TerrainData::TerrainData(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(TerrainData, "TerrainData")
