/*
 * Keeps the table from texture ids to Metal textures and does the work around it: uploads, binding
 * with cached samplers, render surfaces and reading pixels back. An id maps to a 16-byte pooled
 * entry that holds one counted reference to its texture and the sampler key used when it is bound.
 * Uploads find or make the texture, convert levels whose format needs it, and write them. Surfaces
 * hold their own references and register their main texture under an id. Readbacks commit the
 * command buffer, so a new one must start before drawing goes on.
 */
#include <algorithm>
#include <cstdio>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Startup/InitCleanupRegistry.h"
#include "Runtime/Utilities/TextureIdMap.h"

using namespace MetalKit;

namespace
{
// Values given to MetalDescriptorClass to choose the class a descriptor is made from, so they must
// agree with that lookup.
enum
{
    kClassRenderPassDescriptor = 4,
    kClassSamplerDescriptor = 9,
    kClassTextureDescriptor = 13,
};

// Texture entries come from pages of 255, each page 4096 bytes with its free
// list threaded through the free entries' first bytes.
struct EntryPage
{
    // With 255 entries an index and the free count each fit one byte, and 255 x 16 = 4080 bytes
    // leaves 16 for the link and the two counters.
    MetalTextureEntry entries[255];
    EntryPage* next;
    // Index of the next free entry, 0 to 254. It is 255 when the page is full, but freeCount is
    // what the code tests.
    uint8_t firstFree;
    uint8_t freeCount;
};
static_assert(sizeof(MetalTextureEntry) == 16, "entries are 16 bytes");
static_assert(sizeof(EntryPage) <= 4096, "a page fits 4096 bytes");

// Pages form a list in the order they were made. The current page is the one that last had room;
// it is tried first and may since have filled up.
struct EntryPool
{
    EntryPage* first = nullptr;
    EntryPage* current = nullptr;
};
EntryPool* s_EntryPool = nullptr;

// Runs from the startup registration and again from AllocateEntry, so a pool that exists is kept.
void CreateEntryPool()
{
    if (s_EntryPool == nullptr)
        s_EntryPool = VANTU_NEW(EntryPool, kMemGfxDevice);
}
void DestroyEntryPool()
{
    if (s_EntryPool == nullptr)
        return;
    for (EntryPage* page = s_EntryPool->first; page != nullptr;)
    {
        // The link sits inside the page, so it is read before the page is freed.
        EntryPage* next = page->next;
        VANTU_FREE(kMemGfxDevice, page);
        page = next;
    }
    VANTU_DELETE(s_EntryPool, kMemGfxDevice);
    s_EntryPool = nullptr;
}
RegisterRuntimeInitializeAndCleanup s_EntryPoolRegistration(CreateEntryPool, DestroyEntryPool, 0);

// Makes a page whose entries are all free: entry i holds i + 1 in its first byte, so the chain
// runs 0, 1, 2 up to 254. The last link, 255, names no entry and is not followed, because
// freeCount is 0 by then.
EntryPage* NewPage()
{
    EntryPage* page = static_cast<EntryPage*>(VANTU_MALLOC_ALIGNED(kMemGfxDevice, 4096, 16));
    std::memset(page, 0, sizeof(EntryPage));
    for (int i = 0; i < 255; ++i)
        *reinterpret_cast<uint8_t*>(&page->entries[i]) = uint8_t(i + 1);
    page->firstFree = 0;
    page->freeCount = 255;
    return page;
}

// The page must have a free entry. On a new page this returns entry 0, moves firstFree to 1 and
// lowers freeCount to 254.
MetalTextureEntry* TakeEntry(EntryPage* page)
{
    MetalTextureEntry* entry = &page->entries[page->firstFree];
    // The link has to be read before the memset below wipes it. That memset also keeps a reused
    // entry from inheriting the last user's sampler key.
    page->firstFree = *reinterpret_cast<uint8_t*>(entry);
    page->freeCount -= 1;
    std::memset(entry, 0, sizeof(*entry));
    return entry;
}

// Tries the current page, then searches from the first, and adds a page at the tail when all are
// full. Pages are not moved, so an entry's address stays good until FreeEntry gets it back.
MetalTextureEntry* AllocateEntry()
{
    CreateEntryPool();
    EntryPool& pool = *s_EntryPool;
    if (pool.current != nullptr && pool.current->freeCount > 0)
        return TakeEntry(pool.current);
    EntryPage* last = nullptr;
    for (EntryPage* page = pool.first; page != nullptr; page = page->next)
    {
        if (page->freeCount > 0)
        {
            pool.current = page;
            return TakeEntry(page);
        }
        last = page;
    }
    EntryPage* page = NewPage();
    if (last != nullptr)
        last->next = page;
    else
        pool.first = page;
    pool.current = page;
    return TakeEntry(page);
}

// Finds the page by address range and puts the entry at the head of its chain, so it is the next
// one taken from that page. The link overwrites the entry's first byte, so the texture must be
// released before this call. Pages that become empty stay in the list for reuse.
void FreeEntry(MetalTextureEntry* entry)
{
    for (EntryPage* page = s_EntryPool != nullptr ? s_EntryPool->first : nullptr; page != nullptr; page = page->next)
    {
        if (entry >= page->entries && entry < page->entries + 255)
        {
            *reinterpret_cast<uint8_t*>(entry) = page->firstFree;
            // With firstFree at 7, freeing entry 3 stores 7 in entry 3 and sets firstFree to 3.
            page->firstFree = uint8_t(entry - page->entries);
            page->freeCount += 1;
            return;
        }
    }
}

// Adds an entry and takes a reference to the texture on its behalf. The id must not have an entry
// yet, which both callers check first. A null texture is allowed and still makes an entry.
void InsertEntry(TextureID id, MetalKit::Texture* texture)
{
    MetalTextureEntry* entry = AllocateEntry();
    entry->texture = texture;
    if (texture != nullptr)
        texture->Retain();
    GetTextureIdMap().Insert(id, uint64_t(uintptr_t(entry)));
}

// Points an id at a texture. An existing entry is reused, so its sampler key survives the change
// of texture.
void RegisterTexture(TextureID id, MetalKit::Texture* texture)
{
    MetalTextureEntry* entry = FindMetalTextureEntry(id);
    if (entry != nullptr)
    {
        // Retain comes before release: if the same texture is registered again and this entry
        // holds its last reference, releasing first would destroy it.
        if (texture != nullptr)
            texture->Retain();
        if (entry->texture != nullptr)
            entry->texture->Release();
        entry->texture = texture;
        return;
    }
    InsertEntry(id, texture);
}

// Gives up the entry's reference, returns the entry to its page and forgets the id. An unknown id
// is ignored, so a second delete does nothing.
void RemoveEntry(TextureID id)
{
    MetalTextureEntry* entry = FindMetalTextureEntry(id);
    if (entry == nullptr)
        return;
    if (entry->texture != nullptr)
        entry->texture->Release();
    FreeEntry(entry);
    GetTextureIdMap().Erase(id);
}

// Packs the eight key bytes into one number for the sampler map. The memcpy is there because a
// byte array need not be aligned for a 64-bit read.
uint64_t SamplerKeyWord(const uint8_t key[8])
{
    uint64_t word;
    std::memcpy(&word, key, 8);
    return word;
}

// One texture shared by the ids given to BindMetalPlaceholderTexture, made on first use. Entries
// hold references of their own, so resetting this one does not take the texture from them.
Ref<MetalKit::Texture> s_PlaceholderTexture;
}  // namespace

