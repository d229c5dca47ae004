#include "Runtime/IMGUI/GUIManager.h"

#include <iterator>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ObjectDestroyCount.h"
#include "Runtime/IMGUI/IGUIPlayerServices.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Threads/ThreadUtility.h"

namespace
{
GUIManager* g_GUIManager = nullptr;

const uint32_t kSortedListBlockSize = 48;
const uint32_t kSortedListPageSize = 32768;
const int kCursorLocked = 1;

bool CallDoGUI(ScriptBehaviour& behaviour, int layoutType, int skinMode)
{
    return behaviour.DoGUI(layoutType, skinMode);
}

ControlIDList* IDListOf(ScriptBehaviour& behaviour)
{
    ObjectGUIState* state = static_cast<ObjectGUIState*>(behaviour.GetObjectGUIState());
    return state != nullptr ? &state->ids : nullptr;
}

// Points the GUI state's current event at the script-level master event's
// record; without that method in the engine assembly the state's own record
// stays current.
void MakeMasterEventCurrent()
{
    ScriptManager* scripts = GetScriptManagerPtr();
    if (scripts == nullptr)
        return;
    const CommonScriptingClasses& common = scripts->GetCommonClasses();
    // Mostly the last dispatch left it so.
    if (!common.eventMakeMasterEventCurrent.IsNull() && MasterEventIsCurrent())
        return;
    if (common.eventMakeMasterEventCurrentThunk != nullptr)
    {
        typedef void (*MakeCurrentEntry)(ScriptingException**);
        ScriptingException* thrown = nullptr;
        reinterpret_cast<MakeCurrentEntry>(common.eventMakeMasterEventCurrentThunk)(&thrown);
        if (thrown != nullptr)
            LogScriptingException(thrown, 0, std::string());
        return;
    }
    if (common.eventMakeMasterEventCurrent.IsNull())
        return;
    ScriptingInvocation call(common.eventMakeMasterEventCurrent);
    call.InvokeNoOut();
}

// The record a dispatch fills. OnGUI code may leave an event of its own
// current (`Event.current = ...`): the dispatch's Layout type, its restore
// and the type it answers must not land there, or the master record stays a
// Layout event for the passes after, which all start on it.
InputEvent& DispatchedEvent(GUIState& state)
{
    InputEvent* master = GetScriptMasterEventRecord();
    return master != nullptr ? *master : state.GetCurrentEvent();
}
}  // namespace

template <class T>
T* GUISortedListAllocator<T>::allocate(size_t count)
{
    static_assert(sizeof(T) <= kSortedListBlockSize, "a sorted-list node must fit one pool block");
    if (count == 1)
        return static_cast<T*>(m_Pool->Allocate(sizeof(T)));
    return static_cast<T*>(VANTU_MALLOC(kMemManager, sizeof(T) * count));
}

template <class T>
void GUISortedListAllocator<T>::deallocate(T* block, size_t count)
{
    if (count == 1)
        m_Pool->Deallocate(block);
    else
        VANTU_FREE(kMemManager, block);
}

GUIManager::GUIManager()
    : m_SortedListPool(false, "GUISortedListPool", kSortedListBlockSize, kSortedListPageSize, kMemPoolAlloc),
      m_SortedList(GUISortedListAllocator<GUIDispatchEntry>(&m_SortedListPool))
{
    // The last event starts all zero, so that a repaint before any input
    // has every other field 0.
    m_LastEvent.m_Type = 0;
}

GUIManager::~GUIManager()
{
    DestroyRetiredStates();
    // Nodes go back to the pool before it goes.
    m_SortedList.clear();
}

void* GUIManager::CreateObjectGUIState()
{
    return VANTU_NEW(ObjectGUIState, kMemDefault);
}

void GUIManager::DestroyObjectGUIState(void* state)
{
    ObjectGUIState* objectState = static_cast<ObjectGUIState*>(state);
    if (objectState == nullptr)
        return;
    if (!IsMainThread())
    {
        ScopedMutexLock lock(m_RetiredMutex);
        m_Retired.push_back(objectState);
        m_HasRetired.store(true, std::memory_order_release);
        return;
    }
    DestroyObjectGUIStateNow(objectState);
}

