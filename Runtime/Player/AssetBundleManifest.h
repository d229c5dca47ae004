#pragma once

#include <cstdint>
#include <utility>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Serialize/StoredMap.h"
#include "Runtime/Strings/ConstString.h"
#include "Runtime/Utilities/Hash128.h"

// One bundle's hash and the keys of the bundles it depends on.
struct AssetBundleInfo
{
    Hash128 AssetBundleHash;
    TransferTraits::StoredSet<int32_t> AssetBundleDependencies;

    static const char* GetTypeString() { return "AssetBundleInfo"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(AssetBundleHash, "AssetBundleHash");
        transfer.Transfer(AssetBundleDependencies, "AssetBundleDependencies");
    }
};

// What a build writes next to its bundles: their names by integer key, the
// keys of those with variants, and each one's hash and dependencies. Its
// tables keep the order they were read in.
class AssetBundleManifest : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(AssetBundleManifest, NamedObject, AssetBundleManifest)

public:
    AssetBundleManifest(MemLabelIdentifier label, ObjectCreationMode mode);

    VANTU_DECLARE_VIRTUAL_TRANSFERS()

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    TransferTraits::StoredMap<std::pair<int32_t, AssetBundleInfo>> AssetBundleInfos;
    TransferTraits::StoredMap<std::pair<int32_t, ConstString>> AssetBundleNames;
    TransferTraits::StoredSet<int32_t> AssetBundlesWithVariant;
};
