/*
 * Builds cube textures on the 2D texture base by insisting on six square power-of-two faces in one
 * store. InitTexture makes such a store and AcceptsStoredLayout holds a stored layout to the same
 * shape, while UploadTexture and RebuildMipMap test the face count again before touching the data.
 * The store is reference counted and may be shared, so an upload takes its own reference and a mip
 * rebuild unshares first.
 */
#include "Runtime/Graphics/Cubemap.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/SharedTextureData.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/ObjectPointerTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace
{
bool IsPowerOfTwo(int value)
{
    // Subtracting 1 flips the lowest set bit and those below it, so only a single-bit value gives
    // zero: 8 & 7 is 0, but 6 & 5 is 4.
    return value > 0 && (value & (value - 1)) == 0;
}
}  // namespace

Cubemap::Cubemap(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_SourceTextures(6, PPtr<Texture2D>(), kMemDynamicArray)
{
}

bool Cubemap::InitTexture(int width, int height, int format, uint32_t flags, int, intptr_t nativeTexture)
{
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height))
    {
        ErrorStringObject("Texture has non-power of two size", GetInstanceID());
        return false;
    }
    if (width != height)
    {
        ErrorStringObject("Cubemap faces must be square", GetInstanceID());
        return false;
    }
    // The face count is fixed at 6 here; the caller's image count is ignored.
    if (!Texture2D::InitTexture(width, width, format, flags, 6, nativeTexture))
        return false;
    m_TextureDimension = kTextureDimensionCube;
    return true;
}

bool Cubemap::AcceptsStoredLayout(int width, int height, int imageCount) const
{
    // One message covers all three failures: 64 x 64 with 6 images passes, while 96 x 96 fails
    // because 96 & 95 is 64.
    if (imageCount != 6 || width != height || !IsPowerOfTwo(width))
    {
        ErrorStringObject("Cubemap must have 6 faces", GetInstanceID());
        return false;
    }
    return true;
}

void Cubemap::UploadTexture(bool forceFull)
{
    SharedTextureData* data = GetTextureData();
    const bool unusable = data == nullptr || data->GetImageCount() != 6;
    if (GetGLWidth() != GetGLHeight() || unusable)
        ErrorString("GetGLWidth() != GetGLHeight() || GetImageCount() != 6");
    // A store with fewer faces than the device reads is never handed over.
    if (unusable)
        return;
    const int faceSize = data->GetImageSize();
    const int total = faceSize * 6;
    // This reference belongs to the upload: the device path gives it back through
    // ReleaseSharedTextureData, the path without a device releases it directly. Each path must
    // drop it exactly once.
    data->AddRef();
    const uint32_t flags = (forceFull || !m_TextureUploaded) ? 3u : 1u;
    const int colorSpace = GetShaderColorSpace() == 1 ? m_ColorSpace : 0;
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr)
    {
        device->UploadTextureCube(m_TexID, data->GetData(), total, faceSize, GetGLWidth(), data->GetFormat(),
                                  GetMipmapCount(), flags, colorSpace);
        device->ReleaseSharedTextureData(data);
    }
    else
        data->Release(kMemTexture);
    // Cubes are forced to clamp on every upload, replacing any stored wrap mode, before the
    // settings are applied.
    m_TextureSettings.m_WrapMode = 1;
    ApplySettings();
    m_TextureUploaded = true;
    if (device != nullptr)
        device->SetTextureName(m_TexID, GetName());
    // Comes last because the upload reads its pixels from this store.
    if (!m_IsReadable)
        ReleaseTextureData();
}

void Cubemap::RebuildMipMap()
{
    SharedTextureData* data = GetTextureData();
    if (!HasMipMap())
        return;
    if (data != nullptr && IsCompressedTextureFormat(data->GetFormat()))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    if (data == nullptr || data->GetImageCount() != 6)
    {
        ErrorStringObject("Cubemap must have 6 faces", GetInstanceID());
        return;
    }
    // Unsharing may put another store in place, so the pointer is fetched again before writing.
    UnshareTextureData();
    data = GetTextureData();
    for (int face = 0; face < 6; ++face)
        CreateMipMaps(data->GetImage(face), data->GetWidth(), data->GetWidth(), 1, data->GetFormat());
}

template <class TransferFunction>
void Cubemap::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_SourceTextures, "m_SourceTextures");
    transfer.Align();
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(Cubemap)

VANTU_IMPLEMENT_OBJECT_CLASS(Cubemap, "Cubemap")

VANTU_CORE_CLASS_REGISTRATION(Cubemap)
{
    RegisterClassCallbacks(ClassID(Cubemap), &Cubemap::RegisterClassRecord, nullptr, nullptr, nullptr);
}
