#pragma once

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

namespace Host
{
class HostDisplay;
}

// What the OpenGL ES device asks of the shell: the host display's context
// made current or released, and the end of each presented frame (a pending
// screen shot is taken while the frame's colour target is still bound, then
// the frame's statistics go to the player). With no display the device keeps
// the context that is current.
class GLESContextServices : public IGLESContextServices
{
public:
    explicit GLESContextServices(Host::HostDisplay* display) : m_Display(display) {}

    bool InitMainDisplayGLESContext(int version) override;
    bool MakeGLESContextCurrent() override;
    void ClearCurrentGLESContext() override;
    void NotifyGLESFramePresented(GfxDevice& device) override;
    int GetPresentCount() const { return m_PresentCount; }

private:
    Host::HostDisplay* m_Display;
    int m_PresentCount = 0;
};
