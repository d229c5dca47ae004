/*
 * Keeps GPU render targets behind a texture object: settings are stored first, Create turns them
 * into colour, depth and sometimes resolve surfaces, and Release gives the surfaces back while the
 * settings stay. The setters refuse changes while surfaces exist, so a change means Release, set,
 * Create. Activation runs through SetActive, SetActiveWithSurfaces and ApplyRenderTargets,
 * creating the texture on demand and falling back to the back buffer. The device holds the active
 * texture and a byte total that Create adds to and DestroySurfaces subtracts from. A static list
 * of loaded textures lets ReleaseAll reach them.
 */
#include "Runtime/Graphics/RenderTexture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/MaterialTextures.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// Bounds the byte table below and the format checks in SetColorFormat and Create, so a new colour
// format needs this count and a table entry changed together.
constexpr int kRenderTextureFormatCount = 22;
// Bytes per pixel of each colour format, as the memory estimate counts them.
const int kRenderTextureBytesPerPixel[kRenderTextureFormatCount] = {4,  4, 8, 4, 2, 2, 2,  4, 4, 8, 8,
                                                                    16, 8, 4, 4, 2, 1, 16, 8, 4, 4, 4};
// Indexed by depth format. The last entry is 4, so a 24 bit depth buffer is counted as four bytes
// per pixel, not three.
const int kDepthBytesPerPixel[3] = {0, 2, 4};

// Colour surface create flags.
enum
{
    kColorSurfaceMipMaps = 2,
    kColorSurfaceSRGB = 4,
    kColorSurfaceOption = 16,
    // Shared by colour and depth surfaces, so its bit must stay clear of both flag sets.
    kSurfaceNoTexture = 64,
    kColorSurfaceGenerateMips = 128,
    kColorSurfaceResolve = 512,
};
// Depth surface create flags.
enum
{
    kDepthSurfaceShadowMap = 8,
    kDepthSurfaceOption = 32,
};

// Setup flag bits the activation derives from its own flags.
enum
{
    // These bits go into GfxRenderTargetSetup::flags and are separate from the kRTActivate flags
    // that callers of SetActive pass; SetActiveWithSurfaces translates one set into the other.
    kSetupDontLoadColor = 1 << 0,
    kSetupDontLoadDepth = 1 << 1,
    kSetupForceRebind = 1 << 3,
};
constexpr uint8_t kLoadActionDontCare = 2;

// Every render texture that has been through its after-load step; main
// thread only.
RenderTexture* s_ListHead = nullptr;

// A power of two has a single bit set, so clearing the lowest set bit leaves zero: 64 & 63 is 0,
// while 96 & 95 is 64. The test for a positive value keeps 0 out, which would otherwise pass.
bool IsPowerOfTwo(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

bool IsDepthFormat(int format)
{
    return IsDepthRenderTextureFormat(RenderTextureFormat(format));
}

// The colour format counts no colour bytes when the device renders it as a
// depth texture of its own.
bool IsNativeDepthFormat(int format)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return (format == kRTFormatDepth && caps.hasDepthTextures) ||
           (format == kRTFormatShadowMap && caps.hasShadowSamplers);
}

// The logged file and line are those of this helper, not of its caller, so the instance ID is what
// leads back to the texture concerned.
void WarningWithObject(const char* message, int instanceID)
{
    LogMessage(message, 0, __FILE__, __LINE__, kLogModeWarning, instanceID);
}

// A null surface counts as the back buffer, so callers must test for null again before they read
// its size.
bool IsBackBuffer(RenderSurfaceHandle surface)
{
    return surface == nullptr || surface->backBuffer;
}

// Copies a surface's pending load and store actions into the setup and
// clears them on the surface: a hint is used once.
void TakePendingActions(RenderSurfaceHandle surface, uint8_t& load, uint8_t& store, bool dontLoad)
{
    // The caller's don't-load request wins over a hint pending on the surface, and the hint is
    // still cleared below. A surface that appears twice in one setup hands its hints to the first
    // slot; the second slot reads 0.
    load = dontLoad ? kLoadActionDontCare : (surface != nullptr ? surface->loadAction : 0);
    store = surface != nullptr ? surface->storeAction : 0;
    if (surface != nullptr)
    {
        surface->loadAction = 0;
        surface->storeAction = 0;
    }
}
}  // namespace

RenderTexture::RenderTexture(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_Width(256),
      m_Height(256),
      m_AntiAliasing(1),
      m_VolumeDepth(1),
      m_ColorFormat(kRTFormatARGB32),
      m_DepthFormat(kDepthFormat24),
      m_Dimension(kTextureDimension2D),
      m_MipMap(false),
      m_GenerateMips(true),
      m_SRGB(false),
      m_ColorOption(false),
      m_SurfaceHint(false),
      m_DepthOption(false),
      m_FlipWhenActive(true),
      m_SecondaryTexID(0),
      m_ColorSurface(nullptr),
      m_ResolveSurface(nullptr),
      m_DepthSurface(nullptr),
      m_RegisteredMemorySize(0),
      m_ListPrevious(nullptr),
      m_ListNext(nullptr),
      m_InList(false),
      m_DepthBoundToTexture(false)
{
    m_TextureSettings.m_WrapMode = 1;
    // The second texture ID is reserved now so that Create can bind a sampled depth buffer to it
    // later. Without a device it stays 0, which the destructor reads as nothing to free.
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr)
        m_SecondaryTexID = device->CreateTextureID();
}

