/*
 * Turns the name or object id of a packed asset into loaded objects, and keeps the registry
 * through which bundles find their dependencies. Transfer fills a bundle's tables; OnAfterLoad
 * then drops the old id index and registers the bundle under its name and scenes. A load request
 * runs from FindEntriesByName through CollectMatchingAssets to PreloadEntry, which has the
 * registry extend and sort the ids before each one is resolved. The registry holds plain pointers
 * that it does not own, so a bundle has to leave it before it is destroyed.
 */
#include "Runtime/Player/AssetBundle.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <type_traits>
#include <unordered_map>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Files/ArchiveNaming.h"
#include "Runtime/Files/DownloadCache.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Files/WebArchiveFileStream.h"
#include "Runtime/Files/WebArchiveStream.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Startup/InitCleanupRegistry.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
const int kAssetBundleHideFlags = 61;

AssetBundleRegistry* g_Registry = nullptr;

void CreateAssetBundleRegistry()
{
    g_Registry = VANTU_NEW(AssetBundleRegistry, kMemFile);
}

void DestroyAssetBundleRegistry()
{
    if (g_Registry != nullptr)
        VANTU_DELETE(g_Registry, kMemFile);
    g_Registry = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_AssetBundleRegistryCallbacks(CreateAssetBundleRegistry,
                                                                   DestroyAssetBundleRegistry, 1);

// A version 1 bundle stored its table as plain references.
typedef std::multimap<std::string, PPtr<Object>> VersionOneContainer;

AssetBundleRegistry::ObjectLocation LocateWithPersistentManager(int32_t instanceID)
{
    AssetBundleRegistry::ObjectLocation location{-1, -1, 0};
    PersistentManager* manager = GetPersistentManager();
    if (manager == nullptr)
        return location;
    FileObjectKey key;
    if (manager->InstanceIDToFileObjectKey(instanceID, key))
    {
        location.fileIndex = key.streamIndex;
        location.localIdentifier = key.localID;
    }
    // The class is asked for even when the id has no file key, so a location can carry a class
    // together with file index -1.
    location.classID = manager->ClassIDOfInstanceID(instanceID);
    return location;
}

// The positions of one preload table not yet walked: slices that share or
// overlap positions read each position once, at a cost that grows with the
// table and not with how many entries share it.
class PreloadTableWalk
{
public:
    // The extra slot at index size is never marked and keeps pointing at itself, which ends every
    // search. A table of 3 starts as {0, 1, 2, 3}; marking 1 gives {0, 2, 2, 3}, and
    // NextUnwalked(1) then answers 2. Positions passed in may be at most size.
    explicit PreloadTableWalk(size_t size) : m_Next(size + 1)
    {
        for (size_t i = 0; i < m_Next.size(); ++i)
            m_Next[i] = int32_t(i);
    }

    // The first position at or after this one not yet walked (the table's
    // size when none is left).
    int32_t NextUnwalked(int32_t position)
    {
        int32_t found = position;
        while (m_Next[(size_t)found] != found)
            found = m_Next[(size_t)found];
        // Later calls jump straight to the answer.
        while (m_Next[(size_t)position] != found)
        {
            // The link is read before it is overwritten, or the rest of the chain would be lost.
            // With {1, 2, 3, 3}, a search from 0 finds 3 and leaves {3, 3, 3, 3}.
            const int32_t next = m_Next[(size_t)position];
            m_Next[(size_t)position] = found;
            position = next;
        }
        return found;
    }

    // The position must be below the table's size, or the end slot would be overwritten. The next
    // position may be walked already; NextUnwalked follows the links past it.
    void MarkWalked(int32_t position) { m_Next[(size_t)position] = position + 1; }

private:
    std::vector<int32_t> m_Next;
};
}  // namespace

AssetBundleRegistry& GetAssetBundleRegistry()
{
    if (g_Registry == nullptr)
        CreateAssetBundleRegistry();
    return *g_Registry;
}

// ---------------------------------------------------------------------------

