/*
 * Declares a graphics device in which only a handful of calls have an effect outside the object:
 * clearing, viewport, pixel reads, finishing and presenting. Matrices, the frame flag and the cull
 * settings are merely stored, while buffers, render surfaces and texture combiners are created as
 * null and the calls that would draw, upload or bind them have empty bodies. Frames are bracketed
 * by BeginFrame and EndFrame, and PresentFrame leaves that bracket untouched.
 */
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GfxDevice.h"

// The least OpenGL ES device the shell needs to run the player: it clears,
// reads pixels back and presents through the shell, on the context the host
// layer made current. Everything else keeps the base bodies or does nothing;
// the full device replaces it when the graphics work lands.
class ShellGLESDevice : public GfxThreadableDevice
{
public:
    // The renderer kind is only recorded; the constructor makes no GL call of its own, and the
    // kind does not change which GL functions the methods here use.
    explicit ShellGLESDevice(GfxRenderer renderer);
    ~ShellGLESDevice() override;

    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override;
    // A plain flag, not a depth: after two BeginFrame calls a single EndFrame already makes this
    // false.
    bool IsInsideFrame() const override { return m_InsideFrame; }
    void BeginFrame() override { m_InsideFrame = true; }
    void EndFrame() override { m_InsideFrame = false; }
    // Takes a pending screen shot of the finished frame, then hands the frame
    // to the shell (PlayerReportFrameStatistics).
    void PresentFrame() override;
    // Constant: neither the context nor the GL error flag is consulted.
    bool IsValidState() override { return true; }
    void FinishRendering() override;
    // Into an RGBA32 image of the rectangle's size; false for any other image.
    bool ReadbackImage(int x, int y, int width, int height, ImageRef& image) override;
    // The rectangle of the current colour target as RGBA bytes, rows bottom up.
    bool ReadPixelsRGBA(int x, int y, int width, int height, uint8_t* destination);
    // Counts the PresentFrame calls on this device, whether or not a screen shot was taken in
    // them.
    int GetPresentCount() const { return m_PresentCount; }

