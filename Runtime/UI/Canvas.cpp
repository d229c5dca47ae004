#include "Runtime/UI/Canvas.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

Canvas::Canvas(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(Canvas, "Canvas")
