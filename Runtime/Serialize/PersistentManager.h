#pragma once

// The single owner of every loaded serialized file and of the link between
// objects in memory and objects in files: stream indices, the mapping from
// instance ids to (stream, local id) and back, file references, and the
// loading, producing and integrating of file objects.
//
// Lock order: the main mutex, then the integration mutex, then the object
// table. The main mutex guards the streams, the file-id maps, the mapping and
// the active stream, and is held for a whole batch load; the integration
// mutex guards only the loading queue.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/IPersistentManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Containers/stl_allocator.h"
#include "Runtime/Serialize/SerializedAssetFile.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/Mutex.h"

class AfterLoadQueue;
class InstanceIdMapping;
class LoadingQueue;

struct FileObjectKey
{
    int32_t streamIndex;
    int64_t localID;

    friend bool operator==(const FileObjectKey& a, const FileObjectKey& b)
    {
        return a.streamIndex == b.streamIndex && a.localID == b.localID;
    }
};

// The caller's record of a batch load's progress.
struct LoadingProgress
{
    // May be null.
    float* progress = nullptr;
    float scale = 1.0f;
    float totalCount = 0.0f;
    float doneCount = 0.0f;
    // Called with every object the batch has read.
    void (*callback)(Object* object, void* userData) = nullptr;
    void* userData = nullptr;
};

// An object between producing and integration; its instance id is the
// loading queue's key. A large level's queue is probed at random and each
// first touch of a slot is a miss to memory: packed to 12 bytes at 4-byte
// alignment, a slot with its key takes 16 bytes instead of 32, so half the
// memory is touched and twice the slots share a line.
struct __attribute__((packed, aligned(4))) LoadingObject
{
    Object* object;
    // The object's cached class id (a few bits wide), kept here so that
    // integration sorts the objects into their after-load buckets without
    // touching each one.
    uint32_t classID : 29;
    // Set for a script behaviour produced before its script was read: the
    // script is read ahead of the behaviour's own data.
    uint32_t scriptPending : 1;
    // Set when the object has been read.
    uint32_t completed : 1;
    // Clear for an object produced only so that a reference can point at it.
    uint32_t readRequested : 1;
};
static_assert(sizeof(LoadingObject) == 12, "a loading queue slot is 16 bytes with its key");

// Registered as the object code's IPersistentManager while it exists.
class PersistentManager : public IPersistentManager
{
public:
    struct StreamEntry
    {
        // Null while not loaded; one reference is held.
        SerializedAssetFile* file;
        // Local ids destroyed for good; made on first use.
        dynamic_array<int64_t>* destroyed;
    };

    enum
    {
        kCacheBlockSize = 7168,
        // LoadWholeFileThreaded option: a level file, whose objects get a
        // block of ids and are not persistent.
        kLoadLevelFile = 1,
        // LoadWholeFileThreaded result.
        kLoadSucceeded = 0,
        kLoadFileNotFound = 1,
        kIntegrationRunLength = 64,
    };

    virtual ~PersistentManager();
    virtual int IndexOfExternalReference(const ExternalReference& reference, bool create) = 0;
    // -1 when absent and not created.
    virtual int IndexOfPath(const std::string& path, bool create) = 0;
    virtual std::string PathOfIndex(int index) = 0;
    virtual ExternalReference PathRecordOfIndex(int index) = 0;

    void Lock() { m_Mutex.Lock(); }
    void Unlock() { m_Mutex.Unlock(); }

    // File ids continue above 10000 and run-time ids below -10000.
    void ReserveLowInstanceIDs();

    // Identity.
    bool InstanceIDToFileObjectKey(int32_t instanceID, FileObjectKey& key);
    int32_t FileObjectKeyToInstanceID(const std::string& path, int64_t localID);
    // -1 when the id is not a loadable file object.
    int ClassIDOfInstanceID(int32_t instanceID);
    bool IsObjectLoadable(int32_t instanceID) final;
    // Relative to the file being read.
    int32_t ResolveFileReference(const FileObjectReference& reference) final;
    FileObjectReference MakeFileReference(int32_t instanceID) final;
    void ListLoadableLocalIDs(const std::string& path, dynamic_array<int64_t>& localIDs);
    void ListLocalAndClassIDs(const std::string& path, dynamic_array<int64_t>& localIDs,
                              dynamic_array<int32_t>& classIDs);
    // Mode 1: the object is destroyed for good and its file will not produce it again.
    void DetachFromFile(int32_t instanceID, int mode) final;

    // Streams.
    // Opens the stream's file on first use; null for an index that names no stream.
    StreamEntry* OpenStream(int streamIndex);
    bool OpenExternalStream(const std::string& pathName, const std::string& realPath, int32_t options,
                            uint32_t baseOffset, int64_t readableSize);
    bool IsStreamLoaded(const std::string& path);
    bool IsExternalStream(const std::string& path);
    int GetStreamCount() const { return (int)m_Streams.size(); }

