#include "Runtime/IMGUI/GUIElement.h"

#include <algorithm>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"

namespace
{
std::vector<GUIElement*>& ActiveElements()
{
    static std::vector<GUIElement*> s_Elements;
    return s_Elements;
}
}  // namespace

GUIElement::GUIElement(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

void GUIElement::Draw(const Rectf&) {}

Rectf GUIElement::GetScreenRect(const Rectf& cameraRect) const
{
    Vantu::GameObject* gameObject = GetGameObject();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform == nullptr)
        return Rectf{0, 0, 0, 0};
    const Vector3f position = transform->GetPosition();
    const Vector3f scale = transform->GetLocalScale();
    const float width = scale.x * cameraRect.width;
    const float height = scale.y * cameraRect.height;
    return Rectf{cameraRect.x + position.x * cameraRect.width - width * 0.5f,
                 cameraRect.y + position.y * cameraRect.height - height * 0.5f, width, height};
}

bool GUIElement::HitTest(const Vector2f& screenPoint, const Rectf& cameraRect) const
{
    const Rectf rect = GetScreenRect(cameraRect);
    return screenPoint.x >= rect.x && screenPoint.x < rect.x + rect.width && screenPoint.y >= rect.y &&
           screenPoint.y < rect.y + rect.height;
}

void GUIElement::AddToManager()
{
    std::vector<GUIElement*>& elements = ActiveElements();
    if (std::find(elements.begin(), elements.end(), this) == elements.end())
        elements.push_back(this);
}

void GUIElement::RemoveFromManager()
{
    std::vector<GUIElement*>& elements = ActiveElements();
    elements.erase(std::remove(elements.begin(), elements.end(), this), elements.end());
}

const std::vector<GUIElement*>& GetActiveGUIElements()
{
    return ActiveElements();
}

VANTU_IMPLEMENT_ABSTRACT_OBJECT_CLASS(GUIElement, "GUIElement")

VANTU_CORE_CLASS_REGISTRATION(GUIElement)
{
    RegisterClassCallbacks(ClassID(GUIElement), &GUIElement::RegisterClassRecord, nullptr, nullptr, nullptr);
}
