#include "Runtime/IMGUI/GUIManager.h"

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Startup/IScreenSize.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
GUIManager* g_GUIManager = nullptr;
}

void* GUIManager::CreateObjectGUIState()
{
    return VANTU_NEW(ObjectGUIState, kMemDefault);
}

void GUIManager::DestroyObjectGUIState(void* state)
{
    ObjectGUIState* objectState = static_cast<ObjectGUIState*>(state);
    // A component destroyed from inside its own OnGUI call leaves no dangling
    // current state behind.
    if (m_Current == objectState)
        m_Current = nullptr;
    GUIState& gui = GetGUIState();
    if (objectState != nullptr && gui.m_IDList == &objectState->ids)
        gui.m_IDList = nullptr;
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
    // The outermost call starts the clip stack over the whole screen.
    if (gui.m_GUIDepth == 0)
    {
        int width = 0;
        int height = 0;
        if (IScreenSize* screen = GetModuleInterface<IScreenSize>())
            screen->GetScreenSize(width, height);
        gui.m_Clip.BeginOnGUI(gui.GetCurrentEvent(), Rectf{0.0f, 0.0f, (float)width, (float)height});
    }
    gui.BeginOnGUI(m_Current != nullptr ? &m_Current->ids : nullptr);
}

void GUIManager::EndObjectGUIState()
{
    GUIState& gui = GetGUIState();
    gui.EndOnGUI();
    if (gui.m_GUIDepth == 0)
        gui.m_Clip.EndOnGUI();
    if (m_Saved.empty())
    {
        m_Current = nullptr;
        return;
    }
    m_Current = m_Saved.back();
    m_Saved.pop_back();
    // A nested call gives the outer owner its list back where it stood.
    if (m_Current != nullptr)
        gui.m_IDList = &m_Current->ids;
}

int GUIManager::GetCurrentEventType()
{
    return (int)GetGUIState().GetCurrentEvent().m_Type;
}

void GUIManager::SetCurrentEventType(int type)
{
    GetGUIState().GetCurrentEvent().m_Type = type;
}

bool GUIManager::GetMouseUsed() const
{
    return GetGUIState().m_MouseUsed != 0;
}

void GUIManager::SetMouseUsed(bool used)
{
    GetGUIState().m_MouseUsed = used ? 1 : 0;
}

void CreateGUIManager()
{
    if (g_GUIManager != nullptr)
        return;
    g_GUIManager = VANTU_NEW(GUIManager, kMemManager);
    SetModuleInterface<IScriptGUIHost>(g_GUIManager);
}

void DestroyGUIManager()
{
    if (g_GUIManager == nullptr)
        return;
    ClearModuleInterface<IScriptGUIHost>(g_GUIManager);
    VANTU_DELETE(g_GUIManager, kMemManager);
    g_GUIManager = nullptr;
    ReleaseGUIState();
}

GUIManager* GetGUIManagerPtr()
{
    return g_GUIManager;
}