    // Path remaps: a non-empty replacement is added unless the path has one;
    // an empty one removes the path's remap. Paths compare ignoring ASCII case.
    void SetPathRemap(const std::string& path, const std::string& replacement);
    std::string ResolvePath(const std::string& path);

    // Loading.
    Object* LoadObjectOnDemand(int32_t instanceID) final;
    Object* GetOrProduceObjectThreaded(int32_t instanceID) final;
    void LoadObjectsThreaded(const int32_t* instanceIDs, int count, LoadingProgress* progress);
    // Reads the listed local ids of the file, or every loadable one when
    // localIDs is null; instanceIDs receives one id per local id (0 for those
    // already queued or live). kLoadFileNotFound when the file cannot be opened.
    int LoadWholeFileThreaded(const std::string& path, const dynamic_array<int64_t>* localIDs,
                              dynamic_array<int32_t>& instanceIDs, int options, LoadingProgress* progress);
    void QueueLoadingIDs(dynamic_array<int32_t>& ids);
    Object* FindLoadingObject(int32_t instanceID);
    Object* FindCompletedLoadingObject(int32_t instanceID) final;
    // The reading thread, during a read; ignored elsewhere.
    void RereadOnceScriptIsRead(int32_t behaviourInstanceID) final;
    // Main thread; the caller holds the main mutex.
    void IntegrateAllLoadingObjects();
    void IntegrateLoadingObjects(const int32_t* instanceIDs, int count, AfterLoadQueue& queue);
    // The main thread's share of an asynchronous load, one object at a time:
    // it only tries the integration mutex, never waits for it, so that a
    // loading thread holding it costs the frame nothing.
    bool TryLockIntegration() { return m_IntegrationMutex.TryLock(); }
    void UnlockIntegration() { m_IntegrationMutex.Unlock(); }
    // The caller holds the integration mutex (TryLockIntegration); this
    // releases it. A read object waiting for integration enters the object
    // table and runs its after-load step (and is returned); any other id is
    // left alone (null).
    Object* IntegrateLoadedObject(int32_t instanceID);
    // IntegrateLoadedObject over a short run of ids (at most
    // kIntegrationRunLength), paying for the locks once: the caller holds the
    // integration mutex and this releases it. Every read object of the run
    // enters the object table first, then their after-load steps run in the
    // run's order, as a batch integration does.
    void IntegrateLoadedObjects(const int32_t* instanceIDs, int count);
    // Reads the object of a file now on the calling thread (the loading
    // thread) and leaves it waiting for integration; null when its file
    // cannot give it.
    Object* ReadObjectNow(int32_t instanceID);
    // The ids of the objects read but not integrated yet, appended.
    void ListLoadedObjectIDs(dynamic_array<int32_t>& ids);
    bool ReloadFromDisk(Object* object);
    // Stops a whole-file batch between two objects.
    void SetAbortLoading(bool abort) { AtomicStore<kAtomicRelaxed>(&m_AbortLoading, (uint8_t)(abort ? 1 : 0)); }

protected:
    PersistentManager();

    // A new stream index with an empty entry and empty file-id maps.
    int AppendStream();
    // Releases the stream's file and empties its file-id maps; the index and
    // the instance ids of its objects stay.
    void ReleaseStream(int streamIndex, bool freeDestroyedList);
    bool StreamHasFile(int streamIndex) const { return m_Streams[(size_t)streamIndex].file != nullptr; }
    bool StreamIsKeptLoaded(int streamIndex) const;
    void RemoveExternalPath(const std::string& path);

    Mutex m_Mutex;

private:
    typedef std::map<int32_t, int32_t, std::less<int32_t>,
                     stl_allocator<std::pair<const int32_t, int32_t>, kMemSerialization>>
        FileIDMap;
    struct FileIDMaps
    {
        FileIDMap streamToFileID;
        FileIDMap fileIDToStream;
    };
    typedef std::vector<FileIDMaps, stl_allocator<FileIDMaps, kMemSerialization>> FileIDMapList;
    typedef std::vector<std::pair<std::string, std::string>,
                        stl_allocator<std::pair<std::string, std::string>, kMemSerialization>>
        PathRemapList;
    typedef std::set<std::string, std::less<std::string>, stl_allocator<std::string, kMemSerialization>> PathSet;

    int32_t InstanceIDForKey(const FileObjectKey& key, bool create);
    bool KeyForInstanceID(int32_t instanceID, FileObjectKey& key);
    // The stream's file, opened if it is not yet; null when it cannot be.
    SerializedAssetFile* OpenedFile(int streamIndex);
    bool IsAvailable(const FileObjectKey& key);
    bool IsDestroyed(int streamIndex, int64_t localID) const;
    void SetupFileIDMaps(int streamIndex);

