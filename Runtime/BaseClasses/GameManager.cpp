/*
 * Registers GameManager as an abstract class directly under Object: its record can serve as a
 * base, but its factory returns null.
 */
#include "Runtime/BaseClasses/GameManager.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

GameManager::GameManager(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_ABSTRACT_OBJECT_CLASS(GameManager, "GameManager")

VANTU_CORE_CLASS_REGISTRATION(GameManager)
{
    RegisterClassCallbacks(ClassID(GameManager), &GameManager::RegisterClassRecord, nullptr, nullptr, nullptr);
}