// Returns null for id 0 and for ids without an entry. An entry can also exist with a null texture,
// so code that uses the texture must test both.
MetalTextureEntry* FindMetalTextureEntry(TextureID texture)
{
    uint64_t value = 0;
    if (texture == 0 || !GetTextureIdMap().Find(texture, &value))
        return nullptr;
    return reinterpret_cast<MetalTextureEntry*>(uintptr_t(value));
}

// Maps an engine texture format to a Metal pixel format and reports the engine format the bytes
// must be in for upload. If that equals the given format, no conversion is needed. Format 3 with
// colorSpace 1 gives upload format 4 and pixel format 71; with another colour space the pixel
// format is 70. An unknown format gives kPixelFormatInvalid and leaves the upload format as it
// came in.
uint32_t MetalPixelFormatForTexture(int format, int colorSpace, int* uploadFormat)
{
    const bool srgb = colorSpace == 1;
    int upload = format;
    uint32_t pixel = kPixelFormatInvalid;
    switch (format)
    {
        case 1:
            pixel = 1;
            break;
        // Format 2 is converted to 13 on upload, while 13 goes up as it is.
        case 2:
        case 13:
            upload = 13, pixel = 42;
            break;
        // Four formats share one pixel format: 3, 5 and 8 are converted to 4 first.
        case 3:
        case 4:
        case 5:
        case 8:
            upload = 4, pixel = srgb ? 71 : 70;
            break;
        case 6:
        case 20:
            pixel = 125;
            break;
        case 7:
            pixel = 40;
            break;
        case 9:
            pixel = 20;
            break;
        case 14:
            pixel = srgb ? 81 : 80;
            break;
        case 15:
            pixel = 25;
            break;
        case 16:
            pixel = 65;
            break;
        case 17:
            pixel = 115;
            break;
        case 18:
            pixel = 55;
            break;
        case 19:
            pixel = 105;
            break;
        case 30:
            pixel = srgb ? 161 : 160;
            break;
        case 31:
            pixel = srgb ? 165 : 164;
            break;
        case 32:
            pixel = srgb ? 163 : 162;
            break;
        case 33:
            pixel = srgb ? 167 : 166;
            break;
        case 41:
            pixel = 170;
            break;
        case 42:
            pixel = 172;
            break;
        case 43:
            pixel = 174;
            break;
        case 44:
            pixel = 176;
            break;
        case 45:
            pixel = srgb ? 181 : 180;
            break;
        case 46:
            pixel = srgb ? 183 : 182;
            break;
        case 47:
            pixel = srgb ? 179 : 178;
            break;
        default:
            break;
    }
    if (uploadFormat != nullptr)
        *uploadFormat = upload;
    return pixel;
}

// Looks the format up by index. The two tables differ at 0, 7, 16 and 20; elsewhere the sRGB
// request changes nothing. A result of 0, from the table or for an index outside 0 to 21, means
// there is no pixel format, and CreateSurface then makes no texture.
uint32_t MetalPixelFormatForRenderTexture(int format, bool sRGB)
{
    static const uint32_t kLinear[22] = {80,  0,   115, 0,  40, 42, 41,  70,  90, 92, 0,
                                         125, 105, 65,  55, 25, 10, 123, 103, 53, 80, 0};
    static const uint32_t kSRGB[22] = {81,  0,   115, 0,  40, 42, 41,  71,  90, 92, 0,
                                       125, 105, 65,  55, 25, 11, 123, 103, 53, 81, 0};
    if (format < 0 || format >= 22)
        return 0;
    return sRGB ? kSRGB[format] : kLinear[format];
}