AssetBundle::AssetBundle(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_RuntimeCompatibility(1),
      m_PreloadTable(kMemDynamicArray),
      m_IsStreamedSceneAssetBundle(false),
      m_WebArchiveStream(nullptr),
      m_CacheEntryLock(nullptr),
      m_Registered(false),
      m_EntriesIndexed(false)
{
    SetHideFlags(kAssetBundleHideFlags);
}

AssetBundle::~AssetBundle()
{
    // Leaves the registry first, because GetStreamedScenePath reaches through the registry's
    // pointer to the sources released next.
    Unregister();
    ReleaseSources();
}

void AssetBundle::ReleaseSources()
{
    if (m_WebArchiveStream != nullptr)
        m_WebArchiveStream->ReleaseWebArchiveStream();
    m_WebArchiveStream = nullptr;
    if (m_CacheEntryLock != nullptr)
    {
        // The folder name comes from the lock object, so the entry is unlocked before that object
        // is deleted.
        GetDownloadCacheManager().GetCurrentCache().UnlockEntry(m_CacheEntryLock->GetFolder());
        VANTU_DELETE(m_CacheEntryLock, kMemFile);
        m_CacheEntryLock = nullptr;
    }
}

void AssetBundle::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // The index holds addresses of entries inside m_Container, which a new read replaces. It is
    // dropped here and rebuilt by the next FindEntriesOfAsset.
    m_EntriesByAsset.clear();
    m_EntriesIndexed = false;
    // Without this step a bundle read a second time under the same name would meet its own
    // registration in Add and be refused as a duplicate.
    Unregister();
    Register();
}

// Nothing else adds bundles: dependencies and bundle scenes resolve through
// the registry only while the bundle is registered.
void AssetBundle::Register()
{
    // An unnamed bundle (older data) can be no one's dependency.
    if (m_AssetBundleName.empty())
        return;
    AssetBundleRegistry& registry = GetAssetBundleRegistry();
    // A bundle refused for its name stays usable through its own methods, but adds no scenes and
    // leaves m_Registered false, so Unregister later does nothing for it.
    if (!registry.Add(m_AssetBundleName, this))
        return;
    m_Registered = true;
    if (m_IsStreamedSceneAssetBundle)
    {
        for (const auto& entry : m_Container)
            registry.AddScene(StripPathExtension(PathLastComponent(entry.first)), this);
    }
}

void AssetBundle::Unregister()
{
    if (!m_Registered)
        return;
    m_Registered = false;
    // Tests the pointer itself instead of calling GetAssetBundleRegistry, which would create a new
    // registry for a bundle that outlives the old one.
    if (g_Registry != nullptr)
        g_Registry->Remove(this);
}

bool AssetBundle::IsSliceInTable(const AssetInfo& info) const
{
    // The sum is taken in 64 bits because two large 32-bit values could overflow. In a table of 5,
    // [3, +2) and the empty [5, +0) fit, while [4, +2) does not.
    return info.preloadIndex >= 0 && info.preloadSize >= 0 &&
           (int64_t)info.preloadIndex + (int64_t)info.preloadSize <= (int64_t)m_PreloadTable.size();
}

bool AssetBundle::CheckPreloadSlices() const
{
    for (const auto& entry : m_Container)
    {
        if (!IsSliceInTable(entry.second))
        {
            ErrorString(FormatString("AssetBundle '%s': the preload slice [%d, +%d) of '%s' lies outside its preload "
                                     "table of %d entries.",
                                     GetName(), entry.second.preloadIndex, entry.second.preloadSize,
                                     entry.first.c_str(), (int)m_PreloadTable.size())
                            .c_str());
            return false;
        }
    }
    // A main asset left at its defaults has the slice [0, +0) and passes even with an empty table.
    if (!IsSliceInTable(m_MainAsset))
    {
        ErrorString(FormatString("AssetBundle '%s': the preload slice [%d, +%d) of its main asset lies outside its "
                                 "preload table of %d entries.",
                                 GetName(), m_MainAsset.preloadIndex, m_MainAsset.preloadSize,
                                 (int)m_PreloadTable.size())
                        .c_str());
        return false;
    }
    return true;
}

