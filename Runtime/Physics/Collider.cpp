#include "Runtime/Physics/Collider.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

Collider::Collider(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_ABSTRACT_OBJECT_CLASS(Collider, "Collider")