// The engine format whose bytes match a pixel format, for reading back. The
// four-byte colour formats read as their own byte order; formats with no
// engine form cannot be read back.
int MetalReadbackFormat(uint32_t pixelFormat)
{
    switch (pixelFormat)
    {
        // The linear and sRGB forms of a format hold the same bytes, and a readback copies bytes
        // without gamma conversion, so the two share a case.
        case 70:
        case 71:
            return kTexFormatRGBA32;
        case 115:
            return kTexFormatRGBAHalf;
        case 125:
            return kTexFormatRGBAFloat;
        case 80:
        case 81:
            return kTexFormatBGRA32;
        case 1:
            return kTexFormatAlpha8;
        case 42:
            return kTexFormatRGBA4444;
        case 40:
            return kTexFormatRGB565;
        case 20:
            return kTexFormatR16;
        case 25:
            return kTexFormatRHalf;
        case 65:
            return kTexFormatRGHalf;
        case 55:
            return kTexFormatRFloat;
        case 105:
            return kTexFormatRGFloat;
        default:
            // Callers test for a negative value and give up the transfer.
            return -1;
    }
}

// Registering, naming, deleting.
void GfxDeviceMetal::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture)
{
    // The handle is a texture pointer passed as an integer. The entry takes its own reference, so
    // the caller's is left as it was.
    RegisterTexture(texture, reinterpret_cast<MetalKit::Texture*>(nativeTexture));
}

void GfxDeviceMetal::UnregisterNativeTexture(TextureID texture)
{
    RemoveEntry(texture);
}

// Drops only the entry's reference. A texture that is also held elsewhere, by a render surface for
// instance, lives on.
void GfxDeviceMetal::DeleteTexture(TextureID texture)
{
    RemoveEntry(texture);
}

// The pointer comes without a reference of its own, so a caller that keeps it beyond the life of
// the entry must retain it.
void* GfxDeviceMetal::GetNativeTexturePointer(TextureID texture)
{
    MetalTextureEntry* entry = FindMetalTextureEntry(texture);
    return entry != nullptr ? entry->texture : nullptr;
}

void GfxDeviceMetal::SetTextureName(TextureID texture, const char* name)
{
    MetalTextureEntry* entry = FindMetalTextureEntry(texture);
    if (entry != nullptr && entry->texture != nullptr)
        entry->texture->SetLabel(name);
}

// Stores the sampling settings in bytes 4 to 7 of the entry's key, which BindTexture later turns
// into a sampler. An id without an entry keeps nothing, so the texture has to be uploaded or
// registered before this call.
void GfxDeviceMetal::SetTextureParams(TextureID texture, int, int filterMode, int wrapMode, int anisoLevel,
                                      bool hasMipMaps, int)
{
    MetalTextureEntry* entry = FindMetalTextureEntry(texture);
    if (entry == nullptr)
        return;
    entry->samplerKey[4] = uint8_t(filterMode);
    entry->samplerKey[5] = uint8_t(wrapMode);
    entry->samplerKey[6] = uint8_t(anisoLevel);
    // Only bit 0 carries the mip flag; the other seven bits of the byte are kept.
    entry->samplerKey[7] = uint8_t((entry->samplerKey[7] & ~1u) | (hasMipMaps ? 1u : 0u));
}

// Binding.
void GfxDeviceMetal::SetTexture(ShaderType shaderType, int unit, int samplerUnit, TextureID texture, int, float)
{
    // Shader type and unit index the arrays of bound textures, so values out of range are dropped
    // before they are used.
    if (shaderType < 0 || shaderType >= kShaderTypeCount || unit < 0 || unit >= 32)
        return;
    if (m_BoundTextures[shaderType][unit] == texture)
        return;
    // The record changes only when the bind succeeds, so an id that has no entry yet is tried
    // again on the next call.
    if (BindTexture(shaderType, unit, samplerUnit, texture))
    {
        m_BoundTextures[shaderType][unit] = texture;
        m_BoundSamplerUnits[shaderType][unit] = samplerUnit;
    }
}

// Returns false only when the id has no entry. The sampler follows from the entry's key, so
// textures with equal keys share one sampler state.
bool GfxDeviceMetal::BindTexture(int shaderType, int unit, int samplerUnit, TextureID texture)
{
    MetalTextureEntry* entry = FindMetalTextureEntry(texture);
    if (entry == nullptr)
        return false;
    SamplerState* sampler = GetSamplerState(entry->samplerKey);
    RenderCommandEncoder* encoder = MetalCurrentEncoder();
    // With no encoder open the call still counts as a success, so SetTexture records the texture
    // and the sampler unit.
    if (encoder == nullptr)
        return true;
    if (shaderType == kShaderFragment)
    {
        encoder->SetFragmentTexture(entry->texture, uint32_t(unit));
        encoder->SetFragmentSamplerState(sampler, uint32_t(samplerUnit));
    }
    else if (shaderType == kShaderVertex)
    {
        encoder->SetVertexTexture(entry->texture, uint32_t(unit));
        encoder->SetVertexSamplerState(sampler, uint32_t(samplerUnit));
    }
    return true;
}

