#pragma once

#include <cstdint>

// The camera capture functions behind webcam textures. A controller runs a
// capture session of one camera; each new frame reaches the engine on the
// main queue as a texture of the video texture cache (its handle: the GL
// name or the GPU-kit texture), through the frame callback with the
// controller's user pointer.

typedef void (*VantuCameraDeviceCallback)(void* userData, const char* name, bool frontFacing);
typedef void (*VantuCameraFrameCallback)(intptr_t textureHandle, void* userData);

// Calls back once per capture device, in the kit's order.
void VantuCameraCaptureEnumerateDevices(void* userData, VantuCameraDeviceCallback callback);
// Opens the device at the index of the enumeration at the preset nearest the
// width and the frame-rate range nearest the rate; null when the camera may
// not be used or cannot be opened.
void* VantuCameraCaptureInit(int deviceIndex, int width, int height, int frameRate, void* userData);
void VantuCameraCaptureStart(void* capture);
void VantuCameraCapturePause(void* capture);
// Stops the capture and releases the controller; no frame reaches the
// engine for it afterwards.
void VantuCameraCaptureStop(void* capture);
// The size of the last frame; 0 x 0 before the first.
void VantuCameraCaptureGetSize(void* capture, uint32_t* width, uint32_t* height);
// Copies the last frame, bottom row first, width x 4 bytes a row; only at
// the last frame's size (another size copies nothing and is reported once
// per controller).
void VantuCameraCaptureReadToMemory(void* capture, void* pixels, int width, int height);
// The rotation the frame needs in the current orientation; 0 outside 1-4.
int VantuCameraCaptureVideoRotationDeg(void* capture);
// Whether the texture of the last frame is upside down.
bool VantuCameraCaptureIsVerticallyMirrored(void* capture);

// Where frames go: the engine registers its entry at start.
void VantuCameraCaptureSetFrameCallback(VantuCameraFrameCallback callback);
// Where the rotation reads the orientation from (the shell's content
// orientation); none answers 0.
void VantuCameraCaptureSetOrientationSource(int (*source)());
// The largest frame side the graphics device takes (the shell sets it once
// graphics are up); larger frames are dropped.
void VantuCameraCaptureSetLargestFrameSide(int side);

// The capture authorisation of a media kind (1 video, 2 audio): 0 not asked
// yet, 1 authorised, 2 otherwise; 2 for any other kind.
int VantuGetAVCaptureAuthorization(int mediaKind);
// The kit's setting behind it; a desktop asks no one, so it starts at 1.
void VantuSetAVCaptureAuthorization(int mediaKind, int status);
