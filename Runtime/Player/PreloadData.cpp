#include "Runtime/Player/PreloadData.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

PreloadData::PreloadData(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(PreloadData, "PreloadData")

VANTU_CORE_CLASS_REGISTRATION(PreloadData)
{
    RegisterClassCallbacks(ClassID(PreloadData), &PreloadData::RegisterClassRecord, nullptr, nullptr, nullptr);
}
