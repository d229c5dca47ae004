/*
 * Keeps a 2D texture's pixels in a reference-counted CPU store and turns that store into device
 * textures. InitTexture or a reading Transfer builds the store, the pixel methods read or edit it,
 * and UploadTexture sends it to the device, scaled or padded when the device cannot take its size.
 * Two device ids are managed: the main one and an unscaled one used when the two sizes differ.
 * Edits reach the device only through a later upload. Loaded textures may also be queued under a
 * mutex and uploaded in a batch by UploadPendingTextures.
 */
#include "Runtime/Graphics/Texture2D.h"

#include <algorithm>
#include <type_traits>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/SharedTextureData.h"
#include "Runtime/Image/ImagePixelReads.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureDecompression.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TransferOptions.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/ThreadUtility.h"

namespace
{
// A power of two has one set bit, so clearing the lowest set bit leaves zero: 64 & 63 is 0, while
// 96 & 95 is 64. Zero and negative values are rejected first, since 0 & -1 would pass the bit
// test.
bool IsPowerOfTwo(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

int NextPowerOfTwo(int value)
{
    // Starting from 1 means that zero, negative values and 1 all give 1. A value that is already a
    // power of two comes back unchanged, and 100 gives 128.
    int result = 1;
    // The second condition stops the doubling at 1 << 30, the largest power of two an int can
    // hold; without it a larger value would shift into the sign bit.
    while (result < value && result < (1 << 30))
        result <<= 1;
    return result;
}

// The loading thread appends, the main thread drains; nothing else touches
// the list. Made on first use, never before main.
struct PendingUploads
{
    // Guards the list. CleanupBeforeDestroy also takes it, to blank the entries of a texture that
    // is going away.
    Mutex mutex;
    dynamic_array<Texture2D*> textures{kMemTexture};
};
PendingUploads& GetPendingUploads()
{
    // C++ initialises a function-local static once even when two threads arrive together, so
    // either thread may be the first to call this.
    static PendingUploads pending;
    return pending;
}

int ActiveColorSpaceFor(int storedColorSpace)
{
    // The stored colour space counts only while the shader colour space is 1; in any other state 0
    // is used whatever the texture holds.
    return GetShaderColorSpace() == 1 ? storedColorSpace : 0;
}

// Byte distance from the start of one image to level mip. Levels lie one after another from
// largest to smallest, so this is the size of the levels before it, and 0 for the base level.
uint32_t LevelOffset(int width, int height, int format, int mip)
{
    return mip <= 0 ? 0u : CalculateImageMipMapSize(width, height, format, mip);
}

SharedTextureData* NewTextureData(MemLabelIdentifier objectLabel, int width, int height, int format, int imageSize,
                                  int imageCount, bool mipMapped, bool fill)
{
    // The texture cache label is carried over from the owning object to its pixels; any other
    // object label is replaced by the general texture label.
    const MemLabelIdentifier label = objectLabel == kMemTextureCache ? kMemTextureCache : kMemTexture;
    // Both factors are widened before the multiplication so that the product is not formed in int.
    // The format's padding is added once for the whole store, not once per image.
    const size_t padded = size_t(imageSize) * size_t(imageCount) + size_t(GetTextureAllocationPadding(format));
    return VANTU_NEW(SharedTextureData, kMemTexture, label, width, height, format, imageSize, imageCount, mipMapped,
                     padded, fill);
}

// Takes the pointer by reference and nulls it, so a second call with the same variable does
// nothing. Only the caller's reference is given up; other holders keep the store alive.
void ReleaseData(SharedTextureData*& data)
{
    if (data != nullptr)
        data->Release(kMemTexture);
    data = nullptr;
}

// The device releases the store once its upload is done.
void HandBackToDevice(SharedTextureData* data)
{
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr)
        device->ReleaseSharedTextureData(data);
    else
        data->Release(kMemTexture);
}

// Decodes one block-format level into an RGBA32 image of the level's size;
// false when the decoder does not know the format.
bool DecompressLevel(const uint8_t* source, int width, int height, int format, ImageBuffer& out)
{
    const int block = GetTextureFormatMinBlockSize(format);
    // Rounds up to whole blocks, because the decoder writes complete blocks: with a block of 4, a
    // width of 5 gives 8 and a width of 2 gives 4. The surplus texels are cut off later by the
    // caller's ClipRect.
    const int paddedWidth = (width + block - 1) / block * block;
    const int paddedHeight = (height + block - 1) / block * block;
    out.Allocate(paddedWidth, paddedHeight, kTexFormatRGBA32);
    if (!out.IsValid())
        return false;
    // The stated source size is raised to at least one block, since even a 1x1 level is stored as
    // a full block.
    return DecompressTextureData(format, std::max(width, block), std::max(height, block), 0, source, paddedWidth,
                                 paddedHeight, out.GetImageData());
}

// A view of one stored level, block formats decoded into decoded first;
// false when the decoder does not know the format.
bool GetLevelSource(const SharedTextureData& data, int image, int mip, ImageBuffer& decoded, ImageRef& source)
{
    // For block formats the returned view points into decoded, so decoded must outlive source. For
    // other formats the view points straight into the store and must only be read, because the
    // const was cast away to build it.
    const int format = data.GetFormat();
    const int width = std::max(data.GetWidth() >> mip, 1);
    const int height = std::max(data.GetHeight() >> mip, 1);
    const uint8_t* level = data.GetImage(image) + LevelOffset(data.GetWidth(), data.GetHeight(), format, mip);
    if (IsCompressedTextureFormat(format))
    {
        if (!DecompressLevel(level, width, height, format, decoded))
            return false;
        // Trims the block padding, so that scaling does not pull in texels outside the level.
        source = decoded.ClipRect(0, 0, width, height);
        return true;
    }
    source =
        ImageRef(width, height, int(GetRowBytesFromWidthAndFormat(width, format)), format, const_cast<uint8_t*>(level));
    return true;
}
}  // namespace

// Gives the side length the device texture will have. The size is first rounded up to whole
// blocks, then to a power of two if the device needs it: 5 with a block of 4 becomes 8, and 300
// becomes 512 without non-power-of-two support but stays 300 with it.
int GetGLSize(int size, bool mipmapped, int format)
{
    const int block = GetTextureFormatBlockSize(format);
    int s = (size + block - 1) / block * block;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Compressed formats can need a power of two even on a device that accepts other sizes for
    // plain formats, so this test comes before the general one and does not depend on mipmaps.
    if (caps.compressedTexturesNeedPOT && IsCompressedTextureFormat(format) && caps.npotSupport < 2)
        s = NextPowerOfTwo(s);
    return HasNPOTSupport(mipmapped) ? s : NextPowerOfTwo(s);
}