void GUIManager::DestroyRetiredStates()
{
    if (!m_HasRetired.load(std::memory_order_acquire))
        return;
    std::vector<ObjectGUIState*> retired;
    {
        ScopedMutexLock lock(m_RetiredMutex);
        retired.swap(m_Retired);
        m_HasRetired.store(false, std::memory_order_relaxed);
    }
    for (ObjectGUIState* state : retired)
        DestroyObjectGUIStateNow(state);
}

void GUIManager::DestroyObjectGUIStateNow(ObjectGUIState* objectState)
{
    // A component destroyed from inside its own OnGUI call leaves no dangling
    // current state behind.
    if (m_Current == objectState)
        m_Current = nullptr;
    GUIState* gui = GetGUIStatePtr();
    if (objectState != nullptr && gui != nullptr && gui->m_IDList == &objectState->ids)
        gui->m_IDList = nullptr;
    for (ObjectGUIState*& saved : m_Saved)
    {
        if (saved == objectState)
            saved = nullptr;
    }
    VANTU_DELETE(objectState, kMemDefault);
}

void GUIManager::BeginObjectGUIState(void* state)
{
    m_Saved.push_back(m_Current);
    m_Current = static_cast<ObjectGUIState*>(state);
    if (m_Current != nullptr)
        ++m_Current->passCount;
    GUIState& gui = GetGUIState();
    gui.m_Clip.BeginOnGUI(gui.GetCurrentEvent());
    gui.BeginOnGUI(m_Current != nullptr ? &m_Current->ids : nullptr);
    // The pass's managed begin makes the master event current; doing the
    // native half here saves it a call per pass.
    if (InputEvent* master = GetScriptMasterEventRecord())
        gui.SetCurrentEvent(master);
}

void GUIManager::EndObjectGUIState()
{
    GUIState& gui = GetGUIState();
    gui.EndOnGUI();
    gui.m_Clip.EndOnGUI(gui.GetCurrentEvent());
    RestoreOuterState();
}

void GUIManager::EndObjectGUIStateAfterException()
{
    GUIState& gui = GetGUIState();
    gui.m_Clip.Clear();
    gui.EndOnGUI();
    RestoreOuterState();
}

void GUIManager::RestoreOuterState()
{
    if (m_Saved.empty())
    {
        m_Current = nullptr;
        return;
    }
    m_Current = m_Saved.back();
    m_Saved.pop_back();
    // A nested call gives the outer owner its list back where it stood.
    if (m_Current != nullptr)
        GetGUIState().m_IDList = &m_Current->ids;
}

int GUIManager::GetCurrentEventType()
{
    return (int)GetGUIState().GetCurrentEvent().m_Type;
}

bool GUIManager::IsPassSkinSelected()
{
    return PassSkinIsSelected();
}

void GUIManager::RegisterBehaviour(ScriptListNode& node)
{
    node.InsertAtBack(GetScriptGUIList());
}

void GUIManager::ProcessEventQueue()
{
    InputEventQueue& queue = GetInputEventQueue();
    if (queue.Count() > 0)
        m_LastEvent = queue.At((int32_t)queue.Count() - 1);
    m_UsedIndices.clear();
    // The count is read again before each event: OnGUI code may pop or push.
    for (int32_t i = 0; (size_t)i < queue.Count(); ++i)
    {
        m_QueuedEvent = queue.At(i);
        if (m_QueuedEvent.m_Type == kEventMouseMove)
            continue;
        DispatchEvent(m_QueuedEvent, true);
        if (m_QueuedEvent.m_Type == kEventUsed)
            m_UsedIndices.push_back(i);
    }
    // The last first, so that the earlier indices stay valid.
    for (size_t i = m_UsedIndices.size(); i-- > 0;)
        queue.EraseAt(m_UsedIndices[i]);
}

