/*
 * Tests the script side of the immediate-mode GUI against the native state behind it. Mode picks
 * what the GUIProbe script does in OnGUI, Send dispatches an event to it and Seen fetches the
 * entries it recorded; Ask instead calls a GUIQueries method directly, outside a dispatch. Both
 * ways give back a string, its parts split by bars, which is compared whole, often followed by
 * checks of GetGUIState, the event queue or a style's native record.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/Mono/Serialization/NativeBackedWrappers.h"
#include "Runtime/Mono/Tests/ScriptWorldFixture.h"
#include "Runtime/Startup/IScreenSize.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
// The points 20, 20 and 300, 300 both lie on this screen, so a miss comes from a control's
// rectangle and not from the screen's edge.
class SmallScreen : public IScreenSize
{
public:
    void GetScreenSize(int& width, int& height) override
    {
        width = 640;
        height = 480;
    }
};

// Modifiers, key code and delta keep InputEvent's defaults; a test that needs them sets them on
// the result.
InputEvent MakeEvent(EventType type, float x, float y, uint16_t character = 0)
{
    InputEvent event;
    event.m_Type = type;
    event.m_MousePosition = Vector2f(x, y);
    event.m_Character = character;
    return event;
}

class IMGUIScriptBindings : public ScriptWorldTest
{
protected:
    void SetUp() override
    {
        ScriptWorldTest::SetUp();
        CreateGUIManager();
        GetInputEventQueue().Clear();
    }
    void TearDown() override
    {
        GetInputEventQueue().Clear();
        // Calls into script, so it has to run before the base class takes the script world down.
        // The manager goes last and is still there while the world is torn down.
        Mode("");
        ScriptWorldTest::TearDown();
        DestroyGUIManager();
    }

    ScriptBehaviour* AddProbe()
    {
        ScriptBehaviour* probe = AddScript(*MakeGameObject("Probe"), "GUIProbe");
        // One OnGUI call per event: no layout pass.
        if (probe != nullptr)
            probe->SetUseGUILayout(false);
        Take();
        return probe;
    }
    static void Mode(const char* mode)
    {
        ScriptingInvocation call(FixtureMethod("GUIProbe", "SetMode"));
        call.arguments.AddString(mode);
        call.InvokeNoOut();
    }
    // Empties the record as it reads, so the next call gives just what came since.
    static std::string Seen()
    {
        ScriptingInvocation call(FixtureMethod("GUIProbe", "Take"));
        ScriptingException* exception = nullptr;
        return ScriptingStringToUTF8(call.Invoke(&exception));
    }
    // The event handed to the probes' OnGUI, as the queue pass hands it; the
    // type the pass ends with (12 when a control used it).
    static int Send(const InputEvent& event)
    {
        InputEvent sent = event;
        // Input runs front to back, a repaint back to front. The dispatch changes the type in
        // place, hence the copy.
        GetGUIManager().DispatchEvent(sent, event.m_Type != kEventRepaint);
        return (int)sent.m_Type;
    }
    // The exception is not logged because it fails the test here, under the method's name. A query
    // that expects one has to catch it in script and return its text.
    std::string Ask(const char* method, std::initializer_list<ScriptingObject*> objects = {})
    {
        ScriptingInvocation call(FixtureMethod("GUIQueries", method));
        call.logException = false;
        for (ScriptingObject* object : objects)
            call.arguments.AddObject(object);
        ScriptingException* exception = nullptr;
        const std::string answer = ScriptingStringToUTF8(call.Invoke(&exception));
        EXPECT_EQ(exception, nullptr) << method;
        return answer;
    }
    ScriptingObject* NewStyle()
    {
        ScriptingInvocation call(FixtureMethod("GUIQueries", "NewStyle"));
        ScriptingException* exception = nullptr;
        return call.Invoke(&exception);
    }
    // Refers to the record the script object wraps, so native writes are seen by script and the
    // other way round. Valid while that object keeps its record.
    static GUIStyle& StyleRecord(ScriptingObject* style)
    {
        return *static_cast<GUIStyle*>(GetScriptWrapperValue(style));
    }

    SmallScreen m_Screen;
    // Declared after m_Screen, so it is destroyed first and the registered screen outlives its
    // registration.
    ScopedModuleInterface<IScreenSize> m_RegisteredScreen{&m_Screen};
};
}  // namespace

TEST_F(IMGUIScriptBindings, ControlIDsRepeatPassAfterPassAndAUsedEventGetsNone)
{
    ASSERT_NE(AddProbe(), nullptr);
    Mode("ids");
    // The expected ids are built from the counter's present value, as it need not start at a fixed
    // number.
    const int first = GetGUIState().GetEternal().nextControlID;
    const std::string ids =
        std::to_string(first) + " " + std::to_string(first + 1) + " " + std::to_string(first + 2) + " 1";
    Send(MakeEvent(kEventRepaint, 0, 0));
    Send(MakeEvent(kEventMouseMove, 0, 0));
    EXPECT_EQ(Seen(), ids + "|" + ids);
    // An event that is already used gets -1 for its ids and takes nothing from the counter. After
    // three passes the counter stands at first + 3, moved by the first pass alone.
    Send(MakeEvent(kEventUsed, 0, 0));
    EXPECT_EQ(Seen(), "-1 -1 -1 1");
    EXPECT_EQ(GetGUIState().GetEternal().nextControlID, first + 3);
    EXPECT_EQ(GetGUIState().m_GUIDepth, 0);
    // Without an owner every call takes the counter's next value.
    EXPECT_EQ(Ask("IdsWithoutOwner"), "1");
}

TEST_F(IMGUIScriptBindings, APendingNameWaitsForANonPassiveIdAndFocusFollowsIt)
{
    ASSERT_NE(AddProbe(), nullptr);
    Mode("names");
    Send(MakeEvent(kEventRepaint, 0, 0));
    EXPECT_EQ(Seen(), "True True 0");
}

TEST_F(IMGUIScriptBindings, EachOnGUICallStartsWithAFreshPassState)
{
    ASSERT_NE(AddProbe(), nullptr);
    Mode("pass state");
    Send(MakeEvent(kEventRepaint, 0, 0));
    Send(MakeEvent(kEventRepaint, 0, 0));
    const std::string fresh = "True 1 RGBA(1.000, 1.000, 1.000, 1.000)";
    EXPECT_EQ(Seen(), fresh + "|" + fresh);
}

TEST_F(IMGUIScriptBindings, AButtonClicksOnlyWhenReleasedOverItAndTakesSpaceWithTheKeyboard)
{
    ScriptBehaviour* probe = AddProbe();
    ASSERT_NE(probe, nullptr);
    Mode("button");
    // An entry holds the event's type after the control, whether it clicked and whether it is hot.
    // The press makes the button hot without a click; the release elsewhere inside it, at 25, 30,
    // clicks.
    EXPECT_EQ(Send(MakeEvent(kEventMouseDown, 20, 20)), 12);
    EXPECT_EQ(Send(MakeEvent(kEventMouseUp, 25, 30)), 12);
    EXPECT_EQ(Seen(), "Used False hot True|Used True hot False");
    EXPECT_EQ(GetGUIState().m_Changed, 1);

    Send(MakeEvent(kEventMouseDown, 20, 20));
    // The hot button uses this release too and lets go, but reports no click. m_Changed is back to
    // 0 although the click before had set it to 1.
    Send(MakeEvent(kEventMouseUp, 300, 300));
    EXPECT_EQ(Seen(), "Used False hot True|Used False hot False");
    EXPECT_EQ(GetGUIState().m_Changed, 0);

    // A release that no control holds, a move or a drag is not a click.
    EXPECT_EQ(Send(MakeEvent(kEventMouseUp, 20, 20)), kEventMouseUp);
    Send(MakeEvent(kEventMouseMove, 20, 20));
    Send(MakeEvent(kEventMouseDrag, 20, 20));
    EXPECT_EQ(Seen(), "MouseUp False hot False|MouseMove False hot False|MouseDrag False hot False");

    // The component keeps its control ids between passes; the single entry is the button's, and
    // the focus is put on it below.
    ControlIDList& ids = static_cast<ObjectGUIState*>(probe->GetObjectGUIState())->ids;
    ASSERT_EQ(ids.Count(), 1u);
    // The manager keeps the keyboard focus between dispatches.
    GetGUIManager().GetKeyboardState().keyboardControl = ids[0].id;
    Send(MakeEvent(kEventKeyDown, 0, 0, 'x'));
    Send(MakeEvent(kEventKeyDown, 0, 0, ' '));
    EXPECT_EQ(Seen(), "KeyDown False hot False|Used True hot False");
}

TEST_F(IMGUIScriptBindings, ALabelShowsItsTooltipOnlyWhileTheMouseIsOverIt)
{
    ASSERT_NE(AddProbe(), nullptr);
    Mode("label");
    Send(MakeEvent(kEventRepaint, 300, 300));
    EXPECT_EQ(GetGUIState().m_MouseTooltip, "");
    // The mouse is over the label, but a press does not fill in the tooltip; the repaint at the
    // same point does.
    Send(MakeEvent(kEventMouseDown, 20, 20));
    EXPECT_EQ(GetGUIState().m_MouseTooltip, "");
    Send(MakeEvent(kEventRepaint, 20, 20));
    EXPECT_EQ(GetGUIState().m_MouseTooltip, "Who you are");
}

TEST_F(IMGUIScriptBindings, AToggleFlipsOnAClickAndDrawsItsValue)
{
    ASSERT_NE(AddProbe(), nullptr);
    Mode("toggle");
    Send(MakeEvent(kEventMouseDown, 20, 20));
    Send(MakeEvent(kEventMouseUp, 20, 20));
    Send(MakeEvent(kEventRepaint, 20, 20));
    Send(MakeEvent(kEventMouseDown, 20, 20));
    Send(MakeEvent(kEventMouseUp, 20, 20));
    // The value flips on the release, not on the press: False at the first press, True from its
    // release through the repaint and the second press, False after the second release.
    EXPECT_EQ(Seen(), "Used False|Used True|Repaint True|Used True|Used False");
    // The repaint over the control drew its hover look, which counts as the mouse used.
    EXPECT_EQ(GetGUIState().m_GUIDepth, 0);
}

TEST_F(IMGUIScriptBindings, QueuedEventsAreCopiedOutWholeAndReadThroughTheFilters)
{
    InputEvent press = MakeEvent(kEventMouseDown, 20, 30);
    press.m_Delta = Vector2f(0, -2);
    press.m_Modifiers = kModifierShift | kModifierControl;
    // The key code and the character 'a' are the same number, so the expected entry reads 97 97.
    InputEvent key = MakeEvent(kEventKeyDown, 0, 0, 'a');
    key.m_KeyCode = 97;
    key.SetCommandName("Copy");
    GetInputEventQueue().Push(press);
    GetInputEventQueue().Push(key);
    GetInputEventQueue().Push(MakeEvent(kEventRepaint, 1, 2));
    // The second value of an event's entry is its filtered type: Ignore for the press and the key,
    // Repaint for the repaint, while the types on either side stay as queued. The -2 is the
    // delta's y.
    EXPECT_EQ(Ask("Events"),
              "Ignore|MouseDown Ignore MouseDown 20,30 -2 Shift, Control 0 0 []|"
              "KeyDown Ignore KeyDown 0,0 0 None 97 97 [Copy]|Repaint Repaint Repaint 1,2 0 None 0 0 []|"
              "Used False|NullReferenceException: GetRef|NullReferenceException: GetRef");
    EXPECT_EQ(GetInputEventQueue().Count(), 0u);
}

TEST_F(IMGUIScriptBindings, TheClipStackRefusesBadPopsAndMatricesAndFiltersTheMouseByItsTop)
{
    ASSERT_NE(AddProbe(), nullptr);
    Mode("clip");
    LogEntryRecorder log;
    Send(MakeEvent(kEventMouseDown, 20, 20));
    // The refused calls log errors and do not end the pass, so the probe's entry is still
    // complete.
    EXPECT_EQ(Seen(), "Ignore Ignore|MouseDown Ignore|MouseDown|2 1");
    EXPECT_TRUE(LogContains(log, "Invalid GUIClip stack popping", kLogModeError)) << log.Describe();
    EXPECT_TRUE(LogContains(log,
                            "Ignoring invalid matrix assigned to GUI.matrix - the matrix needs to be invertible. "
                            "Did you scale by 0 on Z-axis?",
                            kLogModeError))
        << log.Describe();

    // A recorder of its own, so the popping error logged above cannot satisfy the same check
    // below.
    LogEntryRecorder outside;
    EXPECT_EQ(Ask("ClipOutsideOnGUI"), "done");
    EXPECT_TRUE(LogContains(outside, "GUIClip pushing empty stack not allowed.", kLogModeError)) << outside.Describe();
    EXPECT_TRUE(LogContains(outside, "Invalid GUIClip stack popping", kLogModeError)) << outside.Describe();
}

TEST_F(IMGUIScriptBindings, StateObjectsAreKeptPerControlUntilAnotherClassIsAskedFor)
{
    EXPECT_EQ(Ask("StateObjects"), "True List`1 True False 0");
}

TEST_F(IMGUIScriptBindings, ANewStyleHasItsDefaultsAndIndicesOutsideItsRecordAreRefused)
{
    ScriptingObject* style = NewStyle();
    ASSERT_NE(style, nullptr);
    GUIStyle& record = StyleRecord(style);
    // The refused indices lie just outside each range on both sides: -1 and 8 for the eight
    // states, -1 and 4 for the four offsets.
    EXPECT_EQ(Ask("StyleValues", {style}),
              "[] True False False ImageLeft 0|Panel 5 9 12,14,95,41 True|"
              "ArgumentException: Style state index -1 is outside 0 to 7|"
              "ArgumentException: Style state index 8 is outside 0 to 7|"
              "ArgumentException: Rect offset index -1 is outside 0 to 3|"
              "ArgumentException: Rect offset index 4 is outside 0 to 3");
    // Read from the native record, so a value that stayed in the script object would fail here.
    EXPECT_EQ(record.m_Name, "Panel");
    EXPECT_EQ(record.m_StretchHeight, 1);
    EXPECT_EQ(record.m_FontSize, 14);
    EXPECT_EQ(record.m_Alignment, 4);
    EXPECT_EQ(record.m_Normal.m_TextColor.g, 0.25f);
    EXPECT_EQ(record.m_OnFocused.m_TextColor.g, 1.0f);
    // The other states keep a new state's colour.
    EXPECT_EQ(record.m_Hover.m_TextColor.r, 0.0f);
    EXPECT_EQ(record.m_Hover.m_TextColor.a, 1.0f);
    EXPECT_EQ(record.m_Padding.m_Left, 2);
    EXPECT_EQ(record.m_Padding.m_Bottom, 5);
    // The padding was written and the margin was not; values stored in the wrong offset would show
    // here.
    EXPECT_EQ(record.m_Margin.m_Left, 0);
}

TEST_F(IMGUIScriptBindings, MeasurementsAddPaddingAndAFixedHeightWins)
{
    ScriptingObject* style = NewStyle();
    ASSERT_NE(style, nullptr);
    GUIStyle& record = StyleRecord(style);
    // Left, right, top, bottom: with a line height of 0 the height is 4 + 5 = 9 and the width 2 +
    // 3 = 5.
    record.m_Padding = RectOffset{2, 3, 4, 5};
    LogEntryRecorder log;
    // No text module here: the widths are written as 0 and the cursor has no
    // text mesh to sit in.
    EXPECT_EQ(Ask("Measures", {style}), "9 9 5,9 0,0 0,0 0 9");
    EXPECT_TRUE(LogContains(log, "GUIContent is null. Use GUIContent.none.", kLogModeWarning)) << log.Describe();
    record.m_FixedHeight = 20.0f;
    record.m_FixedWidth = 40.0f;
    // The fixed height replaces the padded one, giving 20 and not 20 + 9, and the fixed width
    // serves as both the smallest and the largest width.
    EXPECT_EQ(Ask("Measures", {style}), "20 20 40,20 40,40 0,0 0 20");
}

TEST_F(IMGUIScriptBindings, HandlesWithoutARecordThrowAndGizmosDoNothing)
{
    // The script catches both exceptions and returns their text, so Ask's own check for none still
    // holds.
    EXPECT_EQ(Ask("Handles"), "0 0|NullReferenceException: GetRef|NullReferenceException: GetRef");
}

TEST_F(IMGUIScriptBindings, AFreedCurrentEventLeavesTheStateOnItsOwnEvent)
{
    // A cleanup on the main thread frees the record at once.
    EXPECT_EQ(Ask("CurrentEventLetGo"), "True");
    // The state must not go on pointing at the freed record; it falls back to its private event,
    // whose type is Ignore.
    EXPECT_TRUE(GetGUIState().IsPrivateEventCurrent());
    EXPECT_EQ(GetGUIState().GetCurrentEvent().m_Type, kEventIgnore);
}

TEST_F(IMGUIScriptBindings, TheCopyBufferIsTheEnginesText)
{
    EXPECT_EQ(Ask("CopyBuffer"), "copied text");
}

TEST_F(IMGUIScriptBindings, CollectedHandlesHandTheirRecordsToTheMainThread)
{
    EXPECT_EQ(Ask("DropHandles"), "dropped");
    // What the finaliser thread queued is freed here, once.
    ProcessReleasedScriptWrapperValues();
    // No expectation follows: a record the first call left queued would be freed twice, which
    // shows as a crash or in a memory checker and not as a failed comparison.
    ProcessReleasedScriptWrapperValues();
}
