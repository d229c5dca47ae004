#include "Runtime/Physics/Rigidbody.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

Rigidbody::Rigidbody(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(Rigidbody, "Rigidbody")
