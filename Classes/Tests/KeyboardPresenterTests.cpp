/*
 * Plays both ends of the shell's text input: tests ask for the keyboard through the engine's
 * VantuKeyboard calls, then type, submit, cancel or move it through KeyboardKit as a user would. A
 * show is only queued by the call, and VantuRunNextLoopTurnWork brings it up, so the bar, field
 * and editor are checked after that turn. Results are read back from the engine's calls and from
 * the presenter's own views. The presenter, the keyboard, the touch table and the device caches
 * are shared by the process, so the fixture resets them around each test.
 */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/InputScriptDriver.h"
#include "Classes/KeyboardPresenter.h"
#include "Classes/ShellState.h"
#include "Platform/Device/DeviceInfo.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Host/HostInput.h"
#include "Platform/Keyboard/Keyboard.h"
#include "Platform/Touch/PlatformTouch.h"
#include "Runtime/Player/TouchInput.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
// Kept at file scope because the assertion handler is a plain function that gets nothing but the
// text. SetUp empties it, so the sizes a test checks count that test's assertions alone.
std::vector<std::string> s_KeyboardAssertions;
void RecordKeyboardAssertion(const char* description)
{
    s_KeyboardAssertions.push_back(description);
}

// Answers for the display module, so the density can be chosen by a test. Code that reads the
// density through the cached device info sees a change only after ResetDeviceInfoCaches.
class PresenterDisplay : public IDeviceDisplay
{
public:
    bool GetWindowDPI(float& value) override
    {
        value = dpi;
        return true;
    }
    void GetScreenSize(int& width, int& height) override
    {
        width = 320;
        height = 480;
    }
    int GetTargetResolution() override { return 0; }
    // Below the 300 limit, so a test that leaves it alone gets the taller, 100 point editor for
    // multi-line input.
    float dpi = 160.0f;
};

// A 320 x 480 point main view with the system keyboard over it, and the
// presenter made at launch.
class ClassesKeyboard : public testing::Test
{
protected:
    void SetUp() override
    {
        s_KeyboardAssertions.clear();
        KeyboardKit::SetAssertionHandler(RecordKeyboardAssertion);
        KeyboardKit::ResetKeyboard();
        // m_DisplayScope is a member and so is already in place here. Dropping the caches now
        // makes the next density read come from m_Display and not from an earlier test.
        ResetDeviceInfoCaches();
        // The keyboard is placed against the bottom edge of this frame, so it is set before the
        // view is handed on: 480 - 216 puts the keyboard's top at 264.
        m_Main.SetFrame(ViewKit::Rect{0.0, 0.0, 320.0, 480.0});
        TouchKit::SetMainView(&m_Main);
        KeyboardKit::AttachToView(&m_Main);
        TouchTableReset();
        VantuRegisterKeyboardPresenter(true);
    }
    void TearDown() override
    {
        VantuRegisterKeyboardPresenter(false);
        KeyboardPresenter::Destroy();
        // Runs whatever a test left queued while the view is still attached. Otherwise a leftover
        // show would come up in the next test's first turn.
        VantuRunNextLoopTurnWork();
        // m_Main dies with the fixture right after TearDown, so both kits must drop their pointers
        // to it here.
        KeyboardKit::AttachToView(nullptr);
        TouchKit::SetMainView(nullptr);
        KeyboardKit::SetAssertionHandler(nullptr);
        KeyboardKit::ResetKeyboard();
        TouchInputCleanup();
        ResetDeviceInfoCaches();
    }
    // The engine's show, then the shell's next main-loop turn.
    KeyboardPresenter& ShowAndRun(unsigned type, bool multiline, const char* text)
    {
        // The cast keeps the bits, so a test can name a type as unsigned while the engine's call
        // takes an int.
        VantuKeyboardShow((int)type, false, multiline, false, false, text, "Name");
        VantuRunNextLoopTurnWork();
        // The show call has already made the presenter, so the pointer is not null here. The
        // reference holds until TearDown destroys the presenter.
        return *KeyboardPresenter::Instance();
    }

