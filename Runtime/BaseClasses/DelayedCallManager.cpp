/*
 * Registers DelayedCallManager as a class that can be produced by id; its register callback makes
 * GlobalGameManager's record first if that is missing.
 */
#include "Runtime/BaseClasses/DelayedCallManager.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

DelayedCallManager::DelayedCallManager(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(DelayedCallManager, "DelayedCallManager")

VANTU_CORE_CLASS_REGISTRATION(DelayedCallManager)
{
    RegisterClassCallbacks(ClassID(DelayedCallManager), &DelayedCallManager::RegisterClassRecord, nullptr, nullptr,
                           nullptr);
}
