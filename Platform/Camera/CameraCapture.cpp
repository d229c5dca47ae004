#include "Platform/Camera/CameraCapture.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Platform/Camera/CameraCaptureController.h"
#include "Platform/Camera/CameraCaptureTesting.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
VantuCameraFrameCallback g_FrameCallback = nullptr;
int (*g_OrientationSource)() = nullptr;

// Widths of the presets the controller tries, in order.
const int kPresetWidths[] = {352, 640, 1280, 1920};

CameraCaptureController* AsController(void* capture)
{
    return static_cast<CameraCaptureController*>(capture);
}
}  // namespace

CameraCaptureController::~CameraCaptureController()
{
    if (_captureSession)
        stop();
}

bool CameraCaptureController::initCapture(std::shared_ptr<CameraKit::CaptureDevice> device, int width, int height,
                                          float fps)
{
    if (VantuGetAVCaptureAuthorization(CameraKit::kMediaVideo) == CameraKit::kAuthorizationDenied)
        return false;

    _captureDevice = std::move(device);
    if (_captureDevice)
        _captureInput = std::make_unique<CameraKit::CaptureDeviceInput>(_captureDevice);
    _captureOutput = std::make_unique<CameraKit::CaptureVideoDataOutput>();
    if (!_captureInput || !_captureOutput)
        return false;

    _captureOutput->SetAlwaysDiscardsLateVideoFrames(true);

    if (_captureDevice->LockForConfiguration())
    {
        if (const CameraKit::FrameRateRange* range = pickFrameRateRange(fps))
        {
            if (_captureDevice->answersActiveMinFrameDuration)
                _captureDevice->activeMinFrameDuration = range->minFrameDuration;
            if (_captureDevice->answersActiveMaxFrameDuration)
                _captureDevice->activeMaxFrameDuration = range->maxFrameDuration;
        }
        else
        {
            CameraKit::Time duration;
            duration.value = 1;
            duration.timescale = fps >= 1.0f && fps < 2147483648.0f ? int32_t(fps) : 0;
            _captureOutput->minFrameDuration = duration;
        }
        _captureDevice->UnlockForConfiguration();
    }

    _captureOutput->SetSampleBufferDelegate(this);
    _captureOutput->videoPixelFormat = VideoTexture::kPixelFormatBGRA;

    _captureSession = std::make_unique<CameraKit::CaptureSession>();
    _captureSession->AddInput(_captureInput.get());
    _captureSession->AddOutput(_captureOutput.get());
    _captureSession->SetSessionPreset(pickPresetFromWidth(width, height));

    VideoSamplingInit(&_cmVideoSampling);
    _width = _height = 0;
    return true;
}

void CameraCaptureController::CaptureOutputDidOutputFrame(VideoTexture::PixelBuffer* frame)
{
    // A frame queued before a pause arrives after it: frames count only
    // while the session runs.
    if (!_captureSession || !_captureSession->IsRunning())
        return;
    int width = 0, height = 0;
    const intptr_t texture = VideoSamplingSample(&_cmVideoSampling, frame, &width, &height);
    _width = uint64_t(width);
    _height = uint64_t(height);
    if (g_FrameCallback != nullptr)
        g_FrameCallback(texture, _userData);
}

void CameraCaptureController::start()
{
    if (_captureSession)
        _captureSession->StartRunning();
}

void CameraCaptureController::pause()
{
    if (_captureSession)
        _captureSession->StopRunning();
}

void CameraCaptureController::stop()
{
    if (_captureSession)
    {
        // Joins the capture thread: nothing writes the output afterwards.
        _captureSession->StopRunning();
        _captureSession->RemoveInput(_captureInput.get());
        _captureSession->RemoveOutput(_captureOutput.get());
    }
    if (_captureOutput)
        _captureOutput->SetSampleBufferDelegate(nullptr);
    _captureDevice.reset();
    _captureInput.reset();
    _captureOutput.reset();
    _captureSession.reset();
    VideoSamplingRelease(&_cmVideoSampling);
}

