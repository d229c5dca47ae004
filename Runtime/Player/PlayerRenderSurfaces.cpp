// The shell's render surfaces handed to the engine: its GL storage wrapped
// as engine surfaces, the framebuffers that draw into them, and the back
// buffer the engine renders into each frame.
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/Player/PlatformServices.h"
#include "Runtime/Player/PlayerEntryPoints.h"
#include "Runtime/Player/ScreenManager.h"

namespace
{
// The codes 2 and 3 take the GL paths in this code and 4 takes the Metal ones; with any other code
// no surface is created or destroyed.
bool IsGLESApi(int api)
{
    return api == 2 || api == 3;
}

// The shell's surfaces are GL storage: they mean something only to the
// OpenGL ES device.
bool HasGLESDevice()
{
    // Asks the device that exists, not the configured API, so the answer is false until there is a
    // device and the callers then do nothing.
    GfxDevice* device = GetRealGfxDevice();
    if (device == nullptr)
        return false;
    GfxRenderer renderer = device->GetRenderer();
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES30;
}

RenderSurfaceGLES* AsGLES(RenderSurfaceBase* surface)
{
    // The cast is unchecked: the caller must already know that the surface is a GL one. Null stays
    // null.
    return static_cast<RenderSurfaceGLES*>(surface);
}

bool HasMetalDevice()
{
    GfxDevice* device = GetRealGfxDevice();
    return device != nullptr && device->GetRenderer() == kGfxRendererMetal;
}

RenderSurfaceBase* WrapSurfaceMetal(RenderSurfaceBase* surface, bool color, MetalKit::Texture* texture,
                                    MetalKit::Texture* texture2, const PlayerSurfaceSize& size)
{
    // A surface passed in again keeps its textureID, so whatever refers to that ID stays valid
    // when the shell supplies new textures; with a null surface there is no ID to keep and 0 is
    // passed.
    RenderSurfaceMetal* metal = static_cast<RenderSurfaceMetal*>(surface);
    const MetalSurfaceDescription description = {size.width, size.height, size.samples, true};
    metal = InitRenderSurfaceMetal(metal, color, metal != nullptr ? metal->textureID : 0, description, 0);
    // The textures are set on the pointer that the initialisation returned, not on the argument,
    // which may be null.
    metal->mainTexture = MetalKit::Ref<MetalKit::Texture>::Share(texture);
    metal->secondTexture = MetalKit::Ref<MetalKit::Texture>::Share(texture2);
    return metal;
}
}  // namespace

RenderSurfaceBase* PlayerCreateRenderSurfaceMTLFlagged(RenderSurfaceBase* surface, MetalKit::Texture* texture,
                                                       MetalKit::Texture* texture2, const PlayerSurfaceSize& size)
{
    // Differs from the plain variant only in passing true for color.
    return WrapSurfaceMetal(surface, true, texture, texture2, size);
}

RenderSurfaceBase* PlayerCreateRenderSurfaceMTLPlain(RenderSurfaceBase* surface, MetalKit::Texture* texture,
                                                     MetalKit::Texture* texture2, const PlayerSurfaceSize& size)
{
    return WrapSurfaceMetal(surface, false, texture, texture2, size);
}

void PlayerSetBackBufferMTL(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (HasMetalDevice())
        MetalSetBackBuffers(color, depth);
}

void PlayerPreparePresentMTL(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (!HasMetalDevice())
        return;
    // What follows (a screen shot, the blit) works on the finished pair.
    MetalEndRenderPass();
    // Set after the pass has ended, so that an open pass is not left running while the surfaces it
    // may draw into are exchanged.
    MetalSetBackBuffers(color, depth);
}

void PlayerBlitToBackBufferMTL(MetalKit::Texture* texture, int sourceWidth, int sourceHeight, int targetWidth,
                               int targetHeight)
{
    if (!HasMetalDevice())
        return;
    // The window rectangle is shared state: it covers the whole target during the blit, for
    // example 0, 0, 1334, 750 for a 1334 by 750 target, and the saved one must be put back or
    // later users would see the blit's size.
    RenderManager& renderManager = GetRenderManager();
    const Rectf window = renderManager.GetWindowRect();
    renderManager.SetWindowRect(Rectf{0.0f, 0.0f, (float)targetWidth, (float)targetHeight});
    MetalBlitToBackBuffer(texture, sourceWidth, sourceHeight, targetWidth, targetHeight);
    renderManager.SetWindowRect(window);
}

void PlayerMTLSurfaceCall1(RenderSurfaceBase* color, RenderSurfaceBase* depth, int frameNumber)
{
    MetalBeginShellFrame(color, depth, frameNumber);
}

