#include "Runtime/Terrain/TreeWindAsset.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

TreeWindAsset::TreeWindAsset(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(TreeWindAsset, "TreeWindAsset")

VANTU_CORE_CLASS_REGISTRATION(TreeWindAsset)
{
    RegisterClassCallbacks(ClassID(TreeWindAsset), &TreeWindAsset::RegisterClassRecord, nullptr, nullptr, nullptr);
}
