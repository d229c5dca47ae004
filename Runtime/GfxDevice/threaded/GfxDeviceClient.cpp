/*
 * Turns graphics calls either into commands that a render thread replays or into direct calls on
 * the real device. While m_Serialize is set, a call writes a command id and its payload into
 * m_CommandQueue; with it clear, the call goes to m_RealDevice, or is dropped if there is none.
 * The queue is the ring of m_RecordContexts[0] in threaded mode and the growable stream of
 * m_RecordContexts[1] while a display list is recorded. Callers hold proxy records whose real
 * object is filled in later by whichever thread runs the command, so a proxy's real pointer is
 * read on the forwarding paths alone. Calls that need an answer flush the stream and wait, which
 * is refused during a recording, and AcquireThreadOwnership lends the real device to the calling
 * thread for a while.
 */
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/FixedFunctionState.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MaterialPropertyBlock.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/threaded/GfxCommandRecords.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/ThreadedStreamIO.h"
#include "Runtime/Jobs/CommandStreamBuffer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/AtomicOps.h"

namespace
{
const float kIdentityMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Bytes of one stage description of a texture-combiner set.
const size_t kCombinerStageSize = sizeof(TextureCombinerDescription);
// This bounds the local arrays of real handles on the forwarding paths of the compute constant
// buffer methods. The serialized paths write one entry per handle into the stream and have no such
// limit.
const int kMaxComputeConstantBuffers = 16;

// out = a * b, column-major.
void MultiplyMatrix(const float* a, const float* b, float* out)
{
    // The product is built in a local array and copied at the end, so out may be the same array as
    // a or b.
    float result[16];
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
        {
            // Element column * 4 + row is row of a times column of b. For column 3 and row 0 this
            // adds a[0]*b[12] + a[4]*b[13] + a[8]*b[14] + a[12]*b[15] and stores the sum in
            // element 12.
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a[k * 4 + row] * b[column * 4 + k];
            result[column * 4 + row] = sum;
        }
    std::memcpy(out, result, sizeof(result));
}

// Gives the global property sheet that is handed over next to a pass's own sheet wherever property
// values are resolved. Resolution happens on the calling thread while the command is written, so a
// later change to the globals does not alter a value already in the stream.
const Shadrel::PropertySheet* Globals()
{
    return &GetShaderGlobalState().globalProperties;
}

// Swaps a proxy for the object it stands for; null stays null. The cast is unchecked, so the
// pointer must have come from this client. It belongs on forwarding paths: while commands are
// serialized, the render thread may not have filled in the real pointer yet.
template <class Proxy, class Real>
Real* RealOf(Real* proxy)
{
    return proxy != nullptr ? static_cast<Proxy*>(proxy)->real : nullptr;
}

// The same swap for render surfaces. The result is also null when the client record exists but has
// no real surface, which ApplyRealBackBuffers relies on to fall back to the back buffer.
RenderSurfaceHandle RealSurfaceOf(RenderSurfaceHandle surface)
{
    return surface != nullptr ? static_cast<ClientRenderSurface*>(surface)->realSurface : nullptr;
}

ClientRenderSurface* ClientSurface(RenderSurfaceHandle surface)
{
    return static_cast<ClientRenderSurface*>(surface);
}
}  // namespace

// Calls the real device if there is one and otherwise does nothing, without evaluating the
// arguments. A recording-only client has no real device and takes the silent path. The do-while
// wrapper makes the macro one statement, so it can stand as the unbraced branch of an if with an
// else.
#define FORWARD(call)                \
    do                               \
    {                                \
        if (m_RealDevice != nullptr) \
            m_RealDevice->call;      \
    } while (0)

// Sets up both record contexts, the matrix mirrors and the back buffer records. No real device
// exists yet after this: CreateRealDevice adds it, and a recording-only client goes without.
// m_Serialize starts equal to m_Threaded and changes later with ownership and recording.
GfxDeviceClient::GfxDeviceClient(bool threaded, bool noWorker) : m_Threaded(threaded), m_Serialize(threaded)
{
    // Registers a plain function pointer, which is why ForwardBillboardBatch is static and gets
    // the device as an argument.
    SetBillboardBatchForwarder(&GfxDeviceClient::ForwardBillboardBatch);
    if (threaded)
    {
        m_RecordContexts[0].stream->Create(kCommandStreamThreaded, kGfxCommandStreamSize);
        m_RecordContexts[0].stream->SetReleaseBeforeWait(true);
    }
    // The recording stream exists in both modes, so a client without a render thread can record
    // display lists too. It is growable because no thread drains it while the recording is open.
    m_RecordContexts[1].stream->Create(kCommandStreamGrowable, 0);
    m_CurrentContext = &m_RecordContexts[0];
    // Without a render thread the queue is null outside a recording. The property-recording
    // methods such as RecordSetColor test for that and return, and the draw path tests it before
    // it writes.
    m_CommandQueue = threaded ? m_RecordContexts[0].stream : nullptr;
    for (float* matrix : {m_WorldMatrix, m_ProjectionMatrix, m_WorldViewMatrix, m_ViewMatrix, m_DeviceProjectionMatrix,
                          m_ViewProjectionMatrix})
        std::memcpy(matrix, kIdentityMatrix, sizeof(kIdentityMatrix));
    // The worker also exists for a client without a render thread, since CreateRealDevice starts
    // the real device through it. With noWorker the pointer stays null, and the methods that need
    // an answer from the render thread return before they wait.
    if (!noWorker)
        m_DeviceWorker = VANTU_NEW(GfxDeviceWorker, kMemGfxThread, 4, m_RecordContexts[0].stream);
    m_BackBufferColor = MakeBackBufferSurface(true);
    m_BackBufferDepth = MakeBackBufferSurface(false);
}

// Makes a client record for one half of the back buffer. Its real surface is attached in
// CreateRealDevice, and width and height are not set here, so SetRenderTargets leaves back buffers
// out of its size comparison.
ClientRenderSurface* GfxDeviceClient::MakeBackBufferSurface(bool color)
{
    ClientRenderSurface* surface = VANTU_NEW(ClientRenderSurface, kMemGfxThread);
    surface->colorSurface = color;
    surface->backBuffer = true;
    surface->samples = 1;
    surface->dimension = 2;
    return surface;
}

// Starts the real device through the worker and copies the properties the client answers from its
// own fields. Returns false if there is no worker or the start fails; m_RealDevice is then still
// null, and CreateClientGfxDevice deletes the client.
bool GfxDeviceClient::CreateRealDevice(GfxRenderer kind, uint32_t flags)
{
    if (m_DeviceWorker == nullptr)
        return false;
    GfxThreadableDevice* real = m_DeviceWorker->Startup(kind, m_Threaded, flags);
    if (real == nullptr)
        return false;
    // This must be set before ownership is taken below, because AcquireThreadOwnership does
    // nothing and returns true while m_RealDevice is null.
    m_RealDevice = real;
    m_Renderer = real->GetRenderer();
    m_UsesOpenGLDepthRange = real->UsesOpenGLDepthRange();
    m_InvertProjectionY = real->m_InvertProjectionY;
    m_MaxBufferedFrames = real->GetMaxBufferedFrames();
    m_RendererFlagsWord = real->m_RendererFlagsWord;
    m_DeviceCacheKey = real->GetDeviceCacheKey();
    ClientSurface(m_BackBufferColor)->realSurface = real->GetBackBufferColorSurface();
    ClientSurface(m_BackBufferDepth)->realSurface = real->GetBackBufferDepthSurface();

    // The notification runs on the calling thread, so in threaded mode the render thread first
    // gives the device up and takes it back afterwards. Without a render thread both ownership
    // calls return at once.
    AcquireThreadOwnership();
    real->NotifyDeviceCreated(false);
    ReleaseThreadOwnership();
    return true;
}

// Tears down in an order that keeps each object alive for as long as the render thread can reach
// it. Resources are released while the stream still works, then the render thread is told to quit
// and waited for, then the worker goes, and the records that commands point to go last.
GfxDeviceClient::~GfxDeviceClient()
{
    ReleaseBaseResources();
    ReleaseDynamicVBO();
    if (m_Threaded && m_RealDevice != nullptr && m_DeviceWorker != nullptr)
    {
        // The quit command goes to the render thread's own stream even when
        // a recording was left open.
        CommandStreamBuffer& stream = *m_RecordContexts[0].stream;
        // The quit id is written into the ring directly, not through WriteCommand, which would use
        // m_CommandQueue and so possibly an open recording. The commands written before it run
        // first, because the stream is read in order.
        WriteGfxItem<uint32_t>(stream, kGfxCmd_Quit);
        stream.FlushWriteData();
        m_DeviceWorker->WaitForSignal();
    }
    m_VertexDeclCache.Clear();
    m_CommandQueue = nullptr;
    if (m_DeviceWorker != nullptr)
        VANTU_DELETE(m_DeviceWorker, kMemGfxThread);
    m_DeviceWorker = nullptr;
    m_RealDevice = nullptr;
    // Queued create and set commands carry raw pointers to these cached state records. They can be
    // deleted here because the render thread has quit and the worker is gone.
    for (auto& entry : m_RasterStateCache)
        VANTU_DELETE(entry.second, kMemGfxThread);
    for (auto& entry : m_StencilStateCache)
        VANTU_DELETE(entry.second, kMemGfxThread);
    for (auto& entry : m_DepthStateCache)
        VANTU_DELETE(entry.second, kMemGfxThread);
    for (auto& entry : m_BlendStateCache)
        VANTU_DELETE(entry.second, kMemGfxThread);
    VANTU_DELETE(ClientSurface(m_BackBufferColor), kMemGfxThread);
    VANTU_DELETE(ClientSurface(m_BackBufferDepth), kMemGfxThread);
    m_BackBufferColor = nullptr;
    m_BackBufferDepth = nullptr;
}

// Creates the device a caller asked for: the real one itself, a client that only records, or a
// client in front of a real device with or without a render thread. Returns null if the
// combination of flags is refused or the real device does not start.
GfxDevice* CreateClientGfxDevice(GfxRenderer kind, int flags)
{
    // This flag wins over the others: no client is made and the threading mode is left alone.
    if ((flags & kGfxCreateRealDeviceDirectly) != 0)
        return CreateRealGfxDevice(kind);
    const bool threaded = (flags & kGfxCreateRenderThread) != 0;
    const bool recordingOnly = (flags & kGfxCreateRecordingOnly) != 0;
    // Without a render thread nothing would ever read a threaded client's
    // stream: its first wait or a full ring would block for good.
    if (threaded && !recordingOnly && (flags & kGfxCreateNoRenderThread) != 0)
    {
        ErrorString("GfxDevice: a threaded device client needs its render thread");
        return nullptr;
    }
    PrintConsole("GfxDevice: creating device client; threaded=%i\n", threaded ? 1 : 0);
    // The mode is 1 for a threaded client and 2 for one without a render thread. It is set before
    // the client is constructed, and the failure path below puts it back to 0.
    SetGfxThreadingMode(threaded ? 1 : 2);
    GfxDeviceClient* client = VANTU_NEW(GfxDeviceClient, kMemGfxDevice, threaded, recordingOnly);
    if (recordingOnly)
    {
        // There is no real device to copy these values from, so a recording-only client gets fixed
        // ones. It is returned before CreateRealDevice, which would fail for want of a worker.
        client->m_Renderer = kGfxRendererNone;
        client->m_UsesOpenGLDepthRange = true;
        client->m_InvertProjectionY = false;
        client->m_MaxBufferedFrames = 1;
        return client;
    }
    // For this renderer the client is already the current device while CreateRealDevice runs. The
    // failure path must therefore undo it, or the global pointer would outlive the deleted client.
    if (kind == kGfxRendererOpenGLES30)
        SetGfxDevice(client);
    if (!client->CreateRealDevice(kind, (uint32_t)flags))
    {
        SetGfxThreadingMode(0);
        if (GetGfxDeviceInstance() == client)
            SetGfxDevice(nullptr);
        VANTU_DELETE(client, kMemGfxDevice);
        return nullptr;
    }
    return client;
}

// ---------------------------------------------------------------------------
// Writing commands

void GfxDeviceClient::WriteCommand(uint32_t command)
{
    // Writes the four-byte id that opens a command; the payload follows as separate writes, in the
    // order the reader takes them. The queue must not be null, which holds while m_Serialize is
    // set.
    WriteGfxItem<uint32_t>(*m_CommandQueue, command);
}

// Publishes everything written so far and blocks until the render thread signals. Callers put
// addresses of their own local variables in the payload, which is sound because this returns only
// after the command has run. It needs a worker and must not be reached during a recording, so
// callers check both first.
void GfxDeviceClient::SubmitAndWait()
{
    m_CommandQueue->FlushWriteData();
    m_DeviceWorker->WaitForSignal();
}

// Tells whether waiting can end. A recording goes to the growable stream, which the render thread
// does not read, so a command written there would not be answered and the wait would hang. In that
// case an error naming the operation is logged and false is returned.
bool GfxDeviceClient::CanWaitForRenderThread(const char* operation)
{
    if (m_RecordDepth == 0)
        return true;
    ErrorString(Format("%s cannot wait for the render thread while a display list is being recorded", operation));
    return false;
}

// The inverse of CanWaitForRenderThread, with the same logged error, for callers that leave early
// when it returns true.
bool GfxDeviceClient::RefuseWhileRecording(const char* operation)
{
    return !CanWaitForRenderThread(operation);
}

// Marks the current context so that EndRecording will not hand the list out; the list is still
// played once and then released. Callers need not check for a recording: outside one the mark
// lands on the render thread's own context, while EndRecording reads the mark of the recording
// context.
void GfxDeviceClient::FailRecording()
{
    m_CurrentContext->recordingFailed = true;
}

// Sends a block of bytes in one of three ways. With keep, only the pointer travels, and the memory
// must stay alive and unchanged until the render thread has read it. A block larger than half the
// ring is streamed in chunks, since it may not fit in one piece. Anything else is copied whole, as
// are blocks of any size during a recording, whose stream grows.
void GfxDeviceClient::WriteBufferData(const void* data, size_t size, bool keep)
{
    CommandStreamBuffer& stream = *m_CommandQueue;
    if (keep)
        WriteGfxPointer(stream, data);
    else if (size > stream.GetHalfCapacity() && m_RecordDepth == 0)
        stream.WriteStreamingData(data, (uint32_t)size, kGfxStreamingAlignment, kGfxStreamingChunkSize);
    else
    {
        // Publishes the command header before space is requested for the block, so the reader can
        // already work through what precedes it if the writer has to wait for room.
        stream.SubmitWriteData();
        WriteGfxBlock(stream, data, (uint32_t)size);
    }
    stream.SubmitWriteData();
}

// ---------------------------------------------------------------------------
// State

void GfxDeviceClient::InvalidateState()
{
    GfxDevice::InvalidateState();
    for (float* matrix : {m_WorldMatrix, m_ProjectionMatrix, m_WorldViewMatrix, m_ViewMatrix, m_DeviceProjectionMatrix,
                          m_ViewProjectionMatrix})
        std::memcpy(matrix, kIdentityMatrix, sizeof(kIdentityMatrix));
    // Bit 1 stands for a changed world matrix, bit 2 for the view and bit 4 for the projection, so
    // 7 marks all three. GetWorldViewMatrix then rebuilds its product on the next call.
    m_TransformDirty = 7;
    RecordOrForward(kGfxCmd_InvalidateState, [&](GfxThreadableDevice& real) { real.InvalidateState(); });
}

// The count is also kept here, so it can be read back without asking the render thread.
void GfxDeviceClient::SetMaxBufferedFrames(int count)
{
    m_MaxBufferedFrames = count;
    RecordOrForward(kGfxCmd_SetMaxBufferedFrames, int32_t(count),
                    [&](GfxThreadableDevice& real) { real.SetMaxBufferedFrames(count); });
}

// Clears the current targets. The tracked content state changes at once on the calling thread,
// while the clear itself may run later on the render thread; the state describes the frame as seen
// by the caller.
void GfxDeviceClient::Clear(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    if (m_TrackSurfaces)
    {
        // Bit 1 of the flags means colour. With clearFlags 1 each bound colour surface is marked
        // cleared and the depth surface keeps its state; with 7 both kinds are marked.
        if ((clearFlags & 1) != 0)
            for (int i = 0; i < m_ActiveColorCount && i < GfxRenderTargetSetup::kMaxColorTargets; ++i)
                if (m_ActiveColor[i] != nullptr)
                    ClientSurface(m_ActiveColor[i])->contentsState = kSurfaceContentsCleared;
        // Either of the bits 2 and 4 concerns the depth surface, hence the mask 6: clearFlags 4
        // alone is enough to mark it cleared.
        if ((clearFlags & 6) != 0 && m_ActiveDepth != nullptr)
            ClientSurface(m_ActiveDepth)->contentsState = kSurfaceContentsCleared;
    }
    if (m_Serialize)
    {
        GfxCmdClear record = {clearFlags, {color[0], color[1], color[2], color[3]}, depth, stencil};
        WriteCommand(kGfxCmd_Clear);
        WriteGfxItem(*m_CommandQueue, record);
        m_CommandQueue->SubmitWriteData();
    }
    else
        FORWARD(Clear(clearFlags, color, depth, stencil));
}

// SetProjectionMatrix reads this flag when it derives m_DeviceProjectionMatrix, so it has to be
// set before the projection it is meant for. Setting the value it already has sends no command.
void GfxDeviceClient::SetInvertProjectionMatrix(bool invert)
{
    if (m_InvertProjectionMatrix == invert)
        return;
    GfxDevice::SetInvertProjectionMatrix(invert);
    RecordOrForward(kGfxCmd_SetInvertProjectionMatrix, uint32_t(invert ? 1 : 0),
                    [&](GfxThreadableDevice& real) { real.SetInvertProjectionMatrix(invert); });
}

// Returns one shared record per distinct state description. The first keySize bytes of the
// description form the key; a hit returns the existing record and sends nothing. On a miss the
// record is cached and its address is sent, so the render thread can fill in realState later while
// the caller already uses the record. Records stay in the cache until the client is destroyed, and
// equal descriptions therefore compare equal by pointer.
template <class Record, class Descriptor, class RealState>
const Record* GfxDeviceClient::GetOrCreateState(std::map<StateKey, Record*, BytesLess>& cache,
                                                const Descriptor& descriptor, size_t keySize, uint32_t command,
                                                RealState (GfxDevice::*create)(const Descriptor&))
{
    // Starting from zeros gives the bytes beyond keySize one fixed value. With a depth state of 2
    // bytes, leftover stack bytes in the rest of the key would make equal states look different.
    StateKey key = {};
    std::memcpy(key.data(), &descriptor, keySize);
    auto found = cache.find(key);
    if (found != cache.end())
        return found->second;
    Record* record = VANTU_NEW(Record, kMemGfxThread);
    // The record keeps its own copy of the description, because the render thread creates the real
    // state from it after the caller's reference may be gone.
    std::memcpy(&record->sourceState, &descriptor, keySize);
    cache.emplace(key, record);
    if (m_Serialize)
    {
        WriteCommand(command);
        WriteGfxPointer(*m_CommandQueue, record);
        m_CommandQueue->SubmitWriteData();
    }
    else if (m_RealDevice != nullptr)
        record->realState = (m_RealDevice->*create)(record->sourceState);
    return record;
}

