#include "Runtime/Physics2D/Collider2D.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

Collider2D::Collider2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_ABSTRACT_OBJECT_CLASS(Collider2D, "Collider2D")