Texture2D::Texture2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_TextureDimension(0),
      m_Width(0),
      m_Height(0),
      m_GLWidth(0),
      m_GLHeight(0),
      m_InitFlags(0),
      m_IsPowerOfTwo(true),
      m_TextureUploaded(false),
      m_UnscaledTextureUploaded(false),
      m_IsReadable(true),
      m_ReadAllowed(true),
      m_IsUnreloadable(false),
      m_UnscaledTexID(0)
{
    // The unscaled id is reserved up front even though most of its use depends on the upload path.
    // Without a device it stays 0, which CleanupBeforeDestroy reads as nothing to free.
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr)
        m_UnscaledTexID = device->CreateTextureID();
}

Texture2D::~Texture2D()
{
    // Both calls may follow CleanupBeforeDestroy without harm: one nulls the store pointer and the
    // other clears the uploaded flags, so nothing is released twice.
    ReleaseTextureData();
    DeleteGfxTexture();
}

void Texture2D::CleanupBeforeDestroy()
{
    // Must run before the unscaled id is freed, because it deletes the device texture through that
    // id.
    DeleteGfxTexture();
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr && m_UnscaledTexID != 0)
        device->FreeTextureID(m_UnscaledTexID);
    m_UnscaledTexID = 0;
    {
        PendingUploads& pending = GetPendingUploads();
        ScopedMutexLock lock(pending.mutex);
        // Entries are blanked rather than removed, and UploadPendingTextures skips null ones. The
        // loop does not stop at the first match, since the same texture may have been queued more
        // than once.
        for (Texture2D*& entry : pending.textures)
            if (entry == this)
                entry = nullptr;
    }
    Super::CleanupBeforeDestroy();
}

void Texture2D::Reset()
{
    Super::Reset();
    m_TextureSettings.Reset();
}

size_t Texture2D::GetMemorySize() const
{
    // Counts the object alone; the pixel store is not included.
    return sizeof(Texture2D);
}

// Falls back to the main id when no separate unscaled texture was uploaded, which is the case when
// the texture's own size equals its device size. The result therefore depends on the uploaded flag
// being current.
TextureID Texture2D::GetUnscaledTextureID() const
{
    return m_UnscaledTextureUploaded ? m_UnscaledTexID : m_TexID;
}

int Texture2D::GetTextureFormat() const
{
    const SharedTextureData* data = GetTextureData();
    // Without a store there is no format to report, so ARGB32 stands in. Callers that care whether
    // pixels exist must test GetTextureData themselves.
    return data != nullptr ? data->GetFormat() : kTexFormatARGB32;
}

int Texture2D::GetImageCount() const
{
    const SharedTextureData* data = GetTextureData();
    return data != nullptr ? data->GetImageCount() : 0;
}

// Decides whether UploadTexture may send the store as it is. Support level 0 always refuses, level
// 1 refuses compressed formats on devices that want powers of two for them, and otherwise the
// answer depends on whether the texture has mipmaps.
bool Texture2D::IsNonPowerOfTwoAllowed() const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.npotSupport == 0)
        return false;
    if (caps.npotSupport == 1 && caps.compressedTexturesNeedPOT && IsCompressedTextureFormat(GetTextureFormat()))
        return false;
    return HasNPOTSupport(HasMipMap());
}

// Counts the levels of the stored size, while GetMipmapCount counts those of the device size, and
// the two can differ: 100x100 has 7 levels, but padded to 128x128 it has 8. Use this one when
// indexing into the store.
int Texture2D::CountMipmaps() const
{
    return HasMipMap() ? CalculateMipMapCount3D(m_Width, m_Height, 1) : 1;
}

int Texture2D::GetMipmapCount() const
{
    return HasMipMap() ? CalculateMipMapCount3D(m_GLWidth, m_GLHeight, 1) : 1;
}

void Texture2D::ReleaseTextureData()
{
    SharedTextureData* data = GetTextureData();
    // ReleaseData nulls only the local pointer, so the member has to be cleared separately on the
    // next line.
    ReleaseData(data);
    m_TexData = nullptr;
}

// Gives this texture a store of its own before a write, so that other holders, such as an upload
// still in progress, keep the old pixels. The store may be replaced here, so a pointer fetched
// earlier must be fetched again afterwards.
void Texture2D::UnshareTextureData()
{
    SharedTextureData* data = GetTextureData();
    if (data == nullptr || data->GetRefCount() == 1)
        return;
    SharedTextureData* copy = VANTU_NEW(SharedTextureData, kMemTexture, kMemTexture, *data);
    data->Release(kMemTexture);
    m_TexData = copy;
}

// Each flag records whether a device texture exists under its id. The flags are cleared even
// without a device, which makes repeated calls harmless and makes the next upload a full one.
void Texture2D::DeleteGfxTexture()
{
    GfxDevice* device = GetGfxDevice();
    if (m_TextureUploaded)
    {
        if (device != nullptr)
            device->DeleteTexture(m_TexID);
        m_TextureUploaded = false;
    }
    if (m_UnscaledTextureUploaded)
    {
        if (device != nullptr)
            device->DeleteTexture(m_UnscaledTexID);
        m_UnscaledTextureUploaded = false;
    }
}

// Derives the size-dependent members from a new store. m_TexData must already be set, because
// GetTextureFormat reads the format from it and the device size depends on that format.
void Texture2D::FinishNewTextureData(int width, int height, bool mipMapped)
{
    m_TextureDimension = kTextureDimension2D;
    m_Width = width;
    m_Height = height;
    m_HasMipMap = mipMapped ? 1 : 0;
    const int format = GetTextureFormat();
    m_GLWidth = GetGLSize(width, mipMapped, format);
    m_GLHeight = GetGLSize(height, mipMapped, format);
    // The texel size is one over the device size, so 128 gives 0.0078125. A zero side uses 1
    // instead of dividing by zero.
    SetTexelSize(m_GLWidth > 0 ? 1.0f / float(m_GLWidth) : 1.0f, m_GLHeight > 0 ? 1.0f / float(m_GLHeight) : 1.0f);
    m_IsPowerOfTwo = IsPowerOfTwo(width) && IsPowerOfTwo(height);
    // At support level 1 a texture whose size is not a power of two and that has no mipmaps gets
    // wrap mode 1, overriding what the settings held.
    if (!m_IsPowerOfTwo && GetGraphicsCaps().npotSupport == 1 && !mipMapped)
        m_TextureSettings.m_WrapMode = 1;
}

