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
    FlareManager::Get().AddCamera(CameraOf(*this));
}

void FlareLayer::RemoveFromManager()
{
    FlareManager::Get().RemoveCamera(CameraOf(*this));
}

VANTU_IMPLEMENT_OBJECT_CLASS(FlareLayer, "FlareLayer")

VANTU_CORE_CLASS_REGISTRATION(FlareLayer)
{
    RegisterClassCallbacks(ClassID(FlareLayer), &FlareLayer::RegisterClassRecord, nullptr, nullptr, nullptr);
}
