/*
 * Feeds a texture from a camera. Play opens the capture when none is open and starts it; the kit
 * then reports frames to WebCamTextureOnCaptureFrame, which marks the shared WebCamCapture record
 * and points the engine texture at the frame's native texture. UpdateVideoTexture turns that mark
 * into the video size and the updated flag, while GetImageBuffer copies pixels to memory on
 * request. The record links both sides, so it has to live from StartCapture until ReleaseCapture
 * has detached the texture and stopped the kit.
 */
#include "Runtime/Audio/WebCamTexture.h"

#include <climits>
#include <cmath>

#include "Platform/Camera/CameraCapture.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
const char kSource[] = "Runtime/Audio/WebCamTexture";

// Names are made unique because FindDevice looks a device up by name and returns the first match.
// Three devices all reported as Cam are listed as Cam, Cam 1 and Cam 1 2.
void AddDevice(void* userData, const char* name, bool frontFacing)
{
    WebCamDeviceList& devices = *static_cast<WebCamDeviceList*>(userData);
    std::string text = name != nullptr ? name : "";
    // Each retry appends its number, so the suffixes accumulate.
    for (int retry = 1;; ++retry)
    {
        bool taken = false;
        for (const WebCamDevice& device : devices)
            taken = taken || device.name == text;
        if (!taken)
            break;
        text += Format(" %d", retry);
    }
    WebCamDevice device;
    device.name = text;
    device.isFrontFacing = frontFacing;
    devices.push_back(device);
}
}  // namespace

WebCamTexture::WebCamTexture(MemLabelIdentifier label, ObjectCreationMode mode) : BaseWebCamTexture(label, mode) {}

WebCamTexture::~WebCamTexture()
{
    ReleaseCapture();
    FreePixelBuffer();
}

// The sizes are cleared with the pointer, so after a failed allocation GetImageBuffer finds no
// buffer and tries again on its next call.
void WebCamTexture::FreePixelBuffer()
{
    if (m_ImageBuffer != nullptr)
        FreeWithLabel(m_ImageBuffer, kMemTexture);
    m_ImageBuffer = nullptr;
    m_PixelBufferWidth = m_PixelBufferHeight = 0;
}

void WebCamTexture::GetDevices(WebCamDeviceList& devices)
{
    devices.clear();
    VantuCameraCaptureEnumerateDevices(&devices, &AddDevice);
}

int WebCamTexture::FindDevice(const std::string& name)
{
    // Enumerates afresh on each call, so the result is a position in the kit's present order, the
    // same number StartCapture passes to the kit. An empty name selects device 0.
    WebCamDeviceList devices;
    GetDevices(devices);
    if (!name.empty())
    {
        for (size_t i = 0; i < devices.size(); ++i)
            if (devices[i].name == name)
                return int(i);
        LogMessage("Cannot find webcam device " + name + ".", 0, kSource, __LINE__, kLogModeError, GetInstanceID());
        return -1;
    }
    if (!devices.empty())
        return 0;
    LogMessage(
        "No available webcams are found. Either there is no webcam connected, or they are all in use by "
        "other applications (like video-call applications).",
        0, kSource, __LINE__, kLogModeError, GetInstanceID());
    return -1;
}

void WebCamTexture::StartCapture()
{
    m_UsesImageBuffer = false;
    const int index = FindDevice(m_DeviceName);
    if (index < 0)
        return;
    m_Capture = VANTU_NEW(WebCamCapture, kMemWebCam);
    // The id and the callback are both in place before the init call, because the frame callback
    // reads textureID from the record as soon as a frame comes in.
    m_Capture->textureID = GetTextureID();
    VantuCameraCaptureSetFrameCallback(&WebCamTextureOnCaptureFrame);
    // The frame rate is cut to a whole number: a request for 29.97 asks for 29. The record goes
    // along as the callback's user data.
    m_Capture->handle =
        VantuCameraCaptureInit(index, m_RequestedWidth, m_RequestedHeight, int(m_RequestedFPS), m_Capture);
    m_CaptureCreated = m_Capture->handle != nullptr;
    // Stop frees the record and nulls m_Capture, so a failed start leaves nothing behind and the
    // next Play opens the device again.
    if (!m_CaptureCreated)
        Stop();
    // On Metal the id must name a texture before the first camera frame.
    GfxDevice* device = GetRealGfxDevice();
    if (m_CaptureCreated && device != nullptr && device->GetRenderer() == kGfxRendererMetal)
        BindMetalPlaceholderTexture(GetTextureID());
}

void WebCamTextureOnCaptureFrame(intptr_t nativeTexture, void* capture)
{
    WebCamCapture* record = static_cast<WebCamCapture*>(capture);
    if (record == nullptr)
        return;
    record->nativeTexture = nativeTexture;
    record->newFrame = 1;
    // Marks the copy in memory as stale; the pixels themselves are fetched only if GetImageBuffer
    // is called.
    record->pixelsCurrent = 0;
    GfxDevice* device = IsGfxDevicePresent() ? GetGfxDevice() : nullptr;
    if (device != nullptr && nativeTexture != 0)
        device->RegisterNativeTexture(record->textureID, nativeTexture);
}

