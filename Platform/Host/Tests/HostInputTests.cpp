/*
 * Drives the host's input layer with SDL events and checks what comes out: touch batches, keyboard
 * text, controller state and desktop mouse calls. The fixture's Finger, Mouse, Key and Text build
 * an event, and Send passes it through SDL's queue to HandleEvent and returns whether the layer
 * took it. Touches and mouse calls end up in file-level vectors that the tests compare with
 * expected rows. Keyboard and controller state lives outside the fixture, so it is reset or
 * disconnected around the tests that use it.
 */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/GameController/GameController.h"
#include "Platform/Host/HostInput.h"
#include "Platform/Keyboard/Keyboard.h"
#include "Platform/ViewKit/TextViews.h"

namespace
{
// Holds copies of a touch's values at the time of the callback, so that later changes to the touch
// do not alter what was recorded. allCount is the size of the batch's full list, not of its
// changed part.
struct SeenTouch
{
    const TouchKit::PlatformView* view;
    int phase;
    float x, y;
    double timestamp;
    int tapCount;
    size_t allCount;
};
// At file level because RecordTouchBatch is a plain function with no pointer to the fixture; SetUp
// empties it for each test.
std::vector<SeenTouch> s_SeenTouches;

void RecordTouchBatch(TouchKit::PlatformTouch* const* changed, size_t changedCount, TouchKit::PlatformTouch* const*,
                      size_t allCount)
{
    for (size_t i = 0; i < changedCount; ++i)
        s_SeenTouches.push_back(SeenTouch{changed[i]->view, changed[i]->phase, changed[i]->x, changed[i]->y,
                                          changed[i]->timestamp, changed[i]->tapCount, allCount});
}

// Events go through SDL's own queue, as the window's would: pushed, polled
// back and handed to the input layer.
class HostInput : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
        s_SeenTouches.clear();
        // Must match the window size below: with 320 x 480 points under 640 x 960 mouse units, two
        // units make one point.
        m_Main.SetFrame(ViewKit::Rect{0.0, 0.0, 320.0, 480.0});
        m_Input.SetMainView(&m_Main);
        // A window of 640 x 960 mouse units over 320 x 480 points.
        m_Input.SetWindowSize(640, 960);
        KeyboardKit::ResetKeyboard();
    }
    void TearDown() override
    {
        // The queue belongs to the process, so events left over here could turn up in the next
        // test.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
        // m_Main is destroyed with the fixture, right after this, so the keyboard must not stay
        // attached to it.
        KeyboardKit::AttachToView(nullptr);
        KeyboardKit::ResetKeyboard();
    }
    // True when the layer took the event.
    bool Send(SDL_Event event)
    {
        // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a
        // negative value on an error.
        EXPECT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        // The queue may hand out its own bookkeeping events first.
        SDL_Event polled;
        // Events of other types are polled and discarded. The bound keeps a lost event from
        // hanging the test; it is reported as a failure instead.
        for (int tries = 0; tries < 8; ++tries)
            if (SDL_PollEvent(&polled) == 1 && polled.type == event.type)
            {
                // SDL_PushEvent overwrites the timestamp, so the milliseconds that Finger fills in
                // do not survive. Tests compare with the stamp read back here.
                m_LastTicks = polled.common.timestamp;
                return m_Input.HandleEvent(polled);
            }
        ADD_FAILURE() << "the pushed event did not come back";
        return false;
    }
    // x and y are fractions of the window, as SDL reports fingers: 0.5 and 0.25 land on point
    // (160, 120) of the main view. The device is part of a finger's identity.
    bool Finger(uint32_t type, int64_t finger, float x, float y, uint32_t milliseconds, int64_t device = 7)
    {
        SDL_Event event{};
        event.type = type;
        event.tfinger.timestamp = milliseconds;
        event.tfinger.touchId = device;
        event.tfinger.fingerId = finger;
        event.tfinger.x = x;
        event.tfinger.y = y;
        return Send(event);
    }
    // x and y are window units, twice the view's points. A which of SDL_TOUCH_MOUSEID marks a
    // mouse event that SDL made from a touch.
    bool Mouse(uint32_t type, int x, int y, uint32_t which = 0, uint8_t button = SDL_BUTTON_LEFT)
    {
        SDL_Event event{};
        event.type = type;
        // SDL_Event is a union whose motion and button members are laid out differently, so only
        // the member that belongs to the type may be filled.
        if (type == SDL_MOUSEMOTION)
        {
            event.motion.which = which;
            event.motion.x = x;
            event.motion.y = y;
        }
        else
        {
            event.button.which = which;
            event.button.button = button;
            // A double click, which the touch test expects back as a tap count of 2.
            event.button.clicks = 2;
            event.button.x = x;
            event.button.y = y;
        }
        return Send(event);
    }
    bool Key(SDL_Keycode key, uint16_t modifiers = 0)
    {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = key;
        event.key.keysym.mod = modifiers;
        return Send(event);
    }
    bool Text(const char* text)
    {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        // The event holds the text in a fixed array; snprintf cuts longer text to fit and keeps
        // the terminator.
        std::snprintf(event.text.text, sizeof(event.text.text), "%s", text);
        return Send(event);
    }

    // Declared before m_Input and so destroyed after it: the input layer is given a pointer to
    // this view.
    ViewKit::View m_Main;
    Host::HostInput m_Input{RecordTouchBatch};
    // The queue stamps each event with its own clock.
    uint32_t m_LastTicks = 0;
};

