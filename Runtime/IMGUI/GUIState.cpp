#include "Runtime/IMGUI/GUIState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/IMGUI/DrawGUITexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Startup/IScreenSize.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

GUIState* g_GUIState = nullptr;

namespace
{

int PixelSize(float size)
{
    return size < 0.0f ? 0 : GUINearestPixel(size);
}

// The point (x, y, 0, 1) through the matrix, divided by w; (0, 0) when w is 0.
Vector2f ProjectPoint(const Matrix4x4f& m, float x, float y)
{
    const float w = m.Get(3, 0) * x + m.Get(3, 1) * y + m.Get(3, 3);
    if (!(std::fabs(w) > 1e-7f))
        return Vector2f(0.0f, 0.0f);
    return Vector2f((m.Get(0, 0) * x + m.Get(0, 1) * y + m.Get(0, 3)) / w,
                    (m.Get(1, 0) * x + m.Get(1, 1) * y + m.Get(1, 3)) / w);
}

const GUIClipState::Entry kRootClip{Rectf{-10000.0f, -10000.0f, 40000.0f, 40000.0f}, Vector2f(10000.0f, 10000.0f),
                                    Vector2f(0.0f, 0.0f)};
}  // namespace

EternalGUIState& GetEternalGUIState()
{
    // Kept past every GUI state: ids are never handed out twice in a run.
    static EternalGUIState s_Eternal;
    return s_Eternal;
}

void ControlIDList::BeginOnGUI()
{
    m_Cursor = 0;
    m_TabState = kSearchingFocus;
    m_First = m_Last = m_Previous = m_Next = -1;
    m_Found = 0;
}

int ControlIDList::TakeSearching(int hint, bool focusable, EternalGUIState& eternal)
{
    for (size_t i = m_Cursor; i < m_Entries.size(); ++i)
    {
        if (m_Entries[i].hint != hint)
            continue;
        if (m_Entries[i].id == 0)
            break;
        m_Cursor = i + 1;
        return m_Entries[i].id;
    }
    const int id = eternal.GetNextUniqueID();
    m_Entries.push_back(Entry{hint, id, focusable});
    m_Cursor = m_Entries.size();
    return id;
}

void ControlIDList::NoteFocusable(int id, int keyboardControl)
{
    if (m_TabState == kFocusJustSeen)
    {
        m_Next = id;
        m_TabState = kNextSeen;
    }
    else if (m_TabState == kSearchingFocus)
    {
        if (m_First == -1)
            m_First = id;
        if (id == keyboardControl)
        {
            m_TabState = kFocusJustSeen;
            m_Found = 1;
        }
        else
            m_Previous = id;
    }
    m_Last = id;
}

GUIClipState::GUIClipState() : m_AbsoluteMousePosition(0.0f, 0.0f), m_AbsoluteLastMousePosition(0.0f, 0.0f)
{
    m_Matrix.SetIdentity();
    m_InverseMatrix.SetIdentity();
    m_VisibleRect = Rectf{0.0f, 0.0f, 0.0f, 0.0f};
}

void GUIClipState::BeginOnGUI(InputEvent& event)
{
    m_AbsoluteMousePosition = event.m_MousePosition;
    m_AbsoluteLastMousePosition = event.m_MousePosition - event.m_Delta;
    if (!m_MatricesAsBegun)
    {
        m_Matrix.SetIdentity();
        m_InverseMatrix.SetIdentity();
        m_MatrixIsIdentity = true;
        m_MatricesAsBegun = true;
    }
    m_Stack.clear();
    m_Stack.push_back(kRootClip);
    Apply(event);
}

void GUIClipState::EndOnGUI(InputEvent& event)
{
    const bool reported = event.m_Type != kEventIgnore && event.m_Type != kEventUsed;
    if (m_Stack.size() != 1 && reported)
    {
        if (m_Stack.empty())
            ErrorString("GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced)");
        else
            ErrorString("GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)");
    }
    if (!m_Stack.empty())
        m_Stack.pop_back();
    event.m_MousePosition = m_AbsoluteMousePosition;
    event.m_Delta = m_AbsoluteMousePosition - m_AbsoluteLastMousePosition;
}

