/*
 * Gives the main thread a complete graphics device whose calls become commands for a render
 * thread, calls on the real device, or answers from local copies of state. RecordOrForward makes
 * that choice from m_Serialize: when it is set the command goes to m_CommandQueue, otherwise the
 * call goes straight to m_RealDevice if there is one. Getters for matrices, viewport, scissor and
 * render targets read members kept on the client, so they can run ahead of what the render thread
 * has applied. State objects are shared through byte-keyed caches, and draws are published in
 * counted batches. Calls that need a result must publish their command before they wait, and must
 * not wait inside a recording.
 */
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <map>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/threaded/ClientRecords.h"
#include "Runtime/GfxDevice/threaded/GfxCommandRecords.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/threaded/ThreadedResources.h"
#include "Runtime/GfxDevice/threaded/ThreadedStreamIO.h"

// Forward declarations are enough for the pointer members and getters below. PublishDrawsInBatches
// is different: its inline body calls FlushWriteData, so the full type of CommandStreamBuffer has
// to come in through one of the includes above.
class CommandStreamBuffer;
class GfxDeviceWorker;

// The device the main thread talks to when rendering is split between the
// main thread and a render thread, or when display lists are recorded. Each
// operation records a command for the render thread, forwards to the real
// device, answers from the client's mirrors, or waits for the render thread.
class GfxDeviceClient : public GfxDevice
{
public:
    // Construction and device creation are separate steps. m_RealDevice starts null, and a client
    // that is not serializing drops calls made through RecordOrForward until it is set.
    GfxDeviceClient(bool threaded, bool noWorker);
    ~GfxDeviceClient() override;

    // Makes the real device through the worker; false when none is made.
    bool CreateRealDevice(GfxRenderer kind, uint32_t flags);

