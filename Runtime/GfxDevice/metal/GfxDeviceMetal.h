#pragma once

// The graphics device that renders through the Metal GPU kit. The app shell
// makes the kit's device, queue and drawables; the device records everything
// else into the current command buffer. It runs on the one thread that owns
// it; only the completion handler's frame index crosses threads.

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Platform/Metal/MetalKit.h"
#include "Runtime/GfxDevice/FixedFunctionState.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/SubProgramDeleter.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/Threads/AtomicOps.h"

// What the device needs of the app shell, registered by the shell in the
// module interface registry. Without it no Metal device can be made.
struct MetalShellCallbacks
{
    MetalKit::Bundle* (*getMetalBundle)();
    MetalKit::Device* (*getMetalDevice)();
    MetalKit::CommandQueue* (*getMainDisplayCommandQueue)();
    // Requests the rendering resolution and answers it; may be null (the
    // device then reports a 0x0 screen).
    void (*initMainDisplayRendering)(int* width, int* height);
    void (*startFrameRendering)();
    // Receives a MetalFrameReport.
    void (*notifyPresent)(const void* frameReport);
    // Whether the system is 8.1 or later; null counts as later.
    bool (*isOS81OrLater)();
};

// The frame's figures the shell's present notification receives.
struct MetalFrameReport
{
    // The player loop's frame timings; zero when no loop registered them.
    int64_t timingSums[7];
    int64_t deviceCounters[2];
    int32_t timingCount;
    int32_t drawCallBatches;
    int64_t batchTime;
    int32_t drawCalls, triangles, vertices;
    int64_t dynamicBatchingTime;
    int32_t dynamicBatches, dynamicBatchedDrawCalls, dynamicBatchedTriangles, dynamicBatchedVertices;
    int32_t staticBatches, staticBatchedDrawCalls, staticBatchedTriangles, staticBatchedVertices;
};
// A colour or depth surface: the shared record, then its kit textures.
struct RenderSurfaceMetal : RenderSurfaceBase
{
    // Colour storage, or the depth storage of a depth surface.
    MetalKit::Ref<MetalKit::Texture> mainTexture;
    // The resolve texture of a multisampled colour surface, or the stencil
    // storage of a depth surface.
    MetalKit::Ref<MetalKit::Texture> secondTexture;
};

enum
{
    kSurfaceFlagHasMips = 2,
    kSurfaceFlagSRGB = 4,
    kSurfaceFlagNoStorage = 0x40,
    kSurfaceFlagAutoMips = 0x80,
};

// Compared and copied byte-wise: every byte not named is zero.
struct MetalRenderTargetState
{
    RenderSurfaceBase* color[8];
    RenderSurfaceBase* depth;
    int32_t colorCount;
    int32_t mipLevel;
    int32_t face;
    int32_t padding;
};

// Where each draw's shader constants go: blocks in four rotating shared
// buffers. Every draw gets its own block, and each new block starts as a
// copy of the previous one so that constants carry over.
class MetalConstantBufferRing
{
public:
    enum
    {
        kBufferCount = 4,
        kBufferSize = 0x80000,
    };

    void SetDevice(MetalKit::Device* device) { m_Device = device; }
    void StartFrame(int frameIndex);
    // Runs on the kit's completion thread: the one value that crosses.
    void SetCompletedFrame(int frameIndex) { AtomicStore<kAtomicRelease>(&m_CompletedFrame, frameIndex); }
    int CompletedFrame() const { return AtomicLoad<kAtomicAcquire>(&m_CompletedFrame); }
    void BeginLayout();
    void Reserve(int stage, int bytes);
    void EndLayout();
    // Every draw's block starts as a copy of the previous one. Inline: it
    // runs once per draw, and blocks are whole 64-byte lines.
    void Advance()
    {
        // Locals: the byte copies may alias any member.
        const int32_t size = m_BlockSize;
        uint8_t* const contents = m_Contents;
        if (size <= 0 || contents == nullptr)
            return;
        const int32_t from = m_WriteOffset;
        const int32_t to = from + size;
        m_WriteOffset = to;
        if (to + size > kBufferSize)
        {
            AdvanceToNextBuffer(contents + from);
            return;
        }
        const uint8_t* source = contents + from;
        uint8_t* target = contents + to;
        int32_t offset = 0;
        for (; offset + 64 <= size; offset += 64)
            std::memcpy(target + offset, source + offset, 64);
        if (offset < size)
            std::memcpy(target + offset, source + offset, size_t(size - offset));
    }
    void Bind(int stage, MetalKit::RenderCommandEncoder* encoder) const;
    void Reset();

