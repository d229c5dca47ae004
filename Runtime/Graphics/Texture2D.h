#pragma once

#include <cstdint>

#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/ColorRGBA.h"

class SharedTextureData;

// Creation flags of Texture2D::InitTexture.
enum
{
    kTextureInitMipMap = 0x1,
    // Passed on to the device as upload flag 0x4.
    kTextureInitDeviceHint = 0x8,
    kTextureInitNoFill = 0x10,
    kTextureInitKeepDeviceTextures = 0x20,
};

// The largest width or height a texture may have; decoders refuse larger
// images before allocating for them.
constexpr int kMaxTextureSide = 16384;

// The 2D texture asset: pixel data in one format, optionally with a full mip
// chain per image, uploaded to the device and, when readable, kept for
// reading and writing. Sizes the device cannot take as they are get a scaled
// copy under the texture id and a padded one under the unscaled id.
class Texture2D : public Texture
{
    VANTU_DECLARE_OBJECT_CLASS(Texture2D, Texture, Texture2D)

public:
    Texture2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Texture2D() override;

    void CleanupBeforeDestroy() override;
    void OnAfterLoad(int mode) override;
    void OnAfterLoadThreaded() override;
    void Reset() override;
    size_t GetMemorySize() const override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int GetDimension() const override { return m_TextureDimension; }
    bool ExtractImage(ImageRef& destination, int imageIndex) const override;
    TextureID GetUnscaledTextureID() const override;
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    bool IsNonPowerOfTwoAllowed() const override;
    int GetGLWidth() const override { return m_GLWidth; }
    int GetGLHeight() const override { return m_GLHeight; }
    int GetMipmapCount() const override;
    void ApplySettings() override;
    void UnloadFromGfxDevice(bool force) override;
    void UploadToGfxDevice() override;

    virtual void UploadTexture(bool forceFull);
    virtual bool InitTexture(int width, int height, int format, uint32_t flags, int imageCount, intptr_t nativeTexture);
    virtual void UpdateImageData();
    virtual void UpdateImageDataDontTouchMipmap();
    virtual void RebuildMipMap();

    bool InitTexture(int width, int height, int format, uint32_t flags = kTextureInitMipMap, int imageCount = 1)
    {
        return InitTexture(width, height, format, flags, imageCount, 0);
    }

    // Mip levels of the pixel data (1 without mips).
    int CountMipmaps() const;
    // Makes the pixel data private when another holder shares it.
    void UnshareTextureData();
    SharedTextureData* GetTextureData() const { return static_cast<SharedTextureData*>(m_TexData); }
    int GetTextureFormat() const;
    int GetImageCount() const;
    bool IsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    bool IsUnreloadable() const { return m_IsUnreloadable; }
    void SetIsUnreloadable(bool unreloadable) { m_IsUnreloadable = unreloadable; }
    bool IsUploaded() const { return m_TextureUploaded; }
    bool IsUnscaledUploaded() const { return m_UnscaledTextureUploaded; }
    uint32_t GetCreationFlags() const { return m_InitFlags; }

    // Pixel access; level 0 of image 0 where nothing else is named.
    bool CheckReadable() const;
    ColorRGBAf GetPixelBilinear(int image, float u, float v) const;
    bool GetPixels(int x, int y, int blockWidth, int blockHeight, int mip, ColorRGBA32* out, int image = 0) const;
    bool GetPixels32(int mip, ColorRGBA32* out, int capacity) const;
    void SetPixels32(int mip, const ColorRGBA32* colours, int count);
    bool GetWritableImage(ImageRef& out, int image, int mip);
    // Copies a rectangle of the current render target into the pixel data.
    void ReadPixels(int image, int x, int y, int width, int height, int destX, int destY, bool flip, bool rebuildMips);
    bool Resize(int width, int height, int format, bool mipMapped);
    void Apply(bool updateMipmaps, bool makeNoLongerReadable);

    // Uploads what the loading thread queued; main thread, once per
    // integration step.
    static void UploadPendingTextures();
    // Bytes above which a batch of pending uploads keeps the queue closed.
    static constexpr size_t kPendingUploadLockBytes = 512 * 1024;

protected:
    // Releases the pixel data; the device textures stay.
    void ReleaseTextureData();
    void DeleteGfxTexture();
    // Sets the data size, GL size, texel size and the power-of-two rules
    // from the pixel data just built.
    void FinishNewTextureData(int width, int height, bool mipMapped);
    // What a kind of texture adds to the stored-layout check; logs why not.
    virtual bool AcceptsStoredLayout(int width, int height, int imageCount) const;

    int m_TextureDimension;
    int m_Width;
    int m_Height;
    int m_GLWidth;
    int m_GLHeight;
    uint32_t m_InitFlags;
    bool m_IsPowerOfTwo;
    bool m_TextureUploaded;
    bool m_UnscaledTextureUploaded;
    bool m_IsReadable;
    bool m_ReadAllowed;
    bool m_IsUnreloadable;
    TextureID m_UnscaledTexID;
};

// Whether the counts of a stored texture agree with one another: the image
// size must be the size of its width, height, format and mips, and the byte
// count image count x image size. Logs why not.
bool CheckStoredTextureLayout(int width, int height, int format, bool mipMapped, int imageSize, int imageCount,
                              uint32_t byteCount, int instanceID);

// Device size of one side: the block granularity, then powers of two where
// the device asks for them.
int GetGLSize(int size, bool mipmapped, int format);