void GUIClipState::Push(InputEvent& event, const Rectf& r, const Vector2f& scroll, const Vector2f& renderOffset,
                        bool resetOffset)
{
    if (m_Stack.empty())
    {
        ErrorString("GUIClip pushing empty stack not allowed.");
        return;
    }
    const Entry& parent = m_Stack.back();
    const float a = r.x + parent.clip.x + parent.scrollOffset.x;
    const float b = r.y + parent.clip.y + parent.scrollOffset.y;
    const float x = std::max(a, parent.clip.x);
    const float y = std::max(b, parent.clip.y);
    const float right =
        std::min(parent.scrollOffset.x + parent.clip.x + r.x + r.width, parent.clip.x + parent.clip.width);
    const float bottom =
        std::min(parent.scrollOffset.y + parent.clip.y + r.y + r.height, parent.clip.y + parent.clip.height);
    Entry entry;
    entry.clip = Rectf{x, y, std::max(x, right) - x, std::max(y, bottom) - y};
    // Content cut off at the left or top keeps its place: the cut moves into
    // the scroll offset.
    entry.scrollOffset = Vector2f(a < parent.clip.x ? a - parent.clip.x + scroll.x : scroll.x,
                                  b < parent.clip.y ? b - parent.clip.y + scroll.y : scroll.y);
    entry.renderOffset =
        resetOffset ? Vector2f(entry.scrollOffset.x + x + renderOffset.x, entry.scrollOffset.y + y + renderOffset.y)
                    : parent.renderOffset + renderOffset;
    m_Stack.push_back(entry);
    Apply(event);
}

void GUIClipState::Pop(InputEvent& event)
{
    if (m_Stack.size() < 2)
    {
        ErrorString("Invalid GUIClip stack popping");
        return;
    }
    m_Stack.pop_back();
    Apply(event);
}

void GUIClipState::SetMatrix(InputEvent& event, const Matrix4x4f& matrix)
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
    m_MatricesAsBegun = false;
    Matrix4x4f identity;
    identity.SetIdentity();
    m_MatrixIsIdentity = std::memcmp(m_Matrix.GetPtr(), identity.GetPtr(), sizeof(float) * 16) == 0;
    if (!m_Stack.empty())
        Apply(event);
}

Vector2f GUIClipState::InverseTransform(const Vector2f& point) const
{
    if (m_MatrixIsIdentity)
        return point;
    return ProjectPoint(m_InverseMatrix, point.x, point.y);
}

Vector2f GUIClipState::Unclip(const Vector2f& point) const
{
    if (m_Stack.empty())
        return Vector2f(0.0f, 0.0f);
    const Entry& top = m_Stack.back();
    const Vector2f q = InverseTransform(point);
    return Vector2f(q.x - top.scrollOffset.x - top.clip.x, q.y - top.scrollOffset.y - top.clip.y);
}

void GUIClipState::Apply(InputEvent& event)
{
    const Entry& entry = m_Stack.back();
    event.m_MousePosition = Unclip(m_AbsoluteMousePosition);
    m_MouseInside = GUIRectContains(entry.clip, InverseTransform(m_AbsoluteMousePosition)) ? -1 : 0;
    if (event.m_Type != kEventScrollWheel)
        event.m_Delta = event.m_MousePosition - Unclip(m_AbsoluteLastMousePosition);
    m_VisibleRect = Rectf{-entry.scrollOffset.x, -entry.scrollOffset.y, entry.clip.width, entry.clip.height};
    if (event.m_Type == kEventRepaint)
        LoadRepaintTransform(entry);
}

void GUIClipState::LoadRepaintTransform(const Entry& entry)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    int targetWidth = 0;
    int targetHeight = 0;
    if (RenderTexture* target = RenderTexture::GetActive())
    {
        targetWidth = target->GetWidth();
        targetHeight = target->GetHeight();
    }
    else if (IScreenSize* screen = GetModuleInterface<IScreenSize>())
        screen->GetScreenSize(targetWidth, targetHeight);
    // The scale divides by the target's size: with none there is nothing to
    // draw into, and no transform is loaded.
    if (targetWidth <= 0 || targetHeight <= 0)
        return;
    const float px = (float)GUINearestPixel(entry.clip.x - entry.renderOffset.x);
    const float py = (float)GUINearestPixel(entry.clip.y - entry.renderOffset.y);
    const float pw = (float)PixelSize(entry.clip.width);
    const float ph = (float)PixelSize(entry.clip.height);
    const Vector2f s(pw / (float)targetWidth, ph / (float)targetHeight);
    const Vector2f corner = ProjectPoint(m_Matrix, px, py);
    Matrix4x4f placement;
    placement.SetScale(Vector3f(s.x, s.y, 1.0f));
    placement.Get(0, 3) = s.x * corner.x;
    placement.Get(1, 3) = s.y * corner.y;

    const int viewport[4] = {0, 0, targetWidth, targetHeight};
    device->SetViewport(viewport);

    const Vector2f origin = ProjectPoint(m_Matrix, -entry.scrollOffset.x, -entry.scrollOffset.y);
    const Vector2f v(s.x * origin.x, s.y * origin.y);
    Matrix4x4f ortho;
    ortho.SetOrtho(v.x, v.x + std::floor(entry.clip.width + 0.5f), v.y + std::floor(entry.clip.height + 0.5f), v.y,
                   -1.0f, 100.0f);
    Matrix4x4f placed;
    MultiplyMatrices4x4(placement, m_Matrix, placed);
    Matrix4x4f projection;
    MultiplyMatrices4x4(ortho, placed, projection);
    ApplyHalfTexelOffset(*device, true, projection);
    device->SetProjectionMatrix(projection.GetPtr());
    // The GUI draws in the target's pixels: the last camera's view, still
    // loaded after the cameras' pass, must not move it (off the screen when
    // that camera stands away from the origin).
    Matrix4x4f identity;
    identity.SetIdentity();
    device->SetViewMatrix(identity.GetPtr());
    device->SetWorldMatrix(identity.GetPtr());
}

