/*
 * Opens a serialized data file, finds its objects by path id and reads their stored bytes into
 * engine objects. OpenForReading takes the resource images, sets up the block cache and then has
 * the header and metadata parsed, which must succeed before lookups and loads. LoadObjectData goes
 * from path id to object entry to stored type, whose tree and layout result, with the file's byte
 * order, pick one of three transfers. The reference count is atomic, while the type shortcut,
 * layout results and hold count change here without a lock. A separate walk gathers the ids
 * reachable from one object through dependency references.
 */
#include "Runtime/Serialize/SerializedAssetFile.h"

#include <algorithm>
#include <new>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Files/FileCacherRead.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Threads/AtomicOps.h"

// Indexed by the kResourceImage slots, so the order must follow that enum: 0 is "resG", 1 is
// "res", 2 is "resS".
const char* const SerializedAssetFile::kResourceImageExtensions[kResourceImageCount] = {"resG", "res", "resS"};

ResourceImage* CreateResourceImageFromFile(const std::string& path)
{
    if (!IsFileCreated(path))
        return nullptr;
    uint64_t length = GetFileLength(path);
    // The image keeps its size in 32 bits, so a file of 4 GiB or more is refused rather than cut
    // short.
    if (length > UINT32_MAX)
        return nullptr;
    uint8_t* data = nullptr;
    // An empty file still gives an image, with null data and size 0; a null return is kept for
    // failures.
    if (length > 0)
    {
        data = (uint8_t*)AllocateWithLabel((size_t)length, 16, kMemResource, kAllocateOptionNone, "", __LINE__);
        if (data == nullptr || !ReadFileRange(path, data, 0, length))
        {
            FreeWithLabel(data, kMemResource);
            return nullptr;
        }
    }
    ResourceImage* image = VANTU_NEW(ResourceImage, kMemResource);
    image->data = data;
    image->size = (uint32_t)length;
    image->path = path;
    return image;
}

ResourceImage* CreateResourceImagePathOnly(const std::string& path)
{
    ResourceImage* image = VANTU_NEW(ResourceImage, kMemResource);
    image->data = nullptr;
    image->size = 0;
    image->path = path;
    return image;
}

void DestroyResourceImage(ResourceImage* image)
{
    if (image == nullptr)
        return;
    FreeWithLabel(image->data, kMemResource);
    VANTU_DELETE(image, kMemResource);
}

SerializedAssetFile* SerializedAssetFile::Create()
{
    // Raw storage plus placement new pairs with Release, which runs the destructor by hand and
    // frees under the same label.
    void* storage =
        AllocateWithLabel(sizeof(SerializedAssetFile), 16, kMemSerialization, kAllocateOptionNone, "", __LINE__);
    return new (storage) SerializedAssetFile();
}

// The count of 1 belongs to the creator, who gives it up with Release. A null m_LastType marks the
// type shortcut as empty, since key 0 alone could not.
SerializedAssetFile::SerializedAssetFile()
    : m_LastType(nullptr),
      m_LastTypeKey(0),
      m_BaseOffset(0),
      m_ReadableSize(0),
      m_Objects(kMemSerialization),
      m_BigEndian(false),
      m_External(false),
      m_HasTypeTrees(false),
      m_Options(SerializedFileOption::AlwaysSet),
      m_TargetPlatform(-2),
      m_FormatVersion(0),
      m_ObjectLabel(kMemBaseObject),
      m_ScriptTypes(kMemDynamicArray),
      m_Cacher(nullptr),
      m_HoldCount(0),
      m_ResourceImages{nullptr, nullptr, nullptr},
      m_ResourceImageRecord{nullptr, 0},
      m_RefCount(1)
{
}

// The file owns the type trees, the images and the cache. m_ResourceImageRecord only borrows an
// image's data, so it is not freed here.
SerializedAssetFile::~SerializedAssetFile()
{
    for (StoredTypeMap::value_type& type : m_Types)
        VANTU_DELETE(type.second.tree, kMemTypeTree);
    for (ResourceImage*& image : m_ResourceImages)
    {
        DestroyResourceImage(image);
        image = nullptr;
    }
    VANTU_DELETE(m_Cacher, kMemFile);
}

void SerializedAssetFile::Retain()
{
    // Relaxed order is enough because the caller already holds a reference, so the count cannot
    // reach zero meanwhile.
    AtomicAdd<kAtomicRelaxed>(&m_RefCount, 1);
}

