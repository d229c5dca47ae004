// The shell's render surfaces handed to the engine: its GL storage wrapped
// as engine surfaces, the framebuffers that draw into them, and the back
// buffer the engine renders into each frame.
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/Player/PlatformServices.h"
#include "Runtime/Player/PlayerEntryPoints.h"
#include "Runtime/Player/ScreenManager.h"

namespace
{
bool IsGLESApi(int api)
{
    return api == 2 || api == 3;
}

// The shell's surfaces are GL storage: they mean something only to the
// OpenGL ES device.
bool HasGLESDevice()
{
    GfxDevice* device = GetRealGfxDevice();
    if (device == nullptr)
        return false;
    GfxRenderer renderer = device->GetRenderer();
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES30;
}

RenderSurfaceGLES* AsGLES(RenderSurfaceBase* surface)
{
    return static_cast<RenderSurfaceGLES*>(surface);
}
}  // namespace

RenderSurfaceBase* PlayerCreateRenderSurfaceGLES(RenderSurfaceBase* surface, int color, uint32_t texture,
                                                 uint32_t renderbuffer, uint32_t format, const PlayerSurfaceSize& size)
{
    return WrapExternalSurfaceGLES(AsGLES(surface), color != 0, texture, renderbuffer, format, size.width, size.height,
                                   size.samples);
}

RenderSurfaceBase* PlayerCreateRenderSurface(int api, RenderSurfaceBase* surface, int color,
                                             const PlayerSurfaceSize& size)
{
    // Metal (4) has no device on this host; other codes name no API.
    if (!IsGLESApi(api))
        return nullptr;
    return WrapPlaceholderSurfaceGLES(AsGLES(surface), color != 0, size.width, size.height);
}

void PlayerDestroyRenderSurface(int api, RenderSurfaceBase* surface)
{
    if (IsGLESApi(api))
        DestroyExternalSurfaceGLES(AsGLES(surface));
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
    if (IsGLESApi(GetRenderingAPI()))
        PlayerSetBackBufferGLES(color, depth);
    if (color != nullptr)
        SetScreenSizeFromSurface(color->width, color->height);
}

void PlayerPreparePresentGLES(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (!HasGLESDevice())
        return;
    // The pair becomes the bound target, so what follows draws into it.
    SetBackBufferSurfacesGLES(AsGLES(color), AsGLES(depth));
    SetPendingRenderTargets(GetBackBufferSetupGLES());
    BindPendingRenderTargets();
}

void PlayerBlitToBackBufferGLES(uint32_t texture, int sourceWidth, int sourceHeight, int targetWidth, int targetHeight)
{
    if (!HasGLESDevice())
        return;
    // The blit draws to the whole back buffer, whatever the cameras' window.
    RenderManager& renderManager = GetRenderManager();
    const Rectf window = renderManager.GetWindowRect();
    renderManager.SetWindowRect(Rectf{0.0f, 0.0f, (float)targetWidth, (float)targetHeight});
    BlitTextureToBackBufferGLES(texture, sourceWidth, sourceHeight, targetWidth, targetHeight);
    renderManager.SetWindowRect(window);
}