    // Where a stage's constants of the current block start.
    uint8_t* StageData(int stage) const { return m_Contents + m_WriteOffset + m_StageOffsets[stage]; }
    // Bytes reserved for a stage in the current block; writers keep inside
    // them (0 also when the block has no storage).
    int StageSize(int stage) const { return m_Contents != nullptr ? m_StageSizes[stage] : 0; }
    int WriteOffset() const { return m_WriteOffset; }
    int StageOffset(int stage) const { return m_StageOffsets[stage]; }
    int BlockSize() const { return m_BlockSize; }
    int CurrentIndex() const { return m_CurrentIndex; }
    MetalKit::Buffer* BufferAt(int index) const { return m_Buffers[index].Get(); }
    int LastUseFrame(int index) const { return m_LastUseFrame[index]; }

private:
    void NextBuffer();
    void AdvanceToNextBuffer(const uint8_t* block);

    MetalKit::Device* m_Device = nullptr;
    int32_t m_WriteOffset = 0;
    int32_t m_StageOffsets[kShaderTypeCount] = {};
    int32_t m_StageSizes[kShaderTypeCount] = {};
    int32_t m_BlockSize = 0;
    MetalKit::Ref<MetalKit::Buffer> m_Buffers[kBufferCount];
    uint8_t* m_Contents = nullptr;
    int32_t m_CurrentIndex = 0;
    int32_t m_CurrentFrame = 0;
    int32_t m_CompletedFrame = 0;
    int32_t m_LastUseFrame[kBufferCount] = {};
};

// Vertex and index buffers: the kit buffer replaces the base's storage.
template <class Base>
class BufferMetalImpl : public Base
{
public:
    int32_t m_UsageMode = 0;
    int32_t m_UpdateMode = 0;
    uint64_t m_ByteSize = 0;
    MetalKit::Ref<MetalKit::Buffer> m_Buffer;
};
typedef BufferMetalImpl<VertexBuffer> VertexBufferMetal;
typedef BufferMetalImpl<IndexBuffer> IndexBufferMetal;

class VertexDeclarationMetal : public VertexDeclaration
{
public:
    VertexChannelLayout m_Layout;
};

class VertexDeclarationCacheMetal : public VertexDeclarationCache
{
protected:
    VertexDeclaration* CreateVertexDeclaration(const void* layout) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
};

// The value TextureIdMap holds for a Metal texture id.
struct MetalTextureEntry
{
    MetalKit::Texture* texture;
    // Four zero bytes, filter, wrap, anisotropy, flags (bit 0: mipmaps).
    uint8_t samplerKey[8];
};

// One shader stage compiled from Metal source: the translated programs and
// the generated fixed-function ones.
class GpuProgramMetal : public GpuProgram
{
public:
    explicit GpuProgramMetal(int stage);
    ~GpuProgramMetal() override;
    // Writes the first constant buffer's values from a value buffer into the
    // current constant block, then binds the program's textures.
    void ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* values) override;
    // The same values taken from the device's built-in tables.
    void ApplyBuiltinValues(const GpuProgramParameters& params, const BuiltinShaderValues& values);

    MetalKit::Ref<MetalKit::Function> m_Function;
    std::string m_Label;
    bool m_HasLabel = false;
    int32_t m_Stage;
};

// A program from a text tagged "metal_vs" or "metal_fs"; never null, marked
// not supported when it does not compile.
GpuProgramMetal* CreateGpuProgramMetalFromSource(const std::string& text);
// Null when the source does not compile or lacks the entry.
GpuProgramMetal* CompileMetalProgram(int stage, const char* source, const char* entry);
GpuProgramMetal* CreateMetalProgramFromLibrary(int stage, MetalKit::Library* library, const char* entry);
MetalKit::Ref<MetalKit::Library> CompileMetalLibrary(const char* source);