    ViewKit::View m_Main;
    PresenterDisplay m_Display;
    // Declared after m_Display because it holds that object's address. Members are destroyed in
    // reverse, so the module is taken out before the display goes away.
    ScopedModuleInterface<IDeviceDisplay> m_DisplayScope{&m_Display};
};

TEST_F(ClassesKeyboard, AnswersBeforeTheKeyboardExistsAndOneInstanceOnly)
{
    EXPECT_FALSE(KeyboardPresenter::Exists());
    EXPECT_FALSE(VantuKeyboardIsActive());
    EXPECT_FALSE(VantuKeyboardIsDone());
    EXPECT_FALSE(VantuKeyboardWasCanceled());
    // Hide must cope with there being no presenter. The engine may call it at any time, and it
    // must not build a keyboard just to put it away.
    VantuKeyboardHide();
    EXPECT_FALSE(KeyboardPresenter::Exists()) << "hide creates nothing";

    KeyboardPresenter::Initialize();
    ASSERT_TRUE(KeyboardPresenter::Exists());
    KeyboardPresenter* first = KeyboardPresenter::Instance();
    // The second call reports an assertion but leaves the first presenter in place, so pointers
    // taken earlier stay good.
    KeyboardPresenter::Initialize();
    EXPECT_EQ(KeyboardPresenter::Instance(), first) << "a late Initialize creates nothing";
    ASSERT_EQ(s_KeyboardAssertions.size(), 1u);
    EXPECT_EQ(s_KeyboardAssertions[0], "[KeyboardPresenter Initialize] called after creating keyboard");
    {
        // Constructing one directly reports too. The block ends its life before the last check,
        // which shows that neither its constructor nor its destructor touched the registered
        // instance.
        KeyboardPresenter second;
        ASSERT_EQ(s_KeyboardAssertions.size(), 2u);
        EXPECT_EQ(s_KeyboardAssertions[1], "You can have only one instance of KeyboardPresenter");
    }
    EXPECT_EQ(KeyboardPresenter::Instance(), first);
}

