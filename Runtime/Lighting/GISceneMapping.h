#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/Hash128.h"

// One renderer surface inside a precomputed GI system.
struct GIRendererInformation
{
    PPtr<Object> renderer;
    // Scale (x, y) and offset (z, w) of the renderer's lightmap coordinates
    // inside its system's output.
    Vector4f dynamicLightmapSTInSystem = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    int32_t systemId = 0;
    Hash128 instanceHash;

    static const char* GetTypeString() { return "GIRendererInformation"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct GISystemInformation
{
    uint32_t rendererIndex = 0;
    uint32_t rendererSize = 0;
    int32_t atlasIndex = 0;
    int32_t atlasOffsetX = 0;
    int32_t atlasOffsetY = 0;
    Hash128 inputSystemHash;
    Hash128 radiositySystemHash;

    static const char* GetTypeString() { return "GISystemInformation"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct GISystemAtlasInformation
{
    int32_t atlasSize = 0;
    Hash128 atlasHash;
    int32_t firstSystemId = 0;

    static const char* GetTypeString() { return "GISystemAtlasInformation"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A terrain split into numChunksInX x numChunksInY consecutive chunk systems.
struct GITerrainChunksInformation
{
    int32_t firstSystemId = 0;
    int32_t numChunksInX = 0;
    int32_t numChunksInY = 0;

    static const char* GetTypeString() { return "GITerrainChunksInformation"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Ties the scene's renderers and terrains to their precomputed GI systems,
// the systems' atlases and the terrains' chunk systems. It comes with the
// scene: a mapping whose indices leave its arrays is emptied when read, so
// the look-ups never index past them.
class GISceneMapping
{
public:
    static const char* GetTypeString() { return "GISceneMapping"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    const std::vector<GIRendererInformation>& GetRenderers() const { return m_Renderers; }
    const std::vector<GISystemInformation>& GetSystems() const { return m_Systems; }
    const std::vector<GISystemAtlasInformation>& GetSystemAtlases() const { return m_SystemAtlases; }
    const std::vector<GITerrainChunksInformation>& GetTerrainChunks() const { return m_TerrainChunks; }

    // Replaces the arrays as a read would: checked, then indexed. False (and
    // an empty mapping, with the error logged) when a record is damaged.
    bool Assign(std::vector<GIRendererInformation> renderers, std::vector<GISystemInformation> systems,
                std::vector<GISystemAtlasInformation> atlases, std::vector<GITerrainChunksInformation> terrains);
    void Clear();

    // The first entry of the renderer id; null when it has none.
    const GIRendererInformation* GetRendererInformation(int32_t rendererInstanceID) const;
    Hash128 GetInputSystemHash(int32_t rendererInstanceID) const;
    Hash128 GetInstanceHash(int32_t instanceID) const;
    bool GetTerrainChunks(int32_t terrainInstanceID, int32_t& firstSystem, int32_t* numChunksInX = nullptr,
                          int32_t* numChunksInY = nullptr) const;
    bool GetTerrainChunkCounts(const Hash128& inputSystemHash, int32_t& numChunksInX, int32_t& numChunksInY) const;
    bool GetTerrainChunkST(int32_t terrainInstanceID, const Hash128& inputSystemHash, Vector4f& scaleOffset) const;
    int32_t GetSystemIndex(const Hash128& inputSystemHash) const;
    const GISystemInformation* GetSystemInformation(const Hash128& inputSystemHash) const;
    const GISystemAtlasInformation* GetSystemAtlas(const Hash128& inputSystemHash) const;
    const GISystemAtlasInformation* GetAtlasOfSystem(const GISystemInformation* system) const;
    const GIRendererInformation* GetRenderersOfSystem(int32_t systemIndex) const;
    uint32_t GetRendererCountOfSystem(int32_t systemIndex) const;
    bool HasRadiositySystem(const Hash128& radiositySystemHash) const;
    void GetRadiositySystemHashes(std::vector<Hash128>& hashes) const;

    // The entry's scale-offset, re-expressed for a statically batched
    // renderer whose coordinates already carry its own dynamic scale-offset.
    static Vector4f GetDynamicLightmapST(const GIRendererInformation& entry, bool staticallyBatched,
                                         const Vector4f& rendererTilingOffsetDynamic);

    // The first damaged record, described; empty when every index is inside
    // the arrays.
    std::string FindDamagedRecord() const;

private:
    void AfterRead();
    void RebuildRendererLookup();
    // The first renderer entry of a system, when the system has one.
    const GIRendererInformation* FirstRendererOfSystem(int32_t systemIndex) const;

    std::vector<GIRendererInformation> m_Renderers;
    std::vector<GISystemInformation> m_Systems;
    std::vector<GISystemAtlasInformation> m_SystemAtlases;
    std::vector<GITerrainChunksInformation> m_TerrainChunks;
    // (renderer instance id, index into m_Renderers), ascending by id, one
    // pair per id: the lowest index.
    std::vector<std::pair<int32_t, int32_t>> m_RendererLookup;
};
