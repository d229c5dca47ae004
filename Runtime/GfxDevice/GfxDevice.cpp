/*
 * Keeps the state and default behaviour that graphics devices share. Many operations do nothing
 * here or answer with null, zero or a fixed value, while the Record calls report an error. Custom
 * index drawing and the default vertex streams create, size and fill their buffers through the
 * device's own buffer methods, and give up when no buffer comes back. Async vertex writes run from
 * handle allocation through mapping and scheduling to a fence wait and the unmapping.
 * ReleaseBaseResources belongs before destruction, while the device can still delete buffers.
 */
#include "Runtime/GfxDevice/GfxDevice.h"

#include <cmath>
#include <cstring>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ITexEnvTextures.h"
#include "Runtime/GfxDevice/ImmediateMode.h"
#include "Runtime/Jobs/JobBatcher.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Utilities/HandleAllocator.h"
#include "Runtime/Utilities/TextureIdMap.h"

namespace
{
// Process-wide, shared by every device: ids are never reused.
volatile int32_t s_TextureIDCounter = 0;
volatile int32_t s_ComputeBufferIDCounter = 0;

const char* const kNoRecording = "GfxDevice does not support recording";

void SetIdentity(float m[16])
{
    std::memset(m, 0, sizeof(float) * 16);
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}
}  // namespace

// The two members work as a pair: the index inside a handle selects the entry. Entries are added
// when a write begins, so a handle that was allocated but not yet used may have no entry.
struct GfxDevice::AsyncWrites
{
    AsyncWrites() : handles(kMemGfxDevice) {}
    dynamic_array<AsyncWriteEntry> entries{kMemGfxDevice};
    HandleAllocator handles;
};

// Ids start over after this, so textures created before the call can share an id with later ones.
void ResetTextureIDCounterForTests()
{
    AtomicStore(&s_TextureIDCounter, 0);
}

GfxDevice::GfxDevice()
{
    std::memset(m_BuiltinParamValues.vectors, 0, sizeof(m_BuiltinParamValues.vectors));
    std::memset(m_BuiltinParamValues.matrices, 0, sizeof(m_BuiltinParamValues.matrices));
    // Each of the eight light positions starts as (1, 0, 0, 0): a direction of nonzero length, as
    // w = 0 marks directions in SetupVertexLightBuiltins.
    for (int i = 0; i < 8; ++i)
        m_BuiltinParamValues.vectors[kShaderVecLightPosition0 + i].x = 1.0f;
    m_Stats.Reset();
    m_SavedStats.Reset();
    // The index tables start at an empty set instead of null, so they can be followed before a
    // program supplies its own.
    for (const BuiltinShaderParamIndices*& indices : m_BuiltinParamIndices)
        indices = &m_NullBuiltinIndices;
    m_ImmediateMode = VANTU_NEW(ImmediateModeBuffer, kMemGfxDevice, *this);
    m_AsyncWrites = VANTU_NEW(AsyncWrites, kMemGfxDevice);
    m_IndexBufferList = VANTU_NEW(GfxBuffer, kMemGfxDevice);
    m_VertexBufferList = VANTU_NEW(GfxBuffer, kMemGfxDevice);
    // An empty list is a sentinel linked to itself. m_ListPrevLink holds the address of the
    // m_ListNext that points at the node, so linking and unlinking need no special case for the
    // first or last buffer.
    m_IndexBufferList->m_ListNext = m_IndexBufferList;
    m_IndexBufferList->m_ListPrevLink = &m_IndexBufferList->m_ListNext;
    m_VertexBufferList->m_ListNext = m_VertexBufferList;
    m_VertexBufferList->m_ListPrevLink = &m_VertexBufferList->m_ListNext;
    CreateTextureIdMap();
}

// Deletes what this base created through the device's own buffer methods. Each pointer is cleared
// after its deletion, so a second call finds nothing to do, and the custom index buffer and
// default streams are created again if asked for later.
void GfxDevice::ReleaseBaseResources()
{
    if (m_ImmediateMode != nullptr)
    {
        VANTU_DELETE(m_ImmediateMode, kMemGfxDevice);
        m_ImmediateMode = nullptr;
    }
    if (m_CustomIndexBuffer != nullptr)
    {
        DeleteIndexBuffer(m_CustomIndexBuffer);
        m_CustomIndexBuffer = nullptr;
    }
    for (VertexBuffer*& stream : m_DefaultStreams)
    {
        if (stream != nullptr)
        {
            DeleteVertexBuffer(stream);
            stream = nullptr;
        }
    }
}

