/*
 * Puts pixels for one output of a procedural material on the graphics device, from one of three
 * sources: kit results, baked bytes stored with the asset, or a 1x1 placeholder. Loading checks
 * the baked bytes, derives the texture format, finds the owning material and uploads baked data or
 * the placeholder; kit results replace either one later. The content state records which source is
 * on the device, and unloading sets it back to none, so upload paths set it only after they
 * unload. The uploaded size, mip count and format decide whether the next kit result can reuse the
 * storage. The owning material is held twice, as a serialized reference and as a raw pointer that
 * must be cleared when either side is destroyed.
 */
#include "Runtime/Graphics/ProceduralTexture.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/ProceduralKitSystem.h"
#include "Runtime/Graphics/ProceduralMaterial.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
// True only for the transfers that read stored data. Transfer uses it to compile the baked data
// check into reading and leave it out of writing.
template <class TransferFunction>
constexpr bool kReads =
    std::is_same_v<TransferFunction, StreamReadTransfer> || std::is_same_v<TransferFunction, SwappedReadTransfer> ||
    std::is_same_v<TransferFunction, SafeReadTransfer>;

// Baked outputs are never larger than the kit computes.
constexpr int kMaxBakedSide = 4096;

// The stored colour space counts only while the shader colour space is 1. In any other mode the
// result is 0, whatever the asset says.
int ActiveColorSpaceFor(int storedColorSpace)
{
    return GetShaderColorSpace() == 1 ? storedColorSpace : 0;
}

// The formats stored pixels may have. Transfer drops baked data in any other format when it reads,
// so a new baked format must be added here as well.
bool IsBakedFormat(int format)
{
    return format == kTexFormatRGBA32 || format == kTexFormatARGB32 || format == kTexFormatPVRTC_RGB4 ||
           format == kTexFormatPVRTC_RGBA4;
}
}  // namespace

