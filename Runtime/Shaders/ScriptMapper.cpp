#include "Runtime/Shaders/ScriptMapper.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

ScriptMapper::ScriptMapper(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(ScriptMapper, "ScriptMapper")

VANTU_CORE_CLASS_REGISTRATION(ScriptMapper)
{
    RegisterClassCallbacks(ClassID(ScriptMapper), &ScriptMapper::RegisterClassRecord, nullptr, nullptr, nullptr);
}
