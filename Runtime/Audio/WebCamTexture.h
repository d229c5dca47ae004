#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Audio/BaseVideoTexture.h"
#include "Runtime/Containers/stl_allocator.h"

// What the camera kit and the texture share for one capture: the kit's
// controller, the texture of the newest frame and the engine texture that
// shows it.
struct WebCamCapture
{
    void* handle = nullptr;
    intptr_t nativeTexture = 0;
    TextureID textureID;
    uint8_t newFrame = 0;
    uint8_t pixelsCurrent = 0;
};

// The camera kit's frame entry, on the main thread for every frame: the
// handle becomes the capture's native texture and the engine texture shows
// it from now on.
void WebCamTextureOnCaptureFrame(intptr_t nativeTexture, void* capture);

// A capture device as scripts see it.
struct WebCamDevice
{
    std::string name;
    bool isFrontFacing = false;
};

// A device list, in the kit's order.
typedef std::vector<WebCamDevice, stl_allocator<WebCamDevice, kMemWebCam, 16>> WebCamDeviceList;

// The camera side of the video textures: what was asked of the device.
class BaseWebCamTexture : public BaseVideoTexture
{
public:
    BaseWebCamTexture(MemLabelIdentifier label, ObjectCreationMode mode) : BaseVideoTexture(label, mode) {}
    virtual bool IsCaptureCreated() const = 0;

    int m_RequestedWidth = 0;
    int m_RequestedHeight = 0;
    float m_RequestedFPS = 0.0f;
    std::string m_DeviceName;
};

// A texture fed by a camera: the capture starts at the first play, each new
// frame arrives as a texture of the kit's video texture cache that the
// engine texture's id then names, and the pixels are copied to memory only
// when asked, at most once a frame.
class WebCamTexture : public BaseWebCamTexture
{
    VANTU_DECLARE_OBJECT_CLASS(WebCamTexture, Texture, WebCamTexture)

public:
    WebCamTexture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~WebCamTexture() override;

    uint32_t* GetImageBuffer() override;
    void UpdateVideoTexture() override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    int GetVideoRotationAngle() override;
    bool IsVideoVerticallyMirrored() override;
    int GetBufferTextureFormat() const override { return 14; }
    bool IsCaptureCreated() const override { return m_CaptureCreated; }

    // The device's index in the list, or -1 with an error.
    int FindDevice(const std::string& name);
    static void GetDevices(WebCamDeviceList& devices);
    void StartCapture();
    void ReleaseCapture();
    WebCamCapture* GetCapture() const { return m_Capture; }

private:
    void FreePixelBuffer();
    // Whether a frame of this size may have a buffer and a texture.
    bool IsUsableFrameSize(uint32_t width, uint32_t height);

    bool m_CaptureCreated = false;
    WebCamCapture* m_Capture = nullptr;
    uint32_t m_PixelBufferWidth = 0;
    uint32_t m_PixelBufferHeight = 0;
};
