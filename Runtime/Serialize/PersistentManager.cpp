/*
 * Keeps the stream table and translates between instance ids, (stream, local id) keys and the
 * file-relative references stored in serialized files. A stream starts as an index without a file;
 * OpenStream resolves its path through the remaps, opens the file and numbers its external
 * references, which may register further streams. Identity queries go from the instance id to its
 * key and then to the opened file, minus the local ids recorded as destroyed. Streams, file-id
 * maps and mapping share the main mutex, which is recursive, so methods holding it call each other
 * freely.
 */
#include "Runtime/Serialize/PersistentManager.h"

#include <algorithm>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/IWebArchiveFileLoading.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Serialize/InstanceIdMapping.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
PersistentManager* g_PersistentManager = nullptr;

// A memory-cached web archive hands each finished serialized file here: the
// file becomes loadable under its name in the archive, so that references to
// that name (a bundle's own file, a level's shared assets) reach it.
class WebArchiveFileLoading final : public IWebArchiveFileLoading
{
public:
    // Hands out the main mutex itself, so that a caller can hold it across IsFileLoaded and
    // LoadFile and have no stream open in between.
    void Lock() override { g_PersistentManager->Lock(); }
    void Unlock() override { g_PersistentManager->Unlock(); }
    bool IsFileLoaded(const std::string& name) override { return g_PersistentManager->IsStreamLoaded(name); }
    void LoadFile(const std::string& name, const std::string& path) override
    {
        // Opens nothing: the remap takes effect when OpenStream first resolves the name. A remap
        // the name already has stays in force, because SetPathRemap does not replace one.
        g_PersistentManager->SetPathRemap(name, path);
    }
};
WebArchiveFileLoading g_WebArchiveFileLoading;

bool IsBuiltinResourcePath(const std::string& path)
{
    // Compared with the path as registered, before remapping: SetStartupPathRemaps sends the
    // default resources to a file in the data folder, and that resolved path would no longer
    // match.
    return CompareCaseInsensitive(path.c_str(), "library/vantu default resources") == 0 ||
           CompareCaseInsensitive(path.c_str(), "library/vantu editor resources") == 0;
}

// Each text completes the sentence built in OpenStream, as in "The resource file 'x' has a damaged
// header; its resources cannot be loaded." A new text has to fit between the file name and the
// semicolon.
const char* DescribeOpenFailure(SerializedFileOpenResult result)
{
    switch (result)
    {
        case SerializedFileOpenResult::kTooSmall:
            return "is too short to be a serialized file";
        case SerializedFileOpenResult::kUnreadable:
            return "could not be read";
        case SerializedFileOpenResult::kBadHeader:
            return "has a damaged header";
        case SerializedFileOpenResult::kUnsupportedVersion:
            return "is in a format version this player does not read";
        case SerializedFileOpenResult::kTruncatedMetadata:
            return "ends inside its metadata";
        case SerializedFileOpenResult::kWrongTargetPlatform:
            return "was built for another platform";
        case SerializedFileOpenResult::kBadTypeTree:
            return "has damaged stored types";
        case SerializedFileOpenResult::kBadObjectTable:
            return "has a damaged object table";
        case SerializedFileOpenResult::kEngineVersionMismatch:
            return "was written by another engine version";
        case SerializedFileOpenResult::kBadScriptTypes:
            return "has damaged script types";
        default:
            return "has damaged references to other files";
    }
}
}  // namespace

PersistentManager* GetPersistentManager()
{
    return g_PersistentManager;
}

void DestroyPersistentManager()
{
    if (g_PersistentManager != nullptr)
    {
        // The destructor clears the global pointer, so the address is kept here for freeing the
        // storage afterwards.
        PersistentManager* manager = g_PersistentManager;
        MemLabelIdentifier label = kMemManager;
        manager->~PersistentManager();
        FreeWithLabel(manager, label);
        g_PersistentManager = nullptr;
    }
    DestroyAsyncReadManager();
}