void GUIManager::Repaint()
{
    m_QueuedEvent = m_LastEvent;
    m_QueuedEvent.m_Type = kEventRepaint;
    DispatchEvent(m_QueuedEvent, false);
}

GUIDispatchEntry GUIManager::MakeEntry(ScriptBehaviour& behaviour)
{
    return GUIDispatchEntry{0, behaviour.GetInstanceID(), &behaviour, &CallDoGUI, &IDListOf};
}

// The entries were made from live components; while no object at all was
// destroyed since, each one still is, without a look-up by id.
ScriptBehaviour* GUIManager::Resolve(const GUIDispatchEntry& entry, uint32_t destroyCountAtEntries)
{
    if (GetObjectDestroyCount() == destroyCountAtEntries)
        return entry.behaviour;
    return Object::IDToPointer(entry.instanceID) != nullptr ? entry.behaviour : nullptr;
}

void GUIManager::DispatchEvent(InputEvent& event, bool frontToBack)
{
    DestroyRetiredStates();
    GUIState& state = GetGUIState();
    MakeMasterEventCurrent();
    state.GetCurrentEvent() = event;

    IGUIPlayerServices* player = GetModuleInterface<IGUIPlayerServices>();
    ScriptBehaviour* dialog = player != nullptr ? player->GetAuthorizationDialogComponent() : nullptr;
    ScriptListNode& behaviours = GetScriptGUIList();
    if (behaviours.Next() == &behaviours && dialog == nullptr)
    {
        m_MouseUsed = false;
        return;
    }

    state.m_KeyboardControl = m_KeyboardState.keyboardControl;
    state.SetNamedControls(m_KeyboardState.namedControls);
    m_KeyboardState.namedControls = nullptr;

    if (player != nullptr && player->GetCursorLockState() == kCursorLocked)
        state.GetCurrentEvent().m_MousePosition = Vector2f(-10000.0f, -10000.0f);

    const int64_t incomingType = state.GetCurrentEvent().m_Type;
    int tabDirection = 0;
    if (incomingType == kEventKeyDown && (state.GetCurrentEvent().m_Character | 16) == 25)
        tabDirection = (state.GetCurrentEvent().m_Modifiers & kModifierShift) != 0 ? -1 : 1;

    bool used = false;
    m_DispatchList.clear();
    const uint32_t destroyCount = GetObjectDestroyCount();
    if (dialog != nullptr)
        m_DispatchList.push_back(MakeEntry(*dialog));
    else
    {
        // Layout-using components are only listed here, which runs no script:
        // the walk stays in place up to the first component called now.
        ScriptListNode* node = behaviours.Next();
        while (node != &behaviours && node->GetOwner()->GetUseGUILayout())
        {
            m_DispatchList.push_back(MakeEntry(*node->GetOwner()));
            node = node->Next();
        }
        // From there the rest moves aside and each node goes back to the
        // list's end just before its visit: components that register,
        // unregister or are destroyed during an OnGUI call neither break the
        // walk nor are visited twice.
        ScriptListNode aside;
        aside.MakeHead();
        while (node != &behaviours)
        {
            ScriptListNode* next = node->Next();
            node->InsertAtBack(aside);
            node = next;
        }
        while (aside.Next() != &aside)
        {
            ScriptListNode* node = aside.Next();
            node->InsertAtBack(behaviours);
            ScriptBehaviour* behaviour = node->GetOwner();
            if (behaviour->GetUseGUILayout())
                m_DispatchList.push_back(MakeEntry(*behaviour));
            else if (!used)
                used = behaviour->DoGUI(0, 0);
        }
    }

    m_SortedList.clear();
    if (!m_DispatchList.empty())
    {
        DispatchedEvent(state).m_Type = kEventLayout;
        for (GUIDispatchEntry& entry : m_DispatchList)
        {
            ScriptBehaviour* behaviour = Resolve(entry, destroyCount);
            if (behaviour == nullptr)
                continue;
            entry.doGUI(*behaviour, 1, 0);
            entry.depth = state.m_Depth;
            // Placed after the last entry that is not deeper, so that equal
            // depths keep their registration order; components mostly share
            // one depth, which makes this one step from the back instead of
            // a whole sort of the list.
            auto place = m_SortedList.end();
            while (place != m_SortedList.begin() && std::prev(place)->depth > entry.depth)
                --place;
            m_SortedList.insert(place, entry);
        }
        DispatchedEvent(state).m_Type = incomingType;
    }

    if (frontToBack)
    {
        state.m_MouseUsed = m_MouseUsed ? 1 : 0;
        if (!used)
        {
            for (const GUIDispatchEntry& entry : m_SortedList)
            {
                ScriptBehaviour* behaviour = Resolve(entry, destroyCount);
                if (behaviour != nullptr && entry.doGUI(*behaviour, 1, 0))
                {
                    used = true;
                    break;
                }
            }
        }
        // A click beside every control takes the keyboard focus away.
        if (incomingType == kEventMouseDown && !used)
            state.m_KeyboardControl = 0;
        if ((incomingType == kEventMouseDown || incomingType == kEventMouseUp) && used)
            state.m_MouseUsed = 1;
    }
    else
    {
        state.m_MouseUsed = 0;
        m_MouseUsed = false;
        // Back to front, so that lower depths are drawn on top.
        for (auto it = m_SortedList.rbegin(); it != m_SortedList.rend(); ++it)
        {
            if (ScriptBehaviour* behaviour = Resolve(*it, destroyCount))
                it->doGUI(*behaviour, 1, 0);
        }
    }

    if (tabDirection != 0 && !used && !m_SortedList.empty())
    {
        m_TabLists.clear();
        for (const GUIDispatchEntry& entry : m_SortedList)
        {
            ScriptBehaviour* behaviour = Resolve(entry, destroyCount);
            ControlIDList* list = behaviour != nullptr ? entry.idList(*behaviour) : nullptr;
            if (list != nullptr)
                m_TabLists.push_back(list);
        }
        state.m_KeyboardControl = NextFocus(m_TabLists.data(), (int)m_TabLists.size(), tabDirection > 0);
    }

    m_KeyboardState.keyboardControl = state.m_KeyboardControl;
    m_KeyboardState.namedControls = state.ReleaseNamedControls();
    m_MouseUsed = state.m_MouseUsed != 0;
    event.m_Type = DispatchedEvent(state).m_Type;
}