MetalKit::CommandBuffer* PlayerMTLAutorelease()
{
    // The local Ref gives up its reference on return, so the extra Retain leaves one for the
    // receiver, who must release it. When there is no buffer to take, the result is null.
    MetalKit::Ref<MetalKit::CommandBuffer> buffer = MetalTakeCommandBuffer();
    MetalKit::CommandBuffer* handed = buffer.Get();
    if (handed != nullptr)
        handed->Retain();
    return handed;
}

void PlayerMTLSurfaceCall2(int frameNumber)
{
    MetalSetCompletedFrame(frameNumber);
}

RenderSurfaceBase* PlayerCreateRenderSurfaceGLES(RenderSurfaceBase* surface, int color, uint32_t texture,
                                                 uint32_t renderbuffer, uint32_t format, const PlayerSurfaceSize& size)
{
    // Any non-zero color value counts as a color surface.
    return WrapExternalSurfaceGLES(AsGLES(surface), color != 0, texture, renderbuffer, format, size.width, size.height,
                                   size.samples);
}

RenderSurfaceBase* PlayerCreateRenderSurface(int api, RenderSurfaceBase* surface, int color,
                                             const PlayerSurfaceSize& size)
{
    if (api == 4)
    {
        // Storage comes later: each frame's drawable, supplied by the shell.
        const MetalSurfaceDescription description = {size.width, size.height, 1, true};
        // The sample count is fixed at 1 and size.samples is ignored. The texture ID starts at 0
        // even for an existing surface, unlike in WrapSurfaceMetal, which carries the old one
        // over.
        RenderSurfaceMetal* metal = static_cast<RenderSurfaceMetal*>(surface);
        return InitRenderSurfaceMetal(metal, color != 0, 0, description, kSurfaceFlagNoStorage);
    }
    if (!IsGLESApi(api))
        return nullptr;
    return WrapPlaceholderSurfaceGLES(AsGLES(surface), color != 0, size.width, size.height);
}

void PlayerDestroyRenderSurface(int api, RenderSurfaceBase* surface)
{
    // The concrete type is chosen from api alone, so it must be the value the surface was created
    // with; a different one would cast the pointer to the wrong class. A null Metal surface is
    // skipped here, while a null GL surface is passed on.
    if (IsGLESApi(api))
        DestroyExternalSurfaceGLES(AsGLES(surface));
    else if (api == 4 && surface != nullptr)
        FreeRenderSurfaceMetal(static_cast<RenderSurfaceMetal*>(surface));
}

void PlayerResolveSurfaceGLES(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebuffer)
{
    SetFramebufferForSurfaces(color, depth, framebuffer);
}

void PlayerSetBackBufferGLES(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (HasGLESDevice())
        SetBackBufferSurfacesGLES(AsGLES(color), AsGLES(depth));
}

void PlayerSetBackBuffers(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    // The configured API picks the path, and the function called then checks that a matching
    // device exists.
    if (IsGLESApi(GetRenderingAPI()))
        PlayerSetBackBufferGLES(color, depth);
    else if (GetRenderingAPI() == 4)
        PlayerSetBackBufferMTL(color, depth);
    // Runs whether or not a device took the pair, so the screen size follows the color surface
    // even before the device is there. A null color surface leaves the size as it was.
    if (color != nullptr)
        SetScreenSizeFromSurface(color->width, color->height);
}

void PlayerPreparePresentGLES(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (!HasGLESDevice())
        return;
    // The pair becomes the bound target, so what follows draws into it.
    SetBackBufferSurfacesGLES(AsGLES(color), AsGLES(depth));
    // The order matters: the setup is read only after the new pair has been stored, otherwise it
    // would describe the previous back buffer, and the bind acts on the targets made pending just
    // before it.
    SetPendingRenderTargets(GetBackBufferSetupGLES());
    BindPendingRenderTargets();
}

void PlayerBlitToBackBufferGLES(uint32_t texture, int sourceWidth, int sourceHeight, int targetWidth, int targetHeight)
{
    if (!HasGLESDevice())
        return;
    // The blit draws to the whole back buffer, whatever the cameras' window.
    RenderManager& renderManager = GetRenderManager();
    // Saved by value, so the change on the next line does not touch the copy that is restored
    // after the blit.
    const Rectf window = renderManager.GetWindowRect();
    renderManager.SetWindowRect(Rectf{0.0f, 0.0f, (float)targetWidth, (float)targetHeight});
    BlitTextureToBackBufferGLES(texture, sourceWidth, sourceHeight, targetWidth, targetHeight);
    renderManager.SetWindowRect(window);
}
