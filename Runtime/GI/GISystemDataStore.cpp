/*
 * Loads precomputed GI data from files named by hash and owns the resulting objects until they are
 * replaced, removed or cleared. ReadGIFile opens and deserialises one file; LoadSystemData gathers
 * a system's several files into one GISystemData record, and LoadProbeSetData fills the probe set
 * map. Next to the maps, GISortedHashSet members list loaded hashes, with new probe sets held
 * apart until CommitProbeSets. The maps store raw pointers, so an object must be destroyed before
 * its entry is erased or overwritten. The CPU albedo and emission buffers are made on first
 * request, at the size given by the system's core.
 */
#include "Runtime/GI/GISystemDataStore.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Files/FileAccessor.h"
#include "Runtime/GI/ChartMap.h"
#include "Runtime/GI/GIDataFiles.h"
#include "Runtime/GI/GIInputHashes.h"
#include "Runtime/Logging/LogAssert.h"

// ---------------------------------------------------------------- normal texture

GINormalTexture* CreateGINormalTexture(int32_t width, int32_t height)
{
    if (width < 0 || height < 0)
        return nullptr;
    // Widening before multiplying avoids int overflow. A 4 x 2 texture needs 32 bytes of texels,
    // so 48 are allocated with the header.
    const size_t imageSize = size_t(width) * size_t(height) * 4;
    void* memory = GIKit::Allocate(imageSize + 16, 16, "imageSize + 16 16");
    if (!memory)
        return nullptr;
    GINormalTexture* texture = static_cast<GINormalTexture*>(memory);
    texture->width = width;
    texture->height = height;
    // The texels lie in the same block right behind the 16-byte header, so one Free releases both.
    // Their contents are left uninitialised.
    texture->texels = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(memory) + 16);
    return texture;
}

void DestroyGINormalTexture(GINormalTexture* texture)
{
    GIKit::Free(texture);
}

GINormalTexture* ReadGINormalTexture(GIKit::IStream& stream)
{
    int32_t width = 0, height = 0;
    if (stream.Read(&width, 4, 1) != 1 || stream.Read(&height, 4, 1) != 1)
        return nullptr;
    // Sizes come from the file: a texel count the rest of the file cannot
    // hold is refused before allocating.
    if (width < 0 || height < 0)
        return nullptr;
    const uint64_t count = uint64_t(width) * uint64_t(height);
    // Counted after the two sizes were read. In a 40-byte file 32 bytes are left, enough for 8
    // texels: 4 x 2 passes and 3 x 3 is refused. Dividing what is left, rather than multiplying
    // the count, cannot overflow.
    const int64_t left = stream.GetLength() - stream.GetPosition();
    if (left < 0 || count > uint64_t(left) / 4)
        return nullptr;
    GINormalTexture* texture = CreateGINormalTexture(width, height);
    if (!texture)
        return nullptr;
    // A texture with no texels is valid and skips the read; a short read frees the block, so no
    // partly filled texture gets out.
    if (count && stream.Read(texture->texels, 4, size_t(count)) != count)
    {
        DestroyGINormalTexture(texture);
        return nullptr;
    }
    return texture;
}

void DestroyGISystemData(GISystemData& data)
{
    GIKit::DestroyInputWorkspace(data.inputWorkspace);
    GIKit::DestroyVisibilityData(data.visibility);
    GIKit::DestroySystemCore(data.core);
    GIKit::DestroyAlbedoWorkspace(data.albedoWorkspace);
    DestroyGINormalTexture(data.normalTexture);
    ChartMap::Destroy(data.chartMap);
    GIKit::Free(data.albedoTextureData);
    GIKit::Free(data.emissiveTextureData);
    // Clears the pointers just freed, so a record that outlives this call does not keep dangling
    // ones.
    data = GISystemData();
}

// ---------------------------------------------------------------- sorted hash set