// Looks a sampler up by the whole eight-byte key and makes it on a miss. The map owns the state
// and the caller gets a plain pointer. If no descriptor can be made, null is returned and nothing
// is stored, so a later call tries again.
MetalKit::SamplerState* GfxDeviceMetal::GetSamplerState(const uint8_t key[8])
{
    const uint64_t word = SamplerKeyWord(key);
    auto found = m_SamplerStates.find(word);
    if (found != m_SamplerStates.end())
        return found->second.Get();
    Ref<SamplerDescriptor> d = NewSamplerDescriptor(MetalDescriptorClass(kClassSamplerDescriptor));
    if (!d)
        return nullptr;
    const int filter = key[4], wrap = key[5], aniso = key[6];
    // Filter 0 is nearest throughout, 1 is linear within a level but takes the nearest level, and
    // 2 is linear in both.
    d->minFilter = d->magFilter = filter == 0 ? kSamplerMinMagFilterNearest : kSamplerMinMagFilterLinear;
    d->mipFilter = filter == 2 ? kSamplerMipFilterLinear : kSamplerMipFilterNearest;
    // A value of 0 leaves the descriptor's default. Larger ones are capped at 16, the most Metal
    // accepts, so 20 becomes 16.
    if (aniso != 0)
        d->maxAnisotropy = uint32_t(std::min(aniso, 16));
    const uint32_t address = wrap == 0 ? kSamplerAddressRepeat : kSamplerAddressClampToEdge;
    d->rAddressMode = d->tAddressMode = d->sAddressMode = address;
    // Both numbers come from single bytes, so the longest label is 22 characters and its
    // terminator.
    char label[48];
    std::snprintf(label, sizeof(label), "Sampler_flt%i_wrap%i", filter, wrap);
    d->SetLabel(label);
    Ref<SamplerState> state = m_Device->NewSamplerStateWithDescriptor(*d.Get());
    // Taken before the move below, which leaves the local reference empty.
    SamplerState* result = state.Get();
    m_SamplerStates[word] = std::move(state);
    return result;
}

// Uploads.
namespace
{
// The level's bytes in the format Metal takes: the source itself, or its
// conversion by the blitter into the buffer given. Null when that fails.
const uint8_t* ConvertForUpload(const uint8_t* source, int format, int width, int height, int colorSpace, int& upload,
                                ImageBuffer& converted)
{
    MetalPixelFormatForTexture(format, colorSpace, &upload);
    // Without a conversion the result points at the caller's own bytes. After one it points into
    // the buffer given, which must therefore outlive the use of the result.
    if (upload == format)
        return source;
    ImageRef from(width, height, int32_t(GetRowBytesFromWidthAndFormat(uint32_t(width), format)), format,
                  const_cast<uint8_t*>(source));
    converted.Create(width, height, upload);
    converted.BlitImage(from);
    return converted.GetImageData();
}
}  // namespace

// Returns a plain pointer: what keeps the texture alive is the reference InsertEntry took for the
// entry. If the texture cannot be made, an entry with a null texture is stored, and UploadLevel
// ignores the null.
MetalKit::Texture* GfxDeviceMetal::FindOrMakeTexture(TextureID texture, uint32_t type, uint32_t pixelFormat, int width,
                                                     int height, int depth, int mipCount)
{
    // A texture that exists is reused unchanged: callers changing its size,
    // format or levels delete it first.
    MetalTextureEntry* entry = FindMetalTextureEntry(texture);
    if (entry != nullptr)
        return entry->texture;
    Ref<MetalKit::Texture> made = MakeTexture(type, pixelFormat, width, height, depth, mipCount);
    InsertEntry(texture, made.Get());
    return made.Get();
}
// Returns null when no descriptor can be made. A mipCount below 1 becomes one level.
Ref<MetalKit::Texture> GfxDeviceMetal::MakeTexture(uint32_t type, uint32_t pixelFormat, int width, int height,
                                                   int depth, int mipCount)
{
    Ref<TextureDescriptor> d = NewTextureDescriptor(MetalDescriptorClass(kClassTextureDescriptor));
    if (!d)
        return nullptr;
    d->textureType = type;
    d->width = uint32_t(width);
    d->height = uint32_t(height);
    d->depth = uint32_t(depth);
    d->pixelFormat = pixelFormat;
    d->arrayLength = 1;
    d->mipmapLevelCount = uint32_t(std::max(1, mipCount));
    return m_Device->NewTextureWithDescriptor(*d.Get());
}

// Writes one level of a 2D texture, a cube face or a volume slice. For a volume sliceOrDepth is
// the z origin of the region; otherwise it is the slice number, which 2D uploads give as 0. A null
// source, a null texture or a failed conversion writes nothing and reports nothing.
void GfxDeviceMetal::UploadLevel(const uint8_t* source, int format, int width, int height, int level, int sliceOrDepth,
                                 int colorSpace, MetalKit::Texture* texture, bool volume)
{
    if (texture == nullptr || source == nullptr)
        return;
    int upload = format;
    ImageBuffer converted;
    const uint8_t* bytes = ConvertForUpload(source, format, width, height, colorSpace, upload, converted);
    if (bytes == nullptr)
        return;
    // Metal wants 0 for both strides of PVRTC data. The test and the strides use the upload
    // format, since the bytes may have been converted by now.
    const bool pvrtc = upload >= 30 && upload <= 33;
    // For other compressed formats a row means a row of blocks four pixels high, hence the factor
    // of 4.
    const size_t rowBytes =
        pvrtc ? 0
              : GetRowBytesFromWidthAndFormat(uint32_t(width), upload) * (IsCompressedTextureFormat(upload) ? 4 : 1);
    const size_t imageBytes = pvrtc ? 0 : CalculateImageSize(width, height, upload);
    const Region region = {{0, 0, volume ? uint32_t(sliceOrDepth) : 0u}, {uint32_t(width), uint32_t(height), 1}};
    texture->ReplaceRegion(region, uint32_t(level), volume ? 0u : uint32_t(sliceOrDepth), bytes, rowBytes, imageBytes);
}