CameraKit::SessionPreset CameraCaptureController::pickPresetFromWidth(int width, int)
{
    // In 64 bits: a script may ask for any width.
    int64_t bestWidth = -10000;
    int choice = -1;
    for (int i = 0; i < CameraKit::kPreset1920x1080 + 1; ++i)
    {
        if (std::llabs(int64_t(width) - kPresetWidths[i]) >= std::llabs(int64_t(width) - bestWidth))
            continue;
        if (_captureSession->CanSetSessionPreset(CameraKit::SessionPreset(i)))
        {
            bestWidth = kPresetWidths[i];
            choice = i;
        }
    }
    if (choice < 0)
    {
        // The offer is the device's data, not a programming error: the
        // largest size serves.
        ErrorString("Cannot pick capture preset");
        return CameraKit::kPresetHigh;
    }
    return CameraKit::SessionPreset(choice);
}

const CameraKit::FrameRateRange* CameraCaptureController::pickFrameRateRange(float fps)
{
    if (!_captureDevice || !_captureDevice->hasActiveFormat)
        return nullptr;
    const CameraKit::FrameRateRange* best = nullptr;
    float bestDistance = 0.0f;
    for (const CameraKit::FrameRateRange& range : _captureDevice->frameRateRanges)
    {
        float clamped = fps;
        if (clamped > range.maxFrameRate)
            clamped = range.maxFrameRate;
        if (clamped < range.minFrameRate)
            clamped = range.minFrameRate;
        const float distance = std::fabs(fps - clamped);
        if (best == nullptr || distance < bestDistance)
        {
            best = &range;
            bestDistance = distance;
        }
    }
    if (best == nullptr)
        ErrorString("Cannot pick frame rate range");
    return best;
}

void VantuCameraCaptureEnumerateDevices(void* userData, VantuCameraDeviceCallback callback)
{
    if (callback == nullptr)
        return;
    for (const std::shared_ptr<CameraKit::CaptureDevice>& device : CameraKit::VideoCaptureDevices())
        callback(userData, device->name.c_str(), device->position == CameraKit::kPositionFront);
}

void* VantuCameraCaptureInit(int deviceIndex, int width, int height, int frameRate, void* userData)
{
    std::vector<std::shared_ptr<CameraKit::CaptureDevice>> devices = CameraKit::VideoCaptureDevices();
    if (deviceIndex < 0 || size_t(deviceIndex) >= devices.size())
        return nullptr;
    CameraCaptureController* controller = VANTU_NEW(CameraCaptureController, kMemWebCam);
    if (!controller->initCapture(devices[size_t(deviceIndex)], width, height, float(frameRate)))
    {
        VANTU_DELETE(controller, kMemWebCam);
        return nullptr;
    }
    controller->_userData = userData;
    return controller;
}

void VantuCameraCaptureStart(void* capture)
{
    if (CameraCaptureController* controller = AsController(capture))
        controller->start();
}

void VantuCameraCapturePause(void* capture)
{
    if (CameraCaptureController* controller = AsController(capture))
        controller->pause();
}

void VantuCameraCaptureStop(void* capture)
{
    CameraCaptureController* controller = AsController(capture);
    if (controller == nullptr)
        return;
    controller->stop();
    VANTU_DELETE(controller, kMemWebCam);
}

void VantuCameraCaptureGetSize(void* capture, uint32_t* width, uint32_t* height)
{
    const CameraCaptureController* controller = AsController(capture);
    if (width != nullptr)
        *width = controller != nullptr ? uint32_t(controller->_width) : 0;
    if (height != nullptr)
        *height = controller != nullptr ? uint32_t(controller->_height) : 0;
}