    // scriptPending: set when the object is a script behaviour whose script
    // is neither read nor live yet.
    Object* CreateObjectShell(SerializedAssetFile& file, int streamIndex, int64_t localID, int32_t instanceID,
                              bool& scriptPending);
    int32_t ScriptIDOfEntry(const ScriptTypeReference& script, int streamIndex);
    // Reads the script of a behaviour about to be read, when no read has
    // given it yet, and binds the behaviour to it; true when it bound it.
    bool ReadPendingScript(int32_t instanceID, int streamIndex, int64_t localID);
    // Reads the object's stored data, and once more when a script field of
    // it named a behaviour whose script had not been read.
    void ReadObjectData(SerializedAssetFile& file, int64_t localID, bool persistent, Object& object);
    // knownAbsent: the caller knows the id is not queued (IsFreshBlockID).
    LoadingObject* FindOrQueueObject(SerializedAssetFile& file, int streamIndex, int64_t localID, int32_t instanceID,
                                     bool readRequested, bool knownAbsent = false);
    // The same with the integration mutex already held by the caller.
    LoadingObject* FindOrQueueObjectLocked(SerializedAssetFile& file, int streamIndex, int64_t localID,
                                           int32_t instanceID, bool readRequested, bool knownAbsent);
    // The main mutex is held. True for an id of the preallocated block that
    // has not been queued since the block was made: it is neither queued
    // nor live, since the block's ids were new when it was made.
    bool IsFreshBlockID(int32_t instanceID) const;
    void StartBlockMarks(size_t objectCount, int64_t largestLocalID);
    // fileHeld: the caller holds a reference to the file for the whole read.
    // stayLocked: the integration mutex, taken to mark the object read, is
    // left held for the caller to release. queued: the object's queue entry
    // as found under the integration mutex, with the queue's Mark() taken
    // then; it is used again after the read if the queue still holds it
    // there, instead of a second lookup.
    void ReadQueuedObject(SerializedAssetFile& file, int streamIndex, int64_t localID, int32_t instanceID,
                          Object& object, bool persistent, bool fileHeld = false, bool stayLocked = false,
                          LoadingObject* queued = nullptr, const void* queueMark = nullptr);
    Object* LoadFromFile(int32_t instanceID);
    void ReadUnreadQueuedObjects();
    // The next id of m_UnreadIDs whose object still waits unread; false (and
    // the list emptied) when none is left.
    bool TakeNextUnreadID(int32_t& instanceID);
    void ClearQueuedAndLiveIDs(int32_t* instanceIDs, size_t count);
    void DeleteUnreadQueuedObject(int32_t instanceID);

    // The manager whose whole-file load this thread runs, holding the main
    // mutex for all of it; null on any other thread. Its reads resolve every
    // reference through the main mutex, and re-entering a recursive mutex once
    // or twice per object costs more than the rest of the lookup.
    static constinit thread_local const PersistentManager* t_WholeFileReader;
    int32_t ResolveFileReferenceHeld(const FileObjectReference& reference);

    dynamic_array<StreamEntry> m_Streams;
    // The resource files the player needs that were found missing or
    // unreadable and said so: once per file.
    std::vector<std::string> m_ReportedResourceFiles;
    FileIDMapList m_FileIDMaps;
    InstanceIdMapping* m_Mapping;
    PathRemapList m_PathRemaps;
    int32_t m_ActiveStream;
    PathSet m_ExternalPaths;
    Mutex m_IntegrationMutex;
    Mutex m_ExternalMutex;
    LoadingQueue* m_LoadingQueue;
    // The ids produced for a reference only, in the order they were produced;
    // changed with both mutexes held. ReadUnreadQueuedObjects works through
    // it instead of walking the whole loading queue once per object a read
    // produced. An id whose entry was read or left the queue since is skipped.
    dynamic_array<int32_t> m_UnreadIDs;
    size_t m_NextUnread;
    // The loading queue's entries not asked to be read (readRequested
    // clear); guarded by the integration mutex. At 0 nothing of m_UnreadIDs
    // waits any more: a level whose references are all read by its own pass
    // then skips probing the queue once per id produced.
    size_t m_UnreadQueuedCount;
    // While a block of ids is preallocated: one bit per local id of the
    // block, set when its id is queued. A reference to an id whose bit is
    // clear skips the probes of the object table and the loading queue, which
    // for a level file's block always miss. Empty when the block is too
    // sparse to be worth the bits. Guarded by the main mutex.
    dynamic_array<uint64_t> m_BlockQueued;
    // While ReadObjectData reads an object the first time: the behaviours
    // its script fields named before their scripts were read. Guarded by
    // the main mutex; null outside such a read.
    dynamic_array<int32_t>* m_UnboundBehaviours;
    uint8_t m_AbortLoading;
};

// Null before start-up and after shut-down.
PersistentManager* GetPersistentManager();
// Destroys the instance, then the asynchronous read manager.
void DestroyPersistentManager();
