#pragma once

#include <cstdint>
#include <memory>

#include "Platform/Camera/CaptureKit.h"
#include "Platform/VideoTexture/VideoSampling.h"

// One opened camera: a session with one device input and one video data
// output whose frames arrive on the main queue, become textures through the
// video sampling record and go to the engine with the user pointer. Main
// thread only.
class CameraCaptureController final : public CameraKit::CaptureOutputDelegate
{
public:
    CameraCaptureController() = default;
    ~CameraCaptureController();
    CameraCaptureController(const CameraCaptureController&) = delete;
    CameraCaptureController& operator=(const CameraCaptureController&) = delete;

    bool initCapture(std::shared_ptr<CameraKit::CaptureDevice> device, int width, int height, float fps);
    void CaptureOutputDidOutputFrame(VideoTexture::PixelBuffer* frame) override;
    void start();
    void pause();
    void stop();
    CameraKit::SessionPreset pickPresetFromWidth(int width, int height);
    // Null when the device has no active format or it lists no range.
    const CameraKit::FrameRateRange* pickFrameRateRange(float fps);

    CameraKit::CaptureDevice* captureDevice() const { return _captureDevice.get(); }
    CameraKit::CaptureSession* captureSession() const { return _captureSession.get(); }
    CameraKit::CaptureDeviceInput* captureInput() const { return _captureInput.get(); }
    CameraKit::CaptureVideoDataOutput* captureOutput() const { return _captureOutput.get(); }

    VideoSampling _cmVideoSampling = {};
    void* _userData = nullptr;
    uint64_t _width = 0;
    uint64_t _height = 0;
    // A copy at a size other than the frame's is reported once.
    bool _sizeMismatchReported = false;
    int _readCount = 0;

private:
    std::shared_ptr<CameraKit::CaptureDevice> _captureDevice;
    std::unique_ptr<CameraKit::CaptureSession> _captureSession;
    std::unique_ptr<CameraKit::CaptureDeviceInput> _captureInput;
    std::unique_ptr<CameraKit::CaptureVideoDataOutput> _captureOutput;
};
