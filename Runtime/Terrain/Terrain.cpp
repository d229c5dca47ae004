#include "Runtime/Terrain/Terrain.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

Terrain::Terrain(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(Terrain, "Terrain")
