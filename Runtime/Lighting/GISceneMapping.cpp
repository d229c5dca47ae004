#include "Runtime/Lighting/GISceneMapping.h"

#include <algorithm>
#include <type_traits>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/ObjectPointerTransfer.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace
{
// The scale-offset as stored: four floats under a node the lightmap
// packing tools tag.
struct StoredScaleOffset
{
    Vector4f& value;
    static const char* GetTypeString() { return "Vector4f"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value.x, "x");
        transfer.Transfer(value.y, "y");
        transfer.Transfer(value.z, "z");
        transfer.Transfer(value.w, "w");
    }
};

constexpr uint32_t kScaleOffsetMetaFlag = 0x200000;

// The pair of an id at or after the id: a hit when it names the id.
const std::pair<int32_t, int32_t>* FindLookupPair(const std::vector<std::pair<int32_t, int32_t>>& lookup, int32_t id)
{
    auto it = std::lower_bound(lookup.begin(), lookup.end(), id,
                               [](const std::pair<int32_t, int32_t>& pair, int32_t key) { return pair.first < key; });
    return it != lookup.end() && it->first == id ? &*it : nullptr;
}
}  // namespace

template <class TransferFunction>
void GIRendererInformation::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(renderer, "renderer");
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        return;
    else
    {
        StoredScaleOffset scaleOffset{dynamicLightmapSTInSystem};
        transfer.Transfer(scaleOffset, "dynamicLightmapSTInSystem", kScaleOffsetMetaFlag);
        transfer.Transfer(systemId, "systemId");
        transfer.Transfer(instanceHash, "instanceHash");
    }
}

template <class TransferFunction>
void GISystemInformation::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(rendererIndex, "rendererIndex");
    transfer.Transfer(rendererSize, "rendererSize");
    transfer.Transfer(atlasIndex, "atlasIndex");
    transfer.Transfer(atlasOffsetX, "atlasOffsetX");
    transfer.Transfer(atlasOffsetY, "atlasOffsetY");
    transfer.Transfer(inputSystemHash, "inputSystemHash");
    transfer.Transfer(radiositySystemHash, "radiositySystemHash");
}

template <class TransferFunction>
void GISystemAtlasInformation::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(atlasSize, "atlasSize");
    transfer.Transfer(atlasHash, "atlasHash");
    transfer.Transfer(firstSystemId, "firstSystemId");
}

template <class TransferFunction>
void GITerrainChunksInformation::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(firstSystemId, "firstSystemId");
    transfer.Transfer(numChunksInX, "numChunksInX");
    transfer.Transfer(numChunksInY, "numChunksInY");
}

template <class TransferFunction>
void GISceneMapping::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Renderers, "m_Renderers");
    // Only the renderer entries hold references.
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        return;
    else
    {
        transfer.Transfer(m_Systems, "m_Systems");
        transfer.Transfer(m_SystemAtlases, "m_SystemAtlases");
        transfer.Transfer(m_TerrainChunks, "m_TerrainChunks");
        if constexpr (ObjectPointerTransferDetail::kIsReading<TransferFunction>)
            AfterRead();
    }
}

VANTU_INSTANTIATE_TRANSFER(GIRendererInformation)
VANTU_INSTANTIATE_TRANSFER(GISystemInformation)
VANTU_INSTANTIATE_TRANSFER(GISystemAtlasInformation)
VANTU_INSTANTIATE_TRANSFER(GITerrainChunksInformation)
VANTU_INSTANTIATE_TRANSFER(GISceneMapping)

std::string GISceneMapping::FindDamagedRecord() const
{
    const int64_t rendererCount = int64_t(m_Renderers.size());
    const int64_t systemCount = int64_t(m_Systems.size());
    const int64_t atlasCount = int64_t(m_SystemAtlases.size());
    for (size_t i = 0; i < m_Systems.size(); ++i)
    {
        const GISystemInformation& system = m_Systems[i];
        if (int64_t(system.rendererIndex) + int64_t(system.rendererSize) > rendererCount)
            return Format("system %d names renderer entries %u to %lld of %d", int(i), system.rendererIndex,
                          (long long)system.rendererIndex + system.rendererSize, int(rendererCount));
        if (system.atlasIndex < 0 || system.atlasIndex >= atlasCount)
            return Format("system %d names atlas %d of %d", int(i), system.atlasIndex, int(atlasCount));
    }
    for (size_t i = 0; i < m_Renderers.size(); ++i)
    {
        const int32_t system = m_Renderers[i].systemId;
        if (system < 0 || system >= systemCount)
            return Format("renderer entry %d names system %d of %d", int(i), system, int(systemCount));
    }
    for (size_t i = 0; i < m_SystemAtlases.size(); ++i)
    {
        const int32_t system = m_SystemAtlases[i].firstSystemId;
        if (system < 0 || system >= systemCount)
            return Format("atlas %d names first system %d of %d", int(i), system, int(systemCount));
    }
    for (size_t i = 0; i < m_TerrainChunks.size(); ++i)
    {
        const GITerrainChunksInformation& terrain = m_TerrainChunks[i];
        // 64-bit products of two 32-bit counts cannot overflow.
        const int64_t chunks = int64_t(terrain.numChunksInX) * int64_t(terrain.numChunksInY);
        if (terrain.firstSystemId < 0 || terrain.firstSystemId >= systemCount || terrain.numChunksInX < 0 ||
            terrain.numChunksInY < 0 || int64_t(terrain.firstSystemId) + chunks > systemCount)
            return Format("terrain entry %d names %d x %d chunk systems from system %d of %d", int(i),
                          terrain.numChunksInX, terrain.numChunksInY, terrain.firstSystemId, int(systemCount));
    }
    return std::string();
}

