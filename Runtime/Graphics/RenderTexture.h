#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Texture.h"

// Depth buffer formats of a render texture.
enum
{
    kDepthFormatNone = 0,
    kDepthFormat16 = 1,
    kDepthFormat24 = 2,
};

// Bits of the activation calls' flags.
enum
{
    kRTActivateKeepViewport = 1 << 0,
    kRTActivateForceRebind = 1 << 1,
    kRTActivateDontLoadColor = 1 << 2,
    kRTActivateDontLoadDepth = 1 << 3,
};

// A texture the GPU renders into. Its settings are frozen while its device
// surfaces exist: every setter then refuses with a logged message until the
// texture is released.
class RenderTexture : public Texture
{
    VANTU_DECLARE_OBJECT_CLASS(RenderTexture, Texture, RenderTexture)

public:
    RenderTexture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~RenderTexture() override;

    void CleanupBeforeDestroy() override;
    void OnAfterLoad(int mode) override;
    size_t GetMemorySize() const override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int GetDimension() const override { return m_Dimension; }
    bool ExtractImage(ImageRef&, int) const override { return false; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    bool HasMipMap() const override { return m_MipMap; }
    int GetMipmapCount() const override;
    void ApplySettings() override;
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}

    bool Create();
    void Release();
    static void ReleaseAll();
    bool IsCreated() const { return m_ColorSurface != nullptr || m_DepthSurface != nullptr; }

    void SetWidth(int width);
    void SetHeight(int height);
    void SetAntiAliasing(int samples);
    void SetDepthFormat(int format);
    void SetColorFormat(int format);
    void SetDimension(int dimension);
    void SetMipMap(bool mipMap);
    void SetGenerateMips(bool generate);
    void SetSRGBReadWrite(bool sRGB);
    void SetVolumeDepth(int depth) { m_VolumeDepth = depth; }
    // Options the temporary-texture pool sets before creation.
    void SetSurfaceHint(bool hint) { m_SurfaceHint = hint; }
    void SetDepthOption(bool option) { m_DepthOption = option; }
    void SetFlipWhenActive(bool flip) { m_FlipWhenActive = flip; }

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetAntiAliasing() const { return m_AntiAliasing; }
    int GetVolumeDepth() const { return m_VolumeDepth; }
    int GetColorFormat() const { return m_ColorFormat; }
    int GetDepthFormat() const { return m_DepthFormat; }
    bool GetMipMap() const { return m_MipMap; }
    bool GetGenerateMips() const { return m_GenerateMips; }
    bool GetSRGBReadWrite() const { return m_SRGB; }
    bool GetFlipWhenActive() const { return m_FlipWhenActive; }
    bool GetSurfaceHint() const { return m_SurfaceHint; }
    bool GetDepthOption() const { return m_DepthOption; }
    bool IsDepthBoundToTexture() const { return m_DepthBoundToTexture; }
    TextureID GetSecondaryTextureID() const { return m_SecondaryTexID; }
    RenderSurfaceHandle GetColorSurface() const { return m_ColorSurface; }
    RenderSurfaceHandle GetResolveSurface() const { return m_ResolveSurface; }
    RenderSurfaceHandle GetDepthSurface() const { return m_DepthSurface; }

    // Activation of render targets.
    static bool SetActive(RenderTexture* rt, int mipLevel = 0, int face = -1, uint32_t flags = 0);
    static bool SetActiveWithSurfaces(int count, const RenderSurfaceHandle* colorSurfaces,
                                      RenderSurfaceHandle depthSurface, RenderTexture* rt, int mipLevel, int face,
                                      uint32_t flags);
    static RenderTexture* GetActive();
    static void ApplySRGBWrite(RenderTexture* rt);
    static void DiscardContents(RenderTexture* rt, bool color = true, bool depth = true);
    static void GrabFromCurrentTarget(RenderTexture* rt, int x, int y, int width, int height);
    static RenderTexture* EnsureCreated(RenderTexture* rt);
    static void ApplyRenderTargets(RenderTexture* rt, const GfxRenderTargetSetup& setup, uint32_t flags);
    static void ResolveAntiAliasedSurface(RenderTexture* rt);

private:
    void UpdateTexelSize();
    void DestroySurfaces();
    void LinkToList();
    void UnlinkFromList();
    bool IsNativeDepthTarget() const;

    int m_Width;
    int m_Height;
    int m_AntiAliasing;
    int m_VolumeDepth;
    int m_ColorFormat;
    int m_DepthFormat;
    int m_Dimension;
    bool m_MipMap;
    bool m_GenerateMips;
    bool m_SRGB;
    bool m_ColorOption;
    bool m_SurfaceHint;
    bool m_DepthOption;
    bool m_FlipWhenActive;
    TextureID m_SecondaryTexID;
    RenderSurfaceHandle m_ColorSurface;
    RenderSurfaceHandle m_ResolveSurface;
    RenderSurfaceHandle m_DepthSurface;
    int m_RegisteredMemorySize;
    RenderTexture* m_ListPrevious;
    RenderTexture* m_ListNext;
    bool m_InList;
    bool m_DepthBoundToTexture;
};

// Bytes a render texture of these settings occupies on the device, for one
// sample per pixel.
int CalculateRenderTextureMemorySize(int width, int height, int volumeDepth, int colorFormat, int depthFormat,
                                     int dimension, bool mipMap);

// Sets the render texture as a global shader texture with scale (1, 1) and
// offset (0, 0).
void SetGlobalTextureProperty(RenderTexture* rt, int propertyID);

// Binds surfaces as they are: no back-buffer substitution, no mip clamp, and
// the active render texture, viewport and projection flip stay.
void SetRenderTargetsFromSurfaces(GfxDevice& device, int count, const RenderSurfaceHandle* colorSurfaces,
                                  RenderSurfaceHandle depthSurface, int mipLevel, int face, uint32_t flags);

// Flips the sign of the texel height for render targets, unless the device
// renders them the same way up as textures.
void SetTexelSizeYFlipped(Texture& texture, bool flipped);

// The back-buffer viewport a camera would draw to, in pixels; registered by
// the camera code. Without it the back buffer's whole surface is used.
class IBackBufferViewport
{
public:
    virtual ~IBackBufferViewport() = default;
    virtual void GetBackBufferViewport(int rect[4]) = 0;
};
