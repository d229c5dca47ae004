/*
 * Registers the TimeManager class with the class registry, passing its record function and null
 * for the other three callback slots.
 */
#include "Runtime/BaseClasses/TimeManager.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

TimeManager::TimeManager(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(TimeManager, "TimeManager")

VANTU_CORE_CLASS_REGISTRATION(TimeManager)
{
    RegisterClassCallbacks(ClassID(TimeManager), &TimeManager::RegisterClassRecord, nullptr, nullptr, nullptr);
}
