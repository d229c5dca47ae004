#include "Runtime/UI/CanvasGroup.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

CanvasGroup::CanvasGroup(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(CanvasGroup, "CanvasGroup")
