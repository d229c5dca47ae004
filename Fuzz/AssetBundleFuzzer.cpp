// Asset bundles and bundle manifests come in downloaded archives: every
// count, slice and name in them is outside input. Each input is read as both
// through the three reading transfer kinds; a bundle that was accepted must
// keep every preload slice inside its table, and lookups over it must stay
// in bounds.
#include <string>
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Player/AssetBundle.h"
#include "Runtime/Player/AssetBundleManifest.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

namespace
{
// Runs on a bundle after it has been read. A trap ends the process, which is how the fuzzer learns
// of a broken rule; lookup results are dropped, since only their memory accesses matter here.
void CheckBundle(AssetBundle& bundle)
{
    int64_t tableSize = (int64_t)bundle.m_PreloadTable.size();
    for (const auto& entry : bundle.m_Container)
    {
        const AssetInfo& info = entry.second;
        // The sum is taken in 64 bits, so a large index plus a large size cannot wrap to a small
        // number and pass. The sign tests are needed too: index -1 with size 1 sums to 0, which is
        // within any table.
        if (info.preloadIndex < 0 || info.preloadSize < 0 || (int64_t)info.preloadIndex + info.preloadSize > tableSize)
            __builtin_trap();
        std::vector<int32_t> ids;
        bundle.AppendPreloadSliceForAsset(info.asset.GetInstanceID(), ids);
        bundle.FindEntriesByName(entry.first);
        // Looks up the bare file name as well as the full key: "textures/wood.png" is also sought
        // as "wood.png".
        bundle.FindEntriesByName(PathLastComponent(entry.first));
    }
    // Registered while it lives, as a loaded bundle is.
    bundle.OnAfterLoad(0);
    // Must follow OnAfterLoad, so the registry is searched with this bundle in it. Container keys
    // are tried whether or not the bundle is marked as holding streamed scenes.
    for (const auto& entry : bundle.m_Container)
        GetAssetBundleRegistry().GetStreamedScenePath(entry.first);
}

// Builds a bundle that keeps the slice rule, giving the fuzzer a well-formed start to mutate.
// Variant 0 has three preload entries and variant 1 has four, and only the latter is marked as
// streamed scenes.
std::vector<uint8_t> WriteBundleSeed(int variant)
{
    AssetBundle* bundle = NewFuzzObject<AssetBundle>();
    bundle->SetName("bundle");
    for (int i = 0; i < 3 + variant; ++i)
        bundle->m_PreloadTable.push_back(PPtr<Object>(100 + i));
    // The repeated key offers the container two entries under one name, with different assets and
    // slices; "bare" has no folder part, so its full and last-component lookups are the same.
    const char* keys[] = {"textures/wood.png", "textures/wood.png", "scenes/level1.level", "bare"};
    for (int i = 0; i < 4; ++i)
    {
        AssetInfo info;
        // Slices start at 0 or 1 and take two entries, so the furthest ends at 1 + 2 = 3: exactly
        // the table's end in variant 0, one short of it in variant 1.
        info.preloadIndex = i % 2;
        info.preloadSize = 2;
        info.asset = PPtr<Object>(200 + i);
        bundle->m_Container.insert(std::make_pair(std::string(keys[i]), info));
    }
    bundle->m_MainAsset.preloadSize = 1;
    bundle->m_AssetBundleName = ConstString(variant == 0 ? "seed" : "scenes", kMemTempAlloc);
    bundle->m_Dependencies.push_back(ConstString("other", kMemTempAlloc));
    bundle->m_IsStreamedSceneAssetBundle = variant != 0;
    std::vector<uint8_t> bytes = WriteFuzzObject(*bundle);
    DeleteFuzzObject(bundle);
    return bytes;
}

// The numbers tie the lists together: 1 is the key of "b.variant", the entry in the variant list
// and the dependency of bundle 0. Bundle 1 has a name but no info record.
std::vector<uint8_t> WriteManifestSeed()
{
    AssetBundleManifest* manifest = NewFuzzObject<AssetBundleManifest>();
    manifest->AssetBundleNames.push_back(std::make_pair(0, ConstString("a", kMemTempAlloc)));
    manifest->AssetBundleNames.push_back(std::make_pair(1, ConstString("b.variant", kMemTempAlloc)));
    manifest->AssetBundlesWithVariant.push_back(1);
    AssetBundleInfo info;
    info.AssetBundleHash.bytes[3] = 7;
    info.AssetBundleDependencies.push_back(1);
    manifest->AssetBundleInfos.push_back(std::make_pair(0, info));
    std::vector<uint8_t> bytes = WriteFuzzObject(*manifest);
    DeleteFuzzObject(manifest);
    return bytes;
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    for (int variant = 0; variant < 2; ++variant)
    {
        std::vector<uint8_t> bytes = WriteBundleSeed(variant);
        std::string name = "bundle" + std::to_string(variant);
        VantuFuzzWriteSeed(folder, name.c_str(), bytes.data(), bytes.size());
    }
    std::vector<uint8_t> manifest = WriteManifestSeed();
    VantuFuzzWriteSeed(folder, "manifest", manifest.data(), manifest.size());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    // Nothing in the input says which type it holds, so the same bytes are read as both, and a
    // bundle seed also exercises the manifest reader.
    ReadFuzzObjectEveryWay<AssetBundle>(bytes, CheckBundle);
    // The empty check means a manifest is tested only by the reading itself.
    ReadFuzzObjectEveryWay<AssetBundleManifest>(bytes, [](AssetBundleManifest&) {});
    return 0;
}
