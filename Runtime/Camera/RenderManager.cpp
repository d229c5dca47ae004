#include "Runtime/Camera/RenderManager.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ILightingEnvironment.h"
#include "Runtime/Camera/IRendererServices.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Startup/IScriptBehaviourHosts.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
RenderManager* s_Manager = nullptr;

// The script bridge sits below the cameras: it links its behaviours into
// the manager's list through this.
class ScriptRenderObjectHooks final : public IScriptRenderObjectHooks
{
public:
    void* LinkRenderObjectBehaviour(Object* behaviour, ScriptRenderObjectCallback invoke) override
    {
        RenderObjectBehaviourLink* link = VANTU_NEW(RenderObjectBehaviourLink, kMemRenderer);
        link->behaviour = behaviour;
        link->invoke = invoke;
        RenderManager::Instance().AddRenderObjectBehaviour(*link);
        return link;
    }
    void UnlinkRenderObjectBehaviour(void* handle) override
    {
        RenderObjectBehaviourLink* link = static_cast<RenderObjectBehaviourLink*>(handle);
        if (link == nullptr)
            return;
        link->Unlink();
        VANTU_DELETE(link, kMemRenderer);
    }
};
ScriptRenderObjectHooks g_ScriptRenderObjectHooks;

// The loops' render flags for a camera of the frame.
const int kRenderFlagsFrame = 2;

Camera* ResolveCamera(int32_t instanceID)
{
    Object* object = instanceID != 0 ? Object::IDToPointer(instanceID) : nullptr;
    return object != nullptr && object->IsDerivedFromClassID(Camera::kClassID) ? static_cast<Camera*>(object) : nullptr;
}

void EraseAll(std::vector<int32_t>& list, int32_t id)
{
    list.erase(std::remove(list.begin(), list.end(), id), list.end());
}

// Whether the cameras of a list that resolve are in depth order (a depth that
// is not a number orders nothing, so it counts as out of order).
bool IsInDepthOrder(const std::vector<int32_t>& list)
{
    const Camera* previous = nullptr;
    for (int32_t id : list)
    {
        const Camera* camera = ResolveCamera(id);
        if (camera == nullptr)
            continue;
        if (std::isnan(camera->GetDepth()) || (previous != nullptr && previous->GetDepth() > camera->GetDepth()))
            return false;
        previous = camera;
    }
    return true;
}

void CullCamera(Camera& camera, CullResults& results)
{
    RenderManager::UpdateAllRenderers();
    // Occlusion data that changed since the last camera gets its static nodes first.
    GetRendererScene().RebuildIfNeeded();
    camera.Cull(results);
}

void RenderCamera(Camera& camera, CullResults& results, int renderFlags)
{
    camera.Render(results, renderFlags);
}
}  // namespace

RenderManager::RenderManager()
    : m_CurrentCamera(0),
      m_ListsInDepthOrder(true),
      m_DepthChangesSeen(Camera::GetDepthChangeCount()),
      m_InsideCameraRendering(false),
      m_WindowRect{0.0f, 0.0f, 128.0f, 128.0f},
      m_CurrentCameraPixelRect{0, 0, 128, 128},
      m_CustomWalkDepth(0),
      m_CustomRemovedDuringWalk(false),
      m_Steps(GetDefaultCameraSteps())
{
    // A manager made again starts from its default window.
    ++s_WindowRectGeneration;
    m_RenderObjectBehaviours.prev = m_RenderObjectBehaviours.next = &m_RenderObjectBehaviours;
}

namespace
{
void InsertBefore(RenderObjectBehaviourLink& head, RenderObjectBehaviourLink& link)
{
    link.prev = head.prev;
    link.next = &head;
    head.prev->next = &link;
    head.prev = &link;
}
}  // namespace

void RenderObjectBehaviourLink::Unlink()
{
    if (next == nullptr)
        return;
    prev->next = next;
    next->prev = prev;
    prev = next = nullptr;
}

void RenderManager::AddRenderObjectBehaviour(RenderObjectBehaviourLink& link)
{
    link.Unlink();
    InsertBefore(m_RenderObjectBehaviours, link);
}

void RenderManager::InvokeOnRenderObject()
{
    RenderObjectBehaviourLink& head = m_RenderObjectBehaviours;
    if (head.next == &head)
        return;
    // Move the whole list to a local head, then hand each behaviour back to
    // the end of the manager's list before calling it.
    RenderObjectBehaviourLink pending;
    pending.next = head.next;
    pending.prev = head.prev;
    pending.next->prev = &pending;
    pending.prev->next = &pending;
    head.prev = head.next = &head;
    while (pending.next != &pending)
    {
        RenderObjectBehaviourLink& link = *pending.next;
        link.Unlink();
        InsertBefore(head, link);
        if (link.invoke != nullptr)
            link.invoke(link.behaviour);
    }
}

RenderManager::~RenderManager()
{
    // Links that outlive the manager must not point into it.
    RenderObjectBehaviourLink& head = m_RenderObjectBehaviours;
    while (head.next != &head)
        head.next->Unlink();
}

