#include "Runtime/Navigation/NavMeshObstacle.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

NavMeshObstacle::NavMeshObstacle(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(NavMeshObstacle, "NavMeshObstacle")
