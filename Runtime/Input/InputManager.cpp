#include "Runtime/Input/InputManager.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

InputManager::InputManager(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(InputManager, "InputManager")

VANTU_CORE_CLASS_REGISTRATION(InputManager)
{
    RegisterClassCallbacks(ClassID(InputManager), &InputManager::RegisterClassRecord, nullptr, nullptr, nullptr);
}
