#include "Classes/GLESContextServices.h"

#include "Platform/Host/HostDisplay.h"
#include "Runtime/Player/PlayerEntryPoints.h"
#include "Runtime/Player/Screenshot.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// The registered instance: the callbacks are plain functions.
GLESContextServices* s_Active = nullptr;
Host::HostDisplay* s_Display = nullptr;
}  // namespace

GLESContextServices::GLESContextServices(Host::HostDisplay* display) : m_Display(display)
{
    m_Callbacks.initMainDisplayContext = &HostInitContext;
    m_Callbacks.makeContextCurrent = &HostMakeCurrent;
    m_Callbacks.clearCurrentContext = &HostReleaseContext;
    m_Callbacks.framePresented = &ShellFramePresented;
}

GLESContextServices::~GLESContextServices()
{
    Register(false);
}

void GLESContextServices::Register(bool registered)
{
    if (registered == m_Registered)
        return;
    if (registered)
    {
        m_Previous = GetModuleInterface<GLESContextCallbacks>();
        SetModuleInterface<GLESContextCallbacks>(&m_Callbacks);
        s_Active = this;
        s_Display = m_Display;
    }
    else
    {
        if (GetModuleInterface<GLESContextCallbacks>() == &m_Callbacks)
            SetModuleInterface<GLESContextCallbacks>(m_Previous);
        if (s_Active == this)
        {
            s_Active = nullptr;
            s_Display = nullptr;
        }
    }
    m_Registered = registered;
}

bool GLESContextServices::HostInitContext(int)
{
    // The host made its context (of the version it could get) when it opened.
    if (s_Display == nullptr || !s_Display->IsOpen())
        return false;
    return s_Display->MakeCurrent(true);
}

bool GLESContextServices::HostMakeCurrent()
{
    if (s_Display != nullptr && s_Display->IsOpen())
        s_Display->MakeCurrent(true);
    return true;
}

void GLESContextServices::HostReleaseContext()
{
    if (s_Display != nullptr && s_Display->IsOpen())
        s_Display->MakeCurrent(false);
}

void GLESContextServices::ShellFramePresented(GfxDevice&)
{
    if (PlayerHasPendingScreenshot())
        PlayerCaptureScreenshot();
    if (s_Active != nullptr)
        ++s_Active->m_PresentCount;
    PlayerReportFrameStatistics();
}