    void InvalidateState() override;
    // Does nothing, so no command enters the stream around plugin rendering from this call or from
    // AfterPluginRender.
    void BeforePluginRender() override {}
    void AfterPluginRender() override {}
    void SetMaxBufferedFrames(int count) override;
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override;
    void SetInvertProjectionMatrix(bool invert) override;
    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    const DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void RecordSetBlendState(const DeviceBlendState* state, int alphaRefProperty, const Shadrel::PropertySheet* sheet,
                             const void* passParameters) override;
    void SetBlendState(const DeviceBlendState* state, float alphaRef) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetStencilRefBits(int bits) override;
    void SetSRGBWrite(bool enable) override;
    // Reports the client's own copy, so it returns at once. While commands are being serialized,
    // this is the value of the recorded state, which the render thread may not have reached yet.
    // GetWireframe works the same way.
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int cullMode) override;
    void SetWireframe(bool wire) override;
    bool GetWireframe() const override { return m_Wireframe; }
    void SetWorldMatrix(const float matrix[16]) override;
    void SetViewMatrix(const float matrix[16]) override;
    void SetProjectionMatrix(const float matrix[16]) override;
    // Unlike the neighbouring matrix getters this one has no inline body. It is const, yet the
    // product matrix and the dirty bits are mutable, so it can bring the product up to date when
    // asked for it.
    const float* GetWorldViewMatrix() const override;
    // Hands out a pointer into this object and not a copy. The sixteen floats change under the
    // caller when the matrix is next written, so code that restores a matrix later has to copy it
    // first. The view, projection and device projection getters behave the same way.
    const float* GetWorldMatrix() const override { return m_WorldMatrix; }
    const float* GetViewMatrix() const override { return m_ViewMatrix; }
    const float* GetProjectionMatrix() const override { return m_ProjectionMatrix; }
    const float* GetDeviceProjectionMatrix() const override { return m_DeviceProjectionMatrix; }
    void SetLODFade(float fade) override;
    void SetLightmapST(const float scaleOffset[4]) override;
    void SetProjectionFlip(bool flip) override;
    void SetLightingFlags(bool lighting, bool separateSpecular, bool colorMaterial) override;
    void RecordSetMaterial(int ambientProperty, int diffuseProperty, int specularProperty, int emissionProperty,
                           int shininessProperty, const Shadrel::PropertySheet* sheet,
                           const void* passParameters) override;
    void SetMaterial(const float ambient[4], const float diffuse[4], const float specular[4], const float emission[4],
                     float shininess) override;
    void RecordSetColor(int colorProperty, const Shadrel::PropertySheet* sheet, const void* passParameters) override;
    void SetColor(const float color[4]) override;
    void RecordEnableFog(int fogMode, int startProperty, int endProperty, int densityProperty, int colorProperty,
                         const Shadrel::PropertySheet* sheet, const void* passParameters) override;
    void EnableFog(const GfxFogParams& fog) override;
    void DisableFog() override;
    void SetViewport(const int rect[4]) override;
    // Copies four ints, 16 bytes, whatever the caller passes. The array bound in the signature is
    // not enforced by the language, so the destination must have room for four.
    void GetViewport(int rect[4]) const override { std::memcpy(rect, m_Viewport, sizeof(m_Viewport)); }
    void SetScissorRect(const int rect[4]) override;
    void DisableScissor() override;
    // Tests for exactly 1 because the member has a third value: it starts at -1, which reads as
    // disabled here but equals neither 0 nor 1.
    bool IsScissorEnabled() const override { return m_ScissorEnabled == 1; }
    void GetScissorRect(int rect[4]) const override { std::memcpy(rect, m_Scissor, sizeof(m_Scissor)); }
    TextureCombinersHandle* CreateTextureCombiners(int count, const TextureCombinerDescription* descriptions,
                                                   const Shadrel::PropertySheet* sheet, bool usesVertexLighting,
                                                   bool usesSeparateSpecular) override;
    // Takes the address of the caller's handle, which lets the call change that handle as well as
    // the object behind it. DestroyRenderSurface, DestroyComputeProgram and
    // DestroyComputeConstantBuffers have the same shape.
    void DeleteTextureCombiners(TextureCombinersHandle** combiners) override;
    void SetTextureCombiners(TextureCombinersHandle* combiners, const Shadrel::PropertySheet* sheet,
                             const void* passParameters) override;
    void SetTexture(ShaderType shaderType, int unit, int samplerUnit, TextureID texture, int dimension,
                    float mipBias) override;
    void SetTextureParams(TextureID texture, int dimension, int filterMode, int wrapMode, int anisoLevel,
                          bool hasMipMaps, int colorSpace) override;
    void SetMaterialProperties(const MaterialPropertyBlock& block) override;
    GpuProgram* CreateGpuProgram(const std::string& programText, CreateGpuProgramOutput& output) override;
    void SetShadersMainThread(const void* passPrograms, const Shadrel::PropertySheet* sheet,
                              const void* passParameters) override;
    bool IsShaderActive(ShaderType shaderType) const override;
    void DestroySubProgram(Shadrel::SubProgram* subProgram) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void CreateConstantBuffer(int nameId, int size) override;
    void DisableLights(int firstLight) override;
    void SetLight(int index, const GfxVertexLight& light) override;
    void SetAmbient(const float color[4]) override;
    IndexBuffer* CreateIndexBuffer() override;
    void UpdateIndexBuffer(IndexBuffer* buffer, int usage, int mode, size_t size, const void* data,
                           uint32_t flags) override;
    // Opens a write that EndIndexBufferWrite closes. The size is given here and the number of
    // bytes really written is given at the end, so the two may differ. The vertex buffer pair
    // follows the same protocol.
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
    // The work is divided among three private helpers. The two one-stream helpers take a single
    // source and a single range by reference, so a draw with several streams or several ranges
    // cannot use them and belongs in DrawOtherBuffers, which takes both arrays with their counts.
    void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* vertexDecl,
                     const ChannelAssigns& channels) override;
    void AddBatchingStats(int primitives, int vertices, int drawCalls) override;
    void AddDrawStats(int primitives, int vertices, int drawCalls) override;
    void AddSetPassCall() override;
    void ReleaseSharedMeshData(SharedMeshData* data) override;
    void ReleaseSharedTextureData(SharedTextureData* data) override;
    GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer() override;
    void DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* buffer) override;
    void UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const float* boneMatrices, int boneCount) override;
    void SkinOnGPU(const void* sourceVertices, const void* skinWeights, GPUSkinPoseBuffer* pose,
                   VertexBuffer* destination, int vertexCount, int bonesPerVertex, uint32_t channelMask,
                   uint32_t flags) override;
    RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int depth,
                                                 int dimension, int format, uint32_t createFlags) override;
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, int dimension,
                                                 int depthFormat, uint32_t createFlags) override;
    void DestroyRenderSurface(RenderSurfaceHandle* surface) override;
    void SetRenderTargets(const GfxRenderTargetSetup& setup) override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void DiscardContents(RenderSurfaceHandle* surface) override;
    void MarkActiveSurfacesResolved() override;
    void MarkSurfaceResolved(RenderSurfaceHandle surface) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() override { return m_ActiveDepth; }
    // The count starts at 1 while the colour handles start null, so before any targets are set a
    // caller sees one active colour target with a null handle.
    int GetActiveRenderTargetCount() override { return m_ActiveColorCount; }
    bool IsRenderTargetSizeSupported(int width, int height, int format, int depth) const override;
    void SetSurfaceFlags(RenderSurfaceHandle surface, uint32_t setFlags, uint32_t clearFlags) override;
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
    SparseTextureInfo CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount,
                                          int colorSpace) override;
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, int dataSize,
                                 int rowPitch) override;
    bool IsInsideFrame() const override;
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    void PresentFrameForShell(int reason) override;
    bool IsValidState() override;
    bool HandleInvalidState() override;
    void ForwardedQueryHook() override;
    void FinishRendering() override;
    uint32_t InsertCPUFence() override;
    uint32_t GetNextCPUFence() override;
    void WaitOnCPUFence(uint32_t fence) override;
    bool AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;
    void ImmediateVertex(float x, float y, float z) override;
    void ImmediateNormal(float x, float y, float z) override;
    void ImmediateColor(float r, float g, float b, float a) override;
    void ImmediateTexCoordAll(float x, float y, float z) override;
    void ImmediateTexCoord(int unit, float x, float y, float z) override;
    void ImmediateBegin(int topology, const ChannelAssigns* channels) override;
    void ImmediateEnd() override;
    bool ReadbackImage(int x, int y, int width, int height, ImageRef& image) override;
    bool ReadbackImageToTexture(ImageRef& destination, int x, int y, int width, int height, int destX,
                                int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
                               int height) override;
    void BeforeDrawCall() override;
    void SpareHookB() override;
    void ResetFrameStats() override;
    void BeginFrameStats() override;
    void EndFrameStats() override;
    void SaveFrameStats() override;
    void RestoreFrameStats() override;
    void SynchronizeStats() override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;
    void SetTextureName(TextureID texture, const char* name) override;
    void SetRenderSurfaceName(RenderSurfaceHandle surface, const char* name) override;
    void SetIndexBufferName(IndexBuffer* buffer, const char* name) override;
    void SetVertexBufferName(VertexBuffer* buffer, const char* name) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    void ReinitAfterContextLoss() override {}
    int GetDefaultHDRRenderTextureFormat() override;
    int GetDefaultRenderTextureFormat() override;
    void* GetNativeGfxDevice() override;
    void* GetNativeTexturePointer(TextureID texture) override;
    uint32_t GetNativeTextureID(TextureID texture) override;
    void IssuePluginEvent(int eventId) override;
    void SetComputeBufferData(uint32_t bufferId, const void* data, size_t size) override;
    void GetComputeBufferData(uint32_t bufferId, void* destination, size_t size) override;
    void CopyComputeBufferCount(uint32_t source, uint32_t destination, uint32_t destinationOffset) override;
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, uint32_t bufferId) override;
    void ClearRandomWriteTargets() override;
    ComputeProgramHandle* CreateComputeProgram(const uint8_t* code, size_t size) override;
    void DestroyComputeProgram(ComputeProgramHandle** program) override;
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, ConstantBufferHandle** handles) override;
    void DestroyComputeConstantBuffers(int count, ConstantBufferHandle** handles) override;
    void CreateComputeBuffer(uint32_t bufferId, size_t count, size_t stride, uint32_t flags) override;
    void DestroyComputeBuffer(uint32_t bufferId) override;
    void UpdateComputeConstantBuffers(int count, ConstantBufferHandle** handles, uint32_t dirtyMask,
                                      const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                      const int* bindings) override;
    void BindComputeProgram(ComputeProgramHandle** program) override;
    void DispatchComputeProgram(ComputeProgramHandle** program, uint32_t groupsX, uint32_t groupsY,
                                uint32_t groupsZ) override;
    void DrawNullGeometry(int topology, int vertexCount, int instanceCount) override;
    void DrawNullGeometryIndirect(int topology, uint32_t argsBufferId, uint32_t argsOffset) override;
    void SetStereoTarget(int eye) override;
    bool SpareQueryTrue() override;
    uint32_t GetDeviceCacheKey() override { return m_DeviceCacheKey; }
    bool SpareStereoCommand(int value) override;
    DynamicVBO* CreateDynamicVBO() override;
    // A billboard batch is written on the render thread, which reads the
    // member records when it gets there; the other batches are written here.
    void BeginDynamicBatching(const ChannelAssigns& channels, uint32_t channelMask, uint32_t stride,
                              VertexDeclaration* vertexDecl, uint32_t vertexCount, uint32_t indexCount,
                              int topology) override;
    // Closes the batch opened by BeginDynamicBatching. The parameters and the choice of writer are
    // kept in m_OpenBatch and m_BatchForwarded between the two calls, so there is room for one
    // open batch at a time.
    void EndDynamicBatching(uint32_t transformType) override;

    virtual bool BeginRecording();
    virtual bool EndRecording(GfxDisplayList** outList, const ShaderGlobalState* patchSource);

    // Display-list playback brings the mirrors to what the list leaves.
    void ClearFogMirror() { m_FogParams.mode = 0; }
    // Replaces the whole fog record, whereas ClearFogMirror resets the mode alone. After a set
    // with mode 2 and then a clear, the mode is 0 but the start, end, density and colour values
    // are still the old ones, so readers must check the mode before using the rest.
    void SetFogMirror(const GfxFogParams& fog) { m_FogParams = fog; }
    // The array parameter is really a pointer, so the bound of 6 is a promise by the caller and is
    // not checked.
    void SetRecordedShaderStages(const uint8_t stages[6]);

    bool IsThreaded() const { return m_Threaded; }
    // This flag, and not IsThreaded, decides whether RecordOrForward records or forwards. The two
    // are separate because recording a display list needs serialized commands even on a client
    // without a render thread.
    bool IsSerializing() const { return m_Serialize; }
    CommandStreamBuffer* GetCommandQueue() const { return m_CommandQueue; }
    GfxDeviceWorker* GetWorker() const { return m_DeviceWorker; }
    GfxThreadableDevice* GetRealDevice() const { return m_RealDevice; }
    // Dereferences without a test, so m_CurrentContext must point at a context before the first
    // call. The reference follows the pointer at the time of the call; one held across a switch of
    // context still names the earlier context.
    DisplayListContext& GetCurrentContext() { return *m_CurrentContext; }
    int GetRecordDepth() const { return m_RecordDepth; }
    bool IsPresentPending() const { return m_PresentPending; }
    void SetSurfaceTracking(bool enabled) { m_TrackSurfaces = enabled; }
    // Writes a data block: kept pointer, chunked transfer or a copy.
    void WriteBufferData(const void* data, size_t size, bool keep);