GISortedHashSet::GISortedHashSet() : m_Items(kMemGI) {}

void GISortedHashSet::Insert(const Hash128& hash)
{
    m_Items.push_back(hash);
    m_NeedsSort = true;
    m_HashDirty = true;
}

void GISortedHashSet::Append(const GISortedHashSet& other)
{
    // Takes the other set's items as they are, sorted or not; order and duplicates are settled at
    // the next Sort.
    m_Items.insert(m_Items.end(), other.m_Items.begin(), other.m_Items.end());
    m_NeedsSort = true;
    m_HashDirty = true;
}

bool GISortedHashSet::Remove(const Hash128& hash)
{
    // A linear search works on unsorted items, so a removal does not force a sort.
    auto it = std::find(m_Items.begin(), m_Items.end(), hash);
    if (it == m_Items.end())
        return false;
    *it = m_Items.back();
    m_Items.pop_back();
    m_NeedsSort = true;
    m_HashDirty = true;
    return true;
}

// Const because the readers call it, yet it rewrites the mutable items. Reading one set from
// several threads therefore needs outside locking.
void GISortedHashSet::Sort() const
{
    if (!m_NeedsSort)
        return;
    std::sort(m_Items.begin(), m_Items.end(), Hash128Less);
    // std::unique moves the distinct hashes to the front and the resize cuts off the rest: B, A, B
    // sorts to A, B, B and ends as A, B.
    m_Items.resize_uninitialized(size_t(std::unique(m_Items.begin(), m_Items.end()) - m_Items.begin()));
    m_NeedsSort = false;
}

bool GISortedHashSet::Contains(const Hash128& hash) const
{
    Sort();
    return std::binary_search(m_Items.begin(), m_Items.end(), hash, Hash128Less);
}

void GISortedHashSet::Clear()
{
    m_Items.clear();
    // An empty set is already in order, so only the content hash has to be computed again.
    m_NeedsSort = false;
    m_HashDirty = true;
}

size_t GISortedHashSet::Size() const
{
    Sort();
    return m_Items.size();
}

const dynamic_array<Hash128>& GISortedHashSet::Items() const
{
    Sort();
    return m_Items;
}

Hash128 GISortedHashSet::GetContentHash() const
{
    Sort();
    if (m_HashDirty)
    {
        // Hashes the item array as one run of bytes, which is why Sort must come first: the same
        // hashes in another order would give another result.
        m_ContentHash = HashBytes128(m_Items.data(), m_Items.size() * sizeof(Hash128));
        m_HashDirty = false;
    }
    return m_ContentHash;
}

// ---------------------------------------------------------------- reading one kind

namespace
{
// The chart map's reader reads through the input-side stream.
class GIKitStreamReader final : public GIDataReadStream
{
public:
    // Keeps only a reference, so the stream must outlive the reader.
    explicit GIKitStreamReader(GIKit::IStream& stream) : m_Stream(stream) {}
    size_t Read(void* buffer, size_t itemSize, size_t itemCount) override
    {
        return m_Stream.Read(buffer, itemSize, itemCount);
    }
    uint64_t GetBytesLeft() const override
    {
        const int64_t left = m_Stream.GetLength() - m_Stream.GetPosition();
        // A position past the end counts as nothing left; casting the negative difference directly
        // would give a huge number.
        return left < 0 ? 0 : uint64_t(left);
    }

private:
    GIKit::IStream& m_Stream;
};

// Opens the hash's file of the extension and hands it to the deserialiser;
// logs a file that opened and did not read.
template <class T, class Deserialise>
T* ReadGIFile(const std::string& folder, const Hash128& hash, const std::string& extension, Deserialise deserialise)
{
    const std::string name = GetGIFileName(hash, extension.c_str());
    FileAccessor accessor;
    // A file that cannot be opened returns null without a message from here; only one that opened
    // and failed to deserialise is logged below.
    if (!OpenGIFile(accessor, folder, name))
        return nullptr;
    T* object = nullptr;
    {
        // The inner block ends the stream's life before the accessor it reads from is closed.
        VantuGIStream stream(accessor);
        object = deserialise(stream);
    }
    accessor.Close();
    if (!object)
        ErrorString(Format("Failed reading from: '%s'.\n", name.c_str()));
    return object;
}

// Starts from an empty 0 x 0 map and lets Read fill it. On failure the map is destroyed here, so
// the caller gets either a complete map or null.
ChartMap* DeserialiseChartMap(GIKit::IStream& stream)
{
    ChartMap* map = ChartMap::Create(0, 0);
    GIKitStreamReader reader(stream);
    if (map && !map->Read(reader))
    {
        ChartMap::Destroy(map);
        return nullptr;
    }
    return map;
}
}  // namespace

