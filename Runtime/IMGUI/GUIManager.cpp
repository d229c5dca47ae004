#include "Runtime/IMGUI/GUIManager.h"

#include "Runtime/Memory/MemoryManager.h"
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
}

void GUIManager::EndObjectGUIState()
{
    if (m_Saved.empty())
    {
        m_Current = nullptr;
        return;
    }
    m_Current = m_Saved.back();
    m_Saved.pop_back();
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
}

GUIManager* GetGUIManagerPtr()
{
    return g_GUIManager;
}
