/*
 * Exercises GUIState: how it filters event types, hands out control ids, names controls and keeps
 * its clip stack, and what a repaint loads into the graphics device. A pass makes an event
 * current, begins the clip stack, then begins the state with a ControlIDList, and each test works
 * between that and the matching end. State, list and event are fixture members, so ids and names
 * carry over from one pass to the next within a test. Most expectations sit in case tables whose
 * rows are replayed as whole passes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mono/Tests/ScriptWorldFixture.h"
#include "Runtime/Startup/IScreenSize.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
InputEvent EventAt(EventType type, float x, float y)
{
    InputEvent event;
    event.m_Type = type;
    event.m_MousePosition = Vector2f(x, y);
    return event;
}

// A pass of an owner with a 100 x 100 screen; the mouse inside or outside a
// clip at (50, 50, 10, 10).
class IMGUIGUIStateFilters : public testing::Test
{
protected:
    // The event is copied into a member before its address goes to the state, since the caller
    // passes a temporary that is gone once Begin returns.
    void Begin(const InputEvent& event, bool mouseInClip)
    {
        m_Event = event;
        m_State.SetCurrentEvent(&m_Event);
        m_State.m_Clip.BeginOnGUI(m_Event);
        m_State.BeginOnGUI(&m_IDs);
        // The tests put the mouse at (20, 20), while this clip spans 50 to 60 on both axes.
        // Without the push the root stays the top clip.
        if (!mouseInClip)
            m_State.m_Clip.Push(m_Event, Rectf{50, 50, 10, 10}, Vector2f(0, 0), Vector2f(0, 0), false);
    }

    GUIState m_State;
    ControlIDList m_IDs;
    InputEvent m_Event;
};
}  // namespace

TEST_F(IMGUIGUIStateFilters, EventTypesReadThroughTheEnabledFlagTheClipAndTheHotControl)
{
    struct Case
    {
        EventType type;
        bool enabled;
        bool inClip;
        // 0 means that no control is hot, and likewise for keyboard below.
        int hot;
        int keyboard;
        int forNoControl;  // type
        int forHot;        // GetTypeForControl(hot)
        int forKeyboard;   // GetTypeForControl(keyboard)
    };
    // What a filtered event reads as.
    const int I = kEventIgnore;
    // Repaint, layout and used pass even when the GUI is disabled, while a mouse down or key down
    // then reads as ignored. Where 3 is hot and 4 has the keyboard, a mouse drag outside the clip
    // passes for GetEventType and for 3, but is ignored for 4, because another control holds the
    // mouse.
    const Case cases[] = {
        {kEventMouseDown, false, true, 0, 0, I, I, I},
        {kEventRepaint, false, true, 0, 0, kEventRepaint, kEventRepaint, kEventRepaint},
        {kEventLayout, false, false, 3, 0, kEventLayout, kEventLayout, kEventLayout},
        {kEventUsed, false, true, 0, 0, kEventUsed, kEventUsed, kEventUsed},
        {kEventKeyDown, false, true, 3, 4, I, I, I},
        {kEventMouseDown, true, true, 0, 0, kEventMouseDown, kEventMouseDown, kEventMouseDown},
        {kEventMouseDown, true, false, 0, 0, I, I, I},
        {kEventMouseUp, true, false, 0, 0, I, I, I},
        {kEventDragPerform, true, false, 0, 0, I, I, I},
        {kEventContextClick, true, false, 0, 0, I, I, I},
        {kEventMouseMove, true, false, 0, 0, kEventMouseMove, kEventMouseMove, kEventMouseMove},
        {kEventKeyDown, true, false, 0, 0, kEventKeyDown, kEventKeyDown, kEventKeyDown},
        // A held control keeps the mouse outside the clip; the keyboard's control keeps keys.
        {kEventMouseUp, true, false, 3, 4, I, kEventMouseUp, I},
        {kEventMouseDrag, true, false, 3, 4, kEventMouseDrag, kEventMouseDrag, I},
        {kEventKeyDown, true, false, 3, 4, kEventKeyDown, kEventKeyDown, kEventKeyDown},
        {kEventScrollWheel, true, false, 3, 4, kEventScrollWheel, kEventScrollWheel, kEventScrollWheel},
        {kEventKeyUp, true, true, 3, 4, kEventKeyUp, kEventKeyUp, kEventKeyUp},
        {kEventDragUpdated, true, false, 3, 4, I, kEventDragUpdated, kEventDragUpdated},
    };
    for (const Case& test : cases)
    {
        Begin(EventAt(test.type, 20, 20), test.inClip);
        // The filters read these three values at the time of the query, so setting them after
        // Begin is enough.
        m_State.m_Enabled = test.enabled;
        m_State.GetEternal().hotControl = test.hot;
        m_State.m_KeyboardControl = test.keyboard;
        // An id that no row uses as hot or keyboard control; where a row has none, the query is
        // made for this ordinary control instead.
        const int other = 99;
        EXPECT_EQ(m_State.GetEventType(m_Event), test.forNoControl) << test.type << " " << test.enabled;
        EXPECT_EQ(m_State.GetEventTypeForControl(m_Event, test.hot == 0 ? other : test.hot), test.forHot)
            << test.type << " " << test.enabled << " " << test.inClip;
        EXPECT_EQ(m_State.GetEventTypeForControl(m_Event, test.keyboard == 0 ? other : test.keyboard), test.forKeyboard)
            << test.type << " " << test.enabled << " " << test.inClip;
        m_State.EndOnGUI();
        // Drops the root and the clip that Begin may have pushed, so no pop has to match it and
        // the next row starts with an empty stack.
        m_State.m_Clip.Clear();
    }
}

namespace
{
// A script pass on a GUI state of its own, with the event current.
class IMGUIGUIStatePass : public testing::Test
{
protected:
    void SetUp() override { m_State.SetCurrentEvent(&m_Event); }
    // Members are destroyed in reverse order, m_Event before m_State, so the state's pointer to
    // the event is cleared while both still exist.
    void TearDown() override { m_State.SetCurrentEvent(nullptr); }
    // The event must be filled in before the begin calls: the clip stack takes the mouse from it,
    // and the ids handed out during the pass depend on its type.
    void Begin(EventType type, Vector2f mouse = Vector2f(0, 0))
    {
        m_Event.m_Type = type;
        m_Event.m_MousePosition = mouse;
        m_State.m_Clip.BeginOnGUI(m_Event);
        m_State.BeginOnGUI(&m_IDs);
    }
    // Ends in the opposite order to Begin. Between them the two calls report an unbalanced clip
    // stack, give the event its absolute mouse position back and zero its delta.
    void End()
    {
        m_State.EndOnGUI();
        m_State.m_Clip.EndOnGUI(m_Event);
    }

    GUIState m_State;
    ControlIDList m_IDs;
    InputEvent m_Event;
};
}  // namespace

TEST_F(IMGUIGUIStatePass, ControlIdsRepeatAcrossAFramesEventsAndSkipAHintNotAskedFor)
{
    // The layout pass fills the list. Hint 1 is asked for twice and gets two ids, so the order of
    // the calls counts as well as the hint.
    Begin(kEventLayout);
    const int a = m_State.GetControlID(1, kFocusNative);
    const int b = m_State.GetControlID(1, kFocusNative);
    const int c = m_State.GetControlID(2, kFocusKeyboard, Rectf{1, 2, 3, 4});
    End();
    EXPECT_NE(a, b);
    Begin(kEventMouseDown);
    EXPECT_EQ(m_State.GetControlID(1, kFocusNative), a);
    EXPECT_EQ(m_State.GetControlID(1, kFocusNative), b);
    // The rectangle given in the layout pass takes no part in the match: the same id comes back
    // without one.
    EXPECT_EQ(m_State.GetControlID(2, kFocusKeyboard), c);
    End();
    // Only the last hint: the search from the cursor passes the others.
    Begin(kEventRepaint);
    EXPECT_EQ(m_State.GetControlID(2, kFocusKeyboard), c);
    End();
    // A used event gets -1 and takes nothing from the counter.
    const int next = m_State.GetEternal().nextControlID;
    Begin(kEventUsed);
    EXPECT_EQ(m_State.GetControlID(7, kFocusNative), -1);
    End();
    EXPECT_EQ(m_State.GetEternal().nextControlID, next);
    // Four passes have run and there are still three entries: repeated hints found theirs, and
    // hint 7 of the used event was never added.
    EXPECT_EQ(m_IDs.Count(), 3u);
    // Outside every pass ids come straight from the shared counter, which
    // outlives the state.
    EXPECT_EQ(m_State.GetControlID(1, kFocusNative), next);
    GUIState other;
    EXPECT_EQ(other.GetControlID(1, kFocusNative), next + 1);
    EXPECT_EQ(m_State.m_GUIDepth, 0);
}

TEST_F(IMGUIGUIStatePass, KeyPressesRecordTheTabNeighboursOfTheFocusedControl)
{
    // Hints 1..4; 2 is native, so it never counts for Tab.
    const FocusType focus[] = {kFocusKeyboard, kFocusNative, kFocusKeyboard, kFocusKeyboard};
    // This pass allots the four ids that the table below refers to; the key passes must get the
    // same ones back.
    Begin(kEventLayout);
    int ids[4];
    for (int i = 0; i < 4; ++i)
        ids[i] = m_State.GetControlID(i + 1, focus[i]);
    End();
    struct Case
    {
        int keyboard;
        bool enabled;
        int first, last, previous, next;
        bool found;
    };
    // The controls that count are ids[0], ids[2] and ids[3]. With ids[2] focused, the previous one
    // is ids[0] and the next ids[3]. With nothing focused, found stays false, previous ends as the
    // last control seen, ids[3], and next stays -1.
    const Case cases[] = {
        {ids[0], true, ids[0], ids[3], -1, ids[2], true}, {ids[2], true, ids[0], ids[3], ids[0], ids[3], true},
        {ids[3], true, ids[0], ids[3], ids[2], -1, true}, {0, true, ids[0], ids[3], ids[3], -1, false},
        {ids[0], false, -1, -1, -1, -1, false},
    };
    for (const Case& test : cases)
    {
        Begin(kEventKeyDown);
        m_State.m_KeyboardControl = test.keyboard;
        // While the GUI is disabled no control is recorded, so the fields keep the -1 and false
        // that the new pass gave them.
        m_State.m_Enabled = test.enabled;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(m_State.GetControlID(i + 1, focus[i]), ids[i]);
        EXPECT_EQ(m_IDs.GetFirst(), test.first) << test.keyboard;
        EXPECT_EQ(m_IDs.GetLast(), test.last) << test.keyboard;
        EXPECT_EQ(m_IDs.GetPrevious(), test.previous) << test.keyboard;
        EXPECT_EQ(m_IDs.GetNext(), test.next) << test.keyboard;
        EXPECT_EQ(m_IDs.GetFound(), test.found) << test.keyboard;
        End();
    }
    // Other events leave the fields as a new pass set them.
    Begin(kEventMouseDown);
    m_State.m_KeyboardControl = ids[0];
    // The focused control is asked for here as well, and in a key press it would have set both
    // first and found.
    m_State.GetControlID(1, kFocusKeyboard);
    EXPECT_EQ(m_IDs.GetFirst(), -1);
    EXPECT_FALSE(m_IDs.GetFound());
    End();
}

TEST_F(IMGUIGUIStatePass, NamedControlsMoveAnIdToItsNewNameAndAnUnknownNameClearsTheFocus)
{
    Begin(kEventLayout);
    // A pending name passes over the passive control and goes to the next id, here that of the
    // native one.
    m_State.SetNextControlName("first");
    const int passive = m_State.GetControlID(1, kFocusPassive);
    const int named = m_State.GetControlID(2, kFocusNative);
    End();
    ASSERT_NE(m_State.GetNamedControls(), nullptr);
    EXPECT_EQ(*m_State.GetNamedControls(), (GUINamedControls{{"first", named}}));
    EXPECT_NE(passive, named);
    Begin(kEventLayout);
    m_State.GetControlID(1, kFocusPassive);
    m_State.SetNextControlName("second");
    m_State.GetControlID(2, kFocusNative);
    // A name left pending ends with the pass.
    m_State.SetNextControlName("dropped");
    End();
    // One entry, not two: naming the control "second" removed "first", and "dropped" never met a
    // control.
    EXPECT_EQ(*m_State.GetNamedControls(), (GUINamedControls{{"second", named}}));
    m_State.FocusControl("second");
    EXPECT_EQ(m_State.m_KeyboardControl, named);
    // The name "first" no longer leads to an id, so the keyboard control falls from named to 0.
    m_State.FocusControl("first");
    EXPECT_EQ(m_State.m_KeyboardControl, 0);
    // Releasing detaches the map, and the state then reports none. The pointer must be put back,
    // or it would be lost when the test returns.
    GUINamedControls* map = m_State.ReleaseNamedControls();
    EXPECT_EQ(m_State.GetNamedControls(), nullptr);
    m_State.SetNamedControls(map);
}

TEST_F(IMGUIGUIStatePass, TheClipStackCutsOffsetsAndTranslatesTheMouse)
{
    struct Case
    {
        const char* name;
        Rectf outer;  // pushed into the root first (width 0: nothing)
        Rectf inner;
        Vector2f scroll;
        // With reset on, the clip's origin, (10, 20) in the last row, becomes the render offset.
        // Clip, scroll offset and mouse come out as in the first row, which differs only in this
        // flag.
        bool reset;
        Rectf clip;
        // What the entry stores, which differs from the scroll asked for when the left or top edge
        // is cut.
        Vector2f scrollOffset;
        Vector2f renderOffset;
        Vector2f mouse;  // the event's, for an absolute mouse at (35, 45)
        bool inside;
        Rectf visible;
    };
    // The left cut traced: the inner clip starts at x 20 - 5 = 15, and the outer one cuts it at
    // 20, so 5 of its 10 pixels remain and the lost 5 give a scroll offset of -5. Downwards it
    // starts at 20 + 10 = 30 and is cut at 60. The mouse becomes 35 - 20 + 5 = 20 and 45 - 30 =
    // 15, and it is outside because 35 lies past the clip's right edge at 25.
    const Case cases[] = {
        {"into the root",
         {0, 0, 0, 0},
         {10, 20, 100, 50},
         {0, 0},
         false,
         {10, 20, 100, 50},
         {0, 0},
         {0, 0},
         {25, 25},
         true,
         {0, 0, 100, 50}},
        {"scrolled",
         {0, 0, 0, 0},
         {10, 20, 100, 50},
         {-5, -7},
         false,
         {10, 20, 100, 50},
         {-5, -7},
         {0, 0},
         {30, 32},
         true,
         {5, 7, 100, 50}},
        {"a left cut moves into the scroll offset",
         {20, 20, 40, 40},
         {-5, 10, 10, 100},
         {0, 0},
         false,
         {20, 30, 5, 30},
         {-5, 0},
         {0, 0},
         {20, 15},
         false,
         {5, 0, 5, 30}},
        {"entirely outside",
         {20, 20, 40, 40},
         {100, 100, 10, 10},
         {0, 0},
         false,
         {120, 120, 0, 0},
         {0, 0},
         {0, 0},
         {-85, -75},
         false,
         {0, 0, 0, 0}},
        {"reset render offset",
         {0, 0, 0, 0},
         {10, 20, 100, 50},
         {0, 0},
         true,
         {10, 20, 100, 50},
         {0, 0},
         {10, 20},
         {25, 25},
         true,
         {0, 0, 100, 50}},
    };
    for (const Case& test : cases)
    {
        Begin(kEventMouseDown, Vector2f(35, 45));
        EXPECT_EQ(m_Event.m_MousePosition, Vector2f(35, 45)) << test.name;
        EXPECT_EQ(m_State.m_Clip.GetCount(), 1u);
        if (test.outer.width != 0)
            m_State.m_Clip.Push(m_Event, test.outer, Vector2f(0, 0), Vector2f(0, 0), false);
        m_State.m_Clip.Push(m_Event, test.inner, test.scroll, Vector2f(0, 0), test.reset);
        // This refers to an entry inside the stack, so it is read only before the Pop below.
        const GUIClipState::Entry& top = m_State.m_Clip.GetTop();
        EXPECT_EQ(top.clip, test.clip) << test.name;
        EXPECT_EQ(top.scrollOffset, test.scrollOffset) << test.name;
        EXPECT_EQ(top.renderOffset, test.renderOffset) << test.name;
        EXPECT_EQ(m_Event.m_MousePosition, test.mouse) << test.name;
        EXPECT_EQ(m_State.m_Clip.IsMouseInTopClip(), test.inside) << test.name;
        EXPECT_EQ(m_State.m_Clip.GetVisibleRect(), test.visible) << test.name;
        m_State.m_Clip.Pop(m_Event);
        if (test.outer.width != 0)
            m_State.m_Clip.Pop(m_Event);
        EXPECT_EQ(m_Event.m_MousePosition, Vector2f(35, 45)) << test.name;
        // Set up just before End, so that it catches what closing the pass logs; a balanced pass
        // must log nothing.
        LogEntryRecorder log;
        End();
        EXPECT_TRUE(log.Entries().empty()) << log.Describe();
    }
}

TEST_F(IMGUIGUIStatePass, UnbalancedPassesBadPopsAndBadMatricesAreReported)
{
    const char* pushing = "GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)";
    const char* popping = "GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced)";
    struct Case
    {
        EventType type;
        int pushes;  // -1: the root popped away through a cleared stack
        const char* error;
    };
    // Ignored and used events may end unbalanced without a report: the single extra push that is
    // an error in a repaint logs nothing in either of them.
    const Case cases[] = {
        {kEventRepaint, 1, pushing}, {kEventMouseDown, 2, pushing}, {kEventRepaint, -1, popping},
        {kEventIgnore, 1, nullptr},  {kEventUsed, 1, nullptr},      {kEventUsed, -1, nullptr},
        {kEventLayout, 0, nullptr},
    };
    for (const Case& test : cases)
    {
        Begin(test.type, Vector2f(3, 4));
        m_Event.m_Delta = Vector2f(1, 1);
        // For -1 the loop does not run, and the clear below takes the root away instead.
        for (int i = 0; i < test.pushes; ++i)
            m_State.m_Clip.Push(m_Event, Rectf{1, 1, 50, 50}, Vector2f(0, 0), Vector2f(0, 0), false);
        if (test.pushes < 0)
            m_State.m_Clip.Clear();
        LogEntryRecorder log;
        End();
        // One report for each pass, not for each clip: the row with two extra pushes also expects
        // a single entry.
        EXPECT_EQ(log.Entries().size(), test.error != nullptr ? 1u : 0u) << log.Describe();
        if (test.error != nullptr)
        {
            EXPECT_TRUE(LogContains(log, test.error, kLogModeError)) << log.Describe();
        }
        // The event leaves with its absolute position; the next pass starts clean.
        EXPECT_EQ(m_Event.m_MousePosition, Vector2f(3, 4));
        EXPECT_EQ(m_Event.m_Delta, Vector2f(0, 0));
    }

    Begin(kEventMouseDown);
    {
        LogEntryRecorder log;
        // Only the root is on the stack, and it cannot be popped: the call logs an error and the
        // count stays at 1.
        m_State.m_Clip.Pop(m_Event);
        EXPECT_TRUE(LogContains(log, "Invalid GUIClip stack popping", kLogModeError)) << log.Describe();
        EXPECT_EQ(m_State.m_Clip.GetCount(), 1u);
    }
    Matrix4x4f scaled;
    scaled.SetScale(Vector3f(2, 2, 1));
    m_State.m_Clip.SetMatrix(m_Event, scaled);
    Matrix4x4f flat;
    // A scale of 0 on Z makes the determinant 1 * 1 * 0 = 0, so the matrix has no inverse.
    flat.SetScale(Vector3f(1, 1, 0));
    {
        LogEntryRecorder log;
        m_State.m_Clip.SetMatrix(m_Event, flat);
        EXPECT_TRUE(LogContains(log,
                                "Ignoring invalid matrix assigned to GUI.matrix - the matrix needs to be invertible. "
                                "Did you scale by 0 on Z-axis?",
                                kLogModeError))
            << log.Describe();
    }
    // The refused matrix replaced neither half of the pair: the scale is still 2 and its inverse
    // 0.5, which takes (8, 6) to (4, 3) below.
    EXPECT_EQ(m_State.m_Clip.GetMatrix().Get(0, 0), 2.0f);
    EXPECT_EQ(m_State.m_Clip.GetInverseMatrix().Get(0, 0), 0.5f);
    // The mouse through the kept matrix: (0, 0) scaled by 2 stays (0, 0).
    EXPECT_EQ(m_State.m_Clip.Unclip(Vector2f(8, 6)), Vector2f(4, 3));
    End();
    // Removes even the root. With no clip to cut against, Push logs an error and adds nothing, and
    // Unclip answers (0, 0).
    m_State.m_Clip.Clear();
    {
        LogEntryRecorder log;
        m_State.m_Clip.Push(m_Event, Rectf{1, 1, 5, 5}, Vector2f(0, 0), Vector2f(0, 0), false);
        EXPECT_TRUE(LogContains(log, "GUIClip pushing empty stack not allowed.", kLogModeError)) << log.Describe();
    }
    EXPECT_EQ(m_State.m_Clip.Unclip(Vector2f(8, 6)), Vector2f(0, 0));
    // The scale kept above is gone in the next pass, and so from its mouse.
    Begin(kEventMouseDown, Vector2f(8, 6));
    EXPECT_EQ(m_State.m_Clip.GetMatrix().Get(0, 0), 1.0f);
    EXPECT_EQ(m_State.m_Clip.GetInverseMatrix().Get(0, 0), 1.0f);
    EXPECT_EQ(m_Event.m_MousePosition, Vector2f(8, 6));
    End();
}

namespace
{
// Remembers the viewport set last, so that the test can read back what a repaint chose.
class ViewportDevice : public RecordingGfxDevice
{
public:
    // The size comes from the member array of four ints; rect is a pointer, whose own size would
    // be the wrong amount to copy.
    void SetViewport(const int* rect) override { std::memcpy(m_Viewport, rect, sizeof(m_Viewport)); }
    void GetViewport(int rect[4]) const override { std::memcpy(rect, m_Viewport, sizeof(m_Viewport)); }
    int m_Viewport[4] = {};
};

// Plays the render target. The size can be changed while it is registered, which the end of the
// test uses to make the width 0.
class TargetSize : public IScreenSize
{
public:
    void GetScreenSize(int& width, int& height) override
    {
        width = m_Width;
        height = m_Height;
    }
    int m_Width = 320;
    int m_Height = 480;
};

// Where the device puts a GUI point: through its projection, view and world.
Vector2f ToScreen(GfxDevice& device, float x, float y, float width, float height)
{
    Matrix4x4f projection, view, world, viewWorld, m;
    // 64 bytes are the sixteen floats of one matrix.
    std::memcpy(projection.GetPtr(), device.GetProjectionMatrix(), 64);
    std::memcpy(view.GetPtr(), device.GetViewMatrix(), 64);
    std::memcpy(world.GetPtr(), device.GetWorldMatrix(), 64);
    MultiplyMatrices4x4(view, world, viewWorld);
    MultiplyMatrices4x4(projection, viewWorld, m);
    // The point is (x, y, 0, 1): with z at 0 the third column adds nothing and is left out.
    const float cx = m.Get(0, 0) * x + m.Get(0, 1) * y + m.Get(0, 3);
    const float cy = m.Get(1, 0) * x + m.Get(1, 1) * y + m.Get(1, 3);
    // Dividing by w gives -1 to 1 across the target. On 320 pixels, -0.9375 becomes 0.0625 * 0.5 *
    // 320 = 10; y is turned over, so 1 is the top row.
    const float w = m.Get(3, 0) * x + m.Get(3, 1) * y + m.Get(3, 3);
    // Pixels from the top-left, as GUI coordinates count.
    return Vector2f((cx / w + 1) * 0.5f * width, (1 - cy / w) * 0.5f * height);
}
}  // namespace

TEST_F(IMGUIGUIStatePass, ARepaintLoadsAPixelProjectionOfTheInnermostClipAndOtherEventsNone)
{
    ViewportDevice device;
    // The device is global and this one lives on the test's stack, so the former device is kept
    // and put back at the end.
    GfxDevice* saved = GetGfxDeviceInstance();
    SetGfxDevice(&device);
    TargetSize target;
    ScopedModuleInterface<IScreenSize> registered(&target);
    // A first element of 7 that is still there after a pass shows that no projection was loaded.
    Matrix4x4f marker;
    marker.SetScale(Vector3f(7, 7, 7));

    struct Case
    {
        const char* name;
        EventType type;
        Rectf group;  // width 0: the root alone
        Vector2f scroll;
        float matrixScale;
        Vector2f point;     // GUI coordinates inside the group
        Vector2f expected;  // pixels on the target
    };
    // The scrolled group traced: x is 30 + 10 - 5 = 35 and y is 40 + 20 - 6 = 54.
    const Case cases[] = {
        {"root", kEventRepaint, {0, 0, 0, 0}, {0, 0}, 1, {10, 20}, {10, 20}},
        {"group", kEventRepaint, {30, 40, 100, 100}, {0, 0}, 1, {10, 20}, {40, 60}},
        {"scrolled group", kEventRepaint, {30, 40, 100, 100}, {-5, -6}, 1, {10, 20}, {35, 54}},
        {"scaled", kEventRepaint, {0, 0, 0, 0}, {0, 0}, 2, {10, 20}, {20, 40}},
    };
    // The view a camera left on the device, turned and away from the origin.
    Matrix4x4f cameraView;
    cameraView.SetTRS(Vector3f(34, -48, 82), Quaternionf(0.1f, 0.9f, 0.3f, 0.3f), Vector3f(1, 1, 1));
    for (const Case& test : cases)
    {
        device.SetProjectionMatrix(marker.GetPtr());
        // The view and world are dirtied for each case too: ToScreen multiplies all three
        // matrices, so a repaint that replaced only the projection would miss the expected pixel.
        device.SetViewMatrix(cameraView.GetPtr());
        device.SetWorldMatrix(cameraView.GetPtr());
        Begin(test.type);
        Matrix4x4f m;
        m.SetScale(Vector3f(test.matrixScale, test.matrixScale, 1));
        m_State.m_Clip.SetMatrix(m_Event, m);
        if (test.group.width != 0)
            m_State.m_Clip.Push(m_Event, test.group, test.scroll, Vector2f(0, 0), false);
        // Measured while the group is still pushed, because the projection follows the innermost
        // clip.
        const Vector2f p = ToScreen(device, test.point.x, test.point.y, 320, 480);
        EXPECT_NEAR(p.x, test.expected.x, 1e-2f) << test.name;
        EXPECT_NEAR(p.y, test.expected.y, 1e-2f) << test.name;
        int viewport[4];
        device.GetViewport(viewport);
        EXPECT_EQ(std::vector<int>(viewport, viewport + 4), (std::vector<int>{0, 0, 320, 480})) << test.name;
        if (test.group.width != 0)
            m_State.m_Clip.Pop(m_Event);
        End();
    }
    // Other events, and a target of no size, load nothing.
    for (EventType type : {kEventLayout, kEventMouseDown, kEventKeyDown})
    {
        device.SetProjectionMatrix(marker.GetPtr());
        Begin(type);
        m_State.m_Clip.Push(m_Event, Rectf{1, 1, 5, 5}, Vector2f(0, 0), Vector2f(0, 0), false);
        EXPECT_EQ(device.GetProjectionMatrix()[0], 7.0f) << type;
        m_State.m_Clip.Pop(m_Event);
        End();
    }
    target.m_Width = 0;
    device.SetProjectionMatrix(marker.GetPtr());
    Begin(kEventRepaint);
    EXPECT_EQ(device.GetProjectionMatrix()[0], 7.0f);
    End();
    SetGfxDevice(saved);
}