// The third argument is the number of bytes that tell two states apart, here 12. Two descriptions
// that differ only past that point would share a record, so a field added to the state needs this
// number raised.
const DeviceBlendState* GfxDeviceClient::CreateBlendState(const GfxBlendState& state)
{
    return GetOrCreateState<ClientDeviceBlendState>(m_BlendStateCache, state, 12, kGfxCmd_CreateBlendState,
                                                    &GfxDevice::CreateBlendState);
}
// A depth state is identified by its first 2 bytes; the rest of the key stays zero.
const DeviceDepthState* GfxDeviceClient::CreateDepthState(const GfxDepthState& state)
{
    return GetOrCreateState<ClientDeviceDepthState>(m_DepthStateCache, state, 2, kGfxCmd_CreateDepthState,
                                                    &GfxDevice::CreateDepthState);
}
const DeviceStencilState* GfxDeviceClient::CreateStencilState(const GfxStencilState& state)
{
    return GetOrCreateState<ClientDeviceStencilState>(m_StencilStateCache, state, 12, kGfxCmd_CreateStencilState,
                                                      &GfxDevice::CreateStencilState);
}
const DeviceRasterState* GfxDeviceClient::CreateRasterState(const GfxRasterState& state)
{
    return GetOrCreateState<ClientDeviceRasterState>(m_RasterStateCache, state, 12, kGfxCmd_CreateRasterState,
                                                     &GfxDevice::CreateRasterState);
}

// Writes a blend state whose alpha reference comes from a shader property. The current value is
// stored, and the recorder is told where in the stream it sits and which property it came from, so
// that the value can be replaced when a recorded list is played.
void GfxDeviceClient::RecordSetBlendState(const DeviceBlendState* state, int alphaRefProperty,
                                          const Shadrel::PropertySheet* sheet, const void*)
{
    if (m_CommandQueue == nullptr)
        return;
    CommandStreamBuffer& stream = *m_CommandQueue;
    WriteCommand(kGfxCmd_SetBlendState);
    WriteGfxPointer(stream, state);
    // Reserves the float in place instead of writing it with WriteGfxItem, because the recorder
    // needs the position of the value in the stream.
    uint8_t* target = (uint8_t*)stream.GetWriteDataPointer(4, 4);
    if (target == nullptr)
        return;
    // The position is a byte offset from the start of the stream's buffer, which still points at
    // the value when the bytes are held at another address.
    float alphaRef = m_CurrentContext->recorder.RecordFloat(sheet, Globals(), alphaRefProperty,
                                                            (uint32_t)(target - (uint8_t*)stream.GetBuffer()));
    std::memcpy(target, &alphaRef, 4);
}

// The stream gets the client's record, not its realState: the create command may still be queued
// ahead of this one, and realState is filled in only when it runs. The forwarding branch can read
// realState, since there the state was created on the spot. A null state is passed on as null.
void GfxDeviceClient::SetBlendState(const DeviceBlendState* state, float alphaRef)
{
    if (m_Serialize)
    {
        WriteCommand(kGfxCmd_SetBlendState);
        WriteGfxPointer(*m_CommandQueue, state);
        WriteGfxItem<float>(*m_CommandQueue, alphaRef);
    }
    else
        FORWARD(
            SetBlendState(state != nullptr ? ((const ClientDeviceBlendState*)state)->realState : nullptr, alphaRef));
}

void GfxDeviceClient::SetRasterState(const DeviceRasterState* state)
{
    if (m_Serialize)
    {
        WriteCommand(kGfxCmd_SetRasterState);
        WriteGfxPointer(*m_CommandQueue, state);
    }
    else
        FORWARD(SetRasterState(state != nullptr ? ((const ClientDeviceRasterState*)state)->realState : nullptr));
}

void GfxDeviceClient::SetDepthState(const DeviceDepthState* state)
{
    if (m_Serialize)
    {
        WriteCommand(kGfxCmd_SetDepthState);
        WriteGfxPointer(*m_CommandQueue, state);
    }
    else
        FORWARD(SetDepthState(state != nullptr ? ((const ClientDeviceDepthState*)state)->realState : nullptr));
}

void GfxDeviceClient::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    if (m_Serialize)
    {
        WriteCommand(kGfxCmd_SetStencilState);
        WriteGfxPointer(*m_CommandQueue, state);
        WriteGfxItem<int32_t>(*m_CommandQueue, stencilRef);
    }
    else
        FORWARD(SetStencilState(state != nullptr ? ((const ClientDeviceStencilState*)state)->realState : nullptr,
                                stencilRef));
}

// Nothing is sent to the device. The bits are kept in the current context as well, so a recording
// carries its own value; BeginRecording starts that value at 0.
void GfxDeviceClient::SetStencilRefBits(int bits)
{
    m_StencilRefBits = bits;
    m_CurrentContext->stencilRefBits = bits;
}

// Writes a command with one 32-bit value, or makes the call on the real device. The value is cast
// to unsigned, so a negative number travels as its bit pattern: -1 becomes 0xFFFFFFFF, and reading
// it back as a signed integer gives -1 again.
#define RECORD_OR_FORWARD_U32(command, value, call)                     \
    do                                                                  \
    {                                                                   \
        if (m_Serialize)                                                \
        {                                                               \
            WriteCommand(command);                                      \
            WriteGfxItem<uint32_t>(*m_CommandQueue, (uint32_t)(value)); \
        }                                                               \
        else                                                            \
            FORWARD(call);                                              \
    } while (0)

void GfxDeviceClient::SetSRGBWrite(bool enable)
{
    m_SRGBWrite = enable;
    RECORD_OR_FORWARD_U32(kGfxCmd_SetSRGBWrite, enable ? 1 : 0, SetSRGBWrite(enable));
}

void GfxDeviceClient::SetUserBackfaceMode(bool enable)
{
    m_UserBackfaceMode = enable;
    RECORD_OR_FORWARD_U32(kGfxCmd_SetUserBackfaceMode, enable ? 1 : 0, SetUserBackfaceMode(enable));
}

void GfxDeviceClient::SetForceCullMode(int cullMode)
{
    // The mode is remembered here as well as sent, so the client's copy is current even while the
    // command still waits in the stream.
    m_ForceCullMode = cullMode;
    RECORD_OR_FORWARD_U32(kGfxCmd_SetForceCullMode, cullMode, SetForceCullMode(cullMode));
}

void GfxDeviceClient::SetWireframe(bool wire)
{
    m_Wireframe = wire;
    RECORD_OR_FORWARD_U32(kGfxCmd_SetWireframe, wire ? 1 : 0, SetWireframe(wire));
}

void GfxDeviceClient::SetProjectionFlip(bool flip)
{
    RECORD_OR_FORWARD_U32(kGfxCmd_SetProjectionFlip, flip ? 1 : 0, SetProjectionFlip(flip));
}

void GfxDeviceClient::SetWorldMatrix(const float matrix[16])
{
    std::memcpy(m_WorldMatrix, matrix, sizeof(m_WorldMatrix));
    // Only the flag is raised here; the product with the view matrix is left to
    // GetWorldViewMatrix. A run of objects that set their world matrix without asking for the
    // product costs no multiplication.
    m_TransformDirty |= 1;
    if (m_Serialize)
    {
        // An object's placement leaves the last row alone: a quarter of the
        // matrix need not travel.
        if (IsGfxAffineMatrix(matrix))
            WriteGfxAffineMatrixCommand(*m_CommandQueue, matrix);
        else
            WriteGfxMatrixCommand(*m_CommandQueue, kGfxCmd_SetWorldMatrix, matrix);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->SetWorldMatrix(matrix);
}

// Sets the view and resets the mirrored world matrix to identity, so a caller must set the world
// matrix after the view, not before it. Both bits are marked dirty for that reason: 3 is world
// plus view.
void GfxDeviceClient::SetViewMatrix(const float matrix[16])
{
    std::memcpy(m_ViewMatrix, matrix, sizeof(m_ViewMatrix));
    std::memcpy(m_WorldMatrix, kIdentityMatrix, sizeof(m_WorldMatrix));
    // The product uses the device projection as it stands now. SetProjectionMatrix does not redo
    // it, so a projection must be set before the view that goes with it.
    MultiplyMatrix(m_DeviceProjectionMatrix, m_ViewMatrix, m_ViewProjectionMatrix);
    m_TransformDirty |= 3;
    RecordOrForward(kGfxCmd_SetViewMatrix, *(const GfxCmdMatrix*)matrix,
                    [&](GfxThreadableDevice& real) { real.SetViewMatrix(matrix); });
}

// Keeps two mirrors: the matrix as given, and the one converted to the device's depth range and
// vertical direction. The command carries the matrix as given, and the receiving device does its
// own conversion; sending the converted one would apply it twice.
void GfxDeviceClient::SetProjectionMatrix(const float matrix[16])
{
    std::memcpy(m_ProjectionMatrix, matrix, sizeof(m_ProjectionMatrix));
    std::memcpy(m_DeviceProjectionMatrix, matrix, sizeof(m_DeviceProjectionMatrix));
    // The real device does the conversion if there is one, since its rules may differ from those
    // of the base class. A recording-only client uses its own implementation.
    const GfxDevice* converter = m_RealDevice != nullptr ? (const GfxDevice*)m_RealDevice : this;
    converter->CalculateDeviceProjectionMatrix(m_DeviceProjectionMatrix, m_UsesOpenGLDepthRange,
                                               m_InvertProjectionMatrix);
    m_TransformDirty |= 4;
    RecordOrForward(kGfxCmd_SetProjectionMatrix, *(const GfxCmdMatrix*)matrix,
                    [&](GfxThreadableDevice& real) { real.SetProjectionMatrix(matrix); });
}

// Builds view times world on demand and keeps it until either matrix changes. The method is const
// and still updates the cached product and the dirty flags. The returned pointer refers to the
// cache, so its contents change with a later call after a new matrix.
const float* GfxDeviceClient::GetWorldViewMatrix() const
{
    if ((m_TransformDirty & 3) != 0)
    {
        MultiplyMatrix(m_ViewMatrix, m_WorldMatrix, m_WorldViewMatrix);
        // Clears the world and view bits and leaves the projection bit alone: flags of 7 become 4.
        m_TransformDirty &= ~3;
    }
    return m_WorldViewMatrix;
}

void GfxDeviceClient::SetLODFade(float fade)
{
    GfxDevice::SetLODFade(fade);
    RecordOrForward(kGfxCmd_SetLODFade, float(fade), [&](GfxThreadableDevice& real) { real.SetLODFade(fade); });
}

void GfxDeviceClient::SetLightmapST(const float scaleOffset[4])
{
    RecordOrForward(kGfxCmd_SetLightmapST, *(const GfxCmdVector*)scaleOffset,
                    [&](GfxThreadableDevice& real) { real.SetLightmapST(scaleOffset); });
}

// The three switches travel as one zero-initialised record, so the bytes between them have a fixed
// value in the stream.
void GfxDeviceClient::SetLightingFlags(bool lighting, bool separateSpecular, bool colorMaterial)
{
    if (m_Serialize)
    {
        GfxCmdLightingFlags record = {};
        record.lighting = lighting;
        record.separateSpecular = separateSpecular;
        record.colorMaterial = colorMaterial ? 1 : 0;
        WriteCommand(kGfxCmd_SetLightingFlags);
        WriteGfxItem(*m_CommandQueue, record);
    }
    else
        FORWARD(SetLightingFlags(lighting, separateSpecular, colorMaterial));
}

// Writes the five material values together with a patch position for each of them. The space is
// reserved first, because the positions must be known while the values are looked up. If the
// reservation fails, nothing is registered with the recorder.
void GfxDeviceClient::RecordSetMaterial(int ambientProperty, int diffuseProperty, int specularProperty,
                                        int emissionProperty, int shininessProperty,
                                        const Shadrel::PropertySheet* sheet, const void*)
{
    if (m_CommandQueue == nullptr)
        return;
    CommandStreamBuffer& stream = *m_CommandQueue;
    WriteCommand(kGfxCmd_SetMaterial);
    uint8_t* target = (uint8_t*)stream.GetWriteDataPointer(sizeof(GfxCmdMaterial), 4);
    if (target == nullptr)
        return;
    const uint32_t offset = (uint32_t)(target - (uint8_t*)stream.GetBuffer());
    GfxPatchRecorder& recorder = m_CurrentContext->recorder;
    // The order must match the layout of the record. Each vector takes 16 bytes, so ambient lies
    // at offset 0, diffuse at 16, specular at 32 and emission at 48; shininess follows at 64.
    const int vectors[4] = {ambientProperty, diffuseProperty, specularProperty, emissionProperty};
    GfxCmdMaterial record;
    for (int i = 0; i < 4; ++i)
    {
        Vector4f value = recorder.RecordVector(sheet, Globals(), vectors[i], offset + 16 * i);
        std::memcpy(&record.ambient[0] + 4 * i, &value, 16);
    }
    record.shininess = recorder.RecordFloat(sheet, Globals(), shininessProperty, offset + 64);
    std::memcpy(target, &record, sizeof(record));
}

// The values are copied into the record, so the caller's arrays may go away as soon as this
// returns.
void GfxDeviceClient::SetMaterial(const float ambient[4], const float diffuse[4], const float specular[4],
                                  const float emission[4], float shininess)
{
    if (m_Serialize)
    {
        GfxCmdMaterial record;
        std::memcpy(record.ambient, ambient, 16);
        std::memcpy(record.diffuse, diffuse, 16);
        std::memcpy(record.specular, specular, 16);
        std::memcpy(record.emissive, emission, 16);
        record.shininess = shininess;
        WriteCommand(kGfxCmd_SetMaterial);
        WriteGfxItem(*m_CommandQueue, record);
    }
    else
        FORWARD(SetMaterial(ambient, diffuse, specular, emission, shininess));
}

// The colour counterpart of RecordSetBlendState: 16 bytes are reserved, the current value is
// stored there and its position goes to the recorder. Without a queue, which means no render
// thread and no recording, it does nothing.
void GfxDeviceClient::RecordSetColor(int colorProperty, const Shadrel::PropertySheet* sheet, const void*)
{
    if (m_CommandQueue == nullptr)
        return;
    CommandStreamBuffer& stream = *m_CommandQueue;
    WriteCommand(kGfxCmd_SetColor);
    uint8_t* target = (uint8_t*)stream.GetWriteDataPointer(16, 4);
    if (target == nullptr)
        return;
    Vector4f value = m_CurrentContext->recorder.RecordVector(sheet, Globals(), colorProperty,
                                                             (uint32_t)(target - (uint8_t*)stream.GetBuffer()));
    std::memcpy(target, &value, 16);
}

void GfxDeviceClient::SetColor(const float color[4])
{
    RecordOrForward(kGfxCmd_SetColor, *(const GfxCmdVector*)color,
                    [&](GfxThreadableDevice& real) { real.SetColor(color); });
}

// Writes fog settings whose colour, start, end and density come from properties; the mode is fixed
// when recorded. Each of the four gets its own patch position, and m_FogParams mirrors the values
// as they are now.
void GfxDeviceClient::RecordEnableFog(int fogMode, int startProperty, int endProperty, int densityProperty,
                                      int colorProperty, const Shadrel::PropertySheet* sheet, const void*)
{
    if (m_CommandQueue == nullptr)
        return;
    CommandStreamBuffer& stream = *m_CommandQueue;
    WriteCommand(kGfxCmd_EnableFog);
    uint8_t* target = (uint8_t*)stream.GetWriteDataPointer(sizeof(GfxFogParams), 4);
    if (target == nullptr)
        return;
    const uint32_t offset = (uint32_t)(target - (uint8_t*)stream.GetBuffer());
    // Remembers where the latest fog record lies in the stream, so that the context can find it
    // again. EnableFog stores the same position during a recording, and DisableFog replaces it
    // with a marker.
    m_CurrentContext->fogPosition = (int32_t)offset;
    GfxPatchRecorder& recorder = m_CurrentContext->recorder;
    GfxFogParams fog;
    fog.mode = fogMode;
    // The offsets follow the layout of GfxFogParams: mode takes the first 4 bytes, colour starts
    // at 4, start at 20, end at 24 and density at 28, which makes 32 bytes. A changed field order
    // would need these numbers changed too, or patches would hit the wrong field.
    Vector4f color = recorder.RecordVector(sheet, Globals(), colorProperty, offset + 4);
    std::memcpy(fog.color, &color, 16);
    fog.start = recorder.RecordFloat(sheet, Globals(), startProperty, offset + 20);
    fog.end = recorder.RecordFloat(sheet, Globals(), endProperty, offset + 24);
    fog.density = recorder.RecordFloat(sheet, Globals(), densityProperty, offset + 28);
    std::memcpy(target, &fog, sizeof(fog));
    m_FogParams = fog;
}

void GfxDeviceClient::EnableFog(const GfxFogParams& fog)
{
    m_FogParams = fog;
    if (m_Serialize)
    {
        WriteCommand(kGfxCmd_EnableFog);
        uint8_t* target = (uint8_t*)m_CommandQueue->GetWriteDataPointer(sizeof(GfxFogParams), 4);
        if (target == nullptr)
            return;
        std::memcpy(target, &fog, sizeof(fog));
        // The position matters to a recorded list alone. The check keeps ordinary drawing from
        // touching the context's value.
        if (m_RecordDepth > 0)
            m_CurrentContext->fogPosition = (int32_t)(target - (uint8_t*)m_CommandQueue->GetBuffer());
    }
    else
        FORWARD(EnableFog(fog));
}

void GfxDeviceClient::DisableFog()
{
    m_FogParams.mode = 0;
    // A stream position cannot be negative, so -2 is free to mean that the latest fog command of
    // the recording turned fog off.
    if (m_RecordDepth > 0)
        m_CurrentContext->fogPosition = -2;
    RecordOrForward(kGfxCmd_DisableFog, [&](GfxThreadableDevice& real) { real.DisableFog(); });
}

void GfxDeviceClient::SetViewport(const int rect[4])
{
    std::memcpy(m_Viewport, rect, sizeof(m_Viewport));
    RecordOrForward(kGfxCmd_SetViewport, *(const GfxCmdRect*)rect,
                    [&](GfxThreadableDevice& real) { real.SetViewport(rect); });
}

// Setting a rectangle also enables the scissor in the mirror; DisableScissor clears that flag and
// leaves the rectangle in place.
void GfxDeviceClient::SetScissorRect(const int rect[4])
{
    std::memcpy(m_Scissor, rect, sizeof(m_Scissor));
    m_ScissorEnabled = 1;
    RecordOrForward(kGfxCmd_SetScissorRect, *(const GfxCmdRect*)rect,
                    [&](GfxThreadableDevice& real) { real.SetScissorRect(rect); });
}

void GfxDeviceClient::DisableScissor()
{
    m_ScissorEnabled = 0;
    RecordOrForward(kGfxCmd_DisableScissor, [&](GfxThreadableDevice& real) { real.DisableScissor(); });
}

// ---------------------------------------------------------------------------
// Textures, programs and lights

TextureCombinersHandle* GfxDeviceClient::CreateTextureCombiners(int count,
                                                                const TextureCombinerDescription* descriptions,
                                                                const Shadrel::PropertySheet* sheet,
                                                                bool usesVertexLighting, bool usesSeparateSpecular)
{
    // Refuses a count that is negative or beyond the texture units of the hardware, before
    // anything is allocated. Zero is allowed: the record then has no stage array.
    if (count < 0 || count > GetGraphicsCaps().maxTexUnits)
        return nullptr;
    ClientTextureCombiners* record = VANTU_NEW(ClientTextureCombiners, kMemGfxThread);
    record->count = count;
    if (count > 0)
    {
        // The descriptions are copied because they are needed again at each SetTextureCombiners
        // call, long after the caller's array may be gone. The copy belongs to the record and is
        // freed with it.
        record->stages =
            (TextureCombinerDescription*)VANTU_MALLOC_ALIGNED(kMemGfxThread, kCombinerStageSize * count, 16);
        std::memcpy(record->stages, descriptions, kCombinerStageSize * count);
    }
    if (m_Serialize)
    {
        // A list that creates an object cannot be kept, because each further play would run the
        // creation again on the same record.
        FailRecording();
        WriteCommand(kGfxCmd_CreateTextureCombiners);
        WriteGfxPointer(*m_CommandQueue, record);
        // Packs the count into the low 32 bits and the two flags into bytes 4 and 5. Two stages
        // with vertex lighting and without separate specular give 0x0000000100000002; with both
        // flags the word is 0x0000010100000002.
        const uint64_t word = (uint32_t)count | (uint64_t)(usesVertexLighting ? 1 : 0) << 32 |
                              (uint64_t)(usesSeparateSpecular ? 1 : 0) << 40;
        // A packed pair of 32-bit words: written without 8-byte alignment.
        void* target = m_CommandQueue->GetWriteDataPointer(8, 4);
        if (target != nullptr)
            std::memcpy(target, &word, 8);
    }
    else if (m_RealDevice != nullptr)
        record->realCombiners =
            m_RealDevice->CreateTextureCombiners(count, descriptions, sheet, usesVertexLighting, usesSeparateSpecular);
    return (TextureCombinersHandle*)record;
}

// Takes the handle from the caller and sets it to null. When serializing, the record itself is
// left to the render thread, because commands already in the stream may still point to it; when
// forwarding, the real combiners, the stage copy and the record are freed here in that order.
void GfxDeviceClient::DeleteTextureCombiners(TextureCombinersHandle** combiners)
{
    ClientTextureCombiners* record = (ClientTextureCombiners*)*combiners;
    if (record == nullptr)
        return;
    if (m_Serialize)
    {
        WriteCommand(kGfxCmd_DeleteTextureCombiners);
        WriteGfxPointer(*m_CommandQueue, record);
    }
    else
    {
        if (m_RealDevice != nullptr && record->realCombiners != nullptr)
            m_RealDevice->DeleteTextureCombiners(&record->realCombiners);
        if (record->stages != nullptr)
            VANTU_FREE(kMemGfxThread, record->stages);
        VANTU_DELETE(record, kMemGfxThread);
    }
    *combiners = nullptr;
}

void GfxDeviceClient::SetTextureCombiners(TextureCombinersHandle* combiners, const Shadrel::PropertySheet* sheet,
                                          const void* passParameters)
{
    ClientTextureCombiners* record = (ClientTextureCombiners*)combiners;
    if (record == nullptr)
        return;
    if (!m_Serialize)
    {
        FORWARD(SetTextureCombiners(record->realCombiners, sheet, passParameters));
        return;
    }
    // The stage bindings, scale-and-offset vectors and colours follow at
    // 16-byte alignment, resolved here from the sheets the pass draws with:
    // the render thread sees neither.
    const Shadrel::PropertySheet* globals =
        passParameters != nullptr ? &static_cast<const ShaderGlobalState*>(passParameters)->globalProperties
                                  : Globals();
    WriteCommand(kGfxCmd_SetTextureCombiners);
    WriteGfxPointer(*m_CommandQueue, record);
    // One block is 16 bytes per stage, and three such blocks are reserved in a row. Two stages
    // give a block of 32 bytes and a reservation of 96. With no stages, only the id and the record
    // pointer are sent.
    const uint32_t blockSize = 16u * (uint32_t)record->count;
    if (blockSize != 0)
    {
        uint8_t* target = (uint8_t*)m_CommandQueue->GetWriteDataPointer(blockSize * 3, 16);
        if (target != nullptr)
        {
            const bool recording = m_RecordDepth > 0;
            bool missing = false;
            // The recorder is passed only during a recording, where the positions of the values
            // are needed for patching. If the resolver reports something missing, the recorded
            // values could not be renewed properly on a later play, so the list is marked as not
            // to be kept.
            ResolveTextureCombinerStages(record->stages, record->count, sheet, globals, target,
                                         recording ? &m_CurrentContext->recorder : nullptr,
                                         (uint32_t)(target - (uint8_t*)m_CommandQueue->GetBuffer()), &missing);
            if (recording && missing)
                FailRecording();
        }
    }
    m_CommandQueue->SubmitWriteData();
}

void GfxDeviceClient::SetTexture(ShaderType shaderType, int unit, int samplerUnit, TextureID texture, int dimension,
                                 float mipBias)
{
    if (m_Serialize)
    {
        GfxCmdSetTexture record = {};
        record.shaderType = shaderType;
        record.unit = unit;
        record.samplerUnit = samplerUnit;
        record.textureID = texture;
        record.dimension = (uint32_t)dimension;
        record.mipBias = mipBias;
        WriteCommand(kGfxCmd_SetTexture);
        WriteGfxItem(*m_CommandQueue, record);
    }
    else
        FORWARD(SetTexture(shaderType, unit, samplerUnit, texture, dimension, mipBias));
}

// This tests m_Threaded as well as m_Serialize, so with a render thread the command goes into the
// stream even while the calling thread owns the device. SetTexture, by contrast, forwards directly
// in that situation.
void GfxDeviceClient::SetTextureParams(TextureID texture, int dimension, int filterMode, int wrapMode, int anisoLevel,
                                       bool hasMipMaps, int colorSpace)
{
    if (m_Threaded || m_Serialize)
    {
        GfxCmdTextureParams record = {};
        record.textureID = texture;
        record.dimension = (uint32_t)dimension;
        record.filter = (uint32_t)filterMode;
        record.wrap = (uint32_t)wrapMode;
        record.anisoLevel = anisoLevel;
        record.hasMipMap = hasMipMaps;
        record.colorSpace = (uint32_t)colorSpace;
        WriteCommand(kGfxCmd_SetTextureParams);
        WriteGfxItem(*m_CommandQueue, record);
        m_CommandQueue->SubmitWriteData();
    }
    else
        FORWARD(SetTextureParams(texture, dimension, filterMode, wrapMode, anisoLevel, hasMipMaps, colorSpace));
}

void GfxDeviceClient::SetMaterialProperties(const MaterialPropertyBlock& block)
{
    if (!m_Serialize)
    {
        FORWARD(SetMaterialProperties(block));
        return;
    }
    // The block is flat: its headers and values are copied into the stream,
    // and the render thread views them there.
    const uint64_t payload = 12 + sizeof(MaterialPropertyBlock::Property) * (uint64_t)block.GetPropertyCount() +
                             sizeof(float) * (uint64_t)block.GetValueCount();
    // The 12 bytes in the sum are the id and the two counts. A ring cannot take a payload above
    // half its capacity, so the call is refused with an error before anything is written; a
    // recording's growable stream has no such limit. The sum is made in 64 bits so that large
    // counts cannot wrap below the limit.
    if (payload > m_CommandQueue->GetHalfCapacity() && m_CommandQueue->GetMode() == kCommandStreamThreaded)
    {
        ErrorString(Format("SetMaterialProperties with %d properties does not fit the command stream",
                           (int)block.GetPropertyCount()));
        return;
    }
    // The counts come first because the reader needs them to know the sizes of the two blocks that
    // follow.
    const int32_t counts[2] = {(int32_t)block.GetPropertyCount(), (int32_t)block.GetValueCount()};
    WriteCommand(kGfxCmd_SetMaterialProperties);
    WriteGfxItem(*m_CommandQueue, counts);
    WriteGfxBlock(*m_CommandQueue, block.GetPropertiesBegin(),
                  (uint32_t)(sizeof(MaterialPropertyBlock::Property) * block.GetPropertyCount()));
    WriteGfxBlock(*m_CommandQueue, block.GetValuesBegin(), (uint32_t)(sizeof(float) * block.GetValueCount()));
    m_CommandQueue->SubmitWriteData();
}

// Creates the program on the render thread and waits for it, so the caller gets a finished program
// and a filled output. Without a render thread it asks the real device, or the base class if there
// is none.
GpuProgram* GfxDeviceClient::CreateGpuProgram(const std::string& programText, CreateGpuProgramOutput& output)
{
    if (!m_Threaded || m_DeviceWorker == nullptr)
        return m_RealDevice != nullptr ? m_RealDevice->CreateGpuProgram(programText, output)
                                       : GfxDevice::CreateGpuProgram(programText, output);
    // Always the render thread's own stream, also while a list is recorded:
    // the program must exist before the list can use it.
    CommandStreamBuffer& stream = *m_RecordContexts[0].stream;
    // The render thread stores the new program into this local variable through its address. It is
    // volatile and read after a barrier, so that the value returned is the one written during the
    // wait and not the initial null. The text and the output are also passed by address, which the
    // wait below keeps valid.
    GpuProgram* volatile result = nullptr;
    GfxCmdCreateGpuProgram record = {(uint64_t)(uintptr_t)programText.c_str(), (uint64_t)(uintptr_t)&output,
                                     (uint64_t)(uintptr_t)&result};
    WriteGfxItem<uint32_t>(stream, kGfxCmd_CreateGpuProgram);
    WriteGfxItem(stream, record);
    stream.FlushWriteData();
    m_DeviceWorker->WaitForSignal();
    MemoryBarrier();
    return result;
}

void GfxDeviceClient::DestroyGpuProgram(GpuProgram* program)
{
    if (program == nullptr)
        return;
    if (!m_Threaded || m_DeviceWorker == nullptr)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->DestroyGpuProgram(program);
        else
            GfxDevice::DestroyGpuProgram(program);
        return;
    }
    // Commands already in the stream may still use the program: it goes
    // away on the render thread after them, never under its feet.
    CommandStreamBuffer& stream = *m_RecordContexts[0].stream;
    WriteGfxItem<uint32_t>(stream, kGfxCmd_DestroyGpuProgram);
    WriteGfxPointer(stream, program);
    stream.SubmitWriteData();
}

