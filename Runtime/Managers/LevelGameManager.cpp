/*
 * The abstract class by which level managers are told apart from global ones; a manager counts as
 * carrying scene data unless its class overrides HasSceneData.
 */
#include "Runtime/Managers/LevelGameManager.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

LevelGameManager::LevelGameManager(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

bool LevelGameManager::HasSceneData() const
{
    return true;
}

VANTU_IMPLEMENT_ABSTRACT_OBJECT_CLASS(LevelGameManager, "LevelGameManager")

VANTU_CORE_CLASS_REGISTRATION(LevelGameManager)
{
    RegisterClassCallbacks(ClassID(LevelGameManager), &LevelGameManager::RegisterClassRecord, nullptr, nullptr,
                           nullptr);
}
