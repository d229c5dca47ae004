#pragma once

#include <cstdint>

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
