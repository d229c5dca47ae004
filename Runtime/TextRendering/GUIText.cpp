#include "Runtime/TextRendering/GUIText.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

GUIText::GUIText(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(GUIText, "GUIText")