// Binds one program per shader stage and sends the parameter values with them. The two untyped
// arguments are arrays with an entry per stage; either may be null, as may any entry. Values are
// resolved here from the pass's sheet and the globals, so the render thread receives plain bytes
// and needs no sheet.
void GfxDeviceClient::SetShadersMainThread(const void* passPrograms, const Shadrel::PropertySheet* sheet,
                                           const void* passParameters)
{
    GpuProgram* const* programs = (GpuProgram* const*)passPrograms;
    GpuProgramParameters* const* parameters = (GpuProgramParameters* const*)passParameters;
    DisplayListContext& context = *m_CurrentContext;
    // The stage flags are rebuilt from nothing on each call, so a stage left without a program now
    // counts as inactive in IsShaderActive.
    std::memset(context.shaderStages, 0, sizeof(context.shaderStages));
    GpuProgram* stagePrograms[kShaderTypeCount] = {};
    GpuProgramParameters* stageParameters[kShaderTypeCount] = {};
    int32_t sizes[kShaderTypeCount] = {};
    for (int i = 0; i < kShaderTypeCount; ++i)
    {
        if (programs == nullptr || programs[i] == nullptr)
            continue;
        stagePrograms[i] = programs[i];
        GpuProgramParameters* params = parameters != nullptr ? parameters[i] : nullptr;
        if (params != nullptr)
        {
            // The size of the value block is read right after this, so parameters that are not
            // ready are prepared first; a stale size would reserve the wrong amount of stream.
            if (params->m_Status != GpuProgramParameters::kStatusReady)
                params->MakeReady();
            sizes[i] = params->m_ValuesSize;
        }
        stageParameters[i] = params;
        const int kind = programs[i]->m_ProgramKind;
        // A program marks its stage as active only if its kind matches the slot it sits in. The
        // case below handles kind 6, which activates stages 1 and 2 together, whichever slot it
        // was found in.
        if (kind == i)
            context.shaderStages[i] = 1;
        if (kind == 6)
            context.shaderStages[1] = context.shaderStages[2] = 1;
    }
    context.shadersSet = true;

    if (m_Serialize)
    {
        struct
        {
            uint64_t programs[6];
            uint64_t parameters[6];
            int32_t sizes[6];
        } record;
        for (int i = 0; i < 6; ++i)
        {
            record.programs[i] = (uint64_t)(uintptr_t)stagePrograms[i];
            record.parameters[i] = (uint64_t)(uintptr_t)stageParameters[i];
            record.sizes[i] = sizes[i];
        }
        // Six program addresses and six parameter addresses of 8 bytes and six sizes of 4 make 120
        // bytes without padding. The record is copied raw, so the reader depends on exactly this
        // layout.
        static_assert(sizeof(record) == 120);
        WriteCommand(kGfxCmd_SetShaders);
        WriteGfxItem(*m_CommandQueue, record);
        for (int i = 0; i < kShaderTypeCount; ++i)
        {
            if (sizes[i] <= 0)
                continue;
            // Each block is rounded up to a multiple of 4, so the stream stays aligned for the
            // next item: 10 bytes take 12. The record carries the unrounded size, and the reader
            // has to apply the same rounding to find the next block.
            const uint32_t padded = ((uint32_t)sizes[i] + 3) & ~3u;
            uint8_t* block = (uint8_t*)m_CommandQueue->GetWriteDataPointer(padded, 4);
            if (block == nullptr)
                return;
            // Clears the rounding bytes and any part of the block that no parameter writes, which
            // would otherwise hold old stream contents.
            std::memset(block, 0, padded);
            GfxPatchRecorder blockPatches;
            bool missing = false;
            stageParameters[i]->WriteParameterValues(sheet, Globals(), block,
                                                     m_RecordDepth > 0 ? &blockPatches : nullptr, &missing);
            if (m_RecordDepth > 0)
            {
                // The patches collected for a block are relative to its start, so they are moved
                // by the block's own position in the stream. A value at byte 16 of a block that
                // begins at 400 is patched at 416.
                context.patches.AddFrom(blockPatches, (uint64_t)(block - (uint8_t*)m_CommandQueue->GetBuffer()));
                if (missing)
                    FailRecording();
            }
        }
        return;
    }
    if (m_RealDevice == nullptr)
        return;
    uint8_t* blocks[kShaderTypeCount] = {};
    for (int i = 0; i < kShaderTypeCount; ++i)
    {
        if (sizes[i] <= 0)
            continue;
        // The forwarding path needs the same value blocks but has no stream to build them in, so
        // they live in temporary memory. They are freed right after SetShadersThreadable, which
        // must be done with them when it returns.
        blocks[i] = (uint8_t*)VANTU_MALLOC_ALIGNED(kMemTempAlloc, (size_t)sizes[i], 16);
        std::memset(blocks[i], 0, (size_t)sizes[i]);
        stageParameters[i]->WriteParameterValues(sheet, Globals(), blocks[i], nullptr, nullptr);
    }
    const GpuProgramParameters* constParameters[kShaderTypeCount];
    for (int i = 0; i < kShaderTypeCount; ++i)
        constParameters[i] = stageParameters[i];
    m_RealDevice->SetShadersThreadable(stagePrograms, constParameters, blocks);
    for (uint8_t* block : blocks)
        if (block != nullptr)
            VANTU_FREE(kMemTempAlloc, block);
}

// Answers from the flags of the current context, so the result reflects the shaders set last by
// the caller, even if the render thread has not reached them yet. A stage outside the valid range
// counts as inactive.
bool GfxDeviceClient::IsShaderActive(ShaderType shaderType) const
{
    return shaderType >= 0 && shaderType < kShaderTypeCount && m_CurrentContext->shaderStages[shaderType] != 0;
}

void GfxDeviceClient::SetRecordedShaderStages(const uint8_t stages[6])
{
    std::memcpy(m_CurrentContext->shaderStages, stages, 6);
}

void GfxDeviceClient::DestroySubProgram(Shadrel::SubProgram* subProgram)
{
    if (m_Serialize)
    {
        // A kept list would destroy the same sub-program again on each play, so a recording that
        // contains this command is not kept.
        FailRecording();
        WriteCommand(kGfxCmd_DestroySubProgram);
        WriteGfxPointer(*m_CommandQueue, subProgram);
    }
    else
        FORWARD(DestroySubProgram(subProgram));
}

void GfxDeviceClient::CreateConstantBuffer(int nameId, int size)
{
    if (m_Serialize)
    {
        WriteCommand(kGfxCmd_CreateConstantBuffer);
        WriteGfxItem<int32_t>(*m_CommandQueue, nameId);
        WriteGfxItem<int32_t>(*m_CommandQueue, size);
    }
    else
        FORWARD(CreateConstantBuffer(nameId, size));
}

// Resets the lights from firstLight upwards: 5 resets 5, 6 and 7, and 8 or more resets none here.
// A negative value is treated as 0 for this loop, while the command carries the number unchanged.
void GfxDeviceClient::DisableLights(int firstLight)
{
    for (int i = firstLight < 0 ? 0 : firstLight; i < 8; ++i)
        SetupVertexLightBuiltins(i, GfxVertexLight());
    RecordOrForward(kGfxCmd_DisableLights, int32_t(firstLight),
                    [&](GfxThreadableDevice& real) { real.DisableLights(firstLight); });
}

// Only the indices 0 to 7 exist; any other is ignored without an error. The light's shader values
// are set up on the calling thread before the command is written, because that is where parameter
// values are resolved.
void GfxDeviceClient::SetLight(int index, const GfxVertexLight& light)
{
    if (index < 0 || index > 7)
        return;
    SetupVertexLightBuiltins(index, light);
    if (m_Serialize)
    {
        GfxCmdLight record = {};
        record.light = light;
        WriteCommand(kGfxCmd_SetLight);
        WriteGfxItem<int32_t>(*m_CommandQueue, index);
        WriteGfxItem(*m_CommandQueue, record);
    }
    else
        FORWARD(SetLight(index, light));
}

void GfxDeviceClient::SetAmbient(const float color[4])
{
    RecordOrForward(kGfxCmd_SetAmbient, *(const GfxCmdVector*)color,
                    [&](GfxThreadableDevice& real) { real.SetAmbient(color); });
}

// ---------------------------------------------------------------------------
// Buffers, declarations and draws

namespace
{
template <class Proxy>
Proxy* NewBufferProxy()
{
    return VANTU_NEW(Proxy, kMemGfxThread);
}

// Gives the caller memory to fill, which RecordStagedWrite later copies into the stream. Offset 0
// with size 0 means the whole buffer, with the size taken from the latest update. Staging left
// over from an unfinished write is dropped first. The result is null if the size is still 0, and
// the memory is not initialised.
template <class Proxy>
void* BeginStagedWrite(Proxy* proxy, size_t offset, size_t size)
{
    if (offset == 0 && size == 0)
        size = proxy->updateSize;
    if (proxy->staging != nullptr)
        VANTU_FREE(kMemGfxThread, proxy->staging);
    proxy->staging = size != 0 ? (uint8_t*)VANTU_MALLOC_ALIGNED(kMemGfxThread, size, 32) : nullptr;
    proxy->stagingOffset = offset;
    proxy->stagingSize = size;
    return proxy->staging;
}

// Also resets the offset and size, so a second call does nothing and an End without a Begin finds
// zero bytes to send.
template <class Proxy>
void FreeStaging(Proxy* proxy)
{
    if (proxy->staging != nullptr)
        VANTU_FREE(kMemGfxThread, proxy->staging);
    proxy->staging = nullptr;
    proxy->stagingOffset = 0;
    proxy->stagingSize = 0;
}
}  // namespace

