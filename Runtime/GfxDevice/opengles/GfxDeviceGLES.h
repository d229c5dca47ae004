#pragma once

// The graphics device that renders through OpenGL ES 2.0 and 3.0. Every GL
// call goes through the entry table; state objects are interned so that a
// setter compares pointers first and only GL calls that change GL state are
// made. It runs on the one thread that owns the GL context.

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "Runtime/GfxDevice/FixedFunctionState.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/ConstantBufferGLES.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/GfxDevice/opengles/VertexDeclarationGLES.h"

// The GL form of each render-state description.
struct DeviceDepthStateGLES : DeviceDepthState
{
    uint16_t glFunc;
};
struct DeviceStencilStateGLES : DeviceStencilState
{
    // Front comparison, pass, fail, depth-fail; then the same for the back.
    uint16_t glValues[8];
};
struct DeviceBlendStateGLES : DeviceBlendState
{
    uint16_t srcColor, dstColor, srcAlpha, dstAlpha, colorOp, alphaOp, alphaFunc;
};
struct DeviceRasterStateGLES : DeviceRasterState
{
};

// What the device needs of the player around it (the shell's GL context and
// its present notification): callbacks the player registers in the module
// interface registry. Without them the device uses whatever context is
// current and presents to no one; a null entry is skipped.
struct GLESContextCallbacks
{
    // Makes the main display's context current (version 2 or 3); false when
    // there is none.
    bool (*initMainDisplayContext)(int version);
    bool (*makeContextCurrent)();
    void (*clearCurrentContext)();
    // The frame's statistics go to the app shell's present notification.
    void (*framePresented)(GfxDevice& device);
};

class GfxDeviceGLES : public GfxThreadableDevice
{
public:
    GfxDeviceGLES();
    ~GfxDeviceGLES() override;

