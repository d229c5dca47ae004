#pragma once

#include <cstdint>
#include <vector>

#include "Platform/Camera/CaptureKit.h"

// A scripted camera for tests and headless runs: named devices with their
// position, offered sizes and frame-rate ranges, whose frames are made on
// demand (or streamed from a capture thread of their own). While a script is
// set the kit lists only its devices.

struct VantuSyntheticCamera
{
    const char* name;
    bool frontFacing;
    // The size of every frame when not 0 x 0; otherwise frames follow the
    // session's preset.
    uint32_t width;
    uint32_t height;
    // The sizes offered; none given: 352x288, 640x480, 1280x720, 1920x1080.
    std::vector<CameraKit::FrameSize> sizes = {};
    // The active format's frame-rate ranges, as (minimum, maximum) rates;
    // none given: 2-30.
    std::vector<CameraKit::FrameRateRange> ranges = {};
    // Whether the device lists any range (false: an empty list).
    bool listsRanges = true;
    bool hasActiveFormat = true;
};

// A range of rates with its frame durations (1 / rate, timescale the rate).
CameraKit::FrameRateRange VantuCameraTesting_Range(float minimumRate, float maximumRate);

// Replaces the device list (count 0: no device); a negative count goes back
// to the host's own devices.
void VantuCameraTesting_SetSyntheticCameras(const VantuSyntheticCamera* cameras, int count);
// Submits the next frame of every running scripted session, from the
// calling thread. Pixel (x, y) of frame n is B = x, G = y, R = n, A = 255
// (each modulo 256); frames count from 1 for each session.
void VantuCameraTesting_MakeFrames();
// While set, a session started afterwards makes its frames on a capture
// thread of its own, one after another, until it stops.
void VantuCameraTesting_SetStreaming(bool streaming);
// How many times the capture's frame was copied to memory.
int VantuCameraTesting_ReadCount(void* capture);
// The size the capture's next frames have.
void VantuCameraTesting_SetFrameSize(void* capture, uint32_t width, uint32_t height);