// Follows two fingers through down, motion and up, then adds a finger from another device. The
// ended touch still counts in its own batch, so allCount is 2 there and 2 again once the new
// finger replaces it.
TEST_F(HostInput, FingersBecomeTouchBatchesInTheViewsPoints)
{
    EXPECT_TRUE(Finger(SDL_FINGERDOWN, 1, 0.5f, 0.25f, 1000));
    EXPECT_TRUE(Finger(SDL_FINGERDOWN, 2, 0.1f, 0.1f, 1010));
    EXPECT_TRUE(Finger(SDL_FINGERMOTION, 1, 0.75f, 0.5f, 1020));
    EXPECT_TRUE(Finger(SDL_FINGERUP, 1, 0.75f, 0.5f, 1030));
    // A second device's finger of the same number is another touch.
    EXPECT_TRUE(Finger(SDL_FINGERDOWN, 2, 0.2f, 0.2f, 1040, 8));
    ASSERT_FALSE(s_SeenTouches.empty());
    // Checked at this point because the next Send changes m_LastTicks, while the motion that
    // follows records no touch.
    EXPECT_DOUBLE_EQ(s_SeenTouches.back().timestamp, m_LastTicks / 1000.0) << "seconds on the event clock";
    // Motion of a finger not down is nobody's.
    EXPECT_TRUE(Finger(SDL_FINGERMOTION, 9, 0.2f, 0.2f, 1050));
    struct Expected
    {
        int phase;
        float x, y;
        size_t allCount;
    };
    // Fractions times 320 x 480: (0.75, 0.5) becomes (240, 240) and (0.2, 0.2) becomes (64, 96).
    // The motion of finger 9 has no row, although the layer took the event.
    const Expected expected[] = {{TouchKit::kTouchBegan, 160.0f, 120.0f, 1},
                                 {TouchKit::kTouchBegan, 32.0f, 48.0f, 2},
                                 {TouchKit::kTouchMoved, 240.0f, 240.0f, 2},
                                 {TouchKit::kTouchEnded, 240.0f, 240.0f, 2},
                                 {TouchKit::kTouchBegan, 64.0f, 96.0f, 2}};
    ASSERT_EQ(s_SeenTouches.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        EXPECT_EQ(s_SeenTouches[i].view, &m_Main) << i;
        EXPECT_EQ(s_SeenTouches[i].phase, expected[i].phase) << i;
        EXPECT_FLOAT_EQ(s_SeenTouches[i].x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(s_SeenTouches[i].y, expected[i].y) << i;
        EXPECT_EQ(s_SeenTouches[i].allCount, expected[i].allCount) << i;
    }

    // Cancelling lets every finger still down go.
    s_SeenTouches.clear();
    // Finger 1 has ended, so two touches remain: number 2 on device 7 and number 2 on device 8.
    m_Input.CancelAll(2.0);
    ASSERT_EQ(s_SeenTouches.size(), 2u);
    EXPECT_EQ(s_SeenTouches[0].phase, TouchKit::kTouchCancelled);
    EXPECT_EQ(s_SeenTouches[1].phase, TouchKit::kTouchCancelled);
}

// Taking an event and making a touch of it are separate things. Mouse events that SDL derived from
// touches are taken but leave no record, as otherwise one finger would count twice; the right
// button is not taken at all.
TEST_F(HostInput, TheLeftMouseButtonIsATouchAndMouseEventsFromTouchesAreSkipped)
{
    EXPECT_TRUE(Mouse(SDL_MOUSEMOTION, 10, 10)) << "motion without the button does nothing";
    EXPECT_TRUE(Mouse(SDL_MOUSEBUTTONDOWN, 100, 200));
    EXPECT_TRUE(Mouse(SDL_MOUSEMOTION, 300, 400));
    EXPECT_TRUE(Mouse(SDL_MOUSEMOTION, 50, 50, SDL_TOUCH_MOUSEID));
    EXPECT_TRUE(Mouse(SDL_MOUSEBUTTONDOWN, 50, 50, SDL_TOUCH_MOUSEID));
    EXPECT_FALSE(Mouse(SDL_MOUSEBUTTONDOWN, 50, 50, 0, SDL_BUTTON_RIGHT));
    EXPECT_TRUE(Mouse(SDL_MOUSEBUTTONUP, 300, 400));
    // Touches the library makes from the mouse are not touches again.
    EXPECT_TRUE(Finger(SDL_FINGERDOWN, 0, 0.5f, 0.5f, 5, SDL_MOUSE_TOUCHID));
    // Only the press, the motion with the button down and the release are recorded. The press at
    // (100, 200) units gives point (50, 100).
    ASSERT_EQ(s_SeenTouches.size(), 3u);
    EXPECT_EQ(s_SeenTouches[0].phase, TouchKit::kTouchBegan);
    EXPECT_FLOAT_EQ(s_SeenTouches[0].x, 50.0f);
    EXPECT_FLOAT_EQ(s_SeenTouches[0].y, 100.0f);
    EXPECT_EQ(s_SeenTouches[0].tapCount, 2);
    EXPECT_EQ(s_SeenTouches[1].phase, TouchKit::kTouchMoved);
    EXPECT_FLOAT_EQ(s_SeenTouches[1].x, 150.0f);
    EXPECT_FLOAT_EQ(s_SeenTouches[1].y, 200.0f);
    EXPECT_EQ(s_SeenTouches[2].phase, TouchKit::kTouchEnded);
}

TEST_F(HostInput, ATouchLandsOnTheFrontmostVisibleSubviewInItsPoints)
{
    ViewKit::View back(ViewKit::Rect{0.0, 400.0, 320.0, 80.0});
    ViewKit::View front(ViewKit::Rect{100.0, 410.0, 50.0, 50.0});
    m_Main.AddSubview(&back);
    // Added after back, so it lies in front where the two overlap.
    m_Main.AddSubview(&front);
    // Point (110, 420) of the main view is inside both subviews. Less the front view's origin of
    // (100, 410) it becomes (10, 10), and the motion to (120, 430) becomes (20, 20).
    EXPECT_TRUE(Finger(SDL_FINGERDOWN, 1, 110.0f / 320.0f, 420.0f / 480.0f, 0));
    EXPECT_TRUE(Finger(SDL_FINGERMOTION, 1, 120.0f / 320.0f, 430.0f / 480.0f, 0));
    // Hidden while finger 1 is still down, so the next finger at the same place must pass through
    // to back, where y is 420 - 400 = 20.
    front.SetHidden(true);
    EXPECT_TRUE(Finger(SDL_FINGERDOWN, 2, 110.0f / 320.0f, 420.0f / 480.0f, 0));
    ASSERT_EQ(s_SeenTouches.size(), 3u);
    EXPECT_EQ(s_SeenTouches[0].view, &front);
    EXPECT_FLOAT_EQ(s_SeenTouches[0].x, 10.0f);
    EXPECT_FLOAT_EQ(s_SeenTouches[0].y, 10.0f);
    EXPECT_EQ(s_SeenTouches[1].view, &front) << "a finger keeps its view";
    EXPECT_FLOAT_EQ(s_SeenTouches[1].x, 20.0f);
    EXPECT_EQ(s_SeenTouches[2].view, &back);
    EXPECT_FLOAT_EQ(s_SeenTouches[2].y, 20.0f);
}

// Runs the same keys in three states: no keyboard, the scripted keyboard, and a text view as first
// responder. False from Key means that the key is left for the engine.
TEST_F(HostInput, TextEnterCtrlEnterAndEscapeGoToTheKeyboard)
{
    // Without a keyboard up, Enter and Escape are the engine's keys.
    EXPECT_FALSE(Key(SDLK_RETURN));
    EXPECT_FALSE(Key(SDLK_ESCAPE));
    EXPECT_FALSE(Key(SDLK_a));

    // The scripted keyboard: text, then Enter ends it as done.
    VantuKeyboardShow(0, false, false, false, false, "", "");
    // The two bytes after "h" are one UTF-8 character; it has to come back unchanged below.
    EXPECT_TRUE(Text("h\xc3\xa9"));
    EXPECT_FALSE(Key(SDLK_a)) << "other keys stay the engine's";
    EXPECT_TRUE(Key(SDLK_RETURN));
    EXPECT_TRUE(VantuKeyboardIsDone());
    EXPECT_FALSE(VantuKeyboardWasCanceled());
    EXPECT_STREQ(VantuKeyboardGetText(), "h\xc3\xa9");
    // Shown afresh, as Enter has finished the first session; this one ends by Escape.
    VantuKeyboardShow(0, false, false, false, false, "", "");
    EXPECT_TRUE(Key(SDLK_ESCAPE));
    EXPECT_TRUE(VantuKeyboardWasCanceled());

    // The system keyboard over the view: a text view as first responder
    // takes the text and Enter as a newline; Ctrl+Enter taps the bar's Done,
    // Escape its Cancel.
    KeyboardKit::AttachToView(&m_Main);
    ViewKit::TextView editor;
    ViewKit::Toolbar bar;
    std::vector<std::string> taps;
    ViewKit::BarButtonItem done(ViewKit::BarButtonItem::kSystemItemDone, [&]() { taps.push_back("done"); });
    ViewKit::BarButtonItem cancel(ViewKit::BarButtonItem::kSystemItemCancel, [&]() { taps.push_back("cancel"); });
    bar.SetItems({&done, &cancel});
    // The bar is in the view tree before the editor becomes first responder; the shortcuts below
    // must reach the items of this bar.
    m_Main.AddSubview(&bar);
    ASSERT_TRUE(editor.BecomeFirstResponder());
    EXPECT_TRUE(KeyboardKit::IsKeyboardShown());
    EXPECT_TRUE(Text("one"));
    EXPECT_TRUE(Key(SDLK_RETURN));
    // The keypad's Enter acts like Return, so the two presses put two newlines between the words.
    EXPECT_TRUE(Key(SDLK_KP_ENTER));
    EXPECT_TRUE(Text("two"));
    EXPECT_EQ(editor.Text(), "one\n\ntwo");
    EXPECT_TRUE(Key(SDLK_RETURN, KMOD_LCTRL));
    EXPECT_TRUE(Key(SDLK_ESCAPE));
    // Done comes first and Escape still reaches Cancel after it: the handlers only note the tap
    // and do not end the editing.
    EXPECT_EQ(taps, (std::vector<std::string>{"done", "cancel"}));
    editor.ResignFirstResponder();
    EXPECT_FALSE(KeyboardKit::IsKeyboardShown());
}
}  // namespace

