#include <gtest/gtest.h>

#include "Runtime/IMGUI/GUIState.h"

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
    void Begin(const InputEvent& event, bool mouseInClip)
    {
        m_Event = event;
        m_State.SetCurrentEvent(&m_Event);
        m_State.m_Clip.BeginOnGUI(m_Event, Rectf{0, 0, 100, 100});
        m_State.BeginOnGUI(&m_IDs);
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
        int hot;
        int keyboard;
        int forNoControl;  // type
        int forHot;        // GetTypeForControl(hot)
        int forKeyboard;   // GetTypeForControl(keyboard)
    };
    const int I = kEventIgnore;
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
        m_State.m_Enabled = test.enabled;
        m_State.GetEternal().hotControl = test.hot;
        m_State.m_KeyboardControl = test.keyboard;
        const int other = 99;
        EXPECT_EQ(m_State.GetEventType(m_Event), test.forNoControl) << test.type << " " << test.enabled;
        EXPECT_EQ(m_State.GetEventTypeForControl(m_Event, test.hot == 0 ? other : test.hot), test.forHot)
            << test.type << " " << test.enabled << " " << test.inClip;
        EXPECT_EQ(m_State.GetEventTypeForControl(m_Event, test.keyboard == 0 ? other : test.keyboard), test.forKeyboard)
            << test.type << " " << test.enabled << " " << test.inClip;
        m_State.EndOnGUI();
        m_State.m_Clip.EndOnGUI();
    }
}

TEST_F(IMGUIGUIStateFilters, TheRectangleFormRecordsFocusableControlsOutsideLayout)
{
    Begin(EventAt(kEventRepaint, 0, 0), true);
    const int keyboard = m_State.GetControlID(5, kFocusKeyboard, Rectf{1, 2, 3, 4});
    m_State.GetControlID(6, kFocusPassive, Rectf{5, 6, 7, 8});
    ASSERT_EQ(m_IDs.Count(), 2u);
    EXPECT_EQ(m_IDs[0].id, keyboard);
    EXPECT_TRUE(m_IDs[0].focusable);
    EXPECT_EQ(m_IDs[0].rect, (Rectf{1, 2, 3, 4}));
    EXPECT_FALSE(m_IDs[1].focusable);
    EXPECT_EQ(m_IDs[1].rect, (Rectf{-1, -1, -1, -1}));
    m_State.EndOnGUI();

    m_Event.m_Type = kEventLayout;
    m_State.BeginOnGUI(&m_IDs);
    EXPECT_EQ(m_State.GetControlID(5, kFocusKeyboard, Rectf{9, 9, 9, 9}), keyboard);
    EXPECT_EQ(m_IDs[0].rect, (Rectf{1, 2, 3, 4}));
    // A hint not found from the cursor on makes a new entry at the end, and
    // the cursor moves there: an entry it passed is not found again.
    const int added = m_State.GetControlID(7, kFocusNative);
    EXPECT_EQ(m_IDs.Count(), 3u);
    EXPECT_EQ(m_State.GetControlID(6, kFocusPassive), added + 1);
    EXPECT_EQ(m_IDs.Count(), 4u);
    m_State.EndOnGUI();
}

TEST_F(IMGUIGUIStateFilters, KeyPressesNoteTheTabOrderAroundTheKeyboardControl)
{
    Begin(EventAt(kEventKeyDown, 0, 0), true);
    const int first = m_State.GetControlID(1, kFocusKeyboard);
    m_State.GetControlID(2, kFocusNative);
    m_State.EndOnGUI();
    m_State.m_Clip.EndOnGUI();
    Begin(EventAt(kEventKeyDown, 0, 0), true);
    m_State.m_KeyboardControl = first;
    EXPECT_EQ(m_State.GetControlID(1, kFocusKeyboard), first);
    const int native = m_State.GetControlID(2, kFocusNative);
    const int next = m_State.GetControlID(3, kFocusKeyboard);
    EXPECT_NE(native, next);
    EXPECT_EQ(m_IDs.GetFirstKeyControl(), first);
    EXPECT_EQ(m_IDs.GetPreviousKeyControl(), 0);
    EXPECT_EQ(m_IDs.GetNextKeyControl(), next);
    m_State.EndOnGUI();
}