RenderManager& RenderManager::Instance()
{
    // Code that runs before the graphics settings' set-up still finds it.
    if (s_Manager == nullptr)
        InitializeClass();
    return *s_Manager;
}

bool RenderManager::HasInstance()
{
    return s_Manager != nullptr;
}

void RenderManager::InitializeClass()
{
    if (s_Manager == nullptr)
        s_Manager = VANTU_NEW(RenderManager, kMemRenderer);
    SetModuleInterface<IScriptRenderObjectHooks>(&g_ScriptRenderObjectHooks);
}

void RenderManager::CleanupClass()
{
    ClearModuleInterface<IScriptRenderObjectHooks>(&g_ScriptRenderObjectHooks);
    VANTU_DELETE(s_Manager, kMemRenderer);
    s_Manager = nullptr;
}

RenderManager::CameraSteps RenderManager::GetDefaultCameraSteps()
{
    return CameraSteps{&CullCamera, &RenderCamera};
}

void RenderManager::AddCamera(Camera* camera)
{
    if (camera == nullptr)
        return;
    const int32_t id = camera->GetInstanceID();
    if (m_InsideCameraRendering)
    {
        EraseAll(m_CamerasToRemove, id);
        m_CamerasToAdd.push_back(id);
        return;
    }
    EraseAll(m_CamerasToAdd, id);
    EraseAll(m_CamerasToRemove, id);
    EraseAll(m_OnscreenCameras, id);
    EraseAll(m_OffscreenCameras, id);

    const RenderTexture* target = camera->GetTargetTexture();
    std::vector<int32_t>& list = target != nullptr ? m_OffscreenCameras : m_OnscreenCameras;
    // A camera's depth changed since the order was last known: look again.
    const uint32_t depthChanges = Camera::GetDepthChangeCount();
    if (depthChanges != m_DepthChangesSeen)
    {
        m_DepthChangesSeen = depthChanges;
        m_ListsInDepthOrder = IsInDepthOrder(m_OnscreenCameras) && IsInDepthOrder(m_OffscreenCameras);
    }
    if (std::isnan(camera->GetDepth()))
        m_ListsInDepthOrder = false;
    // In an ordered list no camera lies deeper than the last one that
    // resolves: a camera at least as deep as that goes at the end.
    else if (m_ListsInDepthOrder)
    {
        const Camera* last = list.empty() ? nullptr : ResolveCamera(list.back());
        if (list.empty() || (last != nullptr && !(last->GetDepth() > camera->GetDepth())))
        {
            list.push_back(id);
            return;
        }
    }
    // Before the first camera that resolves and lies strictly deeper.
    auto position = std::find_if(list.begin(), list.end(),
                                 [camera](int32_t entry)
                                 {
                                     const Camera* other = ResolveCamera(entry);
                                     return other != nullptr && other->GetDepth() > camera->GetDepth();
                                 });
    list.insert(position, id);
}

void RenderManager::RemoveFromLists(int32_t id)
{
    EraseAll(m_OnscreenCameras, id);
    EraseAll(m_OffscreenCameras, id);
    if (m_CurrentCamera == id)
        m_CurrentCamera = m_OnscreenCameras.empty() ? 0 : m_OnscreenCameras.front();
}

void RenderManager::RemoveCamera(Camera* camera)
{
    const int32_t id = camera != nullptr ? camera->GetInstanceID() : 0;
    EraseAll(m_CamerasToAdd, id);
    EraseAll(m_CamerasToRemove, id);
    if (!m_InsideCameraRendering)
    {
        RemoveFromLists(id);
        return;
    }
    m_CamerasToRemove.push_back(id);
    // The camera stays listed until the loop ends, but stops being current now.
    if (m_CurrentCamera == id)
        m_CurrentCamera = m_OnscreenCameras.empty() ? 0 : m_OnscreenCameras.front();
}

void RenderManager::ApplyPendingChanges()
{
    std::vector<int32_t> removals;
    removals.swap(m_CamerasToRemove);
    for (int32_t id : removals)
        RemoveFromLists(id);
    std::vector<int32_t> additions;
    additions.swap(m_CamerasToAdd);
    for (int32_t id : additions)
        if (Camera* camera = ResolveCamera(id))
            AddCamera(camera);
}

void RenderManager::RenderOne(Camera& camera)
{
    {
        // The results hold the scene until they go: renderers disabled or
        // destroyed while this camera culls and renders leave it then.
        CullResults results;
        if (camera.GetEnabled())
            m_Steps.cull(camera, results);
        // A culling callback may have disabled it.
        if (camera.GetEnabled())
            m_Steps.render(camera, results, kRenderFlagsFrame);
    }
    // Before the next camera reads the scene, and before the disabled
    // renderers' objects can go away.
    RendererScene& scene = GetRendererScene();
    if (!scene.IsCullLocked())
        scene.ApplyPendingRemovals();
}