TEST_F(ClassesKeyboard, ShowComesUpOnTheNextLoopTurnAndDoneAndReturnEndIt)
{
    VantuKeyboardShow(0, false, false, false, false, "Ann", "Name");
    KeyboardPresenter& keyboard = *KeyboardPresenter::Instance();
    // Active is already true while the show is only queued, so an engine that polls in the same
    // frame does not take the input for ended.
    EXPECT_TRUE(VantuKeyboardIsActive());
    EXPECT_FALSE(VantuKeyboardIsDone());
    EXPECT_EQ(m_Main.Subviews().size(), 0u) << "nothing shows inside the engine's frame";
    EXPECT_FALSE(KeyboardKit::IsKeyboardShown());
    // The return value says whether there was work to run: true for the queued show, then false
    // because running it emptied the queue.
    EXPECT_TRUE(VantuRunNextLoopTurnWork());
    EXPECT_FALSE(VantuRunNextLoopTurnWork()) << "the turn's work ran once";
    EXPECT_TRUE(KeyboardKit::IsKeyboardShown());
    EXPECT_TRUE(keyboard.GetTextField().IsFirstResponder());
    EXPECT_EQ(keyboard.GetTextField().Placeholder(), "Name");
    // The field is not a subview of the main view in single-line input. It rides in the bar as the
    // custom view of the first item, in front of the two buttons.
    ASSERT_EQ(m_Main.Subviews().size(), 1u);
    EXPECT_EQ(m_Main.Subviews()[0], &keyboard.GetToolbar());
    EXPECT_FALSE(keyboard.GetToolbar().IsHidden());
    ASSERT_EQ(keyboard.GetToolbar().Items().size(), 3u);
    EXPECT_EQ(keyboard.GetToolbar().Items()[0]->CustomView(), &keyboard.GetTextField());

    // The bar sits right above the keyboard, the field leaves room for the
    // buttons, and the area holds both.
    const ViewKit::Rect frame = KeyboardKit::KeyboardFrame();
    // The keyboard's top is at 264, the 48 point bar starts at 216, and the field gets 320 - 154 =
    // 166 points of the width.
    EXPECT_EQ(frame.y, 480.0 - 216.0);
    EXPECT_EQ(keyboard.GetToolbar().Frame().y, frame.y - 48.0);
    EXPECT_EQ(keyboard.GetToolbar().Frame().height, 48.0);
    EXPECT_EQ(keyboard.GetTextField().Frame().width, 320.0 - 154.0);
    const ViewKit::Rect area = keyboard.QueryArea();
    // The area runs from the bar's top at 216 down to the screen's bottom edge: 216 + 264 = 480.
    EXPECT_EQ(area.y, frame.y - 48.0);
    EXPECT_EQ(area.height, 216.0 + 48.0);

    KeyboardKit::TypeText(" Lee");
    EXPECT_STREQ(VantuKeyboardGetText(), "Ann Lee");
    KeyboardKit::Submit();
    EXPECT_TRUE(VantuKeyboardIsDone());
    EXPECT_FALSE(VantuKeyboardIsActive());
    EXPECT_FALSE(VantuKeyboardWasCanceled());
    EXPECT_FALSE(KeyboardKit::IsKeyboardShown());
    EXPECT_EQ(m_Main.Subviews().size(), 0u);
    // The text must outlive the views, since the engine reads it after it has seen done. The area,
    // though, drops to zero height at once.
    EXPECT_STREQ(VantuKeyboardGetText(), "Ann Lee");
    EXPECT_EQ(keyboard.QueryArea().height, 0.0);

    // Return in the single-line field ends it the same way.
    ShowAndRun(0, false, nullptr);
    EXPECT_STREQ(VantuKeyboardGetText(), "") << "a null text starts empty";
    KeyboardKit::TypeText("x");
    KeyboardKit::PressReturn();
    EXPECT_TRUE(VantuKeyboardIsDone());
    EXPECT_FALSE(VantuKeyboardIsActive());
    EXPECT_STREQ(VantuKeyboardGetText(), "x");
}

TEST_F(ClassesKeyboard, CancelGivesBackTheInitialTextWithDoneAndCanceled)
{
    ShowAndRun(0, false, "start");
    KeyboardKit::TypeText(" more");
    EXPECT_STREQ(VantuKeyboardGetText(), "start more");
    // Cancel sets done as well as canceled, so done alone does not tell the engine that the text
    // was accepted. What was typed is dropped in favour of the text given to show.
    KeyboardKit::Cancel();
    EXPECT_TRUE(VantuKeyboardIsDone());
    EXPECT_TRUE(VantuKeyboardWasCanceled());
    EXPECT_FALSE(VantuKeyboardIsActive());
    EXPECT_STREQ(VantuKeyboardGetText(), "start");

    // The next show clears both flags.
    ShowAndRun(0, false, "again");
    EXPECT_FALSE(VantuKeyboardIsDone());
    EXPECT_FALSE(VantuKeyboardWasCanceled());
    // A hide before the deferred show ran brings nothing up.
    VantuKeyboardHide();
    VantuKeyboardShow(0, false, false, false, false, "late", "");
    VantuKeyboardHide();
    VantuRunNextLoopTurnWork();
    EXPECT_FALSE(KeyboardKit::IsKeyboardShown());
    EXPECT_FALSE(VantuKeyboardIsActive());
    // Done is reported although the keyboard never appeared, so a caller that polls for the end of
    // its input is not left waiting.
    EXPECT_TRUE(VantuKeyboardIsDone());
}

