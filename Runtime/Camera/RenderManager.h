#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/GameObjects/RectTransform.h"

class Camera;

// The per-frame rendering's entry: the cameras that draw to the screen, in
// ascending depth, and the window rectangle on-screen cameras map their
// viewports into. The lists hold instance ids, so a destroyed camera is
// never dereferenced. Main thread only.
class RenderManager
{
public:
    static RenderManager& Instance();

    // Cameras of equal depth keep the order in which they were (last) added.
    void AddCamera(Camera* camera);
    void RemoveCamera(Camera* camera);
    const std::vector<int32_t>& GetOnscreenCameras() const { return m_OnscreenCameras; }

    const Rectf& GetWindowRect() const { return m_WindowRect; }
    // On-screen cameras with an implicit aspect follow the new rectangle.
    void SetWindowRect(const Rectf& rect);

    Camera* GetCurrentCamera() const;
    void SetCurrentCamera(Camera* camera);

private:
    RenderManager();

    std::vector<int32_t> m_OnscreenCameras;
    Rectf m_WindowRect;
    int32_t m_CurrentCamera;
};

inline RenderManager& GetRenderManager()
{
    return RenderManager::Instance();
}
