#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Graphics/GLTextureSettings.h"

class ImageRef;
namespace Shadrel
{
struct TexEnv;
}

// Texture dimension numbers handed to the device.
enum
{
    kTextureDimension2D = 2,
    kTextureDimension3D = 3,
    kTextureDimensionCube = 4,
};

// The usage mode that uploads only the padded copy of a texture.
constexpr int kTextureUsageOnlyPadded = 6;

// The abstract base of every texture asset: sampler settings, the device id,
// usage mode and stored colour space, the texel size and UV scale materials
// read, and the material slots that show the texture. It also keeps the
// engine-wide quality controls (master texture limit, anisotropic mode).
class Texture : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(Texture, NamedObject, Texture)

public:
    Texture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Texture() override;

    bool ClassFlagQuery() const override { return true; }
    void CleanupBeforeDestroy() override;
    void CheckConsistency() override;
    void Reset() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The virtual operations every kind of texture answers, in slot order.
    // The class is registered as abstract (its factory makes nothing); the
    // bodies here are what a kind that keeps no pixels answers: an empty 2D
    // texture with nothing to upload.
    virtual int GetDimension() const { return kTextureDimension2D; }
    virtual bool ExtractImage(ImageRef& destination, int imageIndex) const;
    virtual TextureID GetUnscaledTextureID() const { return m_TexID; }
    virtual int GetDataWidth() const { return 0; }
    virtual int GetDataHeight() const { return 0; }
    virtual bool IsNonPowerOfTwoAllowed() const { return false; }
    // The size of the texture as it lives on the device (padded or scaled).
    virtual int GetGLWidth() const { return GetDataWidth(); }
    virtual int GetGLHeight() const { return GetDataHeight(); }
    virtual bool HasMipMap() const { return m_HasMipMap != 0; }
    virtual int GetMipmapCount() const { return 1; }
    virtual void ApplySettings();
    virtual void UnloadFromGfxDevice(bool force);
    virtual void UploadToGfxDevice() {}

    TextureID GetTextureID() const { return m_TexID; }
    const GLTextureSettings& GetSettings() const { return m_TextureSettings; }
    GLTextureSettings& GetSettings() { return m_TextureSettings; }

    int GetFilterMode() const { return m_TextureSettings.m_FilterMode; }
    int GetWrapMode() const { return m_TextureSettings.m_WrapMode; }
    float GetMipMapBias() const { return m_TextureSettings.m_MipBias; }
    int GetAnisoLevel() const { return m_TextureSettings.m_Aniso; }
    int GetUsageMode() const { return m_UsageMode; }
    int GetStoredColorSpace() const { return m_ColorSpace; }

    // Each setter stores the value and, when it changed, applies the sampler
    // settings to the device.
    void SetFilterMode(int mode);
    void SetWrapMode(int mode);
    void SetMipMapBias(float bias);
    void SetAnisoLevel(int level);
    void SetUsageMode(int mode);
    void SetStoredColorSpace(int space);
    // Stores only: for a texture being built before its first upload.
    void SetStoredColorSpaceNoApply(int space) { m_ColorSpace = space; }

    float GetTexelSizeX() const { return m_TexelSizeX; }
    float GetTexelSizeY() const { return m_TexelSizeY; }
    void SetTexelSize(float x, float y)
    {
        m_TexelSizeX = x;
        m_TexelSizeY = y;
    }
    float GetUVScaleX() const { return m_UVScaleX; }
    float GetUVScaleY() const { return m_UVScaleY; }
    void SetUVScale(float x, float y)
    {
        m_UVScaleX = x;
        m_UVScaleY = y;
    }

    // The material slots that show this texture; each slot keeps a
    // back-pointer and its index here, and the texture keeps both right.
    void AddTexEnvUser(Shadrel::TexEnv* slot);
    void RemoveTexEnvUser(Shadrel::TexEnv* slot, int index);
    void DetachAllTexEnvUsers();
    void NotifyMipBiasChanged();
    void NotifyUVScaleChanged();
    size_t GetTexEnvUserCount() const { return m_TexEnvUsers.size(); }
    Shadrel::TexEnv* GetTexEnvUser(size_t index) const { return m_TexEnvUsers[index]; }

    // Engine-wide quality controls.
    static void SetMasterTextureLimit(int limit, bool reloadTextures);
    static int GetMasterTextureLimit();
    static void SetAnisoMode(int mode);
    static int GetAnisoMode();
    static void ReloadAll(bool unload, bool load, bool forceUnload, bool keepUsers);

protected:
    GLTextureSettings m_TextureSettings;
    TextureID m_TexID;
    // Texture2D keeps its pixel data here.
    void* m_TexData;
    int m_UsageMode;
    int m_ColorSpace;
    float m_UVScaleX;
    float m_UVScaleY;
    float m_TexelSizeX;
    float m_TexelSizeY;
    dynamic_array<Shadrel::TexEnv*> m_TexEnvUsers;
    uint8_t m_HasMipMap;
};

// Reloads the procedural textures; they are skipped by the per-texture loops
// of the quality controls and handled by this step. Registered by the module
// that owns them.
class IProceduralTextureReload
{
public:
    virtual ~IProceduralTextureReload() = default;
    virtual void ReloadProceduralTextures(bool unload, bool load) = 0;
};

// Texture itself stores only the name; the concrete classes write their own
// fields after it.
template <class TransferFunction>
void Texture::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Name, "m_Name");
    transfer.Align();
}

// Uploads a 2D mip chain, skipping top levels for the master texture limit
// (never below 8 texels a side) and for the device's maximum size; a texture
// still too large becomes the single fallback pixel.
void UploadTexture2DData(TextureID id, const uint8_t* data, int dataSize, int width, int height, int mipCount,
                         int format, uint32_t uploadFlags, int usageMode, int colorSpace, int masterLimit);

// Which texture owns a device texture id, for textures whose storage the
// device got outside their own upload (video frames). A texture leaves the
// table when it goes; an id registered again takes the new owner.
void RegisterTextureIDOwner(TextureID id, Texture* owner);
// Null for an id nobody registered.
Texture* FindTextureIDOwner(TextureID id);

// Bytes the pixel stores allocate beyond the pixel data: 0 for block formats,
// else one pixel.
int GetTextureAllocationPadding(int format);
// With mipmapped only full non-power-of-two support counts.
bool HasNPOTSupport(bool mipmapped);
// The first source mip level not smaller than the destination either way.
int ChooseSourceMipLevel(int sourceWidth, int sourceHeight, int destWidth, int destHeight);