TEST_F(ClassesKeyboard, MultiLineInputGetsAnEditorSizedByTheScreenDensity)
{
    // One density above the limit, one exactly on it and one below. The comparison is strict, so
    // 300 still gets the 100 point editor.
    for (float dpi : {326.0f, 300.0f, 163.0f})
    {
        m_Display.dpi = dpi;
        // The density changed since the last pass. Without this the presenter could size the
        // editor from the cached value.
        ResetDeviceInfoCaches();
        KeyboardPresenter& keyboard = ShowAndRun(0, true, "line");
        // The editor is a view of its own above the bar, not an item inside it, hence two subviews
        // here against one for single-line input.
        ASSERT_EQ(m_Main.Subviews().size(), 2u) << dpi;
        EXPECT_TRUE(keyboard.GetTextView().IsFirstResponder());
        EXPECT_EQ(keyboard.GetToolbar().Items().size(), 2u) << "Done and Cancel only";
        // With the keyboard's top at 264 the bar starts at 216. The editor ends there, so it
        // starts at 141 for 326 dpi and at 116 for the other two.
        const double height = dpi > 300.0f ? 75.0 : 100.0;
        const double top = 480.0 - 216.0;
        EXPECT_EQ(keyboard.GetToolbar().Frame().y, top - 48.0) << dpi;
        EXPECT_EQ(keyboard.GetTextView().Frame().height, height) << dpi;
        EXPECT_EQ(keyboard.GetTextView().Frame().y, top - 48.0 - height) << dpi;
        EXPECT_FALSE(keyboard.GetTextView().IsHidden());
        // Return is a newline here; Ctrl+Enter's Done ends the input.
        KeyboardKit::PressReturn();
        KeyboardKit::TypeText("two");
        EXPECT_TRUE(VantuKeyboardIsActive());
        EXPECT_STREQ(VantuKeyboardGetText(), "line\ntwo");
        KeyboardKit::Submit();
        EXPECT_TRUE(VantuKeyboardIsDone());
        EXPECT_EQ(m_Main.Subviews().size(), 0u);
    }
}

TEST_F(ClassesKeyboard, HideInputRequestsTakeEffectOnlyForKeyboardsWithAReturnKey)
{
    // Made before the keyboard exists: kept for the next show.
    VantuKeyboardSetInputHidden(true);
    struct HiddenCase
    {
        unsigned type;
        bool hidden;
    };
    // The request is made once and never repeated. Types 4 to 6 ignore it and keep the bar, yet 7
    // and 8 hide it again, so the request itself must survive a show that could not honour it.
    // InputHidden reports the effect, not the request.
    for (const HiddenCase& c : {HiddenCase{0, true},
                                {1, true},
                                {2, true},
                                {3, true},
                                {4, false},
                                {5, false},
                                {6, false},
                                {7, true},
                                {8, true}})
    {
        KeyboardPresenter& keyboard = ShowAndRun(c.type, false, "");
        EXPECT_EQ(keyboard.InputHidden(), c.hidden) << c.type;
        EXPECT_EQ(keyboard.GetToolbar().IsHidden(), c.hidden) << c.type;
        // With the bar hidden its Done button is out of reach, so the return key takes over that
        // part.
        EXPECT_EQ(keyboard.GetTextField().ReturnKeyType(),
                  c.hidden ? ViewKit::kReturnKeyDone : ViewKit::kReturnKeyDefault)
            << c.type;
        // Hidden, the area is the keyboard's alone.
        EXPECT_EQ(keyboard.QueryArea().height, c.hidden ? 216.0 : 216.0 + 48.0) << c.type;
        // Ends this pass's input, so that the next type starts from a fresh show.
        VantuKeyboardHide();
    }
    // A request while the keyboard is up applies at once.
    KeyboardPresenter& keyboard = ShowAndRun(0, false, "");
    VantuKeyboardSetInputHidden(false);
    EXPECT_FALSE(keyboard.GetToolbar().IsHidden());
    VantuKeyboardSetInputHidden(true);
    EXPECT_TRUE(keyboard.GetToolbar().IsHidden());
    EXPECT_TRUE(keyboard.GetTextField().IsHidden());
}

