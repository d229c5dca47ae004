#include "Runtime/Mono/ScriptAsset.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

ScriptAsset::ScriptAsset(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(ScriptAsset, "ScriptAsset")

VANTU_CORE_CLASS_REGISTRATION(ScriptAsset)
{
    RegisterClassCallbacks(ClassID(ScriptAsset), &ScriptAsset::RegisterClassRecord, nullptr, nullptr, nullptr);
}
