#include "Runtime/Player/PreloadManager.h"

#include <algorithm>

#include "Runtime/BaseClasses/InstanceIDToObjectMap.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/ProceduralKitSystem.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Player/UnloadUnusedAssets.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Threads/ThreadUtility.h"

namespace
{
PreloadManager* g_PreloadManager = nullptr;

const size_t kLoadingThreadStack = 0x20000;
const size_t kLoadingThreadTempAllocator = 0x40000;

// Set while the loading thread is being stopped: procedural materials still
// queued then are dropped rather than waited for.
bool g_StoppingLoadingThread = false;
}  // namespace

void BeginProceduralLoadBatch()
{
    if (ProceduralKitSystem* system = GetProceduralKitSystem())
        system->BeginLoadBatch();
}

// ---------------------------------------------------------------------------

PreloadManagerOperation::PreloadManagerOperation() : m_State(kWaiting), m_Priority(0), m_Progress(0.0f) {}

bool PreloadManagerOperation::IntegrateStep(int)
{
    return true;
}

// ---------------------------------------------------------------------------

LoadOperation::LoadOperation() : m_PreloadList(kMemDynamicArray), m_IntegrationQueue(kMemSerialization) {}

LoadOperation::~LoadOperation() = default;

void LoadOperation::EnqueueIfNeedsEarlyIntegration(Object* object, void* queue)
{
    const int classID = object->GetClassID();
    if (Object::IsDerivedFrom(classID, ClassID(Texture)) || Object::IsDerivedFrom(classID, ClassID(Mesh)) ||
        Object::IsDerivedFrom(classID, ClassID(AnimationClip)))
        static_cast<InstanceIDQueue*>(queue)->Push(object->GetInstanceID());
}

void LoadOperation::QueueLoadedObjects()
{
    PersistentManager* persistent = GetPersistentManager();
    if (persistent == nullptr)
        return;
    dynamic_array<int32_t> loaded(kMemTempAlloc);
    persistent->ListLoadedObjectIDs(loaded);
    for (int32_t id : loaded)
        m_IntegrationQueue.Push(id);
}

void LoadOperation::RunOnLoadingThread()
{
    BeginProceduralLoadBatch();
    LoadingProgress progress;
    progress.progress = GetProgressTarget();
    progress.scale = 0.9f;
    progress.totalCount = (float)m_PreloadList.size();
    progress.callback = EnqueueIfNeedsEarlyIntegration;
    progress.userData = &m_IntegrationQueue;
    if (PersistentManager* persistent = GetPersistentManager())
    {
        persistent->Lock();
        persistent->LoadObjectsThreaded(m_PreloadList.data(), (int)m_PreloadList.size(), &progress);
        QueueLoadedObjects();
        persistent->Unlock();
    }
    m_PreloadList.clear();
    m_PreloadList.shrink_to_fit();
    SetProgress(1.0f);
}

bool LoadOperation::DrainIntegrationQueue(int budgetMs)
{
    if (m_IntegrationQueue.GetQueuedBytes() == 0)
        return true;
    PersistentManager* persistent = GetPersistentManager();
    if (persistent == nullptr || !persistent->TryLockIntegration())
        return false;
    // Objects go in runs: the clock is read and the integration lock taken
    // once per run, not per object. A run doubles while it takes under an
    // eighth of the budget and halves otherwise, so that objects with a slow
    // after-load step cannot carry the frame far past its budget.
    //
    // The insertion that rehashes a large object table costs milliseconds on
    // its own (a copy of the table and the first touch of a new array twice
    // its size). Landing at the end of a step, it would add that to a full
    // budget; so a run ends just before it and the step stops there, and the
    // next step begins with it. Only the timing moves: the objects enter the
    // table by the same insertions in the same order.
    const uint64_t budgetNs = (uint64_t)std::max(budgetMs, 0) * 1000000u;
    const uint64_t start = GetMonotonicTicks();
    uint64_t runStart = start;
    int runLength = 1;
    int32_t run[PersistentManager::kIntegrationRunLength];
    for (bool first = true;; first = false)
    {
        const uint64_t now = GetMonotonicTicks();
        if (TicksToNanoseconds(now - start) >= budgetNs)
            break;
        if (!first)
        {
            const bool quick = TicksToNanoseconds(now - runStart) * 8 < budgetNs;
            runLength = quick ? std::min(runLength * 2, (int)PersistentManager::kIntegrationRunLength)
                              : std::max(runLength / 2, 1);
        }
        int length = runLength;
        const ObjectTableHeadroom table = GetObjectTableHeadroom();
        if (table.bucketCount >= kLargeObjectTableBuckets)
        {
            // Each id of a run inserts one object at most.
            if (table.insertsBeforeRehash == 0 && !first)
                break;
            if (table.insertsBeforeRehash != 0)
                length = (int)std::min<size_t>((size_t)length, table.insertsBeforeRehash);
        }
        runStart = now;
        int count = 0;
        while (count < length && m_IntegrationQueue.Pop(run[count]))
            ++count;
        if (count == 0)
            break;
        persistent->IntegrateLoadedObjects(run, count);
        if (!persistent->TryLockIntegration())
            return false;
    }
    persistent->UnlockIntegration();
    return false;
}

