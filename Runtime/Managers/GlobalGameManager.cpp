/*
 * Adds nothing to its base but an abstract class of its own, by which code can test whether a
 * class id is a global manager's.
 */
#include "Runtime/Managers/GlobalGameManager.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

GlobalGameManager::GlobalGameManager(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_ABSTRACT_OBJECT_CLASS(GlobalGameManager, "GlobalGameManager")

VANTU_CORE_CLASS_REGISTRATION(GlobalGameManager)
{
    RegisterClassCallbacks(ClassID(GlobalGameManager), &GlobalGameManager::RegisterClassRecord, nullptr, nullptr,
                           nullptr);
}