PersistentManager::PersistentManager()
    : m_Streams(kMemDynamicArray),
      m_Mapping(VANTU_NEW(InstanceIdMapping, kMemSerialization)),
      m_ActiveStream(-1),
      m_LoadingQueue(VANTU_NEW(LoadingQueue, kMemSerialization)),
      m_UnreadIDs(kMemSerialization),
      m_NextUnread(0),
      m_UnreadQueuedCount(0),
      m_BlockQueued(kMemSerialization),
      m_UnboundBehaviours(nullptr),
      m_AbortLoading(0)
{
    // Set before the web archive interface is registered, because that interface reaches the
    // manager through this global without a null check.
    g_PersistentManager = this;
    SetModuleInterface<IPersistentManager>(this);
    SetModuleInterface<IWebArchiveFileLoading>(&g_WebArchiveFileLoading);
    RegisterDefaultTypeConverters();
}

PersistentManager::~PersistentManager()
{
    // The interfaces are withdrawn first, so that nobody looks one up while the tables behind it
    // are being torn down.
    SetModuleInterface<IWebArchiveFileLoading>(nullptr);
    SetModuleInterface<IPersistentManager>(nullptr);
    {
        ScopedMutexLock lock(m_Mutex);
        for (StreamEntry& entry : m_Streams)
        {
            if (entry.file != nullptr)
                entry.file->Release();
            VANTU_DELETE(entry.destroyed, kMemDynamicArray);
            entry = StreamEntry{nullptr, nullptr};
        }
        VANTU_DELETE(m_Mapping, kMemSerialization);
        m_Mapping = nullptr;
        ClearTypeConverters();
    }
    // Objects produced but never integrated are in no table: nobody else
    // could free them.
    {
        // The main mutex has been released by now; the integration mutex and then the object table
        // follow the lock order given in the header.
        ScopedMutexLock lock(m_IntegrationMutex);
        LockObjectTable();
        for (LoadingQueue::value_type& queued : *m_LoadingQueue)
            Object::DeleteObject(queued.second.object);
        UnlockObjectTable();
        VANTU_DELETE(m_LoadingQueue, kMemSerialization);
        m_LoadingQueue = nullptr;
    }
    if (g_PersistentManager == this)
        g_PersistentManager = nullptr;
}

void PersistentManager::ReserveLowInstanceIDs()
{
    {
        ScopedMutexLock lock(m_Mutex);
        // A highest id of 40 is raised to 10000, while one of 12000 stays, so ids already handed
        // out are never passed again.
        if (m_Mapping->GetHighestID() <= 9999)
            m_Mapping->SetHighestID(10000);
    }
    Object::ReserveRuntimeInstanceIDs();
}

int PersistentManager::AppendStream()
{
    ScopedMutexLock lock(m_Mutex);
    // The two lists grow together, so one stream index addresses both the entry and its file-id
    // maps. Growing may move the elements: references into either list do not survive this call.
    m_Streams.push_back(StreamEntry{nullptr, nullptr});
    m_FileIDMaps.emplace_back();
    return (int)m_Streams.size() - 1;
}

int32_t PersistentManager::InstanceIDForKey(const FileObjectKey& key, bool create)
{
    // Takes no lock of its own; the caller must hold the main mutex, which guards the mapping.
    return m_Mapping->IDForKey(key, create);
}

bool PersistentManager::KeyForInstanceID(int32_t instanceID, FileObjectKey& key)
{
    return m_Mapping->KeyForID(instanceID, key);
}

bool PersistentManager::InstanceIDToFileObjectKey(int32_t instanceID, FileObjectKey& key)
{
    ScopedMutexLock lock(m_Mutex);
    return KeyForInstanceID(instanceID, key);
}

int32_t PersistentManager::FileObjectKeyToInstanceID(const std::string& path, int64_t localID)
{
    ScopedMutexLock lock(m_Mutex);
    // Registers the path if it is new but does not open its file, so getting an id does not prove
    // that the object exists. IsObjectLoadable answers that.
    int streamIndex = IndexOfPath(path, true);
    return InstanceIDForKey(FileObjectKey{streamIndex, localID}, true);
}

bool PersistentManager::IsDestroyed(int streamIndex, int64_t localID) const
{
    // A null list means nothing of this stream was destroyed. The index is not checked here;
    // callers pass one that names a stream.
    const dynamic_array<int64_t>* destroyed = m_Streams[(size_t)streamIndex].destroyed;
    return destroyed != nullptr && std::find(destroyed->begin(), destroyed->end(), localID) != destroyed->end();
}