RenderTexture::~RenderTexture()
{
    // An object destroyed without its clean-up step must not leave surfaces
    // or a list entry behind.
    DestroySurfaces();
    UnlinkFromList();
    // The ID is freed after the surfaces, because Create may have built the depth surface on it.
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr && m_SecondaryTexID != 0)
        device->FreeTextureID(m_SecondaryTexID);
}

void RenderTexture::CleanupBeforeDestroy()
{
    // Release is used instead of DestroySurfaces because it also clears the device's active
    // pointer, which would otherwise still refer to this object after its destruction.
    Release();
    UnlinkFromList();
    Super::CleanupBeforeDestroy();
}

// Pushes this texture at the head of the list. Unlinking first makes a repeated call harmless to
// the links: an object loaded twice moves to the front and is not entered twice, which could close
// the list into a loop.
void RenderTexture::LinkToList()
{
    UnlinkFromList();
    m_ListPrevious = nullptr;
    m_ListNext = s_ListHead;
    if (s_ListHead != nullptr)
        s_ListHead->m_ListPrevious = this;
    s_ListHead = this;
    m_InList = true;
}

void RenderTexture::UnlinkFromList()
{
    // Null neighbours can't tell a sole list entry from an unlinked object, hence the separate
    // flag. Without this test an unlinked object would take the head branch below and set
    // s_ListHead to null, dropping the whole list.
    if (!m_InList)
        return;
    if (m_ListPrevious != nullptr)
        m_ListPrevious->m_ListNext = m_ListNext;
    else
        s_ListHead = m_ListNext;
    if (m_ListNext != nullptr)
        m_ListNext->m_ListPrevious = m_ListPrevious;
    m_ListPrevious = m_ListNext = nullptr;
    m_InList = false;
}

// Brings loaded settings into the ranges the rest of the class expects, then enters the texture in
// the list. Sizes are raised to at least 1 here, so the later steps, the texel size among them,
// never divide by zero.
void RenderTexture::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    m_Width = std::max(m_Width, 1);
    m_Height = std::max(m_Height, 1);
    m_VolumeDepth = std::max(m_VolumeDepth, 1);
    m_AntiAliasing = std::clamp(m_AntiAliasing, 1, 8);
    const bool depth = IsDepthFormat(m_ColorFormat);
    // Depth formats lose their mip chain here, before anything is created from the settings.
    if (depth)
        m_MipMap = false;
    // The width decides for cube maps: 256 by 128 becomes 256 by 256. Create refuses a cube map
    // whose sides differ.
    if (m_Dimension == kTextureDimensionCube)
        m_Height = m_Width;
    if ((!IsPowerOfTwo(m_Width) || !IsPowerOfTwo(m_Height)) && m_TextureSettings.m_WrapMode == 0)
        m_TextureSettings.m_WrapMode = 1;
    if (depth)
        m_TextureSettings.m_WrapMode = 1;
    // Where the device can't filter these formats, the filter mode is forced to 0 and the loaded
    // value is lost.
    if (IsHalfOrDepthRenderTextureFormat(RenderTextureFormat(m_ColorFormat)) &&
        !GetGraphicsCaps().hasFilterableHalfRenderTextures)
        m_TextureSettings.m_FilterMode = 0;
    LinkToList();
    UpdateTexelSize();
}

// Estimates the bytes for one sample per pixel. A 256 by 256 2D target with 4 colour bytes and 4
// depth bytes gives 262144 + 262144 = 524288. With mips the colour part grows by 262144 / 3, cut
// to 87381, for a total of 611669.
int CalculateRenderTextureMemorySize(int width, int height, int volumeDepth, int colorFormat, int depthFormat,
                                     int dimension, bool mipMap)
{
    // Stored sizes reach here unchecked: the products are taken in floating
    // point (exact for every size a device could hold), so none overflows
    // before the clamp.
    double colorBytes = 0;
    // The range test must come first, as the format indexes the table. An unknown format counts 0
    // colour bytes, and so does a native depth format, whose memory is counted by the depth term
    // alone.
    if (colorFormat >= 0 && colorFormat < kRenderTextureFormatCount && !IsNativeDepthFormat(colorFormat))
        colorBytes = kRenderTextureBytesPerPixel[colorFormat];
    double size = colorBytes * width * height;
    if (dimension == kTextureDimensionCube)
        size *= 6;
    else if (dimension == kTextureDimension3D)
        size *= volumeDepth;
    // A full mip chain adds about a third: 1/4 + 1/16 + 1/64 and so on. It is applied after the
    // face or slice factor, so each face's chain is included.
    if (mipMap && GetGraphicsCaps().hasMipMappedRenderTextures)
        size += std::trunc(size / 3);
    const int depthBytes = depthFormat >= 0 && depthFormat <= 2 ? kDepthBytesPerPixel[depthFormat] : 0;
    // Depth is added last so that it is counted once, with no factor for cube faces, volume slices
    // or mips.
    size += double(width) * height * depthBytes;
    return int(std::clamp(size, double(INT32_MIN), double(INT32_MAX)));
}

