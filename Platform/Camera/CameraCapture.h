#pragma once

#include <cstdint>

// The camera capture functions behind webcam textures. A controller captures
// 32-bit BGRA frames; each new frame reaches the engine through the frame
// callback on the thread that pumps the kit (the main thread, once a frame),
// with the frame as its native texture and the controller's user pointer.

typedef void (*VantuCameraDeviceCallback)(void* userData, const char* name, bool frontFacing);
typedef void (*VantuCameraFrameCallback)(intptr_t nativeTexture, void* userData);

// Calls back once per capture device, in the kit's order.
void VantuCameraCaptureEnumerateDevices(void* userData, VantuCameraDeviceCallback callback);
// Opens the device at the index of the enumeration; null when it cannot.
void* VantuCameraCaptureInit(int deviceIndex, int width, int height, int frameRate, void* userData);
void VantuCameraCaptureStart(void* capture);
void VantuCameraCapturePause(void* capture);
// Stops the capture and releases the controller.
void VantuCameraCaptureStop(void* capture);
// The size of the last frame; 0 x 0 before the first.
void VantuCameraCaptureGetSize(void* capture, uint32_t* width, uint32_t* height);
// Copies the last frame, bottom row first, width x 4 bytes a row; only when
// the size is the last frame's (otherwise nothing is written).
void VantuCameraCaptureReadToMemory(void* capture, void* pixels, int width, int height);
int VantuCameraCaptureVideoRotationDeg(void* capture);
bool VantuCameraCaptureIsVerticallyMirrored(void* capture);

// What the native texture of a frame is on this host: the frame's BGRA
// pixels, top row first, for the engine to upload to its texture.
struct VantuCameraFrame
{
    const uint8_t* pixels;
    uint32_t width;
    uint32_t height;
    uint64_t number;
};

// Where frames go, and the step that delivers them (each running device
// with a new frame calls the callback once).
void VantuCameraCaptureSetFrameCallback(VantuCameraFrameCallback callback);
void VantuCameraCapturePump();
