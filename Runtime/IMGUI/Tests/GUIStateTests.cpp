#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Logging/LogAssert.h"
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
    void Begin(const InputEvent& event, bool mouseInClip)
    {
        m_Event = event;
        m_State.SetCurrentEvent(&m_Event);
        m_State.m_Clip.BeginOnGUI(m_Event);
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
        m_State.m_Clip.Clear();
    }
}