bool LoadOperation::IntegrateStep(int budgetMs)
{
    // Textures the loading thread finished upload here, once per step.
    Texture2D::UploadPendingTextures();
    if (!DrainIntegrationQueue(budgetMs))
        return false;
    // A load is not done while procedural materials it made still wait to be
    // linked, computed or uploaded.
    ProceduralKitSystem* system = GetProceduralKitSystem();
    if (system == nullptr || system->IsLoadBatchDone())
        return true;
    system->Update(g_StoppingLoadingThread);
    return system->IsLoadBatchDone();
}

void LoadOperation::FinishOnMainThread()
{
    m_IntegrationQueue.FreeBlocks();
}

// ---------------------------------------------------------------------------

void UnloadUnusedAssetsOperation::RunOnLoadingThread()
{
    if (PersistentManager* persistent = GetPersistentManager())
        static_cast<PathNamePersistentManager*>(persistent)->UnloadUnusedStreams();
}

void UnloadUnusedAssetsOperation::FinishOnMainThread()
{
    UnloadUnusedAssets();
    SetProgress(1.0f);
}

// ---------------------------------------------------------------------------

PreloadManager::PreloadManager()
    : m_Waiting(kMemDynamicArray), m_Integrating(kMemDynamicArray), m_ScriptingDomain(nullptr)
{
    m_Thread.SetName("VantuPreload");
    m_Thread.SetPriority(kBelowNormalPriority);
}

PreloadManager::~PreloadManager()
{
    StopLoadingThread();
}

int PreloadManager::GetIntegrationBudgetMs(int priority)
{
    switch (priority)
    {
        case 0:
            return 2;
        case 2:
            return 10;
        case 4:
            return 50;
        default:
            return 4;
    }
}

void PreloadManager::AddToQueue(PreloadManagerOperation* operation)
{
    ScopedMutexLock lock(m_QueueMutex);
    operation->Retain();
    m_Waiting.push_back(operation);
    m_QueueSemaphore.Signal();
}

bool PreloadManager::HasPendingOperations()
{
    ScopedMutexLock lock(m_QueueMutex);
    return !m_Waiting.empty() || !m_Integrating.empty();
}

void PreloadManager::UpdatePreloading()
{
    ProcessReleasedAsyncOperations();
    bool mustComplete = false;
    {
        ScopedMutexLock lock(m_QueueMutex);
        for (PreloadManagerOperation* operation : m_Waiting)
            mustComplete |= operation->GetMustCompleteNextFrame();
        for (PreloadManagerOperation* operation : m_Integrating)
            mustComplete |= operation->GetMustCompleteNextFrame();
    }
    if (mustComplete)
        DrainQueues();
    else
        UpdateStep(false);
}

void PreloadManager::DrainQueues()
{
    const ThreadPriority previous = m_Thread.GetPriority();
    m_Thread.SetPriority(kHighPriority);
    while (HasPendingOperations())
    {
        UpdateStep(false);
        ThreadSleep(0.010);
        ThreadSleep(0.001);
    }
    m_Thread.SetPriority(previous);
}

void PreloadManager::StartLoadingThreadIfNeeded(bool force)
{
    if (force || m_Thread.IsRunning())
        return;
    {
        ScopedMutexLock lock(m_QueueMutex);
        if (m_Waiting.empty())
            return;
    }
    m_ScriptingDomain = GetScriptingDomain();
    m_Thread.Run(LoadingThreadMain, this, kLoadingThreadStack, 1);
}