bool GISystemDataStore::HashLess::operator()(const Hash128& a, const Hash128& b) const
{
    // The same ordering sorts the hash sets, so maps and sets run through hashes in the same
    // sequence.
    return Hash128Less(a, b);
}

GISystemDataStore::~GISystemDataStore()
{
    ClearAll();
}

// A kind that fails does not stop the others, so false can still leave a partly filled record
// behind. A kind that loads replaces the object an earlier load left under this hash.
bool GISystemDataStore::LoadSystemData(const std::string& folder, const Hash128& hash)
{
    bool all = true;
    if (GIKit::InputWorkspace* workspace = ReadGIFile<GIKit::InputWorkspace>(
            folder, hash, GetGIPlatformExtension(kGIInputWorkspaceExtension),
            [](GIKit::IStream& s) { return ReadInputWorkspace(s, kGIInputWorkspaceLoadFlags); }))
    {
        // The record is looked up only after a successful read, so a hash with no readable files
        // leaves no empty entry.
        GISystemData& record = m_SystemData[hash];
        GIKit::DestroyInputWorkspace(record.inputWorkspace);
        record.inputWorkspace = workspace;
    }
    else
        all = false;

    if (GIKit::VisibilityData* visibility = ReadGIFile<GIKit::VisibilityData>(
            folder, hash, kGIVisibilityExtension, [](GIKit::IStream& s) { return ReadVisibilityData(s); }))
    {
        GISystemData& record = m_SystemData[hash];
        GIKit::DestroyVisibilityData(record.visibility);
        record.visibility = visibility;
    }
    else
        all = false;

    bool dropped = false;
    if (!LoadCoreGroup(folder, hash, dropped))
        all = false;

    GIKit::AlbedoWorkspace* albedo = ReadGIFile<GIKit::AlbedoWorkspace>(
        folder, hash, kGIAlbedoWorkspaceExtension,
        [](GIKit::IStream& s) { return ReadAlbedoWorkspace(s, kGIAlbedoWorkspaceLoadFlags); });
    // The result is already false here, because the core group reports failure whenever it drops
    // the record.
    if (albedo && dropped)
    {
        // A record the core group dropped is not made again for the albedo
        // workspace alone.
        GIKit::DestroyAlbedoWorkspace(albedo);
    }
    else if (albedo)
    {
        GISystemData& record = m_SystemData[hash];
        GIKit::DestroyAlbedoWorkspace(record.albedoWorkspace);
        record.albedoWorkspace = albedo;
    }
    else
        all = false;
    return all;
}

