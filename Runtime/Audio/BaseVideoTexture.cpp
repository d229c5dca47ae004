/*
 * Keeps a CPU pixel buffer and a device texture in step for each video and drives all such
 * textures through one process-wide list. InitVideoMemory fixes three sizes (video, texture and
 * padded), allocates the buffer and makes the device texture. After that, UploadTextureData fills
 * the padding and sends the padded rectangle to the device. The constructor enters a texture in
 * the list, and cleanup or the destructor takes it out. The static functions walk that list, and
 * UpdateVideoTextures clears the updated flag that the upload functions set.
 */
#include "Runtime/Audio/BaseVideoTexture.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
const char kSource[] = "Runtime/Audio/BaseVideoTexture";

// A function-local static is built on first use, so registration doesn't depend on the order in
// which globals are initialised. The list holds plain pointers and owns none of the textures.
dynamic_array<BaseVideoTexture*>& VideoTextureList()
{
    static dynamic_array<BaseVideoTexture*> list(kMemTexture);
    return list;
}

// 640 gives 1024, 512 stays 512, and 0 or a negative value gives 1. The cap at 1 << 30 stops the
// shift before it would overflow a signed int.
int NextPowerOfTwo(int value)
{
    int result = 1;
    while (result < value && result < (1 << 30))
        result <<= 1;
    return result;
}

// Walks a copy: a texture's operation may destroy a texture of the list.
template <class Function>
void ForEachVideoTexture(Function function)
{
    dynamic_array<BaseVideoTexture*> textures(VideoTextureList());
    for (BaseVideoTexture* texture : textures)
    {
        dynamic_array<BaseVideoTexture*>& live = VideoTextureList();
        // The pointer is only compared until it is found in the live list, because it may already
        // be dangling. Textures created during the walk are not in the copy and wait for the next
        // one.
        if (std::find(live.begin(), live.end(), texture) != live.end())
            function(texture);
    }
}
}  // namespace

BaseVideoTexture::BaseVideoTexture(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
    VideoTextureList().push_back(this);
}

BaseVideoTexture::~BaseVideoTexture()
{
    // Inside a destructor this virtual call runs this class's version, so a derived class has to
    // free its own resources itself.
    ReleaseVideoMemory();
    dynamic_array<BaseVideoTexture*>& list = VideoTextureList();
    BaseVideoTexture** found = std::find(list.begin(), list.end(), this);
    if (found != list.end())
        list.erase(found);
}

// Leaving the list here keeps later walks from reaching a half-destroyed object; the destructor's
// own search then finds nothing. The pixel buffer stays allocated until the destructor.
void BaseVideoTexture::CleanupBeforeDestroy()
{
    if (IsGfxDevicePresent())
        GetGfxDevice()->DeleteTexture(m_TexID);
    dynamic_array<BaseVideoTexture*>& list = VideoTextureList();
    BaseVideoTexture** found = std::find(list.begin(), list.end(), this);
    if (found != list.end())
        list.erase(found);
    Super::CleanupBeforeDestroy();
}

int BaseVideoTexture::GetRuntimeMemorySize() const
{
    return m_TextureWidth * m_TextureHeight * 4;
}

int BaseVideoTexture::GetUploadColorSpace() const
{
    return GetShaderColorSpace() == 1 ? GetStoredColorSpace() : 0;
}

