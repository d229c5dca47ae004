/*
 * Holds the current device and the real device behind it, and takes them through start-up,
 * replacement and shutdown. Start-up turns the shell's API value into a renderer kind, has a
 * device made for it and makes that device current. Real devices come from a table of constructors
 * indexed by API slot. Changing the current device also moves the property sheets' links to its
 * built-in values, so the change has to go through SetGfxDevice. The pointers are plain shared
 * state without locking.
 */
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/ThreadUtility.h"

namespace
{
GfxDevice* s_CurrentDevice = nullptr;
GfxDevice* s_RealDevice = nullptr;
ThreadId s_RenderThreadId = ThreadId();
int s_ThreadingMode = 0;
RealGfxDeviceFactory s_Factories[kApiKindSlotCount] = {nullptr, nullptr, nullptr};

}  // namespace

void SetRealGfxDeviceFactory(GfxRenderer kind, RealGfxDeviceFactory factory)
{
    int slot = GetApiKindSlot(kind);
    if (slot >= 0)
        s_Factories[slot] = factory;
}

GfxRenderer GfxRendererFromSelectedAPI(int api)
{
    switch (api)
    {
        case 2:
            return kGfxRendererOpenGLES20;
        case 3:
            return kGfxRendererOpenGLES30;
        case 4:
            return kGfxRendererMetal;
        default:
            return kGfxRendererNull;
    }
}

GfxDevice* CreateRealGfxDevice(GfxRenderer kind)
{
    int slot = GetApiKindSlot(kind);
    if (slot < 0 || s_Factories[slot] == nullptr)
        return nullptr;
    return s_Factories[slot]();
}

int GetGfxThreadingMode()
{
    return s_ThreadingMode;
}
void SetGfxThreadingMode(int mode)
{
    s_ThreadingMode = mode;
}

bool InitializeGfxDevice()
{
    IRenderingAPISelection* shell = GetModuleInterface<IRenderingAPISelection>();
    // Without a shell the value is 0, which maps to kGfxRendererNull like any number outside 2 to
    // 4.
    int api = shell != nullptr ? shell->SelectedRenderingAPI() : 0;
    GfxRenderer kind = GfxRendererFromSelectedAPI(api);
    GfxDevice* device = CreateClientGfxDevice(kind, kGfxCreateRealDeviceDirectly);
    SetGfxDevice(device);
    GetGraphicsCaps().FinishInitialization();
    return device != nullptr;
}

bool IsGfxDevicePresent()
{
    return s_CurrentDevice != nullptr;
}
GfxDevice* GetGfxDevice()
{
    return s_CurrentDevice;
}
GfxDevice* GetGfxDeviceInstance()
{
    return s_CurrentDevice;
}
namespace
{
uint32_t s_DeviceGeneration = 0;
}

uint32_t GetGfxDeviceGeneration()
{
    return s_DeviceGeneration;
}

void SetGfxDevice(GfxDevice* device)
{
    // The current device's built-in values, taken while it was set: a device
    // may already be gone when the next one is set, and is not asked again.
    static BuiltinShaderValues* s_CurrentValues = nullptr;
    BuiltinShaderValues* values = device != nullptr ? &device->GetBuiltinParamValues() : nullptr;
    // Setting the same device again leaves the generation and the links alone. The move needs both
    // the old and the new values, so it comes before s_CurrentValues is overwritten.
    if (device != s_CurrentDevice)
    {
        ++s_DeviceGeneration;
        Shadrel::PropertySheet::MoveDeviceLinks(s_CurrentValues, values);
    }
    s_CurrentValues = values;
    s_CurrentDevice = device;
    Shadrel::PropertySheet::SetDeviceBuiltinVectors(device != nullptr ? device->GetBuiltinParamValues().vectors
                                                                      : nullptr);
}
GfxDevice* GetRealGfxDevice()
{
    return s_RealDevice != nullptr ? s_RealDevice : s_CurrentDevice;
}
GfxDevice* GetRealGfxDeviceInstance()
{
    return GetRealGfxDevice();
}
void SetRealGfxDevice(GfxDevice* device)
{
    s_RealDevice = device;
    s_RenderThreadId = CurrentThreadID();
}
void SetRenderThread()
{
    s_RenderThreadId = CurrentThreadID();
}

void DestroyRealGfxDevice()
{
    GfxDevice* device = s_RealDevice;
    if (device == nullptr)
        return;
    // Cleared before the delete, so that a second call, even one made during destruction, finds
    // null and returns.
    s_RealDevice = nullptr;
    VANTU_DELETE(device, kMemGfxDevice);
}

void DestroyGfxDevice()
{
    GfxDevice* device = s_CurrentDevice;
    // Unset while the object still exists, so that the sheets' links leave its built-in values
    // before that memory goes.
    SetGfxDevice(nullptr);
    // One object can be both devices; clearing this pointer too keeps a later DestroyRealGfxDevice
    // from deleting it again.
    if (device == s_RealDevice)
        s_RealDevice = nullptr;
    if (device != nullptr)
        VANTU_DELETE(device, kMemGfxDevice);
}

void RecreateGfxResources(uint32_t flags)
{
    IGfxResourceRecreation* resources = GetModuleInterface<IGfxResourceRecreation>();
    if (resources == nullptr)
        return;
    if (flags & kGfxRecreateTextures)
        resources->ReloadTextures();
    if (flags & kGfxRecreateShaders)
        resources->ReloadShaders();
    if (flags & kGfxRecreateRenderTextures)
        resources->ReleaseRenderTextures();
}
