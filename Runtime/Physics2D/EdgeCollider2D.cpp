#include "Runtime/Physics2D/EdgeCollider2D.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

EdgeCollider2D::EdgeCollider2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(EdgeCollider2D, "EdgeCollider2D")
