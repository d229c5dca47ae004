// Stored billboard assets come with every scene that draws trees as
// cut-outs: their rectangles, flags, outline and indices are outside input.
// Each input is read through the three reading kinds and the safe reader in
// the other byte order; the read asset is then placed by the batch manager
// (which refuses data it cannot draw), and a placed asset's outline is
// expanded by the batch writer, which reads every index it holds.
#include <cmath>
#include <string>
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Renderers/BillboardAsset.h"
#include "Runtime/Renderers/BillboardBatchManager.h"
#include "Runtime/Shaders/Material.h"

namespace
{
Vantu::Material& FuzzMaterial()
{
    static Vantu::Material* material = Vantu::Material::CreateMaterial(nullptr, 32);
    return *material;
}

void CheckAsset(BillboardAsset& asset)
{
    const BillboardData& stored = asset.GetData();
    if (!std::isfinite(stored.width) || !std::isfinite(stored.bottom) || !std::isfinite(stored.height))
        __builtin_trap();
    BillboardBatchManager* manager = BillboardBatchManager::Get();
    if (manager == nullptr)
        return;
    asset.GetWritableData().material = &FuzzMaterial();
    const int32_t id = asset.GetInstanceID();
    manager->AddReference(id);
    const BillboardBatchEntry* entry = manager->FindEntry(id);
    if (entry != nullptr && entry->group != nullptr)
    {
        const BillboardData& data = entry->data;
        std::vector<BillboardInstanceVertex> vertices(data.vertices.size());
        std::vector<uint16_t> indices(data.indices.size());
        const void* records[4] = {&data, &data, &data, &data};
        const float instance[8] = {1, 2, 3, 0, 1, 1, 0.5f, 0};
        const BillboardBatchCounts counts =
            WriteBillboardBatchGeometry(vertices.data(), indices.data(), 0, records, instance, 8);
        if (counts.vertices != data.vertices.size() || counts.indices != data.indices.size())
            __builtin_trap();
        for (uint16_t index : indices)
            if (index >= data.vertices.size())
                __builtin_trap();
    }
    manager->Release(id);
    WriteFuzzObject(asset);
}

std::vector<uint8_t> SeedOf(int images, int vertices, int indices, float width = 2.0f, float height = 3.0f)
{
    BillboardAsset* asset = NewFuzzObject<BillboardAsset>();
    asset->SetName("Birch");
    BillboardData& data = asset->GetWritableData();
    data.width = width;
    data.bottom = 0.25f;
    data.height = height;
    for (int i = 0; i < images; ++i)
    {
        data.imageTexCoords.push_back(BillboardRect(Vector4f(0.125f * float(i), 0, 0.125f, 1)));
        data.rotated.push_back(uint8_t(i & 1));
    }
    for (int v = 0; v < vertices; ++v)
        data.vertices.push_back(BillboardVertex(Vector2f(float(v & 1), float(v >> 1))));
    for (int i = 0; i < indices; ++i)
        data.indices.push_back(uint16_t(i % 3 == 0 ? 0 : (i / 3 + i % 3) % vertices));
    std::vector<uint8_t> bytes = WriteFuzzObject(*asset);
    DeleteFuzzObject(asset);
    return bytes;
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    EnsureEngineClassesInitialized();
    const std::vector<uint8_t> seeds[] = {SeedOf(1, 4, 6), SeedOf(5, 8, 18), SeedOf(32, 3, 3),
                                          SeedOf(1, 4, 6, NAN, INFINITY)};
    int index = 0;
    for (const std::vector<uint8_t>& bytes : seeds)
    {
        const std::string name = "billboard" + std::to_string(index++);
        VantuFuzzWriteSeed(folder, name.c_str(), bytes.data(), bytes.size());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EnsureEngineClassesInitialized();
    std::vector<uint8_t> bytes(data, data + size);
    ReadFuzzObjectEveryWay<BillboardAsset>(bytes, CheckAsset);
    FuzzSafeReadObject<BillboardAsset>(bytes, FuzzTreeOf<BillboardAsset>(), TransferOption::SwapBytes, CheckAsset);
    return 0;
}
