/*
 * Holds a volume texture's pixels in one aligned block and mirrors them in a device texture.
 * InitTexture allocates the block, callers write into it, and Apply then rebuilds the mips if
 * asked and uploads; loading reaches the same upload through Transfer and OnAfterLoad. m_Uploaded
 * records whether a device texture exists and decides both the upload flags and whether there is
 * anything to delete. The pixel block and the device texture have separate lifetimes: unloading
 * from the device leaves m_Data in place, so the texture can be uploaded again.
 */
#include "Runtime/Graphics/Texture3D.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace
{
constexpr int kMaxVolumeSide = 1024;
constexpr int kLastVolumeFormat = 9;
constexpr int kVolumeAlignment = 32;

// Clearing the lowest set bit leaves zero only for a power of two: 64 & 63 is 0, while 96 & 95 is
// 64. Zero and negative values are refused first.
bool IsPowerOfTwo(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

// True for the three transfers that read. Transfer branches on it at compile time, so the checks
// and the reallocation exist only in the reading instantiations.
template <class TransferFunction>
constexpr bool kIsReading =
    std::is_same_v<TransferFunction, StreamReadTransfer> || std::is_same_v<TransferFunction, SwappedReadTransfer> ||
    std::is_same_v<TransferFunction, SafeReadTransfer>;
}  // namespace

// Sums the levels, halving each side per level but never below 1. At 4 bytes per pixel, 4 x 4 x 2
// over three levels gives 128 + 16 + 4 = 148. A negative side also yields 0, so 0 has to be read
// as "no usable size" rather than as a small one.
uint32_t CalculateTexture3DDataSize(int width, int height, int depth, int format, bool mipMapped)
{
    if (width < 0 || height < 0 || depth < 0)
        return 0;
    const uint64_t bytesPerPixel = GetBytesPerPixel(format);
    const int levels = mipMapped ? CalculateMipMapCount3D(width, height, depth) : 1;
    // The sum is kept in 64 bits because a single level can pass 32: 1024 x 1024 x 1024 at 4 bytes
    // per pixel is 2^32, one more than UINT32_MAX, and so returns 0.
    uint64_t size = 0;
    for (int level = 0; level < levels; ++level)
        size += bytesPerPixel * uint64_t(std::max(width >> level, 1)) * uint64_t(std::max(height >> level, 1)) *
                uint64_t(std::max(depth >> level, 1));
    return size > UINT32_MAX ? 0 : uint32_t(size);
}

Texture3D::Texture3D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_Width(0),
      m_Height(0),
      m_Depth(0),
      m_Format(kTexFormatARGB32),
      m_Data(nullptr),
      m_DataSize(0),
      m_MipMap(false),
      m_Uploaded(false)
{
}

Texture3D::~Texture3D()
{
    FreeData();
    DeleteGfxTexture();
}

// The pointer is cleared so that a later call, the destructor's included, cannot free the block
// twice. m_DataSize is left alone; callers that go on using the texture set it themselves.
void Texture3D::FreeData()
{
    VANTU_FREE(kMemTexture, m_Data);
    m_Data = nullptr;
}

// Does nothing on the device unless an upload has happened, so repeated calls are harmless: after
// CleanupBeforeDestroy, the destructor's call finds m_Uploaded already false. Clearing the flag
// also makes the next UploadTexture pass flag 2 again.
void Texture3D::DeleteGfxTexture()
{
    GfxDevice* device = GetGfxDevice();
    if (m_Uploaded && device != nullptr)
        device->DeleteTexture(m_TexID);
    m_Uploaded = false;
}

void Texture3D::CleanupBeforeDestroy()
{
    DeleteGfxTexture();
    Super::CleanupBeforeDestroy();
}

void Texture3D::Reset()
{
    Super::Reset();
    m_TextureSettings.Reset();
}

int Texture3D::GetMipmapCount() const
{
    return m_MipMap ? CalculateMipMapCount3D(m_Width, m_Height, m_Depth) : 1;
}

void Texture3D::UnloadFromGfxDevice(bool)
{
    DeleteGfxTexture();
}

// All checks run before any member changes, so a refused call leaves the previous volume and its
// device texture as they were. On success the old pixels are gone and nothing is uploaded until
// Apply or UploadTexture runs.
bool Texture3D::InitTexture(int width, int height, int depth, int format, bool mipMapped)
{
    const int id = GetInstanceID();
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height) || !IsPowerOfTwo(depth))
    {
        ErrorStringObject("Texture3D has non-power of two size", id);
        return false;
    }
    if (format > kLastVolumeFormat || !IsValidTextureFormat(format))
    {
        ErrorStringObject("Invalid texture format for Texture3D", id);
        return false;
    }
    if (width > kMaxVolumeSide || height < 0 || height > kMaxVolumeSide || depth < 0 || depth > kMaxVolumeSide)
    {
        ErrorStringObject("Texture3D has out of range width / height / depth", id);
        return false;
    }
    const uint32_t dataSize = CalculateTexture3DDataSize(width, height, depth, format, mipMapped);
    const uint32_t padding = uint32_t(GetTextureAllocationPadding(format));
    uint8_t* data =
        static_cast<uint8_t*>(VANTU_MALLOC_ALIGNED(kMemTexture, size_t(dataSize) + padding, kVolumeAlignment));
    // New volumes start as 0xCD bytes, not zeros, so a caller has to write every pixel it wants
    // defined, lower levels included unless Apply rebuilds them.
    std::memset(data, 0xCD, size_t(dataSize) + padding);

    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    m_MipMap = mipMapped;
    // The old device texture may have another size or format, so it is deleted along with the old
    // pixels and the next upload starts afresh.
    FreeData();
    DeleteGfxTexture();
    m_Data = data;
    m_DataSize = dataSize;
    SetTexelSize(1.0f / float(width), 1.0f / float(height));
    return true;
}

