/*
 * Builds the Metal bundle and device once and hands the graphics device a table of callbacks for
 * reaching them, the main display and the present step. All of it hangs off s_Metal, which is set
 * only between VantuSetUpMetal and VantuTearDownMetal; outside that span the bundle and device
 * getters answer null.
 */
#include "Classes/MetalShellServices.h"

#include "Classes/DisplayManager.h"
#include "Classes/VantuAppController.h"
#include "Platform/Metal/MetalKit.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

bool VantuIsOS81OrLater = true;

namespace
{
struct MetalShellObjects
{
    MetalKit::Ref<MetalKit::Bundle> bundle;
    MetalKit::Ref<MetalKit::Device> device;
    MetalShellCallbacks callbacks;
};
MetalShellObjects* s_Metal = nullptr;

void InitMainDisplayRendering(int* width, int* height)
{
    VantuDisplaySurfaceSize(0, width, height);
}

// The device presents the frame: the controller presents every display.
void NotifyPresent(const void*)
{
    // The display manager is asked only when there is no controller; with neither, the call does
    // nothing.
    if (VantuAppController* controller = GetAppController())
        controller->CallbackPresent();
    else if (DisplayManager::Exists())
        DisplayManager::Instance().Present();
}

bool IsOS81OrLater()
{
    return VantuIsOS81OrLater;
}
}  // namespace

MetalKit::Bundle* VantuGetMetalBundle()
{
    return s_Metal != nullptr ? s_Metal->bundle.Get() : nullptr;
}

MetalKit::Device* VantuGetMetalDevice()
{
    return s_Metal != nullptr ? s_Metal->device.Get() : nullptr;
}

void VantuSetUpMetal()
{
    if (s_Metal != nullptr)
        return;
    s_Metal = VANTU_NEW(MetalShellObjects, kMemGfxDevice);
    s_Metal->bundle = MetalKit::NewBundle();
    s_Metal->device = MetalKit::NewDevice("Vantu GPU kit");
    // Filled by position, so this order has to match the members of MetalShellCallbacks.
    s_Metal->callbacks = {&VantuGetMetalBundle,
                          &VantuGetMetalDevice,
                          &VantuGetMainDisplaySurface,
                          &InitMainDisplayRendering,
                          &VantuStartFrameRendering,
                          &NotifyPresent,
                          &IsOS81OrLater};
    // What is registered is an address inside s_Metal, so the record has to outlive the
    // registration.
    SetModuleInterface<MetalShellCallbacks>(&s_Metal->callbacks);
}

void VantuTearDownMetal()
{
    if (s_Metal == nullptr)
        return;
    // The callbacks go first, then the main queue drains, and only then are the bundle and device
    // references dropped; in another order committed frames could still be using the device.
    ClearModuleInterface<MetalShellCallbacks>(&s_Metal->callbacks);
    if (MetalKit::CommandQueue* queue = VantuGetMainDisplaySurface())
        queue->WaitIdle();
    VANTU_DELETE(s_Metal, kMemGfxDevice);
    s_Metal = nullptr;
}