    // The four Create calls return pointers into the device itself. They are never null, end with
    // the device, and show the state passed last for their kind.
    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    const DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    // The four state setters ignore their argument, so a created state record changes nothing in
    // the GL context.
    void SetBlendState(const DeviceBlendState*, float) override {}
    void SetRasterState(const DeviceRasterState*) override {}
    void SetDepthState(const DeviceDepthState*) override {}
    void SetStencilState(const DeviceStencilState*, int) override {}
    void SetSRGBWrite(bool) override {}
    // Matches SetSRGBWrite, which drops its value: after SetSRGBWrite(true) this still answers
    // false.
    bool GetSRGBWrite() override { return false; }
    // This and SetForceCullMode only store the value in an inherited member; no GL culling state
    // is touched here.
    void SetUserBackfaceMode(bool enable) override { m_UserBackfaceMode = enable; }
    void SetForceCullMode(int mode) override { m_ForceCullMode = mode; }
    void SetWireframe(bool) override {}
    bool GetWireframe() const override { return false; }
    // The three matrix setters copy all 16 floats, so the caller's array may go away afterwards;
    // null is not allowed.
    void SetWorldMatrix(const float m[16]) override;
    void SetViewMatrix(const float m[16]) override;
    void SetProjectionMatrix(const float m[16]) override;
    const float* GetWorldViewMatrix() const override { return m_World; }
    // Returns the device's own array, not a copy: a pointer kept across SetWorldMatrix sees the
    // new values. The view and projection getters work the same way.
    const float* GetWorldMatrix() const override { return m_World; }
    const float* GetViewMatrix() const override { return m_View; }
    const float* GetProjectionMatrix() const override { return m_Projection; }
    // The same array as GetProjectionMatrix: no conversion takes place between the projection that
    // was set and the one reported for the device.
    const float* GetDeviceProjectionMatrix() const override { return m_Projection; }
    void SetProjectionFlip(bool) override {}
    // Expects four ints in glViewport's order: x, y, width, height.
    void SetViewport(const int* rect) override;
    void GetViewport(int rect[4]) const override;
    void SetScissorRect(const int*) override {}
    void DisableScissor() override {}
    bool IsScissorEnabled() const override { return false; }
    // Writes zeros so that the caller never reads an unset rectangle; it goes with
    // IsScissorEnabled, which answers false.
    void GetScissorRect(int rect[4]) const override { rect[0] = rect[1] = rect[2] = rect[3] = 0; }
    TextureCombinersHandle* CreateTextureCombiners(int, const TextureCombinerDescription*,
                                                   const Shadrel::PropertySheet*, bool, bool) override
    {
        return nullptr;
    }
    // Clears the caller's handle so that it cannot be used again; the pointer to the handle itself
    // must not be null.
    void DeleteTextureCombiners(TextureCombinersHandle** combiners) override { *combiners = nullptr; }
    void SetTexture(ShaderType, int, int, TextureID, int, float) override {}
    void SetTextureParams(TextureID, int, int, int, int, bool, int) override {}
    void SetMaterialProperties(const MaterialPropertyBlock&) override {}
    bool IsShaderActive(ShaderType) const override { return false; }
    void DestroySubProgram(Shadrel::SubProgram*) override {}
    void DisableLights(int) override {}
    // Unlike the neighbouring calls this one passes its data on, to the inherited set-up of the
    // vertex light values.
    void SetLight(int index, const GfxVertexLight& light) override { SetupVertexLightBuiltins(index, light); }
    void SetAmbient(const float*) override {}
    // No buffer object exists behind null, which is why the update, write and delete calls below
    // can ignore the buffer they get.
    IndexBuffer* CreateIndexBuffer() override { return nullptr; }
    void UpdateIndexBuffer(IndexBuffer*, int, int, size_t, const void*, uint32_t) override {}
    // Null means there is no memory to write to, so a caller has to test the result before filling
    // it.
    void* BeginIndexBufferWrite(IndexBuffer*, size_t, size_t) override { return nullptr; }
    void EndIndexBufferWrite(IndexBuffer*, size_t) override {}
    void DeleteIndexBuffer(IndexBuffer*) override {}
    VertexBuffer* CreateVertexBuffer() override { return nullptr; }
    void UpdateVertexBuffer(VertexBuffer*, int, int, size_t, const void*, uint32_t) override {}
    void* BeginVertexBufferWrite(VertexBuffer*, size_t, size_t) override { return nullptr; }
    void EndVertexBufferWrite(VertexBuffer*, size_t) override {}
    void DeleteVertexBuffer(VertexBuffer*) override {}
    void DrawBuffers(IndexBuffer*, const VertexStreamSource*, int, const DrawBuffersRange*, int, VertexDeclaration*,
                     const ChannelAssigns&) override
    {
    }
    RenderSurfaceHandle CreateRenderColorSurface(TextureID, int, int, int, int, int, int, uint32_t) override
    {
        // Null for every request, whatever size or format is asked for; the depth version answers
        // alike.
        return nullptr;
    }
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID, int, int, int, int, int, uint32_t) override
    {
        return nullptr;
    }
    // Nothing was allocated, so resetting the caller's handle is all there is to do.
    void DestroyRenderSurface(RenderSurfaceHandle* surface) override { *surface = nullptr; }
    void SetRenderTargets(const GfxRenderTargetSetup&) override {}
    void ResolveColorSurface(RenderSurfaceHandle, RenderSurfaceHandle) override {}
    void DiscardContents(RenderSurfaceHandle*) override {}
    // Null at every index, so a caller cannot get a surface record for the current target from
    // here.
    RenderSurfaceHandle GetActiveRenderColorSurface(int) override { return nullptr; }
    RenderSurfaceHandle GetActiveRenderDepthSurface() override { return nullptr; }
    // One target is reported even though both active surface getters answer null, and
    // SetRenderTargets does not alter the count.
    int GetActiveRenderTargetCount() override { return 1; }
    void SetSurfaceFlags(RenderSurfaceHandle, uint32_t, uint32_t) override {}
    void UploadTexture2D(TextureID, int, const uint8_t*, int, int, int, int, int, uint32_t, int, int) override {}
    void UploadTextureSubData2D(TextureID, const uint8_t*, int, int, int, int, int, int, int, int) override {}
    void UploadTextureCube(TextureID, const uint8_t*, int, int, int, int, int, uint32_t, int) override {}
    void UploadTexture3D(TextureID, const uint8_t*, int, int, int, int, int, int, uint32_t) override {}
    void DeleteTexture(TextureID) override {}
    // False tells the caller that no texture was written; the upload calls above return nothing
    // and so give no such sign.
    bool ReadbackImageToTexture(ImageRef&, int, int, int, int, int, int) override { return false; }
    void GrabIntoRenderTexture(RenderSurfaceHandle, RenderSurfaceHandle, int, int, int, int) override {}
    void BeforeDrawCall() override {}
    void ReinitAfterContextLoss() override {}
    // A caller must be ready for null here: this device offers no dynamic vertex buffer.
    DynamicVBO* CreateDynamicVBO() override { return nullptr; }
    void SetTextureCombinersThreadable(TextureCombinersHandle*, const void*, const void*) override {}
    void SetShadersThreadable(GpuProgram* const*, const GpuProgramParameters* const*, const uint8_t* const*) override {}

private:
    // The three matrices are the identity from construction until their first setter call.
    float m_World[16];
    float m_View[16];
    float m_Projection[16];
    // All zero until the first SetViewport; the context's own initial viewport is not read back
    // into it.
    int m_Viewport[4];
    int m_PresentCount;
    // One record per kind, handed out by address from the Create calls, so these members must not
    // move while the device is in use.
    DeviceBlendState m_Blend;
    DeviceDepthState m_Depth;
    DeviceStencilState m_Stencil;
    DeviceRasterState m_Raster;
};

// Registers the device for both OpenGL ES kinds (the factory of the device setup).
void RegisterShellGLESDevice();
