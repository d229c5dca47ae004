/*
 * Takes commands off a stream and carries them out on the real graphics device. Startup creates
 * that device and may start a thread whose loop hands m_CurrentStream to RunCommand, which reads
 * an id and passes the payload to a handler. Playing a display list pushes a memory stream over
 * the main one, so the same handlers serve both. Client records travel as addresses: create
 * commands fill in the device object, later ones look it up. Results go back through client
 * memory, atomics and two semaphores. RunCommand reads no payload length, so a handler must
 * consume just what was written, in order, or the next id is misread.
 */
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/MaterialPropertyBlock.h"
#include "Runtime/GfxDevice/threaded/ClientRecords.h"
#include "Runtime/GfxDevice/threaded/GfxCommandRecords.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/threaded/ThreadedResources.h"
#include "Runtime/GfxDevice/threaded/ThreadedStreamIO.h"
#include "Runtime/Jobs/CommandStreamBuffer.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/ThreadUtility.h"

namespace
{
// About 50 microseconds of watching before the present's wait sleeps.
const uint32_t kPresentSpinCount = 2048;
// What a damaged stream's matrix reads as.
const GfxCmdMatrix kZeroMatrix = {};
}  // namespace

// Tells whether an id may be dispatched: inside the outer range and not in one of its gaps. A
// one-stream draw carries change flags above its id, which puts it past the upper bound, so
// RunCommand has to pick those draws out before asking here. It also lets
// kGfxCmd_DestroyGpuProgram through beside this test.
bool IsDefinedGfxCommand(uint32_t id)
{
    if (id < kGfxCmd_InvalidateState || id > kGfxCmd_DrawOneStream)
        return false;
    // Single ids refused although they lie between the two bounds; the contiguous gap is left to
    // the final return.
    switch (id)
    {
        case 10002:
        case 10008:
        case 10103:
        case 10121:
        case 10122:
        case 10123:
        case 10124:
        case 10125:
        case 10156:
        case 10157:
            return false;
        default:
            break;
    }
    // The last gap is a run with both ends included: 10128 and 10136 give false, while 10137
    // passes if it is within the outer bounds.
    return id < 10128 || id > 10136;
}

namespace
{
// A streamed block never holds more headers or values than a stream could.
const int32_t kMaxStreamedBlockItems = 1 << 24;

template <class T>
T* RealOf(const void* record)
{
    return record != nullptr ? ((const T*)record)->real : nullptr;
}
// Turns the address of a client surface record into the device's surface. Null comes back for a
// zero address and also for a record whose realSurface is null, so callers cannot tell the two
// apart; SetRenderTargets puts the back buffer in both cases.
RenderSurfaceHandle RealSurface(uint64_t address)
{
    const ClientRenderSurface* surface = (const ClientRenderSurface*)(uintptr_t)address;
    return surface != nullptr ? surface->realSurface : nullptr;
}
}  // namespace

// The main stream is borrowed: the destructor leaves it alone. The slot count fixes how deep
// display lists may nest for the worker's whole life, because both arrays below are sized once. No
// thread or device exists until Startup.
GfxDeviceWorker::GfxDeviceWorker(int slotCount, CommandStreamBuffer* mainStream)
    : m_Scratch(kMemDynamicArray), m_CurrentStream(mainStream), m_MainStream(mainStream), m_SlotCount(slotCount)
{
    // Presents and replies have separate semaphores, so a thread waiting for a frame cannot be
    // woken by the answer to some other command.
    m_PresentSemaphore = VANTU_NEW(Semaphore, kMemGfxThread);
    m_ReplySemaphore = VANTU_NEW(Semaphore, kMemGfxThread);
    m_StatsMutex = VANTU_NEW(Mutex, kMemGfxThread);
    m_StatsCopy.Reset();
    // All zeros, as the client starts its copy: the channels' constructor
    // would mark every input unbound.
    std::memset((void*)&m_OneStreamDraw, 0, sizeof(m_OneStreamDraw));
    // Plain aligned storage with no objects in it yet: the loop below constructs a stream in each
    // slot, and the destructor must destroy them one by one before freeing the block.
    m_ListStreams = (CommandStreamBuffer*)VANTU_MALLOC_ALIGNED(kMemGfxThread, sizeof(CommandStreamBuffer) * slotCount,
                                                               alignof(CommandStreamBuffer));
    for (int i = 0; i < slotCount; ++i)
        new (&m_ListStreams[i]) CommandStreamBuffer();
    // One list pointer for each stream slot, at the same index. A null entry means the slot is not
    // in use, and PopDisplayList restores that.
    m_ListStack = (ThreadedDisplayList**)VANTU_MALLOC(kMemGfxThread, sizeof(ThreadedDisplayList*) * slotCount);
    std::memset(m_ListStack, 0, sizeof(ThreadedDisplayList*) * slotCount);
}

// Tears down in the reverse order of use: the thread first, then the device, the lists and the
// storage. With a thread running, the quit command must already have been sent, since the wait
// ends only when Run has left its loop.
GfxDeviceWorker::~GfxDeviceWorker()
{
    // The thread has to be gone before anything else is touched, because its loop uses the device,
    // the list stack and the semaphores freed below.
    if (m_Thread != nullptr)
    {
        m_Thread->WaitForExit();
        VANTU_DELETE(m_Thread, kMemGfxThread);
        m_Thread = nullptr;
    }
    if (m_RealDevice != nullptr)
    {
        // With the worker thread gone, the destroying thread takes over as render thread before
        // the device is destroyed.
        SetRenderThread();
        // The device is destroyed through the global registration, and only if that still names
        // this one. Otherwise the worker just lets go of its pointer.
        if (GetRealGfxDevice() == m_RealDevice)
            DestroyRealGfxDevice();
        m_RealDevice = nullptr;
    }
    // Lists still on the stack (a stream cut short) keep their call's reference.
    while (m_Depth > 0)
        PopDisplayList();
    // Comes after the pops above, because PopDisplayList still calls Destroy on a slot's stream.
    for (int i = 0; i < m_SlotCount; ++i)
        m_ListStreams[i].~CommandStreamBuffer();
    VANTU_FREE(kMemGfxThread, m_ListStreams);
    VANTU_FREE(kMemGfxThread, m_ListStack);
    VANTU_DELETE(m_PresentSemaphore, kMemGfxThread);
    VANTU_DELETE(m_ReplySemaphore, kMemGfxThread);
    VANTU_DELETE(m_StatsMutex, kMemGfxThread);
    m_Scratch.ClearAndFree();
}

// The previous command is named as well: a handler that reads too little or too much shows up as a
// bad id on the read after it, so the culprit is often the earlier command.
void GfxDeviceWorker::ReportUnhandledCommand(uint32_t lastCommand, uint32_t command)
{
    ErrorString(Format("Gfx command not handled: %d (Last command: %d)", (int)command, (int)lastCommand));
}

// Returns the real device, or null when it could not be created or cannot be threaded. The pointer
// stays the worker's to destroy. With startThread the device belongs to the new thread on return,
// so the caller must not use it directly until ownership has been handed back.
GfxThreadableDevice* GfxDeviceWorker::Startup(GfxRenderer kind, bool startThread, uint32_t)
{
    GfxDevice* device = CreateRealGfxDevice(kind);
    if (device == nullptr)
        return nullptr;
    // The commands need the threadable slots; a device without them cannot
    // stand behind the client.
    if (!device->IsThreadable())
    {
        ErrorString("GfxDevice: the real device cannot run behind a device client");
        // The device has not been registered yet at this point, so it is deleted directly and the
        // global registration stays as it was.
        VANTU_DELETE(device, kMemGfxDevice);
        return nullptr;
    }
    // The downcast relies on the IsThreadable test above.
    m_RealDevice = static_cast<GfxThreadableDevice*>(device);
    SetRealGfxDevice(m_RealDevice);
    // Without a thread the caller keeps ownership, and it has to run the commands itself through
    // RunCommand or CallImmediate.
    if (!startThread)
        return m_RealDevice;

    m_Thread = VANTU_NEW(Thread, kMemGfxThread);
    m_Thread->SetName("VantuGfxDeviceWorker");
    // Released before the thread runs, because acquiring ownership is the new thread's first step.
    m_RealDevice->ReleaseThreadOwnership();
    m_Thread->Run(RunGfxDeviceWorker, this, 0, (int32_t)GetThreadProcessor());
    // Two levels come out of the number: 2 and above run at high priority, 1 and below at normal.
    m_Thread->SetPriority(GetThreadPriority() >= 2 ? kHighPriority : kNormalPriority);
    return m_RealDevice;
}

// Entry point of the thread. The order matters: the thread takes the device, marks itself as
// render thread, announces the device, and only then starts on commands that use it.
void* GfxDeviceWorker::RunGfxDeviceWorker(void* userData)
{
    GfxDeviceWorker* worker = (GfxDeviceWorker*)userData;
    worker->m_RealDevice->AcquireThreadOwnership();
    SetRenderThread();
    worker->m_RealDevice->NotifyDeviceCreated(true);
    worker->Run();
    return nullptr;
}

// Picks up m_CurrentStream afresh on each round, because the command just run may have started or
// ended a display list. The quit command sets m_Quit on this same thread, so the loop ends right
// after that command returns.
void GfxDeviceWorker::Run()
{
    while (!m_Quit)
        RunCommand(*m_CurrentStream);
}

// Reports the flag that the two ownership commands store. The acquire load pairs with their
// release store, so a reader that sees the new value also sees the device's hand-over completed.
bool GfxDeviceWorker::OwnsDevice() const
{
    return AtomicLoad<kAtomicAcquire>(&m_OwnsDevice) != 0;
}
// Number of CPU fences the worker has passed. WaitOnCPUFence compares against it.
int32_t GfxDeviceWorker::GetCompletedFence() const
{
    return AtomicLoad<kAtomicAcquire>(&m_CompletedFence);
}
// The count carried by the latest finished present, stored after the device's present call has
// returned.
int32_t GfxDeviceWorker::GetPresentedFrame() const
{
    return AtomicLoad<kAtomicAcquire>(&m_PresentedFrame);
}

// Takes one signal from the reply semaphore. A command that replies signals once, so it needs
// exactly one wait: a forgotten wait leaves a signal behind, and the next caller would go on
// before its own result is written.
void GfxDeviceWorker::WaitForSignal()
{
    m_ReplySemaphore->WaitForSignal();
}
// Must be paired with a present command that has its signal bit set, since the final wait takes
// that command's signal.
void GfxDeviceWorker::WaitForPresent(int32_t presentCount)
{
    // The main thread usually asks just as the render thread finishes the
    // frame: a short watch of the presented number beats the semaphore's
    // sleep and wake-up, which cost more than a frame of small draws. The
    // semaphore still decides: it was signalled before the number moved.
    for (uint32_t spins = 0; spins < kPresentSpinCount; ++spins)
    {
        // Stops watching once the wanted frame or a later one is out. With 7 presented, asking for
        // 6 gives 1 and leaves the loop; asking for 8 gives -1 and keeps watching.
        if ((int32_t)(GetPresentedFrame() - presentCount) >= 0)
            break;
        SpinLoopPause();
        // Gives up the time slice on every 256th round, first at spins 255 and last at 2047, which
        // makes 8 yields in a full watch of 2048. The render thread can then get on even when the
        // two share a core.
        if ((spins & 255) == 255)
            ThreadYield();
    }
    // Needed even when the watch succeeded: the signal has to be taken, or the next present's wait
    // would return a frame early.
    m_PresentSemaphore->WaitForSignal();
}

