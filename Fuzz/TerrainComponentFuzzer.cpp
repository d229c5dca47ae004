// Terrains and terrain colliders come in scenes: every stored value is
// outside input. Each input is read as each of the two components through
// the three reading kinds (and the safe read in the other byte order). The
// terrain's lightmap data stays within what it stores (65535 or an index),
// survives a shift and its renderer-set housekeeping runs without a camera;
// the collider reads its flags and asset reference; both are written back.
#include <string>
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainCollider.h"

namespace
{
void CheckTerrain(Terrain& terrain)
{
    for (int which = 0; which < 2; ++which)
    {
        const uint16_t index = terrain.GetLightmapIndex(which);
        volatile float answer = terrain.GetLightmapScaleOffset(which).x;
        (void)answer;
        (void)index;
    }
    const uint16_t before = terrain.GetLightmapIndex(0);
    terrain.ShiftLightmapIndex(3);
    const uint16_t after = terrain.GetLightmapIndex(0);
    if (before == Terrain::kNoLightmap && after != Terrain::kNoLightmap)
        __builtin_trap();
    if (before != Terrain::kNoLightmap && before + 3 <= 65535 && after != before + 3)
        __builtin_trap();
    terrain.GarbageCollectRendererSets();
    terrain.ApplyDelayedChanges();
    if (!terrain.GetRendererSets().empty())
        __builtin_trap();
    WriteFuzzObject(terrain);
}

void CheckCollider(TerrainCollider& collider)
{
    if (collider.GetIsTrigger() || collider.GetShape() != nullptr)
        __builtin_trap();
    volatile bool trees = collider.GetEnableTreeColliders();
    (void)trees;
    WriteFuzzObject(collider);
}

template <class T, class Configure>
std::vector<uint8_t> SeedOf(Configure configure)
{
    T* component = NewFuzzObject<T>();
    component->Reset();
    configure(*component);
    std::vector<uint8_t> bytes = WriteFuzzObject(*component);
    DeleteFuzzObject(component);
    return bytes;
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    const std::vector<uint8_t> seeds[] = {
        SeedOf<Terrain>([](Terrain& terrain) { terrain.SetLightmapIndex(7, 0); }),
        SeedOf<Terrain>(
            [](Terrain& terrain)
            {
                terrain.m_MaterialType = 3;
                terrain.SetLightmapTilingOffset(Vector4f(0.5f, 0.5f, 0.25f, 0.0f), 1);
            }),
        SeedOf<TerrainCollider>([](TerrainCollider& collider) { collider.SetEnableTreeColliders(false); }),
    };
    int index = 0;
    for (const std::vector<uint8_t>& bytes : seeds)
    {
        const std::string name = "terraincomponent" + std::to_string(index++);
        VantuFuzzWriteSeed(folder, name.c_str(), bytes.data(), bytes.size());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    ReadFuzzObjectEveryWay<Terrain>(bytes, CheckTerrain);
    FuzzSafeReadObject<Terrain>(bytes, FuzzTreeOf<Terrain>(), TransferOption::SwapBytes, CheckTerrain);
    ReadFuzzObjectEveryWay<TerrainCollider>(bytes, CheckCollider);
    FuzzSafeReadObject<TerrainCollider>(bytes, FuzzTreeOf<TerrainCollider>(), TransferOption::SwapBytes, CheckCollider);
    return 0;
}