GfxDevice::~GfxDevice()
{
    // Built-in textures outlive a device: its built-in slots must leave their
    // user lists, or the next change of a texture's settings writes into them.
    if (Shadrel::ITexEnvTextures* textures = GetModuleInterface<Shadrel::ITexEnvTextures>())
    {
        for (Shadrel::TexEnv& slot : m_BuiltinParamValues.textures)
        {
            if (slot.texture != nullptr)
                textures->DetachTexture(slot);
        }
    }
    // A device that did not release its resources itself still must not keep
    // its immediate-mode buffer; its buffer slots are gone by now, so the
    // objects that belong to them are only forgotten.
    if (m_ImmediateMode != nullptr)
    {
        m_ImmediateMode->ForgetDeviceObjects();
        VANTU_DELETE(m_ImmediateMode, kMemGfxDevice);
        m_ImmediateMode = nullptr;
    }
    // The jobs must be finished before m_AsyncWrites is deleted below, as their fences live in its
    // entries.
    EndAllAsyncVertexWritesBase();
    ReleaseDynamicVBO();
    VANTU_DELETE(m_IndexBufferList, kMemGfxDevice);
    VANTU_DELETE(m_VertexBufferList, kMemGfxDevice);
    VANTU_DELETE(m_AsyncWrites, kMemGfxDevice);
}

// Puts cached values back to markers such as -1, so that nothing remembered here is taken for the
// device's present state after other code has changed it. The immediate-mode buffer may already be
// gone after ReleaseBaseResources, hence the null test.
void GfxDevice::InvalidateState()
{
    m_UserBackfaceMode = false;
    m_ForceCullMode = -1;
    m_FogParams.mode = -1;
    for (float& c : m_FogParams.color)
        c = -1.0f;
    m_FogParams.start = -1.0f;
    m_FogParams.end = -1.0f;
    m_FogParams.density = -1.0f;
    if (m_ImmediateMode != nullptr)
        m_ImmediateMode->ResetCurrentVertex();
}

void GfxDevice::BeforePluginRender()
{
    InvalidateState();
}

void GfxDevice::AfterPluginRender()
{
    InvalidateState();
}

void GfxDevice::SetMaxBufferedFrames(int count)
{
    m_MaxBufferedFrames = count;
}

void GfxDevice::SetInvertProjectionMatrix(bool invert)
{
    // The flip below is a negation, so repeating it for an unchanged flag would undo it.
    if (m_InvertProjectionMatrix == invert)
        return;
    m_InvertProjectionMatrix = invert;
    m_BuiltinParamValues.vectors[kShaderVecProjectionParams].x = invert ? -1.0f : 1.0f;
    // The stored matrix is changed in place along with the sign in the projection parameters, so
    // both agree. Entries 5 and 13 belong to the y row of this column-major matrix: a y scale of
    // 1.5 becomes -1.5, and turning the flag off brings 1.5 back.
    float* projection = m_BuiltinParamValues.matrices[kShaderMatProj];
    projection[5] = -projection[5];
    projection[13] = -projection[13];
}

void GfxDevice::RecordSetBlendState(const DeviceBlendState*, int, const Shadrel::PropertySheet*, const void*)
{
    ErrorString(kNoRecording);
}

void GfxDevice::SetStencilRefBits(int bits)
{
    m_StencilRefBits = bits;
}

// Bit value 4 of the flags asks for the flipped projection: flags 5 turn it on, flags 3 turn it
// off. The other bits are ignored here.
void GfxDevice::SetWorldMatrixAndType(const float world[16], uint32_t transformFlags)
{
    SetWorldMatrix(world);
    SetProjectionFlip((transformFlags & 4) != 0);
}

// Stores the fade as given in x and rounded down to sixteenths in y. A fade of 0.53 gives
// floor(8.48) = 8, so y is 0.5; a fade of 1 would give 16 steps and is held at 15/16 = 0.9375.
// There is no lower limit.
void GfxDevice::SetLODFade(float fade)
{
    float steps = std::floor(fade * 16.0f);
    float quantized = steps > 15.0f ? 0.9375f : steps / 16.0f;
    m_BuiltinParamValues.vectors[kShaderVecLODFade] = Vector4f(fade, quantized, 0.0f, 0.0f);
}

// Publishes the same scale and offset twice, as a vector and as a matrix. In the column-major
// matrix the scale sits on the diagonal and the offset in the last column: with (0.5, 0.5, 0.25,
// 0), the coordinate (1, 1) maps to (0.75, 0.5). Both forms must change together.
void GfxDevice::SetLightmapST(const float st[4])
{
    m_BuiltinParamValues.vectors[kShaderVecLightmapST] = Vector4f(st[0], st[1], st[2], st[3]);
    float* matrix = m_BuiltinParamValues.matrices[kShaderMatLightmapMatrix];
    SetIdentity(matrix);
    matrix[0] = st[0];
    matrix[5] = st[1];
    matrix[12] = st[2];
    matrix[13] = st[3];
}

