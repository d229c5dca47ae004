#pragma once

#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"

class Canvas;
class CanvasRenderer;

// The canvases in render order and the renderers waiting for their canvas's
// next batch rebuild.
class CanvasManager
{
public:
    void AddCanvas(Canvas* canvas);
    void RemoveCanvas(Canvas* canvas);
    // The canvas's index in the list, or the list's length when absent.
    int32_t GetRenderOrder(const Canvas* canvas) const;
    const dynamic_array<Canvas*>& GetCanvases() const { return m_Canvases; }

    // Nothing for a null canvas; a renderer is queued once.
    void AddDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer);
    bool IsDirty(const CanvasRenderer* renderer) const;
    void ClearDirtyRenderers() { m_DirtyRenderers.clear(); }

    // Before canvases are rebuilt and rendered: the scripts' pre-render
    // event (the managed Canvas.SendWillRenderCanvases).
    void SendWillRenderCanvases();

private:
    dynamic_array<Canvas*> m_Canvases{kMemDefault};
    // By instance id: a queued renderer may be destroyed before the rebuild.
    dynamic_array<int32_t> m_DirtyRenderers{kMemDefault};
};

CanvasManager& GetCanvasManager();
