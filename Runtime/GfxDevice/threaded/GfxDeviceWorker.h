#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/threaded/GfxCommandRecords.h"

class CommandStreamBuffer;
class GfxThreadableDevice;
class Mutex;
class Semaphore;
class Thread;
class ThreadedDisplayList;

// The render-thread half of the threaded device: it owns the real device,
// runs the render thread when rendering is threaded and executes the
// commands the client writes, one at a time, on the real device.
class GfxDeviceWorker
{
public:
    GfxDeviceWorker(int slotCount, CommandStreamBuffer* mainStream);
    virtual ~GfxDeviceWorker();
    GfxDeviceWorker(const GfxDeviceWorker&) = delete;
    GfxDeviceWorker& operator=(const GfxDeviceWorker&) = delete;

    virtual void ReportUnhandledCommand(uint32_t lastCommand, uint32_t command);
    virtual uint32_t GetThreadProcessor() { return 0xFFFFFFFFu; }
    virtual int GetThreadPriority() { return 2; }
    // Executes commands from the current stream until the quit command.
    virtual void Run();

    // Creates the real device on the calling thread and, when asked, starts
    // the render thread that takes it over. Null when no device is made.
    GfxThreadableDevice* Startup(GfxRenderer kind, bool startThread, uint32_t deviceFlags);
    // Reads and executes exactly one command.
    void RunCommand(CommandStreamBuffer& stream);
    // Plays a display list on the calling thread, to its end.
    void CallImmediate(ThreadedDisplayList* list);

    void WaitForSignal();
    // Waits for the present numbered presentCount, which asked for a signal.
    void WaitForPresent(int32_t presentCount);
    void WaitOnCPUFence(uint32_t fence);
    void GetLastFrameStats(GfxDeviceStats& destination);
    // A data block of the stream: a kept pointer, a chunked transfer into the
    // scratch array, or a block read in place.
    const void* ReadBufferData(CommandStreamBuffer& stream, size_t size, bool kept);
    // Whether a block of this size (not a kept pointer) comes in chunks.
    bool IsStreamedBlock(const CommandStreamBuffer& stream, size_t size) const;
    dynamic_array<uint8_t>& GetScratch() { return m_Scratch; }
    void ReleaseScratchBuffer();

    GfxThreadableDevice* GetRealDevice() const { return m_RealDevice; }
    bool OwnsDevice() const;
    int32_t GetCompletedFence() const;
    int32_t GetPresentedFrame() const;
    uint32_t GetLastCommand() const { return m_LastCommand; }
    int GetDisplayListDepth() const { return m_Depth; }
    bool HasThread() const { return m_Thread != nullptr; }

private:
    static void* RunGfxDeviceWorker(void* userData);
    void ExecuteCommand(CommandStreamBuffer& stream, uint32_t command);
    void ExecuteSetWorldMatrix(CommandStreamBuffer& stream, GfxThreadableDevice& device);
    void ExecuteDrawBuffers(CommandStreamBuffer& stream, GfxThreadableDevice& device);
    // Inside the loop that takes a frame's run of matrices and draws: a call
    // to each would cost about as much as its work.
    __attribute__((always_inline)) inline void ExecuteDrawOneStream(CommandStreamBuffer& stream,
                                                                    GfxThreadableDevice& device, uint32_t changed);
    __attribute__((always_inline)) inline void ExecuteSetWorldMatrixAffine(CommandStreamBuffer& stream,
                                                                           GfxThreadableDevice& device);
    void PushDisplayList(ThreadedDisplayList* list);
    void PopDisplayList();
    CommandStreamBuffer& CurrentStream() { return *m_CurrentStream; }

    dynamic_array<uint8_t> m_Scratch;
    // A draw's vertex streams, where it has no more than these.
    VertexStreamSource m_DrawStreams[8];
    GfxCmdDrawBuffers m_DrawRecord;
    // The fields of the last one-stream draw; a draw of that kind brings only
    // the groups that differ from these.
    GfxCmdDrawOneStream m_OneStreamDraw;
    Semaphore* m_PresentSemaphore;
    Semaphore* m_ReplySemaphore;
    Mutex* m_StatsMutex;
    GfxDeviceStats m_StatsCopy;
    GfxThreadableDevice* m_RealDevice = nullptr;
    Thread* m_Thread = nullptr;
    CommandStreamBuffer* m_CurrentStream;
    CommandStreamBuffer* m_MainStream;
    CommandStreamBuffer* m_ListStreams = nullptr;
    ThreadedDisplayList** m_ListStack = nullptr;
    int32_t m_Depth = 0;
    int32_t m_SlotCount;
    // Polled by the client's thread; only the render thread writes them.
    volatile int32_t m_CompletedFence = 0;
    volatile int32_t m_PresentedFrame = 0;
    volatile int32_t m_OwnsDevice = 1;
    bool m_Quit = false;
    uint32_t m_LastCommand = 0;
    // The reader wait time at the last start of frame statistics.
    double m_FrameStartReaderWait = 0.0;
};
