#pragma once

// The record that turns decoded or captured frames into engine textures
// through a video texture cache; the video player and the camera capture
// share it. The kit sits below the app shell, so the shell hands it the
// functions that make, flush and name cache textures for the selected
// rendering API (VideoSamplingSetShell) before any record is made.

#include <cstdint>

#include "Platform/VideoTexture/VideoTextureCache.h"

struct VideoSampling
{
    VideoTexture::TextureCache* cvTextureCache;
    VideoTexture::CacheTexture* cvTextureCacheTexture;
    VideoTexture::PixelBuffer* cvImageBuffer;
};

struct VideoSamplingShell
{
    VideoTexture::TextureCache* (*createCache)();
    void (*flushCache)(VideoTexture::TextureCache* cache);
    VideoTexture::CacheTexture* (*textureFromImage)(VideoTexture::TextureCache* cache, VideoTexture::PixelBuffer* image,
                                                    int width, int height);
    intptr_t (*textureHandle)(VideoTexture::CacheTexture* texture);
    // True when the selected API is OpenGL ES.
    bool (*usesGLES)();
    // Reports a pending GL error, naming the source.
    void (*checkGLError)(const char* source, int line);
};

void VideoSamplingSetShell(const VideoSamplingShell& shell);

void VideoSamplingInit(VideoSampling* sampling);
void VideoSamplingRelease(VideoSampling* sampling);
// Takes the frame (one more reference), makes its texture and returns the
// texture's handle (0 when none could be made); the frame's size is written
// through width and height.
intptr_t VideoSamplingSample(VideoSampling* sampling, VideoTexture::PixelBuffer* frame, int* width, int* height);
intptr_t VideoSamplingLastTexture(VideoSampling* sampling);