void SerializedAssetFile::Release()
{
    // The result is the count after the decrement. Acquire-release order makes the other holders'
    // writes visible to the thread that destroys the file.
    if (AtomicAdd<kAtomicAcqRel>(&m_RefCount, -1) != 0)
        return;
    this->~SerializedAssetFile();
    FreeWithLabel(this, kMemSerialization);
}

SerializedFileOpenResult SerializedAssetFile::OpenForReading(const std::string& path,
                                                             ResourceImage* images[kResourceImageCount],
                                                             uint64_t cacheBlockSize, int32_t options,
                                                             uint32_t baseOffset, int64_t readableSize)
{
    // Ownership is taken before any step that can fail, so the destructor frees the images even
    // when the open fails.
    for (int i = 0; i < kResourceImageCount; ++i)
        m_ResourceImages[i] = images != nullptr ? images[i] : nullptr;
    // The stream reader fetches arrays kept outside the object data from the
    // first image that was read whole.
    for (int i = kResourceImageGPU; i <= kResourceImage; ++i)
    {
        // An image without data, whether path-only or empty, is passed over. With an empty "resG"
        // and a 100-byte "res", the record names "res"; with data in both, "resG" wins.
        if (m_ResourceImages[i] != nullptr && m_ResourceImages[i]->data != nullptr)
        {
            m_ResourceImageRecord = ResourceImageRecord{m_ResourceImages[i]->data, m_ResourceImages[i]->size};
            break;
        }
    }

    m_Cacher = VANTU_NEW(FileCacherRead, kMemFile, path.c_str(), cacheBlockSize);
    uint64_t fileLength = m_Cacher->GetFileSize();
    // Any negative size selects the whole file, not just -1.
    m_ReadableSize = readableSize < 0 ? fileLength : (uint64_t)readableSize;
    m_BaseOffset = baseOffset;
    m_Options = options | SerializedFileOption::AlwaysSet;
    m_BigEndian = (m_Options & SerializedFileOption::BigEndian) != 0;
    // The caller's bounds must lie inside the file that is there.
    if (m_ReadableSize > fileLength)
        return SerializedFileOpenResult::kTooSmall;
    return ParseHeaderAndMetadata();
}

const ObjectEntry* SerializedAssetFile::FindEntry(int64_t pathID) const
{
    // Path ids strictly ascend and are most often consecutive: the entry is
    // usually where the first id says, and a load asks for each several times.
    if (!m_Objects.empty())
    {
        // Unsigned subtraction turns an id below the first into a huge guess that fails the range
        // test. With ids 1, 2, 5, id 2 guesses index 1 and hits; id 5 guesses 4, past the end, and
        // is left to the binary search.
        uint64_t guess = (uint64_t)pathID - (uint64_t)m_Objects[0].pathID;
        if (guess < m_Objects.size() && m_Objects[(size_t)guess].pathID == pathID)
            return &m_Objects[(size_t)guess];
    }
    const ObjectEntry* first = m_Objects.begin();
    const ObjectEntry* last = m_Objects.end();
    const ObjectEntry* found =
        std::lower_bound(first, last, pathID, [](const ObjectEntry& entry, int64_t id) { return entry.pathID < id; });
    // lower_bound gives the first entry not below the id, which may be a larger one: with ids 1,
    // 2, 5, asking for 3 lands on 5, so equality must be tested.
    return found != last && found->pathID == pathID ? found : nullptr;
}

// Each output pointer may be null when the caller does not need it. When the id is absent, no
// output is written.
bool SerializedAssetFile::LookupObjectEntry(int64_t pathID, int* classID, ScriptTypeReference* script,
                                            MemLabelIdentifier* label) const
{
    const ObjectEntry* entry = FindEntry(pathID);
    if (entry == nullptr)
        return false;
    if (classID != nullptr)
        *classID = entry->classID;
    if (script != nullptr)
        *script =
            entry->scriptTypeIndex >= 0 ? m_ScriptTypes[(size_t)entry->scriptTypeIndex] : ScriptTypeReference{-1, 0};
    if (label != nullptr)
        *label = m_ObjectLabel;
    return true;
}

void SerializedAssetFile::ListLoadablePathIDs(dynamic_array<int64_t>& pathIDs) const
{
    // Ids are appended to what the caller's list already holds. The reservation is an upper bound,
    // since classes without a record are skipped.
    pathIDs.reserve(pathIDs.size() + m_Objects.size());
    // Objects come in runs of one class: the class is looked up once a run.
    int knownClassID = 0;
    // Forces a lookup for the first entry; without it, a first entry of class 0 would match the
    // initial knownClassID and be taken as not loadable.
    bool known = false;
    bool loadable = false;
    for (const ObjectEntry& entry : m_Objects)
    {
        if (!known || entry.classID != knownClassID)
        {
            knownClassID = entry.classID;
            known = true;
            loadable = Object::FindClassRecord(entry.classID) != nullptr;
        }
        if (loadable)
            pathIDs.push_back(entry.pathID);
    }
}

