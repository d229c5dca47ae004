#include "Runtime/IMGUI/GUILayer.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IGUILayerRenderer.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/IMGUI/GUIElement.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
class GUILayerRenderer final : public IGUILayerRenderer
{
};
GUILayerRenderer g_GUILayerRenderer;
}  // namespace

GUILayer::GUILayer(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

GUIElement* GUILayer::HitTest(const Vector2f& screenPosition) const
{
    Vantu::GameObject* owner = GetGameObject();
    const Camera* camera =
        owner != nullptr ? static_cast<Camera*>(owner->GetComponentExactClassID(ClassID(Camera))) : nullptr;
    if (camera == nullptr)
        return nullptr;
    const Rectf cameraRect = camera->GetScreenRect();
    if (screenPosition.x < cameraRect.x || screenPosition.x >= cameraRect.x + cameraRect.width ||
        screenPosition.y < cameraRect.y || screenPosition.y >= cameraRect.y + cameraRect.height)
        return nullptr;
    GUIElement* topmost = nullptr;
    float topmostZ = 0;
    for (GUIElement* element : GetActiveGUIElements())
    {
        Vantu::GameObject* gameObject = element->GetGameObject();
        if (gameObject == nullptr || (camera->GetCullingMask() & (1u << gameObject->GetLayer())) == 0)
            continue;
        if (!element->HitTest(screenPosition, cameraRect))
            continue;
        const Transform* transform = gameObject->GetTransform();
        const float z = transform != nullptr ? transform->GetPosition().z : 0.0f;
        if (topmost == nullptr || z > topmostZ)
        {
            topmost = element;
            topmostZ = z;
        }
    }
    return topmost;
}

void GUILayer::InitializeClass()
{
    SetModuleInterface<IGUILayerRenderer>(&g_GUILayerRenderer);
}

void GUILayer::CleanupClass()
{
    ClearModuleInterface<IGUILayerRenderer>(&g_GUILayerRenderer);
}

VANTU_IMPLEMENT_OBJECT_CLASS(GUILayer, "GUILayer")

VANTU_CORE_CLASS_REGISTRATION(GUILayer)
{
    RegisterClassCallbacks(ClassID(GUILayer), &GUILayer::RegisterClassRecord, &GUILayer::InitializeClass, nullptr,
                           &GUILayer::CleanupClass);
}
