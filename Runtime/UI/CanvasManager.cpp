#include "Runtime/UI/CanvasManager.h"

#include <algorithm>

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRenderer.h"

void CanvasManager::AddCanvas(Canvas* canvas)
{
    if (std::find(m_Canvases.begin(), m_Canvases.end(), canvas) == m_Canvases.end())
        m_Canvases.push_back(canvas);
}

void CanvasManager::RemoveCanvas(Canvas* canvas)
{
    Canvas** found = std::find(m_Canvases.begin(), m_Canvases.end(), canvas);
    if (found != m_Canvases.end())
        m_Canvases.erase(found);
}

int32_t CanvasManager::GetRenderOrder(const Canvas* canvas) const
{
    return int32_t(std::find(m_Canvases.begin(), m_Canvases.end(), canvas) - m_Canvases.begin());
}

void CanvasManager::AddDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer)
{
    if (canvas == nullptr || renderer == nullptr || IsDirty(renderer))
        return;
    m_DirtyRenderers.push_back(renderer->GetInstanceID());
}

bool CanvasManager::IsDirty(const CanvasRenderer* renderer) const
{
    return renderer != nullptr && std::find(m_DirtyRenderers.begin(), m_DirtyRenderers.end(),
                                            renderer->GetInstanceID()) != m_DirtyRenderers.end();
}

void CanvasManager::SendWillRenderCanvases()
{
    ScriptingClass* klass = GetEngineScriptingClass("Canvas", true);
    if (klass == nullptr)
        return;
    ScriptingMethod method = ScriptingClassFindMethod(klass, "SendWillRenderCanvases", 0, kScriptingStaticMethodsOnly);
    if (method.IsNull())
        return;
    ScriptingInvocationNoArgs call(method);
    call.InvokeNoOut();
}

CanvasManager& GetCanvasManager()
{
    static CanvasManager s_Manager;
    return s_Manager;
}