private:
    // Orders keys by their first size bytes, compared as unsigned bytes. The order has no numeric
    // meaning: on a little-endian machine the int 256 (00 01 00 00) sorts before 1 (01 00 00 00).
    // The maps need just a consistent order and a test for equality.
    struct BytesLess
    {
        // Held by each comparator object, so one key type serves four maps with different key
        // lengths. It must not exceed the 12 bytes of the key. With size 2, keys that agree in
        // bytes 0 and 1 count as equal whatever bytes 2 to 11 hold.
        size_t size;
        bool operator()(const std::array<uint8_t, 12>& a, const std::array<uint8_t, 12>& b) const
        {
            return std::memcmp(a.data(), b.data(), size) < 0;
        }
    };
    typedef std::array<uint8_t, 12> StateKey;

    // Serves all four kinds of state. The create argument is a pointer to a GfxDevice member, and
    // calling a virtual method through such a pointer still reaches the override of the device it
    // is called on. Fields that tell two descriptors apart must lie within the bytes the map's
    // BytesLess compares, or different states would share one record.
    template <class Record, class Descriptor, class RealState>
    const Record* GetOrCreateState(std::map<StateKey, Record*, BytesLess>& cache, const Descriptor& descriptor,
                                   size_t keySize, uint32_t command, RealState (GfxDevice::*create)(const Descriptor&));

    void WriteCommand(uint32_t command);
    // The repeated draw's few instructions go into DrawBuffers itself.
    __attribute__((always_inline)) inline void WriteOneStreamDraw(IndexBuffer* indexBuffer,
                                                                  const VertexStreamSource& source,
                                                                  const DrawBuffersRange& range,
                                                                  VertexDeclaration* vertexDecl,
                                                                  const ChannelAssigns& channels);
    // Kept out of line, like DrawOtherBuffers, so that the less common paths add no code to
    // DrawBuffers, into which WriteOneStreamDraw is forced inline. That inlining also means the
    // body of WriteOneStreamDraw must be visible where DrawBuffers is compiled.
    __attribute__((noinline)) void WriteChangedOneStreamDraw(IndexBuffer* indexBuffer, const VertexStreamSource& source,
                                                             const DrawBuffersRange& range,
                                                             VertexDeclaration* vertexDecl,
                                                             const ChannelAssigns& channels);
    __attribute__((noinline)) void DrawOtherBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams,
                                                    int streamCount, const DrawBuffersRange* ranges, int rangeCount,
                                                    VertexDeclaration* vertexDecl, const ChannelAssigns& channels);
    // The default of most slots: record the command and its one argument
    // record while serializing, otherwise hand the call to the real device.
    template <class Record, class Forward>
    void RecordOrForward(uint32_t command, const Record& record, Forward&& forward)
    {
        // Serializing is tested first, so a recording captures the call even when a real device
        // exists. The queue is not tested for null, so m_Serialize may be true only while
        // m_CommandQueue is set. With neither a stream nor a device the call is dropped without an
        // error.
        if (m_Serialize)
            WriteGfxCommand(*m_CommandQueue, command, record);
        else if (m_RealDevice != nullptr)
            forward(*m_RealDevice);
    }
    // For commands without arguments: the stream gets the command number alone. The callable runs
    // before this returns, or not at all, so a lambda passed here may capture the caller's locals
    // by reference.
    template <class Forward>
    void RecordOrForward(uint32_t command, Forward&& forward)
    {
        if (m_Serialize)
            WriteCommand(command);
        else if (m_RealDevice != nullptr)
            forward(*m_RealDevice);
    }
    // Publishes, then blocks until the render thread has run the command.
    void SubmitAndWait();
    // False (with an error) when waiting would block for ever: inside a
    // recording nothing reads the stream.
    bool CanWaitForRenderThread(const char* operation);
    // CanWaitForRenderThread and this check belong before a command is written; a command already
    // in the stream would stay in the recording after the operation had been refused.
    bool RefuseWhileRecording(const char* operation);
    void FailRecording();
    void MarkSwitchedSurfaces(const GfxRenderTargetSetup& setup);
    // The object is passed as an untyped pointer so that commands naming different kinds of object
    // can share this path. The command number has to match the real type, since nothing else here
    // carries it.
    void WriteName(uint32_t command, const void* object, const char* name);
    template <class Proxy>
    bool RecordBufferUpdate(uint32_t command, Proxy* proxy, int usage, int mode, size_t size, const void* data,
                            uint32_t flags);
    template <class Proxy>
    bool RecordStagedWrite(uint32_t command, Proxy* proxy, size_t bytesWritten);
    template <class Proxy>
    bool RecordBufferDelete(uint32_t command, Proxy* proxy);
    void WriteSurfacePair(uint32_t command, RenderSurfaceHandle a, RenderSurfaceHandle b);
    void PresentInternal(bool hasRecord, int reason);
    // Changes the setup it is given, so a caller holding a const setup, as SetRenderTargets does,
    // must pass a copy.
    void ApplyRealBackBuffers(GfxRenderTargetSetup& setup);
    // The argument record arrives as plain bytes with a size, so uploads with different records
    // can share this code. When keep lets the pointer itself travel, the pixels must stay in place
    // and unchanged until the render thread has read them.
    void UpdateTextureData(uint32_t command, const void* record, size_t recordSize, const uint8_t* data, int dataSize,
                           bool keep);
    ClientRenderSurface* MakeBackBufferSurface(bool color);

    GfxDeviceWorker* m_DeviceWorker = nullptr;
    GfxThreadableDevice* m_RealDevice = nullptr;
    // Neither this flag nor m_Serialize has an initializer here, so the constructor must set both
    // before any call passes through RecordOrForward.
    bool m_Threaded;
    bool m_Serialize;
    int32_t m_RecordDepth = 0;
    CommandStreamBuffer* m_CommandQueue = nullptr;
    DisplayListContext m_RecordContexts[2];
    DisplayListContext* m_CurrentContext;
    // The braces matter: a default-made comparator would have size 0, every comparison would find
    // the keys equal, and the map could never hold more than one state. The maps store pointers,
    // so a record does not move when its map grows.
    std::map<StateKey, ClientDeviceBlendState*, BytesLess> m_BlendStateCache{BytesLess{12}};
    std::map<StateKey, ClientDeviceDepthState*, BytesLess> m_DepthStateCache{BytesLess{2}};
    std::map<StateKey, ClientDeviceStencilState*, BytesLess> m_StencilStateCache{BytesLess{12}};
    std::map<StateKey, ClientDeviceRasterState*, BytesLess> m_RasterStateCache{BytesLess{12}};
    float m_WorldMatrix[16];
    float m_ProjectionMatrix[16];
    mutable float m_WorldViewMatrix[16];
    float m_ViewMatrix[16];
    float m_DeviceProjectionMatrix[16];
    float m_ViewProjectionMatrix[16];
    // Starts with its three low bits set, so nothing derived from the matrices counts as current
    // at first. It is mutable together with m_WorldViewMatrix for the sake of the const getter;
    // m_ViewProjectionMatrix is not, so const methods cannot refresh it.
    mutable int32_t m_TransformDirty = 7;
    int32_t m_Viewport[4] = {};
    int32_t m_Scissor[4] = {};
    int32_t m_ScissorEnabled = -1;
    RenderSurfaceHandle m_ActiveColor[GfxRenderTargetSetup::kMaxColorTargets] = {};
    RenderSurfaceHandle m_ActiveDepth = nullptr;
    int32_t m_ActiveColorCount = 1;
    int32_t m_ActiveSetupWord = -1;
    int32_t m_ThreadOwnershipCount = 0;
    int32_t m_CurrentCPUFence = 0;
    // The open batch's parameters, and whether the render thread writes it.
    static void ForwardBillboardBatch(GfxDevice& device, BillboardBatchWriter writer, const void* const* memberRecords,
                                      const float* instanceData, uint32_t floatCount);
    // Static, so ForwardBillboardBatch above works from its arguments alone and cannot reach the
    // client's members. The member records are passed as pointers, so whoever owns them must keep
    // them alive until the render thread has read them.
    GfxCmdBillboardBatch m_OpenBatch = {};
    bool m_BatchForwarded = false;
    uint32_t m_DeviceCacheKey = 0;
    int32_t m_PresentCount = 0;
    bool m_PresentPending = false;
    // The number of the present the next frame's start waits for.
    int32_t m_SignalledPresent = 0;
    bool m_Wireframe = false;
    bool m_SRGBWrite = false;
    bool m_TrackSurfaces = false;
    double m_FrameStartWriterWait = 0.0;
    ThreadedVertexDeclarationCache m_VertexDeclCache;
    // The fields of the last one-stream draw written into the ring, which the
    // render thread keeps too.
    struct LastOneStreamDraw
    {
        // The nine channel words and the stride take 40 bytes together, which puts streamBuffer at
        // offset 56 and makes the struct 88 bytes with no padding on a 64-bit target. Adding or
        // reordering a 32-bit field can open a gap, which matters to code that treats the struct
        // as raw bytes.
        uint64_t indexBuffer;
        uint64_t vertexDecl;
        uint32_t channels[9];
        uint32_t stride;
        uint64_t streamBuffer;
        uint64_t range[3];
    };
    // Must change in step with the render thread's copy. If it were updated for a draw that did
    // not go into the ring, a later draw could be taken for a repeat of something the render
    // thread has not seen.
    LastOneStreamDraw m_LastOneStreamDraw = {};
    // Draws come by the thousand and are published in batches of a number of
    // draws, not of bytes: the render thread is then never more than that
    // many draws behind, however small their records are, so the frame's
    // end waits for no more than that many. The end of the frame or the next
    // wait publishes the rest.
    void PublishDrawsInBatches(CommandStreamBuffer& queue)
    {
        // Counts calls and not bytes, so call it once per draw, after the draw's record is
        // written; called earlier, the 512th draw would miss its own batch. Calls 1 to 511 only
        // add to the counter, call 512 resets it and flushes, and call 513 starts again at 1.
        if (++m_DrawsSincePublished >= kDrawsPerPublication) [[unlikely]]
        {
            m_DrawsSincePublished = 0;
            queue.FlushWriteData();
        }
    }
    // A render thread quicker per draw than the client catches up with every
    // batch and then watches the published total: fewer batches cost the
    // client fewer fences and fewer trips of that line between the cores
    // (measured: 32 and 64 slower than 128, 512 faster), and 512 small draws
    // are a few microseconds of lag.
    static constexpr uint32_t kDrawsPerPublication = 512;
    // Touched by the recording side alone in PublishDrawsInBatches and needs no atomic access
    // there. A flush made directly on the queue leaves it as it is, so the next batch may then
    // hold fewer than 512 unpublished draws, never more.
    uint32_t m_DrawsSincePublished = 0;
};