// Replaces the store with a new one of the given shape. Every refusal comes before anything is
// changed, so a false result leaves the old pixels and device textures in place.
bool Texture2D::InitTexture(int width, int height, int format, uint32_t flags, int imageCount, intptr_t nativeTexture)
{
    if (width < 0 || width > kMaxTextureSide || height < 0 || height > kMaxTextureSide)
    {
        ErrorStringObject("Texture has out of range width / height", GetInstanceID());
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ErrorStringObject("TextureFormat is invalid!", GetInstanceID());
        return false;
    }
    const bool mipMapped = (flags & kTextureInitMipMap) != 0;
    // Sizes are computed in 64 bits so that the limit below sees the true product: four images of
    // 1 GiB make 4294967296 bytes, one more than 32 bits can hold.
    const uint64_t imageSize =
        mipMapped ? CalculateMipChainSize(width, height, format) : CalculateImageSize(width, height, format);
    const uint64_t total = imageSize * uint64_t(std::max(imageCount, 0));
    // A negative count was clamped to zero for the product and is refused here. The padding is
    // tested as well, because NewTextureData adds it to the allocation.
    if (imageCount < 0 || total > 0xFFFFFFFFull ||
        total + uint64_t(GetTextureAllocationPadding(format)) > 0xFFFFFFFFull)
        return false;

    GfxDevice* device = GetGfxDevice();
    if (nativeTexture != 0 && device != nullptr)
        device->RegisterNativeTexture(m_TexID, nativeTexture);
    ReleaseTextureData();
    if ((flags & kTextureInitKeepDeviceTextures) == 0)
        DeleteGfxTexture();

    m_TexData = NewTextureData(GetMemoryLabel(), width, height, format, int(imageSize), imageCount, mipMapped,
                               (flags & kTextureInitNoFill) == 0);
    // Kept because later uploads look at the device hint bit again.
    m_InitFlags = flags;
    FinishNewTextureData(width, height, mipMapped);
    return true;
}

// Accepts every layout. Transfer asks this for a non-empty stored texture after the size checks
// have passed, and a false answer would make it drop the stored data.
bool Texture2D::AcceptsStoredLayout(int, int, int) const
{
    return true;
}

void Texture2D::UpdateImageData()
{
    // The smaller levels have to be rebuilt first, since the upload sends the whole chain as it
    // stands in the store.
    RebuildMipMap();
    UploadTexture(false);
}

void Texture2D::UpdateImageDataDontTouchMipmap()
{
    UploadTexture(false);
}

// Recomputes the smaller levels of each image from its base level. It changes the CPU store only,
// so an upload must follow before the device shows the result.
void Texture2D::RebuildMipMap()
{
    SharedTextureData* data = GetTextureData();
    if (!HasMipMap() || data == nullptr)
        return;
    if (IsCompressedTextureFormat(data->GetFormat()))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    // The store is about to be written, so it must not be shared. The pointer is fetched again
    // because this call may have replaced the store.
    UnshareTextureData();
    data = GetTextureData();
    for (int image = 0; image < data->GetImageCount(); ++image)
        CreateMipMaps(data->GetImage(image), data->GetWidth(), data->GetHeight(), 1, data->GetFormat());
}

// Fills destination with one image scaled to the destination's size. It starts from a stored level
// chosen for that size, decodes it if needed and scales it bilinearly.
bool Texture2D::ExtractImage(ImageRef& destination, int imageIndex) const
{
    const SharedTextureData* data = GetTextureData();
    if (data == nullptr)
    {
        ErrorStringObject("Texture is not accessible.", GetInstanceID());
        return false;
    }
    if (imageIndex < 0 || imageIndex >= data->GetImageCount())
        return false;
    int mip = 0;
    if (data->IsMipMapped())
    {
        const int last = CalculateMipMapCount3D(data->GetWidth(), data->GetHeight(), 1) - 1;
        // The chosen level is clamped to the last one the store holds, so a very small destination
        // cannot lead past the end of the chain.
        mip = std::min(
            ChooseSourceMipLevel(data->GetWidth(), data->GetHeight(), destination.GetWidth(), destination.GetHeight()),
            last);
    }
    ImageBuffer decoded;
    ImageRef source;
    if (!GetLevelSource(*data, imageIndex, mip, decoded, source))
        return false;
    destination.BlitImage(source, kBlitBilinearScale);
    return true;
}