// Scales the one-sample estimate by the sample count, colour and depth alike: 524288 bytes at 4
// samples become 2097152.
size_t RenderTexture::GetMemorySize() const
{
    return size_t(m_AntiAliasing) *
           size_t(CalculateRenderTextureMemorySize(m_Width, m_Height, m_VolumeDepth, m_ColorFormat, m_DepthFormat,
                                                   m_Dimension, m_MipMap));
}

int RenderTexture::GetMipmapCount() const
{
    return m_MipMap ? CalculateMipMapCount3D(m_Width, m_Height, 1) : 1;
}

// Shaders see the texel size as one over the dimensions, so a width of 256 gives 0.00390625. Any
// code that changes m_Width or m_Height has to call this afterwards. If either is 0 the previous
// texel size stays.
void RenderTexture::UpdateTexelSize()
{
    SetUVScale(1.0f, 1.0f);
    NotifyUVScaleChanged();
    if (m_Width != 0 && m_Height != 0)
        SetTexelSize(1.0f / float(m_Width), 1.0f / float(m_Height));
}

// Sends the sampling settings to the device. Create calls it after the surfaces exist, when
// m_DepthBoundToTexture is settled. With sampled depth the same settings go to the second texture
// ID too, so that colour and depth are sampled alike.
void RenderTexture::ApplySettings()
{
    // This overwrites the stored setting, so the former anisotropy doesn't come back if the
    // texture is later recreated with another format.
    if (IsDepthFormat(m_ColorFormat) || m_DepthBoundToTexture)
        m_TextureSettings.m_Aniso = 0;
    const int colorSpace = GetShaderColorSpace() == 1 ? m_ColorSpace : 0;
    m_TextureSettings.ApplyToCurrentDevice(m_TexID, m_Dimension, HasMipMap(), colorSpace);
    if (m_DepthBoundToTexture)
        m_TextureSettings.ApplyToCurrentDevice(m_SecondaryTexID, m_Dimension, HasMipMap(), colorSpace);
    NotifyMipBiasChanged();
}

bool RenderTexture::IsNativeDepthTarget() const
{
    return IsNativeDepthFormat(m_ColorFormat);
}

