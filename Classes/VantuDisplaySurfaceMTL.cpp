/*
 * Builds the Metal storage of one display and runs that display through each frame. The Create
 * routines make the textures and then wrap them in engine surfaces, while the Destroy routines let
 * both go. At frame start the layer's drawable is slotted into whichever engine surface stands for
 * the screen; before present, an off-screen target is blitted into it. Whether targetColorRT and
 * targetAAColorRT exist decides the path everywhere, so CreateEngineBuffersMTL has to run after
 * the textures are made. All displays share one frame counter and the engine's current command
 * buffer, which TeardownFrameMTL commits once.
 */
#include <algorithm>

#include "Classes/MetalShellServices.h"
#include "Classes/RenderPluginHandler.h"
#include "Classes/VantuAppController.h"
#include "Classes/VantuDisplaySurface.h"
#include "Classes/VantuVideoTextureCaches.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Player/PlayerEntryPoints.h"
#include "Runtime/Player/Screenshot.h"
#include "Runtime/Threads/AtomicOps.h"

namespace
{
// Counts Metal frames; read on the completion thread only through the
// number each handler captured.
volatile int32_t g_FrameNumber = 0;

const MetalKit::DescriptorClass* TextureDescriptorClass()
{
    // Looked up once in the bundle and kept.
    static const MetalKit::DescriptorClass* s_Class = nullptr;
    // A failed lookup is not remembered: while the bundle or the class is missing, the pointer
    // stays null and the next call tries again.
    if (s_Class == nullptr && VantuGetMetalBundle() != nullptr)
        s_Class = VantuGetMetalBundle()->ClassNamed("MTLTextureDescriptor");
    return s_Class;
}

// The layer, the target and the multisample texture all take their format from here, because Metal
// resolves a multisample texture only into one of the same pixel format.
uint32_t ColorFormat(const VantuDisplaySurfaceMTL* surface)
{
    return surface->srgbColor ? MetalKit::kPixelFormatBGRA8UnormSRGB : MetalKit::kPixelFormatBGRA8Unorm;
}

// Makes a single-level texture at the render size, never the system size. Returns an empty
// reference when the descriptor or the device is missing, so callers test the result before using
// it.
MetalKit::Ref<MetalKit::Texture> NewTexture(const VantuDisplaySurfaceMTL* surface, uint32_t type, uint32_t format,
                                            uint32_t samples)
{
    MetalKit::Ref<MetalKit::TextureDescriptor> d = MetalKit::NewTextureDescriptor(TextureDescriptorClass());
    if (!d || !surface->device)
        return nullptr;
    d->textureType = type;
    d->width = surface->renderWidth;
    d->height = surface->renderHeight;
    d->depth = 1;
    d->pixelFormat = format;
    d->arrayLength = 1;
    d->mipmapLevelCount = 1;
    d->sampleCount = samples;
    return surface->device->NewTextureWithDescriptor(*d.Get());
}

PlayerSurfaceSize RenderSizeMTL(const VantuDisplaySurfaceMTL* surface)
{
    return {(int32_t)surface->renderWidth, (int32_t)surface->renderHeight, surface->sampleCount, 1};
}

// The sample count is fixed at 1, since multisampling happens in the render textures and the
// drawable receives the resolved picture.
PlayerSurfaceSize SystemSizeMTL(const VantuDisplaySurfaceMTL* surface)
{
    return {(int32_t)surface->systemWidth, (int32_t)surface->systemHeight, 1, 1};
}

// The render pair when both exist, else the system pair.
void BackPair(const VantuDisplaySurfaceMTL* surface, RenderSurfaceBase** color, RenderSurfaceBase** depth)
{
    const bool render = surface->renderColorBuffer != nullptr && surface->renderDepthBuffer != nullptr;
    *color = render ? surface->renderColorBuffer : surface->systemColorBuffer;
    *depth = render ? surface->renderDepthBuffer : surface->systemDepthBuffer;
}
}  // namespace

VantuDisplaySurfaceMTL* AllocSurfaceMTL()
{
    VantuDisplaySurfaceMTL* surface = VANTU_NEW(VantuDisplaySurfaceMTL, kMemGfxDevice);
    // The base struct has no constructor, so its pointers are cleared here. The Destroy routines
    // and CreateEngineBuffersMTL read them as "nothing made yet" when null.
    static_cast<VantuDisplaySurfaceBase&>(*surface) = VantuDisplaySurfaceBase{};
    surface->colorFormat = 0;
    surface->depthFormat = 0;
    surface->api = apiMetal;
    return surface;
}