// Sends the store to the device under the main id and, if the device size differs from the
// texture's own, a second unscaled version under the other id. Each prepared store carries one
// reference that is given up once, either handed to the device or released. When the texture is
// not readable, the CPU pixels are dropped at the end.
void Texture2D::UploadTexture(bool forceFull)
{
    SharedTextureData* data = GetTextureData();
    if (data == nullptr)
    {
        ErrorStringObject("No texture data available to upload", GetInstanceID());
        return;
    }
    // A texture with a zero side has nothing to send, and the texel size division below would fail
    // for it.
    if (m_Width == 0 || m_Height == 0)
        return;
    if (m_TextureDimension == 1)
        m_TextureDimension = kTextureDimension2D;

    // Prepare the store uploaded under the texture id and the one uploaded
    // under the unscaled id.
    const int format = data->GetFormat();
    const int block = GetTextureFormatBlockSize(format);
    SharedTextureData* uploadData = nullptr;
    SharedTextureData* unscaledData = nullptr;
    // The store goes up unchanged only if it consists of whole blocks and its size suits the
    // device. A 6x6 texture with a block of 4 takes the other branch even where any size is
    // supported, since its device size is 8x8.
    if (m_Width % block == 0 && m_Height % block == 0 && (m_IsPowerOfTwo || IsNonPowerOfTwoAllowed()))
    {
        // One reference for uploadData and one for unscaledData, since both name the same store
        // and each is given up separately below. The texture keeps its own reference.
        data->AddRef();
        data->AddRef();
        uploadData = data;
        unscaledData = data;
        SetTexelSize(1.0f / float(m_Width), 1.0f / float(m_Height));
    }
    else
    {
        const bool mips = HasMipMap();
        const int imageCount = data->GetImageCount();
        const int mipCount = GetMipmapCount();
        const bool onlyPadded = m_UsageMode == kTextureUsageOnlyPadded;
        // Compressed blocks cannot be filtered directly, so the scaled version of a compressed
        // texture is built and uploaded as RGBA32. The padded version keeps the original format.
        const int scaledFormat = IsCompressedTextureFormat(format) ? int(kTexFormatRGBA32) : format;
        if (!onlyPadded)
        {
            const uint32_t size = mips ? CalculateMipChainSize(m_GLWidth, m_GLHeight, scaledFormat)
                                       : CalculateImageSize(m_GLWidth, m_GLHeight, scaledFormat);
            uploadData = NewTextureData(GetMemoryLabel(), m_GLWidth, m_GLHeight, scaledFormat, int(size), imageCount,
                                        mips, true);
        }
        const uint32_t paddedSize = mips ? CalculateMipChainSize(m_GLWidth, m_GLHeight, format)
                                         : CalculateImageSize(m_GLWidth, m_GLHeight, format);
        // Holds the original pixels unscaled in the corner of a store of the device size. It is
        // needed in both modes: as the main upload in padded-only mode, and as the unscaled one
        // otherwise.
        SharedTextureData* padded =
            NewTextureData(GetMemoryLabel(), m_GLWidth, m_GLHeight, format, int(paddedSize), imageCount, mips, true);
        // The device size can have more levels than the store. Going from 100x100 to 128x128,
        // device level 7 has no stored counterpart and uses stored level 6.
        const int lastStored = CountMipmaps() - 1;
        for (int image = 0; image < imageCount; ++image)
        {
            for (int mip = 0; mip < mipCount; ++mip)
            {
                const int levelWidth = std::max(m_GLWidth >> mip, 1);
                const int levelHeight = std::max(m_GLHeight >> mip, 1);
                if (uploadData != nullptr)
                {
                    ImageRef scaled(
                        levelWidth, levelHeight, int(GetRowBytesFromWidthAndFormat(levelWidth, scaledFormat)),
                        scaledFormat,
                        uploadData->GetImage(image) + LevelOffset(m_GLWidth, m_GLHeight, scaledFormat, mip));
                    // The source level is chosen for the target size instead of by equal index,
                    // and then kept within the levels that exist.
                    const int sourceMip =
                        std::min(ChooseSourceMipLevel(m_Width, m_Height, levelWidth, levelHeight), lastStored);
                    ImageBuffer decoded;
                    ImageRef source;
                    // A format the decoder does not know leaves this level with the fill it was
                    // allocated with.
                    if (GetLevelSource(*data, image, sourceMip, decoded, source))
                        scaled.BlitImage(source, kBlitBilinearScale);
                }
                // The unscaled copy: the data's level in the corner of the
                // padded level.
                uint8_t* paddedLevel = padded->GetImage(image) + LevelOffset(m_GLWidth, m_GLHeight, format, mip);
                const int sourceMip = std::min(mip, lastStored);
                const int sourceWidth = std::max(m_Width >> sourceMip, 1);
                const int sourceHeight = std::max(m_Height >> sourceMip, 1);
                const uint8_t* level = data->GetImage(image) + LevelOffset(m_Width, m_Height, format, sourceMip);
                // Compressed data is copied as whole blocks without decoding, which is possible
                // because nothing is scaled here.
                if (IsCompressedTextureFormat(format))
                    CopyCompressedBlockRows(format, level, sourceWidth, sourceHeight, paddedLevel, levelWidth,
                                            levelHeight, false);
                else
                {
                    ImageRef destination(levelWidth, levelHeight,
                                         int(GetRowBytesFromWidthAndFormat(levelWidth, format)), format, paddedLevel);
                    ImageRef source(sourceWidth, sourceHeight, int(GetRowBytesFromWidthAndFormat(sourceWidth, format)),
                                    format, const_cast<uint8_t*>(level));
                    destination.BlitImageAt(0, 0, source);
                    // Repeats the last row and column into the padding, so that filtering at the
                    // image's edge does not mix in filler texels.
                    ReplicateImageEdges(destination, std::min(sourceWidth, levelWidth),
                                        std::min(sourceHeight, levelHeight));
                }
            }
        }
        if (onlyPadded)
        {
            uploadData = padded;
            // In padded-only mode the unscaled slot is not uploaded. This reference exists only so
            // that the release further down is balanced.
            data->AddRef();
            unscaledData = data;
            m_GLWidth = uploadData->GetWidth();
            m_GLHeight = uploadData->GetHeight();
            SetTexelSize(1.0f / float(m_GLWidth), 1.0f / float(m_GLHeight));
        }
        else
            unscaledData = padded;
    }

    const int mipCount = GetMipmapCount();
    const int masterLimit = GetMasterTextureLimit();
    const int colorSpace = ActiveColorSpaceFor(m_ColorSpace);
    // The value 3 is chosen when forced or when no device texture exists yet under the main id;
    // later uploads use 1.
    uint32_t uploadFlags = (forceFull || !m_TextureUploaded) ? 3u : 1u;
    if (m_InitFlags & kTextureInitDeviceHint)
        uploadFlags |= 0x4;
    UploadTexture2DData(m_TexID, uploadData->GetData(), uploadData->GetImageSize(), uploadData->GetWidth(),
                        uploadData->GetHeight(), mipCount, uploadData->GetFormat(),
                        uploadFlags | (m_IsReadable ? 0x10u : 0u), m_UsageMode, colorSpace, masterLimit);
    // Reads uploadData, so it has to come before HandBackToDevice gives the reference away. After
    // that call uploadData must not be touched.
    m_TextureSettings.ApplyToCurrentDevice(m_TexID, GetDimension(), uploadData->IsMipMapped(), colorSpace);
    m_TextureUploaded = true;
    HandBackToDevice(uploadData);

    // With equal sizes one device texture serves both ids, so the second store is released without
    // an upload. A 100x100 texture held as 128x128 goes on to upload it.
    if ((m_Width == m_GLWidth && m_Height == m_GLHeight) || m_UsageMode == kTextureUsageOnlyPadded)
        unscaledData->Release(kMemTexture);
    else
    {
        // Has to be worked out before the uploaded flag is set below, or a first upload would look
        // like an update.
        uint32_t unscaledFlags = (forceFull || !m_UnscaledTextureUploaded) ? 3u : 1u;
        if (m_InitFlags & kTextureInitDeviceHint)
            unscaledFlags |= 0x4;
        // Set before the upload on purpose: GetUnscaledTextureID returns the main id while this
        // flag is false, and the unscaled pixels would overwrite the main texture.
        m_UnscaledTextureUploaded = true;
        UploadTexture2DData(GetUnscaledTextureID(), unscaledData->GetData(), unscaledData->GetImageSize(),
                            unscaledData->GetWidth(), unscaledData->GetHeight(), mipCount, unscaledData->GetFormat(),
                            unscaledFlags, m_UsageMode, colorSpace, masterLimit);
        m_TextureSettings.ApplyToCurrentDevice(GetUnscaledTextureID(), GetDimension(), unscaledData->IsMipMapped(),
                                               colorSpace);
        HandBackToDevice(unscaledData);
    }
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr)
        device->SetTextureName(m_TexID, GetName());
    // Frees the CPU copy once the uploads have been issued. From here on UploadToGfxDevice can
    // restore the texture only by reading the asset again.
    if (!m_IsReadable)
        ReleaseTextureData();
}

