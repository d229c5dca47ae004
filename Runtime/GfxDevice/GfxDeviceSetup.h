#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;

// The graphics API the app shell set up before the player starts: 2 OpenGL
// ES 2.0, 3 OpenGL ES 3.0, 4 Metal; anything else none. The shell registers
// it; without a shell there is no API.
class IRenderingAPISelection
{
public:
    virtual ~IRenderingAPISelection() = default;
    virtual int SelectedRenderingAPI() = 0;
};

// The API kinds register their device constructors; a kind without one
// makes no device.
typedef GfxDevice* (*RealGfxDeviceFactory)();
void SetRealGfxDeviceFactory(GfxRenderer kind, RealGfxDeviceFactory factory);

enum
{
    kGfxCreateRenderThread = 1 << 0,
    kGfxCreateRealDeviceDirectly = 1 << 2,
    // A client that only records display lists: no worker, no real device.
    kGfxCreateRecordingOnly = 1 << 3,
    // With kGfxCreateRenderThread: a worker but no render thread. Refused:
    // nothing would ever read the client's stream.
    kGfxCreateNoRenderThread = 1 << 4,
};

// Called once by the player's graphics start-up; true when a device exists.
bool InitializeGfxDevice();
// The shell's API value to a renderer kind.
GfxRenderer GfxRendererFromSelectedAPI(int api);
GfxDevice* CreateRealGfxDevice(GfxRenderer kind);
// With kGfxCreateRealDeviceDirectly the real device alone, otherwise a
// device client over it (threaded with kGfxCreateRenderThread, without a
// real device with kGfxCreateRecordingOnly). Null when no device is made.
GfxDevice* CreateClientGfxDevice(GfxRenderer kind, int flags);
// 0 none, 1 threaded client, 2 client without a render thread.
int GetGfxThreadingMode();
void SetGfxThreadingMode(int mode);

bool IsGfxDevicePresent();
GfxDevice* GetGfxDevice();
GfxDevice* GetGfxDeviceInstance();
void SetGfxDevice(GfxDevice* device);
// Changes whenever a different device becomes current: objects a device made
// (vertex declarations) and that others keep must not outlive it.
uint32_t GetGfxDeviceGeneration();
GfxDevice* GetRealGfxDevice();
GfxDevice* GetRealGfxDeviceInstance();
void SetRealGfxDevice(GfxDevice* device);
void SetRenderThread();
// Destroys the real device once; a second call does nothing.
void DestroyRealGfxDevice();
// The current device goes away (the graphics shutdown of the player).
void DestroyGfxDevice();

// What a device whose API state was lost rebuilds: the texture, shader and
// render-texture areas sit above the device layer and register this.
class IGfxResourceRecreation
{
public:
    virtual ~IGfxResourceRecreation() = default;
    // Re-uploads every loaded texture and reapplies its sampler settings.
    virtual void ReloadTextures() = 0;
    virtual void ReloadShaders() = 0;
    // Makes the back buffer active, then releases every render texture's
    // device surfaces.
    virtual void ReleaseRenderTextures() = 0;
};

enum
{
    kGfxRecreateRenderTextures = 1 << 0,
    kGfxRecreateShaders = 1 << 1,
    kGfxRecreateTextures = 1 << 2,
};
// Context loss passes all three bits; a threaded client that finds its
// device invalid passes the render-texture bit.
void RecreateGfxResources(uint32_t flags);