void GISceneMapping::AfterRead()
{
    const std::string damaged = FindDamagedRecord();
    if (!damaged.empty())
    {
        ErrorString(Format("The GI scene mapping is damaged: %s. It is ignored.", damaged.c_str()));
        Clear();
        return;
    }
    RebuildRendererLookup();
}

bool GISceneMapping::Assign(std::vector<GIRendererInformation> renderers, std::vector<GISystemInformation> systems,
                            std::vector<GISystemAtlasInformation> atlases,
                            std::vector<GITerrainChunksInformation> terrains)
{
    m_Renderers = std::move(renderers);
    m_Systems = std::move(systems);
    m_SystemAtlases = std::move(atlases);
    m_TerrainChunks = std::move(terrains);
    const bool sound = FindDamagedRecord().empty();
    AfterRead();
    return sound;
}

void GISceneMapping::Clear()
{
    m_Renderers.clear();
    m_Systems.clear();
    m_SystemAtlases.clear();
    m_TerrainChunks.clear();
    m_RendererLookup.clear();
}

void GISceneMapping::RebuildRendererLookup()
{
    m_RendererLookup.clear();
    m_RendererLookup.reserve(m_Renderers.size());
    for (size_t i = 0; i < m_Renderers.size(); ++i)
        m_RendererLookup.emplace_back(m_Renderers[i].renderer.GetInstanceID(), int32_t(i));
    std::stable_sort(m_RendererLookup.begin(), m_RendererLookup.end(),
                     [](const std::pair<int32_t, int32_t>& a, const std::pair<int32_t, int32_t>& b)
                     { return a.first < b.first; });
    // Equal ids keep their entry order: the first pair of each is the lowest index.
    m_RendererLookup.erase(std::unique(m_RendererLookup.begin(), m_RendererLookup.end(),
                                       [](const std::pair<int32_t, int32_t>& a, const std::pair<int32_t, int32_t>& b)
                                       { return a.first == b.first; }),
                           m_RendererLookup.end());
    m_RendererLookup.shrink_to_fit();
}

const GIRendererInformation* GISceneMapping::GetRendererInformation(int32_t rendererInstanceID) const
{
    const std::pair<int32_t, int32_t>* pair = FindLookupPair(m_RendererLookup, rendererInstanceID);
    return pair != nullptr ? &m_Renderers[size_t(pair->second)] : nullptr;
}

Hash128 GISceneMapping::GetInputSystemHash(int32_t rendererInstanceID) const
{
    const GIRendererInformation* entry = GetRendererInformation(rendererInstanceID);
    return entry != nullptr ? m_Systems[size_t(entry->systemId)].inputSystemHash : Hash128();
}

const GIRendererInformation* GISceneMapping::FirstRendererOfSystem(int32_t systemIndex) const
{
    if (systemIndex < 0 || size_t(systemIndex) >= m_Systems.size())
        return nullptr;
    const uint32_t first = m_Systems[size_t(systemIndex)].rendererIndex;
    return first < m_Renderers.size() ? &m_Renderers[first] : nullptr;
}

Hash128 GISceneMapping::GetInstanceHash(int32_t instanceID) const
{
    int32_t firstSystem = 0;
    if (GetTerrainChunks(instanceID, firstSystem))
    {
        const GIRendererInformation* first = FirstRendererOfSystem(firstSystem);
        return first != nullptr ? first->instanceHash : Hash128();
    }
    const GIRendererInformation* entry = GetRendererInformation(instanceID);
    return entry != nullptr ? entry->instanceHash : Hash128();
}

bool GISceneMapping::GetTerrainChunks(int32_t terrainInstanceID, int32_t& firstSystem, int32_t* numChunksInX,
                                      int32_t* numChunksInY) const
{
    for (const GITerrainChunksInformation& terrain : m_TerrainChunks)
    {
        const GIRendererInformation* first = FirstRendererOfSystem(terrain.firstSystemId);
        if (first == nullptr || first->renderer.GetInstanceID() != terrainInstanceID)
            continue;
        firstSystem = terrain.firstSystemId;
        if (numChunksInX != nullptr)
            *numChunksInX = terrain.numChunksInX;
        if (numChunksInY != nullptr)
            *numChunksInY = terrain.numChunksInY;
        return true;
    }
    return false;
}

