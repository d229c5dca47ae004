#include "Runtime/Physics2D/AreaEffector2D.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

AreaEffector2D::AreaEffector2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(AreaEffector2D, "AreaEffector2D")
