#include "Runtime/TextRendering/TextMesh.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

TextMesh::TextMesh(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(TextMesh, "TextMesh")