SerializedAssetFile* PersistentManager::OpenedFile(int streamIndex)
{
    // Every caller holds the main mutex, and a reference read during a load
    // asks this once per object: a stream already open is used as it is,
    // without re-entering the mutex through OpenStream.
    const size_t index = (size_t)streamIndex;
    StreamEntry* entry = streamIndex >= 0 && index < m_Streams.size() && m_Streams[index].file != nullptr
                             ? &m_Streams[index]
                             : OpenStream(streamIndex);
    return entry != nullptr ? entry->file : nullptr;
}

bool PersistentManager::IsAvailable(const FileObjectKey& key)
{
    // Asking can open the file as a side effect. A true result also guarantees that the stream's
    // file is not null, which ClassIDOfInstanceID and IsObjectLoadable rely on when they
    // dereference it without another check.
    SerializedAssetFile* file = OpenedFile(key.streamIndex);
    return file != nullptr && file->ContainsPathID(key.localID) && !IsDestroyed(key.streamIndex, key.localID);
}

int PersistentManager::ClassIDOfInstanceID(int32_t instanceID)
{
    ScopedMutexLock lock(m_Mutex);
    FileObjectKey key;
    if (!KeyForInstanceID(instanceID, key) || !IsAvailable(key))
        return -1;
    return m_Streams[(size_t)key.streamIndex].file->ClassIDOfPathID(key.localID);
}

bool PersistentManager::IsObjectLoadable(int32_t instanceID)
{
    ScopedMutexLock lock(m_Mutex);
    FileObjectKey key;
    if (!KeyForInstanceID(instanceID, key) || !IsAvailable(key))
        return false;
    // Being in the file is not enough: the class must also be registered and concrete, or no
    // object could be made from the data.
    const ClassRecord* record =
        Object::FindClassRecord(m_Streams[(size_t)key.streamIndex].file->ClassIDOfPathID(key.localID));
    return record != nullptr && !record->isAbstract;
}

// With constinit the variable needs no run-time initialisation, so reading it for each reference
// costs no initialisation check.
constinit thread_local const PersistentManager* PersistentManager::t_WholeFileReader = nullptr;

int32_t PersistentManager::ResolveFileReference(const FileObjectReference& reference)
{
    // Path id 0 is the null reference and is answered before any lock is taken.
    if (reference.pathID == 0)
        return 0;
    // Compared with this manager, not just with null: the marker stands for the main mutex of one
    // particular instance.
    if (t_WholeFileReader == this)
        return ResolveFileReferenceHeld(reference);
    ScopedMutexLock lock(m_Mutex);
    return ResolveFileReferenceHeld(reference);
}

int32_t PersistentManager::ResolveFileReferenceHeld(const FileObjectReference& reference)
{
    // File ids mean something only relative to the active stream. If stream 4 is active and its
    // map sends file id 2 to stream 7, the reference {2, 15} becomes the key {7, 15}, and {0, 15}
    // becomes {4, 15}. An unknown file id gives 0, the null instance id.
    int streamIndex = m_ActiveStream;
    if (reference.fileID != 0)
    {
        if (streamIndex < 0)
            return 0;
        const FileIDMap& files = m_FileIDMaps[(size_t)streamIndex].fileIDToStream;
        FileIDMap::const_iterator found = files.find(reference.fileID);
        if (found == files.end())
            return 0;
        streamIndex = found->second;
    }
    return InstanceIDForKey(FileObjectKey{streamIndex, reference.pathID}, true);
}

FileObjectReference PersistentManager::MakeFileReference(int32_t instanceID)
{
    FileObjectReference none = {0, 0};
    if (instanceID == 0)
        return none;
    ScopedMutexLock lock(m_Mutex);
    FileObjectKey key;
    if (!KeyForInstanceID(instanceID, key))
        return none;
    int active = m_ActiveStream;
    // References are relative to the file being written: without one there
    // is nothing to number them against.
    if (active < 0 || m_Streams[(size_t)active].file == nullptr)
        return none;
    FileIDMaps& maps = m_FileIDMaps[(size_t)active];
    // SetupFileIDMaps enters the file's own stream as 0, so a reference to an object of the same
    // file is found here and adds no external reference.
    FileIDMap::const_iterator found = maps.streamToFileID.find(key.streamIndex);
    if (found != maps.streamToFileID.end())
        return FileObjectReference{found->second, key.localID};
    SerializedAssetFile& file = *m_Streams[(size_t)active].file;
    // File ids count from 1, so the count after appending is the new reference's id: a file with
    // two external references gives the third one id 3. Both maps are updated so that later
    // references to the same stream reuse it.
    file.AppendExternalReference(PathRecordOfIndex(key.streamIndex));
    int32_t fileID = (int32_t)file.GetExternalReferenceCount();
    maps.streamToFileID[key.streamIndex] = fileID;
    maps.fileIDToStream[fileID] = key.streamIndex;
    return FileObjectReference{fileID, key.localID};
}