void GfxDevice::SetLightingFlags(bool, bool, bool) {}

void GfxDevice::RecordSetMaterial(int, int, int, int, int, const Shadrel::PropertySheet*, const void*)
{
    ErrorString(kNoRecording);
}

void GfxDevice::SetMaterial(const float*, const float*, const float*, const float*, float) {}

void GfxDevice::RecordSetColor(int, const Shadrel::PropertySheet*, const void*)
{
    ErrorString(kNoRecording);
}

void GfxDevice::SetColor(const float*) {}

void GfxDevice::RecordEnableFog(int, int, int, int, int, const Shadrel::PropertySheet*, const void*)
{
    ErrorString(kNoRecording);
}

void GfxDevice::EnableFog(const GfxFogParams&) {}
void GfxDevice::DisableFog() {}
void GfxDevice::SetTextureCombiners(TextureCombinersHandle*, const Shadrel::PropertySheet*, const void*) {}

GpuProgram* GfxDevice::CreateGpuProgram(const std::string& programText, CreateGpuProgramOutput& output)
{
    // The leading :: selects the free function; without it the name would resolve to this method
    // and recurse.
    return ::CreateGpuProgram(programText, output);
}

void GfxDevice::DestroyGpuProgram(GpuProgram* program)
{
    // The program is freed under kMemGfxDevice, so it has to have been allocated under that label.
    // Null is accepted.
    if (program != nullptr)
        VANTU_DELETE(program, kMemGfxDevice);
}

void GfxDevice::CreateConstantBuffer(int, int) {}

// Null from the create and begin-write defaults means that there is no buffer or mapping. Callers
// in this class test for it before they write, and code that adds a call must do the same.
IndexBuffer* GfxDevice::CreateIndexBuffer()
{
    return nullptr;
}
void GfxDevice::UpdateIndexBuffer(IndexBuffer*, int, int, size_t, const void*, uint32_t) {}
void* GfxDevice::BeginIndexBufferWrite(IndexBuffer*, size_t, size_t)
{
    return nullptr;
}
void GfxDevice::EndIndexBufferWrite(IndexBuffer*, size_t) {}
void GfxDevice::DeleteIndexBuffer(IndexBuffer*) {}
VertexBuffer* GfxDevice::CreateVertexBuffer()
{
    return nullptr;
}
void GfxDevice::UpdateVertexBuffer(VertexBuffer*, int, int, size_t, const void*, uint32_t) {}
void* GfxDevice::BeginVertexBufferWrite(VertexBuffer*, size_t, size_t)
{
    return nullptr;
}
void GfxDevice::EndVertexBufferWrite(VertexBuffer*, size_t) {}
void GfxDevice::DeleteVertexBuffer(VertexBuffer*) {}
VertexDeclaration* GfxDevice::GetVertexDeclaration(const void*)
{
    return nullptr;
}
void GfxDevice::DrawBuffers(IndexBuffer*, const VertexStreamSource*, int, const DrawBuffersRange*, int,
                            VertexDeclaration*, const ChannelAssigns&)
{
}

// Draws triangles from indices in CPU memory by copying them into one index buffer that is kept
// between calls and grows when needed. Each call writes from offset zero, replacing the previous
// indices. With a base vertex of 0, the indices count from the start of the streams.
void GfxDevice::DrawWithCustomIndexBuffer(const uint16_t* indices, uint32_t indexCount, uint32_t,
                                          const VertexStreamSource* streams, int streamCount, uint32_t firstVertex,
                                          uint32_t vertexCount, VertexDeclaration* vertexDecl,
                                          const ChannelAssigns& channels)
{
    size_t bytes = size_t(indexCount) * 2;
    if (m_CustomIndexBuffer == nullptr)
    {
        m_CustomIndexBuffer = CreateIndexBuffer();
        if (m_CustomIndexBuffer == nullptr)
            return;
    }
    // Rounding up spares a resize for each slightly larger draw: 300 indices are 600 bytes and ask
    // for 1024.
    size_t needed = NextPowerOfTwo(uint32_t(bytes));
    if (m_CustomIndexBuffer->m_Size < needed)
    {
        UpdateIndexBuffer(m_CustomIndexBuffer, 1, 1, needed, nullptr, 0);
        // UpdateIndexBuffer returns nothing, so the buffer's size is what tells whether the
        // storage was obtained.
        if (m_CustomIndexBuffer->m_Size < needed)
        {
            ErrorString(Format("Could not create custom index buffer of size %ld", (long)needed));
            return;
        }
    }
    void* destination = BeginIndexBufferWrite(m_CustomIndexBuffer, 0, bytes);
    if (destination == nullptr)
    {
        ErrorString("Failed to lock custom index buffer");
        return;
    }
    std::memcpy(destination, indices, bytes);
    EndIndexBufferWrite(m_CustomIndexBuffer, bytes);
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangles;
    range.firstIndexByte = 0;
    range.indexCount = indexCount;
    range.baseVertex = 0;
    range.firstVertex = firstVertex;
    range.vertexCount = vertexCount;
    DrawBuffers(m_CustomIndexBuffer, streams, streamCount, &range, 1, vertexDecl, channels);
}

