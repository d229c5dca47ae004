#include "Runtime/Renderers/TrailRenderer.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

TrailRenderer::TrailRenderer(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode, kRendererTrail) {}

VANTU_IMPLEMENT_OBJECT_CLASS(TrailRenderer, "TrailRenderer")

VANTU_CORE_CLASS_REGISTRATION(TrailRenderer)
{
    RegisterClassCallbacks(ClassID(TrailRenderer), &TrailRenderer::RegisterClassRecord, nullptr, nullptr, nullptr);
}
