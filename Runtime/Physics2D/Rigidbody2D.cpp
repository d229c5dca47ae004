#include "Runtime/Physics2D/Rigidbody2D.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

Rigidbody2D::Rigidbody2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(Rigidbody2D, "Rigidbody2D")
