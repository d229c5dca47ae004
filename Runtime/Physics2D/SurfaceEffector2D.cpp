#include "Runtime/Physics2D/SurfaceEffector2D.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

SurfaceEffector2D::SurfaceEffector2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(SurfaceEffector2D, "SurfaceEffector2D")
