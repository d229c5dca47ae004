#include "Runtime/Terrain/TerrainCollider.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

TerrainCollider::TerrainCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(TerrainCollider, "TerrainCollider")
