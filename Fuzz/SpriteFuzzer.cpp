// Stored sprites come in serialized files and bundles: their counts, indices
// and every value are outside input. Each input is read through the three
// reading kinds (stream, byte-swapped, safe against the Sprite's own tree,
// also in the other byte order). A sprite that accepted its data must only
// index vertices it holds, and writing it back must work.
#include <string>
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Runtime/Sprites/Sprite.h"

namespace
{
void CheckSprite(Sprite& sprite)
{
    const SpriteRenderData& rd = sprite.GetRenderData();
    if (rd.indices.size() % 3 != 0)
        __builtin_trap();
    for (uint16_t index : rd.indices)
    {
        if (index >= rd.vertices.size())
            __builtin_trap();
    }
    sprite.GetBounds();
    sprite.GetPadding();
    WriteFuzzObject(sprite);
}

std::vector<uint8_t> SeedOf(int vertexCount)
{
    Sprite* sprite = NewFuzzObject<Sprite>();
    sprite->SetName("seed");
    sprite->SetRect(Rectf{1, 2, 30, 40});
    sprite->SetBorder(Vector4f(1, 2, 3, 4));
    SpriteRenderData& rd = sprite->GetWritableRenderData();
    for (int v = 0; v < vertexCount; ++v)
        rd.vertices.push_back(SpriteVertex{Vector3f(float(v % 2), float(v / 2), 0), Vector2f(0, 0)});
    for (int v = 0; v + 2 < vertexCount; ++v)
    {
        rd.indices.push_back(uint16_t(v));
        rd.indices.push_back(uint16_t(v + 1));
        rd.indices.push_back(uint16_t(v + 2));
    }
    rd.settingsRaw = 1;
    std::vector<uint8_t> bytes = WriteFuzzObject(*sprite);
    DeleteFuzzObject(sprite);
    return bytes;
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    const std::vector<uint8_t> seeds[] = {SeedOf(0), SeedOf(4), SeedOf(7)};
    int index = 0;
    for (const std::vector<uint8_t>& bytes : seeds)
    {
        const std::string name = "sprite" + std::to_string(index++);
        VantuFuzzWriteSeed(folder, name.c_str(), bytes.data(), bytes.size());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    ReadFuzzObjectEveryWay<Sprite>(bytes, CheckSprite);
    FuzzSafeReadObject<Sprite>(bytes, FuzzTreeOf<Sprite>(), TransferOption::SwapBytes, CheckSprite);
    return 0;
}
