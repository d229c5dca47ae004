/*
 * Enters the camera on the same game object in the flare manager while this behaviour is active
 * there, so that flares are tracked and drawn for it. A game object without a camera registers
 * nothing.
 */
#include "Runtime/Renderers/FlareLayer.h"

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Renderers/FlareManager.h"

FlareLayer::FlareLayer(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

namespace
{
Camera* CameraOf(const FlareLayer& layer)
{
    Vantu::GameObject* gameObject = layer.GetGameObject();
    return gameObject != nullptr ? static_cast<Camera*>(gameObject->GetComponentExactClassID(ClassID(Camera)))
                                 : nullptr;
}
}  // namespace

void FlareLayer::AddToManager()
{
    Camera* camera = CameraOf(*this);
    if (camera == nullptr)
        return;
    FlareManager::Get().AddCamera(camera);
    m_RegisteredCamera = camera->GetInstanceID();
}

// Works from the stored id instead of looking the camera up again, because the component may
// already be gone. Clearing the id makes a second call harmless.
void FlareLayer::RemoveFromManager()
{
    if (m_RegisteredCamera != 0)
        FlareManager::Get().RemoveCamera(m_RegisteredCamera);
    m_RegisteredCamera = 0;
}

VANTU_IMPLEMENT_OBJECT_CLASS(FlareLayer, "FlareLayer")

VANTU_CORE_CLASS_REGISTRATION(FlareLayer)
{
    RegisterClassCallbacks(ClassID(FlareLayer), &FlareLayer::RegisterClassRecord, nullptr, nullptr, nullptr);
}
