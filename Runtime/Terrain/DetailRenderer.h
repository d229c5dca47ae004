#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <new>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Terrain/DetailDatabase.h"

class Camera;
class Mesh;
struct Plane;
class TerrainData;
namespace Vantu
{
class Material;
}

// One 64-byte block of the detail renderers' process-wide patch pool, made
// on first use and freed at clean-up once every block is back.
void* TakeTerrainDetailPatchBlock();
void GiveTerrainDetailPatchBlock(void* block);
// Blocks handed out and not yet given back.
size_t GetTerrainDetailPatchBlockCount();

// The map entries of the detail renderers come from the shared block pool:
// one block per entry, never more than one at a time.
template <class T>
struct DetailPatchBlockAllocator
{
    using value_type = T;
    static_assert(sizeof(T) <= 64, "a patch cache entry must fit the pool's 64-byte blocks");
    DetailPatchBlockAllocator() = default;
    template <class U>
    DetailPatchBlockAllocator(const DetailPatchBlockAllocator<U>&)
    {
    }
    T* allocate(size_t count)
    {
        void* block = count == 1 ? TakeTerrainDetailPatchBlock() : nullptr;
        if (block == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t) { GiveTerrainDetailPatchBlock(block); }
    template <class U>
    bool operator==(const DetailPatchBlockAllocator<U>&) const
    {
        return true;
    }
};

// One patch's mesh for one render mode, built on its first request.
struct DetailPatchRender
{
    Mesh* mesh = nullptr;  // owned; destroyed with the entry
    bool visible = false;
    bool meshMissing = false;  // the database had nothing to draw
    bool initialized = false;
    int32_t lastFrameUsed = 0;
    int32_t x = 0, z = 0;
};

// The grass and detail objects of one terrain for one camera: the patches
// around the camera, one cached mesh per patch and render mode, tested
// against the detail distance and the frustum and queued as one-frame
// mesh draws with the waving-grass values. Main thread only.
class DetailRenderer
{
public:
    using PatchCache = std::map<int32_t, DetailPatchRender, std::less<int32_t>,
                                DetailPatchBlockAllocator<std::pair<const int32_t, DetailPatchRender>>>;

    DetailRenderer(PPtr<TerrainData> terrainData, const Vector3f& position);
    ~DetailRenderer();
    DetailRenderer(const DetailRenderer&) = delete;
    DetailRenderer& operator=(const DetailRenderer&) = delete;

    // Patch meshes hold up to 65,000 vertices each: a frame builds meshes of
    // at most this many vertices (past it, the rest wait for later frames)
    // and the caches together keep at most kMaxCachedVertices.
    static constexpr size_t kBuildVerticesPerFrame = 262144;
    static constexpr size_t kMaxCachedVertices = 2097152;

    // collect: only the window of patches around the camera is visited and
    // entries not asked for this frame are dropped; otherwise every
    // non-empty patch is built (within the budgets) and kept.
    void Render(Camera* camera, int layer, bool collect, float distance, float density);
    // The patch's entry; its mesh is built on the first request that finds
    // room in the frame's budget and the caches (until then it is not
    // initialized and draws nothing).
    DetailPatchRender& GetPatchRender(int x, int z, DetailRenderMode mode, float density);
    size_t GetCachedVertexCount() const { return m_CachedVertices; }
    void ReleaseAllMeshes();
    void ReleaseDirtyPatches();
    void Cleanup();

    const PatchCache& GetPatchCache(DetailRenderMode mode) const { return m_Patches[(int)mode]; }
    Vantu::Material* GetMaterial(DetailRenderMode mode) const { return m_Materials[(int)mode]; }
    int32_t GetFrameCounter() const { return m_FrameCounter; }
    float GetWaveTime() const { return m_WaveTime; }

    // Set by the terrain; 0xFFFF for none.
    uint16_t m_LightmapIndex = 0xFFFF;
    uint16_t m_DynamicLightmapIndex = 0xFFFF;
    Vector4f m_LightmapScaleOffset{1.0f, 1.0f, 0.0f, 0.0f};
    Vector4f m_DynamicLightmapScaleOffset{1.0f, 1.0f, 0.0f, 0.0f};

private:
    void Remove(PatchCache& cache, PatchCache::iterator entry);
    void TestVisibility(DetailPatchRender& patch, const Vector3f& relative, float maxDistanceSqr,
                        const Plane* planes) const;

    Vantu::Material* m_Materials[kDetailRenderModeCount] = {};
    PPtr<TerrainData> m_TerrainData;
    Vector3f m_TerrainSize{0.0f, 0.0f, 0.0f};
    PatchCache m_Patches[kDetailRenderModeCount];
    Vector3f m_Position;
    int32_t m_FrameCounter = 0;
    float m_WaveTime = 0.0f;
    size_t m_CachedVertices = 0;
    size_t m_VerticesBuiltThisFrame = 0;
    int32_t m_BuildFrame = -1;
};
