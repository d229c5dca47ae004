/*
 * Implements the few device calls that reach OpenGL ES: clearing, viewport, pixel reads and
 * finishing. It also runs the present step, which goes through the player, and keeps matrices and
 * state records in members. RegisterShellGLESDevice hands the device setup one factory for each
 * renderer kind; the GL calls need a current context on the calling thread.
 */
#include "Classes/ShellGLESDevice.h"

#include <GLES2/gl2.h>

#include <cstring>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Player/PlayerEntryPoints.h"
#include "Runtime/Player/Screenshot.h"

namespace
{
// Symmetric, so it reads the same in row-major and column-major order.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The clear flags of the device interface: colour 1, depth 2, stencil 4.
GLbitfield ToGLClearMask(uint32_t flags)
{
    // The interface's bits are not GL's, so each is translated: flags 5 (1 + 4) gives colour and
    // stencil and leaves depth alone. Higher bits are ignored.
    GLbitfield mask = 0;
    if (flags & 1)
        mask |= GL_COLOR_BUFFER_BIT;
    if (flags & 2)
        mask |= GL_DEPTH_BUFFER_BIT;
    if (flags & 4)
        mask |= GL_STENCIL_BUFFER_BIT;
    return mask;
}

GfxDevice* CreateES3Device()
{
    return VANTU_NEW(ShellGLESDevice, kMemGfxDevice, kGfxRendererOpenGLES30);
}

GfxDevice* CreateES2Device()
{
    return VANTU_NEW(ShellGLESDevice, kMemGfxDevice, kGfxRendererOpenGLES20);
}
}  // namespace

ShellGLESDevice::ShellGLESDevice(GfxRenderer renderer) : m_Viewport{0, 0, 0, 0}, m_PresentCount(0)
{
    // An inherited member, so it is assigned here and cannot stand in the initializer list.
    m_Renderer = renderer;
    std::memcpy(m_World, kIdentity, sizeof(kIdentity));
    std::memcpy(m_View, kIdentity, sizeof(kIdentity));
    std::memcpy(m_Projection, kIdentity, sizeof(kIdentity));
}

ShellGLESDevice::~ShellGLESDevice()
{
    // Released here, while the object is still a ShellGLESDevice; from a base destructor, virtual
    // calls would no longer reach this class's overrides.
    ReleaseBaseResources();
    ReleaseDynamicVBO();
}

void ShellGLESDevice::Clear(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    // Without a colour the context keeps its last clear colour, and a colour clear uses that one.
    if (color != nullptr)
        glClearColor(color[0], color[1], color[2], color[3]);
    glClearDepthf(depth);
    glClearStencil(stencil);
    glClear(ToGLClearMask(clearFlags));
}

void ShellGLESDevice::PresentFrame()
{
    // The prepare-to-present step: the frame's colour target is still bound.
    if (PlayerHasPendingScreenshot())
        PlayerCaptureScreenshot();
    ++m_PresentCount;
    PlayerReportFrameStatistics();
}

void ShellGLESDevice::FinishRendering()
{
    // Blocks until GL has completed the commands issued so far.
    glFinish();
}

bool ShellGLESDevice::ReadPixelsRGBA(int x, int y, int width, int height, uint8_t* destination)
{
    if (destination == nullptr || width <= 0 || height <= 0)
        return false;
    // Rows are packed without padding, whatever alignment was set before: 3 pixels take 12 bytes,
    // where an alignment of 8 would stretch the row to 16. The destination needs width * height *
    // 4 bytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, destination);
    return glGetError() == GL_NO_ERROR;
}

bool ShellGLESDevice::ReadbackImage(int x, int y, int width, int height, ImageRef& image)
{
    // The pixels are written straight into the image, so its rows must be exactly as tight as the
    // read: a 3 pixel wide image with 16 row bytes is refused.
    if (image.GetFormat() != kTexFormatRGBA32 || image.GetWidth() != width || image.GetHeight() != height ||
        image.GetRowBytes() != width * 4)
        return false;
    return ReadPixelsRGBA(x, y, width, height, image.GetImageData());
}

const DeviceBlendState* ShellGLESDevice::CreateBlendState(const GfxBlendState& state)
{
    // There is one record per kind of state: each call overwrites it and returns the same address.
    // The device owns it, so the caller must not free it.
    m_Blend.sourceState = state;
    return &m_Blend;
}

const DeviceDepthState* ShellGLESDevice::CreateDepthState(const GfxDepthState& state)
{
    m_Depth.sourceState = state;
    return &m_Depth;
}

const DeviceStencilState* ShellGLESDevice::CreateStencilState(const GfxStencilState& state)
{
    m_Stencil.sourceState = state;
    return &m_Stencil;
}

const DeviceRasterState* ShellGLESDevice::CreateRasterState(const GfxRasterState& state)
{
    m_Raster.sourceState = state;
    return &m_Raster;
}

void ShellGLESDevice::SetWorldMatrix(const float m[16])
{
    std::memcpy(m_World, m, sizeof(m_World));
}

void ShellGLESDevice::SetViewMatrix(const float m[16])
{
    std::memcpy(m_View, m, sizeof(m_View));
}

void ShellGLESDevice::SetProjectionMatrix(const float m[16])
{
    std::memcpy(m_Projection, m, sizeof(m_Projection));
}

void ShellGLESDevice::SetViewport(const int* rect)
{
    // Remembered so that GetViewport can answer without querying GL.
    std::memcpy(m_Viewport, rect, sizeof(m_Viewport));
    glViewport(rect[0], rect[1], rect[2], rect[3]);
}

void ShellGLESDevice::GetViewport(int rect[4]) const
{
    std::memcpy(rect, m_Viewport, sizeof(m_Viewport));
}

void RegisterShellGLESDevice()
{
    // Only function pointers are handed over; no device is made here, so no GL context is needed
    // yet.
    SetRealGfxDeviceFactory(kGfxRendererOpenGLES30, CreateES3Device);
    SetRealGfxDeviceFactory(kGfxRendererOpenGLES20, CreateES2Device);
}
