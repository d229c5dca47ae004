#include "Runtime/Renderers/MeshRenderer.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

MeshRenderer::MeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(MeshRenderer, "MeshRenderer")

VANTU_CORE_CLASS_REGISTRATION(MeshRenderer)
{
    RegisterClassCallbacks(ClassID(MeshRenderer), &MeshRenderer::RegisterClassRecord, nullptr, nullptr, nullptr);
}
