#pragma once

#include <functional>
#include <vector>

#include "Classes/VantuAppController.h"
#include "Classes/VantuDisplaySurface.h"

// A render plug-in: native code that takes part in the shell's rendering of
// the main display and in the application life cycle. The application
// controller holds one (SetRenderDelegate) and calls it once the main
// display's surface exists, around each rebuild of that surface and after
// each frame has been resolved. The optional calls, the life-cycle ones
// included, are the callbacks a plug-in sets: one left empty is one it does
// not implement, and it is neither called nor registered for it.
class RenderPluginHandler : public LifeCycleListener
{
public:
    RenderPluginHandler() = default;
    // A handler still registered as life-cycle listener takes itself off.
    virtual ~RenderPluginHandler();
    RenderPluginHandler(const RenderPluginHandler&) = delete;
    RenderPluginHandler& operator=(const RenderPluginHandler&) = delete;

    // Required: keeps the surface record (not owned) and registers the
    // handler as life-cycle listener for the notifications it implements.
    virtual void mainDisplayInited(VantuDisplaySurfaceBase* surface);
    // Ends the life-cycle registration (the controller does it when it
    // lets the handler go).
    void UnregisterLifeCycle();
    bool RegisteredForLifeCycle() const { return m_Registered; }

    std::function<void(RenderingSurfaceParams* params)> onBeforeMainDisplaySurfaceRecreate;
    std::function<void()> onAfterMainDisplaySurfaceRecreate;
    std::function<void()> onFrameResolved;

    VantuDisplaySurfaceBase* mainDisplaySurface = nullptr;

private:
    bool m_Registered = false;
};

// Several plug-ins in the one slot: every call goes to each element that
// implements it, in the array's order. Launch is not forwarded (the array is
// attached after it). The elements are borrowed and must outlive the array
// or be taken out first.
class RenderPluginHandlerArray : public RenderPluginHandler
{
public:
    RenderPluginHandlerArray();
    void mainDisplayInited(VantuDisplaySurfaceBase* surface) override;

    std::vector<RenderPluginHandler*> delegateArray;

private:
    // Walks a copy: an element may change the array while it is called.
    template <class Call>
    void Forward(Call call) const;
};
