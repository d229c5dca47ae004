#include "Runtime/Renderers/Renderer.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

Renderer::Renderer(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_ABSTRACT_OBJECT_CLASS(Renderer, "Renderer")

VANTU_CORE_CLASS_REGISTRATION(Renderer)
{
    RegisterClassCallbacks(ClassID(Renderer), &Renderer::RegisterClassRecord, nullptr, nullptr, nullptr);
}