// Applies filtering and wrapping to the existing device textures without sending pixels. The
// second id is included only while something is uploaded under it.
void Texture2D::ApplySettings()
{
    const int colorSpace = ActiveColorSpaceFor(m_ColorSpace);
    m_TextureSettings.ApplyToCurrentDevice(m_TexID, GetDimension(), HasMipMap(), colorSpace);
    if (m_UnscaledTextureUploaded)
        m_TextureSettings.ApplyToCurrentDevice(m_UnscaledTexID, GetDimension(), HasMipMap(), colorSpace);
    NotifyMipBiasChanged();
}

// An unreloadable texture keeps its device copy unless forced, because UploadToGfxDevice would
// refuse to bring it back.
void Texture2D::UnloadFromGfxDevice(bool force)
{
    if (m_IsUnreloadable && !force)
        return;
    DeleteGfxTexture();
}

void Texture2D::UploadToGfxDevice()
{
    if (m_IsUnreloadable)
        return;
    // A readable texture goes this way even without a store, in which case UploadTexture logs the
    // error instead of a disk reload being tried.
    if (GetTextureData() != nullptr || m_IsReadable)
    {
        UploadTexture(true);
        return;
    }
    // The pixels went away after the first upload: the asset's file holds
    // them. Reading it again runs the after-load step, which uploads.
    const GLTextureSettings settings = m_TextureSettings;
    PersistentManager* persistent = GetPersistentManager();
    if (persistent != nullptr)
        persistent->ReloadFromDisk(this);
    // The reload overwrites the settings with the stored ones. Putting the saved copy back keeps
    // changes made at run time, and ApplySettings then passes them to the device.
    m_TextureSettings = settings;
    ApplySettings();
}

void Texture2D::OnAfterLoadThreaded()
{
    {
        // The inner scope releases the lock before the sleep; holding it through the sleep would
        // block the very drain the pause is meant to allow.
        PendingUploads& pending = GetPendingUploads();
        ScopedMutexLock lock(pending.mutex);
        pending.textures.push_back(this);
    }
    // Gives the main thread room to drain the list between textures.
    ThreadSleep(0.001);
}

// Uploads a freshly loaded texture. It does nothing when mode has bit 0x20 or there are no pixels,
// and with bit 0x2 it skips a texture that is already on the device.
void Texture2D::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    if ((mode & 0x20) != 0 || GetTextureData() == nullptr)
        return;
    if ((mode & 0x2) != 0 && m_TextureUploaded)
        return;
    UploadTexture(false);
}

void Texture2D::UploadPendingTextures()
{
    PendingUploads& pending = GetPendingUploads();
    pending.mutex.Lock();
    // The list is copied and emptied under the lock, so each queued entry is taken by one drain
    // and new ones start a fresh list.
    dynamic_array<Texture2D*> textures(pending.textures);
    pending.textures.clear();
    size_t bytes = 0;
    for (Texture2D* texture : textures)
        if (texture != nullptr && texture->GetTextureData() != nullptr)
            bytes += size_t(texture->GetTextureData()->GetImageSize());
    // A large batch keeps the loading thread from queueing more until its
    // uploads are done.
    bool locked = true;
    // A batch of exactly kPendingUploadLockBytes still counts as small. The lock is then dropped
    // before the slow uploads, and the local copy is used from here on.
    if (bytes <= kPendingUploadLockBytes)
    {
        pending.mutex.Unlock();
        locked = false;
    }
    // Textures without pixels are passed over, since UploadTexture would log an error for them.
    for (Texture2D* texture : textures)
        if (texture != nullptr && texture->GetTextureData() != nullptr)
            texture->UploadTexture(false);
    if (locked)
        pending.mutex.Unlock();
}

// ---- Pixel access ----

bool Texture2D::CheckReadable() const
{
    // Whether pixels are present decides the answer; m_IsReadable only selects which message is
    // logged. A non-readable texture whose store has not been dropped yet therefore still passes.
    if (GetTextureData() != nullptr)
        return true;
    if (m_IsReadable)
        ErrorStringObject(Format("Texture '%s' has no data", GetName()), GetInstanceID());
    else
        ErrorStringObject(Format("Texture '%s' is not readable, the texture memory can not be accessed from scripts. "
                                 "You can make the texture readable in the Texture Import Settings.",
                                 GetName()),
                          GetInstanceID());
    return false;
}

ColorRGBAf Texture2D::GetPixelBilinear(int image, float u, float v) const
{
    const ColorRGBAf white(1.0f, 1.0f, 1.0f, 1.0f);
    // Both failures return opaque white, so a caller cannot tell them from a white texel except
    // through the log.
    if (!CheckReadable())
        return white;
    const SharedTextureData* data = GetTextureData();
    if (image < 0 || image >= data->GetImageCount())
    {
        ErrorStringObject(
            Format("GetPixelBilinear called on an undefined image (valid values are 0 - %d", data->GetImageCount() - 1),
            GetInstanceID());
        return white;
    }
    return GetImagePixelBilinear(data->GetImage(image), data->GetWidth(), data->GetHeight(), data->GetFormat(),
                                 m_TextureSettings.m_WrapMode == 1, u, v);
}

