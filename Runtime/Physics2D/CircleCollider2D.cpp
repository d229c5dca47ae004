#include "Runtime/Physics2D/CircleCollider2D.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

CircleCollider2D::CircleCollider2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(CircleCollider2D, "CircleCollider2D")