// Compared byte-wise; every byte not set is zero.
struct MetalDepthStencilKey
{
    const DeviceDepthState* depth;
    const DeviceStencilState* stencil;
    uint8_t invertProjection;
    uint8_t padding[7];
};
static_assert(sizeof(MetalDepthStencilKey) == 24, "the cache compares the key byte for byte");

struct MetalPipelineKey
{
    const GpuProgramMetal* vertexProgram;
    const GpuProgramMetal* fragmentProgram;
    const VertexDeclaration* declaration;
    const DeviceBlendState* blend;
    uint8_t channels[36];
    uint8_t strides[4];
    uint64_t colorFormats[8];
    uint64_t depthFormat;
    uint64_t stencilFormat;
    int32_t sampleCount;
    uint8_t depthWrite;
    uint8_t hasStencil;
    uint8_t legacyLayout;
    uint8_t needsDefaultAttribute;
};
static_assert(sizeof(MetalPipelineKey) == 160, "the cache compares the key byte for byte");

// Maps byte-compared keys to kit objects. Draws look a key up every time, so
// it is an open-addressed table on a hash of the key's words rather than a
// tree of byte comparisons; the last hit is checked first.
template <class Key, class Value>
class MetalKeyCache
{
public:
    // Null when absent; *found tells a cached null from an absent key.
    Value* Find(const Key& key, uint64_t hash);
    void Insert(const Key& key, uint64_t hash, Value value);
    size_t Count() const { return m_Count; }
    void Clear();
    static uint64_t Hash(const Key& key);

private:
    struct Slot
    {
        Key key;
        Value value;
    };
    void Grow();
    // The hashes apart from the slots, so that a probe reads one cache line;
    // 0 marks an empty slot (hashes always have their low bit set).
    std::vector<uint64_t> m_Hashes;
    std::vector<Slot> m_Slots;
    size_t m_Count = 0;
    size_t m_LastHit = 0;
};

// The handle CreateTextureCombiners gives: the stage count and the caller's
// stage records.
struct TextureCombinersMetal
{
    int32_t count;
    const TextureCombinerDescription* stages;
};

class GfxDeviceMetal : public GfxThreadableDevice
{
public:
    explicit GfxDeviceMetal(MetalKit::Device* device);
    ~GfxDeviceMetal() override;