bool Texture2D::GetPixels(int x, int y, int blockWidth, int blockHeight, int mip, ColorRGBA32* out, int image) const
{
    // An empty rectangle succeeds before anything else is checked, so it passes even for an
    // unreadable texture or a bad level.
    if (blockWidth == 0 || blockHeight == 0)
        return true;
    if (!CheckReadable())
        return false;
    if (mip < 0 || mip >= GetMipmapCount())
    {
        ErrorStringObject("Invalid mip level", GetInstanceID());
        return false;
    }
    const SharedTextureData* data = GetTextureData();
    if (image < 0 || image >= data->GetImageCount())
    {
        ErrorStringObject(
            Format("GetPixels called on an undefined image (valid values are 0 - %d", data->GetImageCount() - 1),
            GetInstanceID());
        return false;
    }
    // The GL size may hold more levels than the data.
    if (mip >= CountMipmaps())
    {
        ErrorStringObject("Invalid mip level", GetInstanceID());
        return false;
    }
    const int format = data->GetFormat();
    // Level offsets are worked out from the stored size, not the device size, because the store is
    // laid out by its own width and height.
    const uint8_t* level = data->GetImage(image) + LevelOffset(data->GetWidth(), data->GetHeight(), format, mip);
    return GetImagePixelBlock32(level, std::max(data->GetWidth() >> mip, 1), std::max(data->GetHeight() >> mip, 1),
                                format, x, y, blockWidth, blockHeight, out);
}

// Writes one level of the first image to out as RGBA32. The capacity is counted in pixels, not
// bytes. Missing data or a bad level returns false without a message, while a buffer that is too
// small is logged.
bool Texture2D::GetPixels32(int mip, ColorRGBA32* out, int capacity) const
{
    const SharedTextureData* data = GetTextureData();
    if (data == nullptr || mip < 0 || mip >= CountMipmaps())
        return false;
    const int format = data->GetFormat();
    const uint8_t* level = data->GetImage(0) + LevelOffset(data->GetWidth(), data->GetHeight(), format, mip);
    auto refuse = [&](int w, int h)
    {
        ErrorStringObject(
            Format("GetPixels32 failed: insufficent pixel buffer size (%d), must be at least %d x %d", capacity, w, h),
            GetInstanceID());
        return false;
    };
    if (!IsCompressedTextureFormat(format))
    {
        const int w = std::max(data->GetWidth() >> mip, 1);
        const int h = std::max(data->GetHeight() >> mip, 1);
        // One side is widened so that the product is formed in 64 bits and cannot wrap to a small
        // number that would pass.
        if (int64_t(capacity) < int64_t(w) * h)
            return refuse(w, h);
        ImageRef destination(w, h, w * 4, kTexFormatRGBA32, out);
        destination.BlitImage(
            ImageRef(w, h, int(GetRowBytesFromWidthAndFormat(w, format)), format, const_cast<uint8_t*>(level)));
        return true;
    }
    const int block = GetTextureFormatMinBlockSize(format);
    // A compressed level is never smaller than one block here, so the 2x2 level of a format with a
    // block of 4 is delivered as 4x4 and needs room for 16 pixels.
    const int w = std::max(data->GetWidth() >> mip, block);
    const int h = std::max(data->GetHeight() >> mip, block);
    // A size of zero means there is nothing the decoder can read for this format, so it stops
    // before out is touched.
    if (GetDecompressSourceSize(format, w, h) == 0)
        return false;
    // With whole blocks the decoder's output has exactly the requested shape and can go straight
    // into the caller's buffer.
    if (w % block == 0 && h % block == 0)
    {
        if (int64_t(capacity) < int64_t(w) * h)
            return refuse(w, h);
        return DecompressTextureData(format, w, h, mip, level, w, h, reinterpret_cast<uint8_t*>(out));
    }
    // Otherwise the decoder needs room for full blocks: 10x10 with a block of 4 decodes to 12x12.
    // The capacity is tested against that padded size, 144 pixels, although only 100 are written.
    const int paddedW = (w + block - 1) / block * block;
    const int paddedH = (h + block - 1) / block * block;
    if (int64_t(capacity) < int64_t(paddedW) * paddedH)
        return refuse(paddedW, paddedH);
    ImageBuffer decoded(paddedW, paddedH, kTexFormatRGBA32);
    if (!decoded.IsValid() ||
        !DecompressTextureData(format, w, h, mip, level, paddedW, paddedH, decoded.GetImageData()))
        return false;
    // Copies just the real area out of the temporary image, so the rows in out are w pixels apart
    // with no padding between them.
    ImageRef destination(w, h, w * 4, kTexFormatRGBA32, out);
    destination.BlitImage(decoded.ClipRect(0, 0, w, h));
    return true;
}

// Overwrites one level of the first image, converting from RGBA32 to the stored format. The count
// must equal the level's pixel count exactly; otherwise nothing happens and nothing is logged.
void Texture2D::SetPixels32(int mip, const ColorRGBA32* colours, int count)
{
    ImageRef view;
    if (!GetWritableImage(view, 0, mip))
        return;
    if (int64_t(count) != int64_t(view.GetWidth()) * view.GetHeight())
        return;
    view.BlitImage(ImageRef(view.GetWidth(), view.GetHeight(), view.GetWidth() * 4, kTexFormatRGBA32,
                            const_cast<ColorRGBA32*>(colours)));
}

// Gives a view through which callers write directly into one level. It stays valid only while this
// store is in place, so it must not be kept across a resize, a reload or a release. Compressed and
// empty stores are refused.
bool Texture2D::GetWritableImage(ImageRef& out, int image, int mip)
{
    if (GetTextureData() == nullptr)
        return false;
    // Done before the address is taken, so that writes through the view do not show up in textures
    // sharing the old store.
    UnshareTextureData();
    SharedTextureData* data = GetTextureData();
    const int format = data->GetFormat();
    if (data->GetImageSize() == 0 || IsCompressedTextureFormat(format))
        return false;
    if (image < 0 || image >= data->GetImageCount() || mip < 0 || mip >= CountMipmaps())
        return false;
    const int w = std::max(data->GetWidth() >> mip, 1);
    const int h = std::max(data->GetHeight() >> mip, 1);
    out = ImageRef(w, h, int(GetRowBytesFromWidthAndFormat(w, format)), format,
                   data->GetImage(image) + LevelOffset(data->GetWidth(), data->GetHeight(), format, mip));
    return out.IsValid();
}

