/*
 * Stands in for the host app so that device tests can run frames without a real shell. The
 * constructor publishes a table of static callbacks, which reach the live object through s_Self,
 * so one shell can exist at a time. A test calls CreateDevice, pairs BeginShellFrame with
 * EndShellFrame, and then looks at the counters, the last report or the trace. The destructor
 * takes the device down before it withdraws the callbacks.
 */
#pragma once

// A stand-in app shell for the Metal device tests: the kit's device, queue
// and bundle, back-buffer surfaces of 64x32, and the frame hand-over the
// shell performs (present, take the command buffer, completion handler).

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Memory/MemoryManager.h"

class MetalTestShell
{
public:
    explicit MetalTestShell(bool withDevice = true, int width = 64, int height = 32)
    {
        // The callbacks are plain function pointers with no object argument, so s_Self has to be
        // set before the table is published.
        s_Self = this;
        s_OS81OrLater = true;
        s_Width = width;
        s_Height = height;
        m_Bundle = MetalKit::NewBundle();
        if (withDevice)
        {
            m_Device = MetalKit::NewDevice("Test GPU");
            m_Queue = m_Device->NewCommandQueue();
        }
        m_Callbacks = {&Bundle, &DeviceObject, &Queue, &InitRendering, &StartFrame, &Present, &OS81OrLater};
        SetModuleInterface<MetalShellCallbacks>(&m_Callbacks);
        // Drops whatever the setup traced, so a test starts from an empty trace.
        MetalKit::ClearTrace();
    }
    ~MetalTestShell()
    {
        // The device goes first, while the callbacks still answer. The table is a member, so the
        // module pointer is cleared before its storage ends.
        DestroyDevice();
        if (m_Queue)
            m_Queue->WaitIdle();
        SetModuleInterface<MetalShellCallbacks>(nullptr);
        s_Self = nullptr;
    }

    GfxDeviceMetal* CreateDevice()
    {
        m_GfxDevice = static_cast<GfxDeviceMetal*>(CreateGfxDeviceMetal());
        if (m_GfxDevice != nullptr)
        {
            SetRealGfxDevice(m_GfxDevice);
            MakeBackBuffers();
        }
        return m_GfxDevice;
    }
    void DestroyDevice()
    {
        // Command buffers still running can call completion handlers, so the queue drains before
        // the textures and the device go. With no device the call ends after this wait, which lets
        // the destructor repeat a test's own call.
        if (m_Queue)
            m_Queue->WaitIdle();
        if (m_GfxDevice == nullptr)
            return;
        m_Color.mainTexture.Reset();
        m_Depth.mainTexture.Reset();
        m_Depth.secondTexture.Reset();
        // Cleared before the delete so that the global pointer does not refer to a freed device.
        SetRealGfxDevice(nullptr);
        VANTU_DELETE(m_GfxDevice, kMemGfxDevice);
        m_GfxDevice = nullptr;
    }

    // The shell's part of starting a frame.
    void BeginShellFrame(int frameIndex)
    {
        MetalBeginShellFrame(&m_Color, &m_Depth, frameIndex);
        m_GfxDevice->BeginFrame();
    }
    // Ends the frame as the shell does: present, take, hand the frame index
    // to the completion handler, commit. Optionally waits for completion.
    void EndShellFrame(int frameIndex, bool wait)
    {
        m_GfxDevice->EndFrame();
        m_GfxDevice->PresentFrame();
        MetalKit::Ref<MetalKit::CommandBuffer> buffer = MetalTakeCommandBuffer();
        // ASSERT_TRUE returns from this function on failure, so nothing below runs with a null
        // buffer.
        ASSERT_TRUE(buffer);
        // The index is captured by value because the handler can run after this function has
        // returned. Metal wants handlers added before the commit.
        buffer->AddCompletedHandler([frameIndex](MetalKit::CommandBuffer&) { MetalSetCompletedFrame(frameIndex); });
        buffer->Commit();
        if (wait)
            buffer->WaitUntilCompleted();
    }

    MetalKit::Device* Kit() { return m_Device.Get(); }
    RenderSurfaceMetal& BackColor() { return m_Color; }
    RenderSurfaceMetal& BackDepth() { return m_Depth; }
    int StartFrameCalls() const { return m_StartFrameCalls; }
    int PresentCalls() const { return m_PresentCalls; }
    const MetalFrameReport& LastReport() const { return m_LastReport; }
    void SetOS81OrLater(bool later) { s_OS81OrLater = later; }

private:
    void MakeBackBuffers()
    {
        MetalKit::Ref<MetalKit::TextureDescriptor> d =
            MetalKit::NewTextureDescriptor(m_Bundle->ClassNamed("MTLTextureDescriptor"));
        d->width = uint32_t(s_Width);
        d->height = uint32_t(s_Height);
        d->pixelFormat = MetalKit::kPixelFormatBGRA8Unorm;
        // One sample, and backBuffer set to true, which makes DestroyRenderSurface leave these
        // surfaces alone: they are members of the shell.
        const MetalSurfaceDescription description = {s_Width, s_Height, 1, true};
        InitRenderSurfaceMetal(&m_Color, true, 0, description, 0);
        m_Color.mainTexture = m_Device->NewTextureWithDescriptor(*d.Get());
        m_Color.mainTexture->SetLabel("drawable");
        InitRenderSurfaceMetal(&m_Depth, false, 0, description, 0);
        // The same descriptor serves both textures; only the pixel format changes between them.
        d->pixelFormat = MetalKit::kPixelFormatDepth32Float;
        m_Depth.mainTexture = m_Device->NewTextureWithDescriptor(*d.Get());
        m_Depth.mainTexture->SetLabel("backDepth");
    }

    static MetalKit::Bundle* Bundle() { return s_Self->m_Bundle.Get(); }
    static MetalKit::Device* DeviceObject() { return s_Self->m_Device.Get(); }
    static MetalKit::CommandQueue* Queue() { return s_Self->m_Queue.Get(); }
    static void InitRendering(int* width, int* height)
    {
        *width = s_Width;
        *height = s_Height;
    }
    static void StartFrame() { ++s_Self->m_StartFrameCalls; }
    static void Present(const void* report)
    {
        ++s_Self->m_PresentCalls;
        // Copied so that LastReport can be read after the device's own report is gone.
        std::memcpy(&s_Self->m_LastReport, report, sizeof(MetalFrameReport));
    }
    static bool OS81OrLater() { return s_OS81OrLater; }

    static inline MetalTestShell* s_Self = nullptr;
    static inline int s_Width = 0;
    static inline int s_Height = 0;
    static inline bool s_OS81OrLater = true;
    MetalShellCallbacks m_Callbacks;
    MetalKit::Ref<MetalKit::Bundle> m_Bundle;
    MetalKit::Ref<MetalKit::Device> m_Device;
    MetalKit::Ref<MetalKit::CommandQueue> m_Queue;
    GfxDeviceMetal* m_GfxDevice = nullptr;
    RenderSurfaceMetal m_Color;
    RenderSurfaceMetal m_Depth;
    int m_StartFrameCalls = 0;
    int m_PresentCalls = 0;
    MetalFrameReport m_LastReport = {};
};

// Trace lines that start with a prefix.
inline std::vector<std::string> TraceLinesStarting(const char* prefix)
{
    std::vector<std::string> found;
    // rfind with position 0 can match only at the start of a line, so a prefix found further in
    // does not count.
    for (const std::string& line : MetalKit::TraceLines())
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    return found;
}