namespace
{
// Sends raw SDL controller events for instance 42 and reads the result from the extended profile.
// Sticks are scaled to -1..1 with y turned upwards, triggers count as pressed from a threshold on,
// and the direction pad's buttons also form an axis pair.
TEST_F(HostInput, ControllerEventsFeedTheKitsExtendedProfile)
{
    GameControllerKit::Controller* controller = GameControllerKit::Connect(true);
    m_Input.AttachController(42, controller);
    int pauses = 0;
    controller->SetControllerPausedHandler([&](GameControllerKit::Controller&) { ++pauses; });
    // The instance can be chosen so that one call can pose as a controller that was not attached.
    auto axis = [&](uint8_t which, int16_t value, int32_t instance = 42)
    {
        SDL_Event event{};
        event.type = SDL_CONTROLLERAXISMOTION;
        event.caxis.which = instance;
        event.caxis.axis = which;
        event.caxis.value = value;
        return Send(event);
    };
    auto button = [&](uint8_t which, bool down)
    {
        SDL_Event event{};
        event.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        event.cbutton.which = 42;
        event.cbutton.button = which;
        return Send(event);
    };
    EXPECT_TRUE(axis(SDL_CONTROLLER_AXIS_LEFTX, 32767));
    // The negative end is one step longer than the positive one, 32768 against 32767, yet it must
    // give exactly 1.0 after the sign is turned.
    EXPECT_TRUE(axis(SDL_CONTROLLER_AXIS_LEFTY, -32768));
    EXPECT_TRUE(axis(SDL_CONTROLLER_AXIS_RIGHTY, 16384));
    // 16000 of 32767 is about 0.49 and must not count as pressed; 17000 is about 0.52 and must.
    EXPECT_TRUE(axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 16000));
    EXPECT_TRUE(axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 17000));
    EXPECT_TRUE(axis(SDL_CONTROLLER_AXIS_RIGHTX, 32767, 43)) << "an unknown controller's events are dropped";
    EXPECT_TRUE(button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true));
    EXPECT_TRUE(button(SDL_CONTROLLER_BUTTON_DPAD_UP, true));
    EXPECT_TRUE(button(SDL_CONTROLLER_BUTTON_Y, true));
    EXPECT_TRUE(button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true));
    EXPECT_TRUE(button(SDL_CONTROLLER_BUTTON_START, true));
    EXPECT_TRUE(button(SDL_CONTROLLER_BUTTON_START, false));
    EXPECT_TRUE(button(SDL_CONTROLLER_BUTTON_DPAD_UP, false));

    // A reference, not a copy, so the checks after the later button events see the new state
    // through it.
    const GameControllerKit::ExtendedGamepad& pad = *controller->GetExtendedGamepad();
    EXPECT_FLOAT_EQ(pad.leftThumbstick.x, 1.0f);
    EXPECT_FLOAT_EQ(pad.leftThumbstick.y, 1.0f) << "the library's y points down";
    EXPECT_NEAR(pad.rightThumbstick.y, -0.5f, 1e-4f);
    EXPECT_EQ(pad.rightThumbstick.x, 0.0f);
    EXPECT_FALSE(pad.leftTrigger.pressed) << "below half travel";
    EXPECT_GT(pad.leftTrigger.value, 0.0f);
    EXPECT_TRUE(pad.rightTrigger.pressed);
    // Left is still held, which gives x = -1. Up was pressed and released again, so y is back at
    // 0.
    EXPECT_EQ(pad.dpad.x, -1.0f);
    EXPECT_EQ(pad.dpad.y, 0.0f);
    EXPECT_TRUE(pad.dpad.left.pressed);
    EXPECT_FALSE(pad.dpad.up.pressed);
    EXPECT_TRUE(pad.buttonY.pressed);
    EXPECT_TRUE(pad.rightShoulder.pressed);
    EXPECT_EQ(pauses, 1) << "Start pauses once per press";
    // Left is let go before right goes down, so that x shows the right button alone.
    EXPECT_TRUE(button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false));
    EXPECT_TRUE(button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true));
    EXPECT_TRUE(button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true));
    EXPECT_EQ(pad.dpad.x, 1.0f);
    EXPECT_EQ(pad.dpad.y, -1.0f);

    SDL_Event removed{};
    removed.type = SDL_CONTROLLERDEVICEREMOVED;
    // In a removal event, which is the instance id, the same number that AttachController was
    // given, and not a device index.
    removed.cdevice.which = 42;
    EXPECT_TRUE(Send(removed));
    EXPECT_TRUE(GameControllerKit::Controllers().empty());
}
}  // namespace

