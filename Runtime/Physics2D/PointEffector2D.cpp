#include "Runtime/Physics2D/PointEffector2D.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

PointEffector2D::PointEffector2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(PointEffector2D, "PointEffector2D")