void VantuCameraCaptureReadToMemory(void* capture, void* pixels, int width, int height)
{
    CameraCaptureController* controller = AsController(capture);
    if (controller == nullptr || pixels == nullptr)
        return;
    if (width <= 0 || height <= 0 || uint64_t(width) != controller->_width || uint64_t(height) != controller->_height)
    {
        // A larger copy would overrun the caller's buffer, a smaller one
        // would hand over part of a picture: nothing is copied.
        if (!controller->_sizeMismatchReported)
            ErrorString(Format("Cannot copy the camera frame at %d x %d: the frame is %llu x %llu.", width, height,
                               (unsigned long long)controller->_width, (unsigned long long)controller->_height));
        controller->_sizeMismatchReported = true;
        return;
    }
    VideoTexture::PixelBuffer* frame = controller->_cmVideoSampling.cvImageBuffer;
    if (frame == nullptr || frame->Lock(VideoTexture::kLockReadOnly) != VideoTexture::kResultSuccess)
        return;
    const uint8_t* source = frame->BaseAddress();
    const size_t rowBytes = size_t(width) * 4;
    const size_t bytesPerRow = frame->BytesPerRow();
    // The frame must hold every row the copy reads.
    if (source != nullptr && frame->Width() >= uint32_t(width) && frame->Height() >= uint32_t(height) &&
        bytesPerRow >= rowBytes && frame->DataSize() >= bytesPerRow * size_t(height - 1) + rowBytes)
    {
        uint8_t* out = static_cast<uint8_t*>(pixels);
        for (int row = 0; row < height; ++row)
            std::memcpy(out + size_t(row) * rowBytes, source + size_t(height - 1 - row) * bytesPerRow, rowBytes);
        ++controller->_readCount;
    }
    frame->Unlock(VideoTexture::kLockReadOnly);
}

int VantuCameraCaptureVideoRotationDeg(void* capture)
{
    const CameraCaptureController* controller = AsController(capture);
    if (controller == nullptr)
        return 0;
    const bool front =
        controller->captureDevice() != nullptr && controller->captureDevice()->position == CameraKit::kPositionFront;
    switch (g_OrientationSource != nullptr ? g_OrientationSource() : 0)
    {
        case 1:
            return 90;
        case 2:
            return 270;
        case 3:
            return front ? 180 : 0;
        case 4:
            return front ? 0 : 180;
        default:
            return 0;
    }
}

bool VantuCameraCaptureIsVerticallyMirrored(void* capture)
{
    const CameraCaptureController* controller = AsController(capture);
    const VideoTexture::CacheTexture* texture =
        controller != nullptr ? controller->_cmVideoSampling.cvTextureCacheTexture : nullptr;
    return texture != nullptr && texture->IsFlipped();
}

void VantuCameraCaptureSetFrameCallback(VantuCameraFrameCallback callback)
{
    g_FrameCallback = callback;
}

void VantuCameraCaptureSetOrientationSource(int (*source)())
{
    g_OrientationSource = source;
}

void VantuCameraCaptureSetLargestFrameSide(int side)
{
    CameraKit::SetLargestFrameSide(side > 0 ? uint32_t(side) : 0);
}

int VantuGetAVCaptureAuthorization(int mediaKind)
{
    return int(CameraKit::GetAuthorizationStatus(mediaKind));
}

void VantuSetAVCaptureAuthorization(int mediaKind, int status)
{
    const CameraKit::AuthorizationStatus answer = status == 0   ? CameraKit::kAuthorizationNotDetermined
                                                  : status == 1 ? CameraKit::kAuthorizationAuthorized
                                                                : CameraKit::kAuthorizationDenied;
    CameraKit::SetAuthorizationStatus(mediaKind, answer);
}

int VantuCameraTesting_ReadCount(void* capture)
{
    return capture != nullptr ? AsController(capture)->_readCount : 0;
}

void VantuCameraTesting_SetFrameSize(void* capture, uint32_t width, uint32_t height)
{
    CameraCaptureController* controller = AsController(capture);
    if (controller != nullptr && controller->captureDevice() != nullptr)
        controller->captureDevice()->scriptedFrameSize = {width, height};
}
