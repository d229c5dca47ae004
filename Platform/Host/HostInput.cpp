/*
 * Turns SDL events into touches, keyboard-kit calls, controller state and, on a desktop, mouse
 * calls. HandleEvent is the entry point: it scales positions to the touch view's points and passes
 * each event to the handler for its kind, whose result says whether the event was taken. Fingers
 * and the left mouse button share one table of slots, in which Begin claims a slot, Move and End
 * look it up by device and id, and a null touch marks it free. SetWindowSize has to be kept
 * current, because mouse positions are scaled by it. SetPointerHeld decides whether the left
 * button acts as a finger or as a mouse button.
 */
#include "Platform/Host/HostInput.h"

#include <SDL2/SDL.h>

#include "Platform/Keyboard/Keyboard.h"
#include "Platform/ViewKit/View.h"

namespace Host
{
namespace
{
// The mouse is one finger of its own.
const int64_t kMouseDevice = -1000;
// A slot is found by device and finger id together, so the mouse needs a fixed pair as well; its
// press, motion and release then all meet in the same slot.
const int64_t kMouseFinger = 0;

// SDL stamps events in milliseconds and the touch script is given seconds: 1500 becomes 1.5.
double Seconds(uint32_t milliseconds)
{
    return (double)milliseconds / 1000.0;
}

// Either of the two keyboards being up is enough for HandleKey to take the editing keys.
bool KeyboardUp()
{
    return VantuKeyboardIsActive() || KeyboardKit::IsKeyboardShown();
}
}  // namespace

// Value-initialising m_Fingers leaves each touch null, which is how Begin recognises a free slot.
HostInput::HostInput(TouchKit::TouchBatchReceiver receiver)
    : m_Touches(receiver),
      m_MainView(nullptr),
      m_WindowWidth(0),
      m_WindowHeight(0),
      m_Fingers(),
      m_ControllersOpen(false),
      m_Mouse(),
      m_DesktopMouse(false),
      m_PointerHeld(false)
{
}

// The mouse counts as a desktop mouse only when all three callbacks are given, since HandleMouse
// calls them without checking. The receiver is copied, so the caller's struct need not outlive the
// call. Turning the mouse off also drops the hold, which has no meaning without it.
void HostInput::SetDesktopMouse(const MouseReceiver* receiver)
{
    m_DesktopMouse = receiver != nullptr && receiver->moved != nullptr && receiver->button != nullptr &&
                     receiver->scrolled != nullptr;
    m_Mouse = m_DesktopMouse ? *receiver : MouseReceiver();
    if (!m_DesktopMouse)
        m_PointerHeld = false;
}

void HostInput::SetPointerHeld(bool held)
{
    // SDL_GetTicks runs on the same clock as the event timestamps, so a cancel made here lines up
    // with the touches before it.
    const double timestamp = Seconds(SDL_GetTicks());
    // Without a desktop mouse a request to hold counts as a request to free.
    held = held && m_DesktopMouse;
    if (held == m_PointerHeld)
        return;
    // A click that began as a touch must not stay down once buttons stop
    // making touches.
    if (held && Find(kMouseDevice, kMouseFinger) != nullptr)
    {
        Finger* finger = Find(kMouseDevice, kMouseFinger);
        // Cancelled rather than ended, so that the interrupted press is not reported as a finished
        // click. Clearing the slot makes later mouse motion find no finger to move.
        m_Touches.Cancel(finger->touch, timestamp);
        finger->touch = nullptr;
        m_Touches.Deliver();
    }
    m_PointerHeld = held;
}

// Reached only with a desktop mouse set, so the callbacks are not null. Returns true on each path:
// no mouse event goes on to the caller, not even one that is ignored.
bool HostInput::HandleMouse(const SDL_Event& event, float mouseScaleX, float mouseScaleY)
{
    // An unset window size falls back to 1 to avoid dividing by zero; positions then go out
    // unscaled.
    const float width = m_WindowWidth > 0 ? (float)m_WindowWidth : 1.0f;
    const float height = m_WindowHeight > 0 ? (float)m_WindowHeight : 1.0f;
    if (event.type == SDL_MOUSEMOTION)
    {
        if (event.motion.which == SDL_TOUCH_MOUSEID)
            return true;
        const float x = (float)event.motion.x, y = (float)event.motion.y;
        // In a 640 by 480 window, a pointer at (320, 120) that moved 64 to the right is reported
        // as position (0.5, 0.25) and movement (0.1, 0).
        m_Mouse.moved(x / width, y / height, (float)event.motion.xrel / width, (float)event.motion.yrel / height);
        // Hovering makes no touch: Move does nothing unless a left press has claimed the mouse's
        // slot.
        if (!m_PointerHeld)
            Move(kMouseDevice, kMouseFinger, x * mouseScaleX, y * mouseScaleY, Seconds(event.motion.timestamp));
        return true;
    }
    if (event.type == SDL_MOUSEWHEEL)
    {
        if (event.wheel.which != SDL_TOUCH_MOUSEID)
            m_Mouse.scrolled((float)event.wheel.x, (float)event.wheel.y);
        return true;
    }
    if (event.button.which == SDL_TOUCH_MOUSEID)
        return true;
    const bool down = event.type == SDL_MOUSEBUTTONDOWN;
    // The engine's numbering is left 0, right 1, middle 2; SDL orders its own constants
    // differently, so they are mapped by name. Other buttons are swallowed below.
    const int button = event.button.button == SDL_BUTTON_LEFT     ? 0
                       : event.button.button == SDL_BUTTON_RIGHT  ? 1
                       : event.button.button == SDL_BUTTON_MIDDLE ? 2
                                                                  : -1;
    if (button < 0)
        return true;
    // Outside play the left button clicks as the finger the menus expect.
    if (button == 0 && !m_PointerHeld)
    {
        const float x = (float)event.button.x * mouseScaleX;
        const float y = (float)event.button.y * mouseScaleY;
        const double timestamp = Seconds(event.button.timestamp);
        // A release without a touch belongs to a press that made none, such as one sent as button
        // 0 while the pointer was held and freed before the release. Reporting button 0 up keeps
        // it from staying down in the engine.
        if (down)
            Begin(kMouseDevice, kMouseFinger, x, y, timestamp, event.button.clicks > 0 ? event.button.clicks : 1);
        else if (Find(kMouseDevice, kMouseFinger) != nullptr)
            End(kMouseDevice, kMouseFinger, x, y, timestamp);
        else
            m_Mouse.button(0, 0);
        return true;
    }
    // Right and middle come here whether or not the pointer is held, the left button only while it
    // is.
    m_Mouse.button(button, down ? 1 : 0);
    return true;
}

// Devices are closed before the subsystem that owns them is shut down, so SDL must still be
// running when this object is destroyed. Controllers given through AttachController have no device
// to close but are disconnected too.
HostInput::~HostInput()
{
    for (const AttachedController& attached : m_Controllers)
    {
        if (attached.device != nullptr)
            SDL_GameControllerClose((SDL_GameController*)attached.device);
        GameControllerKit::Disconnect(attached.controller);
    }
    if (m_ControllersOpen)
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool HostInput::OpenGameControllers()
{
    // SDL counts subsystem starts, so a repeated call must not start it again: the destructor
    // quits it once. After a failure the next call tries again.
    if (!m_ControllersOpen)
        m_ControllersOpen = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    return m_ControllersOpen;
}

// A null controller or an instance already in the list is ignored, which keeps instances unique.
// The controller needs an extended gamepad, because HandleController dereferences it unchecked.
void HostInput::AttachController(int32_t instance, GameControllerKit::Controller* controller)
{
    if (controller != nullptr && ControllerFor(instance) == nullptr)
        m_Controllers.push_back(AttachedController{instance, controller, nullptr});
}

GameControllerKit::Controller* HostInput::ControllerFor(int32_t instance) const
{
    for (const AttachedController& attached : m_Controllers)
        if (attached.instance == instance)
            return attached.controller;
    return nullptr;
}

// Takes each controller event, including those for an instance it does not know, so the caller
// never sees them.
bool HostInput::HandleController(const SDL_Event& event)
{
    if (event.type == SDL_CONTROLLERDEVICEADDED)
    {
        // The added event names a device index, the others an instance.
        SDL_GameController* device = SDL_GameControllerOpen(event.cdevice.which);
        if (device == nullptr)
            return true;
        const int32_t instance = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(device));
        if (ControllerFor(instance) != nullptr)
        {
            // SDL counts opens of the same device; this gives back the extra one and leaves the
            // listed entry's handle open.
            SDL_GameControllerClose(device);
            return true;
        }
        m_Controllers.push_back(AttachedController{instance, GameControllerKit::Connect(true), device});
        return true;
    }
    if (event.type == SDL_CONTROLLERDEVICEREMOVED)
    {
        for (auto it = m_Controllers.begin(); it != m_Controllers.end(); ++it)
            if (it->instance == event.cdevice.which)
            {
                if (it->device != nullptr)
                    SDL_GameControllerClose((SDL_GameController*)it->device);
                GameControllerKit::Disconnect(it->controller);
                m_Controllers.erase(it);
                // The erase invalidates the iterator, and instances are unique, so the search
                // stops here.
                break;
            }
        return true;
    }
    // Axis and button events keep their instance in different members of the union, so the type
    // picks which one to read.
    GameControllerKit::Controller* controller =
        ControllerFor(event.type == SDL_CONTROLLERAXISMOTION ? event.caxis.which : event.cbutton.which);
    if (controller == nullptr)
        return true;
    GameControllerKit::ExtendedGamepad& pad = *controller->GetExtendedGamepad();
    if (event.type == SDL_CONTROLLERAXISMOTION)
    {
        // The library's sticks point y down; the kit's point it up.
        float value = (float)event.caxis.value / 32767.0f;
        // The axis range is lopsided: -32768 / 32767 falls just below -1 and is clamped to -1.
        value = value < -1.0f ? -1.0f : (value > 1.0f ? 1.0f : value);
        switch (event.caxis.axis)
        {
            case SDL_CONTROLLER_AXIS_LEFTX:
                pad.leftThumbstick.x = value;
                break;
            case SDL_CONTROLLER_AXIS_LEFTY:
                pad.leftThumbstick.y = -value;
                break;
            case SDL_CONTROLLER_AXIS_RIGHTX:
                pad.rightThumbstick.x = value;
                break;
            case SDL_CONTROLLER_AXIS_RIGHTY:
                pad.rightThumbstick.y = -value;
                break;
            case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
                // The second argument is the travel at which the trigger counts as pressed, here
                // half way.
                pad.leftTrigger.Set(value < 0.0f ? 0.0f : value, 0.5f);
                break;
            case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
                pad.rightTrigger.Set(value < 0.0f ? 0.0f : value, 0.5f);
                break;
            default:
                break;
        }
        return true;
    }
    const bool down = event.type == SDL_CONTROLLERBUTTONDOWN;
    const float travel = down ? 1.0f : 0.0f;
    switch (event.cbutton.button)
    {
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            pad.dpad.up.Set(travel);
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            pad.dpad.right.Set(travel);
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            pad.dpad.down.Set(travel);
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            pad.dpad.left.Set(travel);
            break;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            pad.leftShoulder.Set(travel);
            break;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            pad.rightShoulder.Set(travel);
            break;
        case SDL_CONTROLLER_BUTTON_A:
            pad.buttonA.Set(travel);
            break;
        case SDL_CONTROLLER_BUTTON_B:
            pad.buttonB.Set(travel);
            break;
        case SDL_CONTROLLER_BUTTON_X:
            pad.buttonX.Set(travel);
            break;
        case SDL_CONTROLLER_BUTTON_Y:
            pad.buttonY.Set(travel);
            break;
        case SDL_CONTROLLER_BUTTON_START:
            // Pause is a single press, so releasing Start does nothing.
            if (down)
                controller->PressPause();
            break;
        default:
            break;
    }
    // The pad's axes are rebuilt from its four buttons after each button event: right alone gives
    // x = 1, left alone -1, and both together 0. Up is positive, as with the sticks.
    pad.dpad.x = pad.dpad.right.value - pad.dpad.left.value;
    pad.dpad.y = pad.dpad.up.value - pad.dpad.down.value;
    return true;
}

// A size of zero or less counts as unknown; mouse coordinates are then used unscaled.
void HostInput::SetWindowSize(int width, int height)
{
    m_WindowWidth = width;
    m_WindowHeight = height;
}

TouchKit::PlatformView* HostInput::TouchView() const
{
    return m_MainView != nullptr ? m_MainView : TouchKit::GetMainView();
}

// The null check matters because a freed slot keeps its old device and id, which a new touch may
// repeat.
HostInput::Finger* HostInput::Find(int64_t device, int64_t id)
{
    for (Finger& finger : m_Fingers)
        if (finger.touch != nullptr && finger.device == device && finger.id == id)
            return &finger;
    return nullptr;
}

// Takes x and y in the main view's points. A second press of a finger already down is ignored and
// the first touch goes on. When no touch is made, later Move and End calls for that finger find no
// slot and do nothing.
void HostInput::Begin(int64_t device, int64_t id, float x, float y, double timestamp, int tapCount)
{
    TouchKit::PlatformView* main = TouchView();
    if (main == nullptr || Find(device, id) != nullptr)
        return;
    Finger* slot = nullptr;
    for (Finger& finger : m_Fingers)
        if (finger.touch == nullptr)
        {
            slot = &finger;
            break;
        }
    // More fingers than a hand has: the extra ones are not touches.
    if (slot == nullptr)
        return;
    TouchKit::PlatformView* view = main;
    float originX = 0.0f, originY = 0.0f;
    if (m_MainView != nullptr)
    {
        ViewKit::View* hit = m_MainView->HitTest(x, y);
        if (hit == nullptr)
            return;
        // Each frame is relative to its superview, so adding them up to the main view gives the
        // hit view's origin there. A view at (10, 20) inside one at (100, 50) has origin (110,
        // 70), and a touch at (130, 90) becomes (20, 20) in it.
        for (const ViewKit::View* at = hit; at != m_MainView && at != nullptr; at = at->Superview())
        {
            originX += (float)at->Frame().x;
            originY += (float)at->Frame().y;
        }
        view = hit;
    }
    slot->device = device;
    slot->id = id;
    slot->originX = originX;
    slot->originY = originY;
    // The slot is filled before Deliver runs the batch, so it is already in place when the touch
    // is reported.
    slot->touch = m_Touches.Begin(view, x - originX, y - originY, timestamp, tapCount);
    m_Touches.Deliver();
}

// Positions use the origin stored at Begin, so a touch stays with the view it began on; outside
// that view its coordinates can be negative or beyond its size.
void HostInput::Move(int64_t device, int64_t id, float x, float y, double timestamp)
{
    Finger* finger = Find(device, id);
    if (finger == nullptr)
        return;
    m_Touches.Move(finger->touch, x - finger->originX, y - finger->originY, timestamp);
    m_Touches.Deliver();
}

void HostInput::End(int64_t device, int64_t id, float x, float y, double timestamp)
{
    Finger* finger = Find(device, id);
    if (finger == nullptr)
        return;
    // The last position is recorded before the end, so a finger lifted away from its last motion
    // event ends where it was lifted.
    m_Touches.Move(finger->touch, x - finger->originX, y - finger->originY, timestamp);
    m_Touches.End(finger->touch, timestamp);
    // The touch script lets the touch go once it is delivered.
    finger->touch = nullptr;
    m_Touches.Deliver();
}

// The cancelled touches go out together in one batch, and nothing is delivered when no finger was
// down. The pointer hold is left as it is.
void HostInput::CancelAll(double timestamp)
{
    bool any = false;
    for (Finger& finger : m_Fingers)
    {
        if (finger.touch == nullptr)
            continue;
        m_Touches.Cancel(finger.touch, timestamp);
        finger.touch = nullptr;
        any = true;
    }
    if (any)
        m_Touches.Deliver();
}

// With no keyboard up, or for other keys, returns false so that the key can go to the engine. The
// keys handled here are taken on release as well as on press.
bool HostInput::HandleKey(const SDL_Event& event)
{
    if (!KeyboardUp())
        return false;
    const SDL_Keycode key = event.key.keysym.sym;
    const bool enter = key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_RETURN2;
    if (!enter && key != SDLK_ESCAPE && key != SDLK_BACKSPACE)
        return false;
    if (key == SDLK_BACKSPACE)
    {
        // Repeats are let through here, so holding Backspace keeps deleting; Enter and Escape
        // below act once per press.
        if (event.type == SDL_KEYDOWN)
            KeyboardKit::DeleteBackward();
        return true;
    }
    if (event.type == SDL_KEYDOWN && event.key.repeat == 0)
    {
        if (key == SDLK_ESCAPE)
            KeyboardKit::Cancel();
        else if ((event.key.keysym.mod & KMOD_CTRL) != 0)
            KeyboardKit::Submit();
        else
            KeyboardKit::PressReturn();
    }
    return true;
}

// The scale is worked out anew for each event, so a change of the view's bounds or the window's
// size applies from the next one. With a view 320 points wide in a window of 640, it is 0.5 and a
// mouse x of 200 becomes 100.
bool HostInput::HandleEvent(const SDL_Event& event)
{
    TouchKit::PlatformView* main = TouchView();
    const float width = main != nullptr ? main->boundsWidth : 0.0f;
    const float height = main != nullptr ? main->boundsHeight : 0.0f;
    // Mouse positions are in window coordinates, the view's in points.
    const float mouseScaleX = m_WindowWidth > 0 ? width / (float)m_WindowWidth : 1.0f;
    const float mouseScaleY = m_WindowHeight > 0 ? height / (float)m_WindowHeight : 1.0f;
    switch (event.type)
    {
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
        {
            // Touches the library makes from the mouse come as mouse events.
            if (event.tfinger.touchId == SDL_MOUSE_TOUCHID)
                return true;
            // SDL gives finger positions as fractions of the window, so they are multiplied by the
            // view's size and need no window size: 0.25 across a view 320 points wide is 80.
            const float x = event.tfinger.x * width;
            const float y = event.tfinger.y * height;
            const double timestamp = Seconds(event.tfinger.timestamp);
            if (event.type == SDL_FINGERDOWN)
                Begin(event.tfinger.touchId, event.tfinger.fingerId, x, y, timestamp, 1);
            else if (event.type == SDL_FINGERMOTION)
                Move(event.tfinger.touchId, event.tfinger.fingerId, x, y, timestamp);
            else
                End(event.tfinger.touchId, event.tfinger.fingerId, x, y, timestamp);
            return true;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION:
        case SDL_MOUSEWHEEL:
            if (m_DesktopMouse)
                return HandleMouse(event, mouseScaleX, mouseScaleY);
            // Without a desktop mouse the wheel has no meaning as a finger, so it is left to the
            // caller, as are buttons other than the left.
            if (event.type == SDL_MOUSEWHEEL)
                return false;
            if (event.type == SDL_MOUSEMOTION)
            {
                if (event.motion.which == SDL_TOUCH_MOUSEID)
                    return true;
                Move(kMouseDevice, kMouseFinger, (float)event.motion.x * mouseScaleX,
                     (float)event.motion.y * mouseScaleY, Seconds(event.motion.timestamp));
                return true;
            }
            {
                // Mouse events made from touches: the finger events carry them.
                if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT)
                    return event.button.which == SDL_TOUCH_MOUSEID;
                const float x = (float)event.button.x * mouseScaleX;
                const float y = (float)event.button.y * mouseScaleY;
                const double timestamp = Seconds(event.button.timestamp);
                if (event.type == SDL_MOUSEBUTTONDOWN)
                    Begin(kMouseDevice, kMouseFinger, x, y, timestamp,
                          event.button.clicks > 0 ? event.button.clicks : 1);
                else
                    End(kMouseDevice, kMouseFinger, x, y, timestamp);
                return true;
            }
        case SDL_TEXTINPUT:
            // Text is passed on without asking whether a keyboard is up, unlike the editing keys
            // in HandleKey.
            KeyboardKit::TypeText(event.text.text);
            return true;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            return HandleKey(event);
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_CONTROLLERAXISMOTION:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            return HandleController(event);
        default:
            return false;
    }
}
}  // namespace Host