void PreloadManager::UpdateStep(bool force)
{
    StartLoadingThreadIfNeeded(force);
    PreloadManagerOperation* operation = nullptr;
    {
        ScopedMutexLock lock(m_QueueMutex);
        if (!m_Integrating.empty())
            operation = m_Integrating.front();
    }
    if (operation == nullptr)
        return;
    // Read before the step: a loading half that ends during it is acted on
    // next frame.
    const int state = operation->GetState();
    if (!operation->IntegrateStep(GetIntegrationBudgetMs(m_Thread.GetPriority())))
        return;
    const bool allowActivation = operation->GetAllowSceneActivation();
    if (state != PreloadManagerOperation::kLoaded)
        return;
    if (!allowActivation && !force)
        return;
    {
        ScopedMutexLock lock(m_QueueMutex);
        m_Integrating.erase(m_Integrating.begin());
    }
    operation->FinishOnMainThread();
    if (!operation->MayRunAheadOfIntegration())
        m_IntegrationSemaphore.Signal();
    operation->SetState(PreloadManagerOperation::kDone);
    operation->RunCompletionCallback();
    operation->Release();
}

PreloadManagerOperation* PreloadManager::TakeNextOperation()
{
    ScopedMutexLock lock(m_QueueMutex);
    if (m_Waiting.empty())
        return nullptr;
    size_t best = 0;
    for (size_t i = 1; i < m_Waiting.size(); ++i)
    {
        // Strictly greater: the earliest queued wins a tie.
        if (m_Waiting[i]->GetPriority() > m_Waiting[best]->GetPriority())
            best = i;
    }
    PreloadManagerOperation* operation = m_Waiting[best];
    m_Waiting.erase(m_Waiting.begin() + best);
    // In the integration queue before its loading half runs: the main thread
    // integrates what it reads while it reads.
    m_Integrating.push_back(operation);
    return operation;
}

void PreloadManager::RunNextOperation()
{
    PreloadManagerOperation* operation = TakeNextOperation();
    if (operation == nullptr)
        return;
    operation->RunOnLoadingThread();
    const bool mayRunAhead = operation->MayRunAheadOfIntegration();
    operation->SetState(PreloadManagerOperation::kLoaded);
    if (!mayRunAhead)
        m_IntegrationSemaphore.WaitForSignal();
}

void* PreloadManager::LoadingThreadMain(void* userData)
{
    PreloadManager& manager = *static_cast<PreloadManager*>(userData);
    GetLabelledMemoryManager().SetTempAllocatorSize(kLoadingThreadTempAllocator);
    // Reading objects may make script objects: the thread stays attached
    // for its whole life.
    ScriptingDomain* domain = manager.m_ScriptingDomain;
    manager.m_ScriptingDomain = nullptr;
    ScriptingThread* attached = domain != nullptr ? AttachCurrentThreadToScripting(domain) : nullptr;
    for (;;)
    {
        manager.m_QueueSemaphore.WaitForSignal();
        if (manager.m_Thread.IsQuitSignaled())
            break;
        manager.RunNextOperation();
        GetLabelledMemoryManager().ThreadFrameMaintenance();
    }
    if (attached != nullptr)
        DetachScriptingThread(GetCurrentScriptingThread());
    return nullptr;
}

void PreloadManager::StopLoadingThread()
{
    g_StoppingLoadingThread = true;
    m_Thread.SignalQuit();
    m_QueueSemaphore.Signal();
    for (;;)
    {
        bool integrating;
        {
            ScopedMutexLock lock(m_QueueMutex);
            integrating = !m_Integrating.empty();
        }
        if (!m_Thread.IsRunning() && !integrating)
            break;
        UpdateStep(true);
        ThreadSleep(0.010);
    }
    m_Thread.WaitForExit(true);
    g_StoppingLoadingThread = false;
    m_QueueSemaphore.Reset();
    ScopedMutexLock lock(m_QueueMutex);
    for (PreloadManagerOperation* operation : m_Waiting)
    {
        operation->DropCompletionCallback();
        operation->Release();
    }
    m_Waiting.clear();
    m_Waiting.shrink_to_fit();
    m_ScriptingDomain = nullptr;
}

PreloadManager& GetPreloadManager()
{
    if (g_PreloadManager == nullptr)
        g_PreloadManager = VANTU_NEW(PreloadManager, kMemManager);
    return *g_PreloadManager;
}

PreloadManager* GetPreloadManagerPtr()
{
    return g_PreloadManager;
}

void ReleasePreloadManager()
{
    if (g_PreloadManager == nullptr)
        return;
    VANTU_DELETE(g_PreloadManager, kMemManager);
    g_PreloadManager = nullptr;
}
