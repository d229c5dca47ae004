/*
 * Runs the GI kit's work on engine threads. The static registration installs the kit's allocator
 * first, because the update manager takes its own memory from it. Create then builds a thread
 * group and hands it to the kit's manager through the properties. Launch makes one thread and one
 * slot per worker, and ExecuteTasks passes one task record to each slot and blocks until all are
 * done; without launched workers the caller runs the tasks itself. Shutdown joins the workers
 * before it deletes what they use, and Launch and Shutdown can be repeated. CreateSystem chooses
 * between atlas-writing systems and the kit's own.
 */
#include "Runtime/GI/GIUpdateManager.h"

#include "Runtime/GI/GIAtlasedSystem.h"

#include <new>

#include "Runtime/Jobs/Thread.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Startup/InitCleanupRegistry.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/ThreadUtility.h"

namespace
{
// The kit's memory for the whole run of the engine.
GIKit::AnsiAllocator s_KitAllocator;

void InstallGIKitAllocator()
{
    GIKit::SetAllocator(&s_KitAllocator);
}

void RemoveGIKitAllocator()
{
    // Clears the allocator only while it is still this one; one that somebody else has installed
    // since then stays in place.
    if (GIKit::GetAllocator() == &s_KitAllocator)
        GIKit::SetAllocator(nullptr);
}

// Before the GI runtime that needs it, after everything that has no use for it.
RegisterRuntimeInitializeAndCleanup s_KitAllocatorRegistration(InstallGIKitAllocator, RemoveGIKitAllocator, -10);
}  // namespace

// ---------------------------------------------------------------- thread group

GIThreadGroup* GIThreadGroup::Create(int threadCount)
{
    return VANTU_NEW(GIThreadGroup, kMemGI, threadCount);
}

// A count of 0 or -3 becomes 1. Both arrays stay empty until Launch, which is how ExecuteTasks
// tells that there are no workers yet.
GIThreadGroup::GIThreadGroup(int threadCount)
    : m_ThreadCount(threadCount < 1 ? 1 : threadCount), m_Threads(kMemGI), m_Slots(kMemGI)
{
}

GIThreadGroup::~GIThreadGroup()
{
    // Workers hold pointers to their slots, so they must have exited before the arrays go.
    Shutdown();
    m_Threads.ClearAndFree();
    m_Slots.ClearAndFree();
}

void GIThreadGroup::Release()
{
    VANTU_DELETE(this, kMemGI);
}

void GIThreadGroup::Launch()
{
    // A repeated Launch first joins and deletes the earlier workers; their pointers would
    // otherwise be overwritten below while the threads still ran.
    Shutdown();
    m_Threads.ResizeFilled(size_t(m_ThreadCount), nullptr);
    m_Slots.ResizeFilled(size_t(m_ThreadCount), nullptr);
    for (int i = 0; i < m_ThreadCount; ++i)
    {
        m_Threads[i] = VANTU_NEW(Thread, kMemGI);
        m_Threads[i]->SetPriority(kNormalPriority);
        WorkerSlot* slot = VANTU_NEW(WorkerSlot, kMemGI);
        slot->thread = m_Threads[i];
        slot->task = nullptr;
        slot->startSignal = VANTU_NEW(Semaphore, kMemGI);
        slot->doneSignal = VANTU_NEW(Semaphore, kMemGI);
        m_Slots[i] = slot;
    }
    StartThreads();
}

void GIThreadGroup::StartThreads()
{
    PrintConsole("Setting up %d worker threads for GI.\n", m_ThreadCount);
    for (int i = 0; i < m_ThreadCount; ++i)
    {
        WorkerSlot* slot = m_Slots[i];
        slot->task = nullptr;
        slot->thread = m_Threads[i];
        slot->startSignal->Reset();
        slot->thread->SetName("GIWorker");
        // Workers run at the below-normal priority 1. It is set here, just
        // before the start, rather than by the worker itself: the thread
        // record keeps the platform's default priority, which the starting
        // thread writes after creation, so the worker must not apply a
        // priority change of its own while that write may be under way.
        slot->thread->SetPriority(kBelowNormalPriority);
        slot->thread->Run(WorkerEntry, slot, 0, -1);
    }
}

void GIThreadGroup::StopThreads()
{
    for (size_t i = 0; i < m_Slots.size(); ++i)
    {
        WorkerSlot* slot = m_Slots[i];
        if (!slot || !slot->thread)
            continue;
        // The quit flag is written with a full barrier before the wake-up.
        slot->thread->SignalQuit();
        // An idle worker is blocked on this semaphore and looks at the quit flag only after
        // waking, so without the signal the wait below would not end.
        slot->startSignal->Signal();
        slot->thread->WaitForExit();
    }
}

// Threads are joined first, since a running worker still uses its slot and semaphores. The arrays
// keep their size and hold nulls afterwards, so StopThreads skips them on a second call and
// ExecuteTasks has to test the first slot as well as the size.
void GIThreadGroup::Shutdown()
{
    StopThreads();
    for (size_t i = 0; i < m_Threads.size(); ++i)
    {
        VANTU_DELETE(m_Threads[i], kMemGI);
        m_Threads[i] = nullptr;
    }
    for (size_t i = 0; i < m_Slots.size(); ++i)
    {
        if (WorkerSlot* slot = m_Slots[i])
        {
            VANTU_DELETE(slot->startSignal, kMemGI);
            VANTU_DELETE(slot->doneSignal, kMemGI);
            VANTU_DELETE(slot, kMemGI);
        }
        m_Slots[i] = nullptr;
    }
}

