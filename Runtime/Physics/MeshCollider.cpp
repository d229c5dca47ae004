#include "Runtime/Physics/MeshCollider.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

MeshCollider::MeshCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(MeshCollider, "MeshCollider")