// Checks the settings against the device, adjusts some of them in place, then builds the surfaces.
// It returns true at once if they already exist, so callers may use it freely to make sure of a
// texture. After a failed check no surface has been made, though size or depth format may already
// have changed.
bool RenderTexture::Create()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    GfxDevice* device = GetGfxDevice();
    if (!caps.hasRenderTextures || device == nullptr)
        return false;
    if (IsCreated())
        return true;
    const int id = GetInstanceID();
    if (m_Width < 1 || m_Height < 1)
    {
        ErrorStringObject("RenderTexture.Create failed: width & height must be larger than 0", id);
        return false;
    }
    if (m_Dimension == kTextureDimensionCube &&
        (!IsPowerOfTwo(m_Width) || !IsPowerOfTwo(m_Height) || m_Width != m_Height))
    {
        ErrorStringObject("RenderTexture.Create failed: cube maps must be power of two and width must match height",
                          id);
        return false;
    }
    if (!device->IsRenderTargetSizeSupported(m_Width, m_Height, m_ColorFormat, m_DepthFormat))
    {
        // Only power-of-two sizes may shrink, since halving keeps them powers of two; other sizes
        // fail outright.
        if (!IsPowerOfTwo(m_Width) || !IsPowerOfTwo(m_Height))
        {
            ErrorStringObject("RenderTexture.Create failed: requested size is too large.", id);
            return false;
        }
        if (caps.maxRenderTextureSize <= 3)
        {
            ErrorStringObject("RenderTexture.Create failed: maxRenderTextureSize is too small", id);
            return false;
        }
        // Power-of-two sizes shrink silently: callers read the size back.
        while (!device->IsRenderTargetSizeSupported(m_Width, m_Height, m_ColorFormat, m_DepthFormat))
        {
            // An unsupported 8192 by 4096 is tried next as 4096 by 2048, keeping its proportions
            // until a side reaches 4. At 4 by 4 a further step changes nothing, and the test below
            // ends the loop.
            const int width = std::max(m_Width / 2, 4);
            const int height = std::max(m_Height / 2, 4);
            if (width == m_Width && height == m_Height)
                break;
            m_Width = width;
            m_Height = height;
        }
    }
    // The bounds are tested before the lookup because the format is the array index and may come
    // straight from stored data.
    if (m_ColorFormat < 0 || m_ColorFormat >= kRenderTextureFormatCount ||
        !caps.supportsRenderTextureFormat[m_ColorFormat])
    {
        ErrorStringObject("RenderTexture.Create failed: format unsupported.", id);
        return false;
    }
    const bool powerOfTwo = IsPowerOfTwo(m_Width) && IsPowerOfTwo(m_Height);
    if (!powerOfTwo && caps.npotRenderTextureSupport == 0)
    {
        ErrorStringObject("RenderTexture.Create failed: non-power-of-two sizes not supported.", id);
        return false;
    }
    if (m_Dimension == kTextureDimensionCube && (!caps.hasRenderToCubemap || IsDepthFormat(m_ColorFormat)))
    {
        ErrorStringObject("RenderTexture.Create failed: cubemap not supported.", id);
        return false;
    }
    if (m_Dimension == kTextureDimension3D && (!caps.has3DTextures || !caps.hasRenderTo3D))
    {
        ErrorStringObject("RenderTexture.Create failed: volume texture not supported.", id);
        return false;
    }
    const bool nativeDepth = IsNativeDepthTarget();
    // A native depth target is its depth buffer, so it can't do without one. The new depth format
    // is written to the object and is therefore also used for the memory count further down.
    if (nativeDepth && m_DepthFormat == kDepthFormatNone)
    {
        WarningWithObject(
            "RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. "
            "Changing to a 16 bit depth buffer.",
            id);
        m_DepthFormat = kDepthFormat16;
    }

    // Samples above 1 are used just for 2D textures on devices that support them. A cube map with
    // m_AntiAliasing 4 is created with one sample, and m_AntiAliasing itself keeps its value.
    int samples = 1;
    if (m_Dimension == kTextureDimension2D && caps.hasMultisampleRenderTargets && m_AntiAliasing >= 1)
        samples = std::min(m_AntiAliasing, 8);
    // Works on local state: m_MipMap stays set even if mips are dropped here, for example because
    // the size is 200 by 100 or the target is multisampled.
    const bool useMips = m_MipMap && caps.hasMipMappedRenderTextures &&
                         !(m_Dimension == kTextureDimensionCube && caps.noCubemapRenderTextureMips) &&
                         !(m_Dimension == kTextureDimension3D && caps.noVolumeRenderTextureMips) && powerOfTwo &&
                         samples < 2;

    // Picks the surface that owns m_TexID, the texture materials sample. With native depth it is
    // the depth surface, with a separate resolve the resolve surface, otherwise the colour
    // surface. An ID left at 0 means that surface has no texture of ours behind it.
    TextureID colorTexture = 0;
    TextureID resolveTexture = 0;
    TextureID depthTexture = 0;
    // Reset on each creation, since an earlier Create with other settings may have left it true.
    m_DepthBoundToTexture = false;
    const bool separateResolve = samples > 1 && !caps.hasMultisampleAutoResolve;
    if (nativeDepth)
        depthTexture = samples == 1 ? m_TexID : 0;
    else
    {
        if (separateResolve)
            resolveTexture = m_TexID;
        else
            colorTexture = m_TexID;
        // An ordinary colour target also exposes its depth buffer for sampling, through the second
        // texture ID, if all of these hold. Multisampled depth is left out, as there is no resolve
        // step for it here.
        if (m_Dimension == kTextureDimension2D && !caps.refusesDepthTextureBinding && samples == 1 &&
            m_DepthFormat != kDepthFormatNone && caps.hasSampledRenderTextureDepth)
        {
            depthTexture = m_SecondaryTexID;
            m_DepthBoundToTexture = true;
        }
    }

    uint32_t colorFlags = 0;
    if (useMips)
        colorFlags |= kColorSurfaceMipMaps;
    if (m_GenerateMips)
        colorFlags |= kColorSurfaceGenerateMips;
    if (m_SRGB)
        colorFlags |= kColorSurfaceSRGB;
    if (m_ColorOption)
        colorFlags |= kColorSurfaceOption;
    // A multisampled colour surface without a texture ID is not marked here: its samples reach the
    // texture through the resolve surface.
    if (nativeDepth || (samples == 1 && colorTexture == 0))
        colorFlags |= kSurfaceNoTexture;
    // The two default formats are placeholders that the device replaces with a real one. The
    // replacement is kept local, so m_ColorFormat still holds the placeholder.
    int colorFormat = m_ColorFormat;
    if (colorFormat == kRTFormatDefaultHDR)
        colorFormat = device->GetDefaultHDRRenderTextureFormat();
    else if (colorFormat == kRTFormatDefault)
        colorFormat = device->GetDefaultRenderTextureFormat();

    m_ColorSurface = device->CreateRenderColorSurface(colorTexture, m_Width, m_Height, samples, m_VolumeDepth,
                                                      m_Dimension, colorFormat, colorFlags);
    if (samples >= 2 && separateResolve)
        m_ResolveSurface =
            device->CreateRenderColorSurface(resolveTexture, m_Width, m_Height, 1, m_VolumeDepth, m_Dimension,
                                             m_ColorFormat, colorFlags + kColorSurfaceResolve);
    uint32_t depthFlags = 0;
    if (m_ColorFormat == kRTFormatShadowMap)
        depthFlags |= kDepthSurfaceShadowMap;
    if (m_DepthOption)
        depthFlags |= kDepthSurfaceOption;
    if (depthTexture == 0 && m_DepthFormat == kDepthFormatNone)
        depthFlags |= kSurfaceNoTexture;
    m_DepthSurface = device->CreateRenderDepthSurface(depthTexture, m_Width, m_Height, samples, m_Dimension,
                                                      m_DepthFormat, depthFlags);
    // Both surfaces are required, even for native depth. If one was made and the other failed,
    // DestroySurfaces frees the one that exists. The byte total hasn't been raised yet, so nothing
    // is subtracted from it.
    if (m_ColorSurface == nullptr || m_DepthSurface == nullptr)
    {
        ErrorStringObject("RenderTexture.Create failed", id);
        DestroySurfaces();
        m_DepthBoundToTexture = false;
        return false;
    }

    // The amount is remembered because DestroySurfaces must subtract exactly what was added. It is
    // taken this late so that it reflects any shrunk size or changed depth format.
    m_RegisteredMemorySize = int(GetMemorySize());
    device->GetFrameStats().renderTextureBytes += m_RegisteredMemorySize;
    if (m_SurfaceHint)
    {
        device->SetSurfaceFlags(m_ColorSurface, 2, uint32_t(-4));
        device->SetSurfaceFlags(m_DepthSurface, 2, uint32_t(-4));
    }
    device->SetRenderSurfaceName(m_ColorSurface, GetName());
    device->SetRenderSurfaceName(m_DepthSurface, GetName());
    // The colour space is stored before ApplySettings, which is the call that sends settings to
    // the device.
    SetStoredColorSpaceNoApply(m_SRGB ? 1 : 0);
    ApplySettings();
    UpdateTexelSize();
    return true;
}

