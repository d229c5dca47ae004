/*
 * Keeps the list of root canvases and the queues of changed renderers, and runs the per-frame
 * steps over them. Most static hooks walk a copy of the list and check each canvas against the
 * live list before touching it, since a step may remove canvases. Renderers are queued under their
 * canvas by instance id, and SyncCanvas empties that queue into the canvas's elements. World and
 * camera canvases are queued for cameras with a running draw index, while overlays are drawn
 * directly.
 */
#include "Runtime/UI/CanvasManager.h"

#include <algorithm>

#include "Runtime/Camera/Camera.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/LogPreprocessHook.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRenderer.h"

namespace UI
{
namespace
{
CanvasManager* s_Manager = nullptr;

// A hook may change the list (a script disables a canvas): walk a copy.
dynamic_array<Canvas*> RootsCopy()
{
    CanvasManager* manager = GetCanvasManager();
    if (manager == nullptr)
        return dynamic_array<Canvas*>(kMemTempAlloc);
    dynamic_array<Canvas*> roots(kMemTempAlloc);
    roots.assign(manager->GetRootCanvases().begin(), manager->GetRootCanvases().end());
    return roots;
}

bool StillRoot(Canvas* canvas)
{
    CanvasManager* manager = GetCanvasManager();
    // GetRenderOrder compares pointers only and returns the list's length for an absent canvas, so
    // a canvas destroyed since the copy was made is recognised without being dereferenced.
    return manager != nullptr && manager->GetRenderOrder(canvas) < int32_t(manager->GetRootCanvases().size());
}

}  // namespace

CanvasManager* GetCanvasManager()
{
    return s_Manager;
}

void CreateCanvasManager()
{
    // A second call keeps the existing manager and with it the lists it holds.
    if (s_Manager == nullptr)
        s_Manager = VANTU_NEW(CanvasManager, kMemDefault);
}

void DestroyCanvasManager()
{
    if (s_Manager != nullptr)
        VANTU_DELETE(s_Manager, kMemDefault);
    s_Manager = nullptr;
}

void CanvasManager::AddRootCanvas(Canvas* canvas)
{
    // A canvas appears in the list at most once; adding it again leaves its place unchanged.
    if (canvas == nullptr || std::find(m_RootCanvases.begin(), m_RootCanvases.end(), canvas) != m_RootCanvases.end())
        return;
    if (canvas->GetRenderMode() != kScreenSpaceOverlay)
    {
        m_RootCanvases.push_back(canvas);
        return;
    }
    const int32_t order = canvas->GetSortingOrder();
    // Strictly greater, so a new canvas goes behind those of equal order. Adding order 1 to 0, 1,
    // 1, 3 puts it just before the 3.
    Canvas** at = std::find_if(m_RootCanvases.begin(), m_RootCanvases.end(),
                               [order](Canvas* other) { return other->GetSortingOrder() > order; });
    // The one-element range form of insert; when no greater order was found, this appends.
    m_RootCanvases.insert(at, &canvas, &canvas + 1);
}

void CanvasManager::RemoveRootCanvas(Canvas* canvas)
{
    Canvas** found = std::find(m_RootCanvases.begin(), m_RootCanvases.end(), canvas);
    if (found != m_RootCanvases.end())
        m_RootCanvases.erase(found);
}

void CanvasManager::SortRootCanvases()
{
    InsertionSortCanvases(m_RootCanvases, &RootCanvasComesBefore);
}

int32_t CanvasManager::GetRenderOrder(const Canvas* canvas) const
{
    return int32_t(std::find(m_RootCanvases.begin(), m_RootCanvases.end(), canvas) - m_RootCanvases.begin());
}

void CanvasManager::MarkRendererDirty(Canvas* canvas, CanvasRenderer* renderer)
{
    if (canvas == nullptr || renderer == nullptr)
        return;
    m_DirtyRenderers[canvas].insert(renderer->GetInstanceID());
}

void CanvasManager::UnmarkRenderer(Canvas* canvas, CanvasRenderer* renderer)
{
    if (canvas == nullptr || renderer == nullptr)
        return;
    auto found = m_DirtyRenderers.find(canvas);
    // The set itself stays in the map, possibly empty; DropCanvas or ClearDirtyRenderers removes
    // the entry.
    if (found != m_DirtyRenderers.end())
        found->second.erase(renderer->GetInstanceID());
}

void CanvasManager::SyncCanvas(Canvas* canvas)
{
    auto found = m_DirtyRenderers.find(canvas);
    if (found == m_DirtyRenderers.end())
        return;
    // A synchronisation never queues into this set, so it can be taken whole.
    std::set<int32_t> renderers;
    renderers.swap(found->second);
    // An id whose object is gone or is no longer a canvas renderer yields null and is skipped.
    for (int32_t id : renderers)
        if (CanvasRenderer* renderer = dynamic_cast<CanvasRenderer*>(Object::IDToPointer(id)))
            renderer->SyncToElements();
}

bool CanvasManager::IsDirty(const CanvasRenderer* renderer) const
{
    if (renderer == nullptr)
        return false;
    // Looks through every canvas's queue, so the answer doesn't depend on which canvas the
    // renderer belongs to now.
    for (const auto& entry : m_DirtyRenderers)
        if (entry.second.count(renderer->GetInstanceID()) != 0)
            return true;
    return false;
}

void CanvasManager::EarlyUpdate()
{
    // The check comes before each use because updating an earlier canvas may have removed this
    // one.
    for (Canvas* canvas : RootsCopy())
        if (StillRoot(canvas))
            canvas->UpdateCanvasRectTransform(false);
}

void CanvasManager::PrepareWillRender()
{
    for (Canvas* canvas : RootsCopy())
    {
        if (!StillRoot(canvas) || canvas->GetRenderMode() != kScreenSpaceCamera)
            continue;
        // The result serves as a transform change mask, and 0 means nothing moved. Sending the
        // message only on a change spares the hierarchy needless dirty marks in frames where the
        // camera stands still.
        const int changes = canvas->PlaceInFrontOfCamera();
        if (changes != 0)
            if (Transform* transform = canvas->GetOwnTransform())
                transform->SendTransformChanged(changes);
    }
}

void CanvasManager::SendWillRenderCanvases()
{
    CanvasManager* manager = GetCanvasManager();
    if (!IsScriptingRuntimeRunning())
        return;
    ScriptingClass* klass = GetEngineScriptingClass("Canvas", true);
    ScriptingMethod method;
    // Looks for a static method without parameters. The method stays null when the class is
    // missing, so both failures share the branch below.
    if (klass != nullptr)
        method = ScriptingClassFindMethod(klass, "SendWillRenderCanvases", 0, kScriptingStaticMethodsOnly);
    if (klass == nullptr || method.IsNull())
    {
        // Once: the frame goes on without the scripts' rebuild.
        if (manager != nullptr && !manager->m_ReportedMissingMethod)
            ErrorString(
                "Canvas.SendWillRenderCanvases could not be found: user-interface graphics are not rebuilt "
                "before rendering");
        if (manager != nullptr)
            manager->m_ReportedMissingMethod = true;
        return;
    }
    ScriptingInvocationNoArgs call(method);
    call.InvokeNoOut();
}

void CanvasManager::UpdateWorldCanvases()
{
    SetCanvasZTestMode(kCanvasZTestLessEqual);
    // One index runs through all the roots, so later canvases get higher numbers than earlier
    // ones.
    int16_t drawIndex = 0;
    for (Canvas* canvas : RootsCopy())
        if (StillRoot(canvas) && canvas->GetRenderMode() == kWorldSpace)
            canvas->QueueForCamera(nullptr, drawIndex);
}

void CanvasManager::UpdateCameraCanvases()
{
    SetCanvasZTestMode(kCanvasZTestLessEqual);
    int16_t drawIndex = 0;
    for (Canvas* canvas : RootsCopy())
        if (StillRoot(canvas) && canvas->GetRenderMode() == kScreenSpaceCamera)
            canvas->QueueForCamera(canvas->GetCamera(), drawIndex);
}

void CanvasManager::RenderOverlays()
{
    // Viewport and depth-test mode must be in place first, as DrawOverlay draws at once rather
    // than queuing.
    SetCanvasOverlayViewport();
    SetCanvasZTestMode(kCanvasZTestAlways);
    for (Canvas* canvas : RootsCopy())
        if (StillRoot(canvas) && canvas->GetRenderMode() == kScreenSpaceOverlay)
            canvas->DrawOverlay();
}

void CanvasManager::UpdateCanvasesForCamera(Camera& camera)
{
    SetCanvasZTestMode(kCanvasZTestLessEqual);
    int16_t drawIndex = 0;
    for (Canvas* canvas : RootsCopy())
    {
        if (!StillRoot(canvas))
            continue;
        const RenderMode mode = canvas->GetRenderMode();
        // World canvases are queued for whichever camera is passed in, camera canvases only for
        // their own. Overlay canvases are left out.
        if (mode == kWorldSpace || (mode == kScreenSpaceCamera && canvas->GetCamera() == &camera))
            canvas->QueueForCamera(&camera, drawIndex);
    }
}
}  // namespace UI