// Deleting releases the references the Metal record holds, but the base's raw pointers (engine
// buffers, texture cache, pixel buffer) have no destructor. The Destroy routines must have run
// first.
void FreeSurfaceMTL(VantuDisplaySurfaceMTL* surface)
{
    VANTU_DELETE(surface, kMemGfxDevice);
}

void CreateSystemSurfaceMTL(VantuDisplaySurfaceMTL* surface)
{
    // Last frame's texture belongs to the layer's old settings, so it is let go before they
    // change.
    surface->drawableTexture.Reset();
    const uint32_t format = ColorFormat(surface);
    if (MetalKit::Layer* layer = surface->layer.Get())
    {
        layer->SetPresentsWithTransaction(false);
        layer->SetDrawsAsynchronously(true);
        const double black[4] = {0.0, 0.0, 0.0, 1.0};
        layer->SetBackgroundColor(black);
        layer->SetDevice(surface->device.Get());
        layer->SetPixelFormat(format);
        // Metal restricts framebuffer-only drawables to use as render attachments; turning that
        // off lets the drawable's texture be read or copied as well.
        layer->SetFramebufferOnly(false);
        // The view's size in pixels: this host's views have no layer of
        // their own that would follow it.
        layer->SetDrawableSize(surface->systemWidth, surface->systemHeight);
    }
    surface->colorFormat = format;
}

void DestroySystemSurfaceMTL(VantuDisplaySurfaceMTL* surface)
{
    surface->drawableTexture.Reset();
}

void CreateTargetSurfaceMTL(VantuDisplaySurfaceMTL* surface)
{
    // Clearing first makes a rebuild repeatable. It also matters when the new settings need no
    // target: a leftover targetColorRT would steer the engine buffers and the frame down the blit
    // path.
    DestroyTargetSurfaceMTL(surface);
    // Rendering at 1280x720 for a 1920x1080 screen needs a target to scale from. With equal sizes
    // and no texture cache none is made, and the frame is drawn or resolved straight into the
    // drawable.
    if (surface->renderWidth != surface->systemWidth || surface->renderHeight != surface->systemHeight ||
        surface->useTextureCache)
    {
        if (surface->useTextureCache)
            surface->textureCache = VantuCreateVideoTextureCache();
        // If no cache could be created, the target falls back to an ordinary texture.
        if (surface->textureCache != nullptr)
        {
            VideoTexture::PixelBuffer* buffer = nullptr;
            VideoTexture::CacheTexture* texture =
                VantuCreateVideoTarget(static_cast<VideoTexture::TextureCache*>(surface->textureCache),
                                       (int)surface->renderWidth, (int)surface->renderHeight, &buffer);
            // Both pointers are stored before the texture is tested, so DestroyTargetSurfaceMTL
            // can release the buffer even when no texture came with it.
            surface->pixelBuffer = buffer;
            surface->textureCacheTexture = texture;
            if (texture != nullptr)
                surface->targetColorRT =
                    MetalKit::Ref<MetalKit::Texture>::Share(GetMetalTextureFromCVTextureCache(texture));
        }
        else
        {
            surface->targetColorRT = NewTexture(surface, MetalKit::kTextureType2D, ColorFormat(surface), 1);
        }
        if (surface->targetColorRT)
            surface->targetColorRT->SetLabel("targetColorRT");
    }
    // With a sampleCount of 4, drawing goes to this four-sample texture, which resolves into
    // targetColorRT if there is one and otherwise into the drawable. A count of 0 or 1 makes none.
    if (surface->sampleCount > 1)
    {
        surface->targetAAColorRT = NewTexture(surface, MetalKit::kTextureType2DMultisample, ColorFormat(surface),
                                              (uint32_t)surface->sampleCount);
        if (surface->targetAAColorRT)
            surface->targetAAColorRT->SetLabel("targetAAColorRT");
    }
}

void DestroyTargetSurfaceMTL(VantuDisplaySurfaceMTL* surface)
{
    // Users go before what they were made from: the Metal texture, then the cache texture, the
    // pixel buffer and last the cache.
    surface->targetColorRT.Reset();
    surface->targetAAColorRT.Reset();
    if (surface->textureCacheTexture != nullptr)
        static_cast<VideoTexture::CacheTexture*>(surface->textureCacheTexture)->Release();
    if (surface->pixelBuffer != nullptr)
        static_cast<VideoTexture::PixelBuffer*>(surface->pixelBuffer)->Release();
    if (surface->textureCache != nullptr)
        static_cast<VideoTexture::TextureCache*>(surface->textureCache)->Release();
    // Nulling the pointers lets this run twice without a second release, as happens when a destroy
    // is followed by CreateTargetSurfaceMTL.
    surface->textureCacheTexture = nullptr;
    surface->pixelBuffer = nullptr;
    surface->textureCache = nullptr;
}