// Reads exactly m_ThreadCount records, so with 4 workers tasks must point to at least 4. The slots
// keep pointers into the array, which has to stay valid until this returns. Calls must not
// overlap, because each slot holds one task.
void GIThreadGroup::ExecuteTasks(const GIKit::TaskRecord* tasks)
{
    // Without launched workers the tasks run here, so no call is lost.
    if (m_Slots.size() != size_t(m_ThreadCount) || (m_ThreadCount > 0 && !m_Slots[0]))
    {
        for (int i = 0; i < m_ThreadCount; ++i)
            GIKit::RunTask(tasks[i]);
        return;
    }
    for (int i = 0; i < m_ThreadCount; ++i)
    {
        WorkerSlot* slot = m_Slots[i];
        slot->task = tasks + i;
        // Must come before the start signal: a quick worker could finish at once, and a later
        // reset would erase its done signal and leave the wait below hanging.
        slot->doneSignal->Reset();
        slot->startSignal->Signal();
    }
    for (int i = 0; i < m_ThreadCount; ++i)
        m_Slots[i]->doneSignal->WaitForSignal();
}

void* GIThreadGroup::WorkerEntry(void* userData)
{
    WorkerSlot* slot = static_cast<WorkerSlot*>(userData);
    Thread* thread = slot->thread;
    PrintConsole("  Thread -> id: %lx -> priority: %d \n", (unsigned long)CurrentThreadID(),
                 int(thread->GetPriority()));
    while (!thread->IsQuitSignaled())
    {
        slot->startSignal->WaitForSignal();
        // The same semaphore announces both a task and the end of the thread, so the flag is read
        // again after each wake-up.
        if (thread->IsQuitSignaled())
            break;
        if (slot->task)
            GIKit::RunTask(*slot->task);
        slot->task = nullptr;
        // Reset before reporting done. Once the done signal is out, the caller may start the next
        // round, and a reset after that could swallow its start signal.
        slot->startSignal->Reset();
        slot->doneSignal->Signal();
    }
    return nullptr;
}

// ---------------------------------------------------------------- update manager

GIKit::UpdateManagerProperties GIUpdateManager::MakeProperties(GIKit::IGpuTextureAllocator* textureAllocator,
                                                               GIKit::IThreadGroup* threadGroup)
{
    GIKit::UpdateManagerProperties properties;
    properties.m_GpuTextureAllocator = textureAllocator;
    properties.m_Reserved0 = nullptr;
    properties.m_IrradianceOutputFormat = 6;
    properties.m_CubemapOutputFormat = 6;
    properties.m_OutputFormatByteOrder = 1;
    properties.m_SolveType = 1;
    properties.m_Reserved1 = 4;
    properties.m_Reserved2 = 0;
    properties.m_FixedInputLightingWorkspaceSize = 0;
    properties.m_StatsProfile = nullptr;
    properties.m_ThreadGroup = threadGroup;
    properties.m_Limiter = nullptr;
    properties.m_ThreadCreationCommand = nullptr;
    properties.m_WorkerThreadAffinity = -1;
    properties.m_Reserved3 = 0;
    properties.m_EntireProbeSetSolver = 0;
    return properties;
}

GIUpdateManager* GIUpdateManager::Create(GIKit::IGpuTextureAllocator* textureAllocator, int workerThreadCount,
                                         GIRuntimeManager* runtime)
{
    // The memory comes first, so a failure returns before a thread group exists that nobody would
    // release.
    void* memory = GIKit::Allocate(sizeof(GIUpdateManager), 16, "GIUpdateManager (properties)");
    if (!memory)
        return nullptr;
    GIThreadGroup* group = GIThreadGroup::Create(workerThreadCount);
    return new (memory) GIUpdateManager(MakeProperties(textureAllocator, group), runtime);
}

GIUpdateManager::GIUpdateManager(const GIKit::UpdateManagerProperties& properties, GIRuntimeManager* runtime)
    : GIKit::MultithreadCpuUpdateManager(properties), m_Runtime(runtime)
{
}

int GIUpdateManager::GetThreadCount() const
{
    const GIKit::IThreadGroup* group = GetThreadGroup();
    return group != nullptr ? group->GetThreadCount() : 0;
}

GIKit::CpuSystem* GIUpdateManager::CreateSystem(const GIKit::SystemCore& core, const GIKit::InputWorkspace& workspace,
                                                const GIKit::VisibilityData& visibility)
{
    if (m_Runtime == nullptr)
        return GIKit::MultithreadCpuUpdateManager::CreateSystem(core, workspace, visibility);
    void* memory = GIKit::Allocate(sizeof(AtlasedSystem), 16, "AtlasedSystem");
    if (!memory)
        return nullptr;
    // Placement new does not give the block back when the constructor throws. The handler frees
    // it, and the caller gets the same null as for a failed allocation.
    try
    {
        return new (memory) AtlasedSystem(*m_Runtime, core, workspace, visibility);
    }
    catch (const std::bad_alloc&)
    {
        GIKit::Free(memory);
        return nullptr;
    }
}
