#include "Runtime/IMGUI/GUIState.h"

#include <algorithm>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
Vector2f TransformPoint(const Matrix4x4f& m, const Vector2f& point)
{
    return Vector2f(m.Get(0, 0) * point.x + m.Get(0, 1) * point.y + m.Get(0, 3),
                    m.Get(1, 0) * point.x + m.Get(1, 1) * point.y + m.Get(1, 3));
}

GUIState* g_GUIState = nullptr;
}  // namespace

void ControlIDList::BeginOnGUI()
{
    m_Cursor = 0;
    m_FirstKeyControl = 0;
    m_PreviousKeyControl = 0;
    m_NextKeyControl = 0;
    m_LastFocusable = 0;
    m_SawKeyboardControl = false;
}

ControlIDList::Entry& ControlIDList::Take(int hint, bool focusable, EternalGUIState& eternal)
{
    for (size_t i = m_Cursor; i < m_Entries.size(); ++i)
    {
        if (m_Entries[i].hint != hint)
            continue;
        m_Cursor = i + 1;
        if (m_Entries[i].id != 0)
            return m_Entries[i];
        break;
    }
    m_Entries.push_back(Entry{hint, eternal.GetNextUniqueID(), focusable, Rectf{-1.0f, -1.0f, -1.0f, -1.0f}});
    m_Cursor = m_Entries.size();
    return m_Entries.back();
}

void ControlIDList::NoteFocusable(int id, int keyboardControl)
{
    if (m_FirstKeyControl == 0)
        m_FirstKeyControl = id;
    if (id == keyboardControl)
    {
        m_PreviousKeyControl = m_LastFocusable;
        m_SawKeyboardControl = true;
    }
    else if (m_SawKeyboardControl && m_NextKeyControl == 0)
        m_NextKeyControl = id;
    m_LastFocusable = id;
}

GUIClipState::GUIClipState()
{
    m_Matrix.SetIdentity();
    m_InverseMatrix.SetIdentity();
    m_AppliedMatrix.SetIdentity();
}

void GUIClipState::BeginOnGUI(const InputEvent& event, const Rectf& screen)
{
    m_Stack.clear();
    m_Stack.push_back(Entry{screen, Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f)});
    Apply(event);
}

void GUIClipState::EndOnGUI()
{
    m_Stack.clear();
    m_MouseInTopClip = 1;
}

void GUIClipState::Push(const InputEvent& event, const Rectf& screenRect, const Vector2f& scrollOffset,
                        const Vector2f& renderOffset, bool resetOffset)
{
    if (m_Stack.empty())
    {
        ErrorString("GUIClip pushing empty stack not allowed.");
        return;
    }
    const Entry top = m_Stack.back();
    Rectf moved{screenRect.x + top.rect.x + top.scrollOffset.x, screenRect.y + top.rect.y + top.scrollOffset.y,
                screenRect.width, screenRect.height};
    const float left = std::max(moved.x, top.rect.x);
    const float topEdge = std::max(moved.y, top.rect.y);
    const float right = std::min(moved.x + moved.width, top.rect.x + top.rect.width);
    const float bottom = std::min(moved.y + moved.height, top.rect.y + top.rect.height);
    Rectf clipped{left, topEdge, std::max(0.0f, right - left), std::max(0.0f, bottom - topEdge)};
    // The content keeps its place on screen: what was cut at the left and top
    // moves into the offset.
    Vector2f scroll(scrollOffset.x + moved.x - clipped.x, scrollOffset.y + moved.y - clipped.y);
    Vector2f render = resetOffset ? Vector2f(clipped.x + renderOffset.x, clipped.y + renderOffset.y)
                                  : Vector2f(top.renderOffset.x + clipped.x - top.rect.x + renderOffset.x,
                                             top.renderOffset.y + clipped.y - top.rect.y + renderOffset.y);
    m_Stack.push_back(Entry{clipped, scroll, render});
    Apply(event);
}

void GUIClipState::Pop(const InputEvent& event)
{
    if (m_Stack.size() < 2)
    {
        ErrorString("Invalid GUIClip stack popping");
        return;
    }
    m_Stack.pop_back();
    Apply(event);
}

void GUIClipState::SetMatrix(const InputEvent& event, const Matrix4x4f& matrix)
{
    Matrix4x4f inverse;
    if (!InvertMatrix4x4Full(matrix, inverse))
    {
        ErrorString(
            "Ignoring invalid matrix assigned to GUI.matrix - the matrix needs to be invertible. Did you "
            "scale by 0 on Z-axis?");
        return;
    }
    m_Matrix = matrix;
    m_InverseMatrix = inverse;
    if (!m_Stack.empty())
        Apply(event);
}

void GUIClipState::Apply(const InputEvent& event)
{
    const Entry& top = m_Stack.back();
    Matrix4x4f offset;
    offset.SetTranslate(
        Vector3f(top.renderOffset.x + top.scrollOffset.x, top.renderOffset.y + top.scrollOffset.y, 0.0f));
    MultiplyMatrices4x4(m_Matrix, offset, m_AppliedMatrix);
    UpdateMouseInClip(event);
}

void GUIClipState::UpdateMouseInClip(const InputEvent& event)
{
    if (m_Stack.empty())
    {
        m_MouseInTopClip = 1;
        return;
    }
    const Vector2f mouse = TransformPoint(m_InverseMatrix, event.m_MousePosition);
    m_MouseInTopClip = GUIRectContains(m_Stack.back().rect, mouse) ? 1 : 0;
}

GUIState::GUIState() = default;

