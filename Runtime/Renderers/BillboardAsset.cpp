#include "Runtime/Renderers/BillboardAsset.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

BillboardAsset::BillboardAsset(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(BillboardAsset, "BillboardAsset")

VANTU_CORE_CLASS_REGISTRATION(BillboardAsset)
{
    RegisterClassCallbacks(ClassID(BillboardAsset), &BillboardAsset::RegisterClassRecord, nullptr, nullptr, nullptr);
}