void BaseVideoTexture::InitVideoMemory(int width, int height)
{
    m_VideoWidth = width;
    m_VideoHeight = height;
    if (HasNPOTSupport(false))
    {
        m_TextureWidth = width;
        m_TextureHeight = height;
    }
    else
    {
        m_TextureWidth = NextPowerOfTwo(width);
        m_TextureHeight = NextPowerOfTwo(height);
    }
    // Padding is added only where the texture has room for it. Without NPOT support a 640x360
    // video gets a 1024x512 texture and a 641x361 padded area; a 512x256 video fills its texture
    // and gets no padding.
    m_PaddedWidth = width >= m_TextureWidth ? m_TextureWidth : width + 1;
    m_PaddedHeight = height >= m_TextureHeight ? m_TextureHeight : height + 1;
    if (!m_UsesImageBuffer)
    {
        CreateGfxTexture(false);
        return;
    }
    // The extra row is the one in front of the image: 641x361 padded allocates 641 * 362 = 232042
    // pixels. The limit of INT_MAX / 4 keeps the byte count within int, which UploadTextureData
    // relies on when it multiplies by 4.
    int rows = 0;
    if (__builtin_add_overflow(m_PaddedHeight, 1, &rows))
    {
        LogMessage("integer overflow in addition", 0, kSource, __LINE__, kLogModeError, GetInstanceID());
        return;
    }
    int pixels = 0;
    if (__builtin_mul_overflow(m_PaddedWidth, rows, &pixels) || pixels < 0 || size_t(pixels) > size_t(INT_MAX) / 4)
    {
        LogMessage("integer overflow in multiplication", 0, kSource, __LINE__, kLogModeError, GetInstanceID());
        return;
    }
    ReleaseVideoMemory();
    m_BufferAllocation = static_cast<uint32_t*>(AllocateWithLabel(
        size_t(pixels) * 4, 16, kMemTexture, kAllocateOptionReturnNullIfOutOfMemory, kSource, __LINE__));
    // When memory runs out both buffer pointers are already null, and no device texture is made by
    // this call.
    if (m_BufferAllocation == nullptr)
        return;
    m_ImageBuffer = m_BufferAllocation + m_PaddedWidth;
    std::fill(m_ImageBuffer, m_ImageBuffer + size_t(m_PaddedWidth) * size_t(m_PaddedHeight), 255u);
    CreateGfxTexture(false);
}

void BaseVideoTexture::ReleaseVideoMemory()
{
    // The free must go through m_BufferAllocation, since m_ImageBuffer points one row into the
    // block.
    if (m_BufferAllocation != nullptr)
        FreeWithLabel(m_BufferAllocation, kMemTexture);
    m_BufferAllocation = nullptr;
    m_ImageBuffer = nullptr;
}

// Reads texture width x height pixels without checking, so the caller must pass a block of the
// full texture size, not just the padded size.
void BaseVideoTexture::UploadWholeTexture(const uint32_t* pixels)
{
    if (!IsGfxDevicePresent())
        return;
    GfxDevice* device = GetGfxDevice();
    device->DeleteTexture(m_TexID);
    device->UploadTexture2D(m_TexID, kTextureDimension2D, reinterpret_cast<const uint8_t*>(pixels),
                            m_TextureWidth * m_TextureHeight * 4, m_TextureWidth, m_TextureHeight,
                            GetBufferTextureFormat(), 1, 3, 0, GetUploadColorSpace());
    RegisterTextureIDOwner(m_TexID, this);
}

void BaseVideoTexture::CreateGfxTexture(bool uploadImage)
{
    if (m_UsesImageBuffer)
    {
        // The image buffer can stand in for the whole texture only when the padded and texture
        // sizes match. Otherwise its row length differs and the upload would read past its end, so
        // a temporary full-size block goes up first.
        if (m_TextureWidth != m_PaddedWidth || m_TextureHeight != m_PaddedHeight || m_ImageBuffer == nullptr)
        {
            dynamic_array<uint32_t> white(kMemTexture);
            white.resize_uninitialized(size_t(m_TextureWidth) * size_t(m_TextureHeight));
            std::fill(white.begin(), white.end(), 255u);
            UploadWholeTexture(white.data());
            if (uploadImage)
                UploadTextureData();
        }
        else
            UploadWholeTexture(m_ImageBuffer);
        m_UpdatedThisFrame = true;
    }
    if (IsGfxDevicePresent())
        GetGfxDevice()->SetTextureParams(m_TexID, kTextureDimension2D, 1, 1, 1, false, GetUploadColorSpace());
    // Passes the share of the texture that the video covers: 640 / 1024 = 0.625 and 360 / 512 =
    // 0.703125.
    SetTexelSize(float(m_VideoWidth) / float(m_TextureWidth), float(m_VideoHeight) / float(m_TextureHeight));
}