void RenderManager::RenderOffscreenCameras()
{
    m_InsideCameraRendering = true;
    int savedPixelRect[4];
    std::copy(m_CurrentCameraPixelRect, m_CurrentCameraPixelRect + 4, savedPixelRect);
    // Entries appended meanwhile wait in the pending lists, so a copy is not
    // needed; the index walk tolerates none the less.
    for (size_t i = 0; i < m_OffscreenCameras.size(); ++i)
    {
        Camera* camera = ResolveCamera(m_OffscreenCameras[i]);
        SetCurrentCamera(camera);
        if (camera != nullptr)
            RenderOne(*camera);
    }
    if (ILightingEnvironment* lighting = GetModuleInterface<ILightingEnvironment>())
        lighting->UpdateRealtimeReflectionProbes();
    std::copy(savedPixelRect, savedPixelRect + 4, m_CurrentCameraPixelRect);
    m_InsideCameraRendering = false;
    ApplyPendingChanges();
}

void RenderManager::RenderCameras()
{
    m_InsideCameraRendering = true;
    for (size_t i = 0; i < m_OnscreenCameras.size(); ++i)
    {
        Camera* camera = ResolveCamera(m_OnscreenCameras[i]);
        // Only display 0 is active here.
        if (camera != nullptr && camera->GetTargetDisplay() != 0)
            continue;
        SetCurrentCamera(camera);
        if (camera != nullptr)
            RenderOne(*camera);
    }
    m_InsideCameraRendering = false;
    ApplyPendingChanges();
}

std::vector<Camera*> RenderManager::GetAllCameras() const
{
    std::vector<Camera*> cameras;
    for (const std::vector<int32_t>* list : {&m_OnscreenCameras, &m_OffscreenCameras})
        for (int32_t id : *list)
            if (Camera* camera = ResolveCamera(id))
                cameras.push_back(camera);
    return cameras;
}

uint32_t RenderManager::s_WindowRectGeneration = 0;

void RenderManager::SetWindowRect(const Rectf& rect)
{
    m_WindowRect = rect;
    ++s_WindowRectGeneration;
    for (int32_t id : m_OnscreenCameras)
        if (Camera* camera = ResolveCamera(id))
            camera->RecomputeImplicitAspect();
}

void RenderManager::SetCurrentCameraPixelRect(const int rect[4])
{
    std::copy(rect, rect + 4, m_CurrentCameraPixelRect);
}

Camera* RenderManager::GetCurrentCamera() const
{
    return ResolveCamera(m_CurrentCamera);
}

void RenderManager::SetCurrentCamera(Camera* camera)
{
    m_CurrentCamera = camera != nullptr ? camera->GetInstanceID() : 0;
}

void RenderManager::AddCustomRenderObject(CustomRenderObject* object, int renderQueue)
{
    auto position = std::upper_bound(m_RenderObjects.begin(), m_RenderObjects.end(), renderQueue,
                                     [](int queue, const CustomEntry& entry) { return queue < entry.queue; });
    m_RenderObjects.insert(position, CustomEntry{renderQueue, object});
}

void RenderManager::RemoveCustomRenderObject(CustomRenderObject* object)
{
    if (m_CustomWalkDepth > 0)
    {
        // The walk goes on by index: blank the entries and compact after it.
        for (CustomEntry& entry : m_RenderObjects)
            if (entry.object == object)
                entry.object = nullptr;
        m_CustomRemovedDuringWalk = true;
        return;
    }
    m_RenderObjects.erase(std::remove_if(m_RenderObjects.begin(), m_RenderObjects.end(),
                                         [object](const CustomEntry& entry) { return entry.object == object; }),
                          m_RenderObjects.end());
}

void RenderManager::RenderCustomObjects(int firstQueue, int endQueue)
{
    ++m_CustomWalkDepth;
    for (size_t i = 0; i < m_RenderObjects.size(); ++i)
    {
        const CustomEntry entry = m_RenderObjects[i];
        if (entry.object != nullptr && entry.queue >= firstQueue && entry.queue < endQueue)
            entry.object->RenderCustom(entry.queue);
    }
    if (--m_CustomWalkDepth == 0 && m_CustomRemovedDuringWalk)
    {
        m_CustomRemovedDuringWalk = false;
        RemoveCustomRenderObject(nullptr);
    }
}

size_t RenderManager::GetCustomRenderObjectCount() const
{
    return size_t(std::count_if(m_RenderObjects.begin(), m_RenderObjects.end(),
                                [](const CustomEntry& entry) { return entry.object != nullptr; }));
}

namespace
{
RenderManager::RendererUpdateHook s_ParticleRendererUpdate = nullptr;
}  // namespace

void RenderManager::SetParticleRendererUpdate(RendererUpdateHook hook)
{
    s_ParticleRendererUpdate = hook;
}

void RenderManager::UpdateAllRenderers()
{
    if (s_ParticleRendererUpdate != nullptr)
        s_ParticleRendererUpdate();
    if (IRendererServices* renderers = GetModuleInterface<IRendererServices>())
        renderers->ProcessPendingRenderers();
}

void RenderAllCameras()
{
    RenderManager& manager = GetRenderManager();
    manager.RenderOffscreenCameras();
    manager.RenderCameras();
}