void CreateDepthSurfaceMTL(VantuDisplaySurfaceMTL* surface)
{
    // Made whether or not depth and stencil are switched off: the engine's
    // depth surface always has storage.
    const bool multisampled = surface->sampleCount > 1;
    // Metal wants every attachment of a render pass to have the same sample count, so depth and
    // stencil follow the colour texture's choice.
    const uint32_t type = multisampled ? MetalKit::kTextureType2DMultisample : MetalKit::kTextureType2D;
    const uint32_t samples = multisampled ? (uint32_t)surface->sampleCount : 1;
    surface->depthTexture = NewTexture(surface, type, MetalKit::kPixelFormatDepth32Float, samples);
    surface->stencilTexture = NewTexture(surface, type, MetalKit::kPixelFormatStencil8, samples);
}

void DestroyDepthSurfaceMTL(VantuDisplaySurfaceMTL* surface)
{
    surface->depthTexture.Reset();
    surface->stencilTexture.Reset();
}

void CreateEngineBuffersMTL(VantuDisplaySurfaceMTL* surface)
{
    // Each existing engine surface is passed back in and the result stored over it. In the two
    // cases without a target, the drawable is not known yet: StartFrameMTL supplies it each frame,
    // as the resolve texture or as the colour texture itself.
    const PlayerSurfaceSize renderSize = RenderSizeMTL(surface);
    const PlayerSurfaceSize systemSize = SystemSizeMTL(surface);
    if (surface->targetAAColorRT)
        surface->renderColorBuffer = PlayerCreateRenderSurfaceMTLFlagged(
            surface->renderColorBuffer, surface->targetAAColorRT.Get(), surface->targetColorRT.Get(), renderSize);
    else if (surface->targetColorRT)
        surface->renderColorBuffer = PlayerCreateRenderSurfaceMTLFlagged(
            surface->renderColorBuffer, surface->targetColorRT.Get(), nullptr, renderSize);
    else
        surface->renderColorBuffer = PlayerCreateRenderSurface(apiMetal, surface->renderColorBuffer, 1, systemSize);
    surface->renderDepthBuffer = PlayerCreateRenderSurfaceMTLPlain(
        surface->renderDepthBuffer, surface->depthTexture.Get(), surface->stencilTexture.Get(), renderSize);
    // A separate system pair is needed only when a target must be copied to the screen. Otherwise
    // the render pair ends in the drawable itself, and the system pointers are left null.
    if (surface->targetColorRT)
    {
        surface->systemColorBuffer = PlayerCreateRenderSurface(apiMetal, surface->systemColorBuffer, 1, systemSize);
        surface->systemDepthBuffer = PlayerCreateRenderSurface(apiMetal, surface->systemDepthBuffer, 0, systemSize);
    }
    else
    {
        PlayerDestroyRenderSurface(apiMetal, surface->systemColorBuffer);
        PlayerDestroyRenderSurface(apiMetal, surface->systemDepthBuffer);
        surface->systemColorBuffer = nullptr;
        surface->systemDepthBuffer = nullptr;
    }
}

void DestroyEngineBuffersMTL(VantuDisplaySurfaceMTL* surface)
{
    RenderSurfaceBase** buffers[] = {&surface->renderColorBuffer, &surface->renderDepthBuffer,
                                     &surface->systemColorBuffer, &surface->systemDepthBuffer};
    for (RenderSurfaceBase** buffer : buffers)
    {
        if (*buffer != nullptr)
            PlayerDestroyRenderSurface(apiMetal, *buffer);
        *buffer = nullptr;
    }
}

void PrepareFrameMTL(VantuDisplaySurfaceMTL* mainSurface)
{
    // The counter moves once per frame, not once per display. With no main surface the frame is
    // still counted and the engine gets a null pair.
    const int32_t frame = AtomicAdd(&g_FrameNumber, 1);
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    if (mainSurface != nullptr)
        BackPair(mainSurface, &color, &depth);
    PlayerMTLSurfaceCall1(color, depth, frame);
}

