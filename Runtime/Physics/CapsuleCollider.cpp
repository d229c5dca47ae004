#include "Runtime/Physics/CapsuleCollider.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

CapsuleCollider::CapsuleCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(CapsuleCollider, "CapsuleCollider")
