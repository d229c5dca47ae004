#pragma once

#include <functional>
#include <vector>

namespace GameControllerKit
{
// A button or a trigger: whether it is pressed, and how far (0 to 1).
struct ButtonInput
{
    bool pressed = false;
    float value = 0.0f;
    void Set(float travel, float pressThreshold = 0.0f)
    {
        value = travel;
        pressed = travel > pressThreshold;
    }
};
// A stick or a direction pad: x right, y up, each -1 to 1.
struct AxisInput
{
    float x = 0.0f;
    float y = 0.0f;
};
struct DirectionPad : AxisInput
{
    ButtonInput up, right, down, left;
};

// The two profiles a controller may carry. The plain gamepad has a d-pad,
// shoulders and four face buttons; the extended one adds two thumbsticks
// and two triggers.
struct Gamepad
{
    DirectionPad dpad;
    ButtonInput leftShoulder, rightShoulder;
    ButtonInput buttonA, buttonB, buttonX, buttonY;
};
struct ExtendedGamepad : Gamepad
{
    AxisInput leftThumbstick, rightThumbstick;
    ButtonInput leftTrigger, rightTrigger;
};

class Controller;
typedef std::function<void(Controller&)> PausedHandler;

// One connected controller. Its source (the host's controller feed, or a
// test) writes the elements; the paused handler runs where the source
// presses pause, which may be another thread.
class Controller
{
public:
    explicit Controller(bool extended) : m_Extended(extended) {}
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    // Null when the controller lacks the profile; an extended controller
    // answers both.
    ExtendedGamepad* GetExtendedGamepad() { return m_Extended ? &m_Profile : nullptr; }
    Gamepad* GetGamepad() { return &m_Profile; }
    const PausedHandler& GetControllerPausedHandler() const { return m_PausedHandler; }
    void SetControllerPausedHandler(PausedHandler handler) { m_PausedHandler = std::move(handler); }
    // The pause button went down.
    void PressPause()
    {
        if (m_PausedHandler)
            m_PausedHandler(*this);
    }

private:
    bool m_Extended;
    ExtendedGamepad m_Profile;
    PausedHandler m_PausedHandler;
};

// Whether the kit is there at all: absent, the shell finds no controller
// class and sees no controllers (the "absent" mode of tests and of hosts
// without controller support).
bool IsFrameworkAvailable();
void SetFrameworkAvailable(bool available);
// The connected controllers, in connection order. Main thread.
const std::vector<Controller*>& Controllers();
// The source connects and disconnects them; a controller stays valid until
// it is disconnected.
Controller* Connect(bool extended);
void Disconnect(Controller* controller);
void DisconnectAll();
}  // namespace GameControllerKit