TEST(IMGUIGUIState, WindowsAreFoundByIdAndMovedOnlyByANewRectangle)
{
    GUIState state;
    state.m_Windows.push_back(GUIWindow{3, Rectf{10, 10, 50, 50}, false});
    state.m_ModalWindow = GUIWindow{8, Rectf{0, 0, 20, 20}, false};
    state.m_HasModalWindow = true;
    EXPECT_EQ(state.GetWindowRect(3), (Rectf{10, 10, 50, 50}));
    EXPECT_EQ(state.GetWindowRect(8), (Rectf{0, 0, 20, 20}));
    EXPECT_EQ(state.GetWindowRect(4), (Rectf{0, 0, 0, 0}));
    state.MoveWindow(3, Rectf{10, 10, 50, 50});
    EXPECT_FALSE(state.m_Windows[0].moved);
    state.MoveWindow(3, Rectf{12, 10, 50, 50});
    EXPECT_TRUE(state.m_Windows[0].moved);
    EXPECT_EQ(state.GetWindowRect(3).x, 12.0f);
    state.MoveWindow(4, Rectf{1, 1, 1, 1});
    EXPECT_EQ(state.GetWindowRect(4), (Rectf{0, 0, 0, 0}));
}

TEST(IMGUIGUIState, FocusingANameMovesWindowFocusOnlyWhereTheModalWindowAllows)
{
    GUIState state;
    ControlIDList ids;
    state.BeginOnGUI(&ids);
    state.m_CurrentWindow = 3;
    state.SetNextControlName("in window");
    const int first = state.GetControlID(1, kFocusKeyboard);
    state.m_CurrentWindow = 8;
    state.SetNextControlName("in modal");
    const int second = state.GetControlID(2, kFocusKeyboard);
    state.EndOnGUI();
    // A new name for an id replaces its old one.
    state.BeginOnGUI(&ids);
    state.SetNextControlName("renamed");
    EXPECT_EQ(state.GetControlID(1, kFocusKeyboard), first);
    state.EndOnGUI();

    state.FocusControl("in window");
    EXPECT_EQ(state.m_KeyboardControl, 0);
    EXPECT_EQ(state.m_FocusedWindow, -1);
    state.FocusControl("renamed");
    EXPECT_EQ(state.m_KeyboardControl, first);
    EXPECT_EQ(state.m_FocusedWindow, 8);
    state.m_HasModalWindow = true;
    state.m_ModalWindow.id = 8;
    state.FocusControl("in modal");
    EXPECT_EQ(state.m_KeyboardControl, second);
    EXPECT_EQ(state.m_FocusedWindow, 8);
    state.m_ModalWindow.id = 5;
    state.FocusControl("renamed");
    EXPECT_EQ(state.m_KeyboardControl, first);
    state.FocusControl("never named");
    EXPECT_EQ(state.m_KeyboardControl, 0);
    EXPECT_EQ(state.m_FocusedWindow, 8);
}

TEST(IMGUIGUIState, PushedClipsCutToTheirParentAndSetTheAppliedOffset)
{
    GUIState state;
    InputEvent event = EventAt(kEventRepaint, 35, 35);
    state.m_Clip.BeginOnGUI(event, Rectf{0, 0, 100, 100});
    state.m_Clip.Push(event, Rectf{20, 20, 40, 40}, Vector2f(0, 0), Vector2f(0, 0), false);
    state.m_Clip.Push(event, Rectf{-5, 10, 10, 100}, Vector2f(0, 0), Vector2f(0, 0), false);
    const GUIClipState::Entry& top = state.m_Clip.GetTop();
    EXPECT_EQ(top.rect, (Rectf{20, 30, 5, 30}));
    EXPECT_EQ(top.scrollOffset, Vector2f(-5, 0));
    EXPECT_TRUE(state.m_Clip.IsMouseInTopClip() == false);
    // Drawing at the group's (0, 0) lands where the unclipped rectangle began.
    EXPECT_EQ(state.m_Clip.GetAppliedMatrix().Get(0, 3), 15.0f);
    EXPECT_EQ(state.m_Clip.GetAppliedMatrix().Get(1, 3), 30.0f);
    state.m_Clip.Pop(event);
    EXPECT_TRUE(state.m_Clip.IsMouseInTopClip());
    EXPECT_EQ(state.m_Clip.GetCount(), 2u);
}
