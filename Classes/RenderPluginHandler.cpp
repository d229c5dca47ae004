/*
 * Keeps a plug-in registered as life-cycle listener from its first surface until it unregisters or
 * is destroyed, and lets an array of plug-ins stand in for a single one. The array fills its own
 * callbacks with closures that pass each call through Forward to the elements, skipping null
 * elements and empty callbacks.
 */
#include "Classes/RenderPluginHandler.h"

RenderPluginHandler::~RenderPluginHandler()
{
    UnregisterLifeCycle();
}

void RenderPluginHandler::mainDisplayInited(VantuDisplaySurfaceBase* surface)
{
    mainDisplaySurface = surface;
    // A later call replaces the surface but does not register again, so a single
    // UnregisterLifeCycle undoes it.
    if (!m_Registered)
        VantuRegisterLifeCycleListener(this);
    m_Registered = true;
}

void RenderPluginHandler::UnregisterLifeCycle()
{
    if (m_Registered)
        VantuUnregisterLifeCycleListener(this);
    m_Registered = false;
}

template <class Call>
void RenderPluginHandlerArray::Forward(Call call) const
{
    // An element added during the walk waits for the next call; one taken out during it is still
    // called, so it must stay alive until the walk ends.
    const std::vector<RenderPluginHandler*> elements(delegateArray);
    for (RenderPluginHandler* element : elements)
        if (element != nullptr)
            call(*element);
}

RenderPluginHandlerArray::RenderPluginHandlerArray()
{
    onBeforeMainDisplaySurfaceRecreate = [this](RenderingSurfaceParams* params)
    {
        Forward(
            [params](RenderPluginHandler& element)
            {
                if (element.onBeforeMainDisplaySurfaceRecreate)
                    element.onBeforeMainDisplaySurfaceRecreate(params);
            });
    };
    onAfterMainDisplaySurfaceRecreate = [this]()
    {
        Forward(
            [](RenderPluginHandler& element)
            {
                if (element.onAfterMainDisplaySurfaceRecreate)
                    element.onAfterMainDisplaySurfaceRecreate();
            });
    };
    onFrameResolved = [this]()
    {
        Forward(
            [](RenderPluginHandler& element)
            {
                if (element.onFrameResolved)
                    element.onFrameResolved();
            });
    };
    // The five notifications after launch, each to the elements that have it.
    using Slot = std::function<void()> LifeCycleListener::*;
    // Pointers to members let one body serve all five; slot is captured by value because the loop
    // variable is gone when a notification arrives.
    for (Slot slot : {&LifeCycleListener::didBecomeActive, &LifeCycleListener::willResignActive,
                      &LifeCycleListener::didEnterBackground, &LifeCycleListener::willEnterForeground,
                      &LifeCycleListener::willTerminate})
    {
        this->*slot = [this, slot]()
        {
            Forward(
                [slot](RenderPluginHandler& element)
                {
                    if (element.*slot)
                        (element.*slot)();
                });
        };
    }
}

void RenderPluginHandlerArray::mainDisplayInited(VantuDisplaySurfaceBase* surface)
{
    // The base runs first, so the array's own surface is set before an element is called.
    RenderPluginHandler::mainDisplayInited(surface);
    Forward([surface](RenderPluginHandler& element) { element.mainDisplayInited(surface); });
}