// Sizes must fit an int, since they are cast to int later, and so must the byte count at four
// bytes a pixel. 1920 x 1080 needs 8294400 bytes and passes; 32768 x 16384 needs 2147483648, one
// more than INT_MAX, and is refused. Testing each side first also keeps the 64-bit product from
// wrapping.
bool WebCamTexture::IsUsableFrameSize(uint32_t width, uint32_t height)
{
    // The size comes from the device: checked before any buffer is sized.
    if (width == 0 || height == 0 || width > uint32_t(INT_MAX) || height > uint32_t(INT_MAX) ||
        uint64_t(width) * uint64_t(height) * 4u > uint64_t(INT_MAX))
    {
        LogMessage(Format("The webcam's frame size %u x %u cannot be held by a texture.", width, height), 0, kSource,
                   __LINE__, kLogModeError, GetInstanceID());
        return false;
    }
    return true;
}

void WebCamTexture::UpdateVideoTexture()
{
    if (m_Capture == nullptr || m_Capture->handle == nullptr || m_Capture->newFrame == 0)
        return;
    uint32_t width = 0, height = 0;
    VantuCameraCaptureGetSize(m_Capture->handle, &width, &height);
    // Cleared before the size check, so a frame of unusable size is reported once here and not
    // again on each update until the next frame.
    m_Capture->newFrame = 0;
    if (!IsUsableFrameSize(width, height))
        return;
    m_VideoWidth = int(width);
    m_VideoHeight = int(height);
    if (m_PaddedWidth == 0 || m_PaddedHeight == 0 || m_TextureWidth != m_VideoWidth || m_TextureHeight != m_VideoHeight)
    {
        m_TextureWidth = m_PaddedWidth = m_VideoWidth;
        m_TextureHeight = m_PaddedHeight = m_VideoHeight;
        SetTexelSize(1.0f, 1.0f);
    }
    m_UpdatedThisFrame = true;
}

void WebCamTexture::Play()
{
    // An open capture, paused or running, is started again on its existing handle; the device is
    // not looked up or opened a second time.
    if (m_Capture != nullptr && m_Capture->handle != nullptr)
        VantuCameraCaptureStart(m_Capture->handle);
    else
    {
        StartCapture();
        // StartCapture may have failed and left m_Capture null, so the flag is tested before the
        // handle is read.
        if (m_CaptureCreated)
            VantuCameraCaptureStart(m_Capture->handle);
    }
    m_IsPlaying = true;
}

void WebCamTexture::Pause()
{
    // The handle stays open, which lets Play resume without a new StartCapture.
    if (m_CaptureCreated)
        VantuCameraCapturePause(m_Capture->handle);
    m_IsPlaying = false;
}

void WebCamTexture::Stop()
{
    ReleaseCapture();
    FreePixelBuffer();
    m_IsPlaying = false;
}

void WebCamTexture::ReleaseCapture()
{
    if (m_Capture == nullptr)
        return;
    // The texture the id names belongs to the kit's cache, which the stop
    // releases: the id lets go of it first.
    GfxDevice* device = IsGfxDevicePresent() ? GetGfxDevice() : nullptr;
    if (device != nullptr && m_Capture->nativeTexture != 0)
        device->UnregisterNativeTexture(m_Capture->textureID);
    // Stopping joins the kit's capture thread: no frame reaches the record
    // once it is freed.
    if (m_Capture->handle != nullptr)
        VantuCameraCaptureStop(m_Capture->handle);
    // Clearing the pointer and the flag with the record makes a repeated call return at once, as
    // when the destructor runs after Stop, and keeps Pause from touching the freed record.
    VANTU_DELETE(m_Capture, kMemWebCam);
    m_Capture = nullptr;
    m_CaptureCreated = false;
}

uint32_t* WebCamTexture::GetImageBuffer()
{
    // With no open capture there is nothing to read, so the caller gets whatever buffer is left;
    // after Stop that is null.
    if (m_Capture == nullptr || m_Capture->handle == nullptr)
        return m_ImageBuffer;
    if (m_Capture->pixelsCurrent != 0)
        return m_ImageBuffer;
    uint32_t width = 0, height = 0;
    VantuCameraCaptureGetSize(m_Capture->handle, &width, &height);
    if (!IsUsableFrameSize(width, height))
        return nullptr;
    // The buffer is sized for the frame it then receives, never smaller.
    if (m_ImageBuffer == nullptr || m_PixelBufferWidth != width || m_PixelBufferHeight != height)
    {
        m_TextureWidth = m_PaddedWidth = int(width);
        m_TextureHeight = m_PaddedHeight = int(height);
        // A change of frame size frees the old buffer, so a pointer returned by an earlier call
        // must not be kept across frames.
        FreePixelBuffer();
        m_ImageBuffer = static_cast<uint32_t*>(AllocateWithLabel(
            size_t(width) * height * 4, 16, kMemTexture, kAllocateOptionReturnNullIfOutOfMemory, kSource, __LINE__));
        if (m_ImageBuffer == nullptr)
            return nullptr;
        m_PixelBufferWidth = width;
        m_PixelBufferHeight = height;
    }
    VantuCameraCaptureReadToMemory(m_Capture->handle, m_ImageBuffer, int(width), int(height));
    // Set only after the copy; further calls return the same buffer until the next frame clears
    // it.
    m_Capture->pixelsCurrent = 1;
    return m_ImageBuffer;
}

int WebCamTexture::GetVideoRotationAngle()
{
    return m_Capture != nullptr && m_Capture->handle != nullptr ? VantuCameraCaptureVideoRotationDeg(m_Capture->handle)
                                                                : 0;
}

bool WebCamTexture::IsVideoVerticallyMirrored()
{
    return m_Capture != nullptr && m_Capture->handle != nullptr &&
           VantuCameraCaptureIsVerticallyMirrored(m_Capture->handle);
}

VANTU_IMPLEMENT_OBJECT_CLASS(WebCamTexture, "WebCamTexture")