const StoredType* SerializedAssetFile::FindStoredType(int32_t typeKey) const
{
    StoredTypeMap::const_iterator found = m_Types.find(typeKey);
    return found != m_Types.end() ? &found->second : nullptr;
}

// Null covers three cases: no such object, no record for its type, or a record without a stored
// tree.
const TypeTree* SerializedAssetFile::StoredTreeOfPathID(int64_t pathID) const
{
    const ObjectEntry* entry = FindEntry(pathID);
    if (entry == nullptr)
        return nullptr;
    const StoredType* type = FindStoredType(entry->typeKey);
    return type != nullptr ? type->tree : nullptr;
}

StoredType& SerializedAssetFile::FindOrCreateStoredType(int32_t typeKey)
{
    if (m_LastType != nullptr && m_LastTypeKey == typeKey)
        return *m_LastType;
    StoredTypeMap::iterator found = m_Types.find(typeKey);
    if (found == m_Types.end())
    {
        StoredType type = {};
        // Zero would mean "same layout" and skip the comparison, so a new record must start at -1.
        type.layoutMatch = -1;
        found = m_Types.emplace(typeKey, type).first;
    }
    m_LastType = &found->second;
    m_LastTypeKey = typeKey;
    return found->second;
}

// Only logs: the object keeps whatever was read and the load carries on.
void SerializedAssetFile::ReportLayoutMismatch(int classID, int64_t read, uint32_t expected)
{
    std::string message;
    if (classID == ClassID(ScriptBehaviour))
        message = Format(
            "A script behaviour has a different serialization layout when loading. (Read %d bytes but "
            "expected %d bytes)\nDid you #ifdef VANTU_EDITOR a section of your serialized properties in "
            "any of your scripts?",
            (int)read, (int)expected);
    else
        message = Format("Mismatched serialization in the builtin class '%s'. (Read %d bytes but expected %d bytes)",
                         Object::ClassIDToString(classID), (int)read, (int)expected);
    ErrorString(message);
}

void SerializedAssetFile::LoadObjectData(int64_t pathID, int loadMode, bool persistent, Object& object)
{
    const ObjectEntry* entry = FindEntry(pathID);
    if (entry == nullptr)
        return;
    StoredType& type = FindOrCreateStoredType(entry->typeKey);

    // Each native type is compared with the running build's layout once per file.
    if (m_HasTypeTrees && type.layoutMatch == -1 && entry->classID == entry->typeKey)
    {
        TypeTree generated;
        GenerateTypeTree(object, generated, (uint32_t)m_Options | TransferOption::CompareTree);
        type.layoutMatch = type.tree != nullptr && TreesEqual(generated.Root(), type.tree->Root()) ? 0 : 1;
    }

    uint32_t options = (uint32_t)m_Options | TransferOption::FromFile;
    if (m_BigEndian)
        options |= TransferOption::SwapBytes;
    if (loadMode == 1)
        options |= TransferOption::LoadingThread;
    object.SetIsPersistent(persistent);

    // Widened to 64 bits before adding, because the sum of two 32-bit offsets could wrap. A base
    // of 4096 and a byte start of 1000 give 5096.
    uint64_t position = (uint64_t)m_BaseOffset + entry->byteStart;
    uint64_t size = entry->byteSize;
    int64_t read;
    bool sizeMismatch;
    // A stored tree that is not known to match the build needs the safe read, whatever the byte
    // order; swapping then comes from the SwapBytes option. The two direct transfers below rely on
    // the stored layout being the build's own.
    if (type.tree != nullptr && type.layoutMatch != 0)
    {
        // Fields that the stored data lacks keep their defaults.
        object.Reset();
        SafeReadTransfer transfer(type.tree->Root(), position, size, options, object.GetMemoryLabel());
        transfer.GetCachedReader().Init(m_Cacher, position, size);
        object.VirtualTransferSafeRead(transfer);
        read = (int64_t)(transfer.GetCachedReader().End() - position);
        // A safe read may end early, so only an overrun counts. For a 40-byte object, ending at 36
        // passes here but is reported by the direct transfers, which must consume exactly 40.
        sizeMismatch = read > (int64_t)size;
    }
    else if (m_BigEndian)
    {
        SwappedReadTransfer transfer(options, object.GetMemoryLabel());
        transfer.GetCachedReader().Init(m_Cacher, position, size);
        object.VirtualTransferSwappedRead(transfer);
        read = (int64_t)(transfer.GetCachedReader().End() - position);
        sizeMismatch = read != (int64_t)size;
    }
    else
    {
        StreamReadTransfer transfer(options, object.GetMemoryLabel());
        transfer.GetCachedReader().Init(m_Cacher, position, size);
        transfer.GetCachedReader().SetResourceImageRecord(&m_ResourceImageRecord);
        object.VirtualTransferStreamRead(transfer);
        read = (int64_t)(transfer.GetCachedReader().End() - position);
        sizeMismatch = read != (int64_t)size;
    }
    if (sizeMismatch)
        ReportLayoutMismatch(object.GetClassID(), read, entry->byteSize);

    // Done after the transfer, so neither Reset nor the stored data can undo the flags.
    if ((m_Options & SerializedFileOption::BuiltinResources) != 0)
        object.SetHideFlags(63);
}