// Maps a range for each request, stores the mapping where the job will read it, and schedules the
// job behind the entry's fence. Handles come from AllocateAsyncWriteHandle. The job receives
// request.mappedPointer itself, so that storage must outlive the job, and each write must be
// closed by EndAsyncVertexWrite or EndAllAsyncVertexWrites.
void GfxDevice::BeginAsyncVertexWrites(JobFunc job, const AsyncVertexWriteRequest* requests, uint32_t count)
{
    JobBatcher batcher(kScheduleJobDefault, 64);
    for (uint32_t i = 0; i < count; ++i)
    {
        const AsyncVertexWriteRequest& request = requests[i];
        uint32_t index = HandleAllocator::GetIndex(request.handle);
        if (m_AsyncWrites->entries.size() < index + 1)
            m_AsyncWrites->entries.ResizeFilled(index + 1, AsyncWriteEntry());
        // A buffer that does not map still runs its job, with a null
        // mapping: the job owns data (a skin record) that only it releases.
        void* mapped = BeginVertexBufferWrite(request.buffer, request.offset, request.size);
        // The reference is taken after the resize, which may move the entries.
        AsyncWriteEntry& entry = m_AsyncWrites->entries[index];
        // A null buffer records that there is nothing to unmap; the end calls still wait for the
        // fence. The mapping is stored before the job is scheduled, since the job reads it.
        entry.buffer = mapped != nullptr ? request.buffer : nullptr;
        entry.size = request.size;
        *request.mappedPointer = mapped;
        batcher.ScheduleJob(entry.fence, job, request.mappedPointer);
    }
    batcher.Kick();
}

// Waits for one write's job and then unmaps its buffer. The handle is freed first, so ending it a
// second time fails the validity test and does nothing.
void GfxDevice::EndAsyncVertexWrite(uint32_t handle)
{
    if (!m_AsyncWrites->handles.IsValid(handle))
        return;
    m_AsyncWrites->handles.FreeHandle(handle);
    uint32_t index = HandleAllocator::GetIndex(handle);
    // The handle was allocated but no write reached its index, so freeing it was enough.
    if (index >= m_AsyncWrites->entries.size())
        return;
    AsyncWriteEntry& entry = m_AsyncWrites->entries[index];
    // Unmapping has to wait for the job, which may still be writing through the mapping.
    SyncJobFence(entry.fence);
    if (entry.buffer != nullptr)
        EndVertexBufferWrite(entry.buffer, entry.size);
    // Cleared so that EndAllAsyncVertexWrites does not unmap the same write again.
    entry.buffer = nullptr;
}

// Goes through the entries rather than the handles, so entries that were ended before are visited
// too; their null buffer skips the unmapping. Handles still held by callers are freed and must not
// be used further.
void GfxDevice::EndAllAsyncVertexWrites()
{
    for (size_t index = 0; index < m_AsyncWrites->entries.size(); ++index)
    {
        AsyncWriteEntry& entry = m_AsyncWrites->entries[index];
        SyncJobFence(entry.fence);
        if (entry.buffer != nullptr)
            EndVertexBufferWrite(entry.buffer, entry.size);
        entry.buffer = nullptr;
    }
    m_AsyncWrites->handles.FreeAll();
}

void GfxDevice::EndAllAsyncVertexWritesBase()
{
    // At destruction the device's buffer slots are gone: only the jobs are
    // waited for, so none writes into memory about to be freed.
    for (size_t index = 0; index < m_AsyncWrites->entries.size(); ++index)
        SyncJobFence(m_AsyncWrites->entries[index].fence);
    m_AsyncWrites->handles.FreeAll();
}

uint32_t GfxDevice::AllocateAsyncWriteHandle()
{
    return m_AsyncWrites->handles.AllocateHandle();
}

// One call stands for one batch: a batch that merged 3 draw calls adds 1 to the batches and 3 to
// the batched draw calls.
void GfxDevice::AddBatchingStats(int primitives, int vertices, int drawCalls)
{
    m_Stats.staticBatches += 1;
    m_Stats.staticBatchedDrawCalls += drawCalls;
    m_Stats.staticBatchedTriangles += primitives;
    m_Stats.staticBatchedVertices += vertices;
}