bool GISceneMapping::GetTerrainChunkCounts(const Hash128& inputSystemHash, int32_t& numChunksInX,
                                           int32_t& numChunksInY) const
{
    for (const GITerrainChunksInformation& terrain : m_TerrainChunks)
    {
        if (terrain.firstSystemId < 0 || size_t(terrain.firstSystemId) >= m_Systems.size() ||
            m_Systems[size_t(terrain.firstSystemId)].inputSystemHash != inputSystemHash)
            continue;
        numChunksInX = terrain.numChunksInX;
        numChunksInY = terrain.numChunksInY;
        return true;
    }
    return false;
}

bool GISceneMapping::GetTerrainChunkST(int32_t terrainInstanceID, const Hash128& inputSystemHash,
                                       Vector4f& scaleOffset) const
{
    for (const GITerrainChunksInformation& terrain : m_TerrainChunks)
    {
        const GIRendererInformation* first = FirstRendererOfSystem(terrain.firstSystemId);
        if (first == nullptr || first->renderer.GetInstanceID() != terrainInstanceID)
            continue;
        const int64_t chunks = int64_t(terrain.numChunksInX) * int64_t(terrain.numChunksInY);
        if (chunks < 1)
            continue;
        // Read checks keep the chunk systems inside the array; a mapping
        // built otherwise stops at its end.
        const int64_t last = std::min<int64_t>(chunks, int64_t(m_Systems.size()) - terrain.firstSystemId);
        for (int64_t j = 0; j < last; ++j)
        {
            if (m_Systems[size_t(terrain.firstSystemId + j)].inputSystemHash != inputSystemHash)
                continue;
            const float scaleX = 1.0f / float(terrain.numChunksInX);
            const float scaleY = 1.0f / float(terrain.numChunksInY);
            const int64_t x = j % terrain.numChunksInX;
            const int64_t y = j / terrain.numChunksInX;
            scaleOffset = Vector4f(scaleX, scaleY, float(x) * scaleX, float(y) * scaleY);
            return true;
        }
    }
    return false;
}

int32_t GISceneMapping::GetSystemIndex(const Hash128& inputSystemHash) const
{
    for (size_t i = 0; i < m_Systems.size(); ++i)
    {
        if (m_Systems[i].inputSystemHash == inputSystemHash)
            return int32_t(i);
    }
    return -1;
}

const GISystemInformation* GISceneMapping::GetSystemInformation(const Hash128& inputSystemHash) const
{
    const int32_t index = GetSystemIndex(inputSystemHash);
    return index >= 0 ? &m_Systems[size_t(index)] : nullptr;
}

const GISystemAtlasInformation* GISceneMapping::GetSystemAtlas(const Hash128& inputSystemHash) const
{
    return GetAtlasOfSystem(GetSystemInformation(inputSystemHash));
}

const GISystemAtlasInformation* GISceneMapping::GetAtlasOfSystem(const GISystemInformation* system) const
{
    if (system == nullptr || system->atlasIndex < 0 || size_t(system->atlasIndex) >= m_SystemAtlases.size())
        return nullptr;
    return &m_SystemAtlases[size_t(system->atlasIndex)];
}

const GIRendererInformation* GISceneMapping::GetRenderersOfSystem(int32_t systemIndex) const
{
    return FirstRendererOfSystem(systemIndex);
}

uint32_t GISceneMapping::GetRendererCountOfSystem(int32_t systemIndex) const
{
    if (systemIndex < 0 || size_t(systemIndex) >= m_Systems.size())
        return 0;
    return m_Systems[size_t(systemIndex)].rendererSize;
}

bool GISceneMapping::HasRadiositySystem(const Hash128& radiositySystemHash) const
{
    return std::any_of(m_Systems.begin(), m_Systems.end(),
                       [&](const GISystemInformation& system)
                       { return system.radiositySystemHash == radiositySystemHash; });
}

void GISceneMapping::GetRadiositySystemHashes(std::vector<Hash128>& hashes) const
{
    hashes.resize(m_Systems.size());
    for (size_t i = 0; i < m_Systems.size(); ++i)
        hashes[i] = m_Systems[i].radiositySystemHash;
}

Vector4f GISceneMapping::GetDynamicLightmapST(const GIRendererInformation& entry, bool staticallyBatched,
                                              const Vector4f& r)
{
    const Vector4f& s = entry.dynamicLightmapSTInSystem;
    if (!staticallyBatched)
        return s;
    return Vector4f(s.x * (1.0f / r.x), s.y * (1.0f / r.y), s.z - s.x * (r.z / r.x), s.w - s.y * (r.w / r.y));
}