// Tells two failures apart. Without a core it returns false with dropped unset, and the kinds read
// earlier stay. With a core but without normals or charts it erases the record and sets dropped,
// so the caller must not use references to it afterwards.
bool GISystemDataStore::LoadCoreGroup(const std::string& folder, const Hash128& hash, bool& dropped)
{
    dropped = false;
    GIKit::SystemCore* core =
        ReadGIFile<GIKit::SystemCore>(folder, hash, GetGIPlatformExtension(kGISystemCoreExtension),
                                      [](GIKit::IStream& s) { return ReadSystemCore(s, kGISystemCoreLoadFlags); });
    if (!core)
        return false;
    {
        // The record takes ownership of the core before the other two files are read, so the
        // failure path below frees it with the rest of the record.
        GISystemData& record = m_SystemData[hash];
        GIKit::DestroySystemCore(record.core);
        record.core = core;
    }
    GINormalTexture* normals = ReadGIFile<GINormalTexture>(folder, hash, kGINormalTextureExtension,
                                                           [](GIKit::IStream& s) { return ReadGINormalTexture(s); });
    ChartMap* chartMap = ReadGIFile<ChartMap>(folder, hash, kGIChartMapExtension, DeserialiseChartMap);
    if (!normals || !chartMap)
    {
        // Without its normals or charts the system cannot be used at all:
        // the whole record goes, kinds read before included.
        DestroyGINormalTexture(normals);
        ChartMap::Destroy(chartMap);
        // The lookup cannot miss, since storing the core above made sure the entry exists.
        auto it = m_SystemData.find(hash);
        DestroyGISystemData(it->second);
        m_SystemData.erase(it);
        dropped = true;
        return false;
    }
    GISystemData& record = m_SystemData[hash];
    DestroyGINormalTexture(record.normalTexture);
    ChartMap::Destroy(record.chartMap);
    record.normalTexture = normals;
    record.chartMap = chartMap;
    // Reached only when core, normals and charts are all in place, so a system that has just a
    // workspace or visibility data is not listed by this load.
    m_LoadedSystems.Insert(hash);
    return true;
}

bool GISystemDataStore::LoadProbeSetData(const std::string& folder, const Hash128& hash)
{
    GIKit::ProbeSetCore* core = ReadGIFile<GIKit::ProbeSetCore>(
        folder, hash, GetGIPlatformExtension(kGIProbeSetCoreExtension),
        [](GIKit::IStream& s) { return ReadProbeSetCore(s, kGIProbeSetCoreLoadFlags); });
    if (!core)
        return false;
    // For a new hash the map creates the slot as null; otherwise it holds the earlier core, which
    // is destroyed before being overwritten. FindProbeSetData sees the new core at once, even
    // before CommitProbeSets.
    GIKit::ProbeSetCore*& slot = m_ProbeSetData[hash];
    GIKit::DestroyProbeSetCore(slot);
    slot = core;
    m_NewProbeSets.Insert(hash);
    return true;
}

void GISystemDataStore::CommitProbeSets()
{
    // The append must precede the clear, or the new hashes would be lost. A hash that was already
    // listed collapses at the next sort.
    m_LoadedProbeSets.Append(m_NewProbeSets);
    m_NewProbeSets.Clear();
}

// The pointer leads into the map and stays valid while other hashes come and go, because std::map
// does not move its entries. It ends with the erasure of this record.
GISystemData* GISystemDataStore::FindSystemData(const Hash128& hash)
{
    auto it = m_SystemData.find(hash);
    return it == m_SystemData.end() ? nullptr : &it->second;
}

GIKit::ProbeSetCore* GISystemDataStore::FindProbeSetData(const Hash128& hash) const
{
    auto it = m_ProbeSetData.find(hash);
    return it == m_ProbeSetData.end() ? nullptr : it->second;
}

GIKit::CubeMapCore* GISystemDataStore::FindCubeMapData(const Hash128& hash) const
{
    auto it = m_CubeMapData.find(hash);
    return it == m_CubeMapData.end() ? nullptr : it->second;
}

void GISystemDataStore::RemoveSystemData(const Hash128& hash)
{
    auto it = m_SystemData.find(hash);
    if (it == m_SystemData.end())
        return;
    // Erasing the entry frees none of the objects its raw pointers lead to, so they are destroyed
    // first.
    DestroyGISystemData(it->second);
    m_SystemData.erase(it);
    m_LoadedSystems.Remove(hash);
}

