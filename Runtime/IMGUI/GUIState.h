#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Runtime/GameObjects/RectTransform.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"

// Whether the point lies in the rectangle: its left and top edges in, its
// right and bottom edges out.
inline bool GUIRectContains(const Rectf& rect, const Vector2f& point)
{
    return point.x >= rect.x && point.x < rect.x + rect.width && point.y >= rect.y && point.y < rect.y + rect.height;
}

// How a control takes keyboard focus.
enum FocusType
{
    kFocusNative = 0,
    kFocusKeyboard = 1,
    kFocusPassive = 2,
};

// What every GUI state shares: the id counter and the control that holds the mouse.
struct EternalGUIState
{
    int nextControlID = 1;
    int hotControl = 0;

    int GetNextUniqueID() { return nextControlID++; }
};

// The ids one GUI owner's controls got in its passes, in the order it asked
// for them: the same sequence of hints in the next pass gets the same ids.
class ControlIDList
{
public:
    struct Entry
    {
        int hint;
        int id;
        bool focusable;
        Rectf rect;
    };

    // At the start of each of the owner's passes.
    void BeginOnGUI();
    // The entry the next id for the hint comes from: the first from the
    // cursor on with the hint and an id, else a new one with the counter's
    // next id. The cursor moves past it.
    Entry& Take(int hint, bool focusable, EternalGUIState& eternal);
    // Tab order on key presses: the first focusable id of the pass, the one
    // before the keyboard control and the one after it.
    void NoteFocusable(int id, int keyboardControl);

    Entry& operator[](size_t index) { return m_Entries[index]; }
    size_t Count() const { return m_Entries.size(); }
    size_t GetCursor() const { return m_Cursor; }
    int GetFirstKeyControl() const { return m_FirstKeyControl; }
    int GetPreviousKeyControl() const { return m_PreviousKeyControl; }
    int GetNextKeyControl() const { return m_NextKeyControl; }

private:
    std::vector<Entry> m_Entries;
    size_t m_Cursor = 0;
    int m_FirstKeyControl = 0;
    int m_PreviousKeyControl = 0;
    int m_NextKeyControl = 0;
    int m_LastFocusable = 0;
    bool m_SawKeyboardControl = false;
};

// The clip rectangles of nested groups and scroll views, and the GUI matrix.
class GUIClipState
{
public:
    struct Entry
    {
        // In screen pixels, cut to every enclosing entry.
        Rectf rect;
        // From the rectangle's corner to its content's origin.
        Vector2f scrollOffset;
        // Where the content draws relative to the screen.
        Vector2f renderOffset;
    };

    GUIClipState();

    // Starts a pass's stack with one entry over the screen.
    void BeginOnGUI(const InputEvent& event, const Rectf& screen);
    void EndOnGUI();
    void Push(const InputEvent& event, const Rectf& screenRect, const Vector2f& scrollOffset,
              const Vector2f& renderOffset, bool resetOffset);
    void Pop(const InputEvent& event);
    void SetMatrix(const InputEvent& event, const Matrix4x4f& matrix);
    const Matrix4x4f& GetMatrix() const { return m_Matrix; }
    const Matrix4x4f& GetInverseMatrix() const { return m_InverseMatrix; }
    // The user matrix with the top entry's render offset: what drawing uses.
    const Matrix4x4f& GetAppliedMatrix() const { return m_AppliedMatrix; }
    size_t GetCount() const { return m_Stack.size(); }
    const Entry& GetTop() const { return m_Stack.back(); }
    bool IsMouseInTopClip() const { return m_MouseInTopClip != 0; }
    // The event's mouse position against the top entry, through the inverse matrix.
    void UpdateMouseInClip(const InputEvent& event);

private:
    void Apply(const InputEvent& event);

    std::vector<Entry> m_Stack;
    Matrix4x4f m_Matrix;
    Matrix4x4f m_InverseMatrix;
    Matrix4x4f m_AppliedMatrix;
    int32_t m_MouseInTopClip = 1;
};

// A window of the current pass.
struct GUIWindow
{
    int id = 0;
    Rectf rect{0.0f, 0.0f, 0.0f, 0.0f};
    bool moved = false;
};

// The immediate-mode GUI's state: one record from start-up to shutdown, read
// and written by the bindings on every call.
class GUIState
{
public:
    GUIState();
    GUIState(const GUIState&) = delete;
    GUIState& operator=(const GUIState&) = delete;

    // Around each GUI call of an owner.
    void BeginOnGUI(ControlIDList* idList);
    void EndOnGUI();

    // The event types the bindings hand out (the filters of Event.type).
    int GetEventType(const InputEvent& event) const;
    int GetEventTypeForControl(const InputEvent& event, int controlID) const;
    int GetControlID(int hint, FocusType focus);
    // The same, recording the control's rectangle.
    int GetControlID(int hint, FocusType focus, const Rectf& rect);
    void SetNextControlName(const std::string& name);
    void FocusControl(const std::string& name);

    // The window of the id in the current list (the modal one included), or null.
    GUIWindow* FindWindow(int id);
    Rectf GetWindowRect(int id);
    void MoveWindow(int id, const Rectf& rect);

    InputEvent& GetCurrentEvent() { return *m_CurrentEvent; }
    void SetCurrentEvent(InputEvent* event);
    bool IsPrivateEventCurrent() const { return m_CurrentEvent == &m_PrivateEvent; }
    EternalGUIState& GetEternal() { return m_Eternal; }

    int m_KeyboardControl = 0;
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf m_BackgroundColor{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf m_ContentColor{1.0f, 1.0f, 1.0f, 1.0f};
    int32_t m_Enabled = 1;
    int32_t m_Changed = 0;
    int32_t m_Depth = 0;
    int32_t m_ShowKeyboardFocus = 1;
    int32_t m_MouseUsed = 0;
    int32_t m_GUIDepth = 0;

    // Name to (control id, window id).
    std::map<std::string, std::pair<int, int>> m_NameMap;
    std::string m_PendingName;
    bool m_HasPendingName = false;

    std::vector<GUIWindow> m_Windows;
    GUIWindow m_ModalWindow;
    bool m_HasModalWindow = false;
    // The window whose function runs now, and the one that has focus; -1 for none.
    int m_CurrentWindow = -1;
    int m_FocusedWindow = -1;

    ControlIDList* m_IDList = nullptr;
    GUIClipState m_Clip;

    // The tooltips that controls under the mouse or with the keyboard set.
    std::string m_MouseTooltip;
    std::string m_KeyboardTooltip;

private:
    int TakeControlID(int hint, FocusType focus, ControlIDList::Entry** taken);

    EternalGUIState m_Eternal;
    InputEvent m_PrivateEvent;
    InputEvent* m_CurrentEvent = &m_PrivateEvent;
};

// Made on first use, freed by ReleaseGUIState at shut-down.
GUIState& GetGUIState();
// Null when none was made.
GUIState* GetGUIStatePtr();
void ReleaseGUIState();
