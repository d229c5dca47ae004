#pragma once

// The app shell's Metal objects: the framework bundle, the device and the
// main display's command queue, made when Metal is the selected rendering
// API. The device reaches them through the callbacks registered here.

namespace MetalKit
{
class Bundle;
class Device;
class CommandQueue;
}  // namespace MetalKit

// The system version compares at least "8.1" on every host this shell runs on.
extern bool VantuIsOS81OrLater;

MetalKit::Bundle* VantuGetMetalBundle();
// Null unless Metal was set up.
MetalKit::Device* VantuGetMetalDevice();
MetalKit::CommandQueue* VantuGetMainDisplayCommandQueue();

// What the shell does when Metal is the selected API: makes the device and
// the queue and registers the device's shell callbacks. The player selects
// OpenGL ES; tests select Metal. Tear-down waits for committed frames.
void VantuSetUpMetal();
void VantuTearDownMetal();