// Can be called at any time, also twice or on a texture that was never created: the registered
// size is then 0 and the handles are null, so nothing happens.
void RenderTexture::DestroySurfaces()
{
    GfxDevice* device = GetGfxDevice();
    // With no device left there is nothing to free the surfaces through, so the handles are simply
    // dropped.
    if (device == nullptr)
    {
        m_ColorSurface = m_ResolveSurface = m_DepthSurface = nullptr;
        m_RegisteredMemorySize = 0;
        return;
    }
    device->GetFrameStats().renderTextureBytes -= m_RegisteredMemorySize;
    m_RegisteredMemorySize = 0;
    if (m_ColorSurface != nullptr)
        device->DestroyRenderSurface(&m_ColorSurface);
    if (m_ResolveSurface != nullptr)
        device->DestroyRenderSurface(&m_ResolveSurface);
    if (m_DepthSurface != nullptr)
        device->DestroyRenderSurface(&m_DepthSurface);
    m_ColorSurface = m_ResolveSurface = m_DepthSurface = nullptr;
}

// Frees the surfaces and keeps the settings, so the next Create or SetActive builds the texture
// again.
void RenderTexture::Release()
{
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr && device->m_ActiveRenderTexture == this)
    {
        ErrorStringObject("Releasing render texture that is set to be RenderTexture.active!", GetInstanceID());
        // Cleared before the surfaces go, so that the next target switch doesn't try to resolve a
        // texture whose surfaces are gone.
        device->m_ActiveRenderTexture = nullptr;
    }
    DestroySurfaces();
}

void RenderTexture::ReleaseAll()
{
    // Switching to the back buffer first keeps Release from reporting an error for the active
    // texture. Release doesn't unlink, so m_ListNext stays valid during the walk and the textures
    // remain listed.
    SetActive(nullptr, 0, -1, 0);
    for (RenderTexture* rt = s_ListHead; rt != nullptr; rt = rt->m_ListNext)
        rt->Release();
}

void RenderTexture::SetWidth(int width)
{
    if (IsCreated())
    {
        ErrorStringObject("Can't resize already created RenderTexture", GetInstanceID());
        return;
    }
    // The value isn't checked here; Create rejects anything below 1.
    m_Width = width;
    UpdateTexelSize();
}

void RenderTexture::SetHeight(int height)
{
    if (IsCreated())
    {
        ErrorStringObject("Can't resize already created RenderTexture", GetInstanceID());
        return;
    }
    m_Height = height;
    UpdateTexelSize();
}

void RenderTexture::SetAntiAliasing(int samples)
{
    // Setting the current value again is accepted without an error even on a created texture,
    // because this test comes before the IsCreated check.
    if (samples == m_AntiAliasing)
        return;
    if (samples != 1 && samples != 2 && samples != 4 && samples != 8)
    {
        ErrorStringObject("Invalid antiAliasing value (must be 1, 2, 4 or 8)", GetInstanceID());
        return;
    }
    if (IsCreated())
    {
        ErrorStringObject("Setting anti-aliasing of already created render texture is not supported!", GetInstanceID());
        return;
    }
    m_AntiAliasing = samples;
}

void RenderTexture::SetDepthFormat(int format)
{
    if (IsCreated())
    {
        ErrorStringObject("Can't change depth format of already created RenderTexture", GetInstanceID());
        return;
    }
    // Negative values are as invalid as large ones.
    if (format < 0 || format > kDepthFormat24)
    {
        ErrorString("Invalid DepthBufferFormat!");
        return;
    }
    m_DepthFormat = format;
}

