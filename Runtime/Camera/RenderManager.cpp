#include "Runtime/Camera/RenderManager.h"

#include <algorithm>

#include "Runtime/Camera/Camera.h"

namespace
{
Camera* ResolveCamera(int32_t instanceID)
{
    Object* object = instanceID != 0 ? Object::IDToPointer(instanceID) : nullptr;
    return object != nullptr && object->IsDerivedFromClassID(Camera::kClassID) ? static_cast<Camera*>(object)
                                                                                : nullptr;
}
}  // namespace

RenderManager::RenderManager() : m_WindowRect{0.0f, 0.0f, 128.0f, 128.0f}, m_CurrentCamera(0) {}

RenderManager& RenderManager::Instance()
{
    static RenderManager s_Manager;
    return s_Manager;
}

void RenderManager::AddCamera(Camera* camera)
{
    if (camera == nullptr)
        return;
    const int32_t id = camera->GetInstanceID();
    m_OnscreenCameras.erase(std::remove(m_OnscreenCameras.begin(), m_OnscreenCameras.end(), id),
                            m_OnscreenCameras.end());
    // Before the first camera that resolves and lies strictly deeper.
    auto position = std::find_if(m_OnscreenCameras.begin(), m_OnscreenCameras.end(),
                                 [camera](int32_t entry)
                                 {
                                     const Camera* other = ResolveCamera(entry);
                                     return other != nullptr && other->GetDepth() > camera->GetDepth();
                                 });
    m_OnscreenCameras.insert(position, id);
}

void RenderManager::RemoveCamera(Camera* camera)
{
    const int32_t id = camera != nullptr ? camera->GetInstanceID() : 0;
    m_OnscreenCameras.erase(std::remove(m_OnscreenCameras.begin(), m_OnscreenCameras.end(), id),
                            m_OnscreenCameras.end());
    if (m_CurrentCamera == id)
        m_CurrentCamera = m_OnscreenCameras.empty() ? 0 : m_OnscreenCameras.front();
}

void RenderManager::SetWindowRect(const Rectf& rect)
{
    m_WindowRect = rect;
    for (int32_t id : m_OnscreenCameras)
        if (Camera* camera = ResolveCamera(id))
            camera->RecomputeImplicitAspect();
}

Camera* RenderManager::GetCurrentCamera() const
{
    return ResolveCamera(m_CurrentCamera);
}

void RenderManager::SetCurrentCamera(Camera* camera)
{
    m_CurrentCamera = camera != nullptr ? camera->GetInstanceID() : 0;
}