// Counts like AddBatchingStats, but into the dynamic batch counters, despite its more general
// name.
void GfxDevice::AddDrawStats(int primitives, int vertices, int drawCalls)
{
    m_Stats.dynamicBatches += 1;
    m_Stats.dynamicBatchedDrawCalls += drawCalls;
    m_Stats.dynamicBatchedTriangles += primitives;
    m_Stats.dynamicBatchedVertices += vertices;
}

void GfxDevice::AddSetPassCall()
{
    m_Stats.setPassCalls += 1;
}

void GfxDevice::ReleaseSharedMeshData(SharedMeshData* data)
{
    if (data != nullptr)
        data->Release(kMemVertexData);
}

void GfxDevice::ReleaseSharedTextureData(SharedTextureData* data)
{
    if (data != nullptr)
        data->Release(kMemTexture);
}

GPUSkinPoseBuffer* GfxDevice::CreateGPUSkinPoseBuffer()
{
    return nullptr;
}
void GfxDevice::DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer*) {}
void GfxDevice::UpdateSkinPoseBuffer(GPUSkinPoseBuffer*, const float*, int) {}
void GfxDevice::SkinOnGPU(const void*, const void*, GPUSkinPoseBuffer*, VertexBuffer*, int, int, uint32_t, uint32_t) {}
void GfxDevice::MarkActiveSurfacesResolved() {}
void GfxDevice::MarkSurfaceResolved(RenderSurfaceHandle) {}
void GfxDevice::ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle) {}

RenderSurfaceHandle GfxDevice::GetBackBufferColorSurface()
{
    return m_BackBufferColor;
}
RenderSurfaceHandle GfxDevice::GetBackBufferDepthSurface()
{
    return m_BackBufferDepth;
}
void GfxDevice::SetBackBufferColorSurface(RenderSurfaceHandle surface)
{
    m_BackBufferColor = surface;
}
void GfxDevice::SetBackBufferDepthSurface(RenderSurfaceHandle surface)
{
    m_BackBufferDepth = surface;
}

// Width and height are tested separately against one limit, which is itself allowed: with a limit
// of 4096, 4096 x 4096 passes and 4097 x 16 does not. The last two arguments have no influence.
bool GfxDevice::IsRenderTargetSizeSupported(int width, int height, int, int) const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return width <= caps.maxRenderTextureSize && height <= caps.maxRenderTextureSize;
}

// The atomic add gives threads that create textures at the same time different ids.
TextureID GfxDevice::CreateTextureID()
{
    return TextureID(AtomicAdd(&s_TextureIDCounter, 1));
}

void GfxDevice::FreeTextureID(TextureID) {}

// Ties a texture id to a native handle, widened to 64 bits, for GetNativeTextureID to find until
// the id is unregistered.
void GfxDevice::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture)
{
    GetTextureIdMap().Insert(texture, uint64_t(nativeTexture));
}

void GfxDevice::UnregisterNativeTexture(TextureID texture)
{
    GetTextureIdMap().Erase(texture);
}

SparseTextureInfo GfxDevice::CreateSparseTexture(TextureID, int, int, int, int, int)
{
    return SparseTextureInfo{1, 1};
}
void GfxDevice::UploadSparseTextureTile(TextureID, int, int, int, const uint8_t*, int, int) {}

void GfxDevice::PresentFrameForShell(int)
{
    PresentFrame();
}

bool GfxDevice::HandleInvalidState()
{
    return true;
}
void GfxDevice::ForwardedQueryHook() {}
// The defaults fit together: the fence is 0 and waiting on it returns at once.
uint32_t GfxDevice::InsertCPUFence()
{
    return 0;
}
uint32_t GfxDevice::GetNextCPUFence()
{
    return 0;
}
void GfxDevice::WaitOnCPUFence(uint32_t) {}
bool GfxDevice::AcquireThreadOwnership()
{
    return true;
}
void GfxDevice::ReleaseThreadOwnership() {}

// The immediate calls pass straight to the buffer without a null test, so they must not be made
// after ReleaseBaseResources has deleted it.
void GfxDevice::ImmediateShape(int shape, float x, float y, float z, float size)
{
    m_ImmediateMode->Shape(shape, x, y, z, size);
}
void GfxDevice::ImmediateVertex(float x, float y, float z)
{
    m_ImmediateMode->Vertex(x, y, z);
}
void GfxDevice::ImmediateNormal(float x, float y, float z)
{
    m_ImmediateMode->Normal(x, y, z);
}
void GfxDevice::ImmediateColor(float r, float g, float b, float a)
{
    m_ImmediateMode->Color(r, g, b, a);
}
void GfxDevice::ImmediateTexCoordAll(float x, float y, float z)
{
    m_ImmediateMode->TexCoordAll(x, y, z);
}
void GfxDevice::ImmediateTexCoord(int unit, float x, float y, float z)
{
    m_ImmediateMode->TexCoord(unit, x, y, z);
}
void GfxDevice::ImmediateBegin(int topology, const ChannelAssigns* channels)
{
    m_ImmediateMode->Begin(topology, channels);
}
void GfxDevice::ImmediateEnd()
{
    m_ImmediateMode->End();
}