// Makes the texture if the id has none, then fills its levels, largest first, from one packed
// buffer. Null data makes the texture and leaves it unfilled.
void GfxDeviceMetal::UploadTexture2D(TextureID texture, int, const uint8_t* data, int, int width, int height,
                                     int format, int mipCount, uint32_t, int, int colorSpace)
{
    if (width <= 0 || height <= 0)
        return;
    MetalKit::Texture* target = FindOrMakeTexture(
        texture, kTextureType2D, MetalPixelFormatForTexture(format, colorSpace, nullptr), width, height, 1, mipCount);
    const uint8_t* source = data;
    for (int level = 0; level < mipCount; ++level)
    {
        UploadLevel(source, format, width, height, level, 0, colorSpace, target, false);
        // The step is measured in the source format, not the upload format, because the caller's
        // levels are packed as they were before conversion.
        if (source != nullptr)
            source += CalculateImageSize(width, height, format);
        // A side stops at 1, so 8x2 goes on as 4x1, 2x1 and 1x1.
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
    }
}

// Replaces a rectangle of one level in place. Unlike the full uploads it makes no texture, so an
// id without one is ignored.
void GfxDeviceMetal::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int, int mipLevel, int x, int y,
                                            int width, int height, int format, int colorSpace)
{
    MetalTextureEntry* entry = FindMetalTextureEntry(texture);
    if (entry == nullptr || entry->texture == nullptr || data == nullptr || width <= 0 || height <= 0)
        return;
    int upload = format;
    ImageBuffer converted;
    const uint8_t* bytes = ConvertForUpload(data, format, width, height, colorSpace, upload, converted);
    if (bytes == nullptr)
        return;
    const Region region = {{uint32_t(x), uint32_t(y), 0}, {uint32_t(width), uint32_t(height), 1}};
    entry->texture->ReplaceRegion(region, uint32_t(mipLevel), bytes, size_t(width) * GetBytesPerPixel(upload));
}

void GfxDeviceMetal::UploadTextureCube(TextureID texture, const uint8_t* data, int, int faceDataSize, int size,
                                       int format, int mipCount, uint32_t, int colorSpace)
{
    if (size <= 0)
        return;
    // Levels smaller than a block are dropped.
    const int blockEdge = (format == 32 || format == 33) ? 16 : GetTextureFormatMinBlockSize(format);
    const int blockLevels = CalculateMipMapCount3D(blockEdge, blockEdge, 1);
    // A block edge of 4 has the levels 4, 2 and 1, so a 64 pixel cube with 7 levels keeps 7 - 3 +
    // 1 = 5, the last one 4 pixels wide. An edge of 16 has 5 levels and the cube keeps 3, ending
    // at 16. A chain shorter than the block's own still gets one level.
    const int levels = mipCount < blockLevels ? 1 : mipCount - blockLevels + 1;
    MetalKit::Texture* target = FindOrMakeTexture(
        texture, kTextureTypeCube, MetalPixelFormatForTexture(format, colorSpace, nullptr), size, size, 1, levels);
    for (int face = 0; face < 6; ++face)
    {
        // Each face starts at its own offset, not where the previous one stopped, because the
        // levels dropped above are still present in the data.
        const uint8_t* source = data != nullptr ? data + size_t(face) * size_t(faceDataSize) : nullptr;
        int edge = size;
        for (int level = 0; level < levels; ++level)
        {
            UploadLevel(source, format, edge, edge, level, face, colorSpace, target, false);
            if (source != nullptr)
                source += CalculateImageSize(edge, edge, format);
            edge = std::max(1, edge / 2);
        }
    }
}

void GfxDeviceMetal::UploadTexture3D(TextureID texture, const uint8_t* data, int, int width, int height, int depth,
                                     int format, int mipCount, uint32_t)
{
    if (width <= 0 || height <= 0 || depth <= 0)
        return;
    // Colour space 0 is used for the format here and for the levels below, so volumes get the
    // linear pixel formats.
    MetalKit::Texture* target = FindOrMakeTexture(
        texture, kTextureType3D, MetalPixelFormatForTexture(format, 0, nullptr), width, height, depth, mipCount);
    const uint8_t* source = data;
    for (int level = 0; level < mipCount; ++level)
    {
        // The slices of a level follow each other in the data, and their number halves with each
        // level: a 4x4x4 volume with 3 levels takes 4, 2 and 1 slices, 7 images in all.
        for (int slice = 0; slice < depth; ++slice)
        {
            UploadLevel(source, format, width, height, level, slice, 0, target, true);
            if (source != nullptr)
                source += CalculateImageSize(width, height, format);
        }
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
        depth = std::max(1, depth / 2);
    }
}

