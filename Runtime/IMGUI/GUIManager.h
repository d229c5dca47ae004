#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <vector>

#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Startup/IScriptBehaviourHosts.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/FixedBlockAllocator.h"

class ScriptBehaviour;
class ScriptListNode;

// The immediate-mode GUI's per-object state: what a script's OnGUI pass owns
// between its calls. Made on first use and kept by the script component.
struct ObjectGUIState
{
    // Passes this state was current for.
    int passCount = 0;
    ControlIDList ids;
};

// Focus bookkeeping that lives between dispatches; the GUI state borrows it
// for each one.
struct GUIKeyboardState
{
    GUIKeyboardState() = default;
    GUIKeyboardState(const GUIKeyboardState&) = delete;
    GUIKeyboardState& operator=(const GUIKeyboardState&) = delete;
    ~GUIKeyboardState() { DeleteGUINamedControls(namedControls); }

    int keyboardControl = 0;
    GUINamedControls* namedControls = nullptr;
};

// One layout-using component of a dispatch, at the GUI depth its Layout
// pass left. The component is found again by its id before every call: an
// OnGUI call may destroy any component.
struct GUIDispatchEntry
{
    int32_t depth;
    int32_t instanceID;
    ScriptBehaviour* behaviour;
    bool (*doGUI)(ScriptBehaviour& behaviour, int layoutType, int skinMode);
    ControlIDList* (*idList)(ScriptBehaviour& behaviour);
};

// The sorted list's nodes come one per block from the manager's pool, so a
// dispatch allocates nothing once the pool has grown.
template <class T>
class GUISortedListAllocator
{
public:
    typedef T value_type;

    explicit GUISortedListAllocator(FixedBlockAllocator* pool) noexcept : m_Pool(pool) {}
    template <class U>
    GUISortedListAllocator(const GUISortedListAllocator<U>& other) noexcept : m_Pool(other.GetPool())
    {
    }

    T* allocate(size_t count);
    void deallocate(T* block, size_t count);
    FixedBlockAllocator* GetPool() const { return m_Pool; }

    template <class U>
    bool operator==(const GUISortedListAllocator<U>& other) const noexcept
    {
        return m_Pool == other.GetPool();
    }
    template <class U>
    bool operator!=(const GUISortedListAllocator<U>& other) const noexcept
    {
        return m_Pool != other.GetPool();
    }

private:
    FixedBlockAllocator* m_Pool;
};

// The one GUI manager: turns the queued input events and the frame's repaint
// into OnGUI calls of the script components in GUI depth order, keeps the
// keyboard focus between them and whether the GUI holds the mouse. Script
// components reach it as their GUI host.
class GUIManager final : public IScriptGUIHost
{
public:
    GUIManager();
    ~GUIManager();
    GUIManager(const GUIManager&) = delete;
    GUIManager& operator=(const GUIManager&) = delete;

    void* CreateObjectGUIState() override;
    void DestroyObjectGUIState(void* state) override;
    void BeginObjectGUIState(void* state) override;
    void EndObjectGUIState() override;
    void EndObjectGUIStateAfterException() override;
    int GetCurrentEventType() override;
    bool IsPassSkinSelected() override;
    // The state of the OnGUI call running now; null between calls.
    ObjectGUIState* GetCurrentObjectGUIState() const { return m_Current; }

    // Appends the component's node at the end of the behaviour list, moving
    // it there when it is listed already.
    static void RegisterBehaviour(ScriptListNode& node);

    // The frame's queued events, oldest first; the ones a control used leave
    // the queue, MouseMove events are never dispatched.
    void ProcessEventQueue();
    // The frame's Repaint pass, built from the newest event of the last
    // queue pass that found events.
    void Repaint();
    // One event to the components; on return the event's type is the one the
    // current event ended with (12 when a control used it).
    void DispatchEvent(InputEvent& event, bool frontToBack);

    bool GetMouseUsed() const { return m_MouseUsed; }
    void SetMouseUsed(bool used) { m_MouseUsed = used; }
    const InputEvent& GetLastEvent() const { return m_LastEvent; }
    GUIKeyboardState& GetKeyboardState() { return m_KeyboardState; }

    // The control that Tab (forward) or Shift+Tab moves the keyboard focus
    // to, over the components' id lists in depth order; 0 for none.
    static int NextFocus(ControlIDList* const* lists, int count, bool forward);

private:
    typedef std::list<GUIDispatchEntry, GUISortedListAllocator<GUIDispatchEntry>> SortedList;

    static GUIDispatchEntry MakeEntry(ScriptBehaviour& behaviour);
    static ScriptBehaviour* Resolve(const GUIDispatchEntry& entry, uint32_t destroyCountAtEntries);
    void RestoreOuterState();

    FixedBlockAllocator m_SortedListPool;
    SortedList m_SortedList;
    std::vector<GUIDispatchEntry> m_DispatchList;
    std::vector<ControlIDList*> m_TabLists;
    std::vector<int32_t> m_UsedIndices;
    InputEvent m_LastEvent;
    InputEvent m_QueuedEvent;
    GUIKeyboardState m_KeyboardState;
    bool m_MouseUsed = false;

    // An OnGUI call may run another's (a script calling a script's OnGUI),
    // so the states around it are kept in nesting order.
    std::vector<ObjectGUIState*> m_Saved;
    ObjectGUIState* m_Current = nullptr;

    // States of components destroyed on the deletion thread: the main
    // thread's nesting and current state may still name them, so they are
    // freed on the main thread, before its next dispatch.
    void DestroyRetiredStates();
    void DestroyObjectGUIStateNow(ObjectGUIState* state);
    Mutex m_RetiredMutex;
    std::vector<ObjectGUIState*> m_Retired;
    std::atomic<bool> m_HasRetired{false};
};

// Made at engine start-up with the GUI state, which makes it the script
// components' GUI host, and destroyed at shut-down after the GUI state.
void CreateGUIManager();
void DestroyGUIManager();
// Null outside start-up and shut-down.
GUIManager* GetGUIManagerPtr();
GUIManager& GetGUIManager();