template <class TransferFunction>
void AssetBundle::Transfer(TransferFunction& transfer)
{
    // NamedObject's own body: the name.
    transfer.Transfer(m_Name, "m_Name");
    transfer.Align();
    transfer.SetVersion(3);
    constexpr bool kSafeRead = std::is_same_v<TransferFunction, SafeReadTransfer>;
    constexpr bool kReads = kSafeRead || std::is_same_v<TransferFunction, StreamReadTransfer> ||
                            std::is_same_v<TransferFunction, SwappedReadTransfer>;
    // Versions 1 and 2 are read without this field, so it is zeroed first; otherwise such a bundle
    // would keep the constructor's 1.
    if constexpr (kReads)
        m_RuntimeCompatibility = 0;
    if constexpr (kSafeRead)
    {
        // Version 1 data ends after the main asset: the preload table, bundle name and
        // dependencies are not read. The early return also passes over the slice check, which has
        // nothing to refuse here since the entries built below have the slice [0, +0).
        if (transfer.IsVersion(1))
        {
            VersionOneContainer container;
            PPtr<Object> mainAsset;
            transfer.Transfer(container, "m_Container");
            transfer.Transfer(mainAsset, "m_MainAsset");
            m_Container.clear();
            for (const auto& entry : container)
            {
                AssetInfo info;
                info.asset = entry.second;
                m_Container.insert(std::make_pair(entry.first, info));
            }
            m_MainAsset = AssetInfo();
            m_MainAsset.asset = mainAsset;
            return;
        }
    }
    transfer.Transfer(m_PreloadTable, "m_PreloadTable");
    transfer.Transfer(m_Container, "m_Container");
    transfer.Transfer(m_MainAsset, "m_MainAsset");
    bool storedVersionTwo = false;
    if constexpr (kSafeRead)
        storedVersionTwo = transfer.IsVersion(2);
    // Version 2 differs from the current layout only in lacking this field. The flag stays false
    // for writers and for the plain stream readers, so they always transfer it.
    if (!storedVersionTwo)
        transfer.Transfer(m_RuntimeCompatibility, "m_RuntimeCompatibility");
    transfer.Transfer(m_AssetBundleName, "m_AssetBundleName");
    transfer.Align();
    transfer.Transfer(m_Dependencies, "m_Dependencies");
    transfer.Transfer(m_IsStreamedSceneAssetBundle, "m_IsStreamedSceneAssetBundle");
    transfer.Align();
    // The slices are the data's claim: a bundle whose slices leave its table
    // is not loaded, and keeps no entry that could be looked up.
    if constexpr (kReads)
    {
        if (!CheckPreloadSlices())
        {
            m_Container.clear();
            m_MainAsset = AssetInfo();
            transfer.GetCachedReader().MarkError();
        }
    }
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(AssetBundle)

AssetBundle::Range AssetBundle::FindEntriesByName(const std::string& name) const
{
    // A path already in the table's form (lower case, '/') is looked up as
    // given, without a copy.
    bool hasSlash = false;
    // Only the ASCII letters A to Z and the backslash send a name to the converting path below;
    // other bytes do not affect this test.
    bool asStored = true;
    for (char c : name)
    {
        hasSlash |= c == '/';
        asStored &= !(c >= 'A' && c <= 'Z') && c != '\\';
    }
    // A slash is required as well: "assets/ui/icon.png" is looked up directly, but "icon.png" is a
    // bare name and needs the scan.
    if (asStored && hasSlash)
        return m_Container.equal_range(name);
    std::string path = ToLowerCopy(name);
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.find('/') == std::string::npos)
    {
        // Decides what the scan compares: "icon.png" is held against whole last components, "icon"
        // against last components cut at their last dot.
        bool hasExtension = !PathExtension(path).empty();
        for (const auto& entry : m_Container)
        {
            const std::string& key = entry.first;
            // The last component is compared in place: no copies per key.
            size_t slash = key.rfind('/');
            size_t start = slash == std::string::npos ? 0 : slash + 1;
            size_t end = key.size();
            if (!hasExtension)
            {
                // A dot before the last component belongs to a folder and must not cut the name.
                // In "ui.v2/icon" the dot is at 2 and the component starts at 6, so the end stays
                // put. In "assets/ui/icon.png" the start is 10 and the end moves to 14, leaving
                // "icon".
                size_t dot = key.rfind('.');
                if (dot != std::string::npos && dot >= start)
                    end = dot;
            }
            if (end - start == path.size() && key.compare(start, end - start, path) == 0)
            {
                // Taking over the full key lets equal_range return every entry stored under that
                // path. Other paths with the same last component are left out.
                path = key;
                break;
            }
        }
    }
    return m_Container.equal_range(path);
}

