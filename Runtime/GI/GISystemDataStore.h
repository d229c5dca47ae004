#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Platform/GIKit/GIKit.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Utilities/Hash128.h"

struct ChartMap;

// A system's per-texel normals, one block from the kit's allocator: the
// header, then width x height 32-bit texels.
struct GINormalTexture
{
    int32_t width;
    int32_t height;
    uint32_t* texels;
};
static_assert(sizeof(GINormalTexture) == 16, "the texels start 16 bytes in");
GINormalTexture* CreateGINormalTexture(int32_t width, int32_t height);
void DestroyGINormalTexture(GINormalTexture* texture);
// int32 width, int32 height, then the texels; null when damaged or short.
GINormalTexture* ReadGINormalTexture(GIKit::IStream& stream);

// What one system's data files loaded.
struct GISystemData
{
    GIKit::InputWorkspace* inputWorkspace = nullptr;
    GIKit::VisibilityData* visibility = nullptr;
    GIKit::SystemCore* core = nullptr;
    GIKit::AlbedoWorkspace* albedoWorkspace = nullptr;
    GINormalTexture* normalTexture = nullptr;
    ChartMap* chartMap = nullptr;
    uint8_t* albedoTextureData = nullptr;
    uint8_t* emissiveTextureData = nullptr;
};
static_assert(sizeof(GISystemData) == 64, "eight pointers");
// Frees everything the record holds; every pointer becomes null.
void DestroyGISystemData(GISystemData& data);

// Hashes kept sorted lazily, with a content hash (of the keys in order)
// recomputed only after a change; equal keys collapse when sorted.
class GISortedHashSet
{
public:
    GISortedHashSet();
    void Insert(const Hash128& hash);
    void Append(const GISortedHashSet& other);
    // Swaps the last element into the hole.
    bool Remove(const Hash128& hash);
    bool Contains(const Hash128& hash) const;
    void Clear();
    size_t Size() const;
    const dynamic_array<Hash128>& Items() const;
    Hash128 GetContentHash() const;
    bool operator==(const GISortedHashSet& other) const { return GetContentHash() == other.GetContentHash(); }

private:
    void Sort() const;
    mutable dynamic_array<Hash128> m_Items;
    mutable bool m_NeedsSort = false;
    mutable bool m_HashDirty = true;
    mutable Hash128 m_ContentHash;
};

// The precomputed GI data of the loaded scenes, by data hash.
class GISystemDataStore
{
public:
    GISystemDataStore() = default;
    ~GISystemDataStore();
    GISystemDataStore(const GISystemDataStore&) = delete;
    GISystemDataStore& operator=(const GISystemDataStore&) = delete;

    // Input workspace, visibility, the core group (core, normal texture,
    // chart map) and the albedo workspace, each on its own; true when all
    // four loaded.
    bool LoadSystemData(const std::string& folder, const Hash128& hash);
    bool LoadProbeSetData(const std::string& folder, const Hash128& hash);
    void CommitProbeSets();

    GISystemData* FindSystemData(const Hash128& hash);
    GIKit::ProbeSetCore* FindProbeSetData(const Hash128& hash) const;
    GIKit::CubeMapCore* FindCubeMapData(const Hash128& hash) const;
    void RemoveSystemData(const Hash128& hash);
    void RemoveCubeMapData(const Hash128& hash);
    void ClearAll();
    void ReleaseInputBuffers();

    // Both CPU buffers are made (zeroed, input-texture size) when either is
    // missing; null without a core.
    uint8_t* GetAlbedoBuffer(GISystemData& record);
    uint8_t* GetEmissionBuffer(GISystemData& record);
    static bool GetInputTextureSize(const GISystemData& record, int32_t& width, int32_t& height);

    const GISortedHashSet& GetLoadedSystems() const { return m_LoadedSystems; }
    const GISortedHashSet& GetLoadedProbeSets() const { return m_LoadedProbeSets; }
    const GISortedHashSet& GetNewProbeSets() const { return m_NewProbeSets; }
    const GISortedHashSet& GetLoadedCubeMaps() const { return m_LoadedCubeMaps; }
    size_t GetSystemRecordCount() const { return m_SystemData.size(); }

private:
    bool LoadCoreGroup(const std::string& folder, const Hash128& hash, bool& dropped);
    bool CreateInputBuffers(GISystemData& record);

    struct HashLess
    {
        bool operator()(const Hash128& a, const Hash128& b) const;
    };
    GISortedHashSet m_LoadedSystems;
    std::map<Hash128, GISystemData, HashLess> m_SystemData;
    GISortedHashSet m_LoadedProbeSets;
    GISortedHashSet m_NewProbeSets;
    std::map<Hash128, GIKit::ProbeSetCore*, HashLess> m_ProbeSetData;
    GISortedHashSet m_LoadedCubeMaps;
    std::map<Hash128, GIKit::CubeMapCore*, HashLess> m_CubeMapData;
};