// Sleeps in short steps until the worker's fence count reaches the given number. The matching
// fence command must already be on its way to the worker, or the loop has nothing to end it.
void GfxDeviceWorker::WaitOnCPUFence(uint32_t fence)
{
    // The subtraction is unsigned and its result read as signed, so the order survives the
    // counter's wrap. Fence 1 against a completed 0xFFFFFFFF gives 2 and waits; fence 5 against a
    // completed 5 gives 0 and returns.
    while ((int32_t)(fence - (uint32_t)GetCompletedFence()) > 0)
        ThreadSleep(0.001);
}

// Reads the worker's copy rather than the device's live counters, which the render thread changes.
// The numbers are as of the last kGfxCmd_SynchronizeStats, which fills the copy under the same
// mutex.
void GfxDeviceWorker::GetLastFrameStats(GfxDeviceStats& destination)
{
    ScopedMutexLock lock(*m_StatsMutex);
    destination.CopyCountersFrom(m_StatsCopy);
}

// Finds a data block in one of three places: client memory named by an address in the stream, the
// scratch array filled from streamed chunks, or the stream itself. The result is borrowed in each
// case. Use it before the stream's read data is released and before m_Scratch is resized or
// emptied; the handlers do both after the device call. It may be null.
const void* GfxDeviceWorker::ReadBufferData(CommandStreamBuffer& stream, size_t size, bool kept)
{
    // For a kept block the stream holds just its address, not its bytes, so size plays no part.
    // The memory has to outlive the device's use of it.
    if (kept)
    {
        const void* pointer = ReadGfxPointer<const void>(stream);
        stream.ReleaseReadData();
        return pointer;
    }
    if (IsStreamedBlock(stream, size))
    {
        // Left uninitialised because the streamed read fills the array.
        m_Scratch.resize_uninitialized(size);
        stream.ReadStreamingData(m_Scratch.data(), (uint32_t)size, kGfxStreamingAlignment, kGfxStreamingChunkSize);
        return m_Scratch.data();
    }
    // Gives back what has been read so far, so the writer has room for a block of up to half the
    // ring. The command's header goes with it, which is why handlers copy the header out before
    // they call this.
    stream.ReleaseReadData();
    return ReadGfxBlock(stream, (uint32_t)size);
}

// Has to agree with the choice made when the block was written, as the two layouts are read
// differently. A block of exactly half the capacity is still inline; one byte more is streamed.
// Inside a display list the depth is above 0 and blocks of any size are read in one piece.
bool GfxDeviceWorker::IsStreamedBlock(const CommandStreamBuffer& stream, size_t size) const
{
    return size > stream.GetHalfCapacity() && m_Depth == 0;
}

// Ends the life of a pointer that ReadBufferData took from the scratch array, so it comes after
// the device call. The present command is what finally frees the storage.
void GfxDeviceWorker::ReleaseScratchBuffer()
{
    // Emptied, with its storage kept until the frame is presented: a run of
    // large uploads (a level's textures) reuses pages that are already
    // mapped, where fresh ones would cost a page fault every 4 KiB.
    m_Scratch.clear();
}

// Makes a list the current stream. Takes over one reference from the caller, dropped by
// PopDisplayList at the list's end, or right here when the stack is full.
void GfxDeviceWorker::PushDisplayList(ThreadedDisplayList* list)
{
    // The stack has a fixed number of slots; a deeper call is dropped with
    // its reference rather than reading past the slots.
    if (m_Depth >= m_SlotCount)
    {
        ErrorString(Format("Display list calls nested deeper than %d lists are not supported", m_SlotCount));
        list->Release(kMemGfxThread);
        return;
    }
    // Depth is both the number of lists playing and the index of the next free slot: the first
    // list goes into slot 0 and raises it to 1.
    m_ListStack[m_Depth] = list;
    CommandStreamBuffer& slot = m_ListStreams[m_Depth];
    // The list's reference is held for as long as this stream reads the list's commands.
    slot.CreateFromMemory(list->GetCommandBytes(), list->GetCommandSize());
    m_CurrentStream = &slot;
    ++m_Depth;
}

// Ends the innermost list and goes back to whatever called it. From depth 2 the stream in slot 0
// becomes current and continues where it stopped, as its read position was not touched; from depth
// 1 the main stream does. With no list playing nothing happens.
void GfxDeviceWorker::PopDisplayList()
{
    if (m_Depth <= 0)
        return;
    --m_Depth;
    ThreadedDisplayList* list = m_ListStack[m_Depth];
    m_ListStack[m_Depth] = nullptr;
    // The stream goes before the list's reference does, since that release may free the commands
    // the stream was set up on.
    m_ListStreams[m_Depth].Destroy();
    m_CurrentStream = m_Depth == 0 ? m_MainStream : &m_ListStreams[m_Depth - 1];
    if (list != nullptr)
        list->Release(kMemGfxThread);
}

// Plays a whole list before returning, on the calling thread. Lists it calls are included: from
// depth 0 the push makes 1, a nested call 2, and the loop ends when the pops bring it back to 0.
void GfxDeviceWorker::CallImmediate(ThreadedDisplayList* list)
{
    // Balances the release made by PopDisplayList, so the caller keeps its own reference.
    list->AddRef();
    CommandStreamBuffer* outer = m_CurrentStream;
    int baseDepth = m_Depth;
    PushDisplayList(list);
    // Compares with the depth at entry rather than 0, so it also works when called while another
    // list is playing. If the push was refused for depth, the loop body does not run.
    while (m_Depth > baseDepth)
        RunCommand(*m_CurrentStream);
    // Puts back the stream that was current at entry, which need not be the one the last pop
    // selected.
    m_CurrentStream = outer;
}

// Runs at least one command: a run of one-stream draws and affine matrices, then possibly one
// other command. It returns early when the next id is not available yet. Staying on the same
// stream is correct during the run, because neither fast command starts or ends a list.
void GfxDeviceWorker::RunCommand(CommandStreamBuffer& stream)
{
    uint32_t command = ReadGfxItem<uint32_t>(stream);
    // A frame is mostly draws and their matrices, one after the other: they
    // go straight to their handlers, past the check and the dispatch of
    // every other command, and for as long as the next command is one of
    // them and already published, it is taken here too rather than through
    // the loop that runs one command at a time.
    GfxThreadableDevice* device = m_RealDevice;
    // The fast command run last, without its change flags; 0 means that none has run.
    uint32_t handled = 0;
    for (;;)
    {
        // The flags for changed groups share the word with the id. Masking them off lets a draw
        // match whatever changed, and the whole word still goes to the handler, which needs the
        // flags.
        if ((command & ~(uint32_t)kGfxDrawChangedAll) == kGfxCmd_DrawOneStream)
        {
            ExecuteDrawOneStream(stream, *device, command);
            handled = kGfxCmd_DrawOneStream;
        }
        else if (command == kGfxCmd_SetWorldMatrixAffine)
        {
            ExecuteSetWorldMatrixAffine(stream, *device);
            handled = kGfxCmd_SetWorldMatrixAffine;
        }
        else
            break;
        // Asks for the next id without waiting for it. An id found here has been taken from the
        // stream, so when it is not a fast command the code after the loop dispatches it without
        // reading again.
        const void* next = stream.TryGetReadDataPointer(4, 4);
        if (next == nullptr)
        {
            // Recorded before returning, so that a later error report names the command that
            // really came before.
            m_LastCommand = handled;
            return;
        }
        std::memcpy(&command, next, 4);
    }
    // The report below needs the fast command as predecessor, not the one from before this call.
    if (handled != 0)
        m_LastCommand = handled;
    // The two other frequent commands are tested ahead of the check and the large switch.
    // ExecuteCommand handles both as well.
    if (command == kGfxCmd_DrawBuffers)
        ExecuteDrawBuffers(stream, *m_RealDevice);
    else if (command == kGfxCmd_SetWorldMatrix)
        ExecuteSetWorldMatrix(stream, *m_RealDevice);
    else if (!IsDefinedGfxCommand(command) && command != kGfxCmd_DestroyGpuProgram)
    {
        ReportUnhandledCommand(m_LastCommand, command);
        // A stream that ended (a display list read past its end) would be
        // reported for ever: leave the list instead.
        if (command == 0 && m_Depth > 0 && &stream == m_CurrentStream)
            PopDisplayList();
    }
    else
    {
        ExecuteCommand(stream, command);
    }
    // Stored after the handler has run. While a command executes, m_LastCommand therefore still
    // names the one before it, which the report in the default case of ExecuteCommand depends on.
    m_LastCommand = command;
}