    void InvalidateState() override;
    void BeforePluginRender() override;
    void AfterPluginRender() override;
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override;
    void SetInvertProjectionMatrix(bool) override {}
    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    const DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state, float alphaRef) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool) override {}
    bool GetSRGBWrite() override { return false; }
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int cullMode) override;
    // Wireframe drawing does not exist on OpenGL ES.
    void SetWireframe(bool) override {}
    bool GetWireframe() const override { return false; }
    void SetWorldMatrix(const float matrix[16]) override;
    void SetViewMatrix(const float matrix[16]) override;
    void SetProjectionMatrix(const float matrix[16]) override;
    const float* GetWorldViewMatrix() const override;
    const float* GetWorldMatrix() const override { return m_WorldMatrix; }
    const float* GetViewMatrix() const override;
    const float* GetProjectionMatrix() const override { return m_ProjectionMatrix; }
    const float* GetDeviceProjectionMatrix() const override { return GetProjectionMatrix(); }
    void SetProjectionFlip(bool flip) override;
    void SetLightingFlags(bool lighting, bool separateSpecular, bool colorMaterial) override;
    void SetMaterial(const float ambient[4], const float diffuse[4], const float specular[4], const float emission[4],
                     float shininess) override;
    void SetColor(const float color[4]) override;
    void EnableFog(const GfxFogParams& fog) override;
    void DisableFog() override;
    void SetViewport(const int rect[4]) override;
    void GetViewport(int rect[4]) const override;
    void SetScissorRect(const int rect[4]) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_ScissorEnabled; }
    void GetScissorRect(int rect[4]) const override;
    TextureCombinersHandle* CreateTextureCombiners(int, const TextureCombinerDescription*,
                                                   const Shadrel::PropertySheet*, bool, bool) override;
    void DeleteTextureCombiners(TextureCombinersHandle** combiners) override;
    void SetTextureCombiners(TextureCombinersHandle* combiners, const Shadrel::PropertySheet* sheet,
                             const void* passParameters) override;
    void SetTexture(ShaderType shaderType, int unit, int samplerUnit, TextureID texture, int dimension,
                    float mipBias) override;
    void SetTextureParams(TextureID texture, int dimension, int filterMode, int wrapMode, int anisoLevel,
                          bool hasMipMaps, int colorSpace) override;
    void SetMaterialProperties(const MaterialPropertyBlock& block) override;
    bool IsShaderActive(ShaderType) const override { return m_BoundProgram != nullptr; }
    void DestroySubProgram(Shadrel::SubProgram* subProgram) override;
    void CreateConstantBuffer(int nameId, int size) override;
    void DisableLights(int firstLight) override;
    void SetLight(int index, const GfxVertexLight& light) override;
    void SetAmbient(const float color[4]) override;
    IndexBuffer* CreateIndexBuffer() override;
    void UpdateIndexBuffer(IndexBuffer* buffer, int usage, int mode, size_t size, const void* data,
                           uint32_t flags) override;
    void* BeginIndexBufferWrite(IndexBuffer* buffer, size_t offset, size_t size) override;
    void EndIndexBufferWrite(IndexBuffer* buffer, size_t bytesWritten) override;
    void DeleteIndexBuffer(IndexBuffer* buffer) override;
    VertexBuffer* CreateVertexBuffer() override;
    void UpdateVertexBuffer(VertexBuffer* buffer, int usage, int mode, size_t size, const void* data,
                            uint32_t flags) override;
    void* BeginVertexBufferWrite(VertexBuffer* buffer, size_t offset, size_t size) override;
    void EndVertexBufferWrite(VertexBuffer* buffer, size_t bytesWritten) override;
    void DeleteVertexBuffer(VertexBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const void* channelLayout) override;
    void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* vertexDecl,
                     const ChannelAssigns& channels) override;
    RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int depth,
                                                 int dimension, int format, uint32_t createFlags) override;
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, int dimension,
                                                 int depthFormat, uint32_t createFlags) override;
    void DestroyRenderSurface(RenderSurfaceHandle* surface) override;
    void SetRenderTargets(const GfxRenderTargetSetup& setup) override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void DiscardContents(RenderSurfaceHandle* surface) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    int GetDefaultHDRRenderTextureFormat() override;
    int GetDefaultRenderTextureFormat() override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() override;
    int GetActiveRenderTargetCount() override;
    void SetSurfaceFlags(RenderSurfaceHandle, uint32_t, uint32_t) override {}
    void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width, int height,
                         int format, int mipCount, uint32_t uploadFlags, int usageMode, int colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y,
                                int width, int height, int format, int colorSpace) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size, int format,
                           int mipCount, uint32_t uploadFlags, int colorSpace) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                         int format, int mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    bool IsInsideFrame() const override { return true; }
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    bool IsValidState() override { return true; }
    bool HandleInvalidState() override;
    void FinishRendering() override;
    bool AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;
    bool ReadbackImage(int x, int y, int width, int height, ImageRef& image) override;
    bool ReadbackImageToTexture(ImageRef& destination, int x, int y, int width, int height, int destX,
                                int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
                               int height) override;
    void BeforeDrawCall() override;
    void SetTextureName(TextureID texture, const char* name) override;
    void SetRenderSurfaceName(RenderSurfaceHandle surface, const char* name) override;
    void SetIndexBufferName(IndexBuffer* buffer, const char* name) override;
    void SetVertexBufferName(VertexBuffer* buffer, const char* name) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    void ReinitAfterContextLoss() override;
    uint64_t SpareQueryZero() override { return 0; }
    bool SpareStereoCommand(int) override { return false; }
    DynamicVBO* CreateDynamicVBO() override;
    bool IsCombineModeSupported(uint32_t) override { return true; }
    void SetTextureCombinersThreadable(TextureCombinersHandle* combiners, const void* textureBindings,
                                       const void* colors) override;
    void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                              const GpuProgramParameters* const parameters[kShaderTypeCount],
                              const uint8_t* const values[kShaderTypeCount]) override;

    // The transform-dirty word: bit 0 world, 1 view, 2 projection changed.
    uint32_t GetTransformDirty() const { return m_TransformDirty; }
    const DeviceBlendStateGLES* GetCurrentBlendState() const { return m_CurrentBlend; }
    const DeviceDepthStateGLES* GetCurrentDepthState() const { return m_CurrentDepth; }
    const DeviceStencilStateGLES* GetCurrentStencilState() const { return m_CurrentStencil; }
    const DeviceRasterStateGLES* GetCurrentRasterState() const { return m_CurrentRaster; }
    bool GetProjectionFlip() const { return m_ProjectionFlip; }

    // The colour-material mode as the fixed-function record reads it: 0 off,
    // 1 emission, 2 ambient and diffuse (the interface's switch gives 0 or 2).
    void SetColorMaterialModeGLES(int mode);
    // The record the next draw without a GLSL program is emulated with.
    FixedFunctionState BuildFFKeyGLES(int fogMode) const;
    // The emulation program the last draw used (null with a GLSL program or
    // when the state's shaders failed).
    const struct FFProgramGLES* GetCurrentFFProgram() const { return m_FFProgram; }
    float GetMaterialShininess() const { return m_MaterialShininess; }

    // Clears through the device's own state; the forced writes stay current.
    void ClearGLES(uint32_t clearFlags, const float color[4], float depth, int stencil);
    // The render targets' clear on bind: it runs inside the first draw after
    // a bind, whose states are current again afterwards.
    void ClearOnBindGLES(uint32_t clearFlags, const float color[4], float depth, int stencil);

protected:
    // After GL calls that bound uniform blocks behind the device's records.
    void ForgetUniformBlockBindingsGLES() { ForgetConstantBufferBindingsGLES(m_ConstantBuffers); }

