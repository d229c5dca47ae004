#pragma once

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

namespace Host
{
class HostDisplay;
}

// What the OpenGL ES device asks of the shell: the host display's context
// made current or released, and the end of each presented frame (a pending
// screen shot is taken while the frame's colour target is still bound, then
// the frame's statistics go to the player). Registering puts the device's
// callbacks in the module interface registry; one instance at a time, main
// thread only. With no display the device keeps the context that is current.
class GLESContextServices
{
public:
    explicit GLESContextServices(Host::HostDisplay* display);
    ~GLESContextServices();
    GLESContextServices(const GLESContextServices&) = delete;
    GLESContextServices& operator=(const GLESContextServices&) = delete;

    // Registers the callbacks (and takes them back in the destructor, or
    // here with false), putting back what was registered before.
    void Register(bool registered);
    int GetPresentCount() const { return m_PresentCount; }

private:
    static bool HostInitContext(int version);
    static bool HostMakeCurrent();
    static void HostReleaseContext();
    static void ShellFramePresented(GfxDevice& device);

    Host::HostDisplay* m_Display;
    int m_PresentCount = 0;
    GLESContextCallbacks m_Callbacks;
    GLESContextCallbacks* m_Previous = nullptr;
    bool m_Registered = false;
};