void GISystemDataStore::RemoveCubeMapData(const Hash128& hash)
{
    auto it = m_CubeMapData.find(hash);
    if (it == m_CubeMapData.end())
        return;
    GIKit::DestroyCubeMapCore(it->second);
    m_CubeMapData.erase(it);
}

// Also serves the destructor. Each map is cleared right after its objects are destroyed, so no
// entry is left pointing at freed data.
void GISystemDataStore::ClearAll()
{
    for (auto& entry : m_SystemData)
        DestroyGISystemData(entry.second);
    m_SystemData.clear();
    for (auto& entry : m_ProbeSetData)
        GIKit::DestroyProbeSetCore(entry.second);
    m_ProbeSetData.clear();
    for (auto& entry : m_CubeMapData)
        GIKit::DestroyCubeMapCore(entry.second);
    m_CubeMapData.clear();
    m_LoadedSystems.Clear();
    m_LoadedProbeSets.Clear();
    m_NewProbeSets.Clear();
    m_LoadedCubeMaps.Clear();
}

void GISystemDataStore::ReleaseInputBuffers()
{
    for (auto& entry : m_SystemData)
    {
        GIKit::Free(entry.second.albedoTextureData);
        GIKit::Free(entry.second.emissiveTextureData);
        // Null marks the buffers as missing, which makes the next GetAlbedoBuffer or
        // GetEmissionBuffer call create them again, zeroed. The rest of the record stays loaded.
        entry.second.albedoTextureData = nullptr;
        entry.second.emissiveTextureData = nullptr;
    }
}

// Without a core it returns false and leaves width and height untouched.
bool GISystemDataStore::GetInputTextureSize(const GISystemData& record, int32_t& width, int32_t& height)
{
    if (!record.core)
        return false;
    width = record.core->header.inputWidth;
    height = record.core->header.inputHeight;
    return true;
}

// Replaces both buffers, so pointers obtained earlier from this record become invalid and their
// contents are lost.
bool GISystemDataStore::CreateInputBuffers(GISystemData& record)
{
    int32_t width = 0, height = 0;
    if (!GetInputTextureSize(record, width, height))
        return false;
    GIKit::Free(record.albedoTextureData);
    GIKit::Free(record.emissiveTextureData);
    // Four bytes per texel: a 64 x 32 input texture takes 8192 bytes in each buffer.
    const size_t bytes = size_t(width) * size_t(height) * 4;
    record.albedoTextureData = static_cast<uint8_t*>(GIKit::Allocate(bytes, 16, "albedoTextureData"));
    record.emissiveTextureData = static_cast<uint8_t*>(GIKit::Allocate(bytes, 16, "emissiveTextureData"));
    if (record.albedoTextureData)
        std::memset(record.albedoTextureData, 0, bytes);
    if (record.emissiveTextureData)
        std::memset(record.emissiveTextureData, 0, bytes);
    // If one allocation fails, the other buffer stays in the record, and the next getter call
    // frees it and tries for both again.
    return record.albedoTextureData && record.emissiveTextureData;
}

uint8_t* GISystemDataStore::GetAlbedoBuffer(GISystemData& record)
{
    if (!record.core)
        return nullptr;
    // The result of the creation is not needed, since a failed albedo allocation leaves the
    // pointer null and that is what gets returned.
    if (!record.albedoTextureData || !record.emissiveTextureData)
        CreateInputBuffers(record);
    return record.albedoTextureData;
}

uint8_t* GISystemDataStore::GetEmissionBuffer(GISystemData& record)
{
    if (!record.core)
        return nullptr;
    // Checks both buffers as GetAlbedoBuffer does, so whichever getter runs first creates the pair
    // and the other finds it ready.
    if (!record.albedoTextureData || !record.emissiveTextureData)
        CreateInputBuffers(record);
    return record.emissiveTextureData;
}
