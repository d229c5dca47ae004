// 1,000 switches between two 64x64 render targets (colour and depth), each
// cleared once it is bound: through the OpenGL ES device, against two
// framebuffer objects bound and cleared with the GL calls directly.
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include "Benchmarks/GfxDevice/GlesBenchmarkContext.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlesEntryTable.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Image/TextureFormat.h"

namespace
{
// Times 1,000 alternations between two small colour-and-depth targets, where i & 1 picks both the
// target and its clear colour. Both benchmarks use one lazily created device: the first switches
// through it, while the second needs its context and issues raw GL calls behind its back. Each
// timed batch ends in glFinish, so the figure covers the execution of the work as well as its
// submission. Each benchmark tidies up for the next: one binds the back buffer before its surfaces
// go, the other makes the device forget the state it remembered.
const int kSwitches = 1000;
const int kSide = 64;
const float kColors[2][4] = {{1, 0, 0, 1}, {0, 0, 1, 1}};

GfxDeviceGLES30* Device()
{
    // Kept for later runs and shared by both benchmarks. While no context can be made the pointer
    // stays null, so the next call tries again.
    static GfxDeviceGLES30* s_Device = nullptr;
    if (s_Device == nullptr && MakeGlesContext())
        s_Device = CreateGfxDeviceGLES30();
    return s_Device;
}

void RenderTargetSwitches_Ours(benchmark::State& state)
{
    GfxDeviceGLES30* device = Device();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    GfxRenderTargetSetup setups[2];
    for (GfxRenderTargetSetup& setup : setups)
    {
        setup.color[0] =
            device->CreateRenderColorSurface(device->CreateTextureID(), kSide, kSide, 1, 1, 2, kRTFormatARGB32, 0);
        setup.depth = device->CreateRenderDepthSurface(0, kSide, kSide, 1, 2, 2, 0);
        setup.colorCount = 1;
    }
    if (setups[0].color[0] == nullptr || setups[1].color[0] == nullptr)
    {
        state.SkipWithError("no render surfaces");
        return;
    }
    // Whatever the peer left bound is bound over once.
    setups[1].flags = GfxRenderTargetSetup::kFlagForceRebind;
    // Starting on target 1 makes the loop's first switch, to target 0, a real change. The count is
    // even, so a batch ends on target 1 and the next one starts with a real change too.
    device->SetRenderTargets(setups[1]);
    // The loop reuses this setup, so a flag left set would force a rebind on every second switch.
    setups[1].flags = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kSwitches; ++i)
        {
            device->SetRenderTargets(setups[i & 1]);
            device->Clear(1 | 2, kColors[i & 1], 1.0f, 0);
        }
        glFinish();
    }
    GfxRenderTargetSetup backBuffer;
    backBuffer.color[0] = device->GetBackBufferColorSurface();
    backBuffer.depth = device->GetBackBufferDepthSurface();
    backBuffer.colorCount = 1;
    // Binding the back buffer first means that no surface is destroyed while it is the current
    // target.
    device->SetRenderTargets(backBuffer);
    for (GfxRenderTargetSetup& setup : setups)
    {
        device->DestroyRenderSurface(&setup.color[0]);
        device->DestroyRenderSurface(&setup.depth);
    }
    state.SetItemsProcessed(state.iterations() * kSwitches);
}

void RenderTargetSwitches_Peer(benchmark::State& state)
{
    GfxDeviceGLES30* device = Device();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    GLuint framebuffers[2], textures[2], depths[2];
    glGenFramebuffers(2, framebuffers);
    glGenTextures(2, textures);
    glGenRenderbuffers(2, depths);
    for (int t = 0; t < 2; ++t)
    {
        glBindTexture(GL_TEXTURE_2D, textures[t]);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kSide, kSide);
        glBindRenderbuffer(GL_RENDERBUFFER, depths[t]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kSide, kSide);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[t]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[t], 0);
        // One packed renderbuffer serves as both the depth and the stencil attachment.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depths[t]);
    }
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        state.SkipWithError("incomplete framebuffer");
    // glClear obeys the write masks, which earlier drawing may have left off.
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    for (auto _ : state)
    {
        for (int i = 0; i < kSwitches; ++i)
        {
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[i & 1]);
            // The viewport belongs to the context, not to the framebuffer object, so binding alone
            // would not set it.
            glViewport(0, 0, kSide, kSide);
            glClearColor(kColors[i & 1][0], kColors[i & 1][1], kColors[i & 1][2], kColors[i & 1][3]);
            glClearDepthf(1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
        glFinish();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(2, framebuffers);
    glDeleteTextures(2, textures);
    glDeleteRenderbuffers(2, depths);
    // The device's call filter and texture units remember bindings.
    GetDeviceTextureUnitsGLES().ResetAll();
    ResetGlesCallFilter();
    device->InvalidateState();
    state.SetItemsProcessed(state.iterations() * kSwitches);
}
}  // namespace

BENCHMARK(RenderTargetSwitches_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(RenderTargetSwitches_Peer)->Unit(benchmark::kMicrosecond);
