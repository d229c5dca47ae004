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
    virtual int VantuSelectedRenderingAPI() = 0;
};

// The API kinds register their device constructors; a kind without one
// makes no device.
typedef GfxDevice* (*RealGfxDeviceFactory)();
void SetRealGfxDeviceFactory(GfxRenderer kind, RealGfxDeviceFactory factory);

enum
{
    kGfxCreateRenderThread = 1 << 0,
    kGfxCreateRealDeviceDirectly = 1 << 2,
};

// Called once by the player's graphics start-up; true when a device exists.
bool InitializeGfxDevice();
// The shell's API value to a renderer kind.
GfxRenderer GfxRendererFromSelectedAPI(int api);
GfxDevice* CreateRealGfxDevice(GfxRenderer kind);
// Serves the direct path (bit 2) only: the threaded client is not built yet.
GfxDevice* CreateClientGfxDevice(GfxRenderer kind, int flags);

bool IsGfxDevicePresent();
GfxDevice* GetGfxDevice();
GfxDevice* GetGfxDeviceInstance();
void SetGfxDevice(GfxDevice* device);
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
    virtual void ReloadAllTextures() = 0;
    virtual void ReloadAllShaders() = 0;
    // Makes the back buffer active, then releases every render texture's
    // device surfaces.
    virtual void ReleaseAllRenderTextures() = 0;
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