void PersistentManager::ListLoadableLocalIDs(const std::string& path, dynamic_array<int64_t>& localIDs)
{
    ScopedMutexLock lock(m_Mutex);
    int streamIndex = IndexOfPath(path, true);
    StreamEntry* entry = OpenStream(streamIndex);
    if (entry == nullptr || entry->file == nullptr)
        return;
    // The caller's array may already hold ids, and only those appended here are filtered. With 3
    // ids present, 5 listed and 1 of them destroyed, the array ends at 7.
    size_t first = localIDs.size();
    entry->file->ListLoadablePathIDs(localIDs);
    if (entry->destroyed == nullptr || entry->destroyed->empty())
        return;
    int64_t* end = std::remove_if(localIDs.begin() + first, localIDs.end(),
                                  [&](int64_t localID) { return IsDestroyed(streamIndex, localID); });
    localIDs.resize_uninitialized((size_t)(end - localIDs.begin()));
}

void PersistentManager::ListLocalAndClassIDs(const std::string& path, dynamic_array<int64_t>& localIDs,
                                             dynamic_array<int32_t>& classIDs)
{
    ScopedMutexLock lock(m_Mutex);
    // Class ids are appended just for the local ids added by this call, in the same order, so
    // arrays that start at equal length stay parallel. If the file cannot be opened, neither array
    // changes.
    size_t first = localIDs.size();
    ListLoadableLocalIDs(path, localIDs);
    StreamEntry* entry = OpenStream(IndexOfPath(path, true));
    if (entry == nullptr || entry->file == nullptr)
        return;
    for (size_t i = first; i < localIDs.size(); ++i)
        classIDs.push_back(entry->file->ClassIDOfPathID(localIDs[i]));
}

void PersistentManager::DetachFromFile(int32_t instanceID, int mode)
{
    ScopedMutexLock lock(m_Mutex);
    LockObjectTable();
    Object* object = Object::IDToPointer(instanceID);
    UnlockObjectTable();
    // A live object that is not persistent has no file link to cut. An id without a live object
    // still goes on, so an object that was never loaded can be detached too.
    if (object != nullptr && !object->IsPersistent())
        return;
    FileObjectKey key;
    // The key has to be fetched before the mapping entry is removed below, as it is the only way
    // from the id to the local id. In any other mode the local id is not recorded and the file can
    // still produce the object.
    if (KeyForInstanceID(instanceID, key) && mode == 1)
    {
        StreamEntry& entry = m_Streams[(size_t)key.streamIndex];
        if (entry.destroyed == nullptr)
            entry.destroyed = VANTU_NEW(dynamic_array<int64_t>, kMemDynamicArray, kMemDynamicArray);
        entry.destroyed->push_back(key.localID);
    }
    m_Mapping->Remove(instanceID);
    if (object != nullptr)
        object->SetIsPersistent(false);
}

void PersistentManager::SetupFileIDMaps(int streamIndex)
{
    // Indices, not references: registering a referenced path appends streams.
    size_t count = m_Streams[(size_t)streamIndex].file->GetExternalReferenceCount();
    // The file must already be in its stream entry. File ids start at 1 because 0 means the file
    // itself. If two external references lead to the same stream, both ids resolve to it, and the
    // later one is used for writing.
    for (size_t fileID = 1; fileID <= count; ++fileID)
    {
        ExternalReference reference = m_Streams[(size_t)streamIndex].file->GetExternalReference(fileID);
        int target = IndexOfExternalReference(reference, true);
        FileIDMaps& maps = m_FileIDMaps[(size_t)streamIndex];
        maps.streamToFileID[target] = (int32_t)fileID;
        maps.fileIDToStream[(int32_t)fileID] = target;
    }
    FileIDMaps& maps = m_FileIDMaps[(size_t)streamIndex];
    // Entered last, so that a file listing itself among its external references still writes
    // references to its own objects with file id 0.
    maps.streamToFileID[streamIndex] = 0;
    maps.fileIDToStream[0] = streamIndex;
}

