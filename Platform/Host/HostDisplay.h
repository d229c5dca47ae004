#pragma once

#include <cstdint>

namespace Host
{
class HostInput;

// What the shell asks of the display it opens.
struct DisplayOptions
{
    // Never open a window, even when a display is there.
    bool headless = false;
    int width = 640;
    int height = 480;
    // Context versions to try, in order: 3 then 2.
    bool allowES3 = true;
    bool allowES2 = true;
};

enum class HostEventKind
{
    kQuit,
    kFocusGained,
    kFocusLost,
    kMinimized,
    kRestored,
    kResized,
    kKeyDown,
    kKeyUp,
};

struct HostEvent
{
    HostEventKind kind;
    int width;
    int height;
    // kKeyDown and kKeyUp: the engine's key code (HostKeys.h).
    int keyCode;
};

// The player's window and its OpenGL ES context, or a pbuffer when there is
// no display. One instance at a time; main thread only.
class HostDisplay
{
public:
    HostDisplay();
    ~HostDisplay();
    HostDisplay(const HostDisplay&) = delete;
    HostDisplay& operator=(const HostDisplay&) = delete;

    // False with the reason in GetError() when no context could be made.
    bool Open(const DisplayOptions& options);
    void Close();
    bool IsOpen() const { return m_Open; }
    // True for the surfaceless pbuffer path.
    bool IsHeadless() const { return m_Headless; }
    // 3 for OpenGL ES 3, 2 for OpenGL ES 2, 0 before Open succeeded.
    int GetContextVersion() const { return m_ContextVersion; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    const char* GetError() const { return m_Error; }
    // The context handle (opaque), current on the main thread after Open.
    void* GetContext() const { return m_Context; }
    bool MakeCurrent(bool current);
    // Shows the back buffer; a pbuffer has nothing to show.
    void Present();
    // The next window or key event, in arrival order; false when none is
    // waiting. Keys the engine has no code for and repeats of a held key
    // are left out.
    bool PollEvent(HostEvent& event);
    // Pointer and text events go to the input layer, which takes them out
    // of the event stream; null leaves them unread.
    void SetInput(HostInput* input);
    // The window's dots per inch, 0 when unknown.
    float GetDPI() const;
    // Whether the window's system has a touch screen (a direct touch device;
    // a touchpad does not count). A pbuffer has none.
    bool HasTouchScreen() const;
    // Holds the pointer inside the window, hidden, reporting only movement
    // (for looking around), or frees it. A pbuffer has no pointer to hold.
    void SetPointerHeld(bool held);
    // Whether an SDL2 window could be opened here: a display is named in the
    // environment. Headless runs never ask.
    static bool HasDisplay();

private:
    bool OpenSurfaceless(const DisplayOptions& options);
    bool OpenWindow(const DisplayOptions& options);
    void SetError(const char* text);

    bool m_Open;
    bool m_Headless;
    int m_ContextVersion;
    int m_Width;
    int m_Height;
    void* m_Window;
    void* m_Context;
    void* m_EGLDisplay;
    void* m_EGLSurface;
    HostInput* m_Input;
    char m_Error[160];
};

// 60 Hz divided by an interval, on the monotonic clock (or a replaced one).
class FrameTimer
{
public:
    typedef double (*Clock)();
    typedef void (*Sleeper)(double seconds);
    FrameTimer();
    // Tests drive time through their own clock and sleeper.
    void SetClock(Clock clock, Sleeper sleeper);
    // Interval 1 is 60 ticks a second, 2 is 30 ...; below 1 counts as 1.
    void SetInterval(int interval);
    int GetInterval() const { return m_Interval; }
    void Start();
    // Sleeps until the next tick is due and returns the tick's number. A
    // tick missed by more than one period is not made up: the timer resumes
    // from now, as a display link does.
    uint64_t WaitForNextTick();
    double GetPeriod() const { return m_Interval / 60.0; }

    static double MonotonicSeconds();
    static void SleepSeconds(double seconds);

private:
    Clock m_Clock;
    Sleeper m_Sleeper;
    int m_Interval;
    double m_NextTick;
    uint64_t m_TickCount;
};
}  // namespace Host