// Render surfaces.
RenderSurfaceMetal* InitRenderSurfaceMetal(RenderSurfaceMetal* surface, bool color, TextureID texture,
                                           const MetalSurfaceDescription& description, uint32_t createFlags)
{
    // A null surface asks for a new one on the heap, to be freed with FreeRenderSurfaceMetal. A
    // surface passed in, such as a member of the shell, is filled in place.
    if (surface == nullptr)
        surface = VANTU_NEW(RenderSurfaceMetal, kMemGfxDevice);
    // A surface without storage is reset as a whole, which drops any textures it held. It gets one
    // sample and id 0 whatever was asked for, and keeps no other create flag.
    if ((createFlags & kSurfaceFlagNoStorage) != 0)
    {
        *surface = RenderSurfaceMetal();
        surface->samples = 1;
        surface->colorSurface = color;
        surface->width = description.width;
        surface->height = description.height;
        surface->backBuffer = description.backBuffer;
        surface->flags = kSurfaceFlagNoStorage;
        surface->textureID = 0;
        return surface;
    }
    // This path does not touch the textures, so a surface that is filled again holds its old ones
    // until the caller replaces them.
    surface->loadAction = surface->storeAction = 0;
    surface->samples = std::clamp(description.samples, 1, 4);
    surface->colorSurface = color;
    surface->backBuffer = description.backBuffer;
    surface->width = description.width;
    surface->height = description.height;
    surface->flags = createFlags;
    surface->textureID = texture;
    return surface;
}

RenderSurfaceMetal* CreatePlaceholderRenderSurfaceMetal(bool color, const MetalSurfaceDescription& description)
{
    return InitRenderSurfaceMetal(nullptr, color, 0, description, kSurfaceFlagNoStorage);
}

// Registers the texture under the surface's id, or under a new id from the real device when the
// surface is null or has id 0. A new id is returned but not stored in the surface, so the caller
// has to keep it. Without a device the result is 0 and nothing is registered.
TextureID RegisterSurfaceTextureMetal(RenderSurfaceMetal* surface, MetalKit::Texture* texture)
{
    TextureID id = surface != nullptr ? surface->textureID : 0;
    GfxDevice* device = GetRealGfxDeviceInstance();
    if (id == 0 && device != nullptr)
        id = device->CreateTextureID();
    if (id != 0)
        RegisterTexture(id, texture);
    return id;
}

// Meant for surfaces that InitRenderSurfaceMetal put on the heap, not for ones that are members of
// another object.
void FreeRenderSurfaceMetal(RenderSurfaceMetal* surface)
{
    VANTU_DELETE(surface, kMemGfxDevice);
}

void ReleasePlaceholderTextureMetal()
{
    s_PlaceholderTexture.Reset();
}

// Gives an id the shared 4x4 texture. Without a device the id still gets an entry, with a null
// texture if none was made earlier. If no descriptor can be made, the id is left as it was.
void BindMetalPlaceholderTexture(TextureID texture)
{
    Device* device = MetalModuleDevice();
    if (!s_PlaceholderTexture && device != nullptr)
    {
        Ref<TextureDescriptor> d = NewTextureDescriptor(MetalDescriptorClass(kClassTextureDescriptor));
        if (!d)
            return;
        d->pixelFormat = kPixelFormatBGRA8Unorm;
        d->width = d->height = 4;
        s_PlaceholderTexture = device->NewTextureWithDescriptor(*d.Get());
    }
    RegisterTexture(texture, s_PlaceholderTexture.Get());
    MetalTextureEntry* entry = FindMetalTextureEntry(texture);
    if (entry != nullptr)
    {
        // The same bytes that SetTextureParams writes: linear filtering with the nearest level,
        // clamping to the edge, and anisotropy 1.
        entry->samplerKey[4] = 1;
        entry->samplerKey[5] = 1;
        entry->samplerKey[6] = 1;
    }
}

// Makes a surface and the textures behind it. A surface comes back even when no texture is made,
// as with the no-storage flag, a pixel format of 0 or no descriptor. The second texture has two
// uses: the resolved image of a multisampled colour surface, or the stencil of a depth surface.
RenderSurfaceMetal* GfxDeviceMetal::CreateSurface(bool color, TextureID texture, int width, int height, int samples,
                                                  int dimension, uint32_t pixelFormat, uint32_t stencilFormat,
                                                  uint32_t createFlags)
{
    const MetalSurfaceDescription description = {width, height, samples, false};
    RenderSurfaceMetal* surface = InitRenderSurfaceMetal(nullptr, color, texture, description, createFlags);
    if ((createFlags & kSurfaceFlagNoStorage) != 0 || pixelFormat == 0)
        return surface;
    Ref<TextureDescriptor> d = NewTextureDescriptor(MetalDescriptorClass(kClassTextureDescriptor));
    if (!d)
        return surface;
    d->textureType = dimension == 4 ? kTextureTypeCube : samples < 2 ? kTextureType2D : kTextureType2DMultisample;
    d->width = uint32_t(std::max(0, width));
    d->height = uint32_t(std::max(0, height));
    d->depth = 1;
    d->pixelFormat = pixelFormat;
    d->arrayLength = 1;
    d->mipmapLevelCount =
        (createFlags & kSurfaceFlagHasMips) != 0 ? uint32_t(CalculateMipMapCount3D(width, height, 1)) : 1;
    d->sampleCount = uint32_t(std::clamp(samples, 1, 4));
    surface->mainTexture = m_Device->NewTextureWithDescriptor(*d.Get());
    // The id's entry takes a reference beside the surface's own, so both must be dropped before
    // the texture can go.
    if (surface->textureID != 0 && surface->mainTexture)
        RegisterTexture(surface->textureID, surface->mainTexture.Get());
    if (color && samples >= 2)
    {
        // Changing a copy keeps the size and pixel format equal to the main texture's, as a
        // resolve requires.
        Ref<TextureDescriptor> resolve = d->Copy();
        resolve->sampleCount = 1;
        resolve->textureType = kTextureType2D;
        surface->secondTexture = m_Device->NewTextureWithDescriptor(*resolve.Get());
    }
    if (!color && stencilFormat != 0)
    {
        // Copied so that the stencil has the size, type and sample count of the depth texture;
        // Metal requires equal sample counts within a pass.
        Ref<TextureDescriptor> stencil = d->Copy();
        stencil->pixelFormat = stencilFormat;
        surface->secondTexture = m_Device->NewTextureWithDescriptor(*stencil.Get());
    }
    return surface;
}

