/*
 * Keeps a texture for the latest video frame, with the graphics work done through one global table
 * of functions shared by the records. Sampling swaps the held frame and texture for new ones, then
 * asks the table for the handle. Each entry is tested before it is called, so a missing one means
 * no texture or a skipped step. Init comes before sampling, and release gives back the frame,
 * texture and cache references.
 */
#include "Platform/VideoTexture/VideoSampling.h"

#include <GLES3/gl3.h>
// After the core header, which defines the types it uses.
#include <GLES2/gl2ext.h>

namespace
{
VideoSamplingShell gVideoSamplingShell = {};
}  // namespace

void VideoSamplingSetShell(const VideoSamplingShell& shell)
{
    gVideoSamplingShell = shell;
}

// Overwrites the record without releasing anything, so one in use goes through
// VideoSamplingRelease first.
void VideoSamplingInit(VideoSampling* sampling)
{
    *sampling = VideoSampling{};
    if (gVideoSamplingShell.createCache)
        sampling->cvTextureCache = gVideoSamplingShell.createCache();
}

void VideoSamplingRelease(VideoSampling* sampling)
{
    if (sampling->cvImageBuffer)
        sampling->cvImageBuffer->Release();
    if (sampling->cvTextureCacheTexture)
        sampling->cvTextureCacheTexture->Release();
    if (sampling->cvTextureCache)
        sampling->cvTextureCache->Release();
    *sampling = VideoSampling{};
}

intptr_t VideoSamplingSample(VideoSampling* sampling, VideoTexture::PixelBuffer* frame, int* width, int* height)
{
    // The old reference goes before the new one is taken: if the same frame comes twice, the
    // caller's own reference must keep it alive in between.
    if (sampling->cvImageBuffer)
        sampling->cvImageBuffer->Release();
    sampling->cvImageBuffer = frame;
    if (frame)
        frame->Retain();
    const int w = frame ? static_cast<int>(frame->Width()) : 0;
    const int h = frame ? static_cast<int>(frame->Height()) : 0;
    *width = w;
    *height = h;

    const VideoSamplingShell& shell = gVideoSamplingShell;
    if (sampling->cvTextureCacheTexture)
    {
        // Release, flush, then create: this order lets TextureCache::Flush keep the old storage
        // for the next texture.
        sampling->cvTextureCacheTexture->Release();
        sampling->cvTextureCacheTexture = nullptr;
        if (shell.flushCache)
            shell.flushCache(sampling->cvTextureCache);
    }
    if (frame && sampling->cvTextureCache && shell.textureFromImage)
        sampling->cvTextureCacheTexture = shell.textureFromImage(sampling->cvTextureCache, frame, w, h);
    const intptr_t handle = sampling->cvTextureCacheTexture && shell.textureHandle
                                ? shell.textureHandle(sampling->cvTextureCacheTexture)
                                : 0;

    if (handle != 0 && shell.usesGLES && shell.usesGLES())
    {
        auto check = [](int line)
        {
            if (gVideoSamplingShell.checkGLError)
                gVideoSamplingShell.checkGLError("VideoSampling", line);
        };
        const GLuint name = static_cast<GLuint>(handle);
        glBindTexture(GL_TEXTURE_2D, name);
        check(__LINE__);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        check(__LINE__);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        check(__LINE__);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        check(__LINE__);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        check(__LINE__);
        // Leaves no 2D texture bound; the earlier binding is not restored.
        glBindTexture(GL_TEXTURE_2D, 0);
        check(__LINE__);
    }
    return handle;
}

intptr_t VideoSamplingLastTexture(VideoSampling* sampling)
{
    // Gives 0 after a null frame too, since sampling one drops the texture.
    if (!sampling->cvTextureCacheTexture || !gVideoSamplingShell.textureHandle)
        return 0;
    return gVideoSamplingShell.textureHandle(sampling->cvTextureCacheTexture);
}
