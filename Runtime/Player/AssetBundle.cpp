#include "Runtime/Player/AssetBundle.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

AssetBundle::AssetBundle(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(AssetBundle, "AssetBundle")

VANTU_CORE_CLASS_REGISTRATION(AssetBundle)
{
    RegisterClassCallbacks(ClassID(AssetBundle), &AssetBundle::RegisterClassRecord, nullptr, nullptr, nullptr);
}