void RenderTexture::SetColorFormat(int format)
{
    if (IsCreated())
    {
        ErrorStringObject("Can't change color format of already created RenderTexture", GetInstanceID());
        return;
    }
    GfxDevice* device = GetGfxDevice();
    // The plain default is turned into a real format now, before the range check. Without a device
    // it is handled like any other value and Create resolves it.
    if (format == kRTFormatDefault && device != nullptr)
        format = device->GetDefaultRenderTextureFormat();
    if (format < 0 || format >= kRenderTextureFormatCount)
    {
        ErrorString("Invalid RenderTextureFormat!");
        return;
    }
    m_ColorFormat = format;
    if (IsDepthFormat(format))
        m_TextureSettings.m_Aniso = 0;
}

void RenderTexture::SetDimension(int dimension)
{
    if (dimension == m_Dimension)
        return;
    if (IsCreated())
    {
        ErrorStringObject("Setting dimension of already created render texture is not supported!", GetInstanceID());
        return;
    }
    m_Dimension = dimension;
}

void RenderTexture::SetMipMap(bool mipMap)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The request is reduced to what the device can do for the current dimension, so the dimension
    // should be set first. Asking for mips where none are possible ends as false, without a
    // message.
    const bool effective = mipMap && caps.hasMipMappedRenderTextures &&
                           !(m_Dimension == kTextureDimensionCube && caps.noCubemapRenderTextureMips) &&
                           !(m_Dimension == kTextureDimension3D && caps.noVolumeRenderTextureMips);
    if (effective == m_MipMap)
        return;
    if (IsCreated())
    {
        ErrorStringObject("Setting mipmap mode of already render texture is not supported!", GetInstanceID());
        return;
    }
    m_MipMap = effective;
}

void RenderTexture::SetGenerateMips(bool generate)
{
    if (generate == m_GenerateMips)
        return;
    if (IsCreated())
    {
        ErrorStringObject("Can't change mipmap generation of already created RenderTexture", GetInstanceID());
        return;
    }
    // Reached with generate false only while m_GenerateMips is true, so refusing the request
    // leaves the flag as it was.
    if (m_MipMap && m_DepthFormat != kDepthFormatNone && !generate)
    {
        WarningWithObject("Mipmapped RenderTextures with manual mip generation can't have depth buffer",
                          GetInstanceID());
        generate = true;
    }
    m_GenerateMips = generate;
}

void RenderTexture::SetSRGBReadWrite(bool sRGB)
{
    if (IsCreated())
    {
        ErrorStringObject("Can't change sRGB mode of already created RenderTexture", GetInstanceID());
        return;
    }
    GfxDevice* device = GetGfxDevice();
    const int hdrFormat = device != nullptr ? device->GetDefaultHDRRenderTextureFormat() : kRTFormatARGBHalf;
    // The result depends on the colour format at this moment. A later SetColorFormat doesn't
    // revisit it, so set the format before the sRGB mode.
    m_SRGB = sRGB && GetShaderColorSpace() == 1 && m_ColorFormat != hdrFormat;
}

// The order of the calls is the layout of the stored data, so fields can't be swapped or inserted
// freely. Dimension, volume depth and the option flags aren't transferred here; a newly loaded
// object keeps their constructor values.
template <class TransferFunction>
void RenderTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_AntiAliasing, "m_AntiAliasing");
    transfer.Transfer(m_DepthFormat, "m_DepthFormat");
    transfer.Transfer(m_ColorFormat, "m_ColorFormat");
    transfer.Transfer(m_MipMap, "m_MipMap");
    transfer.Transfer(m_GenerateMips, "m_GenerateMips");
    transfer.Transfer(m_SRGB, "m_SRGB");
    // Pads after the three flags so that the settings block starts at an aligned position.
    transfer.Align();
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(RenderTexture)
VANTU_INSTANTIATE_TRANSFER(RenderTexture)

// Activation.

RenderTexture* RenderTexture::GetActive()
{
    GfxDevice* device = GetGfxDevice();
    return device != nullptr ? static_cast<RenderTexture*>(device->m_ActiveRenderTexture) : nullptr;
}

// Returns the texture only if it has surfaces afterwards, and null otherwise, so callers need a
// single test for a null argument, missing device support and failed creation.
RenderTexture* RenderTexture::EnsureCreated(RenderTexture* rt)
{
    if (rt == nullptr || !GetGraphicsCaps().hasRenderTextures)
        return nullptr;
    rt->Create();
    return rt->IsCreated() ? rt : nullptr;
}

void RenderTexture::ResolveAntiAliasedSurface(RenderTexture* rt)
{
    GfxDevice* device = GetGfxDevice();
    // Only textures with a separate resolve surface need this copy. For the others the call does
    // nothing.
    if (rt != nullptr && device != nullptr && rt->m_ResolveSurface != nullptr)
        device->ResolveColorSurface(rt->m_ColorSurface, rt->m_ResolveSurface);
}

