#pragma once

#include <vector>

#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Startup/IScriptBehaviourHosts.h"

// The immediate-mode GUI's per-object state: what a script's OnGUI pass owns
// between its calls. Made on first use and kept by the script component.
struct ObjectGUIState
{
    // Passes this state was current for; the controls' id lists start over
    // at each one.
    int passCount = 0;
    ControlIDList ids;
};

// The one GUI manager: the per-object states, of which the one of the script
// running its OnGUI is current, over the GUI state, which holds the event
// being handed to the scripts' OnGUI and the mouse-used flag the frame reads
// after the queue pass. Script components reach it as their GUI host; the passes
// that walk them are the script runtime's.
class GUIManager final : public IScriptGUIHost
{
public:
    void* CreateObjectGUIState() override;
    void DestroyObjectGUIState(void* state) override;
    void BeginObjectGUIState(void* state) override;
    void EndObjectGUIState() override;
    int GetCurrentEventType() override;
    void SetCurrentEventType(int type) override;
    // The state of the OnGUI call running now; null between calls.
    ObjectGUIState* GetCurrentObjectGUIState() const { return m_Current; }
    bool GetMouseUsed() const;
    void SetMouseUsed(bool used) override;

private:
    // An OnGUI call may run another's (a script calling a script's OnGUI),
    // so the states around it are kept in nesting order.
    std::vector<ObjectGUIState*> m_Saved;
    ObjectGUIState* m_Current = nullptr;
};

// Made at engine start-up, which makes it the script components' GUI host,
// and destroyed at shut-down with the GUI state.
void CreateGUIManager();
void DestroyGUIManager();
// Null outside start-up and shut-down.
GUIManager* GetGUIManagerPtr();