void GfxDevice::SpareHookA(void*) {}
void GfxDevice::SpareHookB() {}

void GfxDevice::ResetFrameStats()
{
    m_Stats.Reset();
}
void GfxDevice::BeginFrameStats()
{
    m_Stats.BeginFrameStats();
}
void GfxDevice::EndFrameStats()
{
    m_Stats.EndFrameStats();
}
// Save and restore keep the counters of work done in between out of the statistics. There is one
// saved copy, so a second save replaces the first and pairs cannot be nested.
void GfxDevice::SaveFrameStats()
{
    m_SavedStats.CopyCountersFrom(m_Stats);
}
void GfxDevice::RestoreFrameStats()
{
    m_Stats.CopyCountersFrom(m_SavedStats);
}
void GfxDevice::SynchronizeStats() {}

void GfxDevice::SetGlobalDepthBias(float bias, float slopeBias)
{
    m_GlobalDepthBias = bias;
    m_GlobalSlopeDepthBias = slopeBias;
}

void GfxDevice::SetTextureName(TextureID, const char*) {}
void GfxDevice::SetRenderSurfaceName(RenderSurfaceHandle, const char*) {}
void GfxDevice::SetIndexBufferName(IndexBuffer*, const char*) {}
void GfxDevice::SetVertexBufferName(VertexBuffer*, const char*) {}
void GfxDevice::SetGpuProgramName(GpuProgram*, const char*) {}
int GfxDevice::GetCurrentTargetWidth() const
{
    return 0;
}
int GfxDevice::GetCurrentTargetHeight() const
{
    return 0;
}
void GfxDevice::SpareHookC() {}
void GfxDevice::SpareHookD() {}

// Converts a column-major projection in place, so it must be applied once per matrix. With an
// OpenGL depth range the matrix is left untouched, even if invertY is set. Otherwise invertY
// negates the y row, entries 1, 5, 9 and 13, and the depth is remapped: clip z = -w becomes 0 and
// z = w stays w.
void GfxDevice::CalculateDeviceProjectionMatrix(float m[16], bool usesOpenGLDepthRange, bool invertY) const
{
    if (usesOpenGLDepthRange)
        return;
    if (invertY)
    {
        m[1] = -m[1];
        m[5] = -m[5];
        m[9] = -m[9];
        m[13] = -m[13];
    }
    // Clip depth from [-1, 1] to [0, 1]: row 2 becomes (row 2 + row 3) / 2.
    for (int column = 0; column < 4; ++column)
        m[column * 4 + 2] = (m[column * 4 + 2] + m[column * 4 + 3]) * 0.5f;
}

int GfxDevice::GetDefaultHDRRenderTextureFormat()
{
    return 0;
}
int GfxDevice::GetDefaultRenderTextureFormat()
{
    return 2;
}
void* GfxDevice::GetNativeGfxDevice()
{
    return nullptr;
}
void* GfxDevice::GetNativeTexturePointer(TextureID)
{
    return nullptr;
}

// Returns the low 32 bits of the registered value, so the result identifies the texture when its
// native handle fits in them. An unregistered id gives 0.
uint32_t GfxDevice::GetNativeTextureID(TextureID texture)
{
    uint64_t value = 0;
    if (!GetTextureIdMap().Find(texture, &value))
        return 0;
    return uint32_t(value);
}

void GfxDevice::IssuePluginEvent(int eventId)
{
    IPluginRenderCallbacks* plugins = GetModuleInterface<IPluginRenderCallbacks>();
    if (plugins == nullptr)
        return;
    int count = plugins->GetRenderCallbackCount();
    for (int i = 0; i < count; ++i)
    {
        // Each callback is enclosed by its own pair of invalidations, because it may change device
        // state directly: the next callback and later rendering must not rely on values cached
        // before it.
        BeforePluginRender();
        plugins->CallRenderCallback(i, eventId);
        AfterPluginRender();
    }
}