void SerializedAssetFile::HoldObjectData()
{
    // The increment comes first so that it happens on every call, even when nothing can be held;
    // each HoldObjectData therefore needs its own DropObjectData. Only the outermost call goes on
    // to take the copy.
    if (m_HoldCount++ > 0 || m_Cacher == nullptr || m_Objects.empty())
        return;
    // Finds the smallest span covering every object, without assuming that table order is storage
    // order. Objects at 100 with 50 bytes and at 200 with 30 give 100 to 230, so 130 bytes are
    // held, gap included.
    uint64_t first = UINT64_MAX;
    uint64_t last = 0;
    for (const ObjectEntry& entry : m_Objects)
    {
        first = std::min<uint64_t>(first, entry.byteStart);
        last = std::max<uint64_t>(last, (uint64_t)entry.byteStart + entry.byteSize);
    }
    // Fails when the span is empty, as when the objects all have zero size at one start.
    if (last > first)
        m_Cacher->HoldRange((uint64_t)m_BaseOffset + first, last - first);
}

void SerializedAssetFile::DropObjectData()
{
    // A drop without a matching hold is ignored, so the count never goes below zero.
    if (m_HoldCount > 0 && --m_HoldCount == 0 && m_Cacher != nullptr)
        m_Cacher->DropHeldRange();
}

// Follows dependency references from object to object. The objects still to
// visit wait in a list rather than on the call stack, so a long chain of
// references cannot exhaust it.
class IDCollectorFunctor : public GenerateIDFunctor
{
public:
    // The set is the caller's and must outlive the collector; results go straight into it.
    explicit IDCollectorFunctor(InstanceIDSet& ids) : m_IDs(ids), m_Pending(kMemSerialization) {}

    // Called back by the transfer for references it meets. The id is returned unchanged, so the
    // walk uses the remapping interface without altering any reference.
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t metaFlags) override
    {
        if ((metaFlags & MetaFlag::Dependency) == 0)
            return instanceID;
        Object* object = ResolveInstanceID(instanceID);
        // An id is queued only when newly inserted, which ends cycles: with A and B referring to
        // each other, each is visited once. Ids that resolve to no object are not recorded.
        if (object != nullptr && m_IDs.insert(instanceID).second)
            m_Pending.push_back(instanceID);
        return instanceID;
    }

    void VisitPending()
    {
        while (!m_Pending.empty())
        {
            int32_t instanceID = m_Pending.back();
            // Removed before the visit, because the visit pushes newly found ids onto the same
            // list.
            m_Pending.pop_back();
            // The list holds ids, not pointers, so the object is resolved again; if it is gone by
            // now it is skipped, though its id stays in the set.
            Object* object = ResolveInstanceID(instanceID);
            if (object == nullptr)
                continue;
            RemapPPtrTransfer transfer(0, false);
            transfer.SetGenerateIDFunctor(this);
            object->VirtualTransferRemapPPtrs(transfer);
        }
    }

private:
    InstanceIDSet& m_IDs;
    dynamic_array<int32_t> m_Pending;
};

void CollectReachableIDs(Object& object, InstanceIDSet& ids)
{
    IDCollectorFunctor collector(ids);
    // Seeds the walk by treating the root as a dependency, so its own id is in the result. If the
    // set already holds that id, nothing is queued and the walk ends at once.
    collector.GenerateInstanceID(object.GetInstanceID(), MetaFlag::Dependency);
    collector.VisitPending();
}
