#include "Runtime/Physics/BoxCollider.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

BoxCollider::BoxCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(BoxCollider, "BoxCollider")
