#include "Runtime/Camera/Camera.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GameObjects/GameObject.h"

Camera::Camera(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

// The built-in "MainCamera" tag.
const int kMainCameraTag = 5;

Camera* FindMainCamera()
{
    const Vantu::ActiveGameObjectLink* head = Vantu::GetTaggedActiveGameObjects();
    if (head == nullptr)
        return nullptr;
    for (const Vantu::ActiveGameObjectLink* link = head->next; link != head; link = link->next)
    {
        if (link->owner->GetTag() != kMainCameraTag)
            continue;
        Camera* camera = static_cast<Camera*>(link->owner->GetComponentExactClassID(ClassID(Camera)));
        if (camera != nullptr && camera->GetEnabled())
            return camera;
    }
    return nullptr;
}

VANTU_IMPLEMENT_OBJECT_CLASS(Camera, "Camera")

VANTU_CORE_CLASS_REGISTRATION(Camera)
{
    RegisterClassCallbacks(ClassID(Camera), &Camera::RegisterClassRecord, nullptr, nullptr, nullptr);
}