// Although const, the first call after a load writes the mutable index. The returned vector and
// the entries it points to hold only until the index is cleared or the container changes.
const std::vector<const AssetInfo*>* AssetBundle::FindEntriesOfAsset(int32_t instanceID) const
{
    if (!m_EntriesIndexed)
    {
        m_EntriesByAsset.clear();
        for (const auto& entry : m_Container)
            m_EntriesByAsset[entry.second.asset.GetInstanceID()].push_back(&entry.second);
        m_EntriesIndexed = true;
    }
    auto it = m_EntriesByAsset.find(instanceID);
    return it == m_EntriesByAsset.end() ? nullptr : &it->second;
}

// The result says whether an entry matched, not whether ids were added: an empty slice still gives
// true. Each position is taken once, yet an id stored at two positions is appended twice.
bool AssetBundle::AppendPreloadSliceForAsset(int32_t instanceID, std::vector<int32_t>& ids) const
{
    const std::vector<const AssetInfo*>* entries = FindEntriesOfAsset(instanceID);
    if (entries == nullptr)
        return false;
    PreloadTableWalk walk(m_PreloadTable.size());
    for (const AssetInfo* info : *entries)
    {
        if (!IsSliceInTable(*info))
            continue;
        const int32_t end = info->preloadIndex + info->preloadSize;
        // For slices [2, +3) and [3, +4) the first pass takes 2, 3 and 4. The second asks for the
        // first unwalked position from 3, gets 5, and takes 5 and 6.
        for (int32_t i = walk.NextUnwalked(info->preloadIndex); i < end; i = walk.NextUnwalked(i + 1))
        {
            walk.MarkWalked(i);
            ids.push_back(m_PreloadTable[(size_t)i].GetInstanceID());
        }
    }
    return true;
}

void AssetBundle::PreloadEntry(const AssetInfo& entry, bool scriptsOnly) const
{
    std::vector<int32_t> ids;
    if (IsSliceInTable(entry))
    {
        for (int32_t i = 0; i < entry.preloadSize; ++i)
            ids.push_back(m_PreloadTable[(size_t)(entry.preloadIndex + i)].GetInstanceID());
    }
    // The list is rewritten in place: ids from dependency bundles join it, and with scriptsOnly
    // everything but script assets drops out. The loop below follows the resulting order and
    // resolves for the loading alone, discarding the objects.
    GetAssetBundleRegistry().BuildPreloadList(m_Dependencies, ids, scriptsOnly);
    for (int32_t id : ids)
        ResolveInstanceID(id);
}

void AssetBundle::CollectMatchingAssets(const Range& range, ScriptingObject* type, bool first,
                                        std::vector<Object*>& results)
{
    ScriptingClass* requested = ScriptingClassFromSystemType(type);
    for (Container::const_iterator it = range.first; it != range.second; ++it)
    {
        // Scripts are resolved before the asset, and the rest of the slice only after the type
        // test has passed. An entry of another type therefore costs its scripts and its own
        // object, not its whole slice.
        PreloadEntry(it->second, true);
        Object* object = ResolveInstanceID(it->second.asset.GetInstanceID());
        if (object == nullptr)
            continue;
        ScriptingObject* wrapper = ScriptingWrapperFor(object);
        // A type that maps to no scripting class matches nothing, and neither does an object
        // without a wrapper.
        if (wrapper == nullptr || requested == nullptr ||
            !ScriptingClassIsSubclassOf(ScriptingObjectGetClass(wrapper), requested))
            continue;
        PreloadEntry(it->second, false);
        results.push_back(object);
        if (first)
            return;
    }
}

Object* AssetBundle::LoadAsset(const std::string& name, ScriptingObject* type)
{
    std::vector<Object*> results;
    CollectMatchingAssets(FindEntriesByName(name), type, true, results);
    return results.empty() ? nullptr : results.front();
}

void AssetBundle::LoadAssetWithSubAssets(const std::string& name, ScriptingObject* type, std::vector<Object*>& results)
{
    results.clear();
    // Only this method reads an empty name as a request for all entries; LoadAsset passes it to
    // the name lookup.
    CollectMatchingAssets(name.empty() ? GetAllEntries() : FindEntriesByName(name), type, false, results);
}

