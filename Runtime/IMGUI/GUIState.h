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

// What lasts the whole run, across GUI states: the id counter and the
// control that holds the mouse.
struct EternalGUIState
{
    int nextControlID = 1;
    int hotControl = 0;

    int GetNextUniqueID() { return nextControlID++; }
};

// Made the first time it is asked for and kept until the process ends.
EternalGUIState& GetEternalGUIState();

// Control names to ids, ordered byte-wise by name.
typedef std::map<std::string, int> GUINamedControls;

// The ids one script's controls got in its passes, in the order it asked for
// them: the same sequence of hints in the next pass gets the same ids. Its
// Tab fields describe the last key press pass.
class ControlIDList
{
public:
    struct Entry
    {
        int hint;
        int id;
        bool focusable;
    };

    enum TabState
    {
        kSearchingFocus = 1,
        kFocusJustSeen = 2,
        kNextSeen = 3,
    };

    // At the start of each of the owner's passes: the cursor and the Tab
    // fields start over, the entries stay.
    void BeginOnGUI();
    // The id for the hint: the first entry from the cursor on with the hint
    // and an id, else a new entry with the counter's next id. The cursor
    // moves past it.
    int Take(int hint, bool focusable, EternalGUIState& eternal)
    {
        // A pass asking what the last one asked finds each hint right at the
        // cursor: every control of every pass comes here.
        if (m_Cursor < m_Entries.size() && m_Entries[m_Cursor].hint == hint && m_Entries[m_Cursor].id != 0)
            return m_Entries[m_Cursor++].id;
        return TakeSearching(hint, focusable, eternal);
    }
    // On a key press: where the focusable id lies against the keyboard control.
    void NoteFocusable(int id, int keyboardControl);

    const Entry& operator[](size_t index) const { return m_Entries[index]; }
    size_t Count() const { return m_Entries.size(); }
    size_t GetCursor() const { return m_Cursor; }
    int GetTabState() const { return m_TabState; }
    // Each -1 when there is none.
    int GetFirst() const { return m_First; }
    int GetLast() const { return m_Last; }
    int GetPrevious() const { return m_Previous; }
    int GetNext() const { return m_Next; }
    bool GetFound() const { return m_Found != 0; }

private:
    int TakeSearching(int hint, bool focusable, EternalGUIState& eternal);

    std::vector<Entry> m_Entries;
    size_t m_Cursor = 0;
    int m_TabState = kSearchingFocus;
    int m_First = -1;
    int m_Last = -1;
    int m_Previous = -1;
    int m_Next = -1;
    int m_Found = 0;
};

// The clip rectangles of nested groups and scroll views, and the GUI matrix.
// Every change rewrites the current event's mouse position and delta into
// the innermost clip's coordinates and, for a repaint, loads the drawing
// transform onto the device.
class GUIClipState
{
public:
    struct Entry
    {
        // In absolute GUI coordinates, cut to the enclosing entry.
        Rectf clip;
        // From the clip rectangle's origin to the clip's coordinate origin.
        Vector2f scrollOffset;
        // Between the clip rectangle and where its content is rendered.
        Vector2f renderOffset;
    };

    GUIClipState();

    // A script pass: the stack starts with the root entry, which leaves
    // coordinates as they are, and the matrix with identity.
    void BeginOnGUI(InputEvent& event);
    // Reports an unbalanced pass (not for Ignore or Used events), drops the
    // innermost entry and gives the event its absolute mouse values back.
    void EndOnGUI(InputEvent& event);
    // After an exception: the stack is emptied, nothing reported.
    void Clear() { m_Stack.clear(); }

    void Push(InputEvent& event, const Rectf& screenRect, const Vector2f& scrollOffset, const Vector2f& renderOffset,
              bool resetOffset);
    void Pop(InputEvent& event);
    // A matrix without an inverse is reported and ignored.
    void SetMatrix(InputEvent& event, const Matrix4x4f& matrix);
    const Matrix4x4f& GetMatrix() const { return m_Matrix; }
    const Matrix4x4f& GetInverseMatrix() const { return m_InverseMatrix; }

    // The point in the innermost clip's coordinates; (0, 0) with no clip.
    Vector2f Unclip(const Vector2f& point) const;

    size_t GetCount() const { return m_Stack.size(); }
    const Entry& GetTop() const { return m_Stack.back(); }
    bool IsMouseInTopClip() const { return m_MouseInside != 0; }
    // The part of the innermost clip that can be seen, in its coordinates.
    const Rectf& GetVisibleRect() const { return m_VisibleRect; }
    const Vector2f& GetAbsoluteMousePosition() const { return m_AbsoluteMousePosition; }

private:
    void Apply(InputEvent& event);
    void LoadRepaintTransform(const Entry& entry);
    // The point through the inverse matrix, divided by w; (0, 0) when w is 0.
    Vector2f InverseTransform(const Vector2f& point) const;

