// Stored mesh renderers come in every scene and bundle: their material and
// subset lists are outside input. Each input is read through the three
// reading kinds and the safe reader in the other byte order. After the read
// a non-empty subset list has one entry per material slot (the render loops
// index it by slot), a subset the mesh lacks adds nothing to the bounds, and
// the renderer writes back.
#include <cmath>
#include <string>
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Renderers/MeshRenderer.h"

namespace
{
// Three sub-meshes with bounds of their own, kept for the whole run.
Mesh& FuzzMesh()
{
    static Mesh* mesh = []
    {
        Mesh* made = MakeLiveObject<Mesh>();
        const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
        made->SetVertices(positions, 3);
        made->SetSubMeshCount(3, false);
        for (int i = 0; i < 3; ++i)
            const_cast<SubMesh&>(made->GetSubMesh(i)).localAABB = AABB{Vector3f(float(i), 0, 0), Vector3f(1, 1, 1)};
        return made;
    }();
    return *mesh;
}

void CheckRenderer(MeshRenderer& renderer)
{
    const int materials = renderer.GetMaterialCount();
    const size_t subsets = renderer.GetSubsetIndices().size();
    if (subsets != 0 && subsets != size_t(materials))
        __builtin_trap();
    for (int slot = -1; slot <= materials; ++slot)
    {
        renderer.GetMaterial(slot);
        renderer.GetSubsetIndex(slot);
    }
    renderer.GetLightmapIndex(kLightmapBaked);
    renderer.GetLightmapIndex(kLightmapDynamic);
    Renderer::ComputeSortKey(renderer.GetSortingLayerValue(), renderer.GetSortingOrder());

    // The first mesh a loaded renderer resolves keeps its subsets.
    renderer.SetSharedMesh(PPtr<Mesh>(FuzzMesh().GetInstanceID()));
    renderer.UpdateTransformInfo();
    const AABB& bounds = renderer.GetTransformInfo().localAABB;
    for (int axis = 0; axis < 3; ++axis)
        if (!std::isfinite(bounds.m_Center[axis]) || !std::isfinite(bounds.m_Extent[axis]) ||
            bounds.m_Extent[axis] < 0.0f)
            __builtin_trap();
    // The loops queue a bounded number of slots.
    if (renderer.GetDrawnMaterialCount() > BaseRenderer::kMaxDrawnMaterialSlots)
        __builtin_trap();
    renderer.GetStaticBatchKey();
    renderer.GetMeshQuery();
    WriteFuzzObject(renderer);
    renderer.SetSharedMesh(PPtr<Mesh>());
}

std::vector<uint8_t> SeedOf(int materials, std::vector<uint32_t> subsets, bool enabled, int16_t order)
{
    MeshRenderer* renderer = NewFuzzObject<MeshRenderer>();
    renderer->SetMaterialCount(materials);
    if (!subsets.empty())
        renderer->SetSubsetIndices(subsets.data(), subsets.size());
    renderer->SetEnabled(enabled);
    renderer->SetSortingOrder(order);
    renderer->SetLightmapIndex(3);
    renderer->SetLightProbeUsage(1);
    std::vector<uint8_t> bytes = WriteFuzzObject(*renderer);
    DeleteFuzzObject(renderer);
    return bytes;
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    EnsureEngineClassesInitialized();
    const std::vector<uint8_t> seeds[] = {SeedOf(1, {}, true, 0), SeedOf(2, {1, 2}, false, -5),
                                          SeedOf(3, {0, 7, 2}, true, 300), SeedOf(70000, {}, true, 0)};
    int index = 0;
    for (const std::vector<uint8_t>& bytes : seeds)
    {
        const std::string name = "meshrenderer" + std::to_string(index++);
        VantuFuzzWriteSeed(folder, name.c_str(), bytes.data(), bytes.size());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EnsureEngineClassesInitialized();
    std::vector<uint8_t> bytes(data, data + size);
    ReadFuzzObjectEveryWay<MeshRenderer>(bytes, CheckRenderer);
    FuzzSafeReadObject<MeshRenderer>(bytes, FuzzTreeOf<MeshRenderer>(), TransferOption::SwapBytes, CheckRenderer);
    return 0;
}