uint32_t GfxDevice::CreateComputeBufferID()
{
    return uint32_t(AtomicAdd(&s_ComputeBufferIDCounter, 1));
}
void GfxDevice::FreeComputeBufferID(uint32_t) {}
void GfxDevice::SetComputeBufferData(uint32_t, const void*, size_t) {}
void GfxDevice::GetComputeBufferData(uint32_t, void*, size_t) {}
void GfxDevice::CopyComputeBufferCount(uint32_t, uint32_t, uint32_t) {}
void GfxDevice::SetRandomWriteTargetTexture(int, TextureID) {}
void GfxDevice::SetRandomWriteTargetBuffer(int, uint32_t) {}
void GfxDevice::ClearRandomWriteTargets() {}
ComputeProgramHandle* GfxDevice::CreateComputeProgram(const uint8_t*, size_t)
{
    return nullptr;
}
void GfxDevice::DestroyComputeProgram(ComputeProgramHandle**) {}
void GfxDevice::CreateComputeConstantBuffers(int, const uint32_t*, ConstantBufferHandle**) {}
void GfxDevice::DestroyComputeConstantBuffers(int, ConstantBufferHandle**) {}
void GfxDevice::CreateComputeBuffer(uint32_t, size_t, size_t, uint32_t) {}
void GfxDevice::DestroyComputeBuffer(uint32_t) {}
void GfxDevice::UpdateComputeConstantBuffers(int, ConstantBufferHandle**, uint32_t, const uint8_t*, const uint32_t*,
                                             const uint32_t*, const int*)
{
}
void GfxDevice::UpdateComputeResources(const void*, const void*, const void*, const void*) {}
void GfxDevice::BindComputeProgram(ComputeProgramHandle**) {}
void GfxDevice::DispatchComputeProgram(ComputeProgramHandle**, uint32_t, uint32_t, uint32_t) {}
void GfxDevice::DrawNullGeometry(int, int, int) {}
void GfxDevice::DrawNullGeometryIndirect(int, uint32_t, uint32_t) {}
void GfxDevice::SetStereoTarget(int) {}
bool GfxDevice::SpareQueryTrue()
{
    return true;
}
uint32_t GfxDevice::GetDeviceCacheKey()
{
    return 0;
}
uint64_t GfxDevice::SpareQueryZero()
{
    return 0;
}
bool GfxDevice::SpareStereoCommand(int)
{
    return false;
}

// Created on first use and kept until ReleaseDynamicVBO, after which an earlier reference is
// dangling and the next call creates a new object. CreateDynamicVBO must return an object, as the
// result is dereferenced untested.
DynamicVBO& GfxDevice::GetDynamicVBO()
{
    if (m_DynamicVBO == nullptr)
        m_DynamicVBO = CreateDynamicVBO();
    return *m_DynamicVBO;
}

void GfxDevice::ReleaseDynamicVBO()
{
    if (m_DynamicVBO != nullptr)
    {
        VANTU_DELETE(m_DynamicVBO, kMemGfxDevice);
        m_DynamicVBO = nullptr;
    }
}

// Puts a buffer at the front of a list, first taking it out of whichever list holds it, so linking
// again moves it. A buffer that is already first stays as it is.
void GfxDevice::LinkBuffer(GfxBuffer* sentinel, GfxBuffer* buffer)
{
    if (sentinel->m_ListNext == buffer)
        return;
    if (buffer->m_ListPrevLink != nullptr)
        UnlinkBuffer(buffer);
    buffer->m_ListNext = sentinel->m_ListNext;
    buffer->m_ListPrevLink = &sentinel->m_ListNext;
    // The old first node must learn its new predecessor before the sentinel's link is overwritten.
    // In an empty list that node is the sentinel itself, which closes the circle.
    sentinel->m_ListNext->m_ListPrevLink = &buffer->m_ListNext;
    sentinel->m_ListNext = buffer;
}

void GfxDevice::UnlinkBuffer(GfxBuffer* buffer)
{
    // A null back link marks a buffer that is in no list, so unlinking twice does nothing. Both
    // links are cleared at the end to keep that mark true.
    if (buffer->m_ListPrevLink == nullptr)
        return;
    *buffer->m_ListPrevLink = buffer->m_ListNext;
    buffer->m_ListNext->m_ListPrevLink = buffer->m_ListPrevLink;
    buffer->m_ListNext = nullptr;
    buffer->m_ListPrevLink = nullptr;
}

