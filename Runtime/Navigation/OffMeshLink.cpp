#include "Runtime/Navigation/OffMeshLink.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

OffMeshLink::OffMeshLink(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(OffMeshLink, "OffMeshLink")