// The proxy is returned at once, and its real buffer is filled in when the create command runs.
// The caller may already use the proxy in further commands, since they are read after the create
// command. Linking it here is undone by RecordBufferDelete.
IndexBuffer* GfxDeviceClient::CreateIndexBuffer()
{
    ThreadedIndexBuffer* proxy = NewBufferProxy<ThreadedIndexBuffer>();
    LinkIndexBuffer(proxy);
    if (m_Serialize)
    {
        WriteCommand(kGfxCmd_CreateIndexBuffer);
        WriteGfxPointer(*m_CommandQueue, proxy);
        m_CommandQueue->SubmitWriteData();
    }
    else if (m_RealDevice != nullptr)
        proxy->real = m_RealDevice->CreateIndexBuffer();
    return proxy;
}

VertexBuffer* GfxDeviceClient::CreateVertexBuffer()
{
    ThreadedVertexBuffer* proxy = NewBufferProxy<ThreadedVertexBuffer>();
    LinkVertexBuffer(proxy);
    if (m_Serialize)
    {
        WriteCommand(kGfxCmd_CreateVertexBuffer);
        WriteGfxPointer(*m_CommandQueue, proxy);
        m_CommandQueue->SubmitWriteData();
    }
    else if (m_RealDevice != nullptr)
        proxy->real = m_RealDevice->CreateVertexBuffer();
    return proxy;
}

// Writes an update command and returns true, or returns false to tell the caller to forward the
// call itself. The proxy's usage, mode and size are refreshed in both cases, because
// BeginStagedWrite takes the size of a whole-buffer write from here.
template <class Proxy>
bool GfxDeviceClient::RecordBufferUpdate(uint32_t command, Proxy* proxy, int usage, int mode, size_t size,
                                         const void* data, uint32_t flags)
{
    proxy->updateUsage = (uint32_t)usage;
    proxy->updateMode = (uint32_t)mode;
    proxy->updateSize = size;
    if (!m_Serialize)
        return false;
    GfxCmdBufferUpdate record = {(uint64_t)(uintptr_t)proxy, (uint32_t)usage, (uint32_t)mode, size, flags,
                                 data != nullptr ? 1u : 0u};
    WriteCommand(command);
    WriteGfxItem(*m_CommandQueue, record);
    // Bit 1 of the flags asks for the data to be passed by pointer instead of copied, so the
    // caller must keep it alive. Null data is legal: the record then says that no bytes follow,
    // and the size still describes the buffer.
    if (data != nullptr)
        WriteBufferData(data, size, (flags & 1) != 0);
    return true;
}

// Sends the filled part of the staging memory and frees it. The count is limited to what was
// allocated, so a caller that reports too much cannot make the copy read past the end. With zero
// bytes no command is written, but the staging memory is still freed.
template <class Proxy>
bool GfxDeviceClient::RecordStagedWrite(uint32_t command, Proxy* proxy, size_t bytesWritten)
{
    if (!m_Serialize)
        return false;
    if (bytesWritten > proxy->stagingSize)
        bytesWritten = proxy->stagingSize;
    if (bytesWritten != 0)
    {
        WriteCommand(command);
        WriteGfxItem(*m_CommandQueue,
                     GfxCmdBufferRange{(uint64_t)(uintptr_t)proxy, proxy->stagingOffset, bytesWritten});
        // The bytes must go into the stream and not by pointer, hence the false: the staging
        // memory is freed directly after this.
        WriteBufferData(proxy->staging, bytesWritten, false);
    }
    FreeStaging(proxy);
    return true;
}

// The unlinking and the release of staging memory happen here in both modes. When this returns
// false, the caller is left with deleting the real buffer and then the proxy; when it returns
// true, the proxy belongs to the render thread and must not be touched again.
template <class Proxy>
bool GfxDeviceClient::RecordBufferDelete(uint32_t command, Proxy* proxy)
{
    UnlinkBuffer(proxy);
    FreeStaging(proxy);
    if (!m_Serialize)
        return false;
    // The render thread deletes the real buffer, then the proxy.
    WriteCommand(command);
    WriteGfxPointer(*m_CommandQueue, proxy);
    m_CommandQueue->SubmitWriteData();
    return true;
}

void GfxDeviceClient::UpdateIndexBuffer(IndexBuffer* buffer, int usage, int mode, size_t size, const void* data,
                                        uint32_t flags)
{
    ThreadedIndexBuffer* proxy = static_cast<ThreadedIndexBuffer*>(buffer);
    if (!RecordBufferUpdate(kGfxCmd_UpdateIndexBuffer, proxy, usage, mode, size, data, flags))
        FORWARD(UpdateIndexBuffer(proxy->real, usage, mode, size, data, flags));
}

void GfxDeviceClient::UpdateVertexBuffer(VertexBuffer* buffer, int usage, int mode, size_t size, const void* data,
                                         uint32_t flags)
{
    ThreadedVertexBuffer* proxy = static_cast<ThreadedVertexBuffer*>(buffer);
    if (!RecordBufferUpdate(kGfxCmd_UpdateVertexBuffer, proxy, usage, mode, size, data, flags))
        FORWARD(UpdateVertexBuffer(proxy->real, usage, mode, size, data, flags));
}

// While serializing, the caller writes into staging memory; otherwise it gets the real buffer's
// own memory, or null without a device. The mode must not change before the matching End call,
// because End decides by the same flag whether there is staging memory to send or a real write to
// finish.
void* GfxDeviceClient::BeginIndexBufferWrite(IndexBuffer* buffer, size_t offset, size_t size)
{
    ThreadedIndexBuffer* proxy = static_cast<ThreadedIndexBuffer*>(buffer);
    if (m_Serialize)
        return BeginStagedWrite(proxy, offset, size);
    return m_RealDevice != nullptr ? m_RealDevice->BeginIndexBufferWrite(proxy->real, offset, size) : nullptr;
}

void* GfxDeviceClient::BeginVertexBufferWrite(VertexBuffer* buffer, size_t offset, size_t size)
{
    ThreadedVertexBuffer* proxy = static_cast<ThreadedVertexBuffer*>(buffer);
    if (m_Serialize)
        return BeginStagedWrite(proxy, offset, size);
    return m_RealDevice != nullptr ? m_RealDevice->BeginVertexBufferWrite(proxy->real, offset, size) : nullptr;
}

void GfxDeviceClient::EndIndexBufferWrite(IndexBuffer* buffer, size_t bytesWritten)
{
    ThreadedIndexBuffer* proxy = static_cast<ThreadedIndexBuffer*>(buffer);
    if (!RecordStagedWrite(kGfxCmd_WriteIndexBufferRange, proxy, bytesWritten))
        FORWARD(EndIndexBufferWrite(proxy->real, bytesWritten));
}

void GfxDeviceClient::EndVertexBufferWrite(VertexBuffer* buffer, size_t bytesWritten)
{
    ThreadedVertexBuffer* proxy = static_cast<ThreadedVertexBuffer*>(buffer);
    if (!RecordStagedWrite(kGfxCmd_WriteVertexBufferRange, proxy, bytesWritten))
        FORWARD(EndVertexBufferWrite(proxy->real, bytesWritten));
}

void GfxDeviceClient::DeleteIndexBuffer(IndexBuffer* buffer)
{
    ThreadedIndexBuffer* proxy = static_cast<ThreadedIndexBuffer*>(buffer);
    if (proxy == nullptr || RecordBufferDelete(kGfxCmd_DeleteIndexBuffer, proxy))
        return;
    if (m_RealDevice != nullptr && proxy->real != nullptr)
        m_RealDevice->DeleteIndexBuffer(proxy->real);
    VANTU_DELETE(proxy, kMemGfxThread);
}

void GfxDeviceClient::DeleteVertexBuffer(VertexBuffer* buffer)
{
    ThreadedVertexBuffer* proxy = static_cast<ThreadedVertexBuffer*>(buffer);
    if (proxy == nullptr || RecordBufferDelete(kGfxCmd_DeleteVertexBuffer, proxy))
        return;
    if (m_RealDevice != nullptr && proxy->real != nullptr)
        m_RealDevice->DeleteVertexBuffer(proxy->real);
    VANTU_DELETE(proxy, kMemGfxThread);
}

VertexDeclaration* GfxDeviceClient::GetVertexDeclaration(const void* channelLayout)
{
    ThreadedVertexDeclaration* proxy =
        static_cast<ThreadedVertexDeclaration*>(m_VertexDeclCache.GetVertexDeclaration(channelLayout));
    // The cache hands out the same proxy for the same layout, and the created flag makes sure that
    // the real declaration is requested once. Later calls return the proxy without writing
    // anything.
    if (proxy == nullptr || proxy->created)
        return proxy;
    if (m_Threaded && m_CommandQueue != nullptr)
    {
        WriteCommand(kGfxCmd_GetVertexDeclaration);
        WriteGfxPointer(*m_CommandQueue, proxy);
        // The layout is copied into the stream, so the caller's memory need not outlive the call.
        WriteGfxBlock(*m_CommandQueue, channelLayout, VertexDeclarationKey::kSize);
        m_CommandQueue->SubmitWriteData();
    }
    else if (m_RealDevice != nullptr)
        proxy->real = m_RealDevice->GetVertexDeclaration(channelLayout);
    proxy->created = true;
    return proxy;
}

// Nearly every draw has one stream and one range, and a run of draws mostly
// shares its buffers, declaration, channels and range: the draw's fields are
// compared with the last such draw's, and only the groups that differ are
// stored, behind an id that names them. The render thread keeps the rest from
// the draw before (both sides start from all zeros), so this record goes only
// into the ring, whose reader sees every one of them in order; a recording
// holds whole draws.
//
// Callers often fill the channels just before the draw: a read wider than
// the stores that filled it waits for all of them to leave the store queue,
// behind the ring's own stores. So the channels are read in the pieces their
// constructor stores, each kept in a register (not gathered into a wider
// read).
void GfxDeviceClient::WriteOneStreamDraw(IndexBuffer* indexBuffer, const VertexStreamSource& source,
                                         const DrawBuffersRange& range, VertexDeclaration* vertexDecl,
                                         const ChannelAssigns& channels)
{
    // Nine 32-bit words of channels and three 64-bit words of range are what the comparison
    // covers. If either type grew, a change in the new part would go unnoticed and the render
    // thread would draw with old values.
    static_assert(sizeof(ChannelAssigns) == 36 && sizeof(DrawBuffersRange) == 24, "a draw's groups are whole fields");
    const LastOneStreamDraw& last = m_LastOneStreamDraw;
    const uint8_t* channelBytes = (const uint8_t*)&channels;
    const uint8_t* rangeBytes = (const uint8_t*)&range;
    // The channels in the pieces their own constructor stores them in.
    const uint64_t diff = ((uint64_t)(uintptr_t)indexBuffer ^ last.indexBuffer) |
                          ((uint64_t)(uintptr_t)vertexDecl ^ last.vertexDecl) |
                          (GfxInRegister(GfxWordAt(channelBytes)) ^ GfxWordAt(last.channels)) |
                          (GfxInRegister(GfxWordAt(channelBytes + 8)) ^ GfxWordAt(last.channels + 2)) |
                          (GfxInRegister(GfxFieldAt(channelBytes + 16)) ^ last.channels[4]) |
                          (GfxInRegister(GfxFieldAt(channelBytes + 20)) ^ last.channels[5]) |
                          (GfxInRegister(GfxWordAt(channelBytes + 24)) ^ GfxWordAt(last.channels + 6)) |
                          (GfxInRegister(GfxFieldAt(channelBytes + 32)) ^ last.channels[8]) |
                          ((uint64_t)(uintptr_t)source.buffer ^ last.streamBuffer) | (source.stride ^ last.stride) |
                          (GfxWordAt(rangeBytes) ^ last.range[0]) | (GfxWordAt(rangeBytes + 8) ^ last.range[1]) |
                          (GfxWordAt(rangeBytes + 16) ^ last.range[2]);
    // The differences of all fields are merged by XOR and OR, so the result is zero only if every
    // field equals the last draw's. One test then replaces a branch per field. Any set bit sends
    // the draw to the slower method, which finds out which groups changed.
    if (diff != 0) [[unlikely]]
    {
        WriteChangedOneStreamDraw(indexBuffer, source, range, vertexDecl, channels);
        return;
    }
    // The same draw again: its id alone.
    CommandStreamBuffer& queue = *m_CommandQueue;
    // The quick reservation succeeds if the id fits the space already known to be free. Otherwise
    // WriteGfxItem makes the ordinary reservation; the bytes written are the same.
    void* target = queue.TryGetWriteDataPointer(4, 4);
    if (target != nullptr) [[likely]]
        queue.StoreWord32(target, kGfxCmd_DrawOneStream);
    else
        WriteGfxItem<uint32_t>(queue, kGfxCmd_DrawOneStream);
    PublishDrawsInBatches(queue);
}

// Works out which of the five groups changed, brings the mirror up to date and writes the id
// followed by the changed groups. The mirror must end up equal to what the reader will hold after
// this command, since later draws send only what differs from it.
void GfxDeviceClient::WriteChangedOneStreamDraw(IndexBuffer* indexBuffer, const VertexStreamSource& source,
                                                const DrawBuffersRange& range, VertexDeclaration* vertexDecl,
                                                const ChannelAssigns& channels)
{
    CommandStreamBuffer& queue = *m_CommandQueue;
    LastOneStreamDraw& last = m_LastOneStreamDraw;
    const uint8_t* channelBytes = (const uint8_t*)&channels;
    const uint8_t* rangeBytes = (const uint8_t*)&range;
    uint32_t c[9];
    uint32_t channelDiff = 0;
    for (int i = 0; i < 9; ++i)
    {
        c[i] = GfxFieldAt(channelBytes + 4 * i);
        // Differences in any of the nine words gather in one value, because the channels are sent
        // as a whole group even if a single word changed.
        channelDiff |= c[i] ^ last.channels[i];
    }
    const uint64_t w0 = GfxInRegister((uint64_t)(uintptr_t)indexBuffer);
    const uint64_t w1 = GfxInRegister((uint64_t)(uintptr_t)vertexDecl);
    const uint64_t w7 = GfxInRegister((uint64_t)(uintptr_t)source.buffer);
    const uint64_t r0 = GfxInRegister(GfxWordAt(rangeBytes));
    const uint64_t r1 = GfxInRegister(GfxWordAt(rangeBytes + 8));
    const uint64_t r2 = GfxInRegister(GfxWordAt(rangeBytes + 16));
    const uint32_t changed =
        (w0 != last.indexBuffer ? kGfxDrawChangedIndexBuffer : 0u) |
        (w1 != last.vertexDecl ? kGfxDrawChangedDeclaration : 0u) | (channelDiff != 0 ? kGfxDrawChangedChannels : 0u) |
        (w7 != last.streamBuffer || source.stride != last.stride ? kGfxDrawChangedStream : 0u) |
        (((r0 ^ last.range[0]) | (r1 ^ last.range[1]) | (r2 ^ last.range[2])) != 0 ? kGfxDrawChangedRange : 0u);
    last.indexBuffer = w0;
    last.vertexDecl = w1;
    // Kept in the pieces the comparison reads them in.
    const uint64_t channelWords[3] = {GfxWordOf(c[0], c[1]), GfxWordOf(c[2], c[3]), GfxWordOf(c[6], c[7])};
    std::memcpy(last.channels, &channelWords[0], 8);
    std::memcpy(last.channels + 2, &channelWords[1], 8);
    last.channels[4] = c[4];
    last.channels[5] = c[5];
    std::memcpy(last.channels + 6, &channelWords[2], 8);
    last.channels[8] = c[8];
    last.streamBuffer = w7;
    last.stride = source.stride;
    last.range[0] = r0;
    last.range[1] = r1;
    last.range[2] = r2;
    // The change bits are merged into the id itself, so the reader learns from the id alone which
    // groups follow and how long the command is.
    const uint32_t id = kGfxCmd_DrawOneStream | changed;
    // Counts in 8-byte words: index buffer 1, declaration 1, channels 5 (36 bytes filled up to
    // 40), stream 2 and range 3. A draw with a new index buffer and range takes 8 * (1 + 3) = 32
    // bytes, and one where everything changed takes 96.
    const uint32_t payload =
        8 * (((changed & kGfxDrawChangedIndexBuffer) != 0) + ((changed & kGfxDrawChangedDeclaration) != 0) +
             5 * ((changed & kGfxDrawChangedChannels) != 0) + 2 * ((changed & kGfxDrawChangedStream) != 0) +
             3 * ((changed & kGfxDrawChangedRange) != 0));
    // The id, the gap to the words' 8-byte boundary and the words are
    // reserved at once where they fit the current limit: on the bytes their
    // reservations one by one would take.
    const uint32_t idStart = (queue.GetWriteOffset() + 3) & ~3u;
    // This is the id plus the gap up to the next 8-byte boundary, so it is 4 or 8. With the id at
    // offset 100 the words start at 104 and head is 4; with the id at 104 they start at 112 and
    // head is 8.
    const uint32_t head = ((idStart + 4 + 7) & ~7u) - idStart;
    uint8_t* target = (uint8_t*)queue.TryGetWriteDataPointer(head + payload, 4);
    if (target != nullptr)
    {
        // When there is a gap, the id and a zero are stored as one 8-byte word, which also gives
        // the gap a fixed value. Without a gap a wider store would run into the first payload
        // word.
        if (head > 4)
            queue.StoreWords(target, {GfxWordOf(id, 0)});
        else
            queue.StoreWord32(target, id);
        target += head;
    }
    else
    {
        // If the combined reservation does not fit, the id and the payload are reserved
        // separately. The alignment of 8 puts the payload where head would have put it.
        WriteGfxItem<uint32_t>(queue, id);
        target = (uint8_t*)queue.GetWriteDataPointer(payload, 8);
        if (target == nullptr)
            return;
    }
    // The groups follow in a fixed order: index buffer, declaration, channels, stream, range. The
    // target moves on only past groups that are present, and a reader has to walk them in the same
    // order using the bits of the id.
    if ((changed & kGfxDrawChangedIndexBuffer) != 0)
    {
        queue.StoreWords(target, {w0});
        target += 8;
    }
    if ((changed & kGfxDrawChangedDeclaration) != 0)
    {
        queue.StoreWords(target, {w1});
        target += 8;
    }
    if ((changed & kGfxDrawChangedChannels) != 0)
    {
        queue.StoreWords(target, {GfxWordOf(c[0], c[1]), GfxWordOf(c[2], c[3]), GfxWordOf(c[4], c[5]),
                                  GfxWordOf(c[6], c[7]), GfxWordOf(c[8], 0)});
        target += 40;
    }
    if ((changed & kGfxDrawChangedStream) != 0)
    {
        queue.StoreWords(target, {w7, GfxWordOf(source.stride, 0)});
        target += 16;
    }
    if ((changed & kGfxDrawChangedRange) != 0)
        queue.StoreWords(target, {r0, r1, r2});
    PublishDrawsInBatches(queue);
}

void GfxDeviceClient::DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                                  const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* vertexDecl,
                                  const ChannelAssigns& channels)
{
    // The common draw first, past everything the others need.
    if (streamCount == 1 && rangeCount == 1 && m_Threaded && m_CommandQueue != nullptr &&
        m_CommandQueue->GetMode() == kCommandStreamThreaded) [[likely]]
    {
        // The ring is the current queue only outside a recording, so the shortened record does not
        // end up in a list, where the reader would lack the draw before it.
        WriteOneStreamDraw(indexBuffer, streams[0], ranges[0], vertexDecl, channels);
        return;
    }
    DrawOtherBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, vertexDecl, channels);
}