void GUIState::BeginOnGUI(ControlIDList* idList)
{
    m_IDList = idList;
    if (m_IDList != nullptr)
        m_IDList->BeginOnGUI();
    m_Color = m_BackgroundColor = m_ContentColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_Enabled = 1;
    m_Changed = 0;
    m_Depth = 1;
    ++m_GUIDepth;
}

void GUIState::EndOnGUI()
{
    m_IDList = nullptr;
    if (m_GUIDepth > 0)
        --m_GUIDepth;
}

int GUIState::GetEventType(const InputEvent& event) const
{
    const int type = (int)event.m_Type;
    if (m_Enabled == 0)
    {
        if (type == kEventRepaint || type == kEventLayout || type == kEventIgnore || type == kEventUsed)
            return type;
        return kEventIgnore;
    }
    if (m_Clip.IsMouseInTopClip())
        return type;
    if (type == kEventMouseDown || type == kEventMouseUp || type == kEventDragUpdated || type == kEventDragPerform ||
        type == kEventContextClick)
        return kEventIgnore;
    return type;
}

int GUIState::GetEventTypeForControl(const InputEvent& event, int controlID) const
{
    const int hot = m_Eternal.hotControl;
    if (hot == 0)
        return GetEventType(event);
    const int type = (int)event.m_Type;
    switch (type)
    {
        case kEventKeyDown:
        case kEventKeyUp:
        case kEventScrollWheel:
            if (m_Enabled == 0)
                return kEventIgnore;
            if (m_Clip.IsMouseInTopClip() || controlID == hot || controlID == m_KeyboardControl)
                return type;
            return kEventIgnore;
        case kEventMouseDown:
        case kEventMouseUp:
        case kEventMouseMove:
        case kEventMouseDrag:
            if (m_Enabled == 0)
                return kEventIgnore;
            if (m_Clip.IsMouseInTopClip() || controlID == hot)
                return type;
            return kEventIgnore;
        default:
            return type;
    }
}

int GUIState::TakeControlID(int hint, FocusType focus, ControlIDList::Entry** taken)
{
    *taken = nullptr;
    if (m_IDList == nullptr)
        return m_Eternal.GetNextUniqueID();
    if (m_CurrentEvent->m_Type == kEventUsed)
        return -1;
    const bool focusable = focus == kFocusKeyboard || focus > kFocusPassive;
    ControlIDList::Entry& entry = m_IDList->Take(hint, focusable, m_Eternal);
    *taken = &entry;
    const int id = entry.id;
    if (focusable && m_CurrentEvent->m_Type == kEventKeyDown && m_Enabled != 0)
        m_IDList->NoteFocusable(id, m_KeyboardControl);
    if (focus != kFocusPassive && m_HasPendingName)
    {
        for (auto it = m_NameMap.begin(); it != m_NameMap.end();)
        {
            if (it->second.first == id)
                it = m_NameMap.erase(it);
            else
                ++it;
        }
        m_NameMap[m_PendingName] = std::make_pair(id, m_CurrentWindow);
        m_PendingName.clear();
        m_HasPendingName = false;
    }
    return id;
}

int GUIState::GetControlID(int hint, FocusType focus)
{
    ControlIDList::Entry* taken;
    return TakeControlID(hint, focus, &taken);
}

int GUIState::GetControlID(int hint, FocusType focus, const Rectf& rect)
{
    ControlIDList::Entry* taken;
    const int id = TakeControlID(hint, focus, &taken);
    const bool focusable = focus == kFocusKeyboard || focus > kFocusPassive;
    const int type = (int)m_CurrentEvent->m_Type;
    if (taken != nullptr && focusable && type != kEventLayout && type != kEventUsed)
        taken->rect = rect;
    return id;
}

void GUIState::SetNextControlName(const std::string& name)
{
    m_PendingName = name;
    m_HasPendingName = true;
}

void GUIState::FocusControl(const std::string& name)
{
    auto found = m_NameMap.find(name);
    const int id = found != m_NameMap.end() ? found->second.first : 0;
    const int window = found != m_NameMap.end() ? found->second.second : -1;
    m_KeyboardControl = id;
    if (!m_HasModalWindow || m_ModalWindow.id == window)
        m_FocusedWindow = window;
}

GUIWindow* GUIState::FindWindow(int id)
{
    if (m_HasModalWindow && m_ModalWindow.id == id)
        return &m_ModalWindow;
    for (GUIWindow& window : m_Windows)
    {
        if (window.id == id)
            return &window;
    }
    return nullptr;
}

Rectf GUIState::GetWindowRect(int id)
{
    GUIWindow* window = FindWindow(id);
    return window != nullptr ? window->rect : Rectf{0.0f, 0.0f, 0.0f, 0.0f};
}

void GUIState::MoveWindow(int id, const Rectf& rect)
{
    GUIWindow* window = FindWindow(id);
    if (window == nullptr || window->rect == rect)
        return;
    window->rect = rect;
    window->moved = true;
}

void GUIState::SetCurrentEvent(InputEvent* event)
{
    // The first record made current takes over the private event's values:
    // the pass may already have handed its event to the private one.
    if (event != nullptr && m_CurrentEvent == &m_PrivateEvent && event != &m_PrivateEvent)
        *event = m_PrivateEvent;
    m_CurrentEvent = event != nullptr ? event : &m_PrivateEvent;
    m_Clip.UpdateMouseInClip(*m_CurrentEvent);
}

GUIState& GetGUIState()
{
    if (g_GUIState == nullptr)
        g_GUIState = VANTU_NEW(GUIState, kMemManager);
    return *g_GUIState;
}

GUIState* GetGUIStatePtr()
{
    return g_GUIState;
}

void ReleaseGUIState()
{
    if (g_GUIState == nullptr)
        return;
    VANTU_DELETE(g_GUIState, kMemManager);
    g_GUIState = nullptr;
}
