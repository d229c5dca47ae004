#include "Runtime/TextRendering/Font.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

Font::Font(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(Font, "Font")