// Handles the draws that are not shortened: several streams or ranges, draws inside a recording,
// and clients without a render thread. In the stream such a draw is the id, a fixed record, the
// streams and then the ranges.
void GfxDeviceClient::DrawOtherBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                                       const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* vertexDecl,
                                       const ChannelAssigns& channels)
{
    if (streamCount < 0 || rangeCount < 0)
        return;
    if (m_Threaded && m_CommandQueue != nullptr)
    {
        // The final 16 bytes leave room for the id and the alignment gap. With 2 streams and 3
        // ranges the sum is 64 + 32 + 72 + 16 = 184 bytes. A draw beyond half the ring is refused
        // with an error before its id is written, so the stream stays readable.
        const uint64_t payload = sizeof(GfxCmdDrawBuffers) + 16ull * streamCount + 24ull * rangeCount + 16;
        if (payload > m_CommandQueue->GetHalfCapacity() && m_CommandQueue->GetMode() == kCommandStreamThreaded)
        {
            ErrorString(Format("DrawBuffers with %d streams and %d ranges does not fit the command stream", streamCount,
                               rangeCount));
            return;
        }
        CommandStreamBuffer& queue = *m_CommandQueue;
        const uint64_t indexAddress = (uint64_t)(uintptr_t)indexBuffer;
        const uint64_t declarationAddress = (uint64_t)(uintptr_t)vertexDecl;
        const int32_t counts[2] = {streamCount, rangeCount};
        const uint32_t zero = 0;
        // Filled in place, field by field: a record put together on the
        // stack and copied whole is read back before its stores are done.
        auto fillRecord = [&](uint8_t* record)
        {
            queue.CopyToWrite(record + offsetof(GfxCmdDrawBuffers, indexBuffer), &indexAddress, 8);
            // The eight bytes cover the stream count and the range count together, which lie next
            // to each other in the record.
            queue.CopyToWrite(record + offsetof(GfxCmdDrawBuffers, streamCount), counts, 8);
            queue.CopyToWrite(record + offsetof(GfxCmdDrawBuffers, vertexDecl), &declarationAddress, 8);
            queue.CopyToWrite(record + offsetof(GfxCmdDrawBuffers, channels), &channels, sizeof(channels));
            // The padding is written as zero, so that no old stream contents remain inside the
            // record.
            queue.CopyToWrite(record + offsetof(GfxCmdDrawBuffers, pad), &zero, 4);
        };
        auto fillStream = [&](uint8_t* target, const VertexStreamSource& source)
        {
            const uint64_t address = (uint64_t)(uintptr_t)source.buffer;
            const int32_t stride = (int32_t)source.stride;
            queue.CopyToWrite(target + offsetof(GfxCmdStream, buffer), &address, 8);
            queue.CopyToWrite(target + offsetof(GfxCmdStream, stride), &stride, 4);
            queue.CopyToWrite(target + offsetof(GfxCmdStream, pad), &zero, 4);
        };
        static_assert(sizeof(DrawBuffersRange) == 24 && sizeof(GfxCmdStream) == 16, "ranges and streams follow packed");
        // The id, the record's alignment gap, the streams and the ranges are
        // reserved at once where they fit the current limit: on the bytes
        // their reservations one by one would take.
        const uint32_t idStart = (queue.GetWriteOffset() + 3) & ~3u;
        const uint32_t head = ((idStart + 4 + 7) & ~7u) - idStart;
        const uint64_t drawBytes = head + sizeof(GfxCmdDrawBuffers) + sizeof(GfxCmdStream) * (uint64_t)streamCount +
                                   sizeof(DrawBuffersRange) * (uint64_t)rangeCount;
        // A total that does not fit in 32 bits would be cut short by the cast, so such a draw
        // skips the combined reservation and takes the item-by-item path.
        uint8_t* target =
            drawBytes <= UINT32_MAX ? (uint8_t*)queue.TryGetWriteDataPointer((uint32_t)drawBytes, 4) : nullptr;
        if (target != nullptr && streamCount == 1 && rangeCount == 1)
        {
            // Nearly every draw has one stream and one range: its bytes
            // after the id are thirteen words, stored as they are made.
            static_assert(
                offsetof(GfxCmdDrawBuffers, streamCount) == 8 && offsetof(GfxCmdDrawBuffers, rangeCount) == 12 &&
                    offsetof(GfxCmdDrawBuffers, vertexDecl) == 16 && offsetof(GfxCmdDrawBuffers, channels) == 24 &&
                    sizeof(ChannelAssigns) == 36 && offsetof(GfxCmdDrawBuffers, pad) == 60,
                "a draw's record is eight words");
            const uint8_t* channelBytes = (const uint8_t*)&channels;
            const uint8_t* rangeBytes = (const uint8_t*)ranges;
            uint32_t channelTail;
            std::memcpy(&channelTail, channelBytes + 32, 4);
            // Eight words make the fixed record, two the stream and three the range, 104 bytes in
            // all. The second word holds both counts, each 1. Words 4 to 8 hold the 36 bytes of
            // channels, with the last one sharing its word with the zero padding.
            const uint64_t words[13] = {indexAddress,
                                        GfxWordOf(1, 1),
                                        declarationAddress,
                                        GfxWordAt(channelBytes),
                                        GfxWordAt(channelBytes + 8),
                                        GfxWordAt(channelBytes + 16),
                                        GfxWordAt(channelBytes + 24),
                                        GfxWordOf(channelTail, 0),
                                        (uint64_t)(uintptr_t)streams[0].buffer,
                                        GfxWordOf(streams[0].stride, 0),
                                        GfxWordAt(rangeBytes),
                                        GfxWordAt(rangeBytes + 8),
                                        GfxWordAt(rangeBytes + 16)};
            // The id and its gap, when there is one, make one more word.
            if (head > 4)
                queue.StoreWords(target, {GfxWordOf(kGfxCmd_DrawBuffers, 0)});
            else
                queue.StoreWord32(target, kGfxCmd_DrawBuffers);
            queue.StoreWords(target + head, words);
        }
        else if (target != nullptr)
        {
            const uint32_t command = kGfxCmd_DrawBuffers;
            queue.CopyToWrite(target, &command, 4);
            if (head > 4)
                queue.CopyToWrite(target + 4, &zero, 4);
            target += head;
            fillRecord(target);
            target += sizeof(GfxCmdDrawBuffers);
            for (int i = 0; i < streamCount; ++i, target += sizeof(GfxCmdStream))
                fillStream(target, streams[i]);
            if (rangeCount > 0)
                queue.CopyToWrite(target, ranges, (uint32_t)(sizeof(DrawBuffersRange) * (size_t)rangeCount));
        }
        else
        {
            // The combined reservation did not fit, so each part is reserved with its own size and
            // alignment. The pieces land at the same positions as above, and the reader cannot
            // tell the two paths apart.
            WriteCommand(kGfxCmd_DrawBuffers);
            uint8_t* record = (uint8_t*)queue.GetWriteDataPointer(GfxStreamSize<GfxCmdDrawBuffers>(),
                                                                  GfxStreamAlignment<GfxCmdDrawBuffers>());
            if (record != nullptr)
                fillRecord(record);
            for (int i = 0; i < streamCount; ++i)
            {
                uint8_t* stream = (uint8_t*)queue.GetWriteDataPointer(GfxStreamSize<GfxCmdStream>(),
                                                                      GfxStreamAlignment<GfxCmdStream>());
                if (stream != nullptr)
                    fillStream(stream, streams[i]);
            }
            for (int i = 0; i < rangeCount; ++i)
                WriteGfxItem(queue, ranges[i]);
        }
        // Draws come by the thousand: published in batches, the end of the
        // frame or the next wait publishes the rest.
        m_CommandQueue->SubmitWriteDataInBatches();
        return;
    }
    if (m_RealDevice == nullptr)
        return;
    // The caller's array is constant and names proxies, so the streams are copied and each buffer
    // is swapped for the real one. The ranges contain no buffers and are passed on as they are.
    std::vector<VertexStreamSource> realStreams(streams, streams + streamCount);
    for (VertexStreamSource& stream : realStreams)
        stream.buffer = RealOf<ThreadedVertexBuffer>(stream.buffer);
    m_RealDevice->DrawBuffers(RealOf<ThreadedIndexBuffer>(indexBuffer), realStreams.data(), streamCount, ranges,
                              rangeCount, RealOf<ThreadedVertexDeclaration>(vertexDecl), channels);
}

void GfxDeviceClient::AddBatchingStats(int primitives, int vertices, int drawCalls)
{
    if (m_Threaded && m_CommandQueue != nullptr)
    {
        WriteCommand(kGfxCmd_AddBatchingStats);
        WriteGfxItem(*m_CommandQueue, GfxCmdStats{primitives, vertices, drawCalls});
    }
    else
        FORWARD(AddBatchingStats(primitives, vertices, drawCalls));
}

void GfxDeviceClient::AddDrawStats(int primitives, int vertices, int drawCalls)
{
    if (m_Threaded && m_CommandQueue != nullptr)
    {
        WriteCommand(kGfxCmd_AddDrawStats);
        WriteGfxItem(*m_CommandQueue, GfxCmdStats{primitives, vertices, drawCalls});
    }
    else
        FORWARD(AddDrawStats(primitives, vertices, drawCalls));
}

void GfxDeviceClient::AddSetPassCall()
{
    if (m_Threaded && m_CommandQueue != nullptr)
        WriteCommand(kGfxCmd_AddSetPassCall);
    else
        FORWARD(AddSetPassCall());
}

// The release is queued like a command, so that updates written earlier which refer to the data by
// pointer are run before it goes away. Without a render thread the real device releases it, and
// without a device it is released here.
void GfxDeviceClient::ReleaseSharedMeshData(SharedMeshData* data)
{
    if (m_Threaded && m_CommandQueue != nullptr)
    {
        WriteCommand(kGfxCmd_ReleaseSharedMeshData);
        WriteGfxPointer(*m_CommandQueue, data);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->ReleaseSharedMeshData(data);
    else if (data != nullptr)
        data->Release(kMemVertexData);
}

// The same ordering matters for textures: an upload with the keep bit set puts only a pointer in
// the stream, so the data has to outlive that command.
void GfxDeviceClient::ReleaseSharedTextureData(SharedTextureData* data)
{
    if (m_Threaded && m_CommandQueue != nullptr)
    {
        WriteCommand(kGfxCmd_ReleaseSharedTextureData);
        WriteGfxPointer(*m_CommandQueue, data);
    }
    else if (m_RealDevice != nullptr)
        m_RealDevice->ReleaseSharedTextureData(data);
    else if (data != nullptr)
        data->Release(kMemTexture);
}

GPUSkinPoseBuffer* GfxDeviceClient::CreateGPUSkinPoseBuffer()
{
    ThreadedGPUSkinPoseBuffer* proxy = VANTU_NEW(ThreadedGPUSkinPoseBuffer, kMemGfxThread);
    if (m_Threaded && m_CommandQueue != nullptr)
    {
        WriteCommand(kGfxCmd_CreateGPUSkinPoseBuffer);
        WriteGfxPointer(*m_CommandQueue, proxy);
        m_CommandQueue->SubmitWriteData();
    }
    else if (m_RealDevice != nullptr)
        proxy->real = m_RealDevice->CreateGPUSkinPoseBuffer();
    return proxy;
}

// In threaded mode the proxy is handed to the render thread and must not be deleted here, since
// queued skinning commands may still name it. Otherwise the real buffer goes first and the proxy
// after it.
void GfxDeviceClient::DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    ThreadedGPUSkinPoseBuffer* proxy = static_cast<ThreadedGPUSkinPoseBuffer*>(buffer);
    if (m_Threaded && m_CommandQueue != nullptr)
    {
        WriteCommand(kGfxCmd_DeleteGPUSkinPoseBuffer);
        WriteGfxPointer(*m_CommandQueue, proxy);
        m_CommandQueue->SubmitWriteData();
        return;
    }
    if (m_RealDevice != nullptr && proxy->real != nullptr)
        m_RealDevice->DeleteGPUSkinPoseBuffer(proxy->real);
    VANTU_DELETE(proxy, kMemGfxThread);
}

// Each bone takes 64 bytes, a matrix of 16 floats, so 30 bones send 1920 bytes. The matrices are
// copied into the stream and the caller may reuse its array. A null buffer or a negative count is
// ignored.
void GfxDeviceClient::UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const float* boneMatrices, int boneCount)
{
    ThreadedGPUSkinPoseBuffer* proxy = static_cast<ThreadedGPUSkinPoseBuffer*>(buffer);
    if (proxy == nullptr || boneCount < 0)
        return;
    proxy->boneCount = boneCount;
    if (m_Threaded && m_CommandQueue != nullptr)
    {
        WriteCommand(kGfxCmd_UpdateSkinPoseBuffer);
        WriteGfxPointer(*m_CommandQueue, proxy);
        WriteGfxItem<int32_t>(*m_CommandQueue, boneCount);
        WriteBufferData(boneMatrices, 64u * (size_t)boneCount, false);
    }
    else
        FORWARD(UpdateSkinPoseBuffer(proxy->real, boneMatrices, boneCount));
}

void GfxDeviceClient::SkinOnGPU(const void* sourceVertices, const void* skinWeights, GPUSkinPoseBuffer* pose,
                                VertexBuffer* destination, int vertexCount, int bonesPerVertex, uint32_t channelMask,
                                uint32_t flags)
{
    // The source stream names a vertex-buffer proxy, and the skin weights are
    // one too: the render thread swaps each for the buffer it stands for.
    VertexStreamSource source;
    if (sourceVertices != nullptr)
        source = *static_cast<const VertexStreamSource*>(sourceVertices);
    VertexBuffer* weights = static_cast<VertexBuffer*>(const_cast<void*>(skinWeights));
    if (m_Threaded && m_CommandQueue != nullptr)
    {
        WriteCommand(kGfxCmd_SkinOnGPU);
        GfxCmdSkinOnGPU record = {};
        record.source = (uint64_t)(uintptr_t)source.buffer;
        record.sourceStride = source.stride;
        record.skinWeights = (uint64_t)(uintptr_t)weights;
        record.pose = (uint64_t)(uintptr_t)pose;
        record.destination = (uint64_t)(uintptr_t)destination;
        record.vertexCount = (uint32_t)vertexCount;
        record.bonesPerVertex = (uint32_t)bonesPerVertex;
        record.channelMask = channelMask;
        record.flags = flags != 0 ? 1 : 0;
        WriteGfxItem(*m_CommandQueue, record);
        m_CommandQueue->SubmitWriteData();
        return;
    }
    if (m_RealDevice == nullptr)
        return;
    // Only the local copy is changed, so the caller's stream description keeps naming the proxy.
    source.buffer = RealOf<ThreadedVertexBuffer>(source.buffer);
    GPUSkinPoseBuffer* realPose = pose != nullptr ? static_cast<ThreadedGPUSkinPoseBuffer*>(pose)->real : nullptr;
    m_RealDevice->SkinOnGPU(sourceVertices != nullptr ? &source : nullptr, RealOf<ThreadedVertexBuffer>(weights),
                            realPose, RealOf<ThreadedVertexBuffer>(destination), vertexCount, bonesPerVertex,
                            channelMask, flags);
}

// ---------------------------------------------------------------------------
// Render surfaces

RenderSurfaceHandle GfxDeviceClient::CreateRenderColorSurface(TextureID texture, int width, int height, int samples,
                                                              int depth, int dimension, int format,
                                                              uint32_t createFlags)
{
    // The description is filled in on the client record at once, so that later checks such as the
    // size comparison in SetRenderTargets need no answer from the render thread. The real surface
    // follows when the command runs.
    ClientRenderSurface* surface = VANTU_NEW(ClientRenderSurface, kMemGfxThread);
    surface->textureID = texture;
    surface->width = width;
    surface->height = height;
    surface->samples = samples;
    surface->flags = createFlags;
    surface->dimension = (uint32_t)dimension;
    surface->depthFormat = 0;
    surface->colorSurface = true;
    if (m_Serialize)
    {
        GfxCmdColorSurface record = {texture,          width,       height, samples, depth, (uint32_t)dimension,
                                     (uint32_t)format, createFlags, 0};
        WriteCommand(kGfxCmd_CreateRenderColorSurface);
        WriteGfxPointer(*m_CommandQueue, surface);
        WriteGfxItem(*m_CommandQueue, record);
    }
    else if (m_RealDevice != nullptr)
        surface->realSurface = m_RealDevice->CreateRenderColorSurface(texture, width, height, samples, depth, dimension,
                                                                      format, createFlags);
    return surface;
}

RenderSurfaceHandle GfxDeviceClient::CreateRenderDepthSurface(TextureID texture, int width, int height, int samples,
                                                              int dimension, int depthFormat, uint32_t createFlags)
{
    ClientRenderSurface* surface = VANTU_NEW(ClientRenderSurface, kMemGfxThread);
    surface->textureID = texture;
    surface->width = width;
    surface->height = height;
    surface->samples = samples;
    surface->flags = createFlags;
    surface->dimension = (uint32_t)dimension;
    surface->depthFormat = (uint32_t)depthFormat;
    surface->colorSurface = false;
    if (m_Serialize)
    {
        GfxCmdDepthSurface record = {texture,    width, height, samples, (uint32_t)dimension, (uint32_t)depthFormat,
                                     createFlags};
        WriteCommand(kGfxCmd_CreateRenderDepthSurface);
        WriteGfxPointer(*m_CommandQueue, surface);
        WriteGfxItem(*m_CommandQueue, record);
    }
    else if (m_RealDevice != nullptr)
        surface->realSurface = m_RealDevice->CreateRenderDepthSurface(texture, width, height, samples, dimension,
                                                                      depthFormat, createFlags);
    return surface;
}

// Takes the handle from the caller and sets it to null. The record is freed by the render thread
// when serializing, after the commands that still name it, and here when forwarding.
void GfxDeviceClient::DestroyRenderSurface(RenderSurfaceHandle* surface)
{
    ClientRenderSurface* record = ClientSurface(*surface);
    if (record == nullptr)
        return;
    // The record is about to disappear, so it is removed from the active targets first. Clear,
    // BeforeDrawCall and MarkSwitchedSurfaces write through these pointers and would otherwise
    // touch freed memory.
    for (RenderSurfaceHandle& active : m_ActiveColor)
        if (active == record)
            active = nullptr;
    if (m_ActiveDepth == record)
        m_ActiveDepth = nullptr;
    if (m_Serialize)
    {
        WriteCommand(kGfxCmd_DestroyRenderSurface);
        WriteGfxPointer(*m_CommandQueue, record);
    }
    else
    {
        if (m_RealDevice != nullptr && record->realSurface != nullptr)
        {
            RenderSurfaceHandle real = record->realSurface;
            m_RealDevice->DestroyRenderSurface(&real);
        }
        VANTU_DELETE(record, kMemGfxThread);
    }
    *surface = nullptr;
}

void GfxDeviceClient::DiscardContents(RenderSurfaceHandle* surface)
{
    ClientRenderSurface* record = ClientSurface(*surface);
    if (record == nullptr)
        return;
    // The state changes immediately, so the caller's view of the surface is right even while the
    // command still waits in the stream.
    record->contentsState = kSurfaceContentsNone;
    if (m_Serialize)
    {
        WriteCommand(kGfxCmd_DiscardContents);
        WriteGfxPointer(*m_CommandQueue, record);
    }
    else if (m_RealDevice != nullptr)
    {
        RenderSurfaceHandle real = record->realSurface;
        m_RealDevice->DiscardContents(&real);
    }
}

