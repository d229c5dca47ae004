/*
 * Draws labels, buttons and toggles on repaint and turns input events into clicks for the latter
 * two. Button and toggle share one click routine, which carries a press over to its release
 * through the hot control id in the eternal state. Handled events are marked used in place, so
 * later readers of the same event see the change.
 */
#include "Runtime/IMGUI/GUIControls.h"

#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleDrawing.h"

namespace
{
const int kButtonHint = 2001146706;

// What a press, release, drag or space does to a clickable control; true
// where it is clicked. Repaint and every other event answer false.
bool HandleClick(GUIState& state, const Rectf& position, int id)
{
    InputEvent& event = state.GetCurrentEvent();
    EternalGUIState& eternal = state.GetEternal();
    switch (state.GetEventTypeForControl(event, id))
    {
        case kEventMouseDown:
            if (GUIRectContains(position, event.m_MousePosition))
            {
                // Pressing only claims the control; the click is decided at the release, which is
                // matched by this id.
                eternal.hotControl = id;
                event.m_Type = kEventUsed;
            }
            return false;
        case kEventMouseUp:
            if (eternal.hotControl != id)
                return false;
            // The claim ends wherever the mouse is. For a control spanning x 10 to 110, a press at
            // 50 and release at 200 clears the hot id and uses the event, but answers false.
            eternal.hotControl = 0;
            event.m_Type = kEventUsed;
            return GUIRectContains(position, event.m_MousePosition);
        case kEventMouseDrag:
            if (eternal.hotControl == id)
                event.m_Type = kEventUsed;
            return false;
        case kEventKeyDown:
            // Space clicks at once on key down and leaves the hot control alone.
            if (event.m_Character != 32 || state.m_KeyboardControl != id)
                return false;
            event.m_Type = kEventUsed;
            return true;
        default:
            return false;
    }
}
}  // namespace

namespace IMGUI
{
void DoLabel(GUIState& state, const Rectf& position, const GUIContent& content, const GUIStyle& style)
{
    const InputEvent& event = state.GetCurrentEvent();
    // A label takes no control id, so the event's own type is read.
    if (event.m_Type != kEventRepaint)
        return;
    DrawStyle(style, state, position, content, false, false, false, false);
    // An empty tooltip leaves an earlier one standing; among labels under the mouse, the last
    // drawn wins.
    if (!content.m_Tooltip.empty() && GUIRectContains(position, event.m_MousePosition) &&
        state.m_Clip.IsMouseInTopClip())
        state.m_MouseTooltip = content.m_Tooltip;
}

bool DoButton(GUIState& state, const Rectf& position, const GUIContent& content, const GUIStyle& style)
{
    // Taken before the event type is looked at, so each call asks for an id on every event and a
    // release can match the id stored at the press.
    const int id = state.GetControlID(kButtonHint, kFocusNative, position);
    if (state.GetEventTypeForControl(state.GetCurrentEvent(), id) == kEventRepaint)
    {
        DrawStyleForControl(style, state, position, content, id, false);
        return false;
    }
    const bool clicked = HandleClick(state, position, id);
    if (clicked)
        state.m_Changed = 1;
    return clicked;
}

bool DoToggle(GUIState& state, const Rectf& position, int controlID, bool value, const GUIContent& content,
              const GUIStyle& style)
{
    if (state.GetEventTypeForControl(state.GetCurrentEvent(), controlID) == kEventRepaint)
    {
        DrawStyleForControl(style, state, position, content, controlID, value);
        return value;
    }
    if (!HandleClick(state, position, controlID))
        return value;
    // The toggle keeps no value itself; the caller must store the returned one.
    state.m_Changed = 1;
    return !value;
}
}  // namespace IMGUI
