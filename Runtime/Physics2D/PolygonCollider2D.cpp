#include "Runtime/Physics2D/PolygonCollider2D.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

PolygonCollider2D::PolygonCollider2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(PolygonCollider2D, "PolygonCollider2D")
