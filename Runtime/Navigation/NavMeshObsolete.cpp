/*
 * Defines the constructor and the class registration; both only pass values to the base.
 */
#include "Runtime/Navigation/NavMeshObsolete.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

NavMeshObsolete::NavMeshObsolete(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(NavMeshObsolete, "NavMeshObsolete")