// Makes a texture the render target, or the back buffer when rt is null. If the texture can't be
// created the back buffer is bound in its place and the result is false, so a false result doesn't
// mean that the old target is still active. With no device nothing is bound.
bool RenderTexture::SetActive(RenderTexture* rt, int mipLevel, int face, uint32_t flags)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return false;
    const bool requested = rt != nullptr;
    RenderSurfaceHandle color = nullptr;
    RenderSurfaceHandle depth = nullptr;
    if (GetGraphicsCaps().hasRenderTextures && rt != nullptr && EnsureCreated(rt) != nullptr)
    {
        color = rt->m_ColorSurface;
        depth = rt->m_DepthSurface;
        // Without mips only level 0 exists, so the caller's level is dropped.
        if (!rt->m_MipMap)
            mipLevel = 0;
    }
    else
    {
        color = device->GetBackBufferColorSurface();
        depth = device->GetBackBufferDepthSurface();
        mipLevel = 0;
        rt = nullptr;
    }
    SetActiveWithSurfaces(1, &color, depth, rt, mipLevel, face, flags);
    return rt != nullptr || !requested;
}

bool RenderTexture::SetActiveWithSurfaces(int count, const RenderSurfaceHandle* colorSurfaces,
                                          RenderSurfaceHandle depthSurface, RenderTexture* rt, int mipLevel, int face,
                                          uint32_t flags)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return false;
    const bool support = GetGraphicsCaps().hasRenderTextures;
    // At least one colour target is always bound, so a count of 0 becomes 1, and empty slots fall
    // back to the back buffer below.
    count = support ? std::clamp(count, 1, int(GfxRenderTargetSetup::kMaxColorTargets)) : 1;
    GfxRenderTargetSetup setup;
    setup.colorCount = count;
    for (int i = 0; i < count; ++i)
    {
        RenderSurfaceHandle surface = support && colorSurfaces != nullptr ? colorSurfaces[i] : nullptr;
        if (surface == nullptr)
            surface = device->GetBackBufferColorSurface();
        setup.color[i] = surface;
        TakePendingActions(surface, setup.colorLoadAction[i], setup.colorStoreAction[i],
                           (flags & kRTActivateDontLoadColor) != 0);
    }
    RenderSurfaceHandle depth = support && depthSurface != nullptr ? depthSurface : device->GetBackBufferDepthSurface();
    setup.depth = depth;
    TakePendingActions(depth, setup.depthLoadAction, setup.depthStoreAction, (flags & kRTActivateDontLoadDepth) != 0);

    RenderSurfaceHandle first = setup.color[0];
    // The back buffer has no mips, so its level is forced to 0. For a 256 by 256 target the chain
    // has 9 levels and the level is clamped to 0 to 8.
    int maxLevel = 0;
    if (!IsBackBuffer(first))
        maxLevel = std::max(CalculateMipMapCount3D(first->width, first->height, 1) - 1, 0);
    setup.mipLevel = std::clamp(mipLevel, 0, maxLevel);
    setup.cubemapFace = face;
    if (flags & kRTActivateDontLoadColor)
        setup.flags |= kSetupDontLoadColor;
    if (flags & kRTActivateDontLoadDepth)
        setup.flags |= kSetupDontLoadDepth;
    if (flags & kRTActivateForceRebind)
        setup.flags |= kSetupForceRebind;
    ApplyRenderTargets(rt, setup, flags);
    return true;
}

// Carries out the switch: resolves the outgoing texture, binds the new targets, then sets viewport
// and projection flip to match. The first colour target alone decides whether this counts as a
// back buffer.
void RenderTexture::ApplyRenderTargets(RenderTexture* rt, const GfxRenderTargetSetup& setup, uint32_t flags)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    RenderTexture* previous = static_cast<RenderTexture*>(device->m_ActiveRenderTexture);
    // This must be read before SetRenderTargets, which replaces the surface it compares with.
    // Rebinding the same colour surface skips the resolve, unless the depth contents are being
    // dropped.
    const bool switching =
        device->GetActiveRenderColorSurface(0) != setup.color[0] || (setup.flags & kSetupDontLoadDepth) != 0;
    // The outgoing samples are resolved now so that its texture can be sampled while the new
    // target is drawn to.
    if (switching && previous != nullptr && previous->m_AntiAliasing > 1)
        ResolveAntiAliasedSurface(previous);

    device->SetRenderTargets(setup);
    device->m_ActiveRenderTexture = rt;

    RenderSurfaceHandle first = setup.color[0];
    const bool backBuffer = IsBackBuffer(first);
    // Callers that manage the viewport themselves pass the keep flag; otherwise each activation
    // resets it to the whole target.
    if ((flags & kRTActivateKeepViewport) == 0)
    {
        int rect[4] = {0, 0, 0, 0};
        if (backBuffer)
        {
            // The module's rectangle comes first, as it may cover just part of the back buffer.
            // The full surface size is used when no module supplies one.
            IBackBufferViewport* source = GetModuleInterface<IBackBufferViewport>();
            if (source != nullptr)
                source->GetBackBufferViewport(rect);
            else if (first != nullptr)
            {
                rect[2] = first->width;
                rect[3] = first->height;
            }
        }
        else
        {
            // Each mip level halves the size, so level 2 of a 256 by 128 target gets a viewport of
            // 64 by 32.
            rect[2] = first->width >> setup.mipLevel;
            rect[3] = first->height >> setup.mipLevel;
        }
        device->SetViewport(rect);
    }
    // Texture targets are flipped, the back buffer isn't. Surfaces bound without a RenderTexture
    // flip too, since only an object can opt out through m_FlipWhenActive.
    const bool flip = !backBuffer && (rt == nullptr || rt->m_FlipWhenActive) && !device->m_NoRenderTextureFlip;
    device->SetProjectionFlip(flip);
}