namespace
{
// Gets the device's buffer from the address of a client proxy; null for a zero address or a proxy
// without a real buffer. The create commands fill in the proxy while commands execute, so a
// command after them in the stream sees the result without a lock.
template <class Proxy, class Real>
Real* RealBuffer(uint64_t address)
{
    Proxy* proxy = (Proxy*)(uintptr_t)address;
    return proxy != nullptr ? proxy->real : nullptr;
}

// The ring's chunks of a streamed block, handed to the device as they come;
// what the device asks for whole is gathered into the worker's scratch array.
class RingStreamedData final : public GfxStreamedData
{
public:
    // Build it right after the command's header has been read, with the block's full size: the
    // reader starts at the stream's present position.
    RingStreamedData(CommandStreamBuffer& stream, uint32_t size, dynamic_array<uint8_t>& scratch)
        : m_Reader(stream, size, kGfxStreamingAlignment, kGfxStreamingChunkSize), m_Scratch(scratch)
    {
    }
    // Returns the next run of bytes and its length, or null with a length of 0 when the block is
    // used up.
    const uint8_t* NextPiece(size_t& size) override
    {
        uint32_t count = 0;
        const uint8_t* piece = (const uint8_t*)m_Reader.Next(count);
        size = piece != nullptr ? count : 0;
        return piece;
    }
    // Copies what has not been handed out yet into one contiguous array. If pieces totalling 300
    // of 1000 bytes were already taken, the result holds 700 bytes and starts at byte 300 of the
    // block.
    const uint8_t* GatherRest() override
    {
        m_Scratch.resize_uninitialized(m_Reader.GetRemaining());
        uint8_t* target = m_Scratch.data();
        size_t size = 0;
        while (const uint8_t* piece = NextPiece(size))
        {
            // Each piece is copied before the next one is asked for, and the bytes remaining were
            // measured before the first, so the pieces fit the array exactly.
            std::memcpy(target, piece, size);
            target += size;
        }
        return m_Scratch.data();
    }
    // The chunks the device left unread are passed over.
    void Finish() { m_Reader.Finish(); }

private:
    CommandStreamBuffer::StreamingReader m_Reader;
    // Borrowed from the worker. A gathered block stays in it until the upload command empties the
    // scratch array after the device call.
    dynamic_array<uint8_t>& m_Scratch;
};

// Writes a block from the stream into part of a buffer, for index and vertex buffers alike. The
// block is consumed even when the range is refused, because the next command's id lies behind it.
// A device End call follows only a Begin that returned storage.
template <class Proxy>
void WriteRange(GfxDeviceWorker& worker, GfxThreadableDevice& device, CommandStreamBuffer& stream, bool isIndex)
{
    GfxCmdBufferRange range = ReadGfxItem<GfxCmdBufferRange>(stream);
    Proxy* proxy = (Proxy*)(uintptr_t)range.buffer;
    GfxBuffer* real = proxy != nullptr ? proxy->real : nullptr;
    // A missing buffer counts as having size 0, and the test below refuses it explicitly, so even
    // an empty write to it is reported.
    const uint64_t bufferSize = real != nullptr ? real->m_Size : 0;
    // Offset and size are bounded one by one before they are added, so a huge value cannot wrap
    // round to a small sum. For a buffer of 100, offset 60 with size 50 passes the first two tests
    // and fails the third with 110; offset 100 with size 0 is accepted.
    const bool inside = real != nullptr && range.offset <= bufferSize && range.size <= bufferSize &&
                        range.offset + range.size <= bufferSize;
    const char* refusal =
        isIndex ? "Illegal offset/size in BeginWriteIndices()" : "Illegal offset/size in BeginWriteVertices()";
    void* target = nullptr;
    if (worker.IsStreamedBlock(stream, (size_t)range.size))
    {
        // The chunks go straight from the ring into the buffer's storage.
        if (inside)
        {
            target = isIndex ? device.BeginIndexBufferWrite((IndexBuffer*)real, range.offset, range.size)
                             : device.BeginVertexBufferWrite((VertexBuffer*)real, range.offset, range.size);
        }
        // Reached with a null target as well, when the range was refused or the device gave no
        // storage: the chunks still lie ahead of the next command.
        stream.ReadStreamingData(target, (uint32_t)range.size, kGfxStreamingAlignment, kGfxStreamingChunkSize);
        if (!inside)
            ErrorString(refusal);
        // Nothing was opened, so there is no write to end.
        if (target == nullptr)
            return;
    }
    else
    {
        // Read before the range is looked at, so that a refusal still leaves the stream at the
        // next command.
        const void* data = worker.ReadBufferData(stream, (size_t)range.size, false);
        if (!inside || data == nullptr)
        {
            ErrorString(refusal);
            return;
        }
        // The storage is opened only once the data is in hand, which keeps Begin and End paired
        // when the block could not be read.
        target = isIndex ? device.BeginIndexBufferWrite((IndexBuffer*)real, range.offset, range.size)
                         : device.BeginVertexBufferWrite((VertexBuffer*)real, range.offset, range.size);
        if (target == nullptr)
            return;
        std::memcpy(target, data, (size_t)range.size);
    }
    // Both paths meet here with the bytes in place. The End call receives the same size as Begin.
    if (isIndex)
        device.EndIndexBufferWrite((IndexBuffer*)real, range.size);
    else
        device.EndVertexBufferWrite((VertexBuffer*)real, range.size);
}

// Reads a named-object header and the text behind it. The header is filled in whatever happens to
// the text, so callers can use its object. The length includes the terminator: "abc" has length 4
// and text[3] must be zero. An empty string replaces a missing or unterminated name. The result
// may point into the stream, so use it before the read data is released.
const void* ReadName(CommandStreamBuffer& stream, GfxCmdNamed& header)
{
    header = ReadGfxItem<GfxCmdNamed>(stream);
    // No text block is read for such a length, so none may have been written.
    if (header.length <= 0)
        return "";
    const char* text = (const char*)ReadGfxBlock(stream, (uint32_t)header.length);
    // A name always ends inside its block.
    return text != nullptr && text[header.length - 1] == '\0' ? text : "";
}
}  // namespace

// A world matrix comes with every draw: read in place, as the last item of
// its command.
void GfxDeviceWorker::ExecuteSetWorldMatrix(CommandStreamBuffer& stream, GfxThreadableDevice& device)
{
    const void* matrix = stream.GetReadDataPointer(GfxStreamSize<GfxCmdMatrix>(), 4);
    // The device gets a pointer into the stream itself. Nothing is released here; that is left to
    // the commands that follow, such as the draw.
    device.SetWorldMatrix(matrix != nullptr ? (const float*)matrix : kZeroMatrix.m);
}

// The short form of a world matrix: 48 bytes, or 12 four-byte words, in place of the 64 bytes of a
// full one. It is expanded into a local array first, since SetWorldMatrix expects all 16 floats.
void GfxDeviceWorker::ExecuteSetWorldMatrixAffine(CommandStreamBuffer& stream, GfxThreadableDevice& device)
{
    const void* words = stream.GetReadDataPointer(48, 8);
    float matrix[16];
    if (words != nullptr)
        GfxMatrixFromAffineWords(words, matrix);
    else
        std::memcpy(matrix, kZeroMatrix.m, sizeof(matrix));
    device.SetWorldMatrix(matrix);
}

namespace
{
// The words each combination of changed groups brings, and where each
// group lies in the kept draw.
struct OneStreamGroup
{
    // The group's flag in the command word.
    uint32_t bit;
    // Where the group starts inside GfxCmdDrawOneStream, in bytes.
    uint32_t offset;
    // Bytes the group takes, the same in the stream as in the kept draw.
    uint32_t size;
};
// The order of the entries is the order of the groups in a payload, so the writer must use it too.
// The sizes add up to 96 bytes for a draw in which everything changed.
constexpr OneStreamGroup kOneStreamGroups[] = {
    {kGfxDrawChangedIndexBuffer, offsetof(GfxCmdDrawOneStream, indexBuffer), 8},
    {kGfxDrawChangedDeclaration, offsetof(GfxCmdDrawOneStream, vertexDecl), 8},
    {kGfxDrawChangedChannels, offsetof(GfxCmdDrawOneStream, channels), 40},
    {kGfxDrawChangedStream, offsetof(GfxCmdDrawOneStream, streamBuffer), 16},
    {kGfxDrawChangedRange, offsetof(GfxCmdDrawOneStream, range), 24},
};
// Adds up the payload size for each of the 32 combinations of five flags at compile time. The
// index is the flag part of the command word moved down by 16 bits. Index 0 gives 0, and the
// largest sum, 96, fits the table's byte entries.
constexpr std::array<uint8_t, 32> OneStreamPayloadSizes()
{
    std::array<uint8_t, 32> sizes = {};
    for (uint32_t mask = 0; mask < 32; ++mask)
        for (const OneStreamGroup& group : kOneStreamGroups)
            if ((mask << 16) & group.bit)
                sizes[mask] = (uint8_t)(sizes[mask] + group.size);
    return sizes;
}
constexpr std::array<uint8_t, 32> kOneStreamPayloadSizes = OneStreamPayloadSizes();
}  // namespace

// The groups that changed are copied over the kept draw, which then goes to
// the device with its proxies resolved.
void GfxDeviceWorker::ExecuteDrawOneStream(CommandStreamBuffer& stream, GfxThreadableDevice& device, uint32_t changed)
{
    // The kept draw lives on between commands, starting from the constructor's zeros. A draw
    // without flags has no payload and repeats the last one, so the writer's record of the last
    // draw has to follow the order in which commands are really run.
    GfxCmdDrawOneStream& draw = m_OneStreamDraw;
    if ((changed & kGfxDrawChangedAll) != 0)
    {
        // One lookup gives the size of the whole payload, so a single read covers it. If the index
        // buffer and the range changed, that is 8 + 24 = 32 bytes.
        const uint32_t size = kOneStreamPayloadSizes[(changed & kGfxDrawChangedAll) >> 16];
        const uint8_t* payload = (const uint8_t*)stream.GetReadDataPointer(size, 8);
        // Leaves the kept draw as it was and draws nothing, rather than drawing with half of the
        // changes.
        if (payload == nullptr)
            return;
        uint8_t* kept = (uint8_t*)&draw;
        for (const OneStreamGroup& group : kOneStreamGroups)
        {
            // The payload pointer advances only past groups that are present, which is why the
            // groups must be visited in the order they were written.
            if ((changed & group.bit) != 0)
            {
                std::memcpy(kept + group.offset, payload, group.size);
                payload += group.size;
            }
        }
    }
    VertexStreamSource source;
    // The kept draw stores proxy addresses, and they are resolved anew for each draw. A repeated
    // draw thus uses the real buffer the proxy holds now.
    source.buffer = RealBuffer<ThreadedVertexBuffer, VertexBuffer>(draw.streamBuffer);
    source.stride = (uint32_t)draw.stride;
    ThreadedVertexDeclaration* declaration = (ThreadedVertexDeclaration*)(uintptr_t)draw.vertexDecl;
    // This form stands for one vertex stream and one range; draws with other counts come as
    // kGfxCmd_DrawBuffers.
    device.DrawBuffers(RealBuffer<ThreadedIndexBuffer, IndexBuffer>(draw.indexBuffer), &source, 1, &draw.range, 1,
                       declaration != nullptr ? declaration->real : nullptr, draw.channels);
    stream.ReleaseReadDataInBatches();
}

// The general draw: a fixed record, then streamCount stream entries, then rangeCount ranges. The
// stream entries are translated from proxies to real buffers, while the ranges are used where they
// lie.
void GfxDeviceWorker::ExecuteDrawBuffers(CommandStreamBuffer& stream, GfxThreadableDevice& device)
{
    // Copied into the worker's own record: a fresh one would set its
    // bindings up per draw only to have them overwritten.
    const void* source =
        stream.GetReadDataPointer(GfxStreamSize<GfxCmdDrawBuffers>(), GfxStreamAlignment<GfxCmdDrawBuffers>());
    if (source != nullptr)
        std::memcpy((void*)&m_DrawRecord, source, sizeof(m_DrawRecord));
    else
        m_DrawRecord = GfxCmdDrawBuffers{};
    const GfxCmdDrawBuffers& r = m_DrawRecord;
    // Negative counts become 0, so neither the loop nor the size computed for the ranges can see
    // them.
    const int streamCount = r.streamCount > 0 ? r.streamCount : 0;
    const int rangeCount = r.rangeCount > 0 ? r.rangeCount : 0;
    // The worker's own array: a fresh one per draw would be cleared
    // per draw.
    std::vector<VertexStreamSource> manyStreams;
    // The member array serves draws of up to 8 streams; a ninth moves the draw to the vector,
    // which allocates nothing while it stays empty. Entries past streamCount may be left over from
    // earlier draws, and the count passed on keeps the device away from them.
    VertexStreamSource* sources = m_DrawStreams;
    if (streamCount > 8)
    {
        manyStreams.resize(streamCount);
        sources = manyStreams.data();
    }
    for (int i = 0; i < streamCount; ++i)
    {
        GfxCmdStream s = ReadGfxItem<GfxCmdStream>(stream);
        sources[i].buffer = RealBuffer<ThreadedVertexBuffer, VertexBuffer>(s.buffer);
        sources[i].stride = (uint32_t)s.stride;
    }
    // Read as one array in place, after the stream entries, which is its position in the command.
    const DrawBuffersRange* ranges =
        rangeCount != 0 ? (const DrawBuffersRange*)stream.GetReadDataPointer(sizeof(DrawBuffersRange) * rangeCount, 4)
                        : nullptr;
    ThreadedVertexDeclaration* declaration = (ThreadedVertexDeclaration*)(uintptr_t)r.vertexDecl;
    // A draw that names ranges which could not be read is dropped. One that names none still goes
    // to the device, with a null array and a count of 0.
    if (rangeCount == 0 || ranges != nullptr)
        device.DrawBuffers(RealBuffer<ThreadedIndexBuffer, IndexBuffer>(r.indexBuffer), sources, streamCount, ranges,
                           rangeCount, declaration != nullptr ? declaration->real : nullptr, r.channels);
    // Comes after the device call because ranges points into the stream.
    stream.ReleaseReadDataInBatches();
}

