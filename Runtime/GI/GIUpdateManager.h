#pragma once

#include <cstdint>

#include "Platform/GIKit/GIKit.h"
#include "Runtime/Containers/dynamic_array.h"

class GIRuntimeManager;
class Semaphore;
class Thread;

// The kit's thread group on engine threads: a fixed set of "GIWorker"
// threads, each woken for one task per ExecuteTasks. Workers touch only
// their own slot; the semaphores order every access to it.
class GIThreadGroup final : public GIKit::IThreadGroup
{
public:
    struct WorkerSlot
    {
        Thread* thread;
        const GIKit::TaskRecord* task;
        Semaphore* startSignal;
        Semaphore* doneSignal;
    };

    // Made with the GI label; Release destroys it.
    static GIThreadGroup* Create(int threadCount);
    explicit GIThreadGroup(int threadCount);
    ~GIThreadGroup();

    void Release() override;
    void Launch() override;
    void Shutdown() override;
    int GetThreadCount() const override { return m_ThreadCount; }
    void ExecuteTasks(const GIKit::TaskRecord* tasks) override;

private:
    static void* WorkerEntry(void* userData);
    void StartThreads();
    void StopThreads();

    int32_t m_ThreadCount = 1;
    dynamic_array<Thread*> m_Threads;
    dynamic_array<WorkerSlot*> m_Slots;
};

// The update manager the GI runtime makes: the kit's multithreaded CPU
// manager whose systems write into the runtime's atlases (the kit's own
// systems without a runtime).
class GIUpdateManager : public GIKit::MultithreadCpuUpdateManager
{
public:
    // A manager with a new thread group of workerThreadCount workers, from
    // the kit's allocator; null when that has no memory. Release frees it.
    static GIUpdateManager* Create(GIKit::IGpuTextureAllocator* textureAllocator, int workerThreadCount,
                                   GIRuntimeManager* runtime = nullptr);
    static GIKit::UpdateManagerProperties MakeProperties(GIKit::IGpuTextureAllocator* textureAllocator,
                                                         GIKit::IThreadGroup* threadGroup);

    GIUpdateManager(const GIKit::UpdateManagerProperties& properties, GIRuntimeManager* runtime);
    int GetThreadCount() const;

protected:
    GIKit::CpuSystem* CreateSystem(const GIKit::SystemCore& core, const GIKit::InputWorkspace& workspace,
                                   const GIKit::VisibilityData& visibility) override;

private:
    GIRuntimeManager* m_Runtime;
};
