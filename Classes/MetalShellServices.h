#pragma once

// The app shell's Metal objects: the framework bundle and the device, made
// when Metal is the selected rendering API (each display's record makes its
// own command queue; VantuGetMainDisplaySurface answers the main one's). The
// device reaches them through the callbacks registered here.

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

// What the shell does when Metal is the selected API: makes the device and
// registers the device's shell callbacks. The player selects OpenGL ES;
// tests select Metal. Tear-down waits for the main display's committed
// frames.
void VantuSetUpMetal();
void VantuTearDownMetal();
