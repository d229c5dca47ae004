#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Math/Vector3.h"

class TerrainData;
class Texture2D;
class TreeDatabase;
namespace Vantu
{
class GameObject;
}

// The detail layers present in one patch and how many objects each places.
struct DetailPatch
{
    AABB bounds{Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)};
    dynamic_array<uint8_t> layerIndices{kMemTerrain};
    dynamic_array<uint8_t> numberOfObjects{kMemTerrain};

    static const char* GetTypeString() { return "DetailPatch"; }
    static constexpr uint64_t kMinStoredBytes = 32;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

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

// The detail layers of a terrain asset, as stored. Its record also carries
// the tree prototypes and instances, which live in the asset's tree database.
class DetailDatabase
{
public:
    DetailDatabase(TerrainData* owner, TreeDatabase* trees) : m_Owner(owner), m_TreeDatabase(trees) {}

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
    TerrainData* m_Owner;
    TreeDatabase* m_TreeDatabase;
};