    std::vector<Entry> m_Stack;
    Matrix4x4f m_Matrix;
    Matrix4x4f m_InverseMatrix;
    // The matrix is identity (the common case): no transform is needed.
    bool m_MatrixIsIdentity = true;
    // Both matrices still hold the identity the last pass began with: no
    // matrix was set since, so the next pass need not write them again.
    bool m_MatricesAsBegun = true;
    Vector2f m_AbsoluteMousePosition;
    Vector2f m_AbsoluteLastMousePosition;
    Rectf m_VisibleRect;
    int32_t m_MouseInside = -1;
};

// A GUI window. None is made in this system: the window queries answer the
// empty rectangle.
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
    ~GUIState();
    GUIState(const GUIState&) = delete;
    GUIState& operator=(const GUIState&) = delete;

    // Around each script's OnGUI pass.
    void BeginOnGUI(ControlIDList* idList);
    void EndOnGUI();

    // The event types the bindings hand out (the filters of Event.type).
    int GetEventType(const InputEvent& event) const;
    int GetEventTypeForControl(const InputEvent& event, int controlID) const;
    int GetControlID(int hint, FocusType focus);
    // The rectangle changes nothing: same id, same effects.
    int GetControlID(int hint, FocusType focus, const Rectf& rect);
    void SetNextControlName(const std::string& name);
    // The named control takes the keyboard; an unknown name clears it.
    void FocusControl(const std::string& name);

    GUIWindow* FindWindow(int id);
    Rectf GetWindowRect(int id);
    void MoveWindow(int id, const Rectf& rect);

    InputEvent& GetCurrentEvent() { return *m_CurrentEvent; }
    void SetCurrentEvent(InputEvent* event);
    bool IsPrivateEventCurrent() const { return m_CurrentEvent == &m_PrivateEvent; }
    EternalGUIState& GetEternal() { return *m_Eternal; }
    const EternalGUIState& GetEternal() const { return *m_Eternal; }

    // The named controls; null until a name is given. The GUI manager lends
    // its map here for a dispatch and takes it back after.
    GUINamedControls* GetNamedControls() const { return m_NamedControls; }
    // Takes ownership; the map held before is freed unless it is the same.
    void SetNamedControls(GUINamedControls* map);
    // Gives up ownership of the map, leaving none.
    GUINamedControls* ReleaseNamedControls();

    int m_KeyboardControl = 0;
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf m_BackgroundColor{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf m_ContentColor{1.0f, 1.0f, 1.0f, 1.0f};
    int32_t m_Enabled = 1;
    int32_t m_Changed = 0;
    int32_t m_Depth = 0;
    int32_t m_ShowKeyboardFocus = 1;
    int32_t m_MouseUsed = 0;
    // The number of OnGUI calls running now.
    int32_t m_GUIDepth = 0;

    std::string m_NextControlName;
    bool m_HasNextControlName = false;

    std::vector<GUIWindow> m_Windows;

    ControlIDList* m_IDList = nullptr;
    GUIClipState m_Clip;

    // The tooltips that controls under the mouse or with the keyboard set.
    std::string m_MouseTooltip;
    std::string m_KeyboardTooltip;

private:
    GUINamedControls* m_NamedControls = nullptr;
    EternalGUIState* m_Eternal;
    InputEvent m_PrivateEvent;
    InputEvent* m_CurrentEvent = &m_PrivateEvent;
};

// Made on first use (the GUI manager makes it at start-up), freed by
// ReleaseGUIState at shut-down. Every GUI internal call asks for it, so the
// made case stays inline.
extern GUIState* g_GUIState;
GUIState& MakeGUIState();
inline GUIState& GetGUIState()
{
    return g_GUIState != nullptr ? *g_GUIState : MakeGUIState();
}
// Null when none was made.
inline GUIState* GetGUIStatePtr()
{
    return g_GUIState;
}
void ReleaseGUIState();

// The record of the script-level master event, null until scripts made one
// (or after it was freed): every OnGUI pass starts with it current.
InputEvent* GetScriptMasterEventRecord();
// Whether the start of a pass ("GUI.skin = null", inside OnGUI) would change
// nothing: the default skin, or without one the managed fallback, is the
// skin selected and made current last, its font is the styles' default
// already and no one is told of skin changes.
bool PassSkinIsSelected();
// Whether making the master event current would change nothing: it exists,
// it is the current event on both sides and its record is the GUI state's.
bool MasterEventIsCurrent();

// Frees a named-control map made by the GUI; null is ignored.
void DeleteGUINamedControls(GUINamedControls* map);
