#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Math/Vector3.h"

class TerrainData;
namespace Vantu
{
class GameObject;
class Material;
}  // namespace Vantu

// A prefab a tree can look like.
struct TreePrototype
{
    PPtr<Vantu::GameObject> prefab;
    float bendFactor = 1.0f;

    static const char* GetTypeString() { return "TreePrototype"; }
    static constexpr uint64_t kMinStoredBytes = 16;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// One tree placed on a terrain: the 40-byte record scripts copy as one block.
struct TreeInstance
{
    Vector3f position{0.0f, 0.0f, 0.0f};  // inside the terrain, each axis 0 to 1 of its size
    float widthScale = 0.0f;
    float heightScale = 0.0f;
    float rotation = 0.0f;  // radians about the vertical axis
    ColorRGBA32 color{0, 0, 0, 0};
    ColorRGBA32 lightmapColor{0, 0, 0, 0};
    int32_t index = 0;  // into the prototypes
    // Not stored: the tree renderer's squared horizontal distance to the camera.
    float temporaryDistance = 0.0f;

    static const char* GetTypeString() { return "TreeInstance"; }
    static constexpr uint64_t kMinStoredBytes = 36;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
static_assert(sizeof(TreeInstance) == 40, "scripts copy tree instances as 40-byte blocks");

// How a tree prototype can be drawn.
enum TreePrototypeKind : int32_t
{
    kTreePrototypeInvalid = 0,
    kTreePrototypeLegacy = 1,  // one mesh with its materials
    kTreePrototypeLOD = 2,     // a LOD group, with a billboard in its last LOD or none
};

// The trees of one terrain asset: the prototypes, the placed instances and
// for each prototype the run-time record the tree renderer draws from.
class TreeDatabase
{
public:
    // What the tree renderer needs of one prototype. The material copies are
    // the record's own; the prefab, mesh, LOD group and renderer are ids.
    class Prototype
    {
    public:
        Prototype();
        // Fills the record from one prototype; false when it cannot be drawn.
        bool Set(PPtr<Vantu::GameObject> prefab, const TerrainData* owner, float bendFactor);
        // The material fields of one slot; false when the material's shader
        // has no billboard shader.
        bool SetMaterial(int index, const Vantu::Material& source);
        // Destroys every material copy (billboard copies first).
        void Cleanup();
        // Back to a new record's values; the copies must be gone already.
        void Reset();

        int32_t prefab;
        int32_t kind;
        int32_t lodGroup;
        int32_t billboardRenderer;
        int32_t mesh;
        dynamic_array<float> halfOverCutoff;
        dynamic_array<Vantu::Material*> materials;
        dynamic_array<ColorRGBAf> materialColors;
        dynamic_array<Vantu::Material*> billboardMaterials;
        float treeHeight;
        float treeTop;
        float treeWidth;
        float aspect;
        AABB bounds;
        float bendFactor;
    };

    explicit TreeDatabase(TerrainData* owner);
    ~TreeDatabase();

    dynamic_array<TreePrototype>& GetTreePrototypes() { return m_TreePrototypes; }
    const dynamic_array<TreePrototype>& GetTreePrototypes() const { return m_TreePrototypes; }
    dynamic_array<TreeInstance>& GetInstances() { return m_TreeInstances; }
    const dynamic_array<TreeInstance>& GetInstances() const { return m_TreeInstances; }
    const std::vector<Prototype>& GetPrototypes() const { return m_Prototypes; }

    // The stored lists only (prototypes and instances).
    void CopyStoredLists(const TreeDatabase& other);
    void SwapStoredLists(TreeDatabase& other);

    // Rebuilds one record per prototype, destroying the material copies of
    // the records it replaces, then tells the asset's users to rebuild.
    void RefreshPrototypes();
    // Clamps every position into the terrain and removes the instances that
    // name no prototype, keeping the rest in order; each distinct bad index
    // is reported once against the asset, in ascending order.
    void ValidateTrees();
    // After the instances were replaced: validates them and tells the
    // asset's users that the trees changed.
    void UpdateTreeInstances();
    // Destroys the material copies of every record.
    void Cleanup();

private:
    TerrainData* m_Owner;
    dynamic_array<TreePrototype> m_TreePrototypes;
    dynamic_array<TreeInstance> m_TreeInstances;
    std::vector<Prototype> m_Prototypes;
};

// True when the list is not empty and every entry resolves to a material;
// otherwise warns, naming the prefab.
bool ValidateTreeMaterials(const std::vector<PPtr<Vantu::Material>>& materials, PPtr<Vantu::GameObject> prefab);
