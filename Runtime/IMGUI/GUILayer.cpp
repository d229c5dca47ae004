/*
 * Draws the active GUI elements for a camera and finds the one under a screen point. The camera
 * side reaches it through a renderer interface, registered at class initialization, which looks up
 * the layer on the camera's own game object. Drawing and hit-testing both filter by the camera's
 * culling mask and use world z as depth, higher being in front.
 */
#include "Runtime/IMGUI/GUILayer.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IGUILayerRenderer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/IMGUI/GUIElement.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// Elements on this layer are drawn but never hit.
const int kIgnoreRaycastLayer = 2;

// An element without a game object or transform counts as depth 0.
float WorldZ(const GUIElement& element)
{
    Vantu::GameObject* gameObject = element.GetGameObject();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    return transform != nullptr ? transform->GetPosition().z : 0.0f;
}

bool OnLayers(const GUIElement& element, uint32_t mask)
{
    Vantu::GameObject* gameObject = element.GetGameObject();
    // Each layer is one bit: layer 5 tests the value 32. An element without a game object is on no
    // layer.
    return gameObject != nullptr && (mask & (1u << gameObject->GetLayer())) != 0;
}

Camera* CameraOf(const Behaviour& layer)
{
    Vantu::GameObject* owner = layer.GetGameObject();
    return owner != nullptr ? static_cast<Camera*>(owner->GetComponentExactClassID(ClassID(Camera))) : nullptr;
}

class GUILayerRenderer final : public IGUILayerRenderer
{
public:
    void RenderGUILayer(Camera& camera) override
    {
        Vantu::GameObject* owner = camera.GetGameObject();
        GUILayer* layer =
            owner != nullptr ? static_cast<GUILayer*>(owner->GetComponentExactClassID(ClassID(GUILayer))) : nullptr;
        // The enabled state is checked here because Render doesn't check it.
        if (layer != nullptr && layer->GetEnabled())
            layer->Render();
    }
};
// Lives at file scope, so the pointer handed to the module registry stays valid until CleanupClass
// withdraws it.
GUILayerRenderer g_GUILayerRenderer;

std::vector<GUIElement*>& SortedElements()
{
    // Static so that its storage is reused from one render to the next.
    static std::vector<GUIElement*> s_Sorted;
    return s_Sorted;
}
}  // namespace

GUILayer::GUILayer(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

void GUILayer::Render()
{
    const std::vector<GUIElement*>& elements = GetActiveGUIElements();
    if (elements.empty())
        return;
    std::vector<GUIElement*>& sorted = SortedElements();
    // Sorted in a copy, since the registry's list is const and is rewritten by the next
    // GetActiveGUIElements call.
    sorted.assign(elements.begin(), elements.end());
    // Equal depths keep their id order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const GUIElement* a, const GUIElement* b) { return WorldZ(*a) < WorldZ(*b); });
    Camera* camera = CameraOf(*this);
    if (camera == nullptr)
        return;
    const uint32_t mask = camera->GetCullingMask();
    const Rectf cameraRect = camera->GetPixelRect(true);
    // Ascending z means later elements cover earlier ones: with depths 3, 1 and 2 the order is 1,
    // 2, 3.
    for (GUIElement* element : sorted)
    {
        if (OnLayers(*element, mask))
            element->Draw(cameraRect);
    }
}

GUIElement* GUILayer::HitTest(const Vector3f& p) const
{
    Camera* camera = CameraOf(*this);
    if (camera == nullptr)
        return nullptr;
    const Vector3f v = camera->ScreenToViewportPoint(Vector3f(p.x, p.y, 0.0f));
    // Written as a negated range test so that NaN coordinates are rejected too. The upper edges
    // are outside: exactly 1.0 misses.
    if (!(v.x >= 0.0f && v.x < 1.0f && v.y >= 0.0f && v.y < 1.0f))
        return nullptr;
    const std::vector<GUIElement*>& elements = GetActiveGUIElements();
    const Rectf cameraRect = camera->GetPixelRect(true);
    const Rectf window = GetRenderManager().GetWindowRect();
    const Vector2f q(v.x * window.width, v.y * window.height);
    // Clears bit 2, value 4, so a culling mask of 0xFF becomes 0xFB and elements on that layer
    // can't block those behind them.
    const uint32_t mask = camera->GetCullingMask() & ~(1u << kIgnoreRaycastLayer);
    GUIElement* answer = nullptr;
    // Starts below every finite depth, so the first element hit is accepted even at a negative z.
    float answerZ = -std::numeric_limits<float>::infinity();
    for (GUIElement* element : elements)
    {
        if (!OnLayers(*element, mask) || !element->HitTest(q, cameraRect))
            continue;
        const float z = WorldZ(*element);
        if (z > answerZ)
        {
            answer = element;
            answerZ = z;
        }
    }
    return answer;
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
