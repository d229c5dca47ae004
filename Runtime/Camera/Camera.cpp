#include "Runtime/Camera/Camera.h"

#include <cstddef>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
class CameraScriptHooks final : public IScriptCameraHooks
{
public:
    void AddImageFilter(Object* camera, Object* behaviour, ScriptImageFilterCallback callback, bool transformsToLDR,
                        bool opaque) override
    {
        if (camera != nullptr && camera->IsDerivedFromClassID(ClassID(Camera)))
            static_cast<Camera*>(camera)->AddImageFilter({behaviour, callback, transformsToLDR, opaque});
    }
    void RemoveImageFilter(Object* camera, Object* behaviour, ScriptImageFilterCallback callback) override
    {
        if (camera != nullptr && camera->IsDerivedFromClassID(ClassID(Camera)))
            static_cast<Camera*>(camera)->RemoveImageFilter(behaviour, callback);
    }
};

CameraScriptHooks s_ScriptHooks;
}  // namespace

Camera::Camera(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

void Camera::AddImageFilter(const CameraImageFilter& filter)
{
    m_ImageFilters.push_back(filter);
}

void Camera::RemoveImageFilter(Object* behaviour, ScriptImageFilterCallback callback)
{
    for (size_t i = m_ImageFilters.size(); i-- > 0;)
    {
        if (m_ImageFilters[i].behaviour == behaviour && m_ImageFilters[i].callback == callback)
            m_ImageFilters.erase(m_ImageFilters.begin() + (std::ptrdiff_t)i);
    }
}

void Camera::InitializeClass()
{
    SetModuleInterface<IScriptCameraHooks>(&s_ScriptHooks);
}

void Camera::CleanupClass()
{
    if (GetModuleInterface<IScriptCameraHooks>() == &s_ScriptHooks)
        SetModuleInterface<IScriptCameraHooks>(nullptr);
}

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
    RegisterClassCallbacks(ClassID(Camera), &Camera::RegisterClassRecord, &Camera::InitializeClass, nullptr,
                           &Camera::CleanupClass);
}