TEST_F(ClassesKeyboard, KeyboardTypesAndTraitsGoThroughBoundedTables)
{
    struct TypeCase
    {
        unsigned index;
        int64_t type;
    };
    // The index comes from the engine unchecked, and 0xffffffff is what -1 becomes as unsigned. It
    // must fall back to the default and not read outside the table.
    for (const TypeCase& c : {TypeCase{0, ViewKit::kKeyboardTypeDefault},
                              {1, ViewKit::kKeyboardTypeASCIICapable},
                              {4, ViewKit::kKeyboardTypeNumberPad},
                              {5, ViewKit::kKeyboardTypePhonePad},
                              {7, ViewKit::kKeyboardTypeEmailAddress},
                              {8, ViewKit::kKeyboardTypeDefault},
                              {9, ViewKit::kKeyboardTypeDefault},
                              {0xffffffffu, ViewKit::kKeyboardTypeDefault}})
        EXPECT_EQ(MakeKeyboardShowParam(c.index, 0, false, false, 0, "", "").keyboardType, c.type) << c.index;
    struct TraitCase
    {
        unsigned index;
        int64_t autocorrection, appearance;
    };
    // The same index goes into the autocorrection and the appearance slot, so each row checks both
    // tables. Only 1 selects something other than the default, and 2 and 1000 fall back.
    for (const TraitCase& c : {TraitCase{0, ViewKit::kAutocorrectionTypeDefault, ViewKit::kKeyboardAppearanceDefault},
                               {1, ViewKit::kAutocorrectionTypeNo, ViewKit::kKeyboardAppearanceAlert},
                               {2, ViewKit::kAutocorrectionTypeDefault, ViewKit::kKeyboardAppearanceDefault},
                               {1000, ViewKit::kAutocorrectionTypeDefault, ViewKit::kKeyboardAppearanceDefault}})
    {
        const KeyboardShowParam param = MakeKeyboardShowParam(0, c.index, false, false, c.index, "", "");
        EXPECT_EQ(param.autocorrectionType, c.autocorrection) << c.index;
        EXPECT_EQ(param.appearance, c.appearance) << c.index;
    }

    // The same conversions through the engine's call, with each flag but multi-line set, read from
    // the live field once the queued show has run.
    VantuKeyboardShow(6, true, false, true, true, "", "");
    VantuRunNextLoopTurnWork();
    const ViewKit::TextField& field = KeyboardPresenter::Instance()->GetTextField();
    EXPECT_EQ(field.KeyboardType(), ViewKit::kKeyboardTypeNamePhonePad);
    EXPECT_EQ(field.AutocorrectionType(), ViewKit::kAutocorrectionTypeNo);
    EXPECT_EQ(field.KeyboardAppearance(), ViewKit::kKeyboardAppearanceAlert);
    EXPECT_TRUE(field.SecureTextEntry());
}

TEST_F(ClassesKeyboard, AFrameChangeOffTheScreenHidesTheBarButEditingGoesOn)
{
    KeyboardPresenter& keyboard = ShowAndRun(0, false, "abc");
    ViewKit::Rect gone = KeyboardKit::KeyboardFrame();
    // 480 is the view's bottom edge, so at this position no part of the keyboard is left on the
    // screen.
    gone.y = 480.0;
    KeyboardKit::MoveKeyboard(gone);
    EXPECT_TRUE(keyboard.GetToolbar().IsHidden());
    EXPECT_TRUE(VantuKeyboardIsActive()) << "the field still has the focus";
    EXPECT_FALSE(VantuKeyboardIsDone());
    KeyboardKit::TypeText("d");
    EXPECT_STREQ(VantuKeyboardGetText(), "abcd");

    // Back on the screen, the bar returns above it.
    ViewKit::Rect back = gone;
    back.y = 300.0;
    KeyboardKit::MoveKeyboard(back);
    EXPECT_FALSE(keyboard.GetToolbar().IsHidden());
    EXPECT_EQ(keyboard.GetToolbar().Frame().y, 300.0 - 48.0);

    // A main view that grows takes the keyboard along its bottom edge.
    m_Main.SetFrame(ViewKit::Rect{0.0, 0.0, 480.0, 320.0});
    KeyboardKit::MainViewDidResize();
    // At this size the keyboard is 160 high, not 216, so the bar starts at 320 - 160 - 48 = 112.
    EXPECT_EQ(keyboard.GetToolbar().Frame().y, 320.0 - 160.0 - 48.0);
    EXPECT_EQ(keyboard.GetToolbar().Frame().width, 480.0);
}