// Copies a rectangle from the current render target into the base level of one image. Only the CPU
// store changes, so Apply or another upload is needed before the device texture shows it.
void Texture2D::ReadPixels(int image, int x, int y, int width, int height, int destX, int destY, bool flip,
                           bool rebuildMips)
{
    if (destX < 0 || destY < 0 || destX >= m_Width || destY >= m_Height)
    {
        ErrorStringObject("Trying to read pixels out of bounds", GetInstanceID());
        return;
    }
    if (width < 0 || height < 0)
    {
        ErrorStringObject("Negative read pixels rectangle width|height", GetInstanceID());
        return;
    }
    GfxDevice* device = GetGfxDevice();
    // This case is logged but does not stop the read.
    if (device != nullptr && !device->IsInsideFrame() && device->m_ActiveRenderTexture == nullptr)
        ErrorStringObject(
            "ReadPixels was called to read pixels from system frame buffer, while not inside drawing "
            "frame.",
            GetInstanceID());
    const int imageCount = GetTextureData() != nullptr ? GetImageCount() : 0;
    if (image < 0 || image >= imageCount)
    {
        ErrorStringObject(
            Format("ReadPixels called on undefined image %d (valid values are 0 - %d", image, imageCount - 1),
            GetInstanceID());
        return;
    }
    const int format = GetTextureFormat();
    const GfxRenderer renderer = device != nullptr ? device->GetRenderer() : kGfxRendererNull;
    // Alpha8 is accepted as a target on these renderers only; the other formats tested below are
    // accepted on all of them.
    const bool alphaAllowed =
        renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES30 || renderer == kGfxRendererMetal;
    if (format != kTexFormatRGB24 && format != kTexFormatARGB32 && format != kTexFormatARGBFloat &&
        format != kTexFormatRGBAHalf && format != kTexFormatRGBAFloat && !(format == kTexFormatAlpha8 && alphaAllowed))
    {
        ErrorStringObject(
            "Unsupported texture format for ReadPixels - needs to be ARGB32, RGB24, RGBAFloat or RGBAHalf",
            GetInstanceID());
        return;
    }
    ImageRef view;
    if (!GetWritableImage(view, image, 0))
    {
        ErrorStringObject("Unable to retrieve image reference", GetInstanceID());
        return;
    }
    // Cuts off the part of the source left of the origin: x = -10 with width 100 becomes x = 0
    // with width 90. The width may turn negative here, which the test before the readback catches.
    if (x < 0)
    {
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    // The device writes the whole rectangle: it must fit the destination
    // view, not only start inside it.
    width = std::min(width, view.GetWidth() - destX);
    // With a view 256 high and destY at 200, a height of 100 is cut to 56.
    height = std::min(height, view.GetHeight() - destY);
    if (width <= 0 || height <= 0 || device == nullptr)
        return;
    device->ReadbackImageToTexture(view, x, y, width, height, destX, destY);
    // Flips only the rectangle just written and leaves the rest of the image alone.
    if (flip)
        view.ClipRect(destX, destY, width, height).FlipImageY();
    if (rebuildMips && HasMipMap())
        RebuildMipMap();
}

// The old pixels are not carried over: InitTexture installs a new store with a single image and
// deletes the device textures.
bool Texture2D::Resize(int width, int height, int format, bool mipMapped)
{
    if (!m_IsReadable)
    {
        ErrorStringObject("Texture is not readable.", GetInstanceID());
        return false;
    }
    if (IsCompressedTextureFormat(format))
    {
        ErrorStringObject("Can't resize to a compressed texture format", GetInstanceID());
        return false;
    }
    return InitTexture(width, height, format, mipMapped ? kTextureInitMipMap : 0, 1, 0);
}

void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    if (makeNoLongerReadable)
    {
        // Both flags are set before the upload, which reads m_IsReadable and drops the CPU pixels
        // at its end. With those gone the device copy is the only one, so m_IsUnreloadable keeps
        // it from being unloaded in the ordinary way.
        m_IsReadable = false;
        m_IsUnreloadable = true;
    }
    const int format = GetTextureFormat();
    // A range test that relies on the ASTC formats having consecutive values in the enumeration.
    const bool astc = format >= kTexFormatASTC_RGB_4x4 && format <= kTexFormatASTC_RGBA_12x12;
    // Block formats keep the mipmaps they came with, since RebuildMipMap cannot regenerate them
    // and would log an error.
    if (IsCompressedTextureFormat(format) && format < kTexFormatASTC_RGB_4x4)
        UpdateImageDataDontTouchMipmap();
    else if (updateMipmaps && !astc)
        UpdateImageData();
    else
        UpdateImageDataDontTouchMipmap();
}

// ---- Stored form ----

namespace
{
// True for the transfers that fill the object from stored data. Transfer uses it at compile time
// to choose between emitting the pixels and checking and installing them.
template <class TransferFunction>
constexpr bool kTextureIsReading =
    std::is_same_v<TransferFunction, StreamReadTransfer> || std::is_same_v<TransferFunction, SwappedReadTransfer> ||
    std::is_same_v<TransferFunction, SafeReadTransfer>;

// Reverses the byte order of pixels made of 16-bit or 32-bit words, in place. Formats not named
// here are left as they are, and trailing bytes that do not fill a word are skipped.
void SwapPixelWords(uint8_t* bytes, size_t size, int format)
{
    if (format == kTexFormatARGB4444 || format == kTexFormatRGB565 || format == kTexFormatRGBA4444)
    {
        for (size_t i = 0; i + 1 < size; i += 2)
            std::swap(bytes[i], bytes[i + 1]);
    }
    else if (format == kTexFormatARGBFloat)
    {
        for (size_t i = 0; i + 3 < size; i += 4)
        {
            // Swapping the outer and then the inner pair reverses the word: 01 02 03 04 becomes 04
            // 03 02 01.
            std::swap(bytes[i], bytes[i + 3]);
            std::swap(bytes[i + 1], bytes[i + 2]);
        }
    }
}
}  // namespace