// Dispatches the commands RunCommand does not handle itself. Reads come before null tests wherever
// the size is known, so a missing record costs the operation but not the stream's position.
// Commands the client waits for store their result first and signal m_ReplySemaphore last, also on
// failure, as the client would otherwise hang. Pointers into the stream are used before the read
// data is released.
void GfxDeviceWorker::ExecuteCommand(CommandStreamBuffer& stream, uint32_t command)
{
    GfxThreadableDevice& device = *m_RealDevice;
    switch (command)
    {
        case kGfxCmd_InvalidateState:
            device.InvalidateState();
            break;
        case kGfxCmd_SetMaxBufferedFrames:
            device.SetMaxBufferedFrames(ReadGfxItem<int32_t>(stream));
            break;
        case kGfxCmd_Clear:
        {
            GfxCmdClear clear = ReadGfxItem<GfxCmdClear>(stream);
            device.Clear(clear.clearFlags, clear.color, clear.depth, clear.stencil);
            stream.ReleaseReadData();
            break;
        }
        case kGfxCmd_SetUserBackfaceMode:
            device.SetUserBackfaceMode(ReadGfxItem<uint32_t>(stream) != 0);
            break;
        case kGfxCmd_SetForceCullMode:
            device.SetForceCullMode(ReadGfxItem<int32_t>(stream));
            break;
        case kGfxCmd_SetInvertProjectionMatrix:
            device.SetInvertProjectionMatrix(ReadGfxItem<uint32_t>(stream) != 0);
            break;
        // The four state commands work alike. The client has built a record holding the
        // description and sent its address; the device's object is stored in the record here,
        // where the later set command finds it. The record must stay alive until then.
        case kGfxCmd_CreateBlendState:
        {
            ClientDeviceBlendState* record = ReadGfxPointer<ClientDeviceBlendState>(stream);
            if (record != nullptr)
                record->realState = device.CreateBlendState(record->sourceState);
            stream.ReleaseReadData();
            break;
        }
        case kGfxCmd_CreateDepthState:
        {
            ClientDeviceDepthState* record = ReadGfxPointer<ClientDeviceDepthState>(stream);
            if (record != nullptr)
                record->realState = device.CreateDepthState(record->sourceState);
            stream.ReleaseReadData();
            break;
        }
        case kGfxCmd_CreateStencilState:
        {
            ClientDeviceStencilState* record = ReadGfxPointer<ClientDeviceStencilState>(stream);
            if (record != nullptr)
                record->realState = device.CreateStencilState(record->sourceState);
            stream.ReleaseReadData();
            break;
        }
        case kGfxCmd_CreateRasterState:
        {
            ClientDeviceRasterState* record = ReadGfxPointer<ClientDeviceRasterState>(stream);
            if (record != nullptr)
                record->realState = device.CreateRasterState(record->sourceState);
            stream.ReleaseReadData();
            break;
        }
        case kGfxCmd_SetBlendState:
        {
            const ClientDeviceBlendState* record = ReadGfxPointer<const ClientDeviceBlendState>(stream);
            // Read whether or not there is a record, since it is part of the command.
            float alphaRef = ReadGfxItem<float>(stream);
            device.SetBlendState(record != nullptr ? record->realState : nullptr, alphaRef);
            break;
        }
        case kGfxCmd_SetDepthState:
        {
            const ClientDeviceDepthState* record = ReadGfxPointer<const ClientDeviceDepthState>(stream);
            device.SetDepthState(record != nullptr ? record->realState : nullptr);
            break;
        }
        case kGfxCmd_SetStencilState:
        {
            const ClientDeviceStencilState* record = ReadGfxPointer<const ClientDeviceStencilState>(stream);
            int32_t reference = ReadGfxItem<int32_t>(stream);
            device.SetStencilState(record != nullptr ? record->realState : nullptr, reference);
            break;
        }
        case kGfxCmd_SetRasterState:
        {
            const ClientDeviceRasterState* record = ReadGfxPointer<const ClientDeviceRasterState>(stream);
            device.SetRasterState(record != nullptr ? record->realState : nullptr);
            break;
        }
        case kGfxCmd_SetSRGBWrite:
            device.SetSRGBWrite(ReadGfxItem<uint32_t>(stream) != 0);
            break;
        case kGfxCmd_SetWorldMatrix:
            ExecuteSetWorldMatrix(stream, device);
            break;
        case kGfxCmd_SetViewMatrix:
            device.SetViewMatrix(ReadGfxItem<GfxCmdMatrix>(stream).m);
            break;
        case kGfxCmd_SetProjectionMatrix:
            device.SetProjectionMatrix(ReadGfxItem<GfxCmdMatrix>(stream).m);
            break;
        case kGfxCmd_SetLODFade:
            device.SetLODFade(ReadGfxItem<float>(stream));
            break;
        case kGfxCmd_SetLightmapST:
            device.SetLightmapST(ReadGfxItem<GfxCmdVector>(stream).v);
            break;
        case kGfxCmd_SetProjectionFlip:
            // Only the low byte of the word counts: 0x01 turns the flip on, 0x100 leaves it off.
            device.SetProjectionFlip((ReadGfxItem<uint32_t>(stream) & 0xFF) != 0);
            break;
        case kGfxCmd_SetLightingFlags:
        {
            GfxCmdLightingFlags flags = ReadGfxItem<GfxCmdLightingFlags>(stream);
            device.SetLightingFlags(flags.lighting != 0, flags.separateSpecular != 0, flags.colorMaterial != 0);
            break;
        }
        case kGfxCmd_SetMaterial:
        {
            GfxCmdMaterial material = ReadGfxItem<GfxCmdMaterial>(stream);
            device.SetMaterial(material.ambient, material.diffuse, material.specular, material.emissive,
                               material.shininess);
            break;
        }
        case kGfxCmd_SetColor:
            device.SetColor(ReadGfxItem<GfxCmdVector>(stream).v);
            break;
        case kGfxCmd_SetViewport:
            device.SetViewport(ReadGfxItem<GfxCmdRect>(stream).rect);
            break;
        case kGfxCmd_SetScissorRect:
            device.SetScissorRect(ReadGfxItem<GfxCmdRect>(stream).rect);
            break;
        case kGfxCmd_DisableScissor:
            device.DisableScissor();
            break;
        case kGfxCmd_CreateTextureCombiners:
        {
            ClientTextureCombiners* record = ReadGfxPointer<ClientTextureCombiners>(stream);
            // All 8 bytes are consumed to keep step, though just bytes 4 and 5 are used, as two
            // flags.
            const uint8_t* word = (const uint8_t*)stream.GetReadDataPointer(8, 4);
            if (record != nullptr && word != nullptr)
                record->realCombiners =
                    device.CreateTextureCombiners(record->count, record->stages, nullptr, word[4] != 0, word[5] != 0);
            break;
        }
        // The worker frees everything here, the client's record included: earlier commands in the
        // stream could still refer to it until this point. The device object and the stages go
        // first because their pointers are in the record.
        case kGfxCmd_DeleteTextureCombiners:
        {
            ClientTextureCombiners* record = ReadGfxPointer<ClientTextureCombiners>(stream);
            if (record == nullptr)
                break;
            if (record->realCombiners != nullptr)
                device.DeleteTextureCombiners(&record->realCombiners);
            if (record->stages != nullptr)
                VANTU_FREE(kMemGfxThread, record->stages);
            VANTU_DELETE(record, kMemGfxThread);
            break;
        }
        case kGfxCmd_SetTextureCombiners:
        {
            ClientTextureCombiners* record = ReadGfxPointer<ClientTextureCombiners>(stream);
            // The block's length is not in the stream but follows from the record's count at 16
            // bytes an entry. Two entries give a blockSize of 32 and a read of 96 bytes, of which
            // the device gets one pointer to byte 0 and one to byte 64.
            const uint32_t blockSize = record != nullptr ? 16u * (uint32_t)record->count : 0;
            const uint8_t* blocks =
                blockSize != 0 ? (const uint8_t*)stream.GetReadDataPointer(blockSize * 3, 16) : nullptr;
            if (record != nullptr && record->realCombiners != nullptr && blocks != nullptr)
                device.SetTextureCombinersThreadable(record->realCombiners, blocks, blocks + 2 * blockSize);
            break;
        }
        case kGfxCmd_SetTexture:
        {
            GfxCmdSetTexture texture = ReadGfxItem<GfxCmdSetTexture>(stream);
            device.SetTexture((ShaderType)texture.shaderType, texture.unit, texture.samplerUnit,
                              (TextureID)texture.textureID, (int)texture.dimension, texture.mipBias);
            break;
        }
        case kGfxCmd_SetTextureParams:
        {
            GfxCmdTextureParams params = ReadGfxItem<GfxCmdTextureParams>(stream);
            device.SetTextureParams((TextureID)params.textureID, (int)params.dimension, (int)params.filter,
                                    (int)params.wrap, params.anisoLevel, params.hasMipMap != 0, (int)params.colorSpace);
            stream.ReleaseReadData();
            break;
        }
        case kGfxCmd_SetMaterialProperties:
        {
            // Both counts come first, because they give the sizes of the two blocks that follow.
            struct
            {
                int32_t propertyCount;
                int32_t valueCount;
            } counts = ReadGfxItem<decltype(counts)>(stream);
            // Negative counts would turn into huge sizes when converted. The upper limit keeps the
            // byte counts small as well: 1 << 24 floats are 64 MiB, well inside 32 bits.
            if (counts.propertyCount < 0 || counts.valueCount < 0 || counts.propertyCount > kMaxStreamedBlockItems ||
                counts.valueCount > kMaxStreamedBlockItems)
            {
                ErrorString("A material property block in the command stream has a damaged size");
                break;
            }
            const uint32_t propertyBytes = (uint32_t)(sizeof(MaterialPropertyBlock::Property) * counts.propertyCount);
            const uint32_t valueBytes = (uint32_t)(sizeof(float) * counts.valueCount);
            // Both blocks are read before either is tested, so losing one does not leave the other
            // in the stream.
            auto* properties = (MaterialPropertyBlock::Property*)ReadGfxBlock(stream, propertyBytes);
            auto* values = (float*)ReadGfxBlock(stream, valueBytes);
            // A null pointer is an error only for a block that should have had bytes; an empty one
            // may be null.
            if ((propertyBytes != 0 && properties == nullptr) || (valueBytes != 0 && values == nullptr))
                break;
            MaterialPropertyBlock block(properties, (size_t)counts.propertyCount, values, (size_t)counts.valueCount);
            device.SetMaterialProperties(block);
            break;
        }
        case kGfxCmd_CreateGpuProgram:
        {
            GfxCmdCreateGpuProgram record = ReadGfxItem<GfxCmdCreateGpuProgram>(stream);
            // The source text arrives as an address in client memory and is copied into a string
            // here. The client waits for the reply, so the text, the output and the result slot
            // stay valid meanwhile.
            std::string text = record.sourceText != 0 ? (const char*)(uintptr_t)record.sourceText : "";
            CreateGpuProgramOutput* output = (CreateGpuProgramOutput*)(uintptr_t)record.parameter;
            GpuProgram* program = output != nullptr ? device.CreateGpuProgram(text, *output) : nullptr;
            // Written even when no program was made, so the client reads null rather than what the
            // slot held before.
            if (record.resultSlot != 0)
                *(GpuProgram**)(uintptr_t)record.resultSlot = program;
            // The result has to be visible to the client before the signal that lets it read the
            // slot.
            MemoryBarrier();
            stream.ReleaseReadData();
            m_ReplySemaphore->Signal();
            break;
        }
        case kGfxCmd_DestroyGpuProgram:
            device.DestroyGpuProgram(ReadGfxPointer<GpuProgram>(stream));
            break;
        case kGfxCmd_SetShaders:
        {
            // Fixed arrays for six shader types, followed in the stream by the parameter values of
            // those types that have some.
            struct
            {
                uint64_t programs[6];
                uint64_t parameters[6];
                int32_t sizes[6];
            } record = ReadGfxItem<decltype(record)>(stream);
            GpuProgram* programs[kShaderTypeCount];
            const GpuProgramParameters* parameters[kShaderTypeCount];
            const uint8_t* values[kShaderTypeCount];
            // The value blocks follow in shader type order, and only for sizes above 0. Sizes of
            // 64, 0 and 32 mean two blocks in the stream, with values[1] null.
            for (int i = 0; i < kShaderTypeCount; ++i)
            {
                programs[i] = (GpuProgram*)(uintptr_t)record.programs[i];
                parameters[i] = (const GpuProgramParameters*)(uintptr_t)record.parameters[i];
                values[i] =
                    record.sizes[i] > 0 ? (const uint8_t*)ReadGfxBlock(stream, (uint32_t)record.sizes[i]) : nullptr;
            }
            // The value pointers lead into the stream, so nothing may be released between reading
            // them and this call.
            device.SetShadersThreadable(programs, parameters, values);
            break;
        }
        case kGfxCmd_DestroySubProgram:
            device.DestroySubProgram(ReadGfxPointer<Shadrel::SubProgram>(stream));
            break;
        case kGfxCmd_CreateConstantBuffer:
        {
            // Both reads go into locals first: C++ does not fix the order in which call arguments
            // are evaluated, and the name must be taken before the size.
            int32_t nameId = ReadGfxItem<int32_t>(stream);
            int32_t size = ReadGfxItem<int32_t>(stream);
            device.CreateConstantBuffer(nameId, size);
            break;
        }
        case kGfxCmd_DisableLights:
            device.DisableLights(ReadGfxItem<int32_t>(stream));
            break;
        case kGfxCmd_SetLight:
        {
            int32_t index = ReadGfxItem<int32_t>(stream);
            GfxCmdLight light = ReadGfxItem<GfxCmdLight>(stream);
            device.SetLight(index, light.light);
            break;
        }
        case kGfxCmd_SetAmbient:
            device.SetAmbient(ReadGfxItem<GfxCmdVector>(stream).v);
            break;
        case kGfxCmd_EnableFog:
            device.EnableFog(ReadGfxItem<GfxCmdFog>(stream).fog);
            break;
        case kGfxCmd_DisableFog:
            device.DisableFog();
            break;
        case kGfxCmd_AddBatchingStats:
        {
            GfxCmdStats stats = ReadGfxItem<GfxCmdStats>(stream);
            device.AddBatchingStats(stats.triangles, stats.vertices, stats.drawCalls);
            stream.ReleaseReadData();
            break;
        }
        case kGfxCmd_AddDrawStats:
        {
            GfxCmdStats stats = ReadGfxItem<GfxCmdStats>(stream);
            device.AddDrawStats(stats.triangles, stats.vertices, stats.drawCalls);
            stream.ReleaseReadData();
            break;
        }
        case kGfxCmd_AddSetPassCall:
            device.AddSetPassCall();
            break;
        // Drops the reference that kept the data alive for earlier commands. Its place in the
        // stream is what ensures that they have finished with it.
        case kGfxCmd_ReleaseSharedMeshData:
        {
            SharedMeshData* data = ReadGfxPointer<SharedMeshData>(stream);
            if (data != nullptr)
                data->Release(kMemVertexData);
            break;
        }
        case kGfxCmd_ReleaseSharedTextureData:
        {
            SharedTextureData* data = ReadGfxPointer<SharedTextureData>(stream);
            if (data != nullptr)
                data->Release(kMemTexture);
            break;
        }
        case kGfxCmd_CreateGPUSkinPoseBuffer:
        {
            ThreadedGPUSkinPoseBuffer* proxy = ReadGfxPointer<ThreadedGPUSkinPoseBuffer>(stream);
            if (proxy != nullptr)
                proxy->real = device.CreateGPUSkinPoseBuffer();
            break;
        }
        // The proxy is deleted here and not by the client, because commands queued earlier may
        // still use its address.
        case kGfxCmd_DeleteGPUSkinPoseBuffer:
        {
            ThreadedGPUSkinPoseBuffer* proxy = ReadGfxPointer<ThreadedGPUSkinPoseBuffer>(stream);
            if (proxy == nullptr)
                break;
            if (proxy->real != nullptr)
                device.DeleteGPUSkinPoseBuffer(proxy->real);
            VANTU_DELETE(proxy, kMemGfxThread);
            break;
        }
        case kGfxCmd_UpdateSkinPoseBuffer:
        {
            ThreadedGPUSkinPoseBuffer* proxy = ReadGfxPointer<ThreadedGPUSkinPoseBuffer>(stream);
            int32_t boneCount = ReadGfxItem<int32_t>(stream);
            // A bone takes 64 bytes, one matrix of 16 floats, so 3 bones read 192 bytes. A
            // negative count reads none. The block is consumed even if the pose buffer does not
            // exist.
            const void* bones = ReadBufferData(stream, 64u * (size_t)(boneCount > 0 ? boneCount : 0), false);
            if (proxy != nullptr && proxy->real != nullptr)
                device.UpdateSkinPoseBuffer(proxy->real, (const float*)bones, boneCount);
            ReleaseScratchBuffer();
            break;
        }
        case kGfxCmd_SkinOnGPU:
        {
            GfxCmdSkinOnGPU r = ReadGfxItem<GfxCmdSkinOnGPU>(stream);
            VertexStreamSource source;
            // Source, weights and destination are all client proxies and have to be resolved
            // before the device sees them.
            source.buffer = RealBuffer<ThreadedVertexBuffer, VertexBuffer>(r.source);
            source.stride = (uint32_t)r.sourceStride;
            const ThreadedGPUSkinPoseBuffer* pose = (const ThreadedGPUSkinPoseBuffer*)(uintptr_t)r.pose;
            device.SkinOnGPU(&source, RealBuffer<ThreadedVertexBuffer, VertexBuffer>(r.skinWeights),
                             pose != nullptr ? pose->real : nullptr,
                             RealBuffer<ThreadedVertexBuffer, VertexBuffer>(r.destination), (int)r.vertexCount,
                             (int)r.bonesPerVertex, r.channelMask, r.flags);
            stream.ReleaseReadData();
            break;
        }
        case kGfxCmd_CreateRenderColorSurface:
        {
            ClientRenderSurface* surface = ReadGfxPointer<ClientRenderSurface>(stream);
            GfxCmdColorSurface record = ReadGfxItem<GfxCmdColorSurface>(stream);
            if (surface != nullptr)
                surface->realSurface = device.CreateRenderColorSurface(
                    (TextureID)record.textureID, record.width, record.height, record.samples, record.depth,
                    (int)record.dimension, (int)record.format, record.createFlags);
            stream.ReleaseReadData();
            break;
        }
        case kGfxCmd_CreateRenderDepthSurface:
        {
            ClientRenderSurface* surface = ReadGfxPointer<ClientRenderSurface>(stream);
            GfxCmdDepthSurface record = ReadGfxItem<GfxCmdDepthSurface>(stream);
            if (surface != nullptr)
                surface->realSurface = device.CreateRenderDepthSurface(
                    (TextureID)record.textureID, record.width, record.height, record.samples, (int)record.dimension,
                    (int)record.depthFormat, record.createFlags);
            stream.ReleaseReadData();
            break;
        }
        case kGfxCmd_DestroyRenderSurface:
        {
            ClientRenderSurface* surface = ReadGfxPointer<ClientRenderSurface>(stream);
            if (surface != nullptr)
            {
                // The device is given the address of a local copy, so whatever it does to the
                // handle does not touch the record, which is deleted next.
                RenderSurfaceHandle real = surface->realSurface;
                if (real != nullptr)
                    device.DestroyRenderSurface(&real);
                VANTU_DELETE(surface, kMemGfxThread);
            }
            stream.ReleaseReadData();
            break;
        }
        case kGfxCmd_DiscardContents:
        {
            ClientRenderSurface* surface = ReadGfxPointer<ClientRenderSurface>(stream);
            // A local copy again: the surface lives on after a discard, and its record must keep
            // the handle.
            RenderSurfaceHandle real = surface != nullptr ? surface->realSurface : nullptr;
            device.DiscardContents(&real);
            stream.ReleaseReadData();
            break;
        }
        case kGfxCmd_SetRenderTargets:
        {
            // The setup arrives with client surfaces in its fields. They are replaced by the
            // device's own in this local copy, which then goes to the device.
            GfxRenderTargetSetup setup = ReadGfxItem<GfxRenderTargetSetup>(stream);
            // Bounded by the array as well as the count, so an oversized count cannot reach past
            // the colour slots.
            for (int i = 0; i < setup.colorCount && i < GfxRenderTargetSetup::kMaxColorTargets; ++i)
            {
                RenderSurfaceHandle real = RealSurface((uint64_t)(uintptr_t)setup.color[i]);
                // A surface without a real one stands for the back buffer, for colour here and for
                // depth below.
                setup.color[i] = real != nullptr ? real : device.GetBackBufferColorSurface();
            }
            RenderSurfaceHandle depth = RealSurface((uint64_t)(uintptr_t)setup.depth);
            setup.depth = depth != nullptr ? depth : device.GetBackBufferDepthSurface();
            device.SetRenderTargets(setup);
            stream.ReleaseReadData();
            break;
        }
        case kGfxCmd_ResolveColorSurface:
        case kGfxCmd_ResolveDepthIntoTexture:
        {
            GfxCmdSurfacePair pair = ReadGfxItem<GfxCmdSurfacePair>(stream);
            if (command == kGfxCmd_ResolveColorSurface)
                device.ResolveColorSurface(RealSurface(pair.color), RealSurface(pair.depth));
            else
                device.ResolveDepthIntoTexture(RealSurface(pair.color), RealSurface(pair.depth));
            stream.ReleaseReadData();
            break;
        }
        case kGfxCmd_SetSurfaceFlags:
        {
            GfxCmdSurfaceFlags flags = ReadGfxItem<GfxCmdSurfaceFlags>(stream);
            device.SetSurfaceFlags(RealSurface(flags.surface), flags.setFlags, flags.clearFlags);
            stream.ReleaseReadData();
            break;
        }
        case kGfxCmd_RegisterNativeTexture:
        {
            GfxCmdNativeTexture record = ReadGfxItem<GfxCmdNativeTexture>(stream);
            device.RegisterNativeTexture((TextureID)record.textureID, (intptr_t)record.nativeTexture);
            break;
        }
        case kGfxCmd_UnregisterNativeTexture:
            device.UnregisterNativeTexture((TextureID)ReadGfxItem<uint64_t>(stream));
            break;
        case kGfxCmd_UploadTexture2D:
        {
            GfxCmdUploadTexture2D r = ReadGfxItem<GfxCmdUploadTexture2D>(stream);
            const size_t size = r.dataSize > 0 ? (size_t)r.dataSize : 0;
            // The lowest upload flag says that the pixels stay in client memory and the stream has
            // only their address.
            const bool kept = (r.uploadFlags & 1) != 0;
            // Kept data is ruled out first: however large it is, there are no chunks in the stream
            // to read.
            if (!kept && IsStreamedBlock(stream, size))
            {
                RingStreamedData data(stream, (uint32_t)size, m_Scratch);
                device.UploadTexture2DStreamed((TextureID)r.textureID, (int)r.dimension, data, r.dataSize, r.width,
                                               r.height, (int)r.format, r.mipCount, r.uploadFlags, (int)r.usageMode,
                                               (int)r.colorSpace);
                // The device need not have asked for all the pieces. What is left has to be passed
                // over, or the next id would be read from pixel data.
                data.Finish();
            }
            else
            {
                const uint8_t* data = (const uint8_t*)ReadBufferData(stream, size, kept);
                device.UploadTexture2D((TextureID)r.textureID, (int)r.dimension, data, r.dataSize, r.width, r.height,
                                       (int)r.format, r.mipCount, r.uploadFlags, (int)r.usageMode, (int)r.colorSpace);
            }
            // After the upload, because inline pixels are read straight out of the stream.
            stream.ReleaseReadData();
            ReleaseScratchBuffer();
            break;
        }
        case kGfxCmd_UploadTextureSubData2D:
        {
            GfxCmdUploadTextureSubData2D r = ReadGfxItem<GfxCmdUploadTextureSubData2D>(stream);
            const size_t size = r.dataSize > 0 ? (size_t)r.dataSize : 0;
            const uint8_t* data = (const uint8_t*)ReadBufferData(stream, size, false);
            device.UploadTextureSubData2D((TextureID)r.textureID, data, r.dataSize, r.mipLevel, r.x, r.y, r.width,
                                          r.height, (int)r.format, (int)r.colorSpace);
            stream.ReleaseReadData();
            ReleaseScratchBuffer();
            break;
        }
        case kGfxCmd_UploadTextureCube:
        {
            GfxCmdUploadTextureCube r = ReadGfxItem<GfxCmdUploadTextureCube>(stream);
            const size_t size = r.dataSize > 0 ? (size_t)r.dataSize : 0;
            // A large cube is gathered in the scratch array by ReadBufferData and passed on whole;
            // the piecewise route is taken for 2D textures.
            const uint8_t* data = (const uint8_t*)ReadBufferData(stream, size, (r.uploadFlags & 1) != 0);
            device.UploadTextureCube((TextureID)r.textureID, data, r.dataSize, r.faceDataSize, r.size, (int)r.format,
                                     r.mipCount, r.uploadFlags, (int)r.colorSpace);
            stream.ReleaseReadData();
            ReleaseScratchBuffer();
            break;
        }
        case kGfxCmd_UploadTexture3D:
        {
            GfxCmdUploadTexture3D r = ReadGfxItem<GfxCmdUploadTexture3D>(stream);
            const size_t size = r.dataSize > 0 ? (size_t)r.dataSize : 0;
            const uint8_t* data = (const uint8_t*)ReadBufferData(stream, size, (r.uploadFlags & 1) != 0);
            device.UploadTexture3D((TextureID)r.textureID, data, r.dataSize, r.width, r.height, r.depth, (int)r.format,
                                   r.mipCount, r.uploadFlags);
            stream.ReleaseReadData();
            ReleaseScratchBuffer();
            break;
        }
        case kGfxCmd_DeleteTexture:
            device.DeleteTexture((TextureID)ReadGfxItem<uint64_t>(stream));
            stream.ReleaseReadData();
            break;
        case kGfxCmd_CreateSparseTexture:
        {
            GfxCmdCreateSparseTexture r = ReadGfxItem<GfxCmdCreateSparseTexture>(stream);
            SparseTextureInfo info = device.CreateSparseTexture((TextureID)r.textureID, r.width, r.height,
                                                                (int)r.format, r.mipCount, (int)r.colorSpace);
            // The slot is in the waiting client's memory, so it must be filled before the signal
            // below.
            if (r.resultSlot != 0)
                *(SparseTextureInfo*)(uintptr_t)r.resultSlot = info;
            stream.ReleaseReadData();
            m_ReplySemaphore->Signal();
            break;
        }
        case kGfxCmd_UploadSparseTextureTile:
        {
            GfxCmdSparseTile r = ReadGfxItem<GfxCmdSparseTile>(stream);
            // A tile without bytes has no block in the stream, so nothing is read and the device
            // gets null.
            const uint8_t* data =
                r.dataSize > 0 ? (const uint8_t*)ReadBufferData(stream, (size_t)r.dataSize, false) : nullptr;
            device.UploadSparseTextureTile((TextureID)r.textureID, r.tileX, r.tileY, r.mip, data, r.dataSize,
                                           r.rowPitch);
            stream.ReleaseReadData();
            ReleaseScratchBuffer();
            break;
        }
        case kGfxCmd_BeginFrame:
            device.BeginFrame();
            break;
        case kGfxCmd_EndFrame:
            device.EndFrame();
            break;
        case kGfxCmd_PresentFrame:
        {
            GfxCmdPresent present = ReadGfxItem<GfxCmdPresent>(stream);
            // The extra record is in the stream only when this bit is set, so the test decides
            // what is read as well as which present runs.
            if ((present.hasRecord & 1) != 0)
                device.PresentFrameForShell(ReadGfxItem<GfxCmdPresentRecord>(stream).reason);
            else
                device.PresentFrame();
            // The scratch array's storage is kept through the frame and given back here, so one
            // large upload does not hold its memory for good.
            m_Scratch.ClearAndFree();
            // Signalled before the frame number is stored. A thread that sees the new number in
            // WaitForPresent then finds its signal waiting and does not sleep.
            if ((present.signalPresent & 1) != 0)
                m_PresentSemaphore->Signal();
            MemoryBarrier();
            // The release store publishes the number only after the device's present has returned.
            AtomicStore<kAtomicRelease>(&m_PresentedFrame, (int32_t)present.presentCount);
            stream.ReleaseReadData();
            break;
        }
        case kGfxCmd_HandleInvalidState:
        {
            uint8_t* result = ReadGfxPointer<uint8_t>(stream);
            const bool valid = device.HandleInvalidState();
            // Written before the signal, as the client reads the byte as soon as it wakes.
            if (result != nullptr)
                *result = valid ? 1 : 0;
            m_ReplySemaphore->Signal();
            break;
        }
        case kGfxCmd_FinishRendering:
            device.FinishRendering();
            m_ReplySemaphore->Signal();
            break;
        case kGfxCmd_InsertCPUFence:
            // The stream's space is given back before the fence moves, so a client that sees the
            // new count finds the room already free.
            stream.ReleaseReadData();
            // The increment needs no atomic add, because commands are executed by one thread at a
            // time. The release store makes the work before the fence visible to a thread that
            // reads the new count.
            AtomicStore<kAtomicRelease>(&m_CompletedFence, m_CompletedFence + 1);
            break;
        case kGfxCmd_ImmediateVertex:
        case kGfxCmd_ImmediateNormal:
        case kGfxCmd_ImmediateTexCoordAll:
        {
            GfxCmdVector v = {};
            // Three floats are in the stream, 12 bytes. GfxCmdVector holds four, so reading a
            // whole one would swallow the start of the next command. If the read fails, v keeps
            // its zeros.
            const void* source = stream.GetReadDataPointer(12, 4);
            if (source != nullptr)
                std::memcpy(v.v, source, 12);
            if (command == kGfxCmd_ImmediateVertex)
                device.ImmediateVertex(v.v[0], v.v[1], v.v[2]);
            else if (command == kGfxCmd_ImmediateNormal)
                device.ImmediateNormal(v.v[0], v.v[1], v.v[2]);
            else
                device.ImmediateTexCoordAll(v.v[0], v.v[1], v.v[2]);
            stream.ReleaseReadData();
            break;
        }
        case kGfxCmd_ImmediateColor:
        {
            GfxCmdVector c = ReadGfxItem<GfxCmdVector>(stream);
            device.ImmediateColor(c.v[0], c.v[1], c.v[2], c.v[3]);
            stream.ReleaseReadData();
            break;
        }
        case kGfxCmd_ImmediateTexCoord:
        {
            // The unit comes ahead of the three floats and must be read first.
            int32_t unit = ReadGfxItem<int32_t>(stream);
            GfxCmdVector v = {};
            const void* source = stream.GetReadDataPointer(12, 4);
            if (source != nullptr)
                std::memcpy(v.v, source, 12);
            device.ImmediateTexCoord(unit, v.v[0], v.v[1], v.v[2]);
            stream.ReleaseReadData();
            break;
        }
        case kGfxCmd_ImmediateBegin:
        {
            GfxCmdImmediateBegin begin = ReadGfxItem<GfxCmdImmediateBegin>(stream);
            // The channels are in the stream only when the flag is set; without them the device
            // gets null.
            if (begin.hasRecord != 0)
            {
                ChannelAssigns channels = ReadGfxItem<ChannelAssigns>(stream);
                device.ImmediateBegin((int)begin.primitiveType, &channels);
            }
            else
                device.ImmediateBegin((int)begin.primitiveType, nullptr);
            break;
        }
        case kGfxCmd_ImmediateEnd:
            device.ImmediateEnd();
            stream.ReleaseReadData();
            break;
        case kGfxCmd_ReadbackImage:
        {
            GfxCmdReadback r = ReadGfxItem<GfxCmdReadback>(stream);
            // A missing destination makes the result false without a device call. The client's
            // image is written on this thread while the client waits.
            bool ok = r.destination != 0 &&
                      device.ReadbackImage(r.x, r.y, r.width, r.height, *(ImageRef*)(uintptr_t)r.destination);
            if (r.resultByte != 0)
                *(uint8_t*)(uintptr_t)r.resultByte = ok ? 1 : 0;
            stream.ReleaseReadData();
            // Sent for failures too; the result byte carries the outcome.
            m_ReplySemaphore->Signal();
            break;
        }
        case kGfxCmd_ReadbackImageToTexture:
        {
            GfxCmdReadbackToTexture r = ReadGfxItem<GfxCmdReadbackToTexture>(stream);
            bool ok = r.texture != 0 && device.ReadbackImageToTexture(*(ImageRef*)(uintptr_t)r.texture, r.x, r.y,
                                                                      r.width, r.height, r.dstX, r.dstY);
            if (r.resultByte != 0)
                *(uint8_t*)(uintptr_t)r.resultByte = ok ? 1 : 0;
            m_ReplySemaphore->Signal();
            break;
        }
        case kGfxCmd_GrabIntoRenderTexture:
        {
            GfxCmdGrab r = ReadGfxItem<GfxCmdGrab>(stream);
            device.GrabIntoRenderTexture(RealSurface(r.color), RealSurface(r.depth), r.x, r.y, r.width, r.height);
            stream.ReleaseReadData();
            break;
        }
        case kGfxCmd_SpareHookB:
            // The value is not used, but it is part of the command and must be consumed.
            ReadGfxItem<uint64_t>(stream);
            device.SpareHookB();
            m_ReplySemaphore->Signal();
            break;
        case kGfxCmd_ResetFrameStats:
            device.ResetFrameStats();
            break;
        case kGfxCmd_BeginFrameStats:
            device.GetFrameStats().BeginFrameStats();
            // Remembers how long the reader had waited up to now, so the end of the frame can tell
            // this frame's waiting from earlier waiting. The matching end command must come
            // through the same stream, as the figure is the stream's own.
            m_FrameStartReaderWait = stream.GetReaderWaitTime();
            break;
        case kGfxCmd_EndFrameStats:
        {
            GfxDeviceStats& stats = device.GetFrameStats();
            stats.EndFrameStats();
            // Waiting for commands is not render work.
            stats.elapsedTime -= (float)(stream.GetReaderWaitTime() - m_FrameStartReaderWait);
            break;
        }
        case kGfxCmd_SaveFrameStats:
            device.SaveFrameStats();
            break;
        case kGfxCmd_RestoreFrameStats:
            device.RestoreFrameStats();
            break;
        case kGfxCmd_SynchronizeStats:
        {
            // Held until the copy is complete, so GetLastFrameStats cannot see counters from two
            // different frames.
            ScopedMutexLock lock(*m_StatsMutex);
            device.SynchronizeStats();
            m_StatsCopy.CopyCountersFrom(device.GetFrameStats());
            break;
        }
        case kGfxCmd_SetGlobalDepthBias:
        {
            float bias = ReadGfxItem<float>(stream);
            float slope = ReadGfxItem<float>(stream);
            device.SetGlobalDepthBias(bias, slope);
            break;
        }
        case kGfxCmd_SetWireframe:
            device.SetWireframe(ReadGfxItem<uint32_t>(stream) != 0);
            break;
        case kGfxCmd_Quit:
            // Set before the signal, on the thread that runs the loop. Lists still on the stack
            // are left to the destructor.
            m_Quit = true;
            m_ReplySemaphore->Signal();
            break;
        case kGfxCmd_CreateIndexBuffer:
        {
            ThreadedIndexBuffer* proxy = ReadGfxPointer<ThreadedIndexBuffer>(stream);
            if (proxy != nullptr)
                proxy->real = device.CreateIndexBuffer();
            break;
        }
        case kGfxCmd_CreateVertexBuffer:
        {
            ThreadedVertexBuffer* proxy = ReadGfxPointer<ThreadedVertexBuffer>(stream);
            if (proxy != nullptr)
                proxy->real = device.CreateVertexBuffer();
            break;
        }
        case kGfxCmd_UpdateIndexBuffer:
        case kGfxCmd_UpdateVertexBuffer:
        {
            GfxCmdBufferUpdate r = ReadGfxItem<GfxCmdBufferUpdate>(stream);
            // An update may come without bytes, for instance to give a buffer its size; the device
            // then gets null together with the size. The lowest flag marks data kept in client
            // memory.
            const void* data =
                r.hasData != 0 ? ReadBufferData(stream, (size_t)r.dataSize, (r.flags & 1) != 0) : nullptr;
            if (command == kGfxCmd_UpdateIndexBuffer)
            {
                IndexBuffer* real = RealBuffer<ThreadedIndexBuffer, IndexBuffer>(r.buffer);
                // By now the data is out of the stream, so a missing buffer costs just this
                // update.
                if (real != nullptr)
                    device.UpdateIndexBuffer(real, (int)r.usage, (int)r.mode, (size_t)r.dataSize, data, r.flags);
            }
            else
            {
                VertexBuffer* real = RealBuffer<ThreadedVertexBuffer, VertexBuffer>(r.buffer);
                if (real != nullptr)
                    device.UpdateVertexBuffer(real, (int)r.usage, (int)r.mode, (size_t)r.dataSize, data, r.flags);
            }
            ReleaseScratchBuffer();
            break;
        }
        case kGfxCmd_WriteIndexBufferRange:
            WriteRange<ThreadedIndexBuffer>(*this, device, stream, true);
            // WriteRange may have gone through the scratch array, and its pointer is finished with
            // by now.
            ReleaseScratchBuffer();
            break;
        case kGfxCmd_WriteVertexBufferRange:
            WriteRange<ThreadedVertexBuffer>(*this, device, stream, false);
            ReleaseScratchBuffer();
            break;
        case kGfxCmd_DeleteIndexBuffer:
        {
            // Kept alive up to this command for the draws queued before it; the real buffer goes
            // first because the proxy holds its pointer.
            ThreadedIndexBuffer* proxy = ReadGfxPointer<ThreadedIndexBuffer>(stream);
            if (proxy == nullptr)
                break;
            if (proxy->real != nullptr)
                device.DeleteIndexBuffer(proxy->real);
            VANTU_DELETE(proxy, kMemGfxThread);
            break;
        }
        case kGfxCmd_DeleteVertexBuffer:
        {
            ThreadedVertexBuffer* proxy = ReadGfxPointer<ThreadedVertexBuffer>(stream);
            if (proxy == nullptr)
                break;
            if (proxy->real != nullptr)
                device.DeleteVertexBuffer(proxy->real);
            VANTU_DELETE(proxy, kMemGfxThread);
            break;
        }
        case kGfxCmd_GetVertexDeclaration:
        {
            ThreadedVertexDeclaration* proxy = ReadGfxPointer<ThreadedVertexDeclaration>(stream);
            // The layout has a fixed size, so it is consumed even when there is no proxy to fill.
            const void* layout = ReadGfxBlock(stream, VertexDeclarationKey::kSize);
            if (proxy != nullptr && layout != nullptr)
                proxy->real = device.GetVertexDeclaration(layout);
            break;
        }
        case kGfxCmd_DrawBuffers:
            ExecuteDrawBuffers(stream, device);
            break;
        case kGfxCmd_DynamicVBOChunk:
        {
            GfxCmdDynamicChunk chunk = ReadGfxItem<GfxCmdDynamicChunk>(stream);
            DynamicVBO& vbo = device.GetDynamicVBO();
            void* vertices = nullptr;
            uint16_t* indices = nullptr;
            // Asks for index space only if the chunk has indices.
            const bool granted = vbo.GetChunk(chunk.stride, chunk.vertexCount, chunk.indexCount, (int)chunk.renderMode,
                                              &vertices, chunk.indexCount != 0 ? &indices : nullptr);
            // Both pointers are cleared on refusal, so nothing is written through what the call
            // may have left in them.
            if (!granted)
                vertices = indices = nullptr;
            // Vertices, then indices, go from the stream straight into the chunk. With a stride of
            // 24, 100 vertices are 2400 bytes, and 150 indices of 2 bytes are another 300. Both
            // blocks are read even when no chunk was granted, to reach the next command.
            stream.ReadStreamingData(vertices, chunk.stride * chunk.vertexCount, kGfxStreamingAlignment,
                                     kGfxStreamingChunkSize);
            if (chunk.indexCount != 0)
                stream.ReadStreamingData(indices, 2 * chunk.indexCount, kGfxStreamingAlignment, kGfxStreamingChunkSize);
            // Closes only what was opened. The chunk filled here is drawn by a separate
            // kGfxCmd_DynamicVBODraw, which therefore has to follow.
            if (granted)
                vbo.ReleaseChunk(chunk.vertexCount, chunk.indexCount);
            stream.ReleaseReadData();
            break;
        }
        case kGfxCmd_DynamicBatchBillboards:
        {
            GfxCmdBillboardBatch batch = ReadGfxItem<GfxCmdBillboardBatch>(stream);
            // Sized in bytes, 4 for each float.
            m_Scratch.resize_uninitialized(size_t(batch.floatCount) * 4);
            stream.ReadStreamingData(m_Scratch.data(), batch.floatCount * 4, kGfxStreamingAlignment,
                                     kGfxStreamingChunkSize);
            ThreadedVertexDeclaration* declaration = (ThreadedVertexDeclaration*)(uintptr_t)batch.vertexDecl;
            // Addresses carried as 64-bit numbers. The writer function receives them on this
            // thread, so what they point to must still exist when the command runs.
            const void* records[4];
            for (int i = 0; i < 4; ++i)
                records[i] = (const void*)(uintptr_t)batch.records[i];
            // Opens a batch that stays open past this command; kGfxCmd_EndDynamicBatching closes
            // it.
            device.BeginDynamicBatching(batch.channels, batch.channelMask, batch.stride,
                                        declaration != nullptr ? declaration->real : nullptr, batch.vertexCount,
                                        batch.indexCount, batch.topology);
            device.DynamicBatchBillboards((BillboardBatchWriter)(uintptr_t)batch.writer, records, 4,
                                          (const float*)m_Scratch.data(), batch.floatCount);
            stream.ReleaseReadData();
            break;
        }
        case kGfxCmd_EndDynamicBatching:
        {
            const uint32_t transformType = ReadGfxItem<uint32_t>(stream);
            device.EndDynamicBatching(transformType);
            stream.ReleaseReadData();
            break;
        }
        case kGfxCmd_DynamicVBODraw:
        {
            GfxCmdDynamicDraw draw = ReadGfxItem<GfxCmdDynamicDraw>(stream);
            ThreadedVertexDeclaration* declaration = (ThreadedVertexDeclaration*)(uintptr_t)draw.vertexDecl;
            // Draws the chunk that the preceding kGfxCmd_DynamicVBOChunk filled. Its vertices are
            // not repeated here, just the channels and the declaration.
            device.GetDynamicVBO().DrawChunk(draw.channels, declaration != nullptr ? declaration->real : nullptr);
            stream.ReleaseReadData();
            break;
        }
        case kGfxCmd_CallDisplayList:
        {
            ThreadedDisplayList* list = ReadGfxPointer<ThreadedDisplayList>(stream);
            if (list == nullptr)
                break;
            // The list's values for this call lie in the calling stream, right behind the pointer.
            // They are taken before the push, since after it commands come from the list.
            list->GetCommands().ApplyValuesFromStream(stream);
            // Called from inside a list: this play's reference, dropped at
            // the list's end like the one a top-level call brings along.
            if (m_Depth > 0)
                list->AddRef();
            PushDisplayList(list);
            break;
        }
        case kGfxCmd_EndDisplayList:
            // The stream passed to this method is usually the slot destroyed here, so nothing may
            // be read from it afterwards.
            PopDisplayList();
            break;
        case kGfxCmd_AcquireThreadOwnership:
            // Ownership, the render thread mark and the flag are all in place before the signal
            // lets the client go on.
            device.AcquireThreadOwnership();
            SetRenderThread();
            AtomicStore<kAtomicRelease>(&m_OwnsDevice, 1);
            m_ReplySemaphore->Signal();
            break;
        case kGfxCmd_ReleaseThreadOwnership:
            // The device is let go before the flag falls and the client is told, so the client can
            // take it over as soon as it wakes.
            device.ReleaseThreadOwnership();
            AtomicStore<kAtomicRelease>(&m_OwnsDevice, 0);
            m_ReplySemaphore->Signal();
            break;
        case kGfxCmd_IssuePluginEvent:
            device.IssuePluginEvent(ReadGfxItem<int32_t>(stream));
            break;
        case kGfxCmd_SetComputeBufferData:
        {
            uint64_t id = ReadGfxItem<uint64_t>(stream);
            uint64_t size = ReadGfxItem<uint64_t>(stream);
            // This block is read in streamed form whatever its size, with no inline case as in
            // ReadBufferData, so it has to be written that way too.
            m_Scratch.resize_uninitialized((size_t)size);
            stream.ReadStreamingData(m_Scratch.data(), (uint32_t)size, kGfxStreamingAlignment, kGfxStreamingChunkSize);
            device.SetComputeBufferData((uint32_t)id, m_Scratch.data(), (size_t)size);
            ReleaseScratchBuffer();
            break;
        }
        case kGfxCmd_GetComputeBufferData:
        {
            uint64_t id = ReadGfxItem<uint64_t>(stream);
            uint64_t size = ReadGfxItem<uint64_t>(stream);
            void* destination = ReadGfxPointer<void>(stream);
            // Fills client memory directly. The client must wait for the reply before it reads or
            // frees the destination.
            device.GetComputeBufferData((uint32_t)id, destination, (size_t)size);
            stream.ReleaseReadData();
            m_ReplySemaphore->Signal();
            break;
        }
        case kGfxCmd_CopyComputeBufferCount:
        {
            uint64_t source = ReadGfxItem<uint64_t>(stream);
            uint64_t destination = ReadGfxItem<uint64_t>(stream);
            uint32_t offset = ReadGfxItem<uint32_t>(stream);
            device.CopyComputeBufferCount((uint32_t)source, (uint32_t)destination, offset);
            break;
        }
        case kGfxCmd_SetRandomWriteTargetTexture:
        {
            int32_t index = ReadGfxItem<int32_t>(stream);
            device.SetRandomWriteTargetTexture(index, (TextureID)ReadGfxItem<uint64_t>(stream));
            break;
        }
        case kGfxCmd_SetRandomWriteTargetBuffer:
        {
            int32_t index = ReadGfxItem<int32_t>(stream);
            device.SetRandomWriteTargetBuffer(index, (uint32_t)ReadGfxItem<uint64_t>(stream));
            break;
        }
        case kGfxCmd_ClearRandomWriteTargets:
            device.ClearRandomWriteTargets();
            break;
        case kGfxCmd_CreateComputeProgram:
        {
            ClientComputeProgram* record = ReadGfxPointer<ClientComputeProgram>(stream);
            uint64_t size = ReadGfxItem<uint64_t>(stream);
            m_Scratch.resize_uninitialized((size_t)size);
            // The program's bytes are consumed before the record is tested, so a missing record
            // does not leave them in the stream.
            stream.ReadStreamingData(m_Scratch.data(), (uint32_t)size, kGfxStreamingAlignment, kGfxStreamingChunkSize);
            if (record != nullptr)
                record->realProgram = device.CreateComputeProgram(m_Scratch.data(), (size_t)size);
            ReleaseScratchBuffer();
            break;
        }
        case kGfxCmd_DestroyComputeProgram:
        {
            ClientComputeProgram* record = ReadGfxPointer<ClientComputeProgram>(stream);
            if (record == nullptr)
                break;
            // The device object goes first, as its handle is stored in the record deleted next.
            if (record->realProgram != nullptr)
                device.DestroyComputeProgram(&record->realProgram);
            VANTU_DELETE(record, kMemGfxThread);
            break;
        }
        case kGfxCmd_CreateComputeConstantBuffers:
        case kGfxCmd_DestroyComputeConstantBuffers:
        {
            uint32_t count = ReadGfxItem<uint32_t>(stream);
            // The stream has a count and then that many record addresses. They are split into
            // parallel arrays, where index i stands for the same buffer throughout, because the
            // device takes arrays.
            std::vector<ClientConstantBuffer*> records(count);
            std::vector<ConstantBufferHandle*> real(count);
            std::vector<uint32_t> sizes(count);
            for (uint32_t i = 0; i < count; ++i)
            {
                records[i] = ReadGfxPointer<ClientConstantBuffer>(stream);
                sizes[i] = records[i] != nullptr ? (uint32_t)records[i]->size : 0;
                real[i] = records[i] != nullptr ? records[i]->realBuffer : nullptr;
            }
            if (command == kGfxCmd_CreateComputeConstantBuffers)
            {
                device.CreateComputeConstantBuffers((int)count, sizes.data(), real.data());
                // The device returns the new handles in the local array; they are copied into the
                // records so that later updates can find them.
                for (uint32_t i = 0; i < count; ++i)
                    if (records[i] != nullptr)
                        records[i]->realBuffer = real[i];
            }
            else
            {
                // The records can go before the device call because their handles were copied into
                // real above.
                for (ClientConstantBuffer* record : records)
                    if (record != nullptr)
                        VANTU_DELETE(record, kMemGfxThread);
                device.DestroyComputeConstantBuffers((int)count, real.data());
            }
            stream.ReleaseReadData();
            break;
        }
        case kGfxCmd_CreateComputeBuffer:
        {
            uint64_t id = ReadGfxItem<uint64_t>(stream);
            uint64_t count = ReadGfxItem<uint64_t>(stream);
            uint64_t stride = ReadGfxItem<uint64_t>(stream);
            uint32_t flags = ReadGfxItem<uint32_t>(stream);
            device.CreateComputeBuffer((uint32_t)id, (size_t)count, (size_t)stride, flags);
            break;
        }
        case kGfxCmd_DestroyComputeBuffer:
            device.DestroyComputeBuffer((uint32_t)ReadGfxItem<uint64_t>(stream));
            break;
        case kGfxCmd_UpdateComputeConstantBuffers:
        {
            uint32_t count = ReadGfxItem<uint32_t>(stream);
            uint32_t dirtyMask = ReadGfxItem<uint32_t>(stream);
            std::vector<ConstantBufferHandle*> real(count);
            std::vector<int> bindings(count);
            std::vector<uint32_t> offsets(count), sizes(count);
            // An entry is an address, a binding, an offset and a size, read one at a time in that
            // order. The data for all the entries comes after the last one, as a single block.
            for (uint32_t i = 0; i < count; ++i)
            {
                ClientConstantBuffer* record = ReadGfxPointer<ClientConstantBuffer>(stream);
                real[i] = record != nullptr ? record->realBuffer : nullptr;
                bindings[i] = (int)ReadGfxItem<uint32_t>(stream);
                offsets[i] = ReadGfxItem<uint32_t>(stream);
                sizes[i] = ReadGfxItem<uint32_t>(stream);
            }
            uint64_t dataSize = ReadGfxItem<uint64_t>(stream);
            m_Scratch.resize_uninitialized((size_t)dataSize);
            stream.ReadStreamingData(m_Scratch.data(), (uint32_t)dataSize, kGfxStreamingAlignment,
                                     kGfxStreamingChunkSize);
            device.UpdateComputeConstantBuffers((int)count, real.data(), dirtyMask, m_Scratch.data(), sizes.data(),
                                                offsets.data(), bindings.data());
            ReleaseScratchBuffer();
            stream.ReleaseReadData();
            break;
        }
        case kGfxCmd_BindComputeProgram:
        {
            ClientComputeProgram* record = ReadGfxPointer<ClientComputeProgram>(stream);
            if (record != nullptr)
                device.BindComputeProgram(&record->realProgram);
            break;
        }
        case kGfxCmd_DispatchComputeProgram:
        {
            ClientComputeProgram* record = ReadGfxPointer<ClientComputeProgram>(stream);
            uint32_t x = ReadGfxItem<uint32_t>(stream);
            uint32_t y = ReadGfxItem<uint32_t>(stream);
            uint32_t z = ReadGfxItem<uint32_t>(stream);
            if (record != nullptr)
                device.DispatchComputeProgram(&record->realProgram, x, y, z);
            break;
        }
        case kGfxCmd_DrawNullGeometry:
        {
            // The record of the stats commands serves here as a plain carrier of three numbers,
            // handed on by position.
            GfxCmdStats r = ReadGfxItem<GfxCmdStats>(stream);
            device.DrawNullGeometry(r.triangles, r.vertices, r.drawCalls);
            break;
        }
        case kGfxCmd_DrawNullGeometryIndirect:
        {
            uint32_t topology = ReadGfxItem<uint32_t>(stream);
            uint64_t buffer = ReadGfxItem<uint64_t>(stream);
            uint32_t offset = ReadGfxItem<uint32_t>(stream);
            device.DrawNullGeometryIndirect((int)topology, (uint32_t)buffer, offset);
            break;
        }
        case kGfxCmd_SetStereoTarget:
            device.SetStereoTarget(ReadGfxItem<int32_t>(stream));
            break;
        case kGfxCmd_SetTextureName:
        case kGfxCmd_SetRenderSurfaceName:
        case kGfxCmd_SetIndexBufferName:
        case kGfxCmd_SetVertexBufferName:
        case kGfxCmd_SetGpuProgramName:
        {
            // Five commands share this layout, but the object field differs: a texture id, the
            // address of a surface record or a buffer proxy, or a GpuProgram. The last needs no
            // lookup, as the client got the real pointer in the reply to its create command.
            GfxCmdNamed header;
            // The name may lie in the stream, so the read data is not released before the device
            // call.
            const char* name = (const char*)ReadName(stream, header);
            if (command == kGfxCmd_SetTextureName)
                device.SetTextureName((TextureID)header.object, name);
            else if (command == kGfxCmd_SetRenderSurfaceName)
                device.SetRenderSurfaceName(RealSurface(header.object), name);
            else if (command == kGfxCmd_SetIndexBufferName)
                device.SetIndexBufferName(RealBuffer<ThreadedIndexBuffer, IndexBuffer>(header.object), name);
            else if (command == kGfxCmd_SetVertexBufferName)
                device.SetVertexBufferName(RealBuffer<ThreadedVertexBuffer, VertexBuffer>(header.object), name);
            else
                device.SetGpuProgramName((GpuProgram*)(uintptr_t)header.object, name);
            break;
        }
        case kGfxCmd_SpareStereoCommand:
            device.SpareStereoCommand(ReadGfxItem<int32_t>(stream));
            break;
        default:
            // Defined ids whose operation the client never writes on this
            // platform (the asynchronous vertex writes, dynamic batching,
            // skinning and compute resources run through the base bodies on
            // the client's side); reading them would lose step.
            ReportUnhandledCommand(m_LastCommand, command);
            break;
    }
}