RenderSurfaceHandle GfxDeviceMetal::CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int,
                                                             int dimension, int format, uint32_t createFlags)
{
    const uint32_t pixelFormat = MetalPixelFormatForRenderTexture(format, (createFlags & kSurfaceFlagSRGB) != 0);
    return CreateSurface(true, texture, width, height, samples, dimension, pixelFormat, 0, createFlags);
}

RenderSurfaceHandle GfxDeviceMetal::CreateRenderDepthSurface(TextureID texture, int width, int height, int samples,
                                                             int dimension, int depthFormat, uint32_t createFlags)
{
    // Any depthFormat but 0 gives pixel format 252, and 2 adds a stencil texture of format 253.
    // With 0 the pixel format is 0 too, so the surface has no textures.
    return CreateSurface(false, texture, width, height, samples, dimension, depthFormat != 0 ? 252u : 0u,
                         depthFormat == 2 ? 253u : 0u, createFlags);
}

// Back-buffer surfaces are left alone because the shell owns them. For others the id's entry goes
// first, then the surface's references, then the surface itself. The caller's handle becomes null,
// so a second call returns at once.
void GfxDeviceMetal::DestroyRenderSurface(RenderSurfaceHandle* handle)
{
    if (handle == nullptr || *handle == nullptr || (*handle)->backBuffer)
        return;
    RenderSurfaceMetal* surface = static_cast<RenderSurfaceMetal*>(*handle);
    if (surface->textureID != 0)
        DeleteTexture(surface->textureID);
    surface->mainTexture.Reset();
    surface->secondTexture.Reset();
    FreeRenderSurfaceMetal(surface);
    *handle = nullptr;
}

// No pixels are copied. The destination takes a reference to the source's second texture in place
// of its own main texture, and its id is registered again because the entry would otherwise still
// hold the old one. A source without a second texture is ignored.
void GfxDeviceMetal::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    RenderSurfaceMetal* from = static_cast<RenderSurfaceMetal*>(source);
    RenderSurfaceMetal* to = static_cast<RenderSurfaceMetal*>(destination);
    if (from == nullptr || to == nullptr || !from->secondTexture)
        return;
    to->mainTexture = from->secondTexture;
    if (to->textureID != 0)
        RegisterTexture(to->textureID, to->mainTexture.Get());
}

void GfxDeviceMetal::DiscardContents(RenderSurfaceHandle* surface)
{
    if (surface != nullptr && *surface != nullptr)
        (*surface)->loadAction = 2;
}

void GfxDeviceMetal::SetRenderSurfaceName(RenderSurfaceHandle handle, const char* name)
{
    RenderSurfaceMetal* surface = static_cast<RenderSurfaceMetal*>(handle);
    if (surface == nullptr || (surface->flags & kSurfaceFlagNoStorage) != 0)
        return;
    if (surface->mainTexture)
        surface->mainTexture->SetLabel(name);
    if (surface->secondTexture)
        surface->secondTexture->SetLabel(name);
}

// Reading back: the pass ends, the command buffer is committed and waited
// for, and the pixels come from the surface's resolved image when it has one.
namespace
{
struct ReadbackResult
{
    ImageBuffer image;
    // Stays false until the pixels have been copied, so an early return counts as a failure.
    bool ok = false;
};

// The commit comes before any check of the surface or the rectangle, so even a refused readback
// has spent the command buffer. Callers must start a new one whatever the result says.
void ReadbackRectMetal(RenderSurfaceMetal* surface, int x, int y, int width, int height, ReadbackResult& result)
{
    const MetalRenderTargetState& targets = MetalCurrentRenderTargets();
    // Both actions go back to 0, the value a new surface starts with, before the pass ends;
    // DiscardContents may have left a 2 in loadAction.
    if (targets.color[0] != nullptr)
        targets.color[0]->loadAction = targets.color[0]->storeAction = 0;
    if (targets.depth != nullptr)
        targets.depth->loadAction = targets.depth->storeAction = 0;
    MetalEndEncoderKeepingPass();
    MetalGenerateTargetMips();
    MetalCommitAndWait();
    if (surface == nullptr)
        return;
    MetalKit::Texture* source = surface->secondTexture ? surface->secondTexture.Get() : surface->mainTexture.Get();
    // The rectangle must lie wholly inside the texture. One that sticks out is refused, not
    // clipped.
    if (source == nullptr || width <= 0 || height <= 0 || x < 0 || y < 0 || x + width > int(source->Width()) ||
        y + height > int(source->Height()))
        return;
    const int format = MetalReadbackFormat(source->GetPixelFormat());
    if (format < 0)
        return;
    result.image.Create(width, height, format);
    if (!result.image.IsValid())
        return;
    // Engine rectangles start at the bottom; the kit's rows at the top.
    const Region region = {{uint32_t(x), uint32_t(int(source->Height()) - y - height), 0},
                           {uint32_t(width), uint32_t(height), 1}};
    // In a 32-row texture, y = 4 and height = 8 put the region's first row at 32 - 4 - 8 = 20 and
    // its last at 27. The rows arrive top first, so the two image readbacks flip them afterwards.
    source->GetBytes(result.image.GetImageData(), size_t(result.image.GetRowBytes()), region, 0);
    result.ok = true;
}
}  // namespace

