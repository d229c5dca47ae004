/*
 * Installs a video sampling shell built on an in-memory Metal kit device, and undoes the global
 * settings that camera tests change. An instance must outlive the captures that use it, and
 * because the device is shared by the class, one instance should live at a time.
 */
#pragma once

#include "Platform/Camera/CameraCapture.h"
#include "Platform/Camera/CameraCaptureTesting.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Metal/MetalKit.h"
#include "Platform/VideoTexture/VideoSampling.h"

// What a camera test needs below the app shell: the video sampling record
// over a GPU-kit cache (textures in memory, no graphics context), the
// scripted camera, and the kit's settings put back afterwards.
class ScopedCameraTestShell
{
public:
    ScopedCameraTestShell()
    {
        // Made before the shell is installed, because createCache reads it.
        s_Device = MetalKit::NewDevice("camera tests");
        VideoSamplingShell shell = {};
        shell.createCache = []() -> VideoTexture::TextureCache*
        {
            VideoTexture::TextureCache* cache = nullptr;
            VideoTexture::TextureCache::CreateMetal(s_Device.Get(), &cache);
            return cache;
        };
        shell.flushCache = [](VideoTexture::TextureCache* cache) { cache->Flush(); };
        shell.textureFromImage = [](VideoTexture::TextureCache* cache, VideoTexture::PixelBuffer* image, int width,
                                    int height) -> VideoTexture::CacheTexture*
        {
            VideoTexture::CacheTexture* texture = nullptr;
            cache->CreateTextureFromImage(image, uint32_t(width), uint32_t(height), &texture);
            return texture;
        };
        shell.textureHandle = [](VideoTexture::CacheTexture* texture)
        { return reinterpret_cast<intptr_t>(texture->MetalTexture()); };
        shell.usesGLES = []() { return false; };
        VideoSamplingSetShell(shell);
    }
    ~ScopedCameraTestShell()
    {
        // Runs leftover work first, while the shell and its device are still there to serve it.
        Foundation::RunMainQueue();
        VantuCameraTesting_SetStreaming(false);
        // Minus one ends the scripting; 0 would leave an empty list in force.
        VantuCameraTesting_SetSyntheticCameras(nullptr, -1);
        VantuSetAVCaptureAuthorization(1, 1);
        VantuSetAVCaptureAuthorization(2, 1);
        VantuCameraCaptureSetOrientationSource(nullptr);
        VantuCameraCaptureSetLargestFrameSide(16384);
        VideoSamplingSetShell(VideoSamplingShell{});
        // Released after the shell is cleared, so no installed function can reach a missing
        // device.
        s_Device.Reset();
    }
    ScopedCameraTestShell(const ScopedCameraTestShell&) = delete;
    ScopedCameraTestShell& operator=(const ScopedCameraTestShell&) = delete;

private:
    // Static because the shell's entries are lambdas without captures.
    static inline MetalKit::Ref<MetalKit::Device> s_Device;
};