    void InvalidateState() override;
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override;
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
    void SetInvertProjectionMatrix(bool invert) override;
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int cullMode) override;
    void SetWireframe(bool wire) override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;
    bool GetWireframe() const override { return m_Wireframe; }
    void SetWorldMatrix(const float matrix[16]) override;
    void SetViewMatrix(const float matrix[16]) override;
    void SetProjectionMatrix(const float matrix[16]) override;
    const float* GetWorldViewMatrix() const override;
    const float* GetWorldMatrix() const override { return m_WorldMatrix; }
    const float* GetViewMatrix() const override;
    const float* GetProjectionMatrix() const override { return m_ProjectionMatrix; }
    const float* GetDeviceProjectionMatrix() const override;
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
    bool IsScissorEnabled() const override { return false; }
    void GetScissorRect(int rect[4]) const override;
    TextureCombinersHandle* CreateTextureCombiners(int count, const TextureCombinerDescription* descriptions,
                                                   const Shadrel::PropertySheet*, bool, bool) override;
    void DeleteTextureCombiners(TextureCombinersHandle** combiners) override;
    void SetTextureCombiners(TextureCombinersHandle* combiners, const Shadrel::PropertySheet* sheet,
                             const void* passParameters) override;
    void SetTexture(ShaderType shaderType, int unit, int samplerUnit, TextureID texture, int dimension,
                    float mipBias) override;
    void SetTextureParams(TextureID texture, int dimension, int filterMode, int wrapMode, int anisoLevel,
                          bool hasMipMaps, int colorSpace) override;
    void SetMaterialProperties(const MaterialPropertyBlock& block) override;
    bool IsShaderActive(ShaderType shaderType) const override;
    void DestroySubProgram(Shadrel::SubProgram* subProgram) override { DeleteSubProgramRecord(subProgram); }
    void DisableLights(int firstLight) override;
    void SetLight(int index, const GfxVertexLight& light) override;
    void SetAmbient(const float color[4]) override;
    IndexBuffer* CreateIndexBuffer() override;
    void UpdateIndexBuffer(IndexBuffer* buffer, int usage, int mode, size_t size, const void* data,
                           uint32_t flags) override;
    void* BeginIndexBufferWrite(IndexBuffer* buffer, size_t offset, size_t size) override;
    void EndIndexBufferWrite(IndexBuffer*, size_t) override {}
    void DeleteIndexBuffer(IndexBuffer* buffer) override;
    VertexBuffer* CreateVertexBuffer() override;
    void UpdateVertexBuffer(VertexBuffer* buffer, int usage, int mode, size_t size, const void* data,
                            uint32_t flags) override;
    void* BeginVertexBufferWrite(VertexBuffer* buffer, size_t offset, size_t size) override;
    void EndVertexBufferWrite(VertexBuffer*, size_t) override {}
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
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() override;
    int GetActiveRenderTargetCount() override;
    void SetSurfaceFlags(RenderSurfaceHandle, uint32_t, uint32_t) override {}
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture) override;
    void UnregisterNativeTexture(TextureID texture) override;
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
    void FinishRendering() override {}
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
    int GetCurrentTargetWidth() const override;
    int GetCurrentTargetHeight() const override;
    void ReinitAfterContextLoss() override {}
    void* GetNativeGfxDevice() override { return m_Device; }
    void* GetNativeTexturePointer(TextureID texture) override;
    uint64_t SpareQueryZero() override { return 0; }
    bool SpareStereoCommand(int) override { return false; }
    DynamicVBO* CreateDynamicVBO() override;
    bool IsCombineModeSupported(uint32_t) override { return true; }
    // The bindings block holds one 16-byte binding per stage, then one colour
    // and one scale-and-offset vector per stage (the threaded client's
    // layout); colours point at the colour run.
    void SetTextureCombinersThreadable(TextureCombinersHandle* combiners, const void* textureBindings,
                                       const void* colors) override;
    void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                              const GpuProgramParameters* const parameters[kShaderTypeCount],
                              const uint8_t* const values[kShaderTypeCount]) override;

    // The cached kit objects for a key (a cached null included).
    MetalKit::RenderPipelineState* GetPipelineStateMetal(const MetalPipelineKey& key);
    MetalKit::DepthStencilState* GetDepthStencilStateMetal(const MetalDepthStencilKey& key);
    FixedFunctionState BuildFixedFunctionStateMetal(const ChannelAssigns& channels) const;
    size_t PipelineCacheCount() const { return m_PipelineStates.Count(); }
    size_t DepthStencilCacheCount() const { return m_DepthStencilStates.Count(); }
    // Fills the pipeline key of a draw from the bound programs, the current
    // state and targets.
    void BuildPipelineKey(MetalPipelineKey& key, const VertexStreamSource* streams, int streamCount,
                          const VertexDeclaration* declaration, const ChannelAssigns& channels) const;
    GpuProgram* GetBoundProgram(int shaderType) const { return m_Programs[shaderType]; }
    // The colour-material mode byte: 0 none, 1 emission, 2 ambient and
    // diffuse (SetLightingFlags sets 0 or 1).
    void SetColorMaterialMode(int mode) { m_ColorMaterialMode = uint8_t(mode); }
    MetalConstantBufferRing& GetConstantRing() { return m_ConstantRing; }
    const MetalKit::Ref<MetalKit::Buffer>& GetDefaultAttributeBuffer() const { return m_DefaultAttributeBuffer; }
    uint32_t GetDefaultChannelWord() const { return m_DefaultChannelWord; }
    int GetFrameIndex() const { return m_FrameIndex; }
    void SetFrameIndex(int frameIndex) { m_FrameIndex = frameIndex; }

    // The texture bound for a shader type and unit (0: none).
    TextureID GetBoundTexture(int shaderType, int unit) const { return m_BoundTextures[shaderType][unit]; }
    MetalKit::SamplerState* GetSamplerState(const uint8_t key[8]);
    bool BindTexture(int shaderType, int unit, int samplerUnit, TextureID texture);

