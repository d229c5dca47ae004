#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Strings/ConstString.h"

class CacheEntryLock;
class WebArchiveStream;
struct ScriptingObject;

// One asset of a bundle: the object handed out and the slice of the bundle's
// preload table [preloadIndex, preloadIndex + preloadSize) loaded with it.
struct AssetInfo
{
    int32_t preloadIndex = 0;
    int32_t preloadSize = 0;
    PPtr<Object> asset;

    static const char* GetTypeString() { return "AssetInfo"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(preloadIndex, "preloadIndex");
        transfer.Transfer(preloadSize, "preloadSize");
        transfer.Transfer(asset, "asset");
    }
};

// The object that describes the assets packed in a downloaded bundle: its
// table of lower-case asset paths, the objects loaded with each, its name,
// the names of the bundles it depends on and whether it carries scenes. A
// loaded bundle is registered by name (and by its scenes' names) in the
// AssetBundleRegistry until it is destroyed, and holds the archive stream
// and the cache folder it came from until then.
class AssetBundle : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(AssetBundle, NamedObject, AssetBundle)

public:
    typedef std::multimap<std::string, AssetInfo> Container;
    typedef std::pair<Container::const_iterator, Container::const_iterator> Range;

    AssetBundle(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AssetBundle() override;
    bool ClassFlagQuery() const override { return true; }
    // A bundle read from data joins the registry.
    void OnAfterLoad(int mode) override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The entries of a name: a path in any case with '\' or '/', or a bare
    // name (the first key in key order whose last component, without its
    // extension unless the name has one, equals it).
    Range FindEntriesByName(const std::string& name) const;
    Range GetAllEntries() const { return Range(m_Container.begin(), m_Container.end()); }
    // Appends the preload slice of every entry whose asset is the id, each
    // table position once however many entries share it; true when one
    // matched.
    bool AppendPreloadSliceForAsset(int32_t instanceID, std::vector<int32_t>& ids) const;
    // The entries whose asset is the id, in container order, or null.
    const std::vector<const AssetInfo*>* FindEntriesOfAsset(int32_t instanceID) const;
    bool IsSliceInTable(const AssetInfo& info) const;
    // Loads the objects of the entry's preload slice (script assets only, or all).
    void PreloadEntry(const AssetInfo& entry, bool scriptsOnly) const;
    // The first object of the name that derives from the script type, or null.
    Object* LoadAsset(const std::string& name, ScriptingObject* type);
    // Every such object in entry order; an empty name takes every entry.
    void LoadAssetWithSubAssets(const std::string& name, ScriptingObject* type, std::vector<Object*>& results);

    // The sources the bundle came from, released when it is destroyed: a
    // reference to its archive stream (taken over), the lock on the cache
    // folder it is read from (owned), and a file name that names it otherwise.
    void SetWebArchiveStream(WebArchiveStream* stream) { m_WebArchiveStream = stream; }
    void SetCacheEntryLock(CacheEntryLock* lock) { m_CacheEntryLock = lock; }
    void SetSourceFileName(const std::string& name) { m_SourceFileName = name; }
    // The name of the first file of the bundle's source, or empty.
    std::string GetSourceFileName() const;

    uint32_t m_RuntimeCompatibility;
    AssetInfo m_MainAsset;
    dynamic_array<PPtr<Object>> m_PreloadTable;
    Container m_Container;
    ConstString m_AssetBundleName;
    std::vector<ConstString> m_Dependencies;
    bool m_IsStreamedSceneAssetBundle;

private:
    void CollectMatchingAssets(const Range& range, ScriptingObject* type, bool first, std::vector<Object*>& results);
    void ReleaseSources();
    // False, with an error, when a slice leaves the preload table.
    bool CheckPreloadSlices() const;
    void Register();
    void Unregister();

    WebArchiveStream* m_WebArchiveStream;
    CacheEntryLock* m_CacheEntryLock;
    std::string m_SourceFileName;
    bool m_Registered;
    // Built on first use after a load: lookups by asset id stay cheap however
    // many entries the bundle holds.
    mutable std::unordered_map<int32_t, std::vector<const AssetInfo*>> m_EntriesByAsset;
    mutable bool m_EntriesIndexed;
};

// One id's place in a preload list: script assets (key -1) first, then file
// by file in file order and by local identifier.
struct PreloadRecord
{
    int32_t instanceID;
    int32_t fileIndex;
    int64_t localIdentifier;
    int32_t key;
};

// The process-wide list of loaded bundles, by name and by scene name.
class AssetBundleRegistry
{
public:
    // The persistent manager's answer for an id: stored class (-1 when
    // unknown), file index (-1) and local identifier (0).
    struct ObjectLocation
    {
        int classID;
        int32_t fileIndex;
        int64_t localIdentifier;
    };
    typedef ObjectLocation (*LocateFunction)(int32_t instanceID);

    // False, with an error, when a bundle of that name is registered already.
    bool Add(const ConstString& name, AssetBundle* bundle);
    void Remove(AssetBundle* bundle);
    void AddScene(const std::string& sceneName, AssetBundle* bundle);

    AssetBundle* FindBundleByName(const char* name) const;
    // "archive:/<folder>/BuildPlayer-<scene>" for a scene a registered bundle
    // carries; empty otherwise.
    std::string GetStreamedScenePath(const std::string& sceneName) const;
    // Orders the ids for loading, adding the preload slices that the named
    // dependency bundles give for them.
    void BuildPreloadList(const std::vector<ConstString>& dependencies, std::vector<int32_t>& ids,
                          bool scriptsOnly) const;
    // The same with the objects' locations from locate in place of the
    // persistent manager.
    void BuildPreloadList(const std::vector<ConstString>& dependencies, std::vector<int32_t>& ids, bool scriptsOnly,
                          LocateFunction locate) const;

private:
    AssetBundle* FindDependencyBundleForAsset(const std::vector<ConstString>& dependencies, int32_t instanceID) const;
    void CollectDependencyPreloads(const std::vector<ConstString>& dependencies, const std::vector<int32_t>& ids,
                                   std::set<int32_t>& collected) const;

    std::vector<std::pair<ConstString, AssetBundle*>> m_Bundles;
    std::map<std::string, AssetBundle*> m_Scenes;
};

AssetBundleRegistry& GetAssetBundleRegistry();