bool CheckStoredTextureLayout(int width, int height, int format, bool mipMapped, int imageSize, int imageCount,
                              uint32_t byteCount, int instanceID)
{
    // An empty store is a texture without data.
    if (byteCount == 0 && imageSize == 0 && (width == 0 || height == 0 || imageCount == 0))
        return true;
    if (width < 0 || width > kMaxTextureSide || height < 0 || height > kMaxTextureSide)
    {
        ErrorStringObject("Texture has out of range width / height", instanceID);
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ErrorStringObject("TextureFormat is invalid!", instanceID);
        return false;
    }
    const uint64_t expected =
        mipMapped ? CalculateMipChainSize(width, height, format) : CalculateImageSize(width, height, format);
    // The stored numbers must agree exactly. A 4x4 RGBA32 texture without mipmaps needs an image
    // size of 64, and with 6 images a byte count of 384. The sign tests come first, so the casts
    // after them see no negative values.
    if (imageCount < 1 || imageSize < 0 || uint64_t(imageSize) != expected ||
        uint64_t(byteCount) != uint64_t(imageSize) * uint64_t(imageCount))
    {
        ErrorStringObject(Format("Texture image data does not match its size and format (%u bytes stored, %d images "
                                 "of %d bytes expected)",
                                 byteCount, imageCount, int(expected)),
                          instanceID);
        return false;
    }
    return true;
}

// One body serves reading, writing and describing the stored form, so the order of the calls is
// the format itself and must stay the same for all of them. Fields pass through locals, and the
// members are assigned only after a read has been checked.
template <class TransferFunction>
void Texture2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    constexpr bool reading = kTextureIsReading<TransferFunction>;
    // Has to precede the fetch of data below, since it may replace the store.
    if constexpr (std::is_same_v<TransferFunction, StreamWriteTransfer>)
        UnshareTextureData();
    SharedTextureData* data = GetTextureData();
    int32_t width = data != nullptr ? data->GetWidth() : 0;
    int32_t height = data != nullptr ? data->GetHeight() : 0;
    int32_t imageSize = data != nullptr ? data->GetImageSize() : 0;
    int32_t format = data != nullptr ? data->GetFormat() : 0;
    bool mipMapped = data != nullptr && data->IsMipMapped();
    int32_t imageCount = data != nullptr ? data->GetImageCount() : 0;
    bool readable = m_IsReadable;
    bool readAllowed = m_ReadAllowed;
    int32_t dimension = m_TextureDimension;
    GLTextureSettings settings = m_TextureSettings;
    int32_t usageMode = m_UsageMode;
    int32_t colorSpace = m_ColorSpace;

    transfer.Transfer(width, "m_Width", 0x10);
    transfer.Transfer(height, "m_Height", 0x10);
    transfer.Transfer(imageSize, "m_CompleteImageSize", 0x10);
    transfer.Transfer(format, "m_TextureFormat", 0x1);
    transfer.Transfer(mipMapped, "m_MipMap", 0x10);
    transfer.Transfer(readable, "m_IsReadable");
    transfer.Transfer(readAllowed, "m_ReadAllowed", 0x10);
    transfer.Align();
    transfer.Transfer(imageCount, "m_ImageCount", 0x10);
    transfer.Transfer(dimension, "m_TextureDimension", 0x1);
    transfer.Transfer(settings, "m_TextureSettings");
    transfer.Transfer(usageMode, "m_LightmapFormat");
    transfer.Transfer(colorSpace, "m_ColorSpace");

    // A writer sends this product as the length. On reading, the header call can replace it with
    // the stored length, which is why it is checked against the other fields afterwards.
    uint32_t byteCount = uint32_t(uint64_t(imageSize) * uint64_t(std::max(imageCount, 0)));
    transfer.TransferTypelessDataHeader(byteCount, "image data", 0x1);
    if constexpr (!reading)
    {
        if constexpr (std::is_same_v<TransferFunction, StreamWriteTransfer>)
        {
            if (data != nullptr)
                transfer.TransferTypelessData(byteCount, data->GetData());
            else
            {
                // With no store the image size is 0, so this buffer is normally empty.
                dynamic_array<uint8_t> zeros(byteCount, 0, kMemTempAlloc);
                transfer.TransferTypelessData(byteCount, zeros.data());
            }
        }
        else
            transfer.TransferTypelessData(byteCount, nullptr);
    }
    else
    {
        // Stored textures are outside input: the counts must agree with one
        // another before any of them sizes a block, and a refused texture
        // keeps what it had.
        if (!CheckStoredTextureLayout(width, height, format, mipMapped, imageSize, imageCount, byteCount,
                                      GetInstanceID()) ||
            (byteCount != 0 && !AcceptsStoredLayout(width, height, imageCount)))
        {
            // The pixel step is still carried out with no destination, and none of the members
            // assigned below are touched.
            transfer.TransferTypelessData(byteCount, nullptr);
            return;
        }
        m_IsReadable = readable;
        m_ReadAllowed = readAllowed;
        m_TextureDimension = dimension;
        m_TextureSettings = settings;
        m_UsageMode = usageMode;
        m_ColorSpace = colorSpace;
        // The old pixels and device textures go only once the new layout has been accepted.
        // Clearing the uploaded flags also makes the next upload a full one.
        ReleaseTextureData();
        DeleteGfxTexture();
        // An accepted empty texture ends with no store and zero sizes, which UploadTexture and
        // OnAfterLoad both treat as nothing to upload.
        if (byteCount == 0)
        {
            m_Width = m_Height = m_GLWidth = m_GLHeight = 0;
            return;
        }
        SharedTextureData* store =
            NewTextureData(GetMemoryLabel(), width, height, format, imageSize, imageCount, mipMapped, true);
        // Installed before FinishNewTextureData, which takes the format from it.
        m_TexData = store;
        // FinishNewTextureData always sets the dimension to 2D, so the stored value is saved here
        // and put back afterwards.
        const int storedDimension = m_TextureDimension;
        FinishNewTextureData(width, height, mipMapped);
        m_TextureDimension = storedDimension;
        transfer.TransferTypelessData(byteCount, store->GetData());
        // The pixels arrive as raw bytes without regard to word size, so data of the other byte
        // order has to be corrected here, after it has been read.
        if ((transfer.GetOptions() & TransferOption::SwapBytes) != 0 ||
            std::is_same_v<TransferFunction, SwappedReadTransfer>)
            SwapPixelWords(store->GetData(), byteCount, format);
    }
}

// The body of Transfer is visible only in this source file, so it must be instantiated here for
// the transfer types that other code links against.
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(Texture2D)
VANTU_INSTANTIATE_TRANSFER(Texture2D)

VANTU_IMPLEMENT_OBJECT_CLASS(Texture2D, "Texture2D")

VANTU_CORE_CLASS_REGISTRATION(Texture2D)
{
    RegisterClassCallbacks(ClassID(Texture2D), &Texture2D::RegisterClassRecord, nullptr, nullptr, nullptr);
}