void BaseVideoTexture::UploadTextureData()
{
    // Goes through the virtual getter, so a derived class may supply its own buffer; it must use
    // the padded row length and be writable, because the padding is written into it.
    uint32_t* buffer = GetImageBuffer();
    if (buffer == nullptr)
    {
        m_UpdatedThisFrame = !m_UsesImageBuffer;
        return;
    }
    if (m_PaddedHeight > m_VideoHeight && m_PaddedHeight >= 2 && m_VideoHeight >= 1)
        memcpy(buffer + size_t(m_VideoHeight) * size_t(m_PaddedWidth),
               buffer + size_t(m_VideoHeight - 1) * size_t(m_PaddedWidth), size_t(m_PaddedWidth) * 4);
    // The loop runs over the padding row as well, so the corner is filled too. For 640x360, row
    // 359 was copied to row 360, then column 639 goes to column 640 in rows 0 to 360.
    if (m_PaddedWidth > m_VideoWidth && m_PaddedWidth > 1 && m_VideoWidth >= 1)
        for (int row = 0; row < m_PaddedHeight; ++row)
        {
            uint32_t* line = buffer + size_t(row) * size_t(m_PaddedWidth);
            line[m_VideoWidth] = line[m_VideoWidth - 1];
        }
    if (IsGfxDevicePresent())
        GetGfxDevice()->UploadTextureSubData2D(m_TexID, reinterpret_cast<const uint8_t*>(buffer),
                                               m_PaddedWidth * m_PaddedHeight * 4, 0, 0, 0, m_PaddedWidth,
                                               m_PaddedHeight, GetBufferTextureFormat(), GetUploadColorSpace());
    m_UpdatedThisFrame = true;
}

bool BaseVideoTexture::ExtractImage(ImageRef& destination, int) const
{
    if (m_ImageBuffer == nullptr)
        return false;
    // The source has the video's size but the padded row length as its stride, which leaves the
    // padding out of the copy.
    ImageRef source(m_VideoWidth, m_VideoHeight, m_PaddedWidth * 4, TextureFormat(GetBufferTextureFormat()),
                    m_ImageBuffer);
    destination.BlitImage(source);
    return true;
}

void BaseVideoTexture::UpdateVideoTextures()
{
    ForEachVideoTexture(
        [](BaseVideoTexture* texture)
        {
            // Cleared for paused textures as well, and before the update, so that an upload made
            // during the update can set it again.
            texture->m_UpdatedThisFrame = false;
            if (texture->IsPlaying())
                texture->UpdateVideoTexture();
        });
}

void BaseVideoTexture::PauseVideoTextures()
{
    ForEachVideoTexture([](BaseVideoTexture* texture) { texture->Pause(); });
}

void BaseVideoTexture::StopVideoTextures()
{
    ForEachVideoTexture(
        [](BaseVideoTexture* texture)
        {
            texture->Stop();
            texture->UnloadFromGfxDevice(false);
            texture->UploadToGfxDevice();
        });
}

void BaseVideoTexture::SuspendVideoTextures()
{
    ForEachVideoTexture([](BaseVideoTexture* texture) { texture->Suspend(); });
}

void BaseVideoTexture::ResumeVideoTextures()
{
    ForEachVideoTexture([](BaseVideoTexture* texture) { texture->Resume(); });
}

size_t BaseVideoTexture::GetVideoTextureCount()
{
    return VideoTextureList().size();
}

VANTU_IMPLEMENT_ABSTRACT_OBJECT_CLASS(BaseVideoTexture, "BaseVideoTexture")
