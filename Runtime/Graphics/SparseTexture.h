#pragma once

#include "Runtime/Graphics/Texture.h"

// A tiled texture that only describes its size, format and mip count; it
// holds no pixel data and frees its device texture when destroyed.
class SparseTexture : public Texture
{
    VANTU_DECLARE_OBJECT_CLASS(SparseTexture, Texture, SparseTexture)

public:
    SparseTexture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SparseTexture() override;

    void CleanupBeforeDestroy() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int GetDimension() const override { return kTextureDimension2D; }
    bool ExtractImage(ImageRef&, int) const override { return false; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    bool HasMipMap() const override { return m_MipCount > 1; }
    int GetMipmapCount() const override { return m_MipCount; }
    void UnloadFromGfxDevice(bool force) override;
    void UploadToGfxDevice() override {}

    int GetFormat() const { return m_Format; }
    bool IsCreated() const { return m_Created; }
    // The device texture now exists for the texture id.
    void MarkCreated() { m_Created = true; }

private:
    void DeleteGfxTexture();

    int m_Width;
    int m_Height;
    int m_MipCount;
    int m_Format;
    bool m_Created;
};