std::string AssetBundle::GetSourceFileName() const
{
    if (m_WebArchiveStream != nullptr)
    {
        FileStream* stream = m_WebArchiveStream->GetFileStream();
        // Only the in-memory kinds are named by their archive directory. A stream of another kind
        // falls through to the cache entry and then to the name that was set.
        if (stream != nullptr && (stream->GetCacheKind() == kWebArchiveCompressedInMemory ||
                                  stream->GetCacheKind() == kWebArchiveStoredInMemory))
        {
            // The returned string is built while the mutex is still held, so the caller gets its
            // own copy of the name.
            ScopedMutexLock lock(stream->GetMutex());
            return stream->GetDirectory().empty() ? std::string() : stream->GetDirectory().front().name;
        }
    }
    if (m_CacheEntryLock != nullptr)
        return m_CacheEntryLock->GetFileNames().empty() ? std::string() : m_CacheEntryLock->GetFileNames().front();
    return m_SourceFileName;
}

VANTU_IMPLEMENT_OBJECT_CLASS(AssetBundle, "AssetBundle")

VANTU_CORE_CLASS_REGISTRATION(AssetBundle)
{
    RegisterClassCallbacks(ClassID(AssetBundle), &AssetBundle::RegisterClassRecord, nullptr, nullptr, nullptr);
}

// ---------------------------------------------------------------------------

namespace
{
// Add and FindBundleByName must both search with this ordering, since m_Bundles is kept sorted by
// it. Comparing with a C string spares building a ConstString for a lookup.
bool NameBefore(const std::pair<ConstString, AssetBundle*>& pair, const char* name)
{
    return strcmp(pair.first.c_str(), name) < 0;
}
}  // namespace

bool AssetBundleRegistry::Add(const ConstString& name, AssetBundle* bundle)
{
    auto it = std::lower_bound(m_Bundles.begin(), m_Bundles.end(), name.c_str(), NameBefore);
    if (it != m_Bundles.end() && strcmp(it->first.c_str(), name.c_str()) == 0)
    {
        ErrorString(FormatString("The AssetBundle '%s' can't be loaded because another AssetBundle with the same "
                                 "name is already loaded.",
                                 name.c_str())
                        .c_str());
        return false;
    }
    // The position found by the search is where the name belongs, so inserting there keeps the
    // list sorted.
    m_Bundles.insert(it, std::make_pair(name, bundle));
    return true;
}

void AssetBundleRegistry::AddScene(const std::string& sceneName, AssetBundle* bundle)
{
    // The map's insert keeps an existing entry: when two bundles carry a scene of the same name,
    // the first one registered answers for it.
    m_Scenes.insert(std::make_pair(sceneName, bundle));
}

void AssetBundleRegistry::Remove(AssetBundle* bundle)
{
    // Matches by pointer, not by name: OnAfterLoad unregisters after the new data has been read,
    // when the bundle's name may no longer be the one it was added under.
    m_Bundles.erase(
        std::remove_if(m_Bundles.begin(), m_Bundles.end(),
                       [bundle](const std::pair<ConstString, AssetBundle*>& pair) { return pair.second == bundle; }),
        m_Bundles.end());
    for (auto it = m_Scenes.begin(); it != m_Scenes.end();)
        it = it->second == bundle ? m_Scenes.erase(it) : std::next(it);
}

AssetBundle* AssetBundleRegistry::FindBundleByName(const char* name) const
{
    auto it = std::lower_bound(m_Bundles.begin(), m_Bundles.end(), name, NameBefore);
    if (it != m_Bundles.end() && strcmp(it->first.c_str(), name) == 0)
        return it->second;
    return nullptr;
}

std::string AssetBundleRegistry::GetStreamedScenePath(const std::string& sceneName) const
{
    auto it = m_Scenes.find(sceneName);
    if (it == m_Scenes.end())
        return std::string();
    return JoinPath(ArchiveMountPath(it->second->GetSourceFileName()), "BuildPlayer-" + sceneName);
}

AssetBundle* AssetBundleRegistry::FindDependencyBundleForAsset(const std::vector<ConstString>& dependencies,
                                                               int32_t instanceID) const
{
    for (const ConstString& name : dependencies)
    {
        // A dependency that is not registered is passed over. Of the others, the first in the
        // given order that has an entry for the id wins.
        AssetBundle* bundle = FindBundleByName(name.c_str());
        if (bundle != nullptr && bundle->FindEntriesOfAsset(instanceID) != nullptr)
            return bundle;
    }
    return nullptr;
}

