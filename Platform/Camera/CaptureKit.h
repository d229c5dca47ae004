#pragma once

// The capture kit behind the camera capture controller: devices with their
// position, the frame sizes they offer and the active format's frame-rate
// ranges; a session of one input and one output with a preset; and an
// output that hands BGRA frames to its delegate on the main queue, keeping
// only the newest frame while one waits. A device's frames come from V4L2
// (a video node that opens) or from the scripted source of
// CameraCaptureTesting.h.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Threads/Mutex.h"

namespace VideoTexture
{
class PixelBuffer;
}

namespace CameraKit
{
enum DevicePosition : int
{
    kPositionUnspecified = 0,
    kPositionBack = 1,
    kPositionFront = 2,
};

// A time as a fraction of seconds: value / timescale; a zero timescale is
// no time at all.
struct Time
{
    int64_t value = 0;
    int32_t timescale = 0;
    bool IsValid() const { return timescale > 0 && value > 0; }
    double Seconds() const { return IsValid() ? double(value) / double(timescale) : 0.0; }
};

struct FrameSize
{
    uint32_t width = 0;
    uint32_t height = 0;
};

struct FrameRateRange
{
    float minFrameRate = 0;
    float maxFrameRate = 0;
    // The shortest frame (at the highest rate) and the longest.
    Time minFrameDuration;
    Time maxFrameDuration;
};

// Session presets by width, in the order the controller tries them; High is
// the largest size the device offers.
enum SessionPreset : int
{
    kPreset352x288 = 0,
    kPreset640x480,
    kPreset1280x720,
    kPreset1920x1080,
    kPresetHigh,
    kPresetCount
};
FrameSize PresetSize(SessionPreset preset);

// Authorisation of a media kind: video 1, audio 2. A desktop asks no one,
// so both start authorised; the answer is a kit setting.
enum AuthorizationStatus : int
{
    kAuthorizationNotDetermined = 0,
    kAuthorizationAuthorized = 1,
    kAuthorizationDenied = 2,
};
enum MediaKind : int
{
    kMediaVideo = 1,
    kMediaAudio = 2,
};
void SetAuthorizationStatus(int mediaKind, AuthorizationStatus status);
// kAuthorizationDenied for a kind other than video and audio.
AuthorizationStatus GetAuthorizationStatus(int mediaKind);

// The largest frame side a texture takes; frames beyond it, of a zero side,
// or whose bytes overflow are dropped with one error line. The shell sets it
// from the device once graphics are up.
void SetLargestFrameSide(uint32_t side);
uint32_t LargestFrameSide();
// A pixel buffer for a frame of that size, or null (after the error line)
// when no texture can take it.
VideoTexture::PixelBuffer* MakeFrameBuffer(uint32_t width, uint32_t height);

class CaptureDevice
{
public:
    std::string name;
    DevicePosition position = kPositionUnspecified;
    // The frame sizes the device offers, in its order.
    std::vector<FrameSize> sizes;
    // Whether the device can tell its active format, and that format's
    // frame-rate ranges in its order.
    bool hasActiveFormat = true;
    std::vector<FrameRateRange> frameRateRanges;
    // Whether the device answers the active frame duration getters (a
    // device that does not keeps the durations it chooses itself).
    bool answersActiveMinFrameDuration = true;
    bool answersActiveMaxFrameDuration = true;
    // Set while locked for configuration.
    Time activeMinFrameDuration;
    Time activeMaxFrameDuration;
    // Where frames come from: the video node, or the scripted camera's index.
    std::string nodePath;
    int scriptedIndex = -1;
    // A scripted camera's frames have this size when it is set, whatever the
    // preset (a camera that changes its mode, or claims a size no texture
    // takes).
    FrameSize scriptedFrameSize;

