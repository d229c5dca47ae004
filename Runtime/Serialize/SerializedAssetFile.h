#pragma once

// The open, read-only view of one serialized data file: its header and
// metadata tables, its block cache and resource images, and the reading of
// one object at a time into an engine object.
//
// The file is outside input (levels and asset bundles are downloaded): every
// count, offset, size, index, level and name offset of the header and the
// metadata is checked against the file before it is used, and a file that
// fails a check is not opened.

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Containers/stl_allocator.h"
#include "Runtime/Files/GUID.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Serialize/TransferOptions.h"

class CacheReaderBase;
class FileCacherRead;
class Object;
class TypeTree;

// The newest format this reader understands.
enum
{
    kSerializedFileNewestFormat = 15,
    // The only build target whose files this build loads.
    kSerializedFileTargetPlatform = 9,
};

// Open options of a serialized file.
namespace SerializedFileOption
{
enum : int32_t
{
    // Stored with every file's options.
    AlwaysSet = 0x100,
    // The initial byte order; the header overrides it.
    BigEndian = 0x200,
    // A built-in resource file: no engine version check, and every object
    // read from it gets all hide flags.
    BuiltinResources = 0x1000000,
};
}

// One stored type: the hashes, the stored layout (may be absent) and whether
// that layout is the running build's (-1 not yet compared, 0 same, 1 different).
struct StoredType
{
    uint8_t scriptHash[16];
    uint8_t typeHash[16];
    TypeTree* tree;
    int32_t layoutMatch;
};

// One object of the file's object table. The byte start has the data offset
// added.
struct ObjectEntry
{
    int64_t pathID;
    uint32_t byteStart;
    uint32_t byteSize;
    int32_t typeKey;
    int16_t classID;
    // -1 for none.
    int32_t scriptTypeIndex;
    uint8_t stripped;
};

// Where a script object lives: file index (0 this file, k the k-th external
// reference) and path id.
struct ScriptTypeReference
{
    int32_t fileIndex;
    int64_t pathID;
};

struct ExternalReference
{
    std::string path;
    int32_t type = 0;
    GUID guid;
};

// A side file of a serialized file. "resG" and "res" are read whole when the
// file is opened; "resS" keeps only its path for the classes that stream it.
struct ResourceImage
{
    uint8_t* data;
    uint32_t size;
    std::string path;
};

// Reads the whole file into a new image (label Resource, alignment 16); null
// when the file does not exist or cannot be read.
ResourceImage* CreateResourceImageFromFile(const std::string& path);
// An image that only names its file.
ResourceImage* CreateResourceImagePathOnly(const std::string& path);
void DestroyResourceImage(ResourceImage* image);

// Why a serialized file was or was not opened, for a caller that reports it.
enum class SerializedFileOpenResult
{
    kOk,
    // Shorter than a header, or than the readable size the caller gave.
    kTooSmall,
    // A read of the file failed.
    kUnreadable,
    // The header's sizes, offsets or byte-order mark do not fit the file.
    kBadHeader,
    // A format version this reader does not know.
    kUnsupportedVersion,
    // The metadata ends before a field that lies outside every table.
    kTruncatedMetadata,
    // Made for another build target.
    kWrongTargetPlatform,
    // The stored types: a damaged type tree, a type stored twice, or the table cut short.
    kBadTypeTree,
    // The object table: an object outside the object data, path ids out of order, or the table cut short.
    kBadObjectTable,
    // A file without stored layouts written by another engine version.
    kEngineVersionMismatch,
    // The script-type table, or script references that cannot be found.
    kBadScriptTypes,
    kBadExternalReferences,
};

class SerializedAssetFile
{
public:
    enum
    {
        kResourceImageGPU = 0,
        kResourceImage = 1,
        kResourceImageStreamed = 2,
        kResourceImageCount = 3,
    };
    static const char* const kResourceImageExtensions[kResourceImageCount];

    // Made under label Serialization with a reference count of 1.
    static SerializedAssetFile* Create();

    // Opens the file for reading: the block cache over the path, then the
    // header and metadata. The file takes ownership of the images (any may be
    // null) whether or not it opens. A readable size of -1 means the whole
    // file. Any result but kOk means the file must not be used; release it.
    SerializedFileOpenResult OpenForReading(const std::string& path, ResourceImage* images[kResourceImageCount],
                                            uint64_t cacheBlockSize, int32_t options, uint32_t baseOffset,
                                            int64_t readableSize);

    void Retain();
    // At zero the file, its cache and its tables are freed.
    void Release();