int GUIManager::NextFocus(ControlIDList* const* lists, int count, bool forward)
{
    if (count <= 0)
        return 0;
    int current = -1;
    for (int i = 0; i < count; ++i)
    {
        if (lists[i]->GetFound())
        {
            current = i;
            break;
        }
    }
    if (forward)
    {
        if (current != -1 && lists[current]->GetNext() != -1)
            return lists[current]->GetNext();
        const int start = current != -1 ? (current + 1) % count : 0;
        for (int step = 0; step < count; ++step)
        {
            const int first = lists[(start + step) % count]->GetFirst();
            if (first != -1)
                return first;
        }
        return 0;
    }
    if (current != -1 && lists[current]->GetPrevious() != -1)
        return lists[current]->GetPrevious();
    const int start = current != -1 ? (current + count - 1) % count : count - 1;
    for (int step = 0; step < count; ++step)
    {
        const int last = lists[(start - step + count) % count]->GetLast();
        if (last != -1)
            return last;
    }
    return 0;
}

void CreateGUIManager()
{
    if (g_GUIManager != nullptr)
        return;
    g_GUIManager = VANTU_NEW(GUIManager, kMemManager);
    GetGUIState();
    SetModuleInterface<IScriptGUIHost>(g_GUIManager);
}

void DestroyGUIManager()
{
    if (g_GUIManager == nullptr)
        return;
    ClearModuleInterface<IScriptGUIHost>(g_GUIManager);
    ReleaseGUIState();
    VANTU_DELETE(g_GUIManager, kMemManager);
    g_GUIManager = nullptr;
}

GUIManager* GetGUIManagerPtr()
{
    return g_GUIManager;
}

GUIManager& GetGUIManager()
{
    return *g_GUIManager;
}
