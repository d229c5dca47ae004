/*
 * Provides an OpenGL ES context in an SDL window or on an off-screen EGL surface, translates SDL
 * events into host events and paces frames. Open prefers the window and falls back to the
 * off-screen surface; afterwards a non-null m_Window or m_EGLDisplay tells the other methods which
 * kind is open. Calls that need a window do nothing, or return false or zero, without one.
 * FrameTimer does not depend on the display: Start sets its schedule, then WaitForNextTick is
 * called once per frame.
 */
#include "Platform/Host/HostDisplay.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL2/SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "Platform/Host/HostInput.h"
#include "Platform/Host/HostKeys.h"

namespace Host
{
HostDisplay::HostDisplay()
    : m_Open(false),
      m_Headless(false),
      m_ContextVersion(0),
      m_Width(0),
      m_Height(0),
      m_Window(nullptr),
      m_Context(nullptr),
      m_EGLDisplay(nullptr),
      m_EGLSurface(nullptr),
      m_Input(nullptr)
{
    m_Error[0] = 0;
}

HostDisplay::~HostDisplay()
{
    Close();
}

void HostDisplay::SetError(const char* text)
{
    // Text longer than the buffer is cut and still terminated. The "%s" keeps a percent sign in
    // the text from being read as a format.
    std::snprintf(m_Error, sizeof(m_Error), "%s", text);
}

bool HostDisplay::HasDisplay()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no display.
    return (x11 != nullptr && x11[0] != 0) || (wayland != nullptr && wayland[0] != 0);
}

bool HostDisplay::Open(const DisplayOptions& options)
{
    // The old window or context goes first, so an Open that fails leaves the display closed, not
    // in its former state.
    Close();
    m_Error[0] = 0;
    if (options.width <= 0 || options.height <= 0)
    {
        SetError("the display size must be positive");
        return false;
    }
    // A window that cannot be made is no failure yet: Open may still succeed off-screen, so a
    // caller that needs a window has to check which kind it got. OpenWindow sets no error text;
    // the message comes from the second attempt.
    if (!options.headless && HasDisplay() && OpenWindow(options))
        return true;
    return OpenSurfaceless(options);
}

