#include "Classes/GLESContextServices.h"

#include "Platform/Host/HostDisplay.h"
#include "Runtime/Player/PlayerEntryPoints.h"
#include "Runtime/Player/Screenshot.h"

bool GLESContextServices::InitMainDisplayGLESContext(int)
{
    // The host made its context (of the version it could get) when it opened.
    if (m_Display == nullptr || !m_Display->IsOpen())
        return false;
    return m_Display->MakeCurrent(true);
}

bool GLESContextServices::MakeGLESContextCurrent()
{
    if (m_Display != nullptr && m_Display->IsOpen())
        m_Display->MakeCurrent(true);
    return true;
}

void GLESContextServices::ClearCurrentGLESContext()
{
    if (m_Display != nullptr && m_Display->IsOpen())
        m_Display->MakeCurrent(false);
}

void GLESContextServices::NotifyGLESFramePresented(GfxDevice&)
{
    if (PlayerHasPendingScreenshot())
        PlayerCaptureScreenshot();
    ++m_PresentCount;
    PlayerReportFrameStatistics();
}
