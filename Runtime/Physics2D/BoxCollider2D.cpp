#include "Runtime/Physics2D/BoxCollider2D.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

BoxCollider2D::BoxCollider2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(BoxCollider2D, "BoxCollider2D")
