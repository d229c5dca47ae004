#include "Runtime/Player/AssetBundleManifest.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

AssetBundleManifest::AssetBundleManifest(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(AssetBundleManifest, "AssetBundleManifest")

VANTU_CORE_CLASS_REGISTRATION(AssetBundleManifest)
{
    RegisterClassCallbacks(ClassID(AssetBundleManifest), &AssetBundleManifest::RegisterClassRecord, nullptr, nullptr,
                           nullptr);
}