// Null is returned only for an index outside the table. When the path is empty or the file is
// missing or cannot be read, the entry comes back with a null file, so callers must check both.
// Nothing marks such a failure, and the next call tries to open the file again.
PersistentManager::StreamEntry* PersistentManager::OpenStream(int streamIndex)
{
    ScopedMutexLock lock(m_Mutex);
    if (streamIndex < 0 || (size_t)streamIndex >= m_Streams.size())
        return nullptr;
    if (m_Streams[(size_t)streamIndex].file != nullptr)
        return &m_Streams[(size_t)streamIndex];
    std::string path = PathOfIndex(streamIndex);
    if (path.empty())
        return &m_Streams[(size_t)streamIndex];
    std::string resolved = ResolvePath(path);
    const bool builtin = IsBuiltinResourcePath(path);
    // Without its resource file the player still runs, but draws without the
    // built-in shaders, fonts and meshes: say once why.
    auto reportUnopenable = [&](const char* reason)
    {
        // Failures of other files pass silently here; their callers see the null file.
        if (!builtin || std::find(m_ReportedResourceFiles.begin(), m_ReportedResourceFiles.end(), resolved) !=
                            m_ReportedResourceFiles.end())
            return;
        m_ReportedResourceFiles.push_back(resolved);
        ErrorString(
            Format("The resource file '%s' %s; its resources cannot be loaded.", resolved.c_str(), reason).c_str());
    };
    if (!IsFileCreated(resolved))
    {
        reportUnopenable("does not exist");
        return &m_Streams[(size_t)streamIndex];
    }

    int32_t options = builtin ? SerializedFileOption::BuiltinResources : 0;
    ResourceImage* images[SerializedAssetFile::kResourceImageCount];
    for (int i = 0; i < SerializedAssetFile::kResourceImageCount; ++i)
    {
        std::string imagePath = resolved + "." + SerializedAssetFile::kResourceImageExtensions[i];
        // The streamed image gets just its path, and only if the file exists, while the others are
        // created from their files at once.
        if (i == SerializedAssetFile::kResourceImageStreamed)
            images[i] = IsFileCreated(imagePath) ? CreateResourceImagePathOnly(imagePath) : nullptr;
        else
            images[i] = CreateResourceImageFromFile(imagePath);
    }
    SerializedAssetFile* file = SerializedAssetFile::Create();
    const SerializedFileOpenResult opened = file->OpenForReading(resolved, images, kCacheBlockSize, options, 0, -1);
    if (opened != SerializedFileOpenResult::kOk)
    {
        file->Release();
        reportUnopenable(DescribeOpenFailure(opened));
        return &m_Streams[(size_t)streamIndex];
    }
    // Stored before SetupFileIDMaps, which reads the file through this entry. That call can append
    // streams and move the table, hence the fresh indexing in the return below.
    m_Streams[(size_t)streamIndex].file = file;
    SetupFileIDMaps(streamIndex);
    return &m_Streams[(size_t)streamIndex];
}

bool PersistentManager::OpenExternalStream(const std::string& pathName, const std::string& realPath, int32_t options,
                                           uint32_t baseOffset, int64_t readableSize)
{
    ScopedMutexLock lock(m_Mutex);
    // The path keeps its stream index even when opening fails below. The real path is used as
    // given, without remaps, and no resource images are passed.
    int streamIndex = IndexOfPath(pathName, true);
    VANTU_FAIL_IF(m_Streams[(size_t)streamIndex].file != nullptr, false,
                  "Tryng to load a stream which is already loaded.");
    if (!IsFileCreated(realPath))
        return false;
    SerializedAssetFile* file = SerializedAssetFile::Create();
    if (file->OpenForReading(realPath, nullptr, kCacheBlockSize, options, baseOffset, readableSize) !=
        SerializedFileOpenResult::kOk)
    {
        file->Release();
        return false;
    }
    // The external mark keeps UnloadUnusedStreams from releasing the file; UnloadStream still does
    // when asked by path.
    file->SetExternal(true);
    m_Streams[(size_t)streamIndex].file = file;
    SetupFileIDMaps(streamIndex);
    // Taken inside the main mutex, so code holding the external mutex must not go on to wait for
    // the main one.
    ScopedMutexLock externalLock(m_ExternalMutex);
    m_ExternalPaths.insert(pathName);
    return true;
}

