#include "Runtime/Navigation/NavMeshAreas.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

NavMeshAreas::NavMeshAreas(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(NavMeshAreas, "NavMeshAreas")
