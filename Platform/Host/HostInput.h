#pragma once

#include <cstdint>
#include <vector>

#include "Platform/GameController/GameController.h"
#include "Platform/Touch/TouchScript.h"

union SDL_Event;

namespace ViewKit
{
class View;
}

namespace Host
{
// The window's pointer and text input as the platform's touch and keyboard
// kits would deliver them: fingers and the left mouse button become touches
// on the main view (on the frontmost visible subview under them), one batch
// per event; typed text goes into the keyboard kit, and while the on-screen
// keyboard is up Enter is its return key, Ctrl+Enter its Done and Escape its
// Cancel. Game controllers the windowing library knows become controllers
// of the game-controller kit with the extended profile: sticks, d-pad,
// shoulders, triggers (pressed past half travel), face buttons, and Start as
// pause. Main thread.
//
// On a desktop (no touch screen, touch not asked for) the mouse is also the
// engine's mouse: its motion, wheel and other buttons reach the engine's
// input as a mouse's would, and while the game holds the pointer every
// button is a mouse button and no touch is made at all, so that looking
// around never depends on where a pointer sits inside the window.
class HostInput
{
public:
    // Where the desktop mouse goes. Positions and movements are fractions of
    // the window's width and height, from its top left.
    struct MouseReceiver
    {
        void (*moved)(float x, float y, float dx, float dy);
        void (*button)(int button, int down);
        void (*scrolled)(float dx, float dy);
    };

    explicit HostInput(TouchKit::TouchBatchReceiver receiver);
    ~HostInput();
    HostInput(const HostInput&) = delete;
    HostInput& operator=(const HostInput&) = delete;

    // The view touches land on; null falls back to the touch kit's main view
    // (no subviews then).
    void SetMainView(ViewKit::View* view) { m_MainView = view; }
    // The window's size in the mouse's coordinates.
    void SetWindowSize(int width, int height);
    // Desktop mouse on (a receiver given) or off (null: the mouse is only a
    // finger, as on a touch device).
    void SetDesktopMouse(const MouseReceiver* receiver);
    // While held, the desktop mouse's left button is mouse button 0 and
    // makes no touch; a touch it began is ended first.
    void SetPointerHeld(bool held);
    bool IsPointerHeld() const { return m_PointerHeld; }
    // True when the event was taken here and is not for the engine's keys.
    bool HandleEvent(const SDL_Event& event);
    // Every finger down is cancelled (the window lost its input).
    void CancelAll(double timestamp);
    // Starts the library's controller support: controllers connected now
    // and later arrive as device events. False when it cannot start.
    bool OpenGameControllers();
    // The kit's controller that the library's controller of that instance
    // feeds; the library's device events call it, tests too.
    void AttachController(int32_t instance, GameControllerKit::Controller* controller);

    static const int kMaxFingers = 32;

private:
    struct Finger
    {
        int64_t device;
        int64_t id;
        TouchKit::PlatformTouch* touch;
        // The touched view's origin in the main view.
        float originX, originY;
    };
    void Begin(int64_t device, int64_t id, float x, float y, double timestamp, int tapCount);
    void Move(int64_t device, int64_t id, float x, float y, double timestamp);
    void End(int64_t device, int64_t id, float x, float y, double timestamp);
    Finger* Find(int64_t device, int64_t id);
    TouchKit::PlatformView* TouchView() const;
    bool HandleKey(const SDL_Event& event);
    bool HandleController(const SDL_Event& event);
    bool HandleMouse(const SDL_Event& event, float mouseScaleX, float mouseScaleY);
    GameControllerKit::Controller* ControllerFor(int32_t instance) const;
    struct AttachedController
    {
        int32_t instance;
        GameControllerKit::Controller* controller;
        void* device;
    };

    TouchKit::TouchScript m_Touches;
    ViewKit::View* m_MainView;
    int m_WindowWidth;
    int m_WindowHeight;
    Finger m_Fingers[kMaxFingers];
    std::vector<AttachedController> m_Controllers;
    bool m_ControllersOpen;
    MouseReceiver m_Mouse;
    bool m_DesktopMouse;
    bool m_PointerHeld;
};
}  // namespace Host
