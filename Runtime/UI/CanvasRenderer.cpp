#include "Runtime/UI/CanvasRenderer.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

CanvasRenderer::CanvasRenderer(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(CanvasRenderer, "CanvasRenderer")