private:
    void UpdateBuffer(GfxBuffer* buffer, uint64_t& byteSize, int32_t& usageMode, int32_t& updateMode,
                      MetalKit::Ref<MetalKit::Buffer>& metalBuffer, int usage, int mode, size_t size, const void* data,
                      bool isIndex);
    void UploadLevel(const uint8_t* source, int format, int width, int height, int level, int sliceOrDepth,
                     int colorSpace, MetalKit::Texture* texture, bool volume);
    MetalKit::Texture* FindOrMakeTexture(TextureID texture, uint32_t type, uint32_t pixelFormat, int width, int height,
                                         int depth, int mipCount);
    MetalKit::Ref<MetalKit::Texture> MakeTexture(uint32_t type, uint32_t pixelFormat, int width, int height, int depth,
                                                 int mipCount);
    RenderSurfaceMetal* CreateSurface(bool color, TextureID texture, int width, int height, int samples, int dimension,
                                      uint32_t pixelFormat, uint32_t stencilFormat, uint32_t createFlags);
    bool FinishReadback(bool ok);
    void SetupFixedFunctionPrograms(const ChannelAssigns& channels);
    void WriteBuiltinMatrices();
    void ApplyRasterState(MetalKit::RenderCommandEncoder* encoder);

    template <class T>
    struct StateLess
    {
        bool operator()(const T& a, const T& b) const
        {
            return std::memcmp(&a.sourceState, &b.sourceState, sizeof(a.sourceState)) < 0;
        }
    };

    MetalKit::Device* m_Device;
    MetalConstantBufferRing m_ConstantRing;
    const DeviceBlendState* m_CurrentBlend = nullptr;
    const DeviceRasterState* m_CurrentRaster = nullptr;
    const DeviceDepthState* m_CurrentDepth = nullptr;
    const DeviceStencilState* m_CurrentStencil = nullptr;
    bool m_RasterDirty = true;
    bool m_DepthStencilDirty = true;
    int32_t m_StencilRef = -1;
    MetalKit::Buffer* m_BoundVertexBuffers[4] = {};
    int32_t m_BoundVertexOffsets[4] = {-1, -1, -1, -1};
    TextureID m_BoundTextures[kShaderTypeCount][32] = {};
    int32_t m_BoundSamplerUnits[kShaderTypeCount][32] = {};
    bool m_TextureRebind = true;
    std::set<DeviceBlendState, StateLess<DeviceBlendState>> m_BlendStates;
    std::set<DeviceDepthState, StateLess<DeviceDepthState>> m_DepthStates;
    std::set<DeviceStencilState, StateLess<DeviceStencilState>> m_StencilStates;
    std::set<DeviceRasterState, StateLess<DeviceRasterState>> m_RasterStates;
    VertexDeclarationCacheMetal m_VertexDeclarations;
    int32_t m_Viewport[4] = {};
    int32_t m_Scissor[4] = {};
    std::map<uint64_t, MetalKit::Ref<MetalKit::SamplerState>> m_SamplerStates;
    MetalKit::Ref<MetalKit::Buffer> m_DefaultAttributeBuffer;
    uint32_t m_DefaultChannelWord = 0;
    int32_t m_FrameIndex = 0;
    int32_t m_LastStartedFrame = -1;
    bool m_ProjectionFlip = false;
    bool m_Wireframe = false;
    GpuProgram* m_Programs[kShaderTypeCount] = {};
    const GpuProgramParameters* m_ProgramParameters[kShaderTypeCount] = {};
    MetalKeyCache<MetalPipelineKey, MetalKit::Ref<MetalKit::RenderPipelineState>> m_PipelineStates;
    MetalKeyCache<MetalDepthStencilKey, MetalKit::Ref<MetalKit::DepthStencilState>> m_DepthStencilStates;
    MetalKit::RenderPipelineState* m_LastPipelineState = nullptr;
    bool m_PipelineStateSet = false;
    float m_WorldMatrix[16];
    float m_ProjectionMatrix[16];
    mutable float m_WorldViewMatrix[16];
    mutable int32_t m_MatrixDirty = 0;

    // Fixed-function state.
    struct TextureStage
    {
        float color[4];
        float scaleOffset[4];
        int32_t colorCombiner;
        int32_t alphaCombiner;
        uint8_t dimension;
        uint8_t useLightmapScaleOffset;
    };
    TextureStage m_TextureStages[4] = {};
    int32_t m_TextureStageCount = 0;
    float m_MaterialAmbient[4] = {};
    float m_MaterialDiffuse[4] = {};
    float m_MaterialSpecular[4] = {};
    float m_MaterialEmission[4] = {};
    float m_MaterialShininess = 0;
    int32_t m_LightTypes[8] = {};
    int32_t m_LightCount = 0;
    bool m_Lighting = false;
    bool m_SeparateSpecular = false;
    uint8_t m_ColorMaterialMode = 0;
    bool m_ColorInput = false;
};