void Texture3D::RebuildMipMap()
{
    if (!m_MipMap || m_Data == nullptr)
        return;
    if (IsCompressedTextureFormat(m_Format))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    CreateMipMaps(m_Data, m_Width, m_Height, m_Depth, m_Format);
}

// The mips are rebuilt before the upload because UploadTexture sends the whole chain from m_Data;
// in the other order the device would keep the old lower levels.
void Texture3D::Apply(bool updateMipmaps)
{
    if (updateMipmaps)
        RebuildMipMap();
    UploadTexture(false);
}

void Texture3D::UploadTexture(bool force)
{
    GfxDevice* device = GetGfxDevice();
    // Without volume support the pixels stay, but no device texture is made.
    if (device == nullptr || !GetGraphicsCaps().has3DTextures)
        return;
    // Flag 2 goes with a forced upload and with the first one after DeleteGfxTexture; later
    // updates of an existing device texture pass 0.
    const uint32_t flags = force || !m_Uploaded ? 2u : 0u;
    device->UploadTexture3D(m_TexID, m_Data, int(m_DataSize), m_Width, m_Height, m_Depth, m_Format, GetMipmapCount(),
                            flags);
    ApplySettings();
    device->SetTextureName(m_TexID, GetName());
    // Set last, and only when an upload was issued, so DeleteGfxTexture never deletes an id that
    // was not uploaded.
    m_Uploaded = true;
}

void Texture3D::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    if ((mode == 0 || mode == 4) && m_Data == nullptr)
        return;
    UploadTexture(false);
}

// Gives the first depth slice of level 0, which lies at the start of m_Data, scaled to the
// destination's size. The image index is ignored.
bool Texture3D::ExtractImage(ImageRef& destination, int) const
{
    if (m_Data == nullptr)
        return false;
    const int rowBytes = int(GetRowBytesFromWidthAndFormat(uint32_t(m_Width), m_Format));
    ImageRef slice(m_Width, m_Height, rowBytes, m_Format, m_Data);
    destination.BlitImage(slice, kBlitBilinearScale);
    return true;
}

