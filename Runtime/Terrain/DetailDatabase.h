#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Managers/Rand.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

class Mesh;
class TerrainData;
class Texture2D;
class TreeDatabase;
struct Rectf;
namespace Vantu
{
class GameObject;
}

// The detail layers present in one patch and how many objects each places.
struct DetailPatch
{
    AABB bounds{Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)};
    // Not stored: set by whoever edits the layers, read by the renderers.
    uint8_t dirty = 0;
    dynamic_array<uint8_t> layerIndices{kMemTerrain};
    dynamic_array<uint8_t> numberOfObjects{kMemTerrain};

    DetailPatch() = default;
    explicit DetailPatch(const AABB& box) : bounds(box) {}

    static const char* GetTypeString() { return "DetailPatch"; }
    static constexpr uint64_t kMinStoredBytes = 32;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A mesh the terrain code makes for itself: reset, woken as made from code,
// hidden and never saved; the caller destroys it. Null when none can be made.
Mesh* CreateTerrainOwnedMesh();

// How a detail layer is drawn; each mode has a material of its own.
enum class DetailRenderMode : int32_t
{
    GrassBillboard = 0,  // camera-facing grass quads
    VertexLit = 1,       // detail meshes lit per vertex
    Grass = 2,           // waving grass meshes
};
constexpr int kDetailRenderModeCount = 3;

// One detail layer: a grass texture or a prototype mesh with its sizes and colours.
struct DetailPrototype
{
    PPtr<Vantu::GameObject> prototype;
    PPtr<Texture2D> prototypeTexture;
    float minWidth = 1.0f;
    float maxWidth = 2.0f;
    float minHeight = 1.0f;
    float maxHeight = 2.0f;
    float noiseSpread = 10.0f;
    float bendFactor = 1.0f;
    ColorRGBAf healthyColor{67.0f / 255.0f, 249.0f / 255.0f, 42.0f / 255.0f, 1.0f};
    ColorRGBAf dryColor{205.0f / 255.0f, 188.0f / 255.0f, 26.0f / 255.0f, 1.0f};
    float lightmapFactor = 1.0f;
    int32_t renderMode = 2;
    int32_t usePrototypeMesh = 0;
    // Not stored: read from a record older than the mesh flag, which is
    // decided once the whole asset is read.
    bool storedWithoutMeshFlag = false;

    // Not stored: the source mesh made when the prototypes are refreshed,
    // its texture coordinates already placed in the atlas. An emptied
    // prototype has no vertices and generates nothing.
    dynamic_array<Vector3f> vertices{kMemTerrain};
    dynamic_array<Vector3f> normals{kMemTerrain};
    dynamic_array<Vector2f> uvs{kMemTerrain};
    dynamic_array<ColorRGBA32> colors{kMemTerrain};
    dynamic_array<uint16_t> triangles{kMemTerrain};

    static const char* GetTypeString() { return "DetailPrototype"; }
    static constexpr uint64_t kMinStoredBytes = 92;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A stored random rotation of the detail records.
struct DetailRotation
{
    float x = 0.0f, y = 0.0f, z = 0.0f;

    static const char* GetTypeString() { return "Vector3f"; }
    static constexpr uint64_t kMinStoredBytes = 12;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The detail layers of a terrain asset: per patch and layer a count of
// objects for every sample cell, the prototypes they look like, the atlas
// of the prototypes' textures and the waving-grass settings. Patch meshes
// are generated from the counts on request, always the same for the same
// data and density. Its record also carries the tree prototypes and
// instances, which live in the asset's tree database. Main thread only,
// except the loading-thread step.
class DetailDatabase
{
public:
    // One generated mesh (one patch, one render mode) holds at most this many vertices.
    static constexpr int kMaxPatchVertices = 50000;
    static constexpr int kAtlasMaximumSize = 2048;

    DetailDatabase(TerrainData* owner, TreeDatabase* trees) : m_Owner(owner), m_TreeDatabase(trees) {}
    ~DetailDatabase();
    DetailDatabase(const DetailDatabase&) = delete;
    DetailDatabase& operator=(const DetailDatabase&) = delete;

