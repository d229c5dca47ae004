#include "Runtime/Physics2D/PlatformEffector2D.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

PlatformEffector2D::PlatformEffector2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(PlatformEffector2D, "PlatformEffector2D")
