#include "Runtime/Navigation/NavMeshData.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

NavMeshData::NavMeshData(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(NavMeshData, "NavMeshData")
