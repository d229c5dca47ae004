#include "Runtime/Physics2D/Effector2D.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

Effector2D::Effector2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_ABSTRACT_OBJECT_CLASS(Effector2D, "Effector2D")
