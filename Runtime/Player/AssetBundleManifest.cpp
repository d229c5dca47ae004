/*
 * Defines the stored form of a build's manifest through one Transfer body, which serves reading
 * and writing alike.
 */
#include "Runtime/Player/AssetBundleManifest.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Serialize/VirtualTransfers.h"

AssetBundleManifest::AssetBundleManifest(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
    SetHideFlags(61);
}

template <class TransferFunction>
void AssetBundleManifest::Transfer(TransferFunction& transfer)
{
    // NamedObject's own body: the name.
    transfer.Transfer(m_Name, "m_Name");
    transfer.Align();
    // These three calls fix the stored order: names, variant keys, then infos. It differs from the
    // order in which the class declares the members, so rearranging the declarations leaves the
    // data unchanged.
    transfer.Transfer(AssetBundleNames, "AssetBundleNames");
    transfer.Transfer(AssetBundlesWithVariant, "AssetBundlesWithVariant");
    transfer.Transfer(AssetBundleInfos, "AssetBundleInfos");
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(AssetBundleManifest)

VANTU_IMPLEMENT_OBJECT_CLASS(AssetBundleManifest, "AssetBundleManifest")

VANTU_CORE_CLASS_REGISTRATION(AssetBundleManifest)
{
    RegisterClassCallbacks(ClassID(AssetBundleManifest), &AssetBundleManifest::RegisterClassRecord, nullptr, nullptr,
                           nullptr);
}
