#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "Runtime/Containers/dynamic_array.h"

class Camera;

namespace UI
{
class Canvas;
class CanvasRenderer;

// The root canvases in drawing order and, per canvas, the renderers whose
// state changed since the canvas last synchronised them.
class CanvasManager
{
public:
    // Overlay canvases go before the first root of a greater sorting order;
    // everything else is appended.
    void AddRootCanvas(Canvas* canvas);
    // Also drops the canvas's dirty renderers.
    void RemoveRootCanvas(Canvas* canvas);
    void SortRootCanvases();
    // The canvas's index in the list, or the list's length when absent.
    int32_t GetRenderOrder(const Canvas* canvas) const;
    const dynamic_array<Canvas*>& GetRootCanvases() const { return m_RootCanvases; }

    // Nothing for a null canvas; a renderer is queued once.
    void MarkRendererDirty(Canvas* canvas, CanvasRenderer* renderer);
    void UnmarkRenderer(Canvas* canvas, CanvasRenderer* renderer);
    // The canvas's queued renderers copy their changes into its elements.
    void SyncCanvas(Canvas* canvas);
    // The canvas is gone: its queue with it.
    void DropCanvas(Canvas* canvas) { m_DirtyRenderers.erase(canvas); }
    bool IsDirty(const CanvasRenderer* renderer) const;
    void ClearDirtyRenderers() { m_DirtyRenderers.clear(); }

    // The frame hooks, in the order the player loop calls them.
    static void EarlyUpdate();
    static void PrepareWillRender();
    static void SendWillRenderCanvases();
    static void UpdateWorldCanvases();
    static void UpdateCameraCanvases();
    static void RenderOverlays();
    // A camera rendered on its own: its world and camera canvases.
    static void UpdateCanvasesForCamera(Camera& camera);

private:
    dynamic_array<Canvas*> m_RootCanvases{kMemDefault};
    // By instance id: a queued renderer may be destroyed before the sync.
    std::map<Canvas*, std::set<int32_t>> m_DirtyRenderers;
    bool m_ReportedMissingMethod = false;
};

// Null before the canvas class is initialised and after its clean-up.
CanvasManager* GetCanvasManager();
void CreateCanvasManager();
void DestroyCanvasManager();
}  // namespace UI
