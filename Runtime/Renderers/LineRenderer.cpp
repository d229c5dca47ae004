#include "Runtime/Renderers/LineRenderer.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

LineRenderer::LineRenderer(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode, kRendererLine) {}

VANTU_IMPLEMENT_OBJECT_CLASS(LineRenderer, "LineRenderer")

VANTU_CORE_CLASS_REGISTRATION(LineRenderer)
{
    RegisterClassCallbacks(ClassID(LineRenderer), &LineRenderer::RegisterClassRecord, nullptr, nullptr, nullptr);
}
