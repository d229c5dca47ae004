/*
 * Defines the abstract device that drawing code talks to, plus the extended form of it that can
 * run behind a render thread. Callers create state objects, buffers, surfaces and programs, bind
 * them through the Set calls and then draw; pure functions must come from the concrete device,
 * while the others fall back to a base body. Built-in shader values, fog, statistics and buffer
 * lists live in one public state record that base code and devices share. Declaration order is
 * part of the contract, because the position of a virtual function is its slot number. Several
 * calls work only as bracketed sequences, such as buffer writes, dynamic batches and frames.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/SharedTextureData.h"
#include "Runtime/GfxDevice/TexEnv.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Utilities/ThreadSharedObject.h"

// Incomplete types are enough here because the declarations below use them only through pointers
// and references. Code that looks inside one, or deletes it, must include its real definition
// first.
class DynamicVBO;
class GpuProgram;
class GpuProgramParameters;
struct CreateGpuProgramOutput;
class GPUSkinPoseBuffer;
class ImmediateModeBuffer;
class MaterialPropertyBlock;
class HandleAllocator;
class ImageRef;
struct TextureCombinersHandle;
struct TextureCombinerDescription;
struct ComputeProgramHandle;
struct ConstantBufferHandle;
namespace Shadrel
{
class PropertySheet;
class SubProgram;
}  // namespace Shadrel

// Reference-counted vertex data handed to the device; texture data is in
// SharedTextureData.h.
class SharedMeshData : public ThreadSharedObject
{
};

// Returned by value from CreateSparseTexture. The tile size is what turns texel positions into the
// tileX and tileY that UploadSparseTextureTile takes: with 128 by 128 tiles, texel (300, 40) lies
// in tile (2, 0). The members have no initialisers, so a body that returns this struct must set
// both.
struct SparseTextureInfo
{
    int tileWidth;
    int tileHeight;
};

// The built-in values shaders read that no material sets (lights, fog, time,
// camera, matrices, engine textures), indexed by the built-in tables.
struct BuiltinShaderValues
{
    Vector4f vectors[kBuiltinVectorCount];
    // Each matrix is 16 consecutive floats, so one row of this array can be handed directly to
    // functions that take a const float[16], such as SetWorldMatrix. The floats have no
    // initialiser and hold nothing meaningful until written.
    float matrices[kBuiltinMatrixCount][16];
    Shadrel::TexEnv textures[kBuiltinTextureCount];
};

// The one abstract interface every other subsystem draws through. The
// virtual operations keep one order for every device, the threaded client
// and their callers; a device that does not override a slot gets the body
// here.
class GfxDevice
{
public:
    GfxDevice();
    // Virtual because devices are deleted through the base type. By the time this body runs the
    // derived device is gone and virtual calls reach only the bodies of this class, so cleanup
    // that needs the device's own buffer functions must happen earlier, through
    // ReleaseBaseResources. Under the Itanium C++ ABI a virtual destructor fills two table
    // entries, which is why numbering continues at 2.
    virtual ~GfxDevice();  // slots 0 and 1

    virtual void InvalidateState();  // 2
    virtual void BeforePluginRender();
    virtual void AfterPluginRender();
    virtual void SetMaxBufferedFrames(int count);
    // The array length in a parameter such as color[4] documents what the callee may read, but C++
    // passes a bare pointer and checks nothing. A caller that supplies three floats still compiles
    // and is read past its end. The same holds for the matrix and rectangle parameters below.
    virtual void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) = 0;
    virtual void SetInvertProjectionMatrix(bool invert);
    // The four Create calls for state objects return pointers to const, and the interface has no
    // matching destroy call. The device therefore keeps ownership: callers hold the pointer, pass
    // it back to the matching Set call and must not delete it.
    virtual const DeviceBlendState* CreateBlendState(const GfxBlendState& state) = 0;
    virtual const DeviceDepthState* CreateDepthState(const GfxDepthState& state) = 0;
    virtual const DeviceStencilState* CreateStencilState(const GfxStencilState& state) = 0;  // 10
    virtual const DeviceRasterState* CreateRasterState(const GfxRasterState& state) = 0;
    // The Record functions take property ids together with a property sheet where the plain
    // functions take finished values: here alphaRefProperty stands where SetBlendState takes the
    // float alphaRef. An id is not a value, so the two forms cannot be swapped. RecordSetMaterial,
    // RecordSetColor and RecordEnableFog follow the same pattern.
    virtual void RecordSetBlendState(const DeviceBlendState* state, int alphaRefProperty,
                                     const Shadrel::PropertySheet* sheet, const void* passParameters);
    virtual void SetBlendState(const DeviceBlendState* state, float alphaRef) = 0;
    virtual void SetRasterState(const DeviceRasterState* state) = 0;
    virtual void SetDepthState(const DeviceDepthState* state) = 0;
    virtual void SetStencilState(const DeviceStencilState* state, int stencilRef) = 0;
    virtual void SetStencilRefBits(int bits);
    virtual void SetSRGBWrite(bool enable) = 0;
    virtual bool GetSRGBWrite() = 0;
    virtual void SetUserBackfaceMode(bool enable) = 0;  // 20
    virtual void SetForceCullMode(int cullMode) = 0;
    virtual void SetWireframe(bool wire) = 0;
    virtual bool GetWireframe() const = 0;
    virtual void SetWorldMatrixAndType(const float world[16], uint32_t transformFlags);
    virtual void SetWorldMatrix(const float matrix[16]) = 0;
    virtual void SetViewMatrix(const float matrix[16]) = 0;
    virtual void SetProjectionMatrix(const float matrix[16]) = 0;
    // The matrix getters return a pointer rather than a copy. A caller that wants to restore a
    // matrix after changing it must copy the 16 floats out before the Set call, since the pointer
    // may show the new contents afterwards.
    virtual const float* GetWorldViewMatrix() const = 0;
    virtual const float* GetWorldMatrix() const = 0;
    virtual const float* GetViewMatrix() const = 0;  // 30
    virtual const float* GetProjectionMatrix() const = 0;
    // Kept apart from GetProjectionMatrix because the matrix a caller sets and the one the
    // graphics API needs can differ in depth range and vertical direction.
    // CalculateDeviceProjectionMatrix makes that conversion.
    virtual const float* GetDeviceProjectionMatrix() const = 0;
    virtual void SetLODFade(float fade);
    virtual void SetLightmapST(const float scaleOffset[4]);
    virtual void SetProjectionFlip(bool flip) = 0;
    virtual void SetLightingFlags(bool lighting, bool separateSpecular, bool colorMaterial);
    virtual void RecordSetMaterial(int ambientProperty, int diffuseProperty, int specularProperty, int emissionProperty,
                                   int shininessProperty, const Shadrel::PropertySheet* sheet,
                                   const void* passParameters);
    virtual void SetMaterial(const float ambient[4], const float diffuse[4], const float specular[4],
                             const float emission[4], float shininess);
    virtual void RecordSetColor(int colorProperty, const Shadrel::PropertySheet* sheet, const void* passParameters);
    virtual void SetColor(const float color[4]);  // 40
    virtual void RecordEnableFog(int fogMode, int startProperty, int endProperty, int densityProperty,
                                 int colorProperty, const Shadrel::PropertySheet* sheet, const void* passParameters);
    virtual void EnableFog(const GfxFogParams& fog);
    virtual void DisableFog();
    virtual void SetViewport(const int rect[4]) = 0;
    virtual void GetViewport(int rect[4]) const = 0;
    virtual void SetScissorRect(const int rect[4]) = 0;
    virtual void DisableScissor() = 0;
    virtual bool IsScissorEnabled() const = 0;
    virtual void GetScissorRect(int rect[4]) const = 0;
    virtual TextureCombinersHandle* CreateTextureCombiners(int count, const TextureCombinerDescription* descriptions,
                                                           const Shadrel::PropertySheet* sheet, bool usesVertexLighting,
                                                           bool usesSeparateSpecular) = 0;  // 50
    // Takes the address of the caller's pointer, so an implementation can clear the caller's
    // variable as well as free the object. Other copies of the pointer are not reached and must be
    // dropped by whoever holds them.
    virtual void DeleteTextureCombiners(TextureCombinersHandle** combiners) = 0;
    virtual void SetTextureCombiners(TextureCombinersHandle* combiners, const Shadrel::PropertySheet* sheet,
                                     const void* passParameters);
    // The texture unit and the sampler unit are separate arguments because some graphics APIs bind
    // the two independently, which lets several textures share one sampler.
    virtual void SetTexture(ShaderType shaderType, int unit, int samplerUnit, TextureID texture, int dimension,
                            float mipBias) = 0;
    virtual void SetTextureParams(TextureID texture, int dimension, int filterMode, int wrapMode, int anisoLevel,
                                  bool hasMipMaps, int colorSpace) = 0;
    virtual void SetMaterialProperties(const MaterialPropertyBlock& block) = 0;
    virtual GpuProgram* CreateGpuProgram(const std::string& programText, CreateGpuProgramOutput& output);
    virtual void SetShadersMainThread(const void* passPrograms, const Shadrel::PropertySheet* sheet,
                                      const void* passParameters) = 0;
    virtual bool IsShaderActive(ShaderType shaderType) const = 0;
    virtual void DestroySubProgram(Shadrel::SubProgram* subProgram) = 0;
    virtual void DestroyGpuProgram(GpuProgram* program);  // 60
    virtual void CreateConstantBuffer(int nameId, int size);
    virtual void DisableLights(int firstLight) = 0;
    virtual void SetLight(int index, const GfxVertexLight& light) = 0;
    virtual void SetAmbient(const float color[4]) = 0;
    virtual IndexBuffer* CreateIndexBuffer();
    virtual void UpdateIndexBuffer(IndexBuffer* buffer, int usage, int mode, size_t size, const void* data,
                                   uint32_t flags);
    // Opens a write over a byte range and returns the memory to fill; the pointer must not be used
    // after EndIndexBufferWrite. That call takes its own byte count, so a caller that reserved
    // 4096 bytes but filled 1000 can report 1000. The vertex buffer pair works the same way.
    virtual void* BeginIndexBufferWrite(IndexBuffer* buffer, size_t offset, size_t size);
    virtual void EndIndexBufferWrite(IndexBuffer* buffer, size_t bytesWritten);
    virtual void DeleteIndexBuffer(IndexBuffer* buffer);
    virtual VertexBuffer* CreateVertexBuffer();  // 70
    virtual void UpdateVertexBuffer(VertexBuffer* buffer, int usage, int mode, size_t size, const void* data,
                                    uint32_t flags);
    virtual void* BeginVertexBufferWrite(VertexBuffer* buffer, size_t offset, size_t size);
    virtual void EndVertexBufferWrite(VertexBuffer* buffer, size_t bytesWritten);
    virtual void DeleteVertexBuffer(VertexBuffer* buffer);
    virtual VertexDeclaration* GetVertexDeclaration(const void* channelLayout);
    // Takes an array of ranges so that several parts of a mesh can be drawn after one setup of
    // streams and declaration. The two counts are the only bounds on the raw arrays and must match
    // them.
    virtual void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                             const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* vertexDecl,
                             const ChannelAssigns& channels);
    // The indices come from the caller's memory rather than an IndexBuffer. Being 16 bits wide
    // they can name only vertices 0 to 65535, so larger geometry has to be split into several
    // draws.
    virtual void DrawWithCustomIndexBuffer(const uint16_t* indices, uint32_t indexCount, uint32_t ignored,
                                           const VertexStreamSource* streams, int streamCount, uint32_t firstVertex,
                                           uint32_t vertexCount, VertexDeclaration* vertexDecl,
                                           const ChannelAssigns& channels);
    // Hands vertex filling to jobs, so the contents of a buffer are not ready when this returns.
    // Finish one request with EndAsyncVertexWrite or the outstanding ones with
    // EndAllAsyncVertexWrites before drawing from or deleting the buffers involved.
    virtual void BeginAsyncVertexWrites(JobFunc job, const AsyncVertexWriteRequest* requests, uint32_t count);
    virtual void EndAsyncVertexWrite(uint32_t requestHandle);
    virtual void EndAllAsyncVertexWrites();  // 80
    virtual void AddBatchingStats(int primitives, int vertices, int drawCalls);
    // Opens a batch that gathers several small meshes into one draw. The vertex and index counts
    // given here are the room for the whole batch, so the members added before EndDynamicBatching
    // must fit in them together: three members of 24 vertices need a vertexCount of at least 72.
    virtual void BeginDynamicBatching(const ChannelAssigns& channels, uint32_t channelMask, uint32_t stride,
                                      VertexDeclaration* vertexDecl, uint32_t vertexCount, uint32_t indexCount,
                                      int topology);
    // Each member brings its own matrix because the finished batch is a single draw and can have
    // only one world matrix. Call it only between BeginDynamicBatching and EndDynamicBatching.
    virtual void DynamicBatchMesh(const float matrix[16], const void* vertexData, uint32_t firstVertex,
                                  uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount, uint32_t flags);
    virtual void EndDynamicBatching(uint32_t transformType);
    virtual void DynamicBatchSprite(const float matrix[16], const void* spriteData, uint32_t color, int count);
    virtual void DynamicBatchMeshIndexed(const float matrix[16], const void* vertexData, uint32_t vertexCount,
                                         const uint16_t* indices, uint32_t indexCount, uint32_t flags);
    virtual void AddDrawStats(int primitives, int vertices, int drawCalls);
    virtual void AddSetPassCall();
    // Dropping the reference goes through the device so that one which queues its work can keep
    // the data alive until the queued commands that read it have run.
    virtual void ReleaseSharedMeshData(SharedMeshData* data);
    virtual void ReleaseSharedTextureData(SharedTextureData* data);  // 90
    virtual GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer();
    virtual void DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* buffer);
    virtual void UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const float* boneMatrices, int boneCount);
    // Reads the bone matrices through the pose buffer, so UpdateSkinPoseBuffer has to fill that
    // buffer first. The result goes to destination, which must have room for vertexCount vertices
    // in the layout the channel mask selects.
    virtual void SkinOnGPU(const void* sourceVertices, const void* skinWeights, GPUSkinPoseBuffer* pose,
                           VertexBuffer* destination, int vertexCount, int bonesPerVertex, uint32_t channelMask,
                           uint32_t flags);
    virtual RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height, int samples,
                                                         int depth, int dimension, int format,
                                                         uint32_t createFlags) = 0;
    virtual RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height, int samples,
                                                         int dimension, int depthFormat, uint32_t createFlags) = 0;
    // Receives a pointer to the handle, which allows the device to reset the caller's variable. A
    // surface that is still an active target or the back buffer should be replaced there before it
    // is destroyed.
    virtual void DestroyRenderSurface(RenderSurfaceHandle* surface) = 0;
    virtual void SetRenderTargets(const GfxRenderTargetSetup& setup) = 0;
    virtual void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) = 0;
    virtual void DiscardContents(RenderSurfaceHandle* surface) = 0;  // 100
    virtual void MarkActiveSurfacesResolved();
    virtual void MarkSurfaceResolved(RenderSurfaceHandle surface);
    virtual void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth);
    virtual RenderSurfaceHandle GetActiveRenderColorSurface(int index) = 0;
    virtual RenderSurfaceHandle GetActiveRenderDepthSurface() = 0;
    virtual int GetActiveRenderTargetCount() = 0;
    virtual RenderSurfaceHandle GetBackBufferColorSurface();
    virtual RenderSurfaceHandle GetBackBufferDepthSurface();
    virtual void SetBackBufferColorSurface(RenderSurfaceHandle surface);
    virtual void SetBackBufferDepthSurface(RenderSurfaceHandle surface);  // 110
    virtual bool IsRenderTargetSizeSupported(int width, int height, int format, int depth) const;
    virtual void SetSurfaceFlags(RenderSurfaceHandle surface, uint32_t setFlags, uint32_t clearFlags) = 0;
    // Ids are made separately from texture storage: the upload calls take a TextureID instead of
    // returning one, so a caller can refer to a texture before its data has been uploaded.
    // DeleteTexture deals with the texture and FreeTextureID with the id, so ending a texture's
    // life takes both.
    virtual TextureID CreateTextureID();
    virtual void FreeTextureID(TextureID texture);
    // The native texture travels as intptr_t, which is wide enough for either a pointer or an
    // integer name, since graphics APIs differ in which of the two they use.
    virtual void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture);
    virtual void UnregisterNativeTexture(TextureID texture);
    virtual void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width,
                                 int height, int format, int mipCount, uint32_t uploadFlags, int usageMode,
                                 int colorSpace) = 0;
    virtual void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x,
                                        int y, int width, int height, int format, int colorSpace) = 0;
    // Both the total size and the size of one face are passed, so a device can step between faces
    // without working out the mip chain. With faces packed back to back and faceDataSize 4096, the
    // third face starts at byte 8192.
    virtual void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size,
                                   int format, int mipCount, uint32_t uploadFlags, int colorSpace) = 0;
    virtual void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                                 int format, int mipCount, uint32_t uploadFlags) = 0;  // 120
    virtual void DeleteTexture(TextureID texture) = 0;
    virtual SparseTextureInfo CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount,
                                                  int colorSpace);
    // Tile coordinates count tiles of the size CreateSparseTexture returned, not texels. rowPitch
    // is the distance in bytes between source rows and can exceed the bytes a row really uses.
    virtual void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data,
                                         int dataSize, int rowPitch);
    virtual bool IsInsideFrame() const = 0;
    // A frame runs BeginFrame, then drawing, then EndFrame, then PresentFrame. IsInsideFrame lets
    // code that may be called at either time find out whether a frame is already open instead of
    // opening a second one.
    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    virtual void PresentFrame() = 0;
    virtual void PresentFrameForShell(int reason);
    virtual bool IsValidState() = 0;
    virtual bool HandleInvalidState();  // 130
    virtual void ForwardedQueryHook();
    virtual void FinishRendering() = 0;
    // A fence is a plain 32-bit number that the caller stores and later gives to WaitOnCPUFence.
    // Memory lent to a device that forwards its work, such as the records of
    // DynamicBatchBillboards, must stay unchanged until that wait has returned.
    virtual uint32_t InsertCPUFence();
    virtual uint32_t GetNextCPUFence();
    virtual void WaitOnCPUFence(uint32_t fence);
    virtual bool AcquireThreadOwnership();
    virtual void ReleaseThreadOwnership();
    virtual void ImmediateShape(int shape, float x, float y, float z, float size);
    virtual void ImmediateVertex(float x, float y, float z);
    virtual void ImmediateNormal(float x, float y, float z);  // 140
    virtual void ImmediateColor(float r, float g, float b, float a);
    virtual void ImmediateTexCoordAll(float x, float y, float z);
    virtual void ImmediateTexCoord(int unit, float x, float y, float z);
    // Opens an immediate-mode primitive; the vertices follow and ImmediateEnd closes it. The
    // topology applies to the whole run, so changing it means ending this run and beginning
    // another.
    virtual void ImmediateBegin(int topology, const ChannelAssigns* channels);
    virtual void ImmediateEnd();
    virtual bool ReadbackImage(int x, int y, int width, int height, ImageRef& image) = 0;
    virtual bool ReadbackImageToTexture(ImageRef& destination, int x, int y, int width, int height, int destX,
                                        int destY) = 0;
    virtual void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
                                       int height) = 0;
    virtual void BeforeDrawCall() = 0;
    // The spare functions hold their places in the slot order. Removing this one would move
    // ResetFrameStats from slot 152 to 151 and shift everything after it, so callers and devices
    // built against the old order would reach the wrong function.
    virtual void SpareHookA(void* ignored);  // 150
    virtual void SpareHookB();
    virtual void ResetFrameStats();
    virtual void BeginFrameStats();
    virtual void EndFrameStats();
    virtual void SaveFrameStats();
    virtual void RestoreFrameStats();
    virtual void SynchronizeStats();
    virtual void SetGlobalDepthBias(float bias, float slopeBias);
    virtual void SetTextureName(TextureID texture, const char* name);
    virtual void SetRenderSurfaceName(RenderSurfaceHandle surface, const char* name);  // 160
    virtual void SetIndexBufferName(IndexBuffer* buffer, const char* name);
    virtual void SetVertexBufferName(VertexBuffer* buffer, const char* name);
    virtual void SetGpuProgramName(GpuProgram* program, const char* name);
    virtual int GetCurrentTargetWidth() const;
    virtual int GetCurrentTargetHeight() const;
    virtual void SpareHookC();
    virtual void SpareHookD();
    // Rewrites m in place, so pass a copy if the original projection is still needed. Depth range
    // and vertical flip are arguments, which lets a caller ask for a convention other than the one
    // stored in the device's fields.
    virtual void CalculateDeviceProjectionMatrix(float m[16], bool usesOpenGLDepthRange, bool invertY) const;
    virtual void ReinitAfterContextLoss() = 0;
    virtual int GetDefaultHDRRenderTextureFormat();  // 170
    virtual int GetDefaultRenderTextureFormat();
    virtual void* GetNativeGfxDevice();
    // Returned as void* because the real type depends on the graphics API; a caller has to know
    // the renderer before casting. GetNativeTextureID returns 32 bits, which suits integer texture
    // names but cannot hold a 64-bit pointer.
    virtual void* GetNativeTexturePointer(TextureID texture);
    virtual uint32_t GetNativeTextureID(TextureID texture);
    virtual void IssuePluginEvent(int eventId);
    virtual uint32_t CreateComputeBufferID();
    virtual void FreeComputeBufferID(uint32_t id);
    virtual void SetComputeBufferData(uint32_t bufferId, const void* data, size_t size);
    virtual void GetComputeBufferData(uint32_t bufferId, void* destination, size_t size);
    virtual void CopyComputeBufferCount(uint32_t source, uint32_t destination, uint32_t destinationOffset);  // 180
    virtual void SetRandomWriteTargetTexture(int index, TextureID texture);
    virtual void SetRandomWriteTargetBuffer(int index, uint32_t bufferId);
    virtual void ClearRandomWriteTargets();
    virtual ComputeProgramHandle* CreateComputeProgram(const uint8_t* code, size_t size);
    virtual void DestroyComputeProgram(ComputeProgramHandle** program);
    virtual void CreateComputeConstantBuffers(int count, const uint32_t* sizes, ConstantBufferHandle** handles);
    virtual void DestroyComputeConstantBuffers(int count, ConstantBufferHandle** handles);
    virtual void CreateComputeBuffer(uint32_t bufferId, size_t count, size_t stride, uint32_t flags);
    virtual void DestroyComputeBuffer(uint32_t bufferId);
    // The data block comes without a total length. What may be read follows from the sizes and
    // offsets arrays, so for a buffer with offset 256 and size 64 the block must reach at least
    // byte 320.
    virtual void UpdateComputeConstantBuffers(int count, ConstantBufferHandle** handles, uint32_t dirtyMask,
                                              const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                              const int* bindings);  // 190
    virtual void UpdateComputeResources(const void* textures, const void* samplers, const void* buffers,
                                        const void* bindingPoints);
    virtual void BindComputeProgram(ComputeProgramHandle** program);
    // The arguments count thread groups, not threads; the group size is declared in the shader. To
    // cover a 256 by 256 image with groups of 8 by 8 by 1, pass 32, 32 and 1, rounding up when the
    // size does not divide evenly.
    virtual void DispatchComputeProgram(ComputeProgramHandle** program, uint32_t groupsX, uint32_t groupsY,
                                        uint32_t groupsZ);
    // There are no vertex or index buffers among the arguments, so the vertex shader has to build
    // its output from the vertex and instance numbers. The indirect form reads its counts from a
    // GPU buffer, so the CPU need not know them.
    virtual void DrawNullGeometry(int topology, int vertexCount, int instanceCount);
    virtual void DrawNullGeometryIndirect(int topology, uint32_t argsBufferId, uint32_t argsOffset);
    virtual void SetStereoTarget(int eye);
    virtual bool SpareQueryTrue();
    virtual uint32_t GetDeviceCacheKey();
    virtual uint64_t SpareQueryZero();
    virtual bool SpareStereoCommand(int value);  // 200
    // The last virtual function of this class, in slot 201; the first new one in
    // GfxThreadableDevice is therefore 202. A virtual function added after this one would renumber
    // that whole group.
    virtual DynamicVBO* CreateDynamicVBO() = 0;

    // Non-virtual helpers over the state record.
    DynamicVBO& GetDynamicVBO();
    // Inside a dynamic batch: the writer expands the instances over the
    // member records at the batch's fill position and the batch takes its
    // counts. The device cannot see the records, which belong to the
    // renderers. A device that forwards the batch (the threaded client hands
    // the pointers to the render thread) sets a forwarder; the caller keeps
    // the records unchanged until its fence passes. Not a slot: the slot
    // table stays as every device knows it.
    void DynamicBatchBillboards(BillboardBatchWriter writer, const void* const* memberRecords, int recordCount,
                                const float* instanceData, uint32_t floatCount);
    void ReleaseDynamicVBO();
    // Asks whether the buffer exists without touching it. GetDynamicVBO returns a reference and so
    // has no way to report that there is none.
    bool HasDynamicVBO() const { return m_DynamicVBO != nullptr; }
    // Adds the buffer to the device's list of index buffers, which needs the list's sentinel to be
    // allocated already. A linked buffer must be unlinked before its memory is freed, or the list
    // keeps a dangling pointer.
    void LinkIndexBuffer(IndexBuffer* buffer) { LinkBuffer(m_IndexBufferList, buffer); }
    void LinkVertexBuffer(VertexBuffer* buffer) { LinkBuffer(m_VertexBufferList, buffer); }
    // Static and given neither device nor list, so it works from the links in the buffer itself.
    // One function therefore serves both index and vertex buffers.
    static void UnlinkBuffer(GfxBuffer* buffer);
    // The default vertex stream for channels a mesh lacks (index 0 or 1).
    VertexStreamSource GetDefaultVertexStream(int index, uint32_t vertexCount);
    // Writes a light's entries of the four vertex-light built-in groups.
    void SetupVertexLightBuiltins(int index, const GfxVertexLight& light);
    // A handle for one asynchronous vertex write request.
    uint32_t AllocateAsyncWriteHandle();
    // False for a plain GfxDevice; the GfxThreadableDevice constructor turns it on. Code running
    // inside the GfxDevice constructor still sees false, because the base part is built first.
    bool IsThreadable() const { return m_Threadable; }
    bool IsRecording() const { return m_IsRecording; }
    GfxRenderer GetRenderer() const { return m_Renderer; }
    bool UsesOpenGLDepthRange() const { return m_UsesOpenGLDepthRange; }

    // Returns the live record, not a copy. Writing through the reference calls no virtual
    // function, so the device gets no notice of the change at that moment.
    BuiltinShaderValues& GetBuiltinParamValues() { return m_BuiltinParamValues; }
    const BuiltinShaderValues& GetBuiltinParamValues() const { return m_BuiltinParamValues; }
    GfxDeviceStats& GetFrameStats() { return m_Stats; }
    const GfxDeviceStats& GetSavedStats() const { return m_SavedStats; }
    const GfxFogParams& GetFogParams() const { return m_FogParams; }
    ImmediateModeBuffer* GetImmediateModeBuffer() { return m_ImmediateMode; }
    IndexBuffer* GetCustomIndexBuffer() const { return m_CustomIndexBuffer; }
    int GetStencilRefBits() const { return m_StencilRefBits; }
    int GetForceCullMode() const { return m_ForceCullMode; }
    bool GetUserBackfaceMode() const { return m_UserBackfaceMode; }
    bool GetInvertProjectionMatrix() const { return m_InvertProjectionMatrix; }
    int GetMaxBufferedFrames() const { return m_MaxBufferedFrames; }
    float GetGlobalDepthBias() const { return m_GlobalDepthBias; }
    float GetGlobalSlopeDepthBias() const { return m_GlobalSlopeDepthBias; }
    // First step of a walk over the index buffers: follow m_ListNext from here until the pointer
    // equals GetIndexBufferListEnd. The end is the sentinel node, not null, so a loop that tests
    // for null would run on past it. The sentinel is not a real buffer and must not be used as
    // one.
    GfxBuffer* GetIndexBufferListHead() const { return m_IndexBufferList->m_ListNext; }
    GfxBuffer* GetVertexBufferListHead() const { return m_VertexBufferList->m_ListNext; }
    const GfxBuffer* GetIndexBufferListEnd() const { return m_IndexBufferList; }
    const GfxBuffer* GetVertexBufferListEnd() const { return m_VertexBufferList; }

protected:
    // A plain function pointer cannot capture state, so the forwarder receives the device as its
    // first argument and reaches its own data through that. It is given the writer and the raw
    // pointers, not finished vertices, so the writing can be done later on another thread.
    typedef void (*BillboardBatchForwarder)(GfxDevice& device, BillboardBatchWriter writer,
                                            const void* const* memberRecords, const float* instanceData,
                                            uint32_t floatCount);
    void SetBillboardBatchForwarder(BillboardBatchForwarder forwarder) { m_BillboardBatchForwarder = forwarder; }
    // Writes the billboard batch into this device's own open batch.
    void WriteBillboardBatch(BillboardBatchWriter writer, const void* const* memberRecords, const float* instanceData,
                             uint32_t floatCount);
    // Closes the open dynamic batch without drawing it: its chunk is given
    // back empty.
    void AbandonDynamicBatching();
    // The device's own destructor calls this first, while its buffer slots
    // still work: the immediate-mode buffer, the custom index buffer and the
    // default streams go back through the device.
    void ReleaseBaseResources();

public:
    // The state record: the base bodies and the devices read and write it.
    BuiltinShaderValues m_BuiltinParamValues;
    GfxFogParams m_FogParams;
    GfxDeviceStats m_Stats;
    GfxDeviceStats m_SavedStats;
    bool m_InsideFrame = false;
    bool m_IsRecording = false;
    bool m_Threadable = false;
    void* m_ActiveRenderTexture = nullptr;
    int32_t m_ActiveCubemapFace = -1;
    IndexBuffer* m_CustomIndexBuffer = nullptr;
    // Two entries, matching the index 0 or 1 that GetDefaultVertexStream accepts. They are buffers
    // of this device, so they must go back through its buffer functions while those still work.
    VertexBuffer* m_DefaultStreams[2] = {nullptr, nullptr};
    // Unlike the pointers around it, this array has no initialiser, so its entries must be set
    // before anything reads them. m_NullBuiltinIndices is a table of the same type inside the
    // device, which an entry can point to when a shader stage has no program, sparing readers a
    // null test.
    const BuiltinShaderParamIndices* m_BuiltinParamIndices[kShaderTypeCount];
    BuiltinShaderParamIndices m_NullBuiltinIndices;
    float m_GlobalDepthBias = 0.0f;
    float m_GlobalSlopeDepthBias = 0.0f;
    int32_t m_StencilRefBits = 0;
    bool m_InvertProjectionMatrix = false;
    bool m_UserBackfaceMode = false;
    int32_t m_ForceCullMode = -1;
    GfxRenderer m_Renderer = kGfxRendererNone;
    // OpenGL clip space runs in depth from -w to w, while Direct3D uses 0 to w. Mapping the first
    // to the second is (z + w) / 2, so with w = 1 a near-plane depth of -1 becomes 0 and a
    // far-plane depth of 1 stays 1.
    bool m_UsesOpenGLDepthRange = true;
    bool m_InvertProjectionY = false;
    int32_t m_MaxBufferedFrames = 1;
    int32_t m_RendererFlagsWord = 0;
    // Render-texture output needs no vertical flip: activation leaves the
    // projection flip off for every target.
    bool m_NoRenderTextureFlip = false;
    RenderSurfaceHandle m_BackBufferColor = nullptr;
    RenderSurfaceHandle m_BackBufferDepth = nullptr;
    ImmediateModeBuffer* m_ImmediateMode = nullptr;

    // What is needed to finish one asynchronous write: the fence to wait for the job, then the
    // buffer and byte count to close the write with. The fence comes first, since closing while
    // the job still writes would take its memory away.
    struct AsyncWriteEntry
    {
        VertexBuffer* buffer = nullptr;
        size_t size = 0;
        JobFence fence;
    };
    // Only declared here, so the container behind it can change without touching this header. Code
    // that creates, uses or deletes it needs the full definition.
    struct AsyncWrites;
    AsyncWrites* m_AsyncWrites = nullptr;
    DynamicVBO* m_DynamicVBO = nullptr;
    // Points at the sentinel node of the list, not at the first real buffer; that one is the
    // sentinel's m_ListNext. The pointer is null until the sentinel is allocated, and the list
    // accessors read through it without a test.
    GfxBuffer* m_IndexBufferList = nullptr;
    GfxBuffer* m_VertexBufferList = nullptr;
    std::set<uint64_t> m_DeviceValueSet;

private:
    // Stays null unless a device installs a forwarder, in which case billboard batches are handed
    // on instead of being written into this device's own open batch.
    BillboardBatchForwarder m_BillboardBatchForwarder = nullptr;
    static void LinkBuffer(GfxBuffer* sentinel, GfxBuffer* buffer);
    // Not virtual, so base code can finish outstanding writes with exactly this body even where a
    // device overrides EndAllAsyncVertexWrites.
    void EndAllAsyncVertexWritesBase();
};

// A device that can run behind the render thread.
// A block of data that reaches the render thread in pieces, in order, as it
// streams through the command ring. A device that copies upload data into
// storage of its own anyway takes each piece where it lies; one that needs
// the block whole has the rest gathered for it.
class GfxStreamedData
{
public:
    // The next piece and its size, readable until the next call; null once
    // every byte was handed out.
    virtual const uint8_t* NextPiece(size_t& size) = 0;
    // The pieces not taken yet, as one block readable until the upload call
    // returns.
    virtual const uint8_t* GatherRest() = 0;

protected:
    // Protected and not virtual: deleting through a GfxStreamedData pointer does not compile. The
    // code that made the concrete object owns it, and an upload function only borrows it for the
    // length of the call.
    ~GfxStreamedData() = default;
};

// Adds the calls that work on already resolved data, so they can run without the caller's property
// sheets. Uploads may also arrive in pieces: if a 10-byte block comes as 6 bytes and then 4, a
// device that took the first piece gets only the last 4 from GatherRest.
class GfxThreadableDevice : public GfxDevice
{
public:
    GfxThreadableDevice() { m_Threadable = true; }
    // Fills the slot that is pure in GfxDevice and adds no new one. A concrete threadable device
    // supplies SetShadersThreadable for the binding itself.
    void SetShadersMainThread(const void* passPrograms, const Shadrel::PropertySheet* sheet,
                              const void* passParameters) override;
    virtual void NotifyDeviceCreated(bool onRenderThread);            // 202
    virtual bool IsCombineModeSupported(uint32_t combinerStageWord);  // 203
    virtual void SetTextureCombinersThreadable(TextureCombinersHandle* combiners, const void* textureBindings,
                                               const void* colors) = 0;  // 204
    // Three parallel arrays indexed by shader type: entry i holds the program, its parameter
    // description and its raw value bytes for the same stage. The values have no length argument,
    // so their layout must be the one the matching parameters describe.
    virtual void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                                      const GpuProgramParameters* const parameters[kShaderTypeCount],
                                      const uint8_t* const values[kShaderTypeCount]) = 0;  // 205
    // UploadTexture2D with data that streams in: the default gathers the
    // pieces into one block and makes that call.
    virtual void UploadTexture2DStreamed(TextureID texture, int dimension, GfxStreamedData& data, int dataSize,
                                         int width, int height, int format, int mipCount, uint32_t uploadFlags,
                                         int usageMode, int colorSpace);  // 206
};

// The native plug-ins that registered a render callback, in registration
// order; the player's plug-in registry implements it.
class IPluginRenderCallbacks
{
public:
    virtual ~IPluginRenderCallbacks() = default;
    // Valid indices for CallRenderCallback run from 0 to this count minus one. With three
    // callbacks registered, calling 0, 1 and 2 runs them in registration order; a count of 0 means
    // there is nothing to call.
    virtual int GetRenderCallbackCount() = 0;
    virtual void CallRenderCallback(int index, int eventId) = 0;
};

// The device's texture id counter is process-wide; these read and reset it
// only for tests that must start from a known id.
void ResetTextureIDCounterForTests();