// Marks surfaces that had contents and are no longer bound in the same slot. Because slots are
// compared one by one, a surface that moves from slot 0 to slot 1 also counts as switched away. A
// surface without contents keeps that state.
void GfxDeviceClient::MarkSwitchedSurfaces(const GfxRenderTargetSetup& setup)
{
    if (!m_TrackSurfaces)
        return;
    for (int i = 0; i < GfxRenderTargetSetup::kMaxColorTargets; ++i)
    {
        ClientRenderSurface* previous = ClientSurface(m_ActiveColor[i]);
        if (previous != nullptr && previous->contentsState != kSurfaceContentsNone && setup.color[i] != previous)
            previous->contentsState = kSurfaceContentsSwitchedAway;
    }
    ClientRenderSurface* previousDepth = ClientSurface(m_ActiveDepth);
    if (previousDepth != nullptr && previousDepth->contentsState != kSurfaceContentsNone &&
        setup.depth != previousDepth)
        previousDepth->contentsState = kSurfaceContentsSwitchedAway;
}

// Replaces the client handles in a setup with real ones before it goes to the real device. A slot
// that is empty or has no real surface gets the device's own back buffer. Colour slots from
// colorCount upwards are left as they were. The real device must exist.
void GfxDeviceClient::ApplyRealBackBuffers(GfxRenderTargetSetup& setup)
{
    for (int i = 0; i < setup.colorCount && i < GfxRenderTargetSetup::kMaxColorTargets; ++i)
    {
        RenderSurfaceHandle real = RealSurfaceOf(setup.color[i]);
        setup.color[i] = real != nullptr ? real : m_RealDevice->GetBackBufferColorSurface();
    }
    RenderSurfaceHandle realDepth = RealSurfaceOf(setup.depth);
    setup.depth = realDepth != nullptr ? realDepth : m_RealDevice->GetBackBufferDepthSurface();
}

void GfxDeviceClient::SetRenderTargets(const GfxRenderTargetSetup& setup)
{
    // This has to run before the active targets are overwritten below, since it compares the old
    // ones with the new setup.
    MarkSwitchedSurfaces(setup);
    // Slots from colorCount upwards are emptied, so that a surface from an earlier setup with more
    // targets is not tracked as still bound.
    for (int i = 0; i < GfxRenderTargetSetup::kMaxColorTargets; ++i)
        m_ActiveColor[i] = i < setup.colorCount ? setup.color[i] : nullptr;
    m_ActiveDepth = setup.depth;
    m_ActiveColorCount = setup.colorCount;
    m_ActiveSetupWord = setup.cubemapFace;
    m_ActiveCubemapFace = setup.cubemapFace;
    // A size mismatch between the first colour surface and the depth surface is reported, and the
    // setup is applied all the same. Back buffers are skipped, because their records carry no size
    // from MakeBackBufferSurface.
    const RenderSurfaceBase* color = setup.color[0];
    if (color != nullptr && !color->backBuffer && setup.depth != nullptr &&
        (color->width != setup.depth->width || color->height != setup.depth->height))
        ErrorString("Dimensions of color surface does not match dimensions of depth surface");
    if (m_Serialize)
    {
        // The setup is copied raw with the client handles in it, so the reader relies on this size
        // and has to turn the handles into real surfaces itself.
        static_assert(sizeof(GfxRenderTargetSetup) == 112);
        WriteCommand(kGfxCmd_SetRenderTargets);
        WriteGfxItem(*m_CommandQueue, setup);
        m_CommandQueue->SubmitWriteData();
        return;
    }
    if (m_RealDevice == nullptr)
        return;
    // The setup is constant and holds client handles, so the swap is done on a copy.
    GfxRenderTargetSetup real = setup;
    ApplyRealBackBuffers(real);
    m_RealDevice->SetRenderTargets(real);
}

void GfxDeviceClient::WriteSurfacePair(uint32_t command, RenderSurfaceHandle a, RenderSurfaceHandle b)
{
    WriteCommand(command);
    WriteGfxItem(*m_CommandQueue, GfxCmdSurfacePair{(uint64_t)(uintptr_t)a, (uint64_t)(uintptr_t)b});
}

void GfxDeviceClient::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    if (m_Serialize)
        WriteSurfacePair(kGfxCmd_ResolveColorSurface, source, destination);
    else
        FORWARD(ResolveColorSurface(RealSurfaceOf(source), RealSurfaceOf(destination)));
}

void GfxDeviceClient::ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    if (m_Serialize)
        WriteSurfacePair(kGfxCmd_ResolveDepthIntoTexture, color, depth);
    else
        FORWARD(ResolveDepthIntoTexture(RealSurfaceOf(color), RealSurfaceOf(depth)));
}

void GfxDeviceClient::MarkActiveSurfacesResolved()
{
    for (RenderSurfaceHandle surface : m_ActiveColor)
        if (surface != nullptr)
            ClientSurface(surface)->contentsState = kSurfaceContentsNone;
    if (m_ActiveDepth != nullptr)
        ClientSurface(m_ActiveDepth)->contentsState = kSurfaceContentsNone;
}

void GfxDeviceClient::MarkSurfaceResolved(RenderSurfaceHandle surface)
{
    if (surface != nullptr)
        ClientSurface(surface)->contentsState = kSurfaceContentsNone;
}

// Called ahead of a draw to mark the bound surfaces as holding rendered contents. That is what
// lets MarkSwitchedSurfaces notice later that something was left behind; it skips surfaces marked
// as having none.
void GfxDeviceClient::BeforeDrawCall()
{
    if (!m_TrackSurfaces)
        return;
    for (RenderSurfaceHandle surface : m_ActiveColor)
        if (surface != nullptr)
            ClientSurface(surface)->contentsState = kSurfaceContentsRendered;
    if (m_ActiveDepth != nullptr)
        ClientSurface(m_ActiveDepth)->contentsState = kSurfaceContentsRendered;
}

RenderSurfaceHandle GfxDeviceClient::GetActiveRenderColorSurface(int index)
{
    return index >= 0 && index < GfxRenderTargetSetup::kMaxColorTargets ? m_ActiveColor[index] : nullptr;
}

// Answered by the real device directly from the calling thread, with no command and no change of
// ownership, so this query does not stall the render thread.
bool GfxDeviceClient::IsRenderTargetSizeSupported(int width, int height, int format, int depth) const
{
    return m_RealDevice != nullptr ? m_RealDevice->IsRenderTargetSizeSupported(width, height, format, depth)
                                   : GfxDevice::IsRenderTargetSizeSupported(width, height, format, depth);
}

void GfxDeviceClient::SetSurfaceFlags(RenderSurfaceHandle surface, uint32_t setFlags, uint32_t clearFlags)
{
    RecordOrForward(kGfxCmd_SetSurfaceFlags, GfxCmdSurfaceFlags{(uint64_t)(uintptr_t)surface, setFlags, clearFlags},
                    [&](GfxThreadableDevice& real)
                    { real.SetSurfaceFlags(RealSurfaceOf(surface), setFlags, clearFlags); });
}

void GfxDeviceClient::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y,
                                            int width, int height)
{
    if (m_Serialize)
    {
        WriteCommand(kGfxCmd_GrabIntoRenderTexture);
        WriteGfxItem(*m_CommandQueue,
                     GfxCmdGrab{(uint64_t)(uintptr_t)color, (uint64_t)(uintptr_t)depth, x, y, width, height});
        m_CommandQueue->SubmitWriteData();
    }
    else
        FORWARD(GrabIntoRenderTexture(RealSurfaceOf(color), RealSurfaceOf(depth), x, y, width, height));
}

// ---------------------------------------------------------------------------
// Textures

void GfxDeviceClient::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture)
{
    if (m_Serialize)
    {
        WriteCommand(kGfxCmd_RegisterNativeTexture);
        WriteGfxItem(*m_CommandQueue, GfxCmdNativeTexture{texture, (uint64_t)nativeTexture, 0, {}});
        m_CommandQueue->SubmitWriteData();
    }
    else
        FORWARD(RegisterNativeTexture(texture, nativeTexture));
}

void GfxDeviceClient::UnregisterNativeTexture(TextureID texture)
{
    if (m_Serialize)
    {
        WriteCommand(kGfxCmd_UnregisterNativeTexture);
        WriteGfxItem<uint64_t>(*m_CommandQueue, texture);
        m_CommandQueue->SubmitWriteData();
    }
    else
        FORWARD(UnregisterNativeTexture(texture));
}

// The common tail of the texture uploads: id, fixed record, then the pixel data. The record is
// aligned to 8 bytes because it begins with a 64-bit texture id. A negative data size is sent as
// zero bytes.
void GfxDeviceClient::UpdateTextureData(uint32_t command, const void* record, size_t recordSize, const uint8_t* data,
                                        int dataSize, bool keep)
{
    // A list that contains an upload is not kept: EndRecording plays it once, so the upload does
    // happen, and then releases it.
    FailRecording();
    WriteCommand(command);
    void* target = m_CommandQueue->GetWriteDataPointer((uint32_t)recordSize, 8);
    if (target != nullptr)
        std::memcpy(target, record, recordSize);
    WriteBufferData(data, dataSize > 0 ? (size_t)dataSize : 0, keep);
}

void GfxDeviceClient::UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width,
                                      int height, int format, int mipCount, uint32_t uploadFlags, int usageMode,
                                      int colorSpace)
{
    if (!(m_Threaded || m_Serialize))
    {
        FORWARD(UploadTexture2D(texture, dimension, data, dataSize, width, height, format, mipCount, uploadFlags,
                                usageMode, colorSpace));
        return;
    }
    GfxCmdUploadTexture2D record = {texture,
                                    (uint32_t)dimension,
                                    dataSize,
                                    width,
                                    height,
                                    (uint32_t)format,
                                    mipCount,
                                    uploadFlags,
                                    (uint32_t)usageMode,
                                    (uint32_t)colorSpace,
                                    0};
    // Bit 1 of the upload flags decides whether the pixels are copied or passed by pointer. In the
    // second case they must stay alive until the render thread has read them, and a queued
    // ReleaseSharedTextureData comes after that.
    UpdateTextureData(kGfxCmd_UploadTexture2D, &record, sizeof(record), data, dataSize, (uploadFlags & 1) != 0);
}

void GfxDeviceClient::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x,
                                             int y, int width, int height, int format, int colorSpace)
{
    if (!(m_Threaded || m_Serialize))
    {
        FORWARD(UploadTextureSubData2D(texture, data, dataSize, mipLevel, x, y, width, height, format, colorSpace));
        return;
    }
    GfxCmdUploadTextureSubData2D record = {
        texture, dataSize, mipLevel, x, y, width, height, (uint32_t)format, (uint32_t)colorSpace};
    // A partial update has no flags to ask for passing by pointer, so its pixels are copied or
    // streamed and the caller may reuse them on return.
    UpdateTextureData(kGfxCmd_UploadTextureSubData2D, &record, sizeof(record), data, dataSize, false);
}

void GfxDeviceClient::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize,
                                        int size, int format, int mipCount, uint32_t uploadFlags, int colorSpace)
{
    if (!(m_Threaded || m_Serialize))
    {
        FORWARD(
            UploadTextureCube(texture, data, dataSize, faceDataSize, size, format, mipCount, uploadFlags, colorSpace));
        return;
    }
    GfxCmdUploadTextureCube record = {texture,  dataSize,    faceDataSize,         size, (uint32_t)format,
                                      mipCount, uploadFlags, (uint32_t)colorSpace, 0};
    UpdateTextureData(kGfxCmd_UploadTextureCube, &record, sizeof(record), data, dataSize, (uploadFlags & 1) != 0);
}

void GfxDeviceClient::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height,
                                      int depth, int format, int mipCount, uint32_t uploadFlags)
{
    if (!(m_Threaded || m_Serialize))
    {
        FORWARD(UploadTexture3D(texture, data, dataSize, width, height, depth, format, mipCount, uploadFlags));
        return;
    }
    GfxCmdUploadTexture3D record = {texture,          dataSize, width,       height, depth,
                                    (uint32_t)format, mipCount, uploadFlags, 0};
    UpdateTextureData(kGfxCmd_UploadTexture3D, &record, sizeof(record), data, dataSize, (uploadFlags & 1) != 0);
}

void GfxDeviceClient::DeleteTexture(TextureID texture)
{
    RecordOrForward(kGfxCmd_DeleteTexture, uint64_t(texture),
                    [&](GfxThreadableDevice& real) { real.DeleteTexture(texture); });
}

SparseTextureInfo GfxDeviceClient::CreateSparseTexture(TextureID texture, int width, int height, int format,
                                                       int mipCount, int colorSpace)
{
    // This is what the caller gets if there is no device, no worker or a recording is open. The
    // render thread writes the real answer into this local variable through its address, which the
    // wait keeps valid.
    SparseTextureInfo result = {1, 1};
    if (!m_Serialize)
        return m_RealDevice != nullptr
                   ? m_RealDevice->CreateSparseTexture(texture, width, height, format, mipCount, colorSpace)
                   : result;
    if (m_DeviceWorker == nullptr || !CanWaitForRenderThread("CreateSparseTexture"))
        return result;
    GfxCmdCreateSparseTexture record = {
        texture, width, height, (uint32_t)format, mipCount, (uint32_t)colorSpace, 0, (uint64_t)(uintptr_t)&result};
    WriteCommand(kGfxCmd_CreateSparseTexture);
    WriteGfxItem(*m_CommandQueue, record);
    SubmitAndWait();
    return result;
}

void GfxDeviceClient::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data,
                                              int dataSize, int rowPitch)
{
    if (!m_Serialize)
    {
        FORWARD(UploadSparseTextureTile(texture, tileX, tileY, mip, data, dataSize, rowPitch));
        return;
    }
    FailRecording();
    // Null data or a size that is not positive is sent as size 0, which tells the reader that no
    // bytes follow the record.
    const int sentSize = data != nullptr && dataSize > 0 ? dataSize : 0;
    WriteCommand(kGfxCmd_UploadSparseTextureTile);
    WriteGfxItem(*m_CommandQueue, GfxCmdSparseTile{texture, tileX, tileY, mip, sentSize, rowPitch, 0});
    if (sentSize > 0)
        WriteBufferData(data, (size_t)sentSize, false);
}

// ---------------------------------------------------------------------------
// Frames, fences and ownership

bool GfxDeviceClient::IsInsideFrame() const
{
    // With a render thread the question is not passed on; the answer is simply yes.
    if (m_Threaded)
        return true;
    return m_RealDevice != nullptr ? m_RealDevice->IsInsideFrame() : m_InsideFrame;
}

// Starts a frame, and first waits for the present that was asked to signal. This keeps the calling
// thread from running ahead of the render thread without limit. The recording test comes last in
// the condition because it logs an error, which is wanted only when there is a present to wait
// for.
void GfxDeviceClient::BeginFrame()
{
    m_InsideFrame = true;
    if (m_Serialize && m_PresentPending && m_DeviceWorker != nullptr && CanWaitForRenderThread("BeginFrame"))
    {
        m_DeviceWorker->WaitForPresent(m_SignalledPresent);
        m_PresentPending = false;
    }
    if (m_Serialize)
        WriteCommand(kGfxCmd_BeginFrame);
    else
        FORWARD(BeginFrame());
    m_DeviceCacheKey = m_RealDevice != nullptr ? m_RealDevice->GetDeviceCacheKey() : 0;
}

void GfxDeviceClient::EndFrame()
{
    // An end without a begin is ignored, so no second end command goes out for the same frame.
    if (!m_InsideFrame)
        return;
    m_InsideFrame = false;
    RecordOrForward(kGfxCmd_EndFrame, [&](GfxThreadableDevice& real) { real.EndFrame(); });
}

// Presents the frame, with or without a reason attached. After a present the back buffer has no
// defined contents, so both of its records are reset first. A reason is sent as a second record,
// whose presence hasRecord announces.
void GfxDeviceClient::PresentInternal(bool hasRecord, int reason)
{
    ClientSurface(m_BackBufferColor)->contentsState = kSurfaceContentsNone;
    ClientSurface(m_BackBufferDepth)->contentsState = kSurfaceContentsNone;
    if (!m_Serialize)
    {
        if (hasRecord)
            FORWARD(PresentFrameForShell(reason));
        else
            FORWARD(PresentFrame());
        return;
    }
    // Inside a recording nothing waits for the list's present: it asks for
    // no signal and leaves the pending present alone.
    const bool recording = m_RecordDepth > 0;
    GfxCmdPresent record = {};
    // Only the first present since the last wait asks for a signal. If presents 5 and 6 follow
    // each other without a BeginFrame between them, 5 signals and 6 does not, and BeginFrame then
    // waits for 5 and consumes exactly one signal.
    record.signalPresent = !recording && !m_PresentPending ? 1 : 0;
    record.hasRecord = hasRecord ? 1 : 0;
    record.presentCount = (uint32_t)++m_PresentCount;
    WriteCommand(kGfxCmd_PresentFrame);
    WriteGfxItem(*m_CommandQueue, record);
    if (hasRecord)
    {
        GfxCmdPresentRecord reasonRecord = {};
        reasonRecord.reason = reason;
        WriteGfxItem(*m_CommandQueue, reasonRecord);
    }
    // The end of a frame is published with the fence: the render thread
    // must not sleep through it while the main thread waits for the present.
    m_CommandQueue->FlushWriteData();
    // Keeps the number of the present that will signal. A later present without a signal raises
    // m_PresentCount but must not replace this number, because BeginFrame would then wait for a
    // signal that does not come.
    if (record.signalPresent != 0)
        m_SignalledPresent = (int32_t)record.presentCount;
    if (!recording)
        m_PresentPending = true;
}

void GfxDeviceClient::PresentFrame()
{
    PresentInternal(false, 0);
}

void GfxDeviceClient::PresentFrameForShell(int reason)
{
    PresentInternal(true, reason);
}

bool GfxDeviceClient::IsValidState()
{
    return m_RealDevice != nullptr ? m_RealDevice->IsValidState() : true;
}

// Tries to bring a lost device back and returns whether it can be used. An open frame is closed
// before the attempt and opened again only after success; if it fails, the client is left outside
// a frame.
bool GfxDeviceClient::HandleInvalidState()
{
    if (IsValidState())
        return true;
    RecreateGfxResources(kGfxRecreateRenderTextures);
    const bool wasInsideFrame = m_InsideFrame;
    if (wasInsideFrame)
        EndFrame();
    // Taking ownership flushes the stream and waits, so the EndFrame command written above has run
    // before the real device is touched from this thread.
    AcquireThreadOwnership();
    const bool result = m_RealDevice != nullptr && m_RealDevice->HandleInvalidState();
    ReleaseThreadOwnership();
    if (wasInsideFrame && result)
    {
        BeginFrame();
        return true;
    }
    return result;
}

void GfxDeviceClient::ForwardedQueryHook()
{
    GfxDevice* real = GetRealGfxDevice();
    // The comparison with this prevents endless recursion if the lookup returns the client itself.
    if (real != nullptr && real != this)
        real->ForwardedQueryHook();
}

