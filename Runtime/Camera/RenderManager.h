#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/GameObjects/RectTransform.h"

class Camera;
class CullResults;
class Object;

// Something the render loops draw at its render queue (the halo manager,
// projectors).
class CustomRenderObject
{
public:
    virtual void RenderCustom(int renderQueue) = 0;

protected:
    ~CustomRenderObject() = default;
};

// A script behaviour's link in the render manager's list of behaviours that
// want "OnRenderObject" after each camera. The script bridge owns it, links
// it when the behaviour joins its managers and unlinks it when it leaves;
// invoke sends the message (only to behaviours of active game objects).
struct RenderObjectBehaviourLink
{
    RenderObjectBehaviourLink* prev = nullptr;
    RenderObjectBehaviourLink* next = nullptr;
    Object* behaviour = nullptr;
    void (*invoke)(Object* behaviour) = nullptr;

    bool IsLinked() const { return next != nullptr; }
    // Leaves whichever list holds it; nothing when in none.
    void Unlink();
};

// The per-frame rendering's entry: the cameras that draw into render
// textures and those that draw to the screen, each list in ascending depth
// (equal depths in the order they were last added), the current camera, the
// window rectangle on-screen cameras map their viewports into, and the
// custom render objects by queue. The lists hold instance ids, so a destroyed
// camera is never dereferenced. While either render-all loop runs, list
// changes wait and are applied when it ends, removals first. Main thread only.
class RenderManager
{
public:
    static RenderManager& Instance();
    // Whether the manager exists, without making it.
    static bool HasInstance();
    // The graphics settings' class set-up creates the manager and its
    // clean-up destroys it.
    static void InitializeClass();
    static void CleanupClass();

    void AddCamera(Camera* camera);
    void RemoveCamera(Camera* camera);
    const std::vector<int32_t>& GetOnscreenCameras() const { return m_OnscreenCameras; }
    const std::vector<int32_t>& GetOffscreenCameras() const { return m_OffscreenCameras; }
    // The script-side camera count: on-screen plus off-screen.
    int GetCameraCount() const { return int(m_OnscreenCameras.size() + m_OffscreenCameras.size()); }
    // The on-screen cameras, then the off-screen ones, that still resolve.
    std::vector<Camera*> GetAllCameras() const;

    // The renderer update: the particle module's renderers first, then the
    // renderers waiting to join the renderer scene. The player loop runs it
    // once per frame and after a scene load, each camera before it culls.
    static void UpdateAllRenderers();
    // Set by the particle module while it is loaded; null without it.
    using RendererUpdateHook = void (*)();
    static void SetParticleRendererUpdate(RendererUpdateHook hook);

    // The render-all loops, off-screen first, once per frame.
    void RenderOffscreenCameras();
    void RenderCameras();
    bool IsInsideCameraRendering() const { return m_InsideCameraRendering; }

    const Rectf& GetWindowRect() const { return m_WindowRect; }
    // On-screen cameras with an implicit aspect follow the new rectangle.
    void SetWindowRect(const Rectf& rect);
    // Counts window rectangle changes: cameras keep derived rectangles by it.
    static uint32_t GetWindowRectGeneration() { return s_WindowRectGeneration; }
    const int* GetCurrentCameraPixelRect() const { return m_CurrentCameraPixelRect; }
    void SetCurrentCameraPixelRect(const int rect[4]);

    Camera* GetCurrentCamera() const;
    void SetCurrentCamera(Camera* camera);

    // Ascending queues; an object joins after those already at its queue.
    void AddCustomRenderObject(CustomRenderObject* object, int renderQueue);
    // Every entry of the object, also while a walk runs (it is then skipped).
    void RemoveCustomRenderObject(CustomRenderObject* object);
    // Calls each object with a queue in [firstQueue, endQueue) in order.
    void RenderCustomObjects(int firstQueue, int endQueue);
    size_t GetCustomRenderObjectCount() const;

    // Appended at the end; a link already in a list moves.
    void AddRenderObjectBehaviour(RenderObjectBehaviourLink& link);
    // Each linked behaviour once, in list order. One that unlinks itself
    // while called leaves for good; one linked meanwhile waits for the next walk.
    void InvokeOnRenderObject();

    // What the loops do with each camera; tests put recorders in.
    struct CameraSteps
    {
        void (*cull)(Camera& camera, CullResults& results);
        void (*render)(Camera& camera, CullResults& results, int renderFlags);
    };
    void SetCameraSteps(const CameraSteps& steps) { m_Steps = steps; }
    static CameraSteps GetDefaultCameraSteps();

    // Reach the one instance through Instance; public for the allocator.
    RenderManager();
    ~RenderManager();
    RenderManager(const RenderManager&) = delete;
    RenderManager& operator=(const RenderManager&) = delete;

private:
    void RenderOne(Camera& camera);
    void ApplyPendingChanges();
    void RemoveFromLists(int32_t id);

    struct CustomEntry
    {
        int queue;
        CustomRenderObject* object;
    };

    int32_t m_CurrentCamera;
    std::vector<int32_t> m_OnscreenCameras;
    std::vector<int32_t> m_OffscreenCameras;
    std::vector<int32_t> m_CamerasToAdd;
    std::vector<int32_t> m_CamerasToRemove;
    // Whether the cameras of both lists that resolve are in depth order, as
    // of the depth change count seen last: a camera that sorts last is then
    // appended without a walk.
    bool m_ListsInDepthOrder;
    uint32_t m_DepthChangesSeen;
    bool m_InsideCameraRendering;
    Rectf m_WindowRect;
    int m_CurrentCameraPixelRect[4];
    std::vector<CustomEntry> m_RenderObjects;
    int m_CustomWalkDepth;
    bool m_CustomRemovedDuringWalk;
    CameraSteps m_Steps;
    RenderObjectBehaviourLink m_RenderObjectBehaviours;
    static uint32_t s_WindowRectGeneration;
};

inline RenderManager& GetRenderManager()
{
    return RenderManager::Instance();
}

// The player loop's render step: off-screen cameras, then on-screen ones.
void RenderAllCameras();
