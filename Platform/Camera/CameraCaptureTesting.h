#pragma once

#include <cstdint>

// A scripted camera for tests and headless runs: named devices whose frames
// are made on demand. While a script is set the kit lists only its devices.

struct VantuSyntheticCamera
{
    const char* name;
    bool frontFacing;
    uint32_t width;
    uint32_t height;
};

// Replaces the device list (count 0: no device); a negative count goes back
// to the host's own devices.
void VantuCameraTesting_SetSyntheticCameras(const VantuSyntheticCamera* cameras, int count);
// Makes the next frame of every running synthetic capture; the next pump
// delivers it. Pixel (x, y) of frame n is B = x, G = y, R = n, A = 255 (each
// modulo 256).
void VantuCameraTesting_MakeFrames();
// How many times the capture's frame was copied to memory.
int VantuCameraTesting_ReadCount(void* capture);
// The size the next frames of the capture have (a camera that changes mode).
void VantuCameraTesting_SetFrameSize(void* capture, uint32_t width, uint32_t height);
