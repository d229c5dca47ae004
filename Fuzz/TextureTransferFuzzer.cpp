// Stored 2D textures and cube maps come in serialized files and bundles:
// their sizes, format, counts and pixel bytes are outside input. Each input
// is read as both kinds through the three reading transfer kinds; a texture
// that accepted its data must hold a store as large as its counts say, and
// reading its pixels must stay inside it.
#include <algorithm>
#include <string>
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Runtime/GfxDevice/SharedTextureData.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Serialize/SafeReadTransfer.h"

namespace
{
// A texture without data passes, since a read may refuse its input. One with data must agree with
// its own counts before its pixels are touched.
void CheckTexture(Texture2D& texture)
{
    const SharedTextureData* data = texture.GetTextureData();
    if (data == nullptr)
        return;
    // The size of one image: the whole mip chain when there is one, otherwise the single level.
    const uint64_t expected = data->IsMipMapped()
                                  ? CalculateMipChainSize(data->GetWidth(), data->GetHeight(), data->GetFormat())
                                  : CalculateImageSize(data->GetWidth(), data->GetHeight(), data->GetFormat());
    // The store may be larger than needed but not smaller. Six 4 by 4 faces at one byte per pixel,
    // with levels down to 1 by 1, take 16 + 4 + 1 = 21 bytes each, so at least 126 in all. The
    // 64-bit product keeps large counts from wrapping.
    if (uint64_t(data->GetImageSize()) != expected ||
        data->GetDataSize() < uint64_t(data->GetImageSize()) * uint64_t(data->GetImageCount()))
        __builtin_trap();
    // Reads walk what the counts describe.
    const int pixels = std::max(data->GetWidth(), 4) * std::max(data->GetHeight(), 4) + 64;
    // Limits the colour buffer to 4194304 entries. Sides count as at least 4, so a 1 by 1 texture
    // still gets 16 + 64 = 80. Larger textures skip the pixel reads but still rebuild their mips.
    if (pixels <= (1 << 22))
    {
        std::vector<ColorRGBA32> colours(static_cast<size_t>(pixels));
        texture.GetPixels32(0, colours.data(), pixels);
        texture.GetPixelBilinear(0, 0.3f, 0.7f);
    }
    // Comes last because it may rewrite the levels that the reads above go over.
    texture.RebuildMipMap();
}

// The member pointer picks which virtual read runs, so one body serves both byte orders. The
// source is declared before the transfer that reads from it, and so is destroyed after it.
template <class T, class TransferFunction>
void ReadWith(const std::vector<uint8_t>& bytes, void (T::*read)(TransferFunction&))
{
    SerializeTestBytes source(bytes, 64);
    TransferFunction transfer(0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    T* object = NewFuzzObject<T>();
    (object->*read)(transfer);
    CheckTexture(*object);
    DeleteFuzzObject(object);
}

// Safe read also needs a stored layout. It is given the type's own tree, so the bytes vary here
// while the layout does not.
template <class T>
void SafeRead(const std::vector<uint8_t>& bytes)
{
    SerializeTestBytes source(bytes, 64);
    SafeReadTransfer transfer(FuzzTreeOf<T>().Root(), 0, bytes.size(), 0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    T* object = NewFuzzObject<T>();
    object->VirtualTransferSafeRead(transfer);
    CheckTexture(*object);
    DeleteFuzzObject(object);
}

// Each kind of read gets a new object, so nothing taken by one read can hide a failure in the
// next.
template <class T>
void ReadAll(const std::vector<uint8_t>& bytes)
{
    ReadWith<T, StreamReadTransfer>(bytes, &T::VirtualTransferStreamRead);
    ReadWith<T, SwappedReadTransfer>(bytes, &T::VirtualTransferSwappedRead);
    SafeRead<T>(bytes);
}

// Width serves as height too, because cube map faces are square. The bytes are taken before the
// texture is deleted.
template <class T>
std::vector<uint8_t> WriteSeed(int width, int format, uint32_t flags, int imageCount)
{
    T* texture = NewFuzzObject<T>();
    texture->SetName("seed");
    texture->InitTexture(width, width, format, flags, imageCount, 0);
    std::vector<uint8_t> bytes = WriteFuzzObject(*texture);
    DeleteFuzzObject(texture);
    return bytes;
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    // The RGB565 seed has no mip flag and leads to the single-level size check; the others carry a
    // chain. The cube map needs its six images.
    const std::vector<uint8_t> seeds[] = {
        WriteSeed<Texture2D>(4, kTexFormatRGBA32, kTextureInitMipMap, 1),
        WriteSeed<Texture2D>(8, kTexFormatRGB565, 0, 1),
        WriteSeed<Texture2D>(8, kTexFormatDXT1, kTextureInitMipMap, 1),
        WriteSeed<Cubemap>(4, kTexFormatAlpha8, kTextureInitMipMap, 6),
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
    // The same bytes go to both types, so a seed written as one is also read as the other.
    ReadAll<Texture2D>(bytes);
    ReadAll<Cubemap>(bytes);
    return 0;
}