void RenderTexture::ApplySRGBWrite(RenderTexture* rt)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    // A null texture stands for the back buffer, which gets sRGB writes whenever the shader colour
    // space is 1; a texture also needs its own flag.
    device->SetSRGBWrite(GetShaderColorSpace() == 1 && (rt == nullptr || rt->m_SRGB));
}

void RenderTexture::DiscardContents(RenderTexture* rt, bool color, bool depth)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || rt == nullptr || !rt->IsCreated())
        return;
    if (color)
    {
        if (rt->m_ColorSurface != nullptr)
            device->DiscardContents(&rt->m_ColorSurface);
        if (rt->m_ResolveSurface != nullptr)
            device->DiscardContents(&rt->m_ResolveSurface);
    }
    if (depth && rt->m_DepthSurface != nullptr)
        device->DiscardContents(&rt->m_DepthSurface);
}

// Copies a rectangle of the current target into rt, creating rt first if needed. The caller's
// rectangle may stick out on the left or top and may be larger than the texture.
void RenderTexture::GrabFromCurrentTarget(RenderTexture* rt, int x, int y, int width, int height)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || rt == nullptr || EnsureCreated(rt) == nullptr)
        return;
    RenderSurfaceHandle target = rt->m_AntiAliasing > 1 ? rt->m_ResolveSurface : rt->m_ColorSurface;
    if (target == nullptr)
        return;
    if (x < 0)
    {
        // The part left of the edge is cut off: x = -10 with width 100 becomes x = 0 with width
        // 90. This comes before the limit to the texture size, so width 300 at x = -10 gives 290
        // and then 256 for a 256 wide texture.
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    width = std::min(width, rt->m_Width);
    height = std::min(height, rt->m_Height);
    device->GrabIntoRenderTexture(target, rt->m_DepthSurface, x, y, width, height);
    device->GetFrameStats().furtherCounter += 1;
}

// The sign of the Y texel size tells shaders whether the image is upside down. Taking the
// magnitude first makes repeated calls give the same result: 0.25 becomes -0.25 and stays so until
// flipped is false.
void SetTexelSizeYFlipped(Texture& texture, bool flipped)
{
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr && device->m_NoRenderTextureFlip)
        return;
    const float magnitude = std::abs(texture.GetTexelSizeY());
    texture.SetTexelSize(texture.GetTexelSizeX(), flipped ? -magnitude : magnitude);
}

// A lower-level way to bind targets: null surfaces are passed on as they are, a count of 0 is
// allowed, and the mip level isn't clamped. It leaves the active texture, viewport and projection
// flip alone and resolves nothing, so the caller has to see to these.
void SetRenderTargetsFromSurfaces(GfxDevice& device, int count, const RenderSurfaceHandle* colorSurfaces,
                                  RenderSurfaceHandle depthSurface, int mipLevel, int face, uint32_t flags)
{
    GfxRenderTargetSetup setup;
    count = std::clamp(count, 0, int(GfxRenderTargetSetup::kMaxColorTargets));
    setup.colorCount = count;
    for (int i = 0; i < count; ++i)
    {
        setup.color[i] = colorSurfaces[i];
        TakePendingActions(colorSurfaces[i], setup.colorLoadAction[i], setup.colorStoreAction[i], false);
    }
    setup.depth = depthSurface;
    TakePendingActions(depthSurface, setup.depthLoadAction, setup.depthStoreAction, false);
    setup.mipLevel = mipLevel;
    setup.cubemapFace = face;
    // Taken over unchanged, so callers pass setup flag bits here and not the kRTActivate flags.
    setup.flags = flags;
    device.SetRenderTargets(setup);
}

void SetGlobalTextureProperty(RenderTexture* rt, int propertyID)
{
    TextureBindingSource source;
    if (rt != nullptr)
        DescribeTextureBinding(*rt, source);
    // A null texture is handed on as a null source. The scale of 1 and offset of 0 mean that
    // texture coordinates are used unchanged.
    GetShaderGlobalState().globalProperties.SetTextureWithScaleOffset(propertyID, rt != nullptr ? &source : nullptr,
                                                                      1.0f, 1.0f, 0.0f, 0.0f);
}

VANTU_IMPLEMENT_OBJECT_CLASS(RenderTexture, "RenderTexture")

VANTU_CORE_CLASS_REGISTRATION(RenderTexture)
{
    RegisterClassCallbacks(ClassID(RenderTexture), &RenderTexture::RegisterClassRecord, nullptr, nullptr, nullptr);
}