// Replaces the command buffer that ReadbackRectMetal committed and resets the pass and the cached
// state, which belonged to the encoder that ended. It has to run after a failed readback too, so
// the result is simply passed through.
bool GfxDeviceMetal::FinishReadback(bool ok)
{
    MetalNewCommandBuffer();
    MetalSetPassState(0);
    InvalidateState();
    return ok;
}

// Reads from the back buffer, whatever target is current, and converts to RGBA32 in the caller's
// memory.
bool GfxDeviceMetal::ReadbackImage(int x, int y, int width, int height, ImageRef& image)
{
    ReadbackResult read;
    ReadbackRectMetal(static_cast<RenderSurfaceMetal*>(m_BackBufferColor), x, y, width, height, read);
    // The caller's memory takes width x 4 bytes a row; a smaller image is
    // refused rather than written past.
    const int64_t capacity = int64_t(image.GetRowBytes()) * image.GetHeight();
    // The products are 64-bit so that large sizes do not overflow. A 64x32 read needs 64 x 4 x 32
    // = 8192 bytes. The total is compared, not the row length, because the rows are written
    // packed.
    bool ok = read.ok && image.GetImageData() != nullptr && capacity >= int64_t(width) * 4 * height;
    if (ok)
    {
        read.image.FlipImageY();
        ImageRef destination(width, height, width * 4, kTexFormatRGBA32, image.GetImageData());
        destination.BlitImage(read.image);
    }
    return FinishReadback(ok);
}

// Reads from the first current colour target, not the back buffer, and places the result at destX,
// destY inside the caller's image.
bool GfxDeviceMetal::ReadbackImageToTexture(ImageRef& destination, int x, int y, int width, int height, int destX,
                                            int destY)
{
    ReadbackResult read;
    ReadbackRectMetal(static_cast<RenderSurfaceMetal*>(MetalCurrentRenderTargets().color[0]), x, y, width, height,
                      read);
    bool ok = read.ok && destination.IsValid();
    if (ok)
    {
        read.image.FlipImageY();
        destination.BlitImageAt(destX, destY, read.image);
    }
    return FinishReadback(ok);
}

// Copies a rectangle of the first current colour target to the origin of another surface's main
// texture. Equal pixel formats are copied by the GPU within the same command buffer. Different
// ones go through memory, which means a commit and a wait.
void GfxDeviceMetal::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle, int x, int y, int width,
                                           int height)
{
    if (MetalCurrentEncoder() == nullptr || color == nullptr)
        return;
    RenderSurfaceMetal* current = static_cast<RenderSurfaceMetal*>(MetalCurrentRenderTargets().color[0]);
    RenderSurfaceMetal* target = static_cast<RenderSurfaceMetal*>(color);
    if (current == nullptr || !target->mainTexture)
        return;
    // The resolved image is preferred because a multisampled main texture cannot be read as plain
    // pixels.
    MetalKit::Texture* source = current->secondTexture ? current->secondTexture.Get() : current->mainTexture.Get();
    MetalKit::Texture* destination = target->mainTexture.Get();
    if (source == nullptr)
        return;
    if (source->GetPixelFormat() == destination->GetPixelFormat())
    {
        const MetalRenderTargetState& targets = MetalCurrentRenderTargets();
        targets.color[0]->loadAction = targets.color[0]->storeAction = 0;
        if (targets.depth != nullptr)
            targets.depth->loadAction = targets.depth->storeAction = 0;
        // Metal allows one open encoder on a command buffer, so the render encoder has to end
        // before the blit encoder is made.
        MetalEndEncoderKeepingPass();
        CommandBuffer* commands = MetalCurrentCommandBuffer();
        Ref<BlitCommandEncoder> blit = commands != nullptr ? commands->BlitCommandEncoderNew() : nullptr;
        if (blit)
        {
            blit->CopyFromTexture(source, 0, 0, {uint32_t(x), uint32_t(y), 0}, {uint32_t(width), uint32_t(height), 1},
                                  destination, 0, 0, {0, 0, 0});
            blit->EndEncoding();
        }
    }
    else
    {
        // Across formats the rectangle is converted into the destination's
        // own format; a destination the blitter cannot write is refused.
        ReadbackResult read;
        ReadbackRectMetal(current, x, y, width, height, read);
        const int destinationFormat = MetalReadbackFormat(destination->GetPixelFormat());
        if (read.ok && destinationFormat >= 0 && !GetBlitterPixelFormat(destinationFormat).IsEmpty())
        {
            ImageBuffer converted(width, height, destinationFormat);
            if (converted.IsValid())
            {
                // No flip is needed here: the rows were read top first, and ReplaceRegion takes
                // them in that order.
                converted.BlitImage(read.image);
                const Region region = {{0, 0, 0}, {uint32_t(width), uint32_t(height), 1}};
                destination->ReplaceRegion(region, 0, 0, converted.GetImageData(), size_t(converted.GetRowBytes()),
                                           size_t(height) * size_t(converted.GetRowBytes()));
            }
        }
        else if (read.ok)
            ErrorString("GrabIntoRenderTexture: the destination's format cannot be written");
        // The readback committed the old command buffer even if it refused the rectangle. The blit
        // path goes on with the buffer it has and needs no new one.
        MetalNewCommandBuffer();
    }
    // Both paths ended the render encoder, so the pass state and the cached bindings are reset
    // before the next draw.
    MetalSetPassState(0);
    InvalidateState();
}
