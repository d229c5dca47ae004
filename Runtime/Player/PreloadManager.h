#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/BaseClasses/AsyncOperation.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Player/InstanceIDQueue.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"

struct ScriptingDomain;

// An operation of the loading queue, run in two halves: RunOnLoadingThread on
// the loading thread, then IntegrateStep slices and FinishOnMainThread on the
// main thread.
class PreloadManagerOperation : public AsyncOperation
{
public:
    enum State
    {
        // Waiting, or its loading-thread half still running.
        kWaiting = 0,
        kLoaded = 1,
        kDone = 2,
    };

    bool IsDone() override { return AtomicLoad(&m_State) == kDone; }
    float GetProgress() override { return AtomicLoad(&m_Progress); }
    int GetPriority() override { return AtomicLoad(&m_Priority); }
    void SetPriority(int priority) override { AtomicStore(&m_Priority, priority); }

    virtual void RunOnLoadingThread() = 0;
    // One slice of main-thread work; true when nothing is left.
    virtual bool IntegrateStep(int budgetMs);
    virtual void FinishOnMainThread() {}
    // True asks the queue to finish every pending operation next frame.
    virtual bool GetMustCompleteNextFrame() { return false; }
    // False keeps the loading thread waiting after this operation's
    // loading-thread half until the main thread has finished it.
    virtual bool MayRunAheadOfIntegration() { return true; }

    int GetState() const { return AtomicLoad(&m_State); }
    void SetState(int state) { AtomicStore(&m_State, state); }
    void SetProgress(float progress) { AtomicStore(&m_Progress, progress); }
    // The loading thread writes progress through it.
    float* GetProgressTarget() { return const_cast<float*>(&m_Progress); }

protected:
    PreloadManagerOperation();

private:
    volatile int32_t m_State;
    volatile int32_t m_Priority;
    volatile float m_Progress;
};

// Loads a list of objects on the loading thread and integrates them on the
// main thread: textures, meshes and animation clips as soon as each is read,
// the rest once the whole list is.
class LoadOperation : public PreloadManagerOperation
{
public:
    LoadOperation();
    ~LoadOperation() override;

    void RunOnLoadingThread() override;
    bool IntegrateStep(int budgetMs) override;
    void FinishOnMainThread() override;

    dynamic_array<int32_t>& GetPreloadList() { return m_PreloadList; }
    InstanceIDQueue& GetIntegrationQueue() { return m_IntegrationQueue; }

    // The per-object callback of a threaded load: large assets go to the
    // queue (the user data) at once.
    static void EnqueueIfNeedsEarlyIntegration(Object* object, void* queue);

    // An object table of this many buckets or more rehashes only as the first
    // insertion of an integration step; a smaller one (whose new array is
    // 128 KiB at most) wherever its insertion falls.
    static constexpr size_t kLargeObjectTableBuckets = 8192;

protected:
    // Drains the integration queue within the budget; true only in a step
    // that finds it empty.
    bool DrainIntegrationQueue(int budgetMs);
    // Every object read but not integrated yet joins the queue.
    void QueueLoadedObjects();

    dynamic_array<int32_t> m_PreloadList;
    InstanceIDQueue m_IntegrationQueue;
};

// Closes the files nothing uses on the loading thread, then collects the
// unused assets on the main thread while the loading thread waits.
class UnloadUnusedAssetsOperation : public PreloadManagerOperation
{
public:
    void RunOnLoadingThread() override;
    void FinishOnMainThread() override;
    bool MayRunAheadOfIntegration() override { return false; }
};

// The engine's single loading queue and its loading thread "VantuPreload".
// Lock order: the queue mutex, then the persistent manager's locks.
class PreloadManager
{
public:
    PreloadManager();
    ~PreloadManager();
    PreloadManager(const PreloadManager&) = delete;
    PreloadManager& operator=(const PreloadManager&) = delete;

    // Any thread: the queue takes a reference.
    void AddToQueue(PreloadManagerOperation* operation);
    // Main thread, once per frame.
    void UpdatePreloading();
    // Main thread: returns once both queues are empty.
    void DrainQueues();
    bool HasPendingOperations();
    // Finishes the operation in hand, drops the waiting ones and stops the thread.
    void StopLoadingThread();
    // Main thread: at most one operation finished per call; force finishes
    // it whatever its scene activation and does not start the thread.
    void UpdateStep(bool force);

    bool IsLoadingThreadRunning() const { return m_Thread.IsRunning(); }
    ThreadPriority GetThreadPriority() const { return m_Thread.GetPriority(); }
    void SetThreadPriority(ThreadPriority priority) { m_Thread.SetPriority(priority); }

    // The main thread's per-frame integration budget for a loading-thread priority.
    static int GetIntegrationBudgetMs(int priority);

private:
    static void* LoadingThreadMain(void* userData);
    void StartLoadingThreadIfNeeded(bool force);
    void RunNextOperation();
    PreloadManagerOperation* TakeNextOperation();

    Thread m_Thread;
    Semaphore m_QueueSemaphore;
    Semaphore m_IntegrationSemaphore;
    Mutex m_QueueMutex;
    dynamic_array<PreloadManagerOperation*> m_Waiting;
    dynamic_array<PreloadManagerOperation*> m_Integrating;
    ScriptingDomain* volatile m_ScriptingDomain;
};

// Made on first use; the thread starts with the first frame that finds work.
PreloadManager& GetPreloadManager();
PreloadManager* GetPreloadManagerPtr();
// Stops the thread and destroys the manager (player clean-up).
void ReleasePreloadManager();

// Load operations start a procedural-texture load batch on the loading thread.
void BeginProceduralLoadBatch();