bool StartFrameMTL(VantuDisplaySurfaceMTL* surface)
{
    surface->drawable = surface->layer ? surface->layer->NextDrawable() : nullptr;
    surface->drawableTexture =
        MetalKit::Ref<MetalKit::Texture>::Share(surface->drawable ? surface->drawable->GetTexture() : nullptr);
    // Without a drawable no engine surface is repointed. PresentMTL later finds no drawable and
    // schedules nothing.
    if (!surface->drawableTexture)
    {
        PlayerSurfaceWillChange(surface->renderColorBuffer, surface->renderDepthBuffer);
        return false;
    }
    // These cases mirror CreateEngineBuffersMTL: the drawable becomes the system colour buffer,
    // the resolve texture of the multisample surface, or the render colour buffer.
    if (surface->targetColorRT)
        surface->systemColorBuffer = PlayerCreateRenderSurfaceMTLFlagged(
            surface->systemColorBuffer, surface->drawableTexture.Get(), nullptr, SystemSizeMTL(surface));
    else if (surface->targetAAColorRT)
        surface->renderColorBuffer =
            PlayerCreateRenderSurfaceMTLFlagged(surface->renderColorBuffer, surface->targetAAColorRT.Get(),
                                                surface->drawableTexture.Get(), RenderSizeMTL(surface));
    else
        surface->renderColorBuffer = PlayerCreateRenderSurfaceMTLFlagged(
            surface->renderColorBuffer, surface->drawableTexture.Get(), nullptr, RenderSizeMTL(surface));
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    // Picked after the calls above, because they may have replaced the pointers.
    BackPair(surface, &color, &depth);
    PlayerSetBackBufferMTL(color, depth);
    return true;
}

void PreparePresentMTL(VantuDisplaySurfaceMTL* surface)
{
    // The capture comes before the blit, while the pair BackPair picks is still the back buffer. A
    // display that disallows screenshots leaves the request pending.
    if (surface->screenshotAllowed && PlayerHasPendingScreenshot())
    {
        RenderSurfaceBase* color = nullptr;
        RenderSurfaceBase* depth = nullptr;
        BackPair(surface, &color, &depth);
        PlayerPreparePresentMTL(color, depth);
        PlayerCaptureScreenshot();
    }
    if (surface->targetColorRT)
    {
        VANTU_ASSERT_MSG(surface->systemColorBuffer != 0 && surface->systemDepthBuffer != 0,
                         "surface->systemColorBuffer != 0 && surface->systemDepthBuffer != 0");
        // The system pair must be the back buffer before the blit, which scales from the render
        // size to the system size. Without a target the picture needs no copy.
        PlayerSetBackBufferMTL(surface->systemColorBuffer, surface->systemDepthBuffer);
        PlayerPreparePresentMTL(surface->systemColorBuffer, surface->systemDepthBuffer);
        PlayerBlitToBackBufferMTL(surface->targetColorRT.Get(), (int)surface->renderWidth, (int)surface->renderHeight,
                                  (int)surface->systemWidth, (int)surface->systemHeight);
    }
    NotifyFrameResolved();
}

// The present is recorded in the frame's command buffer, so it has to happen before
// TeardownFrameMTL commits that buffer.
void PresentMTL(VantuDisplaySurfaceMTL* surface)
{
    MetalKit::CommandBuffer* buffer = MetalCurrentCommandBuffer();
    if (surface->drawable && buffer != nullptr)
        buffer->PresentDrawable(surface->drawable.Get());
}

void EndFrameMTL(VantuDisplaySurfaceMTL* surface)
{
    // A Metal layer has a small pool of drawables; holding one past its frame would keep
    // NextDrawable waiting.
    surface->drawableTexture.Reset();
    surface->drawable.Reset();
}

void TeardownFrameMTL()
{
    MetalKit::Ref<MetalKit::CommandBuffer> buffer =
        MetalKit::Ref<MetalKit::CommandBuffer>::Adopt(PlayerMTLAutorelease());
    if (!buffer)
        return;
    // The handler runs on the kit's completion thread: it carries the
    // number of its own frame, never the counter.
    const int32_t frame = AtomicLoad(&g_FrameNumber);
    // Metal accepts completion handlers only before the commit. If frame 7 finishes after the
    // counter has reached 8, its handler still reports 7.
    buffer->AddCompletedHandler([frame](MetalKit::CommandBuffer&) { PlayerMTLSurfaceCall2(frame); });
    buffer->Commit();
}

int32_t CurrentFrameNumberMTL()
{
    return AtomicLoad(&g_FrameNumber);
}

void NotifyFrameResolved()
{
    // A missing controller, delegate or callback each simply means nobody is told.
    RenderPluginHandler* plugin = GetAppController() != nullptr ? GetAppController()->RenderDelegate() : nullptr;
    if (plugin != nullptr && plugin->onFrameResolved)
        plugin->onFrameResolved();
}