// Fills GraphicsCaps with the Metal values (prints its console line first).
void InitializeMetalCaps(MetalKit::Device* device);
// Null when the shell has no Metal device.
GfxDevice* CreateGfxDeviceMetal();
// Makes renderer 16 creatable through the device-creation routine; only
// tests call it (the player stays on OpenGL ES).
void RegisterGfxDeviceMetal();

// The app shell's Metal frame.
void MetalBeginShellFrame(RenderSurfaceBase* color, RenderSurfaceBase* depth, int frameIndex);
void MetalSetBackBuffers(RenderSurfaceBase* color, RenderSurfaceBase* depth);
void MetalApplyRenderTargets(const MetalRenderTargetState& state);
void MetalEndRenderPass();
// Ends the pass and draws the source over the whole back buffer colour
// surface (cleared first) in a pass of its own.
void MetalBlitToBackBuffer(MetalKit::Texture* source, int sourceWidth, int sourceHeight, int targetWidth,
                           int targetHeight);
MetalKit::CommandBuffer* MetalCurrentCommandBuffer();
MetalKit::Ref<MetalKit::CommandBuffer> MetalTakeCommandBuffer();
// Called from the kit's completion thread.
void MetalSetCompletedFrame(int frameIndex);

// Module state the device and its tests read.
int MetalPassState();
const MetalRenderTargetState& MetalCurrentRenderTargets();
MetalKit::RenderCommandEncoder* MetalCurrentEncoder();
void MetalGetAppliedViewport(int rect[4]);
void MetalGetAppliedScissor(int rect[4]);

// Render surfaces the shell makes for its drawables.
struct MetalSurfaceDescription
{
    int32_t width;
    int32_t height;
    int32_t samples;
    bool backBuffer;
};
RenderSurfaceMetal* InitRenderSurfaceMetal(RenderSurfaceMetal* surface, bool color, TextureID texture,
                                           const MetalSurfaceDescription& description, uint32_t createFlags);
RenderSurfaceMetal* CreatePlaceholderRenderSurfaceMetal(bool color, const MetalSurfaceDescription& description);
TextureID RegisterSurfaceTextureMetal(RenderSurfaceMetal* surface, MetalKit::Texture* texture);
void FreeRenderSurfaceMetal(RenderSurfaceMetal* surface);
void BindMetalPlaceholderTexture(TextureID texture);
void ReleasePlaceholderTextureMetal();

// The entry a texture id has (null for none).
MetalTextureEntry* FindMetalTextureEntry(TextureID texture);
// The pixel format a texture format gets, and the format its data is
// uploaded in (sRGB colour space 1 picks the second format where two exist).
uint32_t MetalPixelFormatForTexture(int format, int colorSpace, int* uploadFormat);
uint32_t MetalPixelFormatForRenderTexture(int format, bool sRGB);
// The engine texture format a pixel format reads back as; -1 when none.
int MetalReadbackFormat(uint32_t pixelFormat);

// What the device's source files share of the module state.
MetalKit::Device* MetalModuleDevice();
const MetalKit::DescriptorClass* MetalDescriptorClass(int index);
void MetalEndEncoderKeepingPass();
void MetalCommitAndWait();
void MetalNewCommandBuffer();
void MetalSetPassState(int state);
void MetalGenerateTargetMips();
void MetalEnsureRenderPass();
// The device the module serves (null before one is made).
GfxDeviceMetal* MetalCurrentDevice();
// The shell's answer, true without one.
bool MetalIsOS81OrLater();