// Returns after the render thread has worked through everything written so far and finished it.
// During a recording it logs an error and returns without waiting.
void GfxDeviceClient::FinishRendering()
{
    if (!m_Serialize)
    {
        FORWARD(FinishRendering());
        return;
    }
    if (m_DeviceWorker == nullptr || !CanWaitForRenderThread("FinishRendering"))
        return;
    WriteCommand(kGfxCmd_FinishRendering);
    SubmitAndWait();
}

// Returns the number of the fence just written. The number is a plain count of fence commands, so
// the render thread can arrive at the same one by counting those it has run. Without a render
// thread there is nothing to wait for, and the result is 0.
uint32_t GfxDeviceClient::InsertCPUFence()
{
    if (!m_Threaded)
        return 0;
    WriteCommand(kGfxCmd_InsertCPUFence);
    // Fences are polled, never waited for through the stream.
    m_CommandQueue->FlushWriteData();
    return (uint32_t)++m_CurrentCPUFence;
}

// Names the fence that the next InsertCPUFence will return. Waiting for that number before it has
// been inserted is rejected by WaitOnCPUFence.
uint32_t GfxDeviceClient::GetNextCPUFence()
{
    return m_Threaded ? (uint32_t)m_CurrentCPUFence + 1 : 0;
}

void GfxDeviceClient::WaitOnCPUFence(uint32_t fence)
{
    if (!m_Threaded || m_DeviceWorker == nullptr)
        return;
    // The difference is taken as a signed number, so the comparison still works after the counter
    // wraps. With 7 as the current fence, 8 gives 1 and is refused, as it has not been written and
    // the wait would not end; 5 gives -2 and is waited for.
    if ((int32_t)(fence - (uint32_t)m_CurrentCPUFence) > 0)
    {
        ErrorString("CPU fence is invalid or very old!");
        return;
    }
    m_DeviceWorker->WaitOnCPUFence(fence);
}

// Lends the real device to the calling thread, so that calls go straight to it until the matching
// release. Calls nest, and only the outermost one does the handover. Returns true also when there
// is nothing to hand over, and false if a recording makes the wait impossible; in that case
// nothing is held.
bool GfxDeviceClient::AcquireThreadOwnership()
{
    if (!m_Threaded || m_DeviceWorker == nullptr || m_RealDevice == nullptr)
        return true;
    // Only the first acquisition waits, so only that one has to be refused during a recording. A
    // nested one merely raises the count.
    if (m_ThreadOwnershipCount == 0 && !CanWaitForRenderThread("AcquireThreadOwnership"))
        return false;
    if (m_ThreadOwnershipCount++ != 0)
        return true;
    // The command's name is seen from the render thread: it lets go of the device there. The wait
    // makes sure it has done so before this thread takes the device on the next line, since both
    // must not hold it at once.
    WriteCommand(kGfxCmd_ReleaseThreadOwnership);
    SubmitAndWait();
    m_RealDevice->AcquireThreadOwnership();
    SetRenderThread();
    // From here on calls are forwarded instead of written. Doing this before the wait would have
    // sent calls to a device the render thread was still using.
    m_Serialize = false;
    return true;
}

// Undoes one acquisition; the last one gives the device back. With a count of 2 the first release
// only lowers it to 1 and calls are still forwarded.
void GfxDeviceClient::ReleaseThreadOwnership()
{
    if (!m_Threaded || m_DeviceWorker == nullptr || m_RealDevice == nullptr)
        return;
    // An unbalanced release would hand back a device the render thread
    // already holds.
    if (m_ThreadOwnershipCount <= 0)
        return;
    if (--m_ThreadOwnershipCount != 0)
        return;
    // The order mirrors the acquisition: this thread lets go first, serializing is switched on,
    // and then the render thread is told to take over. The command could not go through the stream
    // path in a meaningful way before the device was free. The wait means that the render thread
    // holds it again on return.
    m_RealDevice->ReleaseThreadOwnership();
    m_Serialize = true;
    WriteCommand(kGfxCmd_AcquireThreadOwnership);
    SubmitAndWait();
}

// ---------------------------------------------------------------------------
// Immediate mode and readback

namespace
{
// These small structs are copied into the stream byte for byte, so the reader must take the same
// fields in the same order: 12 bytes here, 16 for each of the two below.
struct GfxCmdXYZ
{
    float x, y, z;
};
struct GfxCmdRGBA
{
    float r, g, b, a;
};
struct GfxCmdUnitXYZ
{
    int32_t unit;
    float x, y, z;
};
}  // namespace

void GfxDeviceClient::ImmediateVertex(float x, float y, float z)
{
    if (m_Serialize)
    {
        WriteCommand(kGfxCmd_ImmediateVertex);
        WriteGfxItem(*m_CommandQueue, GfxCmdXYZ{x, y, z});
        m_CommandQueue->SubmitWriteData();
    }
    else
        FORWARD(ImmediateVertex(x, y, z));
}

void GfxDeviceClient::ImmediateNormal(float x, float y, float z)
{
    RecordOrForward(kGfxCmd_ImmediateNormal, GfxCmdXYZ{x, y, z},
                    [&](GfxThreadableDevice& real) { real.ImmediateNormal(x, y, z); });
}

void GfxDeviceClient::ImmediateColor(float r, float g, float b, float a)
{
    RecordOrForward(kGfxCmd_ImmediateColor, GfxCmdRGBA{r, g, b, a},
                    [&](GfxThreadableDevice& real) { real.ImmediateColor(r, g, b, a); });
}

void GfxDeviceClient::ImmediateTexCoordAll(float x, float y, float z)
{
    RecordOrForward(kGfxCmd_ImmediateTexCoordAll, GfxCmdXYZ{x, y, z},
                    [&](GfxThreadableDevice& real) { real.ImmediateTexCoordAll(x, y, z); });
}

void GfxDeviceClient::ImmediateTexCoord(int unit, float x, float y, float z)
{
    RecordOrForward(kGfxCmd_ImmediateTexCoord, GfxCmdUnitXYZ{unit, x, y, z},
                    [&](GfxThreadableDevice& real) { real.ImmediateTexCoord(unit, x, y, z); });
}

// The channel description is optional. hasRecord tells the reader whether it follows, and it is
// copied, so the caller's object need not outlive the call.
void GfxDeviceClient::ImmediateBegin(int topology, const ChannelAssigns* channels)
{
    if (m_Serialize)
    {
        GfxCmdImmediateBegin record = {};
        record.primitiveType = (uint32_t)topology;
        record.hasRecord = channels != nullptr ? 1 : 0;
        WriteCommand(kGfxCmd_ImmediateBegin);
        WriteGfxItem(*m_CommandQueue, record);
        if (channels != nullptr)
            WriteGfxItem(*m_CommandQueue, *channels);
        m_CommandQueue->SubmitWriteData();
    }
    else
        FORWARD(ImmediateBegin(topology, channels));
}

// Immediate geometry counts as drawn when it is closed, so this is where the bound surfaces are
// marked as rendered.
void GfxDeviceClient::ImmediateEnd()
{
    BeforeDrawCall();
    if (m_Serialize)
    {
        WriteCommand(kGfxCmd_ImmediateEnd);
        m_CommandQueue->SubmitWriteData();
    }
    else
        FORWARD(ImmediateEnd());
}

// Reads pixels back into the caller's image and waits for the result. While serializing, both the
// image and the success flag are passed by address, which works because the method does not return
// before the command has run. Without a worker or during a recording it returns false.
bool GfxDeviceClient::ReadbackImage(int x, int y, int width, int height, ImageRef& image)
{
    if (!m_Serialize)
        return m_RealDevice != nullptr && m_RealDevice->ReadbackImage(x, y, width, height, image);
    if (m_DeviceWorker == nullptr || !CanWaitForRenderThread("ReadbackImage"))
        return false;
    // Written by the render thread during the wait, hence volatile. It starts at 0, so the call
    // counts as failed unless the render thread says otherwise.
    volatile uint8_t result = 0;
    WriteCommand(kGfxCmd_ReadbackImage);
    WriteGfxItem(*m_CommandQueue,
                 GfxCmdReadback{x, y, width, height, (uint64_t)(uintptr_t)&image, (uint64_t)(uintptr_t)&result});
    SubmitAndWait();
    return result != 0;
}

bool GfxDeviceClient::ReadbackImageToTexture(ImageRef& destination, int x, int y, int width, int height, int destX,
                                             int destY)
{
    if (!m_Serialize)
        return m_RealDevice != nullptr &&
               m_RealDevice->ReadbackImageToTexture(destination, x, y, width, height, destX, destY);
    if (m_DeviceWorker == nullptr || !CanWaitForRenderThread("ReadbackImageToTexture"))
        return false;
    volatile uint8_t result = 0;
    WriteCommand(kGfxCmd_ReadbackImageToTexture);
    WriteGfxItem(*m_CommandQueue, GfxCmdReadbackToTexture{(uint64_t)(uintptr_t)&destination, x, y, width, height, destX,
                                                          destY, (uint64_t)(uintptr_t)&result});
    SubmitAndWait();
    return result != 0;
}

void GfxDeviceClient::SpareHookB()
{
    if (!m_Serialize)
    {
        FORWARD(SpareHookB());
        return;
    }
    if (m_DeviceWorker == nullptr || !CanWaitForRenderThread("SpareHookB"))
        return;
    WriteCommand(kGfxCmd_SpareHookB);
    WriteGfxItem<uint64_t>(*m_CommandQueue, 0);
    SubmitAndWait();
}

// ---------------------------------------------------------------------------
// Statistics

void GfxDeviceClient::ResetFrameStats()
{
    m_Stats.Reset();
    RecordOrForward(kGfxCmd_ResetFrameStats, [&](GfxThreadableDevice& real) { real.ResetFrameStats(); });
}

void GfxDeviceClient::BeginFrameStats()
{
    ClientSurface(m_BackBufferColor)->contentsState = kSurfaceContentsNone;
    ClientSurface(m_BackBufferDepth)->contentsState = kSurfaceContentsNone;
    m_Stats.BeginFrameStats();
    if (m_Serialize)
    {
        // Remembers how long the writer had waited for room in the stream up to now, so that
        // EndFrameStats can take out the share of this frame. If the counter reads 1.5 here and
        // 1.9 at the end, 0.4 is subtracted.
        m_FrameStartWriterWait = m_CommandQueue->GetWriterWaitTime();
        WriteCommand(kGfxCmd_BeginFrameStats);
    }
    else
        FORWARD(BeginFrameStats());
}

void GfxDeviceClient::EndFrameStats()
{
    m_Stats.EndFrameStats();
    if (m_Serialize)
    {
        // Time blocked on a full stream is not the main thread's work.
        m_Stats.elapsedTime -= (float)(m_CommandQueue->GetWriterWaitTime() - m_FrameStartWriterWait);
        WriteCommand(kGfxCmd_EndFrameStats);
    }
    else
        FORWARD(EndFrameStats());
}

void GfxDeviceClient::SaveFrameStats()
{
    m_SavedStats.CopyCountersFrom(m_Stats);
    RecordOrForward(kGfxCmd_SaveFrameStats, [&](GfxThreadableDevice& real) { real.SaveFrameStats(); });
}

void GfxDeviceClient::RestoreFrameStats()
{
    m_Stats.CopyCountersFrom(m_SavedStats);
    RecordOrForward(kGfxCmd_RestoreFrameStats, [&](GfxThreadableDevice& real) { real.RestoreFrameStats(); });
}

// Copies the figures the worker already has and only then asks for new ones. The numbers are
// therefore somewhat behind, but the calling thread does not have to wait for them.
void GfxDeviceClient::SynchronizeStats()
{
    if (m_Threaded && m_DeviceWorker != nullptr)
    {
        m_DeviceWorker->GetLastFrameStats(m_Stats);
        WriteCommand(kGfxCmd_SynchronizeStats);
    }
    else if (m_RealDevice != nullptr)
        m_Stats.CopyCountersFrom(m_RealDevice->GetFrameStats());
}

void GfxDeviceClient::SetGlobalDepthBias(float bias, float slopeBias)
{
    m_GlobalDepthBias = bias;
    m_GlobalSlopeDepthBias = slopeBias;
    if (m_Serialize)
    {
        WriteCommand(kGfxCmd_SetGlobalDepthBias);
        WriteGfxItem<float>(*m_CommandQueue, bias);
        WriteGfxItem<float>(*m_CommandQueue, slopeBias);
    }
    else
        FORWARD(SetGlobalDepthBias(bias, slopeBias));
}

// ---------------------------------------------------------------------------
// Names, native objects and plug-ins

void GfxDeviceClient::WriteName(uint32_t command, const void* object, const char* name)
{
    if (name == nullptr)
        name = "";
    // The terminating zero is counted and sent: a name of four letters takes 5 bytes. A name that
    // would need more than half the ring is reported and dropped before its id is written. The
    // text is copied into the stream, so the caller's string may go away.
    const size_t length = std::strlen(name) + 1;
    if (length > m_CommandQueue->GetHalfCapacity() && m_CommandQueue->GetMode() == kCommandStreamThreaded)
    {
        ErrorString("A name longer than the command stream can carry is not sent");
        return;
    }
    WriteCommand(command);
    WriteGfxItem(*m_CommandQueue, GfxCmdNamed{(uint64_t)(uintptr_t)object, (int32_t)length, 0});
    WriteGfxBlock(*m_CommandQueue, name, (uint32_t)length);
}

void GfxDeviceClient::SetTextureName(TextureID texture, const char* name)
{
    // The object field of the record carries the texture id itself here, not an address.
    if (m_Serialize)
        WriteName(kGfxCmd_SetTextureName, (const void*)(uintptr_t)texture, name);
    else
        FORWARD(SetTextureName(texture, name));
}

void GfxDeviceClient::SetRenderSurfaceName(RenderSurfaceHandle surface, const char* name)
{
    if (m_Serialize)
        WriteName(kGfxCmd_SetRenderSurfaceName, surface, name);
    else
        FORWARD(SetRenderSurfaceName(RealSurfaceOf(surface), name));
}

void GfxDeviceClient::SetIndexBufferName(IndexBuffer* buffer, const char* name)
{
    if (m_Serialize)
        WriteName(kGfxCmd_SetIndexBufferName, buffer, name);
    else
        FORWARD(SetIndexBufferName(RealOf<ThreadedIndexBuffer>(buffer), name));
}

void GfxDeviceClient::SetVertexBufferName(VertexBuffer* buffer, const char* name)
{
    if (m_Serialize)
        WriteName(kGfxCmd_SetVertexBufferName, buffer, name);
    else
        FORWARD(SetVertexBufferName(RealOf<ThreadedVertexBuffer>(buffer), name));
}

// A program is the one object here without a proxy: CreateGpuProgram waits for the real one, so
// the same pointer is valid in the stream and in the forwarded call.
void GfxDeviceClient::SetGpuProgramName(GpuProgram* program, const char* name)
{
    if (m_Serialize)
        WriteName(kGfxCmd_SetGpuProgramName, program, name);
    else
        FORWARD(SetGpuProgramName(program, name));
}

int GfxDeviceClient::GetDefaultHDRRenderTextureFormat()
{
    return m_RealDevice != nullptr ? m_RealDevice->GetDefaultHDRRenderTextureFormat()
                                   : GfxDevice::GetDefaultHDRRenderTextureFormat();
}

int GfxDeviceClient::GetDefaultRenderTextureFormat()
{
    return m_RealDevice != nullptr ? m_RealDevice->GetDefaultRenderTextureFormat()
                                   : GfxDevice::GetDefaultRenderTextureFormat();
}

// Borrows the device for the query. In threaded mode an outermost call costs two waits, one to
// take the device and one to give it back, so it is not something to call for each draw.
void* GfxDeviceClient::GetNativeGfxDevice()
{
    if (m_RealDevice == nullptr)
        return nullptr;
    AcquireThreadOwnership();
    void* result = m_RealDevice->GetNativeGfxDevice();
    ReleaseThreadOwnership();
    return result;
}

void* GfxDeviceClient::GetNativeTexturePointer(TextureID texture)
{
    // Checked before ownership is taken, since without a real device there is nothing to ask and
    // the result is null.
    if (m_RealDevice == nullptr)
        return nullptr;
    AcquireThreadOwnership();
    void* result = m_RealDevice->GetNativeTexturePointer(texture);
    ReleaseThreadOwnership();
    return result;
}

uint32_t GfxDeviceClient::GetNativeTextureID(TextureID texture)
{
    if (m_RealDevice == nullptr)
        return 0;
    AcquireThreadOwnership();
    uint32_t result = m_RealDevice->GetNativeTextureID(texture);
    ReleaseThreadOwnership();
    return result;
}

void GfxDeviceClient::IssuePluginEvent(int eventId)
{
    RecordOrForward(kGfxCmd_IssuePluginEvent, int32_t(eventId),
                    [&](GfxThreadableDevice& real) { real.IssuePluginEvent(eventId); });
}

void GfxDeviceClient::SetStereoTarget(int eye)
{
    RecordOrForward(kGfxCmd_SetStereoTarget, int32_t(eye),
                    [&](GfxThreadableDevice& real) { real.SetStereoTarget(eye); });
}

bool GfxDeviceClient::SpareQueryTrue()
{
    return m_RealDevice != nullptr ? m_RealDevice->SpareQueryTrue() : GfxDevice::SpareQueryTrue();
}

bool GfxDeviceClient::SpareStereoCommand(int value)
{
    if (m_Serialize)
    {
        WriteCommand(kGfxCmd_SpareStereoCommand);
        WriteGfxItem<int32_t>(*m_CommandQueue, value);
        m_CommandQueue->SubmitWriteData();
    }
    else
        FORWARD(SpareStereoCommand(value));
    // The result does not depend on the device: it is true even if the command is still in the
    // stream or there is no device to run it.
    return true;
}

// The stats record serves as a carrier of three integers here; its fields hold the topology, the
// vertex count and the instance count in that order.
void GfxDeviceClient::DrawNullGeometry(int topology, int vertexCount, int instanceCount)
{
    RecordOrForward(kGfxCmd_DrawNullGeometry, GfxCmdStats{topology, vertexCount, instanceCount},
                    [&](GfxThreadableDevice& real) { real.DrawNullGeometry(topology, vertexCount, instanceCount); });
}

void GfxDeviceClient::DrawNullGeometryIndirect(int topology, uint32_t argsBufferId, uint32_t argsOffset)
{
    if (m_Serialize)
    {
        WriteCommand(kGfxCmd_DrawNullGeometryIndirect);
        WriteGfxItem<uint32_t>(*m_CommandQueue, (uint32_t)topology);
        // The buffer id is widened to 64 bits in the stream, as in the other compute buffer
        // commands, and the reader has to take it at that width.
        WriteGfxItem<uint64_t>(*m_CommandQueue, argsBufferId);
        WriteGfxItem<uint32_t>(*m_CommandQueue, argsOffset);
    }
    else
        FORWARD(DrawNullGeometryIndirect(topology, argsBufferId, argsOffset));
}

// ---------------------------------------------------------------------------
// Compute

void GfxDeviceClient::SetComputeBufferData(uint32_t bufferId, const void* data, size_t size)
{
    if (!m_Serialize)
    {
        FORWARD(SetComputeBufferData(bufferId, data, size));
        return;
    }
    // The data is part of the stream and the command is a one-time upload, so a recording that
    // contains it is played once and not kept.
    FailRecording();
    WriteCommand(kGfxCmd_SetComputeBufferData);
    WriteGfxItem<uint64_t>(*m_CommandQueue, bufferId);
    WriteGfxItem<uint64_t>(*m_CommandQueue, size);
    m_CommandQueue->WriteStreamingData(data, (uint32_t)size, kGfxStreamingAlignment, kGfxStreamingChunkSize);
}

