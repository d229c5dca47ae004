#include "Runtime/IMGUI/GUIElement.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

GUIElement::GUIElement(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

void GUIElement::Draw(const Rectf&) {}

Rectf GUIElement::GetScreenRect(const Rectf&)
{
    return Rectf{0.0f, 0.0f, 0.0f, 0.0f};
}

VANTU_IMPLEMENT_ABSTRACT_OBJECT_CLASS(GUIElement, "GUIElement")

VANTU_CORE_CLASS_REGISTRATION(GUIElement)
{
    RegisterClassCallbacks(ClassID(GUIElement), &GUIElement::RegisterClassRecord, nullptr, nullptr, nullptr);
}
