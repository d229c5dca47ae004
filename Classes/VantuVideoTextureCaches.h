#pragma once

// The shell's video texture caches: one set of functions over the two kinds
// of cache, picking the kind by the selected rendering API. The display
// surfaces back a target with them; the video player and the camera capture
// turn decoded or captured frames into textures through them:
//
//   VideoTexture::TextureCache* cache = VantuCreateVideoTextureCache();
//   VideoTexture::PixelBuffer* frame = VantuCreateVideoPixelBuffer(w, h);
//   frame->Lock(VideoTexture::kLockReadWrite); ...write BGRA rows...;
//   frame->Unlock(VideoTexture::kLockReadWrite);
//   VideoTexture::CacheTexture* texture = VantuVideoTextureFromImage(cache, frame, w, h);
//   intptr_t handle = VantuVideoTextureHandle(texture);  // GL name or kit texture
//
// Every object is released by its owner with Release(); a frame written
// again after its texture was made is uploaded again when the texture's
// handle is next asked for. Main thread (the graphics context's) only, but
// for a pixel buffer's own lock and bytes.

#include <cstdint>

#include "Platform/VideoTexture/VideoTextureCache.h"

namespace MetalKit
{
class Texture;
}

// The API the caches follow; the application controller selects it.
int VantuSelectedRenderingAPI();

VideoTexture::TextureCache* VantuCreateVideoTextureCache();
void VantuFlushVideoTextureCache(VideoTexture::TextureCache* cache);
VideoTexture::CacheTexture* VantuVideoTextureFromImage(VideoTexture::TextureCache* cache,
                                                       VideoTexture::PixelBuffer* image, int width, int height);
// Assert the API: a cache texture of the other kind is a programming error.
uint32_t GetGLTextureFromCVTextureCache(VideoTexture::CacheTexture* texture);
MetalKit::Texture* GetMetalTextureFromCVTextureCache(VideoTexture::CacheTexture* texture);
// The kit texture or the GL name, by the selected API.
intptr_t VantuVideoTextureHandle(VideoTexture::CacheTexture* texture);
// Null for 0 by 0, a side above the largest texture, or a size that overflows.
VideoTexture::PixelBuffer* VantuCreateVideoPixelBuffer(int width, int height);
// A pixel buffer of that size (stored through pixelBuffer, null on failure)
// and a render-target texture over it, whose buffer reads back what was
// drawn into it when locked.
VideoTexture::CacheTexture* VantuCreateVideoTarget(VideoTexture::TextureCache* cache, int width, int height,
                                                   VideoTexture::PixelBuffer** pixelBuffer);
bool VantuIsVideoTextureFlipped(VideoTexture::CacheTexture* texture);

// Hands the shell's cache functions and GL error check to the video
// sampling record of the texture cache kit; the controller calls it once
// graphics are up.
void VantuInstallVideoSampling();