bool HostDisplay::OpenSurfaceless(const DisplayOptions& options)
{
    PFNEGLGETPLATFORMDISPLAYEXTPROC getPlatformDisplay =
        (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
    // Asked without a display, EGL lists its client extensions, which are known before any display
    // exists. The result is null where that query is not supported.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    // The pointer alone proves nothing: the extension string decides.
    if (getPlatformDisplay == nullptr || clientExtensions == nullptr ||
        std::strstr(clientExtensions, "EGL_MESA_platform_surfaceless") == nullptr)
    {
        SetError("surfaceless EGL is not available");
        return false;
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
    {
        SetError("the surfaceless EGL display did not start");
        return false;
    }
    // eglCreateContext works for the API bound on this thread, so ES is bound explicitly in case
    // desktop OpenGL was bound before.
    eglBindAPI(EGL_OPENGL_ES_API);

    // The newer version is tried first and 0 marks one the options rule out. With allowES3 false
    // and allowES2 true the list is 0, 2, so only ES 2 is tried.
    const int versions[2] = {options.allowES3 ? 3 : 0, options.allowES2 ? 2 : 0};
    for (int version : versions)
    {
        if (version == 0)
            continue;
        const EGLint renderable = version == 3 ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_ES2_BIT;
        // EGL takes the sizes as minimums, so the chosen configuration may have more bits than
        // asked for.
        const EGLint configAttributes[] = {EGL_SURFACE_TYPE,
                                           EGL_PBUFFER_BIT,
                                           EGL_RENDERABLE_TYPE,
                                           renderable,
                                           EGL_RED_SIZE,
                                           8,
                                           EGL_GREEN_SIZE,
                                           8,
                                           EGL_BLUE_SIZE,
                                           8,
                                           EGL_ALPHA_SIZE,
                                           8,
                                           EGL_DEPTH_SIZE,
                                           24,
                                           EGL_STENCIL_SIZE,
                                           8,
                                           EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        // The call can succeed and still match nothing, hence the test of count.
        if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count == 0)
            continue;
        const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, version, EGL_NONE};
        EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
        if (context == EGL_NO_CONTEXT)
            continue;
        const EGLint surfaceAttributes[] = {EGL_WIDTH, options.width, EGL_HEIGHT, options.height, EGL_NONE};
        EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
        if (surface == EGL_NO_SURFACE)
        {
            // A failed round undoes only what it made itself. The display is shared by both rounds
            // and is ended after the loop.
            eglDestroyContext(display, context);
            continue;
        }
        if (!eglMakeCurrent(display, surface, surface, context))
        {
            eglDestroySurface(display, surface);
            eglDestroyContext(display, context);
            continue;
        }
        // Members are filled only after the context became current, so a failed attempt leaves
        // nothing behind for Close.
        m_EGLDisplay = display;
        m_EGLSurface = surface;
        m_Context = context;
        m_ContextVersion = version;
        m_Width = options.width;
        m_Height = options.height;
        m_Headless = true;
        m_Open = true;
        return true;
    }
    eglTerminate(display);
    SetError("no OpenGL ES 3 or 2 context could be made");
    return false;
}

bool HostDisplay::OpenWindow(const DisplayOptions& options)
{
    // SDL counts these starts, so a successful one needs exactly one quit: below when no version
    // works, otherwise in Close.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    // Asks SDL for the system's OpenGL ES library instead of an ES profile from the desktop
    // driver. It has to be set before the window is created, because that loads the library.
    SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
    const int versions[2] = {options.allowES3 ? 3 : 0, options.allowES2 ? 2 : 0};
    for (int version : versions)
    {
        if (version == 0)
            continue;
        // SDL reads these attributes while creating the window and the context, so they are set
        // before each attempt and the window is made anew for each version.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, version);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        SDL_Window* window =
            SDL_CreateWindow("Vantu", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width, options.height,
                             SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (window == nullptr)
            continue;
        SDL_GLContext context = SDL_GL_CreateContext(window);
        if (context == nullptr)
        {
            SDL_DestroyWindow(window);
            continue;
        }
        SDL_GL_MakeCurrent(window, context);
        m_Window = window;
        m_Context = context;
        m_ContextVersion = version;
        // The size in pixels, which can exceed the requested one: on a display with scale 2, a
        // window of 800 by 600 gives 1600 by 1200.
        SDL_GL_GetDrawableSize(window, &m_Width, &m_Height);
        // Typed text arrives as text events, composed the way the user's
        // input method composes it.
        SDL_StartTextInput();
        m_Headless = false;
        m_Open = true;
        return true;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
}

void HostDisplay::Close()
{
    if (!m_Open)
        return;
    if (m_Window != nullptr)
    {
        // The context is released, then deleted, and only then does its window go.
        SDL_GL_MakeCurrent((SDL_Window*)m_Window, nullptr);
        SDL_GL_DeleteContext((SDL_GLContext)m_Context);
        SDL_DestroyWindow((SDL_Window*)m_Window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    else if (m_EGLDisplay != nullptr)
    {
        // EGL puts off destroying a surface or context that is still current, so both are released
        // first.
        eglMakeCurrent((EGLDisplay)m_EGLDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroySurface((EGLDisplay)m_EGLDisplay, (EGLSurface)m_EGLSurface);
        eglDestroyContext((EGLDisplay)m_EGLDisplay, (EGLContext)m_Context);
        eglTerminate((EGLDisplay)m_EGLDisplay);
    }
    // The other methods tell the kind of display by these pointers, so they must not keep old
    // values. The size and the attached input are left as they were.
    m_Window = nullptr;
    m_Context = nullptr;
    m_EGLDisplay = nullptr;
    m_EGLSurface = nullptr;
    m_ContextVersion = 0;
    m_Open = false;
    m_Headless = false;
}

bool HostDisplay::MakeCurrent(bool current)
{
    if (!m_Open)
        return false;
    // SDL reports success as 0 and EGL as EGL_TRUE; both become true here.
    if (m_Window != nullptr)
        return SDL_GL_MakeCurrent((SDL_Window*)m_Window, current ? (SDL_GLContext)m_Context : nullptr) == 0;
    if (current)
        return eglMakeCurrent((EGLDisplay)m_EGLDisplay, (EGLSurface)m_EGLSurface, (EGLSurface)m_EGLSurface,
                              (EGLContext)m_Context) == EGL_TRUE;
    // A context can be current on one thread only, so it has to be released here before another
    // thread can take it.
    return eglMakeCurrent((EGLDisplay)m_EGLDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) == EGL_TRUE;
}

bool HostDisplay::HasTouchScreen() const
{
    if (m_Window == nullptr)
        return false;
    const int count = SDL_GetNumTouchDevices();
    // Only direct devices count, where the finger touches the picture itself; a touchpad is of an
    // indirect type.
    for (int i = 0; i < count; ++i)
        if (SDL_GetTouchDeviceType(SDL_GetTouchDevice(i)) == SDL_TOUCH_DEVICE_DIRECT)
            return true;
    return false;
}

void HostDisplay::SetPointerHeld(bool held)
{
    // In relative mode SDL hides the cursor and goes on reporting motion at the window's edge.
    if (m_Window != nullptr)
        SDL_SetRelativeMouseMode(held ? SDL_TRUE : SDL_FALSE);
}

void HostDisplay::Present()
{
    // An off-screen surface has no visible buffer to swap, so there is nothing to present.
    if (m_Window != nullptr)
        SDL_GL_SwapWindow((SDL_Window*)m_Window);
}

bool HostDisplay::PollEvent(HostEvent& event)
{
    if (m_Window == nullptr)
        return false;
    SDL_Event sdl;
    while (SDL_PollEvent(&sdl))
    {
        // Every event carries the last known pixel size; a resize overwrites it further down.
        event.width = m_Width;
        event.height = m_Height;
        event.keyCode = 0;
        // The input sees each event first, and what it handles is never returned, key presses
        // included.
        if (m_Input != nullptr && m_Input->HandleEvent(sdl))
            continue;
        // Auto-repeat events have a nonzero repeat and fail this test, then drop out at the
        // window-event check below. A held key thus gives one down and one up.
        if ((sdl.type == SDL_KEYDOWN || sdl.type == SDL_KEYUP) && sdl.key.repeat == 0)
        {
            event.keyCode = KeyCodeFromSDLKey(sdl.key.keysym.sym);
            // Keys without a code of their own are skipped and polling goes on with the next
            // event.
            if (event.keyCode == 0)
                continue;
            event.kind = sdl.type == SDL_KEYDOWN ? HostEventKind::kKeyDown : HostEventKind::kKeyUp;
            return true;
        }
        if (sdl.type == SDL_QUIT)
        {
            event.kind = HostEventKind::kQuit;
            return true;
        }
        if (sdl.type != SDL_WINDOWEVENT)
            continue;
        switch (sdl.window.event)
        {
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                event.kind = HostEventKind::kFocusGained;
                return true;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                event.kind = HostEventKind::kFocusLost;
                return true;
            case SDL_WINDOWEVENT_MINIMIZED:
                event.kind = HostEventKind::kMinimized;
                return true;
            case SDL_WINDOWEVENT_RESTORED:
                event.kind = HostEventKind::kRestored;
                return true;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                SDL_GL_GetDrawableSize((SDL_Window*)m_Window, &m_Width, &m_Height);
                // Attaching the same input again passes it the new window size.
                SetInput(m_Input);
                event.kind = HostEventKind::kResized;
                event.width = m_Width;
                event.height = m_Height;
                return true;
            default:
                // Leaves the switch only; the loop goes on to the next event.
                break;
        }
    }
    return false;
}

void HostDisplay::SetInput(HostInput* input)
{
    m_Input = input;
    if (m_Input == nullptr || m_Window == nullptr)
        return;
    int width = 0, height = 0;
    // This size is in window coordinates, the unit of SDL's mouse positions, and can be smaller
    // than m_Width and m_Height on a high-DPI screen.
    SDL_GetWindowSize((SDL_Window*)m_Window, &width, &height);
    m_Input->SetWindowSize(width, height);
}

float HostDisplay::GetDPI() const
{
    // Zero means unknown: no window, no display index, or a display whose density SDL cannot tell.
    if (m_Window == nullptr)
        return 0.0f;
    float dpi = 0.0f;
    int index = SDL_GetWindowDisplayIndex((SDL_Window*)m_Window);
    if (index < 0 || SDL_GetDisplayDPI(index, &dpi, nullptr, nullptr) != 0)
        return 0.0f;
    return dpi;
}

FrameTimer::FrameTimer()
    : m_Clock(MonotonicSeconds), m_Sleeper(SleepSeconds), m_Interval(1), m_NextTick(0.0), m_TickCount(0)
{
}

void FrameTimer::SetClock(Clock clock, Sleeper sleeper)
{
    // Each null falls back to the real function on its own, so both pointers can be called without
    // a check.
    m_Clock = clock != nullptr ? clock : MonotonicSeconds;
    m_Sleeper = sleeper != nullptr ? sleeper : SleepSeconds;
}

void FrameTimer::SetInterval(int interval)
{
    // Values below 1 count as 1, so 0 and -3 both act like 1.
    m_Interval = interval < 1 ? 1 : interval;
}

void FrameTimer::Start()
{
    // The first tick is due at once, so the first wait after Start does not sleep.
    m_NextTick = m_Clock();
    m_TickCount = 0;
}

uint64_t FrameTimer::WaitForNextTick()
{
    // An early call sleeps until the tick, a call up to one period late keeps the schedule, and a
    // later one restarts it from now instead of rushing through missed ticks. With a period of
    // 0.02 and the tick due at 1.00, a call at 0.99 sleeps 0.01, one at 1.01 returns at once with
    // the next tick at 1.02, and one at 1.10 moves it to 1.12.
    const double now = m_Clock();
    if (now < m_NextTick)
        m_Sleeper(m_NextTick - now);
    else if (now - m_NextTick > GetPeriod())
        m_NextTick = now;
    // Counts on from the planned time, not the waking time, so small oversleeps do not add up.
    // Skipped periods are not part of the tick count.
    m_NextTick += GetPeriod();
    return ++m_TickCount;
}

double FrameTimer::MonotonicSeconds()
{
    timespec now;
    // The monotonic clock does not jump when the wall clock is set; only differences between its
    // readings mean anything.
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

void FrameTimer::SleepSeconds(double seconds)
{
    if (seconds <= 0.0)
        return;
    timespec wait;
    wait.tv_sec = (time_t)seconds;
    // The fraction becomes nanoseconds: 2.25 seconds gives 2 and 250000000.
    wait.tv_nsec = (long)((seconds - (double)wait.tv_sec) * 1e9);
    // A signal can end the sleep early; nanosleep then leaves the remaining time in wait, so the
    // loop sleeps only the rest. Another error ends the loop.
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR)
    {
    }
}
}  // namespace Host
