#include "Runtime/Physics/SphereCollider.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

SphereCollider::SphereCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(SphereCollider, "SphereCollider")
