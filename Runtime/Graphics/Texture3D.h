#pragma once

#include <cstdint>

#include "Runtime/Graphics/Texture.h"

// A volume texture with its own, unshared pixel block: all levels one after
// another, level 0 first.
class Texture3D : public Texture
{
    VANTU_DECLARE_OBJECT_CLASS(Texture3D, Texture, Texture3D)

public:
    Texture3D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Texture3D() override;

    void CleanupBeforeDestroy() override;
    void OnAfterLoad(int mode) override;
    void Reset() override;
    size_t GetMemorySize() const override { return m_DataSize; }

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int GetDimension() const override { return kTextureDimension3D; }
    bool ExtractImage(ImageRef& destination, int imageIndex) const override;
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    bool HasMipMap() const override { return m_MipMap; }
    int GetMipmapCount() const override;
    void UnloadFromGfxDevice(bool force) override;
    void UploadToGfxDevice() override { UploadTexture(true); }

    bool InitTexture(int width, int height, int depth, int format, bool mipMapped);
    void Apply(bool updateMipmaps);
    void UploadTexture(bool force);
    void RebuildMipMap();

    int GetDepth() const { return m_Depth; }
    int GetFormat() const { return m_Format; }
    uint32_t GetDataSize() const { return m_DataSize; }
    // Filled by callers between InitTexture and Apply.
    uint8_t* GetData() { return m_Data; }
    const uint8_t* GetData() const { return m_Data; }
    bool IsUploaded() const { return m_Uploaded; }

private:
    void FreeData();
    void DeleteGfxTexture();

    int m_Width;
    int m_Height;
    int m_Depth;
    int m_Format;
    uint8_t* m_Data;
    uint32_t m_DataSize;
    bool m_MipMap;
    bool m_Uploaded;
};

// Bytes of a volume chain of an uncompressed format (levels as given);
// 0 when it would not fit 32 bits.
uint32_t CalculateTexture3DDataSize(int width, int height, int depth, int format, bool mipMapped);