// The render thread writes straight into the caller's memory, which must have room for size bytes.
// If there is no worker or a recording is open, the memory is left untouched, and the caller gets
// no other sign than the logged error of the latter case.
void GfxDeviceClient::GetComputeBufferData(uint32_t bufferId, void* destination, size_t size)
{
    if (!m_Serialize)
    {
        FORWARD(GetComputeBufferData(bufferId, destination, size));
        return;
    }
    if (m_DeviceWorker == nullptr || !CanWaitForRenderThread("GetComputeBufferData"))
        return;
    WriteCommand(kGfxCmd_GetComputeBufferData);
    WriteGfxItem<uint64_t>(*m_CommandQueue, bufferId);
    WriteGfxItem<uint64_t>(*m_CommandQueue, size);
    WriteGfxPointer(*m_CommandQueue, destination);
    SubmitAndWait();
}

void GfxDeviceClient::CopyComputeBufferCount(uint32_t source, uint32_t destination, uint32_t destinationOffset)
{
    if (m_Serialize)
    {
        WriteCommand(kGfxCmd_CopyComputeBufferCount);
        WriteGfxItem<uint64_t>(*m_CommandQueue, source);
        WriteGfxItem<uint64_t>(*m_CommandQueue, destination);
        WriteGfxItem<uint32_t>(*m_CommandQueue, destinationOffset);
    }
    else
        FORWARD(CopyComputeBufferCount(source, destination, destinationOffset));
}

void GfxDeviceClient::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    if (m_Serialize)
    {
        WriteCommand(kGfxCmd_SetRandomWriteTargetTexture);
        WriteGfxItem<int32_t>(*m_CommandQueue, index);
        WriteGfxItem<uint64_t>(*m_CommandQueue, texture);
    }
    else
        FORWARD(SetRandomWriteTargetTexture(index, texture));
}

void GfxDeviceClient::SetRandomWriteTargetBuffer(int index, uint32_t bufferId)
{
    if (m_Serialize)
    {
        WriteCommand(kGfxCmd_SetRandomWriteTargetBuffer);
        WriteGfxItem<int32_t>(*m_CommandQueue, index);
        WriteGfxItem<uint64_t>(*m_CommandQueue, bufferId);
    }
    else
        FORWARD(SetRandomWriteTargetBuffer(index, bufferId));
}

void GfxDeviceClient::ClearRandomWriteTargets()
{
    RecordOrForward(kGfxCmd_ClearRandomWriteTargets,
                    [&](GfxThreadableDevice& real) { real.ClearRandomWriteTargets(); });
}

// Returns a record at once; the real program is filled in when the command runs. The code is
// streamed into the command queue and the caller may free it on return. Like the other creating
// commands with data, it makes an open recording unfit to be kept.
ComputeProgramHandle* GfxDeviceClient::CreateComputeProgram(const uint8_t* code, size_t size)
{
    ClientComputeProgram* record = VANTU_NEW(ClientComputeProgram, kMemGfxThread);
    if (m_Serialize)
    {
        FailRecording();
        WriteCommand(kGfxCmd_CreateComputeProgram);
        WriteGfxPointer(*m_CommandQueue, record);
        WriteGfxItem<uint64_t>(*m_CommandQueue, size);
        m_CommandQueue->WriteStreamingData(code, (uint32_t)size, kGfxStreamingAlignment, kGfxStreamingChunkSize);
    }
    else if (m_RealDevice != nullptr)
        record->realProgram = m_RealDevice->CreateComputeProgram(code, size);
    return (ComputeProgramHandle*)record;
}

// Sets the caller's handle to null and hands the record to the render thread when serializing,
// since queued bind and dispatch commands may still point to it. When forwarding, the real program
// and the record are destroyed here.
void GfxDeviceClient::DestroyComputeProgram(ComputeProgramHandle** program)
{
    ClientComputeProgram* record = (ClientComputeProgram*)*program;
    if (record == nullptr)
        return;
    if (m_Serialize)
    {
        WriteCommand(kGfxCmd_DestroyComputeProgram);
        WriteGfxPointer(*m_CommandQueue, record);
    }
    else
    {
        if (m_RealDevice != nullptr && record->realProgram != nullptr)
            m_RealDevice->DestroyComputeProgram(&record->realProgram);
        VANTU_DELETE(record, kMemGfxThread);
    }
    *program = nullptr;
}

// Fills handles with new client records and has the real buffers created for them. When
// forwarding, more than 16 are refused before anything is allocated, so handles is then left as it
// was. A count of zero or less does nothing.
void GfxDeviceClient::CreateComputeConstantBuffers(int count, const uint32_t* sizes, ConstantBufferHandle** handles)
{
    if (count <= 0)
        return;
    // Forwarding passes the real handles through a local array of 16.
    if (!m_Serialize && count > kMaxComputeConstantBuffers)
    {
        ErrorString(Format("CreateComputeConstantBuffers: %d constant buffers passed, at most %d are supported", count,
                           kMaxComputeConstantBuffers));
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        ClientConstantBuffer* record = VANTU_NEW(ClientConstantBuffer, kMemGfxThread);
        record->size = (int32_t)sizes[i];
        handles[i] = (ConstantBufferHandle*)record;
    }
    if (m_Serialize)
    {
        WriteCommand(kGfxCmd_CreateComputeConstantBuffers);
        WriteGfxItem<uint32_t>(*m_CommandQueue, (uint32_t)count);
        for (int i = 0; i < count; ++i)
            WriteGfxPointer(*m_CommandQueue, handles[i]);
        return;
    }
    if (m_RealDevice == nullptr)
        return;
    ConstantBufferHandle* real[kMaxComputeConstantBuffers] = {};
    // The real device fills a local array of handles, because the caller's array must hold client
    // records. Each real handle is then stored in the record with the same index.
    m_RealDevice->CreateComputeConstantBuffers(count, sizes, real);
    for (int i = 0; i < count; ++i)
        ((ClientConstantBuffer*)handles[i])->realBuffer = real[i];
}

void GfxDeviceClient::DestroyComputeConstantBuffers(int count, ConstantBufferHandle** handles)
{
    if (count <= 0)
        return;
    if (!m_Serialize && count > kMaxComputeConstantBuffers)
    {
        ErrorString(Format("DestroyComputeConstantBuffers: %d constant buffers passed, at most %d are supported", count,
                           kMaxComputeConstantBuffers));
        return;
    }
    if (m_Serialize)
    {
        WriteCommand(kGfxCmd_DestroyComputeConstantBuffers);
        WriteGfxItem<uint32_t>(*m_CommandQueue, (uint32_t)count);
        for (int i = 0; i < count; ++i)
            WriteGfxPointer(*m_CommandQueue, handles[i]);
    }
    else
    {
        // The real handles are collected before the records that hold them are deleted, and then
        // destroyed together in one call. Empty entries stay null in the array.
        ConstantBufferHandle* real[kMaxComputeConstantBuffers] = {};
        for (int i = 0; i < count; ++i)
        {
            ClientConstantBuffer* record = (ClientConstantBuffer*)handles[i];
            real[i] = record != nullptr ? record->realBuffer : nullptr;
            if (record != nullptr)
                VANTU_DELETE(record, kMemGfxThread);
        }
        FORWARD(DestroyComputeConstantBuffers(count, real));
    }
    // Cleared in both modes. When serializing the records still exist, but they belong to the
    // render thread from here on.
    for (int i = 0; i < count; ++i)
        handles[i] = nullptr;
}

void GfxDeviceClient::UpdateComputeConstantBuffers(int count, ConstantBufferHandle** handles, uint32_t dirtyMask,
                                                   const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                                   const int* bindings)
{
    if (count <= 0)
        return;
    if (!m_Serialize && count > kMaxComputeConstantBuffers)
    {
        ErrorString(Format("UpdateComputeConstantBuffers: %d constant buffers passed, at most %d are supported", count,
                           kMaxComputeConstantBuffers));
        return;
    }
    if (m_Serialize)
    {
        // The data block is as long as the furthest end of any buffer's range, since the offsets
        // point into one shared block. Offsets 0 and 256 with sizes 64 and 128 give 384 bytes. The
        // sum is made in 64 bits so that it cannot wrap.
        uint64_t dataSize = 0;
        for (int i = 0; i < count; ++i)
            if ((uint64_t)offsets[i] + sizes[i] > dataSize)
                dataSize = (uint64_t)offsets[i] + sizes[i];
        // After the count and the mask follow, for each buffer, its record, binding, offset and
        // size, and then the data size and the data. All ranges are sent, whatever the mask says,
        // so the offsets stay valid on the reading side.
        WriteCommand(kGfxCmd_UpdateComputeConstantBuffers);
        WriteGfxItem<uint32_t>(*m_CommandQueue, (uint32_t)count);
        WriteGfxItem<uint32_t>(*m_CommandQueue, dirtyMask);
        for (int i = 0; i < count; ++i)
        {
            WriteGfxPointer(*m_CommandQueue, handles[i]);
            WriteGfxItem<uint32_t>(*m_CommandQueue, (uint32_t)bindings[i]);
            WriteGfxItem<uint32_t>(*m_CommandQueue, offsets[i]);
            WriteGfxItem<uint32_t>(*m_CommandQueue, sizes[i]);
        }
        WriteGfxItem<uint64_t>(*m_CommandQueue, dataSize);
        m_CommandQueue->WriteStreamingData(data, (uint32_t)dataSize, kGfxStreamingAlignment, kGfxStreamingChunkSize);
        return;
    }
    ConstantBufferHandle* real[kMaxComputeConstantBuffers] = {};
    for (int i = 0; i < count; ++i)
        real[i] = handles[i] != nullptr ? ((ClientConstantBuffer*)handles[i])->realBuffer : nullptr;
    FORWARD(UpdateComputeConstantBuffers(count, real, dirtyMask, data, sizes, offsets, bindings));
}

void GfxDeviceClient::CreateComputeBuffer(uint32_t bufferId, size_t count, size_t stride, uint32_t flags)
{
    if (m_Serialize)
    {
        WriteCommand(kGfxCmd_CreateComputeBuffer);
        WriteGfxItem<uint64_t>(*m_CommandQueue, bufferId);
        WriteGfxItem<uint64_t>(*m_CommandQueue, count);
        WriteGfxItem<uint64_t>(*m_CommandQueue, stride);
        WriteGfxItem<uint32_t>(*m_CommandQueue, flags);
    }
    else
        FORWARD(CreateComputeBuffer(bufferId, count, stride, flags));
}

void GfxDeviceClient::DestroyComputeBuffer(uint32_t bufferId)
{
    // Id 0 means no buffer, so there is nothing to destroy and no command is sent.
    if (bufferId == 0)
        return;
    RecordOrForward(kGfxCmd_DestroyComputeBuffer, uint64_t(bufferId),
                    [&](GfxThreadableDevice& real) { real.DestroyComputeBuffer(bufferId); });
}

// Takes the address of a handle. A null address is ignored in both modes; a null handle is sent
// through the stream as null, while on the forwarding path nothing is called for it.
void GfxDeviceClient::BindComputeProgram(ComputeProgramHandle** program)
{
    if (program == nullptr)
        return;
    ClientComputeProgram* record = (ClientComputeProgram*)*program;
    if (m_Serialize)
    {
        WriteCommand(kGfxCmd_BindComputeProgram);
        WriteGfxPointer(*m_CommandQueue, record);
    }
    else if (record != nullptr)
        FORWARD(BindComputeProgram(&record->realProgram));
}

void GfxDeviceClient::DispatchComputeProgram(ComputeProgramHandle** program, uint32_t groupsX, uint32_t groupsY,
                                             uint32_t groupsZ)
{
    if (program == nullptr)
        return;
    ClientComputeProgram* record = (ClientComputeProgram*)*program;
    if (m_Serialize)
    {
        WriteCommand(kGfxCmd_DispatchComputeProgram);
        WriteGfxPointer(*m_CommandQueue, record);
        WriteGfxItem<uint32_t>(*m_CommandQueue, groupsX);
        WriteGfxItem<uint32_t>(*m_CommandQueue, groupsY);
        WriteGfxItem<uint32_t>(*m_CommandQueue, groupsZ);
    }
    else if (record != nullptr)
        FORWARD(DispatchComputeProgram(&record->realProgram, groupsX, groupsY, groupsZ));
}

// ---------------------------------------------------------------------------
// The dynamic vertex buffer and display lists

DynamicVBO* GfxDeviceClient::CreateDynamicVBO()
{
    return VANTU_NEW(ThreadedDynamicVBO, kMemGfxDevice, *this);
}

// Redirects the client into the recording context. From here until EndRecording commands are
// collected in the growable stream and nothing can wait for the render thread. Recordings do not
// nest, so a second call is refused with an error and leaves the open one untouched.
bool GfxDeviceClient::BeginRecording()
{
    // Two record contexts: the render thread's and one recording.
    if (m_RecordDepth != 0)
    {
        ErrorString("BeginRecording: a display list is already being recorded");
        return false;
    }
    DisplayListContext& outer = *m_CurrentContext;
    m_RecordDepth = 1;
    m_IsRecording = true;
    m_CurrentContext = &m_RecordContexts[1];
    // The list starts with the stages that are active now, so IsShaderActive gives the same
    // answers before the first SetShadersMainThread inside the recording. shadersSet is cleared,
    // so it tells afterwards whether the list bound shaders of its own.
    std::memcpy(m_CurrentContext->shaderStages, outer.shaderStages, sizeof(outer.shaderStages));
    m_CurrentContext->shadersSet = false;
    m_CurrentContext->stencilRefBits = 0;
    m_CommandQueue = m_CurrentContext->stream;
    // Set even for a client without a render thread and for one that owns the device, where calls
    // were forwarded up to now.
    m_Serialize = true;
    return true;
}

// Closes the recording, plays it once and hands the list to the caller. Returns false with a null
// list if nothing was being recorded or the recording was marked as failed. With a null outList
// the list is played and released, and the result is still true.
bool GfxDeviceClient::EndRecording(GfxDisplayList** outList, const ShaderGlobalState* patchSource)
{
    if (outList != nullptr)
        *outList = nullptr;
    if (m_RecordDepth == 0)
    {
        ErrorString("EndRecording: no display list is being recorded");
        return false;
    }
    DisplayListContext& context = *m_CurrentContext;
    WriteCommand(kGfxCmd_EndDisplayList);
    // The list is built from the stream's bytes and the context's patches, so this must come
    // before Reset, which also wipes the failure mark read on the next lines.
    ThreadedDisplayList* list = VANTU_NEW(ThreadedDisplayList, kMemGfxThread, context.stream->GetBuffer(),
                                          context.stream->GetCurrentSize(), context);
    const bool failed = context.recordingFailed;
    context.Reset();
    m_RecordDepth = 0;
    m_IsRecording = false;
    // Goes back to the mode that held before: writing commands only if there is a render thread
    // and this thread does not own the device. A list recorded while ownership was held is
    // followed by forwarding again. The context and queue are restored as well before the list is
    // played, or it would be played into the recording stream.
    m_Serialize = m_Threaded && m_ThreadOwnershipCount == 0;
    m_CurrentContext = &m_RecordContexts[0];
    m_CommandQueue = m_Threaded ? m_RecordContexts[0].stream : nullptr;
    // The recorded commands have not run yet: the list plays once now.
    list->CallOn(*this, patchSource);
    // Lists marked by FailRecording hold work that must not be repeated or values that cannot be
    // renewed. The work was done by the play above, so the caller loses nothing but the list.
    if (failed)
    {
        list->Release(kMemGfxThread);
        return false;
    }
    if (outList != nullptr)
        *outList = list;
    else
        list->Release(kMemGfxThread);
    return true;
}

// Opens a batch in the base class and keeps a copy of its description. The copy is needed because
// ForwardBillboardBatch may turn the whole batch into one command, and the render thread then has
// to open the batch with the same parameters.
void GfxDeviceClient::BeginDynamicBatching(const ChannelAssigns& channels, uint32_t channelMask, uint32_t stride,
                                           VertexDeclaration* vertexDecl, uint32_t vertexCount, uint32_t indexCount,
                                           int topology)
{
    m_OpenBatch = {};
    m_OpenBatch.channels = channels;
    m_OpenBatch.channelMask = channelMask;
    m_OpenBatch.stride = stride;
    m_OpenBatch.vertexCount = vertexCount;
    m_OpenBatch.indexCount = indexCount;
    m_OpenBatch.topology = topology;
    m_OpenBatch.vertexDecl = (uint64_t)(uintptr_t)vertexDecl;
    m_BatchForwarded = false;
    GfxDevice::BeginDynamicBatching(channels, channelMask, stride, vertexDecl, vertexCount, indexCount, topology);
}

// Sends a billboard batch to the render thread, which runs the writer there instead of here. When
// not serializing, the batch is written on the spot. The device passed in must be a
// GfxDeviceClient, as the cast is not checked.
void GfxDeviceClient::ForwardBillboardBatch(GfxDevice& device, BillboardBatchWriter writer,
                                            const void* const* memberRecords, const float* instanceData,
                                            uint32_t floatCount)
{
    GfxDeviceClient& client = static_cast<GfxDeviceClient&>(device);
    if (!client.m_Serialize)
    {
        client.WriteBillboardBatch(writer, memberRecords, instanceData, floatCount);
        return;
    }
    // One forwarded write per batch: the render thread opens its own chunk.
    if (client.m_BatchForwarded)
        return;
    // Also tells EndDynamicBatching to close the batch with a command; further writes to the same
    // batch are ignored until it is reset.
    client.m_BatchForwarded = true;
    GfxCmdBillboardBatch batch = client.m_OpenBatch;
    batch.floatCount = floatCount;
    batch.writer = (uint64_t)(uintptr_t)writer;
    // Only the addresses of the four member records are sent, so the records must still exist when
    // the render thread runs the writer. The instance data, in contrast, travels in the stream at
    // 4 bytes per float: 40 floats take 160 bytes.
    for (int i = 0; i < 4; ++i)
        batch.records[i] = (uint64_t)(uintptr_t)memberRecords[i];
    CommandStreamBuffer& stream = *client.m_CommandQueue;
    WriteGfxItem<uint32_t>(stream, kGfxCmd_DynamicBatchBillboards);
    WriteGfxItem(stream, batch);
    stream.WriteStreamingData(instanceData, floatCount * 4, kGfxStreamingAlignment, kGfxStreamingChunkSize);
    stream.SubmitWriteData();
}

void GfxDeviceClient::EndDynamicBatching(uint32_t transformType)
{
    // Nothing was forwarded, so the vertices were collected on this side and the base class draws
    // them in the ordinary way.
    if (!m_BatchForwarded)
    {
        GfxDevice::EndDynamicBatching(transformType);
        return;
    }
    m_BatchForwarded = false;
    // The chunk collected here stayed empty; the render thread draws its own.
    AbandonDynamicBatching();
    // The base class is bypassed for a forwarded batch, so the bound surfaces are marked as
    // rendered here before the closing command is written.
    BeforeDrawCall();
    CommandStreamBuffer& stream = *m_CommandQueue;
    WriteGfxItem<uint32_t>(stream, kGfxCmd_EndDynamicBatching);
    WriteGfxItem<uint32_t>(stream, transformType);
    stream.SubmitWriteData();
    // The mirrors follow the identity world matrix the draw set.
    SetWorldMatrixAndType(kIdentityMatrix, transformType);
}
