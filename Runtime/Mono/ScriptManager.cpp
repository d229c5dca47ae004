#include "Runtime/Mono/ScriptManager.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

ScriptManager::ScriptManager(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(ScriptManager, "ScriptManager")

VANTU_CORE_CLASS_REGISTRATION(ScriptManager)
{
    RegisterClassCallbacks(ClassID(ScriptManager), &ScriptManager::RegisterClassRecord, nullptr, nullptr, nullptr);
}