template <class TransferFunction>
void Texture3D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Fields pass through locals: when writing they carry the members out, and when reading they
    // hold the stored values until the checks below have passed.
    int32_t width = m_Width;
    int32_t height = m_Height;
    int32_t depth = m_Depth;
    int32_t format = m_Format;
    bool mipMap = m_MipMap;
    uint32_t dataSize = m_DataSize;
    GLTextureSettings settings = m_TextureSettings;
    transfer.Transfer(width, "m_Width", 0x10);
    transfer.Transfer(height, "m_Height", 0x10);
    transfer.Transfer(depth, "m_Depth", 0x10);
    transfer.Transfer(format, "m_Format");
    transfer.Transfer(mipMap, "m_MipMap", 0x10);
    transfer.Align();
    transfer.Transfer(dataSize, "m_DataSize", 0x10);
    transfer.Transfer(settings, "m_TextureSettings");

    uint32_t byteCount = m_DataSize;
    transfer.TransferTypelessDataHeader(byteCount, "image data", 0x1);
    if constexpr (!kIsReading<TransferFunction>)
    {
        transfer.TransferTypelessData(byteCount, m_Data);
    }
    else
    {
        // Stored volumes are outside input: the sizes must agree with one
        // another before they size a block, and a refused texture keeps
        // what it had.
        const int id = GetInstanceID();
        // A volume that was never initialised is written with zero sides and no bytes; this lets
        // it load back as empty instead of failing the range check.
        const bool empty = byteCount == 0 && dataSize == 0 && (width == 0 || height == 0 || depth == 0);
        if (!empty)
        {
            if (width < 1 || width > kMaxVolumeSide || height < 1 || height > kMaxVolumeSide || depth < 1 ||
                depth > kMaxVolumeSide)
            {
                ErrorStringObject("Texture3D has out of range width / height / depth", id);
                // Each refusal still makes the data call, with a null target, so the header read
                // above keeps its matching data call.
                transfer.TransferTypelessData(byteCount, nullptr);
                return;
            }
            if (format < 1 || format > kLastVolumeFormat || !IsValidTextureFormat(format))
            {
                ErrorStringObject("Invalid texture format for Texture3D", id);
                transfer.TransferTypelessData(byteCount, nullptr);
                return;
            }
            const uint32_t expected = CalculateTexture3DDataSize(width, height, depth, format, mipMap);
            // The test for 0 matters for volumes too large for 32 bits: their computed size is 0,
            // and a stored size and byte count of 0 would otherwise match it.
            if (expected == 0 || dataSize != expected || byteCount != expected)
            {
                ErrorStringObject(Format("Texture3D image data does not match its size and format (%u bytes stored, "
                                         "%u expected)",
                                         byteCount, expected),
                                  id);
                transfer.TransferTypelessData(byteCount, nullptr);
                return;
            }
        }
        m_Width = width;
        m_Height = height;
        m_Depth = depth;
        m_Format = format;
        m_MipMap = mipMap;
        m_TextureSettings = settings;
        // Accepted data replaces the old block and device texture. No upload happens here;
        // OnAfterLoad does that later. For an empty volume m_Data stays null after this.
        FreeData();
        DeleteGfxTexture();
        m_DataSize = byteCount;
        if (byteCount != 0)
        {
            const size_t padding = size_t(GetTextureAllocationPadding(format));
            m_Data = static_cast<uint8_t*>(VANTU_MALLOC_ALIGNED(kMemTexture, byteCount + padding, kVolumeAlignment));
            if (width != 0 && height != 0)
                SetTexelSize(1.0f / float(width), 1.0f / float(height));
        }
        transfer.TransferTypelessData(byteCount, m_Data);
    }
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(Texture3D)
VANTU_INSTANTIATE_TRANSFER(Texture3D)

VANTU_IMPLEMENT_OBJECT_CLASS(Texture3D, "Texture3D")

VANTU_CORE_CLASS_REGISTRATION(Texture3D)
{
    RegisterClassCallbacks(ClassID(Texture3D), &Texture3D::RegisterClassRecord, nullptr, nullptr, nullptr);
}