TEST_F(ClassesKeyboard, ReorientationHidesTheBarAndBringsItBack)
{
    KeyboardPresenter::StartReorientation();
    KeyboardPresenter::FinishReorientation();
    EXPECT_FALSE(KeyboardPresenter::Exists()) << "without a keyboard nothing happens";

    KeyboardPresenter& keyboard = ShowAndRun(0, true, "text");
    KeyboardPresenter::StartReorientation();
    // Only the views are hidden between the two calls. The input stays active and never reads as
    // done, so the engine does not end it because the device was turned.
    EXPECT_TRUE(keyboard.GetToolbar().IsHidden());
    EXPECT_TRUE(keyboard.GetTextView().IsHidden());
    EXPECT_TRUE(VantuKeyboardIsActive());
    KeyboardPresenter::FinishReorientation();
    EXPECT_FALSE(keyboard.GetToolbar().IsHidden());
    EXPECT_FALSE(keyboard.GetTextView().IsHidden());
    EXPECT_TRUE(keyboard.GetTextView().IsFirstResponder());
    EXPECT_TRUE(KeyboardKit::IsKeyboardShown());
    EXPECT_TRUE(VantuKeyboardIsActive());
    EXPECT_FALSE(VantuKeyboardIsDone());
}

TEST_F(ClassesKeyboard, TouchesOnTheInputBarNeverReachTheGame)
{
    KeyboardPresenter& keyboard = ShowAndRun(0, false, "");
    const ViewKit::Rect bar = keyboard.GetToolbar().Frame();
    // Covers the whole path: SDL events go in here, the shell's delivery function gets the
    // batches, and GetTouchCount shows what reached the engine.
    Host::HostInput input(VantuDeliverTouchBatch);
    input.SetMainView(&m_Main);
    auto finger = [&](uint32_t type, int64_t id, float x, float y)
    {
        SDL_Event event{};
        event.type = type;
        event.tfinger.touchId = 1;
        event.tfinger.fingerId = id;
        // SDL gives finger positions as fractions of the window, so points are divided by the
        // view's size: x = 100 becomes 0.3125.
        event.tfinger.x = x / 320.0f;
        event.tfinger.y = y / 480.0f;
        EXPECT_TRUE(input.HandleEvent(event));
    };
    // The bar starts at 216, so this lands at y = 226, over the text field.
    finger(SDL_FINGERDOWN, 1, 100.0f, (float)(bar.y + 10.0));
    // Touches are counted per frame, so the step must run between the event and the check. Each
    // finger is lifted afterwards to keep it out of the next count.
    TouchFrameStep();
    EXPECT_EQ(GetTouchCount(), 0) << "the bar's touch is the bar's";
    finger(SDL_FINGERUP, 1, 100.0f, (float)(bar.y + 10.0));
    // Beside the field, on the bar itself.
    finger(SDL_FINGERDOWN, 3, 300.0f, (float)(bar.y + 40.0));
    TouchFrameStep();
    EXPECT_EQ(GetTouchCount(), 0);
    finger(SDL_FINGERUP, 3, 300.0f, (float)(bar.y + 40.0));
    finger(SDL_FINGERDOWN, 2, 100.0f, 50.0f);
    TouchFrameStep();
    EXPECT_EQ(GetTouchCount(), 1) << "above the bar the game has it";
    finger(SDL_FINGERUP, 2, 100.0f, 50.0f);
}
}  // namespace
