#pragma once

#include <cstdint>

#include "Platform/Metal/MetalLayer.h"

struct RenderSurfaceBase;

// Rendering API numbers the shell and the graphics devices share.
enum
{
    apiNone = 0,
    apiOpenGLES2 = 2,
    apiOpenGLES3 = 3,
    apiMetal = 4,
};

// The surface record of one display, shared with the engine and render
// plug-ins by pointer: field order and widths are part of that interface.
struct VantuDisplaySurfaceBase
{
    RenderSurfaceBase* renderColorBuffer;
    RenderSurfaceBase* renderDepthBuffer;
    RenderSurfaceBase* systemColorBuffer;
    RenderSurfaceBase* systemDepthBuffer;
    void* textureCache;
    void* textureCacheTexture;
    void* pixelBuffer;
    uint32_t renderWidth;
    uint32_t renderHeight;
    uint32_t systemWidth;
    uint32_t systemHeight;
    int32_t sampleCount;
    int32_t useTextureCache;
    int32_t srgbColor;
    int32_t noDepthAndStencil;
    int32_t screenshotAllowed;
    int32_t api;
};

struct VantuDisplaySurfaceGLES : VantuDisplaySurfaceBase
{
    void* layer;
    void* context;
    uint32_t systemFramebuffer;
    uint32_t systemColorRenderbuffer;
    uint32_t targetFramebuffer;
    uint32_t targetColorTexture;
    uint32_t msaaFramebuffer;
    uint32_t msaaColorRenderbuffer;
    uint32_t depthRenderbuffer;
    uint32_t colorFormat;
    uint32_t depthFormat;
};

// The Metal record: the system colour buffer is each frame's drawable of the
// view's layer; the other storage is kit textures. Made and freed only by
// AllocSurfaceMTL and FreeSurfaceMTL (the references need their destructor).
struct VantuDisplaySurfaceMTL : VantuDisplaySurfaceBase
{
    MetalKit::Ref<MetalKit::Layer> layer;
    MetalKit::Ref<MetalKit::Device> device;
    MetalKit::Ref<MetalKit::CommandQueue> commandQueue;
    MetalKit::Ref<MetalKit::Drawable> drawable;
    MetalKit::Ref<MetalKit::Texture> drawableTexture;
    MetalKit::Ref<MetalKit::Texture> targetColorRT;
    MetalKit::Ref<MetalKit::Texture> targetAAColorRT;
    MetalKit::Ref<MetalKit::Texture> depthTexture;
    MetalKit::Ref<MetalKit::Texture> stencilTexture;
    uint32_t colorFormat;
    uint32_t depthFormat;
};

// What a rebuild asks for: a width or height of 0 or less means the
// screen's size.
struct RenderingSurfaceParams
{
    int32_t sampleCount;
    int32_t renderWidth;
    int32_t renderHeight;
    int32_t srgbColor;
    int32_t noDepthAndStencil;
    int32_t useTextureCache;
};

// The OpenGL ES routines a display connection rebuilds, presents and frees
// its record with. Main thread only, with the engine's context current (one
// context serves every display on this host). GL errors are printed and the
// routines go on.
void InitRenderingGLES();
void CreateSystemSurfaceGLES(VantuDisplaySurfaceGLES* surface);
void CreateTargetSurfaceGLES(VantuDisplaySurfaceGLES* surface);
void CreateDepthSurfaceGLES(VantuDisplaySurfaceGLES* surface);
void CreateEngineBuffersGLES(VantuDisplaySurfaceGLES* surface);
void DestroySystemSurfaceGLES(VantuDisplaySurfaceGLES* surface);
void DestroyTargetSurfaceGLES(VantuDisplaySurfaceGLES* surface);
void DestroyDepthSurfaceGLES(VantuDisplaySurfaceGLES* surface);
void DestroyEngineBuffersGLES(VantuDisplaySurfaceGLES* surface);
// Resolves, takes a pending screen shot, copies a target into the system
// surface and discards what need not survive.
void PreparePresentGLES(VantuDisplaySurfaceGLES* surface);
// Shows the system colour buffer; false when the record has nothing to show.
bool PresentGLES(VantuDisplaySurfaceGLES* surface);
void CheckGLESError(const char* file, int line);

// The Metal routines, main thread only; the frame's command buffer
// completes on the kit's completion thread, which only hands the frame
// number to the engine.
VantuDisplaySurfaceMTL* AllocSurfaceMTL();
void FreeSurfaceMTL(VantuDisplaySurfaceMTL* surface);
void CreateSystemSurfaceMTL(VantuDisplaySurfaceMTL* surface);
void CreateTargetSurfaceMTL(VantuDisplaySurfaceMTL* surface);
void CreateDepthSurfaceMTL(VantuDisplaySurfaceMTL* surface);
void CreateEngineBuffersMTL(VantuDisplaySurfaceMTL* surface);
void DestroySystemSurfaceMTL(VantuDisplaySurfaceMTL* surface);
void DestroyTargetSurfaceMTL(VantuDisplaySurfaceMTL* surface);
void DestroyDepthSurfaceMTL(VantuDisplaySurfaceMTL* surface);
void DestroyEngineBuffersMTL(VantuDisplaySurfaceMTL* surface);
// The frame: PrepareFrameMTL on the main record, StartFrameMTL on every
// display, per display PreparePresentMTL and PresentMTL, EndFrameMTL on
// every display, TeardownFrameMTL.
void PrepareFrameMTL(VantuDisplaySurfaceMTL* mainSurface);
// False when the layer had no drawable: the display sits the frame out.
bool StartFrameMTL(VantuDisplaySurfaceMTL* surface);
void PreparePresentMTL(VantuDisplaySurfaceMTL* surface);
void PresentMTL(VantuDisplaySurfaceMTL* surface);
void EndFrameMTL(VantuDisplaySurfaceMTL* surface);
void TeardownFrameMTL();
// The number of the last frame started.
int32_t CurrentFrameNumberMTL();
// The frame's resolved picture is ready: the render plug-in hears of it.
void NotifyFrameResolved();