bool PersistentManager::IsStreamLoaded(const std::string& path)
{
    ScopedMutexLock lock(m_Mutex);
    // Looks up without creating, so that a mere question does not register the path.
    int streamIndex = IndexOfPath(path, false);
    return streamIndex >= 0 && m_Streams[(size_t)streamIndex].file != nullptr;
}

bool PersistentManager::IsExternalStream(const std::string& path)
{
    // Needs only the small external mutex and therefore does not wait for a batch load that holds
    // the main mutex.
    ScopedMutexLock lock(m_ExternalMutex);
    return m_ExternalPaths.count(path) != 0;
}

void PersistentManager::RemoveExternalPath(const std::string& path)
{
    ScopedMutexLock lock(m_ExternalMutex);
    m_ExternalPaths.erase(path);
}

void PersistentManager::ReleaseStream(int streamIndex, bool freeDestroyedList)
{
    ScopedMutexLock lock(m_Mutex);
    StreamEntry& entry = m_Streams[(size_t)streamIndex];
    if (entry.file == nullptr)
        return;
    // If the list is kept, objects destroyed for good stay hidden when the file is opened again.
    // If it is freed, the reopened file can produce them once more.
    if (freeDestroyedList)
    {
        VANTU_DELETE(entry.destroyed, kMemDynamicArray);
        entry.destroyed = nullptr;
    }
    entry.file->Release();
    entry.file = nullptr;
    // Opening the file again rebuilds the maps from its stored references. Ids that
    // MakeFileReference had added to the released file would otherwise linger and point at nothing
    // in the new one.
    m_FileIDMaps[(size_t)streamIndex].streamToFileID.clear();
    m_FileIDMaps[(size_t)streamIndex].fileIDToStream.clear();
}

bool PersistentManager::StreamIsKeptLoaded(int streamIndex) const
{
    // The stream must have a file; the entry is not checked for null here.
    const StreamEntry& entry = m_Streams[(size_t)streamIndex];
    return entry.file->IsExternal() || (entry.destroyed != nullptr && !entry.destroyed->empty());
}

namespace
{
struct RemapLess
{
    // Both the insertion and the lookup search with this order, so the list has to stay sorted by
    // it, ignoring case.
    bool operator()(const std::pair<std::string, std::string>& remap, const std::string& path) const
    {
        return CompareCaseInsensitive(remap.first.c_str(), path.c_str()) < 0;
    }
};
}  // namespace

void PersistentManager::SetPathRemap(const std::string& path, const std::string& replacement)
{
    ScopedMutexLock lock(m_Mutex);
    // Finds the first remap not ordered before the path, which is either the path's own or the
    // place to insert it, keeping the list sorted. After mapping "A" to "x", mapping "a" to "y"
    // changes nothing; to redirect a path, remove its remap with an empty replacement first.
    PathRemapList::iterator at = std::lower_bound(m_PathRemaps.begin(), m_PathRemaps.end(), path, RemapLess());
    bool present = at != m_PathRemaps.end() && CompareCaseInsensitive(at->first.c_str(), path.c_str()) == 0;
    if (replacement.empty())
    {
        if (present)
            m_PathRemaps.erase(at);
    }
    else if (!present)
        m_PathRemaps.insert(at, std::make_pair(path, replacement));
}

std::string PersistentManager::ResolvePath(const std::string& path)
{
    ScopedMutexLock lock(m_Mutex);
    PathRemapList::const_iterator at = std::lower_bound(m_PathRemaps.begin(), m_PathRemaps.end(), path, RemapLess());
    // The search may stop at a neighbouring path, hence the second comparison. A replacement is
    // returned as stored: it is neither looked up again nor made absolute, unlike a path without a
    // remap.
    if (at != m_PathRemaps.end() && CompareCaseInsensitive(at->first.c_str(), path.c_str()) == 0)
        return at->second;
    return ToAbsolutePath(path);
}