GUIState::GUIState() : m_Eternal(&GetEternalGUIState()) {}

GUIState::~GUIState()
{
    DeleteGUINamedControls(m_NamedControls);
}

void GUIState::BeginOnGUI(ControlIDList* idList)
{
    m_IDList = idList;
    m_Color = m_BackgroundColor = m_ContentColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_Enabled = 1;
    m_Changed = 0;
    m_Depth = 1;
    if (m_IDList != nullptr)
        m_IDList->BeginOnGUI();
    ++m_GUIDepth;
}

void GUIState::EndOnGUI()
{
    m_NextControlName.clear();
    m_HasNextControlName = false;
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
    const int hot = m_Eternal->hotControl;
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

int GUIState::GetControlID(int hint, FocusType focus)
{
    if (m_IDList == nullptr)
        return m_Eternal->GetNextUniqueID();
    int id = -1;
    if (m_CurrentEvent->m_Type != kEventUsed)
    {
        const bool focusable = focus != kFocusNative && focus != kFocusPassive;
        id = m_IDList->Take(hint, focusable, *m_Eternal);
        if (m_CurrentEvent->m_Type == kEventKeyDown && m_Enabled != 0 && focusable)
            m_IDList->NoteFocusable(id, m_KeyboardControl);
    }
    if (focus != kFocusPassive && m_HasNextControlName)
    {
        if (m_NamedControls == nullptr)
            m_NamedControls = VANTU_NEW(GUINamedControls, kMemManager);
        for (auto it = m_NamedControls->begin(); it != m_NamedControls->end(); ++it)
        {
            if (it->second == id)
            {
                m_NamedControls->erase(it);
                break;
            }
        }
        (*m_NamedControls)[m_NextControlName] = id;
        m_NextControlName.clear();
        m_HasNextControlName = false;
    }
    return id;
}

int GUIState::GetControlID(int hint, FocusType focus, const Rectf&)
{
    return GetControlID(hint, focus);
}

void GUIState::SetNextControlName(const std::string& name)
{
    m_NextControlName = name;
    m_HasNextControlName = true;
}

void GUIState::FocusControl(const std::string& name)
{
    int id = 0;
    if (m_NamedControls != nullptr)
    {
        auto found = m_NamedControls->find(name);
        if (found != m_NamedControls->end())
            id = found->second;
    }
    m_KeyboardControl = id;
}

void GUIState::SetNamedControls(GUINamedControls* map)
{
    if (map != m_NamedControls)
        DeleteGUINamedControls(m_NamedControls);
    m_NamedControls = map;
}

GUINamedControls* GUIState::ReleaseNamedControls()
{
    GUINamedControls* map = m_NamedControls;
    m_NamedControls = nullptr;
    return map;
}

GUIWindow* GUIState::FindWindow(int id)
{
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
}

GUIState& MakeGUIState()
{
    if (g_GUIState == nullptr)
        g_GUIState = VANTU_NEW(GUIState, kMemManager);
    return *g_GUIState;
}

void ReleaseGUIState()
{
    if (g_GUIState == nullptr)
        return;
    VANTU_DELETE(g_GUIState, kMemManager);
    g_GUIState = nullptr;
}

void DeleteGUINamedControls(GUINamedControls* map)
{
    if (map != nullptr)
        VANTU_DELETE(map, kMemManager);
}