namespace
{
// One record for the three kinds of call, so that their order can be compared too. A move fills
// all four numbers, a button its number and state in a and b, a scroll its two distances; the rest
// stay 0.
struct MouseCall
{
    char kind;  // 'm'oved, 'b'utton, 's'crolled
    float a, b, c, d;
};
// SetUp does not empty this one, so the test that uses it does so itself.
std::vector<MouseCall> s_MouseCalls;
const Host::HostInput::MouseReceiver kRecordingMouse = {
    [](float x, float y, float dx, float dy) {
        s_MouseCalls.push_back(MouseCall{'m', x, y, dx, dy});
    },
    [](int button, int down) {
        s_MouseCalls.push_back(MouseCall{'b', (float)button, (float)down, 0, 0});
    },
    [](float dx, float dy) {
        s_MouseCalls.push_back(MouseCall{'s', dx, dy, 0, 0});
    }};
}  // namespace

// Goes through a free pointer, a held pointer and no desktop mouse in turn. While the pointer is
// free the left button makes touches and no mouse call; while it is held the button makes mouse
// calls and no touches.
TEST_F(HostInput, OnADesktopTheMouseIsTheEnginesMouseAndAHeldPointerMakesNoTouches)
{
    s_MouseCalls.clear();
    m_Input.SetDesktopMouse(&kRecordingMouse);
    // Built by hand because the Mouse helper leaves the relative motion at 0.
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 320;
    motion.motion.y = 240;
    motion.motion.xrel = 64;
    motion.motion.yrel = -96;
    EXPECT_TRUE(Send(motion));
    EXPECT_TRUE(Mouse(SDL_MOUSEBUTTONDOWN, 50, 50, 0, SDL_BUTTON_RIGHT)) << "the right button is taken now";
    EXPECT_TRUE(Mouse(SDL_MOUSEBUTTONUP, 50, 50, 0, SDL_BUTTON_RIGHT));
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -1;
    EXPECT_TRUE(Send(wheel));
    // Free pointer: the left button still clicks as the menus' finger.
    EXPECT_TRUE(Mouse(SDL_MOUSEBUTTONDOWN, 100, 200));
    EXPECT_TRUE(Mouse(SDL_MOUSEBUTTONUP, 100, 200));
    EXPECT_EQ(s_SeenTouches.size(), 2u);
    // A held pointer: the left button down as a touch is let go, and then
    // the button is the mouse's own.
    EXPECT_TRUE(Mouse(SDL_MOUSEBUTTONDOWN, 100, 200));
    // The left button is down as a touch at this point. Holding the pointer has to cancel that
    // touch, the fourth record, since its release will go to the mouse and could not end it.
    m_Input.SetPointerHeld(true);
    EXPECT_TRUE(m_Input.IsPointerHeld());
    ASSERT_EQ(s_SeenTouches.size(), 4u);
    EXPECT_EQ(s_SeenTouches[3].phase, TouchKit::kTouchCancelled);
    EXPECT_TRUE(Mouse(SDL_MOUSEBUTTONUP, 100, 200));
    EXPECT_TRUE(Mouse(SDL_MOUSEBUTTONDOWN, 100, 200));
    EXPECT_TRUE(Mouse(SDL_MOUSEMOTION, 110, 200));
    EXPECT_EQ(s_SeenTouches.size(), 4u) << "no touch while the pointer is held";

    // Positions and motion are fractions of the window: 320 / 640 = 0.5, 240 / 960 = 0.25, 64 /
    // 640 = 0.1 and -96 / 960 = -0.1. Button 1 is the right one, 0 the left. The left button's
    // first row is a release, because its press was still a touch.
    const MouseCall expected[] = {{'m', 0.5f, 0.25f, 0.1f, -0.1f},
                                  {'b', 1, 1, 0, 0},
                                  {'b', 1, 0, 0, 0},
                                  {'s', 0, -1, 0, 0},
                                  {'b', 0, 0, 0, 0},
                                  {'b', 0, 1, 0, 0},
                                  {'m', 110.0f / 640, 200.0f / 960, 0, 0}};
    ASSERT_EQ(s_MouseCalls.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        EXPECT_EQ(s_MouseCalls[i].kind, expected[i].kind) << i;
        EXPECT_FLOAT_EQ(s_MouseCalls[i].a, expected[i].a) << i;
        EXPECT_FLOAT_EQ(s_MouseCalls[i].b, expected[i].b) << i;
        EXPECT_FLOAT_EQ(s_MouseCalls[i].c, expected[i].c) << i;
        EXPECT_FLOAT_EQ(s_MouseCalls[i].d, expected[i].d) << i;
    }

    // Without the desktop mouse the pointer is only a finger again.
    m_Input.SetDesktopMouse(nullptr);
    EXPECT_FALSE(m_Input.IsPointerHeld());
    EXPECT_FALSE(Mouse(SDL_MOUSEBUTTONDOWN, 50, 50, 0, SDL_BUTTON_RIGHT));
}