// Supplies a stream with the same two words for each vertex, which differ between index 0 and 1.
// Any other index, or a failed creation, returns the default-constructed source. The buffer is
// kept and refilled when a larger count is asked for.
VertexStreamSource GfxDevice::GetDefaultVertexStream(int index, uint32_t vertexCount)
{
    VertexStreamSource result;
    if (index < 0 || index > 1)
        return result;
    VertexBuffer*& buffer = m_DefaultStreams[index];
    if (buffer == nullptr)
    {
        buffer = CreateVertexBuffer();
        if (buffer == nullptr)
            return result;
    }
    // At least one vertex is provided, even for a count of zero.
    uint32_t n = vertexCount > 1 ? vertexCount : 1;
    if (buffer->m_Size < size_t(n) * 8)
    {
        // Eight bytes per vertex, rounded up in vertices: a count of 5 allocates 8 vertices, which
        // is 16 words or 64 bytes.
        uint32_t m = NextPowerOfTwo(n);
        dynamic_array<uint32_t> words(kMemTempAlloc);
        words.resize_uninitialized(size_t(m) * 2);
        uint32_t first = index == 1 ? 255u : 0u;
        uint32_t second = index == 1 ? 0x00FF0000u : 0xFFFFFFFFu;
        for (uint32_t i = 0; i < m; ++i)
        {
            words[i * 2] = first;
            words[i * 2 + 1] = second;
        }
        UpdateVertexBuffer(buffer, 0, 1, size_t(m) * 8, words.data(), 0);
    }
    result.buffer = buffer;
    result.stride = 8;
    return result;
}

// Writes one light's colour, position, spot direction and attenuation in view space. It reads the
// view matrix stored at this moment, so the view must be set first and the lights set up again
// when it changes. Indices outside 0 to 7 are ignored.
void GfxDevice::SetupVertexLightBuiltins(int index, const GfxVertexLight& light)
{
    if (index < 0 || index >= 8)
        return;
    const float* v = m_BuiltinParamValues.matrices[kShaderMatView];
    Vector4f* values = m_BuiltinParamValues.vectors;
    values[kShaderVecLightColor0 + index] = Vector4f(light.color[0], light.color[1], light.color[2], light.color[3]);
    // Applies the upper 3x3 part of the column-major view matrix and leaves out the translation,
    // which directions must not receive.
    auto rotate = [v](const float p[3], float out[3])
    {
        for (int row = 0; row < 3; ++row)
            out[row] = v[row] * p[0] + v[4 + row] * p[1] + v[8 + row] * p[2];
    };
    float rotated[3];
    if (light.type == 1)
    {
        rotate(light.position, rotated);
        // For type 1 the position field holds a direction. It is negated, and w = 0 marks it as a
        // direction; the other types add the view translation and get w = 1.
        values[kShaderVecLightPosition0 + index] = Vector4f(-rotated[0], -rotated[1], -rotated[2], 0.0f);
    }
    else
    {
        rotate(light.position, rotated);
        values[kShaderVecLightPosition0 + index] =
            Vector4f(rotated[0] + v[12], rotated[1] + v[13], rotated[2] + v[14], 1.0f);
    }
    float rangeSquared = light.range * light.range;
    if (light.spotAngle > 0.0f)
    {
        rotate(light.spotDirection, rotated);
        values[kShaderVecSpotDirection0 + index] = Vector4f(-rotated[0], -rotated[1], -rotated[2], 0.0f);
        // x is the cosine of half the spot angle, y the inverse of the distance to the cosine of a
        // quarter of it. For 60 degrees, x = cos 30 = 0.866 and cos 15 = 0.966, so y is about 10.
        // Thus (cosine - x) * y runs from 0 at the cone's edge to 1 at half that way in.
        float radians = light.spotAngle * 3.14159265358979f / 180.0f;
        float c = std::cos(radians * 0.5f);
        float e = std::cos(radians * 0.25f) - c;
        // With a very small angle both cosines round to 1 and e is 0; the factor 1 then avoids
        // dividing by zero.
        values[kShaderVecLightAtten0 + index] = Vector4f(c, e != 0.0f ? 1.0f / e : 1.0f, light.quadAtten, rangeSquared);
    }
    else
    {
        values[kShaderVecSpotDirection0 + index] = Vector4f(0.0f, 0.0f, 1.0f, 0.0f);
        // Without a cone, x = -1 and y = 1 keep (cosine - x) * y from going negative in any
        // direction.
        values[kShaderVecLightAtten0 + index] = Vector4f(-1.0f, 1.0f, light.quadAtten, rangeSquared);
    }
}

void GfxThreadableDevice::SetShadersMainThread(const void*, const Shadrel::PropertySheet*, const void*)
{
    ErrorString("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead");
}

void GfxThreadableDevice::NotifyDeviceCreated(bool) {}

void GfxThreadableDevice::UploadTexture2DStreamed(TextureID texture, int dimension, GfxStreamedData& data, int dataSize,
                                                  int width, int height, int format, int mipCount, uint32_t uploadFlags,
                                                  int usageMode, int colorSpace)
{
    // UploadTexture2D takes its pixels as one block, so the rest of the stream is gathered first;
    // the other arguments pass unchanged.
    UploadTexture2D(texture, dimension, data.GatherRest(), dataSize, width, height, format, mipCount, uploadFlags,
                    usageMode, colorSpace);
}

// Accepts each combine mode without looking at it.
bool GfxThreadableDevice::IsCombineModeSupported(uint32_t)
{
    return true;
}
