#include "Classes/VantuDisplaySurface.h"

#include "Classes/VantuAppController.h"

namespace
{
// GL names stand for the layers until the device creates them; 0 stays "none".
uint32_t s_NextName = 1;
uint32_t NewName()
{
    if (s_NextName == 0)
        s_NextName = 1;
    return s_NextName++;
}
}  // namespace

void CreateSystemSurfaceGLES(VantuDisplaySurfaceGLES* surface)
{
    DestroySystemSurfaceGLES(surface);
    surface->colorFormat = 0x8058;
    surface->systemColorRenderbuffer = NewName();
    surface->systemFramebuffer = NewName();
}

void DestroySystemSurfaceGLES(VantuDisplaySurfaceGLES* surface)
{
    surface->systemColorRenderbuffer = 0;
    // The depth buffer hangs on the system framebuffer when nothing else exists.
    if (surface->targetFramebuffer == 0 && surface->msaaFramebuffer == 0)
        surface->depthRenderbuffer = 0;
    surface->systemFramebuffer = 0;
}

void CreateTargetSurfaceGLES(VantuDisplaySurfaceGLES* surface)
{
    DestroyTargetSurfaceGLES(surface);
    if (surface->renderWidth != surface->systemWidth || surface->renderHeight != surface->systemHeight ||
        surface->useTextureCache)
    {
        surface->targetColorTexture = NewName();
        surface->targetFramebuffer = NewName();
    }
    if (GetShellState().msaaSupported && surface->sampleCount > 1)
    {
        surface->msaaColorRenderbuffer = NewName();
        surface->msaaFramebuffer = NewName();
    }
}

void DestroyTargetSurfaceGLES(VantuDisplaySurfaceGLES* surface)
{
    surface->targetColorTexture = 0;
    surface->textureCacheTexture = nullptr;
    surface->pixelBuffer = nullptr;
    surface->textureCache = nullptr;
    surface->targetFramebuffer = 0;
    surface->msaaColorRenderbuffer = 0;
    surface->msaaFramebuffer = 0;
}

void CreateDepthSurfaceGLES(VantuDisplaySurfaceGLES* surface)
{
    DestroyDepthSurfaceGLES(surface);
    if (surface->noDepthAndStencil)
        return;
    // Mesa gives an OpenGL ES 3 context even for a version 2 request, and
    // OpenGL ES 3 packs depth and stencil.
    surface->depthFormat = 0x88F0;
    surface->depthRenderbuffer = NewName();
}

void DestroyDepthSurfaceGLES(VantuDisplaySurfaceGLES* surface)
{
    surface->depthRenderbuffer = 0;
}

void CreateEngineBuffersGLES(VantuDisplaySurfaceGLES*)
{
    // The engine's surfaces over these layers are the OpenGL ES device's to
    // make; until it exists the engine renders into the host's back buffer.
}

void DestroyEngineBuffersGLES(VantuDisplaySurfaceGLES* surface)
{
    surface->renderColorBuffer = nullptr;
    surface->renderDepthBuffer = nullptr;
    surface->systemColorBuffer = nullptr;
    surface->systemDepthBuffer = nullptr;
}
