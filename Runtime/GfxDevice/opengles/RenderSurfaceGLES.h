#pragma once

// Render surfaces and framebuffers of the OpenGL ES device. Texture binds
// go through the device's texture units (GetDeviceTextureUnitsGLES). A render-target
// change is only recorded (the pending setup); the framebuffer is bound by
// the next operation that needs it. Each distinct setup gets one GL
// framebuffer, made on first use and kept until a surface it uses goes.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class ImageRef;

// The shared surface record with the GL storage after it.
struct RenderSurfaceGLES : public RenderSurfaceBase
{
    uint32_t renderbuffer = 0;
    uint32_t internalFormat = 0;
    int32_t dimension = 2;
};

// Colour 0 / depth of a setup, or null.
RenderSurfaceGLES* ToSurfaceGLES(RenderSurfaceHandle surface);

// The back buffer's two surfaces and setup; framebuffer 0 until the shell
// hands its own surfaces over.
void InitBackBufferSurfacesGLES(RenderSurfaceHandle* color, RenderSurfaceHandle* depth);
void SetBackBufferSurfacesGLES(const RenderSurfaceGLES* color, const RenderSurfaceGLES* depth);
RenderSurfaceGLES* GetBackBufferColorSurfaceGLES();
RenderSurfaceGLES* GetBackBufferDepthSurfaceGLES();
GfxRenderTargetSetup& GetBackBufferSetupGLES();
void MakeRenderTargetSetup(GfxRenderTargetSetup& setup, RenderSurfaceHandle color, RenderSurfaceHandle depth);

RenderSurfaceGLES* CreateRenderSurfaceGLES(bool color, int dimension, TextureID texture, uint32_t renderbuffer,
                                           uint32_t internalFormat, uint32_t flags, int width, int height, int samples);
RenderSurfaceHandle CreateRenderColorSurfaceGLES(TextureID texture, int width, int height, int samples, int depth,
                                                 int dimension, int format, uint32_t flags);
RenderSurfaceHandle CreateRenderDepthSurfaceGLES(TextureID texture, int width, int height, int samples, int dimension,
                                                 int depthFormat, uint32_t flags);
// The shell's own GL storage (a texture name or a renderbuffer) as an engine
// surface: made, or refilled in place so the pointers the engine holds stay
// valid (framebuffers that used the old storage are forgotten). Such a
// surface is a back-buffer surface: the device never destroys it, and its GL
// objects stay the shell's.
RenderSurfaceGLES* WrapExternalSurfaceGLES(RenderSurfaceGLES* surface, bool color, uint32_t textureName,
                                           uint32_t renderbuffer, uint32_t internalFormat, int width, int height,
                                           int samples);
// A storage-less surface of that size (a depth surface the shell does not
// back), made or refilled in place.
RenderSurfaceGLES* WrapPlaceholderSurfaceGLES(RenderSurfaceGLES* surface, bool color, int width, int height);
// Clears the back buffer's colour to 0 and draws the texture (a GL name),
// scaled from the source size to the target size, into it.
void BlitTextureToBackBufferGLES(uint32_t textureName, int sourceWidth, int sourceHeight, int targetWidth,
                                 int targetHeight);
// Forgets a wrapped surface's framebuffers and frees the record.
void DestroyExternalSurfaceGLES(RenderSurfaceGLES* surface);
// Forgets the surface's framebuffers and frees it (textures through the
// device's DeleteTexture slot). Back-buffer surfaces are never destroyed.
void DestroyRenderSurfaceGLES(RenderSurfaceHandle* surface);

// Records a new target; counts a change only when the surfaces, count, mip
// level or face differ from the pending ones.
void SetRenderTargetsGLES(const GfxRenderTargetSetup& setup);
void SetPendingRenderTargets(const GfxRenderTargetSetup& setup);
// Binds the pending setup when it is not bound yet (before every operation
// that touches the framebuffer).
void BindPendingRenderTargets();
bool IsRenderTargetBoundGLES();
const GfxRenderTargetSetup& GetPendingRenderTargetsGLES();
const GfxRenderTargetSetup& GetBoundRenderTargetsGLES();
uint32_t GetBoundFramebufferGLES();
uint32_t GetFramebufferForSetup(const GfxRenderTargetSetup& setup);
uint32_t GetFramebufferForColor(RenderSurfaceHandle surface);
uint32_t GetFramebufferForDepth(RenderSurfaceHandle surface);
void SetFramebufferForSurfaces(RenderSurfaceHandle color, RenderSurfaceHandle depth, uint32_t framebuffer);
// Context loss and device destruction: forget every framebuffer without a GL call.
void ClearFramebufferCacheGLES();

// Viewport and scissor, deferred until the target is bound. The last values
// sent to GL are compared so an unchanged rectangle costs no call.
void SetPendingViewportGLES(const int rect[4]);
void SetPendingScissorGLES(const int rect[4]);
void FlushViewportGLES();
void FlushScissorGLES();
void GetPendingViewportGLES(int rect[4]);
// The next flush always reaches GL.
void ForgetSentViewportAndScissorGLES();

// Surfaces and discards.
void DiscardAttachmentsGLES(uint32_t colorFlags, bool depthAndStencil);
void DiscardStoredAttachmentsGLES();
void DiscardContentsGLES(RenderSurfaceHandle* surface);
void ResolveColorSurfaceGLES(RenderSurfaceHandle source, RenderSurfaceHandle destination);
void ResolveDepthIntoTextureGLES(RenderSurfaceHandle color, RenderSurfaceHandle depth);
void GrabIntoRenderTextureGLES(RenderSurfaceHandle surface, int x, int y, int width, int height);
// The rectangle of the bound target into an RGBA32 image at least its size.
bool ReadbackImageGLES(int x, int y, int width, int height, ImageRef& image);
bool ReadbackImageToTextureGLES(ImageRef& image, int x, int y, int width, int height, int destinationX,
                                int destinationY);
int GetDefaultHDRRenderTextureFormatGLES();
int GetDefaultRenderTextureFormatGLES();
TextureID RegisterTextureNameGLES(RenderSurfaceHandle surface, uint32_t name);

// How a bound target whose load action asks for it is cleared (the device
// clears through its own state); without a hook the clear is made directly.
typedef void (*RenderTargetClearHookGLES)(uint32_t clearFlags, const float color[4], float depth, int stencil);
void SetRenderTargetClearHookGLES(RenderTargetClearHookGLES hook);