private:
    template <class T>
    struct StateLess
    {
        bool operator()(const T& a, const T& b) const
        {
            return std::memcmp(&a.sourceState, &b.sourceState, sizeof(a.sourceState)) < 0;
        }
    };

    void ApplyGlesDefaults();
    void ResetGlesState();
    void ApplyBlendStateGLES(const DeviceBlendStateGLES* state, float alphaRef);
    void ApplyDepthStateGLES(const DeviceDepthStateGLES* state);
    void ApplyStencilStateGLES(const DeviceStencilStateGLES* state, int stencilRef);
    void ApplyRasterStateGLES(const DeviceRasterStateGLES* state);
    void ApplyFrontFace();
    bool AppliedColorHasStorage() const;
    // The buffer code's part of a draw.
    void SetupVertexAttributes(const VertexStreamSource* streams, int streamCount, VertexDeclaration* vertexDecl,
                               const ChannelAssigns& channels, uint32_t vertexCount);
    uint32_t BufferNameForDraw(IndexBuffer* indexBuffer);
    void MarkBuffersUsed(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount);
    bool AppliedDepthHasStorage() const;
    // Fixed-function emulation (FixedFunctionGLES.cpp).
    void UseProgramGLES(uint32_t program);
    void SetBuiltinMatrixGLES(const BuiltinShaderParamIndices::MatrixParamData& entry,
                              const GpuProgramParameters* params, const float matrix[16]);

    float m_WorldMatrix[16];
    float m_ProjectionMatrix[16];
    mutable float m_WorldViewMatrix[16];
    mutable uint32_t m_TransformDirty;
    ConstantBufferSetGLES m_ConstantBuffers;
    TextureUnitsGLES m_TextureUnits;
    GpuProgram* m_BoundProgram;
    const GpuProgramParameters* m_BoundParameters;
    std::vector<uint8_t> m_ParameterValues;
    const DeviceDepthStateGLES* m_CurrentDepth;
    const DeviceStencilStateGLES* m_CurrentStencil;
    const DeviceBlendStateGLES* m_CurrentBlend;
    const DeviceRasterStateGLES* m_CurrentRaster;
    const DeviceRasterState* m_RequestedRaster;
    std::set<DeviceDepthStateGLES, StateLess<DeviceDepthStateGLES>> m_DepthStates;
    std::set<DeviceStencilStateGLES, StateLess<DeviceStencilStateGLES>> m_StencilStates;
    std::set<DeviceBlendStateGLES, StateLess<DeviceBlendStateGLES>> m_BlendStates;
    std::set<DeviceRasterStateGLES, StateLess<DeviceRasterStateGLES>> m_RasterStates;
    const DeviceDepthStateGLES* m_DepthOff;
    const DeviceBlendStateGLES* m_NoColorWrites;
    int32_t m_Viewport[4];
    int32_t m_Scissor[4];
    float m_AlphaRef;
    int32_t m_StencilRef;
    uint8_t m_ColorMaterialMode;
    bool m_LightingOn;
    bool m_SpecularOn;
    bool m_VertexColor;
    bool m_ProjectionFlip;
    bool m_ScissorEnabled;
    int32_t m_LightTypes[8];
    int32_t m_LightCount;
    float m_MaterialAmbient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    float m_MaterialDiffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    float m_MaterialSpecular[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float m_MaterialEmission[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float m_MaterialShininess = 0.0f;
    float m_ConstantColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    struct FFProgramGLES* m_FFProgram = nullptr;

    VertexDeclarationCacheGLES m_VertexDeclarations;
};

class GfxDeviceGLES20 final : public GfxDeviceGLES
{
public:
    ~GfxDeviceGLES20() override;
};

class GfxDeviceGLES30 final : public GfxDeviceGLES
{
public:
    ~GfxDeviceGLES30() override;
    // Skinning by transform feedback (TransformFeedbackSkinning.h).
    GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer() override;
    void DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* buffer) override;
    void UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const float* boneMatrices, int boneCount) override;
    // sourceVertices: the source stream record (VertexStreamSource);
    // skinWeights: the vertex buffer of per-vertex weights and bone indices;
    // flags: non-zero runs every queued job.
    void SkinOnGPU(const void* sourceVertices, const void* skinWeights, GPUSkinPoseBuffer* pose,
                   VertexBuffer* destination, int vertexCount, int bonesPerVertex, uint32_t channelMask,
                   uint32_t flags) override;
};

// Make the context current, load the tables and the capabilities, then the
// device. Null (after "gfx device intialization failed") when no GL context
// is current.
GfxDeviceGLES20* CreateGfxDeviceGLES20();
GfxDeviceGLES30* CreateGfxDeviceGLES30();
// Registers both as the device-creation factories of renderers 8 and 11.
void RegisterGfxDevicesGLES();