// The initial values describe a texture with nothing on the device. Width and height 0 and the
// no-format marker differ from a real kit output, so the first one takes the path that creates
// storage. The PVRTC RGBA texture format matches a Format setting of 0.
ProceduralTexture::ProceduralTexture(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_ProceduralKitTextureUID(0),
      m_Type(0),
      m_AlphaSource(0),
      m_AlphaSourceUID(0),
      m_AlphaSourceIsGrayscale(true),
      m_AlphaSourceIsInverted(false),
      m_Mipmaps(0),
      m_Format(0),
      m_BakedData(kMemTexture),
      m_Material(nullptr),
      m_LinkSourceUID(0),
      m_UploadFlags(0),
      m_ContentState(kProceduralContentNone),
      m_TextureFormat(kTexFormatPVRTC_RGBA4),
      m_UploadedWidth(0),
      m_UploadedHeight(0),
      m_UploadedMipCount(0),
      m_UploadedFormat(kProceduralNoUploadedFormat),
      m_SourceTextureID(0)
{
}

ProceduralTexture::~ProceduralTexture() = default;

void ProceduralTexture::SetFormatSetting(int format)
{
    // Out-of-range settings fall back to 0 rather than to the nearest limit: both -1 and 7 become
    // 0, which gives PVRTC RGBA.
    m_Format = (format < 0 || format > 3) ? 0 : format;
    DeriveTextureFormat();
}

// Runs from the setter and from both load callbacks, so it must give the same result when
// repeated. Settings 1 and 3 both reach the default case and give RGBA32. A usage mode of 3
// becomes 4 and then stays 4.
void ProceduralTexture::DeriveTextureFormat()
{
    switch (m_Format)
    {
        case 0:
            m_TextureFormat = kTexFormatPVRTC_RGBA4;
            break;
        case 2:
            m_TextureFormat = kTexFormatPVRTC_RGB4;
            break;
        default:
            m_TextureFormat = kTexFormatRGBA32;
            break;
    }
    if (m_UsageMode == 3)
        m_UsageMode = 4;
}

ProceduralMaterial* ProceduralTexture::GetMaterial() const
{
    return m_Material;
}

// The first material wins; a later call with another one changes nothing. The serialized reference
// is left alone, unlike in SetMaterialReference.
void ProceduralTexture::SetMaterialIfUnset(ProceduralMaterial* material)
{
    if (m_Material == nullptr)
        m_Material = material;
}

void ProceduralTexture::SetMaterialReference(ProceduralMaterial* material)
{
    m_ProceduralKitMaterial = material;
    m_Material = material;
}

// Clears the raw pointer only if it still names this material, so a texture already handed to
// another material keeps its new owner.
void ProceduralTexture::ForgetMaterial(const ProceduralMaterial* material)
{
    if (m_Material == material)
        m_Material = nullptr;
}

// Copies the bytes but neither checks nor uploads them. The size must fit the parameters, because
// the check in Transfer covers only data that is read.
void ProceduralTexture::SetBakedData(const uint8_t* data, size_t size, const TextureParameters& parameters)
{
    m_BakedData.assign(data, data + size);
    m_BakedParameters = parameters;
}

void ProceduralTexture::OnAfterLoadThreaded()
{
    DeriveTextureFormat();
}

void ProceduralTexture::OnAfterLoad(int mode)
{
    // Bit 2 of the mode skips finding the material. Otherwise a pointer that is already set is
    // kept, and the class check guards the cast against a reference to some other kind of object.
    if ((mode & 2) == 0 && m_Material == nullptr)
    {
        Object* object = m_ProceduralKitMaterial.GetInstanceID() != 0
                             ? LoadObjectByInstanceID(m_ProceduralKitMaterial.GetInstanceID())
                             : nullptr;
        if (object != nullptr && object->IsDerivedFromClassID(ClassID(ProceduralMaterial)))
            m_Material = static_cast<ProceduralMaterial*>(object);
    }
    if (m_BakedParameters.width != 0 && !m_BakedData.empty())
    {
        // Only the states none (0) and placeholder (1) are below 2. Baked data therefore replaces
        // a placeholder but never overwrites pixels the kit has already computed (4), nor uploads
        // a second time over baked ones (3).
        if (m_ContentState < 2)
            UploadBakedData();
    }
    else if (m_ContentState == kProceduralContentNone)
        UploadPlaceholder();
    DeriveTextureFormat();
}

void ProceduralTexture::NameOnDevice()
{
    // As every texture kind does after an upload: the device finds the
    // texture's storage by its id and labels it, so tools show which output
    // it holds.
    if (GfxDevice* device = GetGfxDevice())
        device->SetTextureName(m_TexID, GetName());
}

// Shared end of the baked and computed uploads. It records what the device now holds, which the
// size getters report and the next computed upload compares against. The content state is left to
// the caller.
void ProceduralTexture::UploadAndRecord(const uint8_t* data, int dataSize, int width, int height, int mipCount,
                                        int format, uint32_t uploadFlag)
{
    const int colorSpace = ActiveColorSpaceFor(m_ColorSpace);
    UploadTexture2DData(m_TexID, data, dataSize, width, height, mipCount, format, uploadFlag, m_UsageMode, colorSpace,
                        GetMasterTextureLimit());
    NameOnDevice();
    m_UploadFlags |= kProceduralUploadHasStorage;
    // Atomic because the kit's worker reads the width while the main thread uploads. Relaxed order
    // makes only the width itself safe to read there; it does not publish the height, mip count or
    // format written after it.
    m_UploadedWidth.store(width, std::memory_order_relaxed);
    m_UploadedHeight = height;
    m_UploadedMipCount = mipCount;
    m_UploadedFormat = format;
    // The texel size is the reciprocal of the dimensions, so 512 by 256 gives 1/512 and 1/256. The
    // test keeps a zero dimension from causing a division by zero.
    if (width > 0 && height > 0)
        SetTexelSize(1.0f / (float)width, 1.0f / (float)height);
}

void ProceduralTexture::UploadProceduralKitTexture(const ProceduralKitOutputRecord& record)
{
    int mipCount = record.mipCount;
    // A mip count of 0 in the record stands for the full chain: 256 by 128 gives 9 levels, from
    // 256 down to 1.
    if (mipCount == 0)
        mipCount = CalculateMipMapCount3D(record.width, record.height, 1);
    uint32_t flag = 0;
    // Storage is reused only if width, height, mip count and format all match the last recorded
    // upload, which is the usual case when an input changes but the size does not. Any difference
    // deletes the old storage first and uploads with flag 2 instead of 0.
    if (record.width != m_UploadedWidth || record.height != m_UploadedHeight || mipCount != m_UploadedMipCount ||
        m_TextureFormat != m_UploadedFormat)
    {
        UnloadFromGfxDevice(false);
        flag = 2;
    }
    const uint32_t size =
        CalculateImageMipMapSize(record.width, record.height, (TextureFormat)m_TextureFormat, mipCount);
    UploadAndRecord((const uint8_t*)record.pixels, (int)size, record.width, record.height, mipCount, m_TextureFormat,
                    flag);
    ProceduralMaterial* material = GetMaterial();
    // Keeps a copy in main memory for ReadPixels. Both conditions matter: the material must be
    // marked readable, and the output must be uncompressed RGBA32.
    if (material != nullptr && material->HasFlag(kProceduralKitReadable) && m_TextureFormat == kTexFormatRGBA32)
    {
        const size_t level0 = (size_t)record.width * record.height * 4;
        m_BakedData.assign((const uint8_t*)record.pixels, (const uint8_t*)record.pixels + level0);
        m_BakedParameters = {record.width, record.height, mipCount, m_TextureFormat};
    }
    if (m_UploadFlags & kProceduralUploadNeedsRebind)
        RebindMaterial();
    m_TextureSettings.ApplyToCurrentDevice(m_TexID, kTextureDimension2D, record.mipCount != 1,
                                           ActiveColorSpaceFor(m_ColorSpace));
    // Set last, because the unload above may have reset the state to none. From here on
    // OnAfterLoad no longer replaces these pixels with baked ones.
    m_ContentState = kProceduralContentComputed;
}

void ProceduralTexture::UploadBakedData()
{
    UnloadFromGfxDevice(false);
    const TextureParameters p = m_BakedParameters;
    UploadAndRecord(m_BakedData.data(), (int)m_BakedData.size(), p.width, p.height, p.mipLevels, p.textureFormat, 2);
    m_ContentState = kProceduralContentBaked;
    m_TextureSettings.ApplyToCurrentDevice(m_TexID, kTextureDimension2D, p.mipLevels != 1,
                                           ActiveColorSpaceFor(m_ColorSpace));
    // The pixels now live on the device; the block stays for the next copy.
    m_BakedData.resize_uninitialized(0);
}

// Bypasses UploadAndRecord, so the recorded size and format do not change. On a new texture
// GetDataWidth still returns 0 while the placeholder shows, and the first computed output still
// sees a mismatch and creates its own storage.
void ProceduralTexture::UploadPlaceholder()
{
    UnloadFromGfxDevice(false);
    static const uint8_t kRed[4] = {0xFF, 0x00, 0x00, 0xFF};
    if (GfxDevice* device = GetGfxDevice())
        device->UploadTexture2D(m_TexID, kTextureDimension2D, kRed, 4, 1, 1, kTexFormatARGB32, 1, 2, 0, 0);
    NameOnDevice();
    m_UploadFlags |= kProceduralUploadHasStorage;
    m_ContentState = kProceduralContentPlaceholder;
    m_TextureSettings.ApplyToCurrentDevice(m_TexID, kTextureDimension2D, false, 0);
}

void ProceduralTexture::UnloadFromGfxDevice(bool)
{
    // Without storage there is nothing to delete, so repeated calls do nothing and the content
    // state stays as it is.
    if ((m_UploadFlags & kProceduralUploadHasStorage) == 0)
        return;
    if (GfxDevice* device = GetGfxDevice())
        device->DeleteTexture(m_TexID);
    m_UploadFlags &= ~kProceduralUploadHasStorage;
    m_ContentState = kProceduralContentNone;
}

void ProceduralTexture::UploadToGfxDevice()
{
    // Width 0 means there are no baked pixels to restore. A width with an empty block is the
    // normal state after UploadBakedData, which empties the block but keeps the parameters; the
    // bytes then have to be read from disk again.
    if (m_BakedParameters.width == 0)
        return;
    if (!m_BakedData.empty())
    {
        UploadBakedData();
        return;
    }
    if (PersistentManager* persistent = GetPersistentManager())
        persistent->ReloadFromDisk(this);
}

// Forgets the recorded upload without touching the device or the storage flag. The next computed
// output then matches nothing and takes the path that deletes old storage and creates new.
void ProceduralTexture::ResetUploadState()
{
    m_UploadedWidth.store(0, std::memory_order_relaxed);
    m_UploadedHeight = 0;
    m_UploadedMipCount = 0;
    m_UploadedFormat = kProceduralNoUploadedFormat;
}

ProceduralTexture* ProceduralTexture::Clone(const ProceduralTexture& source, ProceduralMaterial* material)
{
    Object* made = Object::Produce(ClassID(ProceduralTexture), 0, kMemBaseObject, kCreateObjectDefault);
    if (made == nullptr)
        return nullptr;
    ProceduralTexture* clone = static_cast<ProceduralTexture*>(made);
    clone->Reset();
    // Mode 4 leaves bit 2 clear, but the new object has no material reference to resolve and no
    // baked data, so this only uploads the placeholder. The clone shows that until its own output
    // arrives, because the source's pixels are not copied.
    clone->OnAfterLoad(4);
    clone->m_ProceduralKitMaterial = material;
    clone->m_Material = material;
    {
        // The worker rewrites the run-time UIDs while it links the source's
        // material, always under the input mutex. The object is made before
        // the lock is taken: no path holds it with the object-table lock.
        ScopedMutexLock lock(ProceduralMaterial::GetInputMutex());
        clone->m_ProceduralKitTextureUID = source.m_ProceduralKitTextureUID;
        clone->m_AlphaSourceUID = source.m_AlphaSourceUID;
    }
    clone->m_Type = source.m_Type;
    clone->m_AlphaSource = source.m_AlphaSource;
    clone->m_AlphaSourceIsGrayscale = source.m_AlphaSourceIsGrayscale;
    clone->m_AlphaSourceIsInverted = source.m_AlphaSourceIsInverted;
    clone->m_Mipmaps = source.m_Mipmaps;
    clone->m_Format = source.m_Format;
    // Copied along with the Format setting, since assigning the field directly does not derive the
    // texture format the way SetFormatSetting does.
    clone->m_TextureFormat = source.m_TextureFormat;
    clone->m_SourceTextureID = source.GetTextureID();
    clone->SetName(source.GetName());
    clone->m_UploadFlags |= kProceduralUploadNeedsRebind;
    clone->m_UsageMode = source.m_UsageMode;
    clone->m_ColorSpace = source.m_ColorSpace;
    return clone;
}

void ProceduralTexture::RebindMaterial()
{
    // Binding the clone into its material's texture properties comes with
    // the material's property sheet; until then the clone only stops asking.
    m_UploadFlags &= ~kProceduralUploadNeedsRebind;
}

bool ProceduralTexture::ExtractImage(ImageRef& destination, int) const
{
    return ReadPixels(destination);
}

// Works from the copy in main memory, never from the device, so it needs Format 1, a readable
// material if there is one, and uncompressed bytes. A destination without pixels fails silently;
// every other failure logs an error, after a more specific warning for the first two conditions.
bool ProceduralTexture::ReadPixels(ImageRef& image) const
{
    if (image.GetImageData() == nullptr)
        return false;
    ProceduralMaterial* material = GetMaterial();
    bool ok = false;
    if (m_Format != 1)
    {
        WarningString(
            Format("Procedural material %s should be set to RAW in order to use GetPixels32 on its texture outputs.",
                   material ? material->GetName() : ""));
    }
    else if (material != nullptr && !material->HasFlag(kProceduralKitReadable))
    {
        WarningString(
            Format("The isReadable property of procedural material %s should be set to true in order to use "
                   "GetPixels32 on its texture outputs.",
                   material->GetName()));
    }
    else if (!m_BakedData.empty() && (m_BakedParameters.textureFormat == kTexFormatRGBA32 ||
                                      m_BakedParameters.textureFormat == kTexFormatARGB32))
    {
        const TextureParameters& p = m_BakedParameters;
        ImageRef source(p.width, p.height, p.width * 4, (TextureFormat)p.textureFormat,
                        const_cast<uint8_t*>(m_BakedData.data()));
        if (image.GetFormat() == kTexFormatRGBA32)
            image.BlitImage(source);
        else
        {
            // Any destination format other than RGBA32 is reached in two steps: the source is
            // first converted to RGBA32, then to the destination's format.
            ImageBuffer temporary(p.width, p.height, kTexFormatRGBA32);
            temporary.BlitImage(source);
            image.BlitImage(temporary);
        }
        ok = true;
    }
    if (!ok)
        ErrorStringObject("Texture data not accessible.", GetInstanceID());
    return ok;
}

void ProceduralTexture::CleanupBeforeDestroy()
{
    // The raw pointer may never have been set, for example when loading skipped it. The material
    // is looked up here so that it can still be told to drop its entry for this texture.
    if (m_Material == nullptr && m_ProceduralKitMaterial.GetInstanceID() != 0)
    {
        Object* object = Object::IDToPointer(m_ProceduralKitMaterial.GetInstanceID());
        if (object != nullptr && object->IsDerivedFromClassID(ClassID(ProceduralMaterial)))
            m_Material = static_cast<ProceduralMaterial*>(object);
    }
    // The worker takes the object-table lock while it releases held images.
    if (ProceduralKitSystem* system = GetProceduralKitSystem())
    {
        // The caller must hold the object-table lock on entry, and holds it again on return.
        // Keeping it across the call could deadlock with a worker that needs the same lock to
        // finish.
        UnlockObjectTable();
        system->RemoveTextureMaterial(this);
        LockObjectTable();
    }
    if (m_Material != nullptr)
    {
        // The material keeps raw pointers to its outputs, so it has to drop this one before the
        // object goes away.
        m_Material->ForgetTexture(this);
        m_Material = nullptr;
    }
    UnloadFromGfxDevice(false);
    Super::CleanupBeforeDestroy();
}

template <class TransferFunction>
void ProceduralTexture::Transfer(TransferFunction& transfer)
{
    // Remapping visits object references only, so the plain fields and the pixel block are
    // skipped.
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        transfer.Transfer(m_ProceduralKitMaterial, "m_ProceduralKitMaterial");
        m_Format = (m_Format < 0 || m_Format > 3) ? 0 : m_Format;
        return;
    }
    else
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_ProceduralKitMaterial, "m_ProceduralKitMaterial");
        transfer.Transfer(m_ProceduralKitTextureUID, "m_ProceduralKitTextureUID");
        transfer.Transfer(m_Type, "Type");
        transfer.Transfer(m_AlphaSource, "AlphaSource");
        transfer.Transfer(m_AlphaSourceUID, "m_AlphaSourceUID");
        transfer.Transfer(m_AlphaSourceIsGrayscale, "AlphaSourceIsGrayscale");
        // The padding after each bool is part of the stored layout. Removing it, or reordering the
        // fields, would shift everything read after it.
        transfer.Align();
        transfer.Transfer(m_AlphaSourceIsInverted, "m_AlphaSourceIsInverted");
        transfer.Align();
        transfer.Transfer(m_Mipmaps, "m_Mipmaps");
        transfer.Transfer(m_Format, "Format");
        m_Format = (m_Format < 0 || m_Format > 3) ? 0 : m_Format;
        transfer.Transfer(m_TextureSettings, "m_TextureSettings");
        transfer.Transfer(m_BakedData, "m_BakedData");
        transfer.Align();
        transfer.Transfer(m_BakedParameters, "m_BakedParameters");
        transfer.Transfer(m_UsageMode, "m_LightmapFormat");
        transfer.Transfer(m_ColorSpace, "m_ColorSpace");
        if constexpr (kReads<TransferFunction>)
        {
            // Stored pixels are outside input: they must be exactly what
            // their parameters describe before anything uploads them.
            const TextureParameters& p = m_BakedParameters;
            // No bytes and width 0 is the valid form of having no baked data. Bytes without a
            // width, or a width without bytes, both fail the check below.
            const bool none = m_BakedData.empty() && p.width == 0;
            bool ok = none;
            // The ranges are tested before the size is computed, so wild dimensions never reach
            // that calculation. A 4 by 4 RGBA32 image may have up to 3 levels, and with all of
            // them must hold exactly 64 + 16 + 4 = 84 bytes.
            if (!none && p.width > 0 && p.width <= kMaxBakedSide && p.height > 0 && p.height <= kMaxBakedSide &&
                IsBakedFormat(p.textureFormat) && p.mipLevels >= 1 &&
                p.mipLevels <= CalculateMipMapCount3D(p.width, p.height, 1))
                ok = CalculateImageMipMapSize(p.width, p.height, (TextureFormat)p.textureFormat, p.mipLevels) ==
                     m_BakedData.size();
            if (!ok)
            {
                ErrorStringObject(Format("ProceduralTexture baked data does not match its parameters (%u bytes stored)",
                                         (unsigned)m_BakedData.size()),
                                  GetInstanceID());
                // Bytes and parameters are cleared together. The texture then loads as one without
                // baked data and gets the placeholder, instead of failing to load.
                m_BakedData.clear();
                m_BakedParameters = TextureParameters();
            }
        }
    }
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(ProceduralTexture)
VANTU_INSTANTIATE_TRANSFER(ProceduralTexture)

VANTU_IMPLEMENT_OBJECT_CLASS(ProceduralTexture, "ProceduralTexture")

VANTU_CORE_CLASS_REGISTRATION(ProceduralTexture)
{
    RegisterClassCallbacks(ClassID(ProceduralTexture), &ProceduralTexture::RegisterClassRecord, nullptr, nullptr,
                           nullptr);
}