    static const char* GetTypeString() { return "DetailDatabase"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Older records name a prototype mesh by the prototype alone: the flag
    // follows whether that game object exists.
    void ResolveStoredMeshFlags();

    TerrainData* GetOwner() const { return m_Owner; }
    // The stored detail fields only: the tree fields live in the tree database.
    void CopyStoredFields(const DetailDatabase& other);
    void SwapStoredFields(DetailDatabase& other);

    // Loading thread: marks the prototypes stale and packs the preload
    // textures into an atlas that has no instance id yet.
    void OnAfterLoadThreaded();
    // Main thread, after load: the prototypes and the atlas.
    void OnAfterLoad();
    // The stored counts, checked after every read: a patch list shorter
    // than the patch count squared leaves the missing patches empty, fewer
    // than one sample per side or a patch whose counts do not cover its
    // layers' cells empties the patches concerned, each kind reported once.
    void ValidatePatches();
    // Removes the layers naming no prototype, reporting each such index once.
    void RemoveInvalidLayers();
    void DestroyAtlas();

    void RefreshPrototypesIfDirty()
    {
        if (m_AtlasDirty)
            RefreshPrototypes();
    }
    void RefreshPrototypes();
    bool IsAtlasDirty() const { return m_AtlasDirty; }
    void SetAtlasDirty() { m_AtlasDirty = true; }
    Texture2D* GetAtlas() const { return m_Atlas; }
    // Why prototype i generates nothing, or empty; formed, never logged.
    const std::string& GetPrototypeProblem(size_t i) const;

    // A patch outside the grid or missing from the list is empty and clean.
    bool IsPatchEmpty(int x, int z) const;
    bool IsPatchDirty(int x, int z) const;
    const DetailPatch* GetPatch(int x, int z) const;

    // The vertices and indices one patch generates for one mode, counted
    // by the rule that builds them.
    void ComputePatchMeshSize(const DetailPatch& patch, DetailRenderMode mode, float density, int& vertexCount,
                              int& indexCount) const;
    // The patch's mesh for one mode (hidden, the caller's to destroy), or
    // null when it would be empty. size is the terrain's extent; the density
    // is taken in 0 ... 1.
    Mesh* BuildPatchMesh(int x, int z, DetailRenderMode mode, const Vector3f& size, float density);

    std::vector<DetailPatch> m_Patches;
    std::vector<DetailPrototype> m_DetailPrototypes;
    int32_t m_PatchCount = 0;
    int32_t m_PatchSamples = 8;
    dynamic_array<DetailRotation> m_RandomRotations{kMemTerrain};
    ColorRGBAf m_WavingGrassTint{0.7f, 0.6f, 0.5f, 0.0f};
    float m_WavingGrassStrength = 0.5f;
    float m_WavingGrassAmount = 0.5f;
    float m_WavingGrassSpeed = 0.5f;
    std::vector<PPtr<Texture2D>> m_PreloadTextureAtlasData;
    // Not stored: the bytes a stream read gave the patches, one block for
    // all of them, which their arrays borrow (an array copies its bytes out
    // before it grows). It goes with the patches wherever they are swapped.
    dynamic_array<uint8_t> m_PatchBytes{kMemTerrain};

private:
    void SetupPrototypes(Texture2D** textures);
    void PackAtlas(Texture2D* const* textures, int count, Rectf* rectangles, bool upload);
    void RemapPrototypeUVs(const Rectf* rectangles, size_t count);
    void PackPreloadAtlas();
    void GeneratePatchMesh(Mesh& mesh, int x, int z, DetailRenderMode mode, int vertexCount, int indexCount,
                           const Vector3f& size, float density);
    void ReportProblem(const std::string& text) const;

    bool m_AtlasDirty = true;
    TerrainData* m_Owner;
    TreeDatabase* m_TreeDatabase;
    Texture2D* m_Atlas = nullptr;
    // Reseeded for every generated cell; used on the main thread only.
    Rand m_Random{0};
    // The rectangles of an atlas packed on the loading thread, one per
    // preload entry, until the main thread applies them.
    struct PendingRectangles;
    PendingRectangles* m_PendingRectangles = nullptr;
    std::vector<std::string> m_PrototypeProblems;
};
