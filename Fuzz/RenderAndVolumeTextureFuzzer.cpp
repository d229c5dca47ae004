// Stored volume, sparse and render textures come in serialized files and
// bundles: their sizes, formats and pixel bytes are outside input. Each input
// is read as each kind through the three reading transfer kinds; a volume
// that accepted its data must hold exactly the block its sizes describe, and
// a render texture must come out of its after-load step with settings it can
// be created from.
#include <string>
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/SparseTexture.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Serialize/SafeReadTransfer.h"

namespace
{
void Check(Texture3D& texture)
{
    if (texture.GetData() == nullptr)
        return;
    if (texture.GetDataSize() != CalculateTexture3DDataSize(texture.GetDataWidth(), texture.GetDataHeight(),
                                                            texture.GetDepth(), texture.GetFormat(),
                                                            texture.HasMipMap()))
        __builtin_trap();
    texture.RebuildMipMap();
    ImageBuffer slice(8, 8, kTexFormatRGBA32);
    texture.ExtractImage(slice, 0);
}

void Check(RenderTexture& texture)
{
    texture.OnAfterLoad(0);
    if (texture.GetWidth() < 1 || texture.GetHeight() < 1 || texture.GetAntiAliasing() < 1 ||
        texture.GetAntiAliasing() > 8)
        __builtin_trap();
    texture.GetMemorySize();
}

void Check(SparseTexture& texture)
{
    texture.GetMipmapCount();
}

std::vector<uint8_t> WriteVolumeSeed(int width, int depth, int format, bool mipMap)
{
    Texture3D* texture = NewFuzzObject<Texture3D>();
    texture->SetName("seed");
    texture->InitTexture(width, width, depth, format, mipMap);
    std::vector<uint8_t> bytes = WriteFuzzObject(*texture);
    DeleteFuzzObject(texture);
    return bytes;
}

template <class T>
std::vector<uint8_t> WritePlainSeed()
{
    T* texture = NewFuzzObject<T>();
    texture->SetName("seed");
    std::vector<uint8_t> bytes = WriteFuzzObject(*texture);
    DeleteFuzzObject(texture);
    return bytes;
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    const std::vector<uint8_t> seeds[] = {
        WriteVolumeSeed(4, 2, kTexFormatRGBA32, true),
        WriteVolumeSeed(2, 8, kTexFormatAlpha8, false),
        WritePlainSeed<RenderTexture>(),
        WritePlainSeed<SparseTexture>(),
    };
    int index = 0;
    for (const std::vector<uint8_t>& bytes : seeds)
    {
        const std::string name = "texture" + std::to_string(index++);
        VantuFuzzWriteSeed(folder, name.c_str(), bytes.data(), bytes.size());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    auto check = [](auto& texture) { Check(texture); };
    ReadFuzzObjectEveryWay<Texture3D>(bytes, check);
    ReadFuzzObjectEveryWay<SparseTexture>(bytes, check);
    ReadFuzzObjectEveryWay<RenderTexture>(bytes, check);
    return 0;
}
