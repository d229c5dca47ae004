#pragma once

#include <functional>

namespace ViewKit
{
class ViewController;
}

// What the view controllers tell the application controller when the
// interface turns. The controller registers itself while it exists, so the
// views and their controllers never reach up to it.
class InterfaceRotationHandler
{
public:
    virtual void InterfaceWillChangeOrientationTo(int orientation) = 0;
    virtual void InterfaceDidChangeOrientationFrom(int orientation) = 0;
    virtual void LayoutRootView() = 0;
    virtual ViewKit::ViewController* RootViewController() const = 0;

protected:
    ~InterfaceRotationHandler() = default;
};

// The shell's process-wide state; all false at process start.
struct ShellState
{
    // The game view is shown: the engine runs frames only after this.
    bool shellStarted = false;
    // Between resign and become active: ticks run nothing, nothing is presented.
    bool appInactive = false;
    bool startScheduled = false;
    // Frames run only to fill a new surface are not presented.
    bool skipPresent = false;
    // 0 none, 2 OpenGL ES 2, 3 OpenGL ES 3 (Metal, 4, is never available here).
    int selectedRenderingAPI = 0;
    bool gfxInited = false;
    // Set by InitRenderingGLES from the context's version and extensions.
    bool msaaSupported = false;
    bool discardSupported = false;
    bool packedDepthStencilSupported = false;
    int presentCount = 0;
    // The system level the rotation callbacks follow (see SetSystemVersionFlags).
    bool isAtLeastIOS7 = false;
    bool isAtLeastIOS8 = false;
    bool isAtLeastIOS8_1 = false;
    bool isAtLeastIOS8_2 = false;
};
ShellState& GetShellState();
// The application controller while one exists, else null.
InterfaceRotationHandler* GetInterfaceRotationHandler();
void SetInterfaceRotationHandler(InterfaceRotationHandler* handler);
// Sets the system-level flags from a version text, compared numerically
// part by part with "7.0", "8.0", "8.1" and "8.2".
void SetSystemVersionFlags(const char* version);
// The level this host provides: rotations arrive as size transitions.
extern const char* const kHostSystemVersion;

// Work for the shell's next main-loop turn, outside any engine frame (the
// keyboard's deferred show).
void VantuPerformOnNextLoopTurn(std::function<void()> work);
// Runs the work queued before this call; true when something ran.
bool VantuRunNextLoopTurnWork();
