#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Graphics/Texture.h"

class ProceduralMaterial;
struct ProceduralKitOutputRecord;

// The size and format of the pixels kept with a procedural texture.
struct TextureParameters
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t mipLevels = 0;
    int32_t textureFormat = 0;

    static const char* GetTypeString() { return "TextureParameters"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(width, "width");
        transfer.Transfer(height, "height");
        transfer.Transfer(mipLevels, "mipLevels");
        transfer.Transfer(textureFormat, "textureFormat");
    }
};

// Content states of a procedural texture.
enum
{
    kProceduralContentNone = 0,
    kProceduralContentPlaceholder = 1,
    kProceduralContentBaked = 3,
    kProceduralContentComputed = 4,
};

// Upload flag bits.
enum
{
    kProceduralUploadHasStorage = 0x2,
    kProceduralUploadNeedsRebind = 0x4,
};

// Uploaded format when nothing is on the device.
constexpr int kProceduralNoUploadedFormat = 60;

// One output of a procedural material: a 2D texture whose pixels come from
// the procedural-texture system, the output cache or baked data kept with
// the asset; a 1x1 placeholder until one of those arrives.
class ProceduralTexture : public Texture
{
    VANTU_DECLARE_OBJECT_CLASS(ProceduralTexture, Texture, ProceduralTexture)

public:
    ProceduralTexture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ProceduralTexture() override;

    void CleanupBeforeDestroy() override;
    void OnAfterLoad(int mode) override;
    void OnAfterLoadThreaded() override;
    bool ClassFlagQuery() const override { return false; }

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int GetDimension() const override { return kTextureDimension2D; }
    bool ExtractImage(ImageRef& destination, int imageIndex) const override;
    int GetDataWidth() const override { return m_UploadedWidth.load(std::memory_order_relaxed); }
    int GetDataHeight() const override { return m_UploadedHeight; }
    bool HasMipMap() const override { return m_UploadedMipCount != 1; }
    int GetMipmapCount() const override { return m_UploadedMipCount; }
    void UnloadFromGfxDevice(bool force) override;
    void UploadToGfxDevice() override;

    void UploadProceduralKitTexture(const ProceduralKitOutputRecord& record);
    void UploadBakedData();
    void UploadPlaceholder();
    bool ReadPixels(ImageRef& image) const;
    // A run-time copy of the texture for a cloned material; it rebinds the
    // material on its first upload.
    static ProceduralTexture* Clone(const ProceduralTexture& source, ProceduralMaterial* material);
    void RebindMaterial();
    TextureID GetSourceTextureID() const { return m_SourceTextureID; }
    void ResetUploadState();

    ProceduralMaterial* GetMaterial() const;
    void SetMaterialIfUnset(ProceduralMaterial* material);
    void SetMaterialReference(ProceduralMaterial* material);
    // The material going away forgets its textures and they forget it.
    void ForgetMaterial(const ProceduralMaterial* material);

    // The low word of "m_ProceduralKitTextureUID" is the run-time output UID;
    // the high word the output's UID in its package.
    uint32_t GetOutputUID() const { return (uint32_t)m_ProceduralKitTextureUID; }
    void SetOutputUID(uint32_t uid) { m_ProceduralKitTextureUID = (m_ProceduralKitTextureUID & ~0xFFFFFFFFull) | uid; }
    uint32_t GetPackageUID() const { return (uint32_t)(m_ProceduralKitTextureUID >> 32); }
    void SetUIDs(uint32_t packageUID, uint32_t outputUID)
    {
        m_ProceduralKitTextureUID = (uint64_t)packageUID << 32 | outputUID;
    }
    uint32_t GetAlphaUID() const { return (uint32_t)m_AlphaSourceUID; }
    void SetAlphaUID(uint32_t uid) { m_AlphaSourceUID = (m_AlphaSourceUID & ~0xFFFFFFFFull) | uid; }
    uint32_t GetPackageAlphaUID() const { return (uint32_t)(m_AlphaSourceUID >> 32); }
    void SetAlphaUIDs(uint32_t packageUID, uint32_t uid) { m_AlphaSourceUID = (uint64_t)packageUID << 32 | uid; }
    uint32_t GetLinkSourceUID() const { return m_LinkSourceUID; }
    void SetLinkSourceUID(uint32_t uid) { m_LinkSourceUID = uid; }

    int GetOutputType() const { return m_Type; }
    void SetOutputType(int type) { m_Type = type; }
    int GetAlphaSource() const { return m_AlphaSource; }
    void SetAlphaSource(int source) { m_AlphaSource = source; }
    bool IsAlphaSourceGrayscale() const { return m_AlphaSourceIsGrayscale; }
    void SetAlphaSourceIsGrayscale(bool grayscale) { m_AlphaSourceIsGrayscale = grayscale; }
    bool IsAlphaSourceInverted() const { return m_AlphaSourceIsInverted; }
    void SetAlphaSourceIsInverted(bool inverted) { m_AlphaSourceIsInverted = inverted; }
    int GetMipmapSetting() const { return m_Mipmaps; }
    void SetMipmapSetting(int mipmaps) { m_Mipmaps = mipmaps; }
    int GetFormatSetting() const { return m_Format; }
    // Sets "Format" (0 to 3) and the texture format it gives.
    void SetFormatSetting(int format);
    int GetTextureFormat() const { return m_TextureFormat; }

    int GetContentState() const { return m_ContentState; }
    uint32_t GetUploadFlags() const { return m_UploadFlags; }
    int GetUploadedFormat() const { return m_UploadedFormat; }
    const dynamic_array<uint8_t>& GetBakedData() const { return m_BakedData; }
    const TextureParameters& GetBakedParameters() const { return m_BakedParameters; }
    void SetBakedData(const uint8_t* data, size_t size, const TextureParameters& parameters);

private:
    void DeriveTextureFormat();
    void NameOnDevice();
    void UploadAndRecord(const uint8_t* data, int dataSize, int width, int height, int mipCount, int format,
                         uint32_t uploadFlag);

    PPtr<ProceduralMaterial> m_ProceduralKitMaterial;
    uint64_t m_ProceduralKitTextureUID;
    int32_t m_Type;
    int32_t m_AlphaSource;
    uint64_t m_AlphaSourceUID;
    bool m_AlphaSourceIsGrayscale;
    bool m_AlphaSourceIsInverted;
    int32_t m_Mipmaps;
    int32_t m_Format;
    dynamic_array<uint8_t> m_BakedData;
    TextureParameters m_BakedParameters;

    ProceduralMaterial* m_Material;
    uint32_t m_LinkSourceUID;
    uint32_t m_UploadFlags;
    int m_ContentState;
    int m_TextureFormat;
    // The kit's worker asks whether storage exists while the main thread uploads.
    std::atomic<int> m_UploadedWidth;
    int m_UploadedHeight;
    int m_UploadedMipCount;
    int m_UploadedFormat;
    TextureID m_SourceTextureID;
};