    bool ContainsPathID(int64_t pathID) const { return FindEntry(pathID) != nullptr; }
    // The path id must exist.
    int ClassIDOfPathID(int64_t pathID) const { return FindEntry(pathID)->classID; }
    int64_t LargestPathID() const { return m_Objects.empty() ? 0 : m_Objects.back().pathID; }
    bool LookupObjectEntry(int64_t pathID, int* classID, ScriptTypeReference* script, MemLabelIdentifier* label) const;
    // Path ids whose class is registered in this build.
    void ListLoadablePathIDs(dynamic_array<int64_t>& pathIDs) const;
    const TypeTree* StoredTreeOfPathID(int64_t pathID) const;

    // Reads the object's stored bytes into object with the transfer kind
    // the file's byte order and the stored layout call for.
    void LoadObjectData(int64_t pathID, int loadMode, bool persistent, Object& object);
    // Between these two calls the objects' bytes are read from one copy of
    // the object data, taken in one read (a load about to read every object);
    // without them each object's bytes come through the block cache. Calls
    // nest; the copy goes with the last drop, or is never taken when the
    // object data is too large to hold whole.
    void HoldObjectData();
    void DropObjectData();

    void AppendExternalReference(const ExternalReference& reference) { m_Externals.push_back(reference); }
    size_t GetExternalReferenceCount() const { return m_Externals.size(); }
    // Numbered from 1, as file ids are.
    const ExternalReference& GetExternalReference(size_t fileID) const { return m_Externals[fileID - 1]; }

    size_t GetObjectCount() const { return m_Objects.size(); }
    const ObjectEntry& GetObjectEntry(size_t index) const { return m_Objects[index]; }
    size_t GetScriptTypeCount() const { return m_ScriptTypes.size(); }
    const ScriptTypeReference& GetScriptType(size_t index) const { return m_ScriptTypes[index]; }
    const StoredType* FindStoredType(int32_t typeKey) const;

    bool IsBigEndian() const { return m_BigEndian; }
    bool HasTypeTrees() const { return m_HasTypeTrees; }
    bool IsExternal() const { return m_External; }
    void SetExternal(bool external) { m_External = external; }
    int32_t GetOptions() const { return m_Options; }
    int32_t GetTargetPlatform() const { return m_TargetPlatform; }
    uint32_t GetFormatVersion() const { return m_FormatVersion; }
    const std::string& GetEngineVersion() const { return m_EngineVersion; }
    const ResourceImage* GetResourceImage(int slot) const { return m_ResourceImages[slot]; }

private:
    SerializedAssetFile();
    ~SerializedAssetFile();
    SerializedAssetFile(const SerializedAssetFile&) = delete;
    SerializedAssetFile& operator=(const SerializedAssetFile&) = delete;

    SerializedFileOpenResult ParseHeaderAndMetadata();
    template <bool kSwap>
    SerializedFileOpenResult ParseMetadata(const uint8_t* data, size_t size, uint64_t objectDataEnd,
                                           uint32_t dataOffset);
    bool CheckEngineVersion();
    bool ExtractScriptTypes();
    void RewriteClassIDs();
    const ObjectEntry* FindEntry(int64_t pathID) const;
    StoredType& FindOrCreateStoredType(int32_t typeKey);
    void ReportLayoutMismatch(int classID, int64_t read, uint32_t expected);

    typedef std::map<int32_t, StoredType, std::less<int32_t>,
                     stl_allocator<std::pair<const int32_t, StoredType>, kMemSerialization>>
        StoredTypeMap;
    typedef std::deque<ExternalReference, stl_allocator<ExternalReference, kMemSerialization>> ExternalList;

    StoredTypeMap m_Types;
    // The type the last object read had: a file's objects come in runs of
    // one type, and a map's records never move while it grows.
    StoredType* m_LastType;
    int32_t m_LastTypeKey;
    uint32_t m_BaseOffset;
    uint64_t m_ReadableSize;
    dynamic_array<ObjectEntry> m_Objects;
    bool m_BigEndian;
    bool m_External;
    bool m_HasTypeTrees;
    int32_t m_Options;
    int32_t m_TargetPlatform;
    uint32_t m_FormatVersion;
    MemLabelIdentifier m_ObjectLabel;
    dynamic_array<ScriptTypeReference> m_ScriptTypes;
    // Records never move while the list grows.
    ExternalList m_Externals;
    std::string m_EngineVersion;
    FileCacherRead* m_Cacher;
    int32_t m_HoldCount;
    ResourceImage* m_ResourceImages[kResourceImageCount];
    // What the stream reader fetches resource-image arrays from.
    ResourceImageRecord m_ResourceImageRecord;
    int32_t m_RefCount;
};

// Collects the instance ids of every object reachable through dependency
// references, loading objects as needed.
class GenerateIDFunctor;
typedef std::set<int32_t, std::less<int32_t>, stl_allocator<int32_t, kMemSerialization>> InstanceIDSet;
void CollectReachableIDs(Object& object, InstanceIDSet& ids);
