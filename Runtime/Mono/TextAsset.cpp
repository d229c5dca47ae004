#include "Runtime/Mono/TextAsset.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

TextAsset::TextAsset(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(TextAsset, "TextAsset")

VANTU_CORE_CLASS_REGISTRATION(TextAsset)
{
    RegisterClassCallbacks(ClassID(TextAsset), &TextAsset::RegisterClassRecord, nullptr, nullptr, nullptr);
}
