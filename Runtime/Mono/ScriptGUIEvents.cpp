#include "Runtime/Mono/ScriptGUIEvents.h"

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Startup/IScriptBehaviourHosts.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
const int kMouseDownEvent = 0;
const int kMouseUpEvent = 1;
const int kRepaintEvent = 7;
const int kLayoutEvent = 8;

// The component of the id while it still takes OnGUI calls: one that an
// earlier call destroyed, disabled or deactivated drops out of the pass.
ScriptBehaviour* GUIBehaviourOf(int instanceID)
{
    Object* object = Object::IDToPointer(instanceID);
    if (object == nullptr)
        return nullptr;
    ScriptBehaviour* behaviour = static_cast<ScriptBehaviour*>(object);
    return behaviour->IsInGUIList() ? behaviour : nullptr;
}
}  // namespace

int DispatchGUIEventToScripts(int eventType, bool frontToBack)
{
    // The GUI sits above the script runtime: its manager is the registered host.
    IScriptGUIHost* manager = GetModuleInterface<IScriptGUIHost>();
    if (manager == nullptr)
        return eventType;
    manager->SetCurrentEventType(eventType);
    // By instance id: any OnGUI call may destroy or unlink any component.
    dynamic_array<ScriptBehaviour*> behaviours(kMemTempAlloc);
    GetScriptGUIBehaviours(behaviours);
    if (behaviours.empty())
    {
        manager->SetMouseUsed(false);
        return eventType;
    }
    dynamic_array<int> ids(kMemTempAlloc);
    for (ScriptBehaviour* behaviour : behaviours)
        ids.push_back(behaviour->GetInstanceID());

    bool used = false;
    dynamic_array<int> layoutIDs(kMemTempAlloc);
    for (int id : ids)
    {
        ScriptBehaviour* behaviour = GUIBehaviourOf(id);
        if (behaviour == nullptr)
            continue;
        if (behaviour->GetUseGUILayout())
            layoutIDs.push_back(id);
        else if (!used)
            used = behaviour->DoGUI(0, 0);
    }
    if (!layoutIDs.empty())
    {
        manager->SetCurrentEventType(kLayoutEvent);
        for (int id : layoutIDs)
        {
            if (ScriptBehaviour* behaviour = GUIBehaviourOf(id))
                behaviour->DoGUI(1, 0);
        }
        manager->SetCurrentEventType(eventType);
    }

    // Every component draws at one depth, so the joining order is the depth
    // order: front first for input, back first for drawing.
    if (frontToBack)
    {
        for (size_t i = 0; i < layoutIDs.size() && !used; ++i)
        {
            if (ScriptBehaviour* behaviour = GUIBehaviourOf(layoutIDs[i]))
                used = behaviour->DoGUI(1, 0);
        }
        // The GUI holds the mouse from a press or release it took until the
        // next repaint, so scene objects get no mouse messages meanwhile.
        if (used && (eventType == kMouseDownEvent || eventType == kMouseUpEvent))
            manager->SetMouseUsed(true);
    }
    else
    {
        manager->SetMouseUsed(false);
        for (size_t i = layoutIDs.size(); i-- > 0;)
        {
            if (ScriptBehaviour* behaviour = GUIBehaviourOf(layoutIDs[i]))
                behaviour->DoGUI(1, 0);
        }
    }
    return manager->GetCurrentEventType();
}

void RepaintScriptGUI()
{
    DispatchGUIEventToScripts(kRepaintEvent, false);
}
