#include "Classes/VantuVideoTextureCaches.h"

#include "Classes/DisplayManager.h"
#include "Classes/MetalShellServices.h"
#include "Classes/ShellState.h"
#include "Classes/VantuDisplaySurface.h"
#include "Platform/Metal/MetalKit.h"
#include "Platform/VideoTexture/VideoSampling.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"

int VantuSelectedRenderingAPI()
{
    return GetShellState().selectedRenderingAPI;
}

VideoTexture::TextureCache* VantuCreateVideoTextureCache()
{
    VideoTexture::TextureCache* cache = nullptr;
    const int32_t result = VantuSelectedRenderingAPI() == apiMetal
                               ? VideoTexture::TextureCache::CreateMetal(VantuGetMetalDevice(), &cache)
                               : VideoTexture::TextureCache::CreateGLES(VantuMainDisplayContextGLES(), &cache);
    if (result != VideoTexture::kResultSuccess)
    {
        // One text for both kinds of cache.
        PrintConsole("Error at CVOpenGLESTextureCacheCreate: %d", result);
        return nullptr;
    }
    return cache;
}

void VantuFlushVideoTextureCache(VideoTexture::TextureCache* cache)
{
    if (cache != nullptr)
        cache->Flush();
}

VideoTexture::CacheTexture* VantuVideoTextureFromImage(VideoTexture::TextureCache* cache,
                                                       VideoTexture::PixelBuffer* image, int width, int height)
{
    VideoTexture::CacheTexture* texture = nullptr;
    const int32_t result = cache == nullptr
                               ? VideoTexture::kResultInvalidArgument
                               : cache->CreateTextureFromImage(image, uint32_t(width < 0 ? 0 : width),
                                                               uint32_t(height < 0 ? 0 : height), &texture);
    if (result != VideoTexture::kResultSuccess)
    {
        PrintConsole("Error at CVOpenGLESTextureCacheCreateTextureFromImage: %d", result);
        return nullptr;
    }
    return texture;
}

// Checked in every build: a GL name taken for a kit texture (or the other
// way round) would be used as a pointer.
uint32_t GetGLTextureFromCVTextureCache(VideoTexture::CacheTexture* texture)
{
    if (VantuSelectedRenderingAPI() == apiMetal)
        ReportAssertionFailure("VantuSelectedRenderingAPI() != apiMetal", nullptr, __FILE__, __LINE__);
    return texture != nullptr ? texture->GLName() : 0;
}

MetalKit::Texture* GetMetalTextureFromCVTextureCache(VideoTexture::CacheTexture* texture)
{
    if (VantuSelectedRenderingAPI() != apiMetal)
        ReportAssertionFailure("VantuSelectedRenderingAPI() == apiMetal", nullptr, __FILE__, __LINE__);
    return texture != nullptr ? texture->MetalTexture() : nullptr;
}

intptr_t VantuVideoTextureHandle(VideoTexture::CacheTexture* texture)
{
    if (VantuSelectedRenderingAPI() == apiMetal)
        return reinterpret_cast<intptr_t>(GetMetalTextureFromCVTextureCache(texture));
    return intptr_t(GetGLTextureFromCVTextureCache(texture));
}

VideoTexture::PixelBuffer* VantuCreateVideoPixelBuffer(int width, int height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    const int largest = GetGraphicsCaps().maxTextureSize;
    return VideoTexture::PixelBuffer::Create(uint32_t(width), uint32_t(height), uint32_t(largest > 0 ? largest : 0));
}

VideoTexture::CacheTexture* VantuCreateVideoTarget(VideoTexture::TextureCache* cache, int width, int height,
                                                   VideoTexture::PixelBuffer** pixelBuffer)
{
    VideoTexture::PixelBuffer* buffer = VantuCreateVideoPixelBuffer(width, height);
    if (pixelBuffer != nullptr)
        *pixelBuffer = buffer;
    VideoTexture::CacheTexture* texture = nullptr;
    const int32_t result = cache == nullptr
                               ? VideoTexture::kResultInvalidArgument
                               : cache->CreateTextureFromImage(buffer, uint32_t(width < 0 ? 0 : width),
                                                               uint32_t(height < 0 ? 0 : height), &texture, true);
    if (result != VideoTexture::kResultSuccess)
        PrintConsole("Error at CVOpenGLESTextureCacheCreateTextureFromImage: %d", result);
    // Without an out-parameter the texture alone keeps the buffer.
    if (pixelBuffer == nullptr && buffer != nullptr)
        buffer->Release();
    return texture;
}

bool VantuIsVideoTextureFlipped(VideoTexture::CacheTexture* texture)
{
    return texture != nullptr && texture->IsFlipped();
}

void VantuInstallVideoSampling()
{
    VideoSamplingShell shell;
    shell.createCache = VantuCreateVideoTextureCache;
    shell.flushCache = VantuFlushVideoTextureCache;
    shell.textureFromImage = VantuVideoTextureFromImage;
    shell.textureHandle = VantuVideoTextureHandle;
    shell.usesGLES = []
    {
        const int api = VantuSelectedRenderingAPI();
        return api == apiOpenGLES2 || api == apiOpenGLES3;
    };
    shell.checkGLError = CheckGLESError;
    VideoSamplingSetShell(shell);
}
