/*
 * Lets a manager take itself out of the manager table as it is destroyed, and supplies do-nothing
 * quit and frame hooks for subclasses to override.
 */
#include "Runtime/Managers/GameManager.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Managers/ManagerTable.h"

GameManager::GameManager(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

void GameManager::CleanupBeforeDestroy()
{
    ManagerTable& table = GetManagerTable();
    // A manager does not know its slot, so the whole table is searched; one that was never
    // installed matches nothing.
    for (int slot = 0; slot < kManagerCount; ++slot)
    {
        if (table.m_Managers[slot] == this)
            table.m_Managers[slot] = nullptr;
    }
    Super::CleanupBeforeDestroy();
}

const char* GameManager::GetName() const
{
    return GetClassName();
}

void GameManager::CleanupOnQuit() {}
void GameManager::FrameUpdate() {}

VANTU_IMPLEMENT_ABSTRACT_OBJECT_CLASS(GameManager, "GameManager")

VANTU_CORE_CLASS_REGISTRATION(GameManager)
{
    RegisterClassCallbacks(ClassID(GameManager), &GameManager::RegisterClassRecord, nullptr, nullptr, nullptr);
}
