#pragma once

#include <vector>

#include "Runtime/Startup/IScriptBehaviourHosts.h"

// The immediate-mode GUI's per-object state: what a script's OnGUI pass owns
// between its calls. Made on first use and kept by the script component.
struct ObjectGUIState
{
    // Passes this state was current for; the controls' id lists start over
    // at each one.
    int passCount = 0;
};

// The one GUI manager: the event type of the event being handed to the
// scripts' OnGUI, the mouse-used flag the frame reads after the queue pass,
// and the per-object states, of which the one of the script running its
// OnGUI is current. Script components reach it as their GUI host; the passes
// that walk them are the script runtime's.
class GUIManager final : public IScriptGUIHost
{
public:
    void* CreateObjectGUIState() override;
    void DestroyObjectGUIState(void* state) override;
    void BeginObjectGUIState(void* state) override;
    void EndObjectGUIState() override;
    int GetCurrentEventType() override { return m_CurrentEventType; }

    void SetCurrentEventType(int type) override { m_CurrentEventType = type; }
    // The state of the OnGUI call running now; null between calls.
    ObjectGUIState* GetCurrentObjectGUIState() const { return m_Current; }
    bool GetMouseUsed() const { return m_MouseUsed; }
    void SetMouseUsed(bool used) override { m_MouseUsed = used; }

private:
    // An OnGUI call may run another's (a script calling a script's OnGUI),
    // so the states around it are kept in nesting order.
    std::vector<ObjectGUIState*> m_Saved;
    ObjectGUIState* m_Current = nullptr;
    int m_CurrentEventType = 0;
    bool m_MouseUsed = false;
};

// Made at engine start-up, which makes it the script components' GUI host,
// and destroyed at shut-down.
void CreateGUIManager();
void DestroyGUIManager();
// Null outside start-up and shut-down.
GUIManager* GetGUIManagerPtr();