    bool LockForConfiguration();
    void UnlockForConfiguration();
    bool IsLockedForConfiguration() const { return m_Locked; }
    bool OffersSize(FrameSize size) const;

private:
    bool m_Locked = false;
};

// Every video capture device, in the kit's order: the scripted cameras while
// a script is set, else the video nodes that open and capture YUYV.
std::vector<std::shared_ptr<CaptureDevice>> VideoCaptureDevices();

class CaptureDeviceInput
{
public:
    explicit CaptureDeviceInput(std::shared_ptr<CaptureDevice> device) : m_Device(std::move(device)) {}
    CaptureDevice* Device() const { return m_Device.get(); }

private:
    std::shared_ptr<CaptureDevice> m_Device;
};

// Receives frames on the main thread.
class CaptureOutputDelegate
{
public:
    virtual void CaptureOutputDidOutputFrame(VideoTexture::PixelBuffer* frame) = 0;

protected:
    ~CaptureOutputDelegate() = default;
};

// The frame an output holds for the main queue. A capture thread writes it
// under its lock; the main queue takes it.
struct FrameSlot
{
    Mutex lock;
    std::vector<VideoTexture::PixelBuffer*> frames;
    bool delivery = false;
    bool discardsLateFrames = true;
    CaptureOutputDelegate* delegate = nullptr;
    uint64_t dropped = 0;
};

class CaptureVideoDataOutput
{
public:
    CaptureVideoDataOutput();
    ~CaptureVideoDataOutput();
    CaptureVideoDataOutput(const CaptureVideoDataOutput&) = delete;
    CaptureVideoDataOutput& operator=(const CaptureVideoDataOutput&) = delete;

    // With the flag (the default) a frame still waiting for the main queue
    // is replaced by a newer one; without it every frame is delivered.
    void SetAlwaysDiscardsLateVideoFrames(bool discard);
    bool AlwaysDiscardsLateVideoFrames() const;
    // The shortest time between frames; no time leaves the device's rate.
    Time minFrameDuration;
    // The only pixel format: 'BGRA'.
    uint32_t videoPixelFormat;
    // Frames go to the delegate on the main queue; null stops delivery (a
    // frame still queued is then let go).
    void SetSampleBufferDelegate(CaptureOutputDelegate* delegate);
    // Any thread: hands the output one reference to the frame.
    void Submit(VideoTexture::PixelBuffer* frame);
    // Frames replaced before the main queue took them.
    uint64_t DroppedFrames() const;

private:
    std::shared_ptr<FrameSlot> m_Slot;
};

class CaptureSource;

class CaptureSession
{
public:
    CaptureSession();
    ~CaptureSession();
    CaptureSession(const CaptureSession&) = delete;
    CaptureSession& operator=(const CaptureSession&) = delete;

    bool CanAddInput(const CaptureDeviceInput* input) const;
    void AddInput(CaptureDeviceInput* input);
    void RemoveInput(CaptureDeviceInput* input);
    bool CanAddOutput(const CaptureVideoDataOutput* output) const;
    void AddOutput(CaptureVideoDataOutput* output);
    void RemoveOutput(CaptureVideoDataOutput* output);
    CaptureDeviceInput* Input() const { return m_Input; }
    CaptureVideoDataOutput* Output() const { return m_Output; }

    // A preset can be set when the input's device offers its size (High:
    // when it offers any size).
    bool CanSetSessionPreset(SessionPreset preset) const;
    void SetSessionPreset(SessionPreset preset);
    SessionPreset Preset() const { return m_Preset; }
    // The frame size the preset stands for on the input's device.
    FrameSize PresetFrameSize() const;

    // Starts the source at the preset's size and the configured rate (the
    // device's minimum frame duration, else the output's); stopping joins
    // the source's capture thread, so no frame is written after it returns.
    void StartRunning();
    void StopRunning();
    bool IsRunning() const { return m_Running; }

private:
    CaptureDeviceInput* m_Input = nullptr;
    CaptureVideoDataOutput* m_Output = nullptr;
    SessionPreset m_Preset = kPresetHigh;
    bool m_Running = false;
    std::unique_ptr<CaptureSource> m_Source;
};

// Where a running session's frames come from.
class CaptureSource
{
public:
    virtual ~CaptureSource() = default;
    // False when the stream cannot start; frames then never come.
    virtual bool Start(const CaptureDevice& device, FrameSize size, Time frameDuration,
                       CaptureVideoDataOutput* output) = 0;
    // Returns once no frame can be submitted any more.
    virtual void Stop() = 0;
};
std::unique_ptr<CaptureSource> MakeV4L2Source();
std::unique_ptr<CaptureSource> MakeScriptedSource();

// YUYV (Y0 U Y1 V for two pixels) rows to BGRA rows, BT.601 studio range.
void ConvertYUYVToBGRA(const uint8_t* source, size_t sourceBytesPerRow, uint32_t width, uint32_t height,
                       uint8_t* destination, size_t destinationBytesPerRow);
}  // namespace CameraKit
