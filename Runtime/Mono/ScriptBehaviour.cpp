#include "Runtime/Mono/ScriptBehaviour.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

ScriptBehaviour::ScriptBehaviour(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(ScriptBehaviour, "ScriptBehaviour")

VANTU_CORE_CLASS_REGISTRATION(ScriptBehaviour)
{
    RegisterClassCallbacks(ClassID(ScriptBehaviour), &ScriptBehaviour::RegisterClassRecord, nullptr, nullptr, nullptr);
}