// Depth first, in the order of the slices, as a recursive walk would visit
// them; the work list keeps a long chain of dependencies off the call stack.
void AssetBundleRegistry::CollectDependencyPreloads(const std::vector<ConstString>& dependencies,
                                                    const std::vector<int32_t>& ids, std::set<int32_t>& collected) const
{
    // One asset whose slices are being walked: entry counts through its entries, and position is
    // where the current slice goes on, with -1 for a slice not yet begun.
    struct Frame
    {
        const AssetBundle* bundle;
        const std::vector<const AssetInfo*>* entries;
        size_t entry;
        int32_t position;
    };
    std::vector<Frame> frames;
    std::unordered_map<const AssetBundle*, PreloadTableWalk> walks;
    auto enter = [&](const std::vector<ConstString>& names, int32_t id)
    {
        AssetBundle* bundle = FindDependencyBundleForAsset(names, id);
        if (bundle == nullptr)
            return;
        // A bundle entered again keeps its earlier walk, so within one call each position of its
        // table is read at most once.
        walks.try_emplace(bundle, bundle->m_PreloadTable.size());
        frames.push_back(Frame{bundle, bundle->FindEntriesOfAsset(id), 0, -1});
    };
    for (int32_t id : ids)
    {
        // Ids already collected are not entered again, which also ends the walk when bundles
        // depend on each other in a circle.
        if (!collected.insert(id).second)
            continue;
        enter(dependencies, id);
        while (!frames.empty())
        {
            Frame& frame = frames.back();
            if (frame.entry == frame.entries->size())
            {
                frames.pop_back();
                continue;
            }
            const AssetInfo& info = *(*frame.entries)[frame.entry];
            if (!frame.bundle->IsSliceInTable(info))
            {
                ++frame.entry;
                continue;
            }
            PreloadTableWalk& walk = walks.at(frame.bundle);
            // At the start of slice [4, +3) the position -1 yields to 4. After 4 is walked the
            // position is 5, and an answer of 7 or more ends the slice.
            const int32_t next = walk.NextUnwalked(std::max(frame.position, info.preloadIndex));
            if (next >= info.preloadIndex + info.preloadSize)
            {
                ++frame.entry;
                frame.position = -1;
                continue;
            }
            walk.MarkWalked(next);
            // The position is stored and the bundle pointer copied before enter runs, because a
            // push there can reallocate frames and leave this reference dangling.
            frame.position = next + 1;
            const AssetBundle* bundle = frame.bundle;
            const int32_t slicedID = bundle->m_PreloadTable[(size_t)next].GetInstanceID();
            // An id found in a slice is looked up in the dependencies of the bundle that holds the
            // slice, not in those the caller passed.
            if (collected.insert(slicedID).second)
                enter(bundle->m_Dependencies, slicedID);
        }
    }
}

void AssetBundleRegistry::BuildPreloadList(const std::vector<ConstString>& dependencies, std::vector<int32_t>& ids,
                                           bool scriptsOnly) const
{
    BuildPreloadList(dependencies, ids, scriptsOnly, LocateWithPersistentManager);
}

void AssetBundleRegistry::BuildPreloadList(const std::vector<ConstString>& dependencies, std::vector<int32_t>& ids,
                                           bool scriptsOnly, LocateFunction locate) const
{
    std::vector<int32_t> source;
    // Without dependencies the ids are taken as given, duplicates included. Otherwise they pass
    // through a set, which removes duplicates.
    if (dependencies.empty())
    {
        source = ids;
    }
    else
    {
        std::set<int32_t> collected;
        CollectDependencyPreloads(dependencies, ids, collected);
        source.assign(collected.begin(), collected.end());
    }
    std::vector<PreloadRecord> records;
    records.reserve(source.size());
    for (int32_t id : source)
    {
        ObjectLocation location = locate(id);
        bool script = location.classID == ClassID(ScriptAsset);
        if (scriptsOnly && !script)
            continue;
        records.push_back(PreloadRecord{id, location.fileIndex, location.localIdentifier, script ? -1 : 0});
    }
    // The key outranks the file: a script in file 2 comes before objects 3 and 5 of file 0, which
    // follow in that order. Within a key, ids without a file (index -1) come first.
    std::sort(records.begin(), records.end(),
              [](const PreloadRecord& a, const PreloadRecord& b)
              {
                  if (a.key != b.key)
                      return a.key < b.key;
                  if (a.fileIndex != b.fileIndex)
                      return a.fileIndex < b.fileIndex;
                  return a.localIdentifier < b.localIdentifier;
              });
    ids.clear();
    for (const PreloadRecord& record : records)
        ids.push_back(record.instanceID);
}
