/*
 * Moves procedural texture work between the main thread and one low-priority worker. A material
 * without a kit handle waits on the link queue; once linked, its work travels as a job from the
 * pending list to the queued list, the current slot and the computed list, where Update uploads
 * it. A job owns its input values and output pixels. Where mutexes nest, the order is input,
 * pending, queued, current, computed, and new code must keep to it. Kit callbacks carry no system
 * pointer, so they find the instance through the global and the material through the current slot.
 * Removal walks the stages in the direction in which jobs move.
 */
#include "Runtime/Graphics/ProceduralKitSystem.h"

#include <algorithm>
#include <cstring>

#include "Platform/ProceduralTextureKit/ProceduralTextureKit.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/ProceduralKitArchive.h"
#include "Runtime/Graphics/ProceduralTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/ThreadUtility.h"

namespace
{
ProceduralKitSystem* g_ProceduralKitSystem = nullptr;

bool IsBroken(ProceduralMaterial* material)
{
    return material->HasFlag(kProceduralKitBroken);
}
}  // namespace

ProceduralKitSystem* GetProceduralKitSystem()
{
    return AtomicLoad(&g_ProceduralKitSystem);
}

void CreateProceduralKitSystem(bool startWorker)
{
    if (GetProceduralKitSystem() == nullptr)
        AtomicStore(&g_ProceduralKitSystem, VANTU_NEW(ProceduralKitSystem, kMemProceduralKit, startWorker));
}

void DestroyProceduralKitSystem()
{
    // The global goes null before the delete. A job still running on the worker may then meet null
    // in StartComputation or in a callback, which return early, while the destructor waits for the
    // thread.
    ProceduralKitSystem* system = AtomicExchange(&g_ProceduralKitSystem, (ProceduralKitSystem*)nullptr);
    VANTU_DELETE(system, kMemProceduralKit);
}

ProceduralKitSystem::ProceduralKitSystem(bool startWorker)
    : m_Context(nullptr),
      m_LoadBatch(0),
      m_WorkerAllowed(false),
      m_WorkerStarted(false),
      m_CurrentJob(nullptr),
      m_BudgetOwner(nullptr),
      m_Waiting(0),
      m_WakeFlag(0),
      m_Quit(0)
{
    proceduralKitContextInit(&m_Context, this, 0x10004, 0);
    proceduralKitContextSetCallback(m_Context, kProceduralKitCallbackMalloc, (void*)&ProceduralKitSystem::OnMalloc);
    proceduralKitContextSetCallback(m_Context, kProceduralKitCallbackFree, (void*)&ProceduralKitSystem::OnFree);
    proceduralKitContextSetCallback(m_Context, kProceduralKitCallbackImageInput,
                                    (void*)&ProceduralKitSystem::OnImageInput);
    proceduralKitContextSetCallback(m_Context, kProceduralKitCallbackPassThrough,
                                    (void*)&ProceduralKitSystem::PassThrough);
    proceduralKitContextSetCallback(m_Context, kProceduralKitCallbackOverBudget,
                                    (void*)&ProceduralKitSystem::RaiseMemoryBudget);
    proceduralKitContextSetCallback(m_Context, kProceduralKitCallbackOutputComputed,
                                    (void*)&ProceduralKitSystem::OnOutputComputed);
    m_WorkerAllowed = startWorker;
}

// Called from Update alone, so the two worker flags need no lock. With m_WorkerAllowed false, jobs
// advance only if someone calls ProcessNextJob.
void ProceduralKitSystem::EnsureWorker()
{
    // Started with the first work rather than at start-up: a process that
    // never computes a procedural texture never has the thread, and none is
    // still starting while such a process exits.
    if (!m_WorkerAllowed || m_WorkerStarted)
        return;
    m_Thread.SetName("VantuProceduralKitThread");
    m_Thread.Run(&ProceduralKitSystem::WorkerMain, this);
    m_Thread.SetPriority(kLowPriority);
    m_WorkerStarted = true;
}

ProceduralKitSystem::~ProceduralKitSystem()
{
    if (m_WorkerStarted)
    {
        // Quit is set before the signal, so the woken thread sees it and leaves. A worker in the
        // middle of a wake first runs the rest of its kStepLimit steps, so the wait can span
        // several computations.
        AtomicStore(&m_Quit, 1);
        MemoryBarrier();
        m_WakeSemaphore.Signal();
        m_Thread.WaitForExit();
    }
    proceduralKitContextRelease(m_Context);
    for (std::list<ProceduralKitJob*>* list : {&m_Pending, &m_Queued, &m_Computed})
    {
        for (ProceduralKitJob* job : *list)
            DeleteJob(job, true);
        list->clear();
    }
}

void* ProceduralKitSystem::WorkerMain(void* self)
{
    ProceduralKitSystem* system = (ProceduralKitSystem*)self;
    while (AtomicLoad(&system->m_Quit) == 0)
    {
        system->m_WakeSemaphore.WaitForSignal();
        if (AtomicLoad(&system->m_Quit) != 0)
            break;
        for (int step = 0; step < kStepLimit; ++step)
            system->ProcessNextJob();
        // The flag drops to 0 after the steps, not before, so Update adds no signals while the
        // worker is busy. Work queued meanwhile is not lost: a later Update still counts it, wins
        // the exchange from 0 to 1 and signals again.
        while (!AtomicCompareExchange(&system->m_WakeFlag, 0, AtomicLoad(&system->m_WakeFlag)))
        {
        }
    }
    return nullptr;
}

// The caller must hold the list's mutex or have unlinked the job, so that nobody else can reach
// it. With freePixels the output buffers go too, as the job owns them.
void ProceduralKitSystem::DeleteJob(ProceduralKitJob* job, bool freePixels)
{
    if (job == nullptr)
        return;
    if (freePixels)
    {
        for (auto& entry : job->outputs)
            VANTU_FREE(kMemProceduralKit, entry.second.pixels);
    }
    VANTU_DELETE(job, kMemProceduralKit);
}

ProceduralKitJob* ProceduralKitSystem::FindJob(std::list<ProceduralKitJob*>& list, ProceduralMaterial* material)
{
    for (ProceduralKitJob* job : list)
    {
        if (job->material == material)
            return job;
    }
    return nullptr;
}

int ProceduralKitSystem::GetLoadBatch() const
{
    return AtomicLoad(&m_LoadBatch);
}

void ProceduralKitSystem::BeginLoadBatch()
{
    AtomicAdd(&m_LoadBatch, 1);
}

// Puts an unlinked material on the link queue once. Changes waiting in a pending job are written
// into the material first, so linking and the computation after it see the latest values.
void ProceduralKitSystem::QueueLink(ProceduralMaterial* material)
{
    if (IsBroken(material) || material->GetKitHandle() != nullptr)
        return;
    ProceduralKitJob* job;
    {
        ScopedMutexLock lock(m_PendingMutex);
        job = FindJob(m_Pending, material);
        if (job != nullptr)
            m_Pending.remove(job);
    }
    // Applied outside the pending mutex: setting a value takes the input
    // mutex, under which queue requests take the pending mutex.
    if (job != nullptr)
    {
        for (auto& input : job->inputs)
            material->SetInputValue(input.first, input.second);
        DeleteJob(job, true);
    }
    ScopedMutexLock lock(m_LinkQueueMutex);
    if (std::find(m_LinkQueue.begin(), m_LinkQueue.end(), material) == m_LinkQueue.end())
        m_LinkQueue.push_back(material);
}

// Unlike QueueLink this accepts a material that still has a handle. SetInputValue calls it with
// the input mutex held, so the link-queue mutex nests inside the input mutex.
void ProceduralKitSystem::QueueRelink(ProceduralMaterial* material)
{
    if (IsBroken(material))
        return;
    ScopedMutexLock lock(m_LinkQueueMutex);
    m_Relink.insert(material);
    if (std::find(m_LinkQueue.begin(), m_LinkQueue.end(), material) == m_LinkQueue.end())
        m_LinkQueue.push_back(material);
}

void ProceduralKitSystem::QueueComputation(ProceduralMaterial* material)
{
    if (IsBroken(material))
        return;
    if (material->GetKitHandle() == nullptr)
    {
        // While the runtime is playing, behaviours 0 and 5 are not computed after linking. The
        // flag records that a computation was asked for; LinkQueuedMaterials tests it and calls
        // back here.
        if (IsRuntimePlaying() && (material->GetLoadingBehavior() == 0 || material->GetLoadingBehavior() == 5))
            material->SetFlag(kProceduralKitForceGeneration);
        QueueLink(material);
        return;
    }
    {
        ScopedMutexLock lock(m_QueuedMutex);
        if (FindJob(m_Queued, material) != nullptr)
            return;
    }
    // The pending mutex stays held until the job is on the queued list, so a thread that looks at
    // pending and then at queued finds it in one of the two. Changes gathered in a pending job
    // move along; without one, an empty job recomputes from the stored values.
    ScopedMutexLock pending(m_PendingMutex);
    ProceduralKitJob* job = FindJob(m_Pending, material);
    if (job != nullptr)
        m_Pending.remove(job);
    else
    {
        job = VANTU_NEW(ProceduralKitJob, kMemProceduralKit);
        job->material = material;
    }
    ScopedMutexLock queued(m_QueuedMutex);
    m_Queued.push_back(job);
}

// Puts the value where the next computation will see it: in the material while that is unlinked or
// waiting for a link, otherwise in its queued or pending job, otherwise in a new pending job. The
// worker applies a job's values right before it computes. A repeated name overwrites: $time set to
// 1.0 and then 2.0 before the job starts leaves one entry of 2.0.
void ProceduralKitSystem::QueueInputChange(ProceduralMaterial* material, const std::string& name,
                                           const ProceduralKitValue& value)
{
    if (IsBroken(material))
        return;
    if (material->GetKitHandle() == nullptr)
    {
        material->SetInputValue(name, value);
        return;
    }
    {
        ScopedMutexLock lock(m_QueuedMutex);
        if (ProceduralKitJob* job = FindJob(m_Queued, material))
        {
            job->inputs[name] = value;
            return;
        }
    }
    {
        ScopedMutexLock lock(m_PendingMutex);
        if (ProceduralKitJob* job = FindJob(m_Pending, material))
        {
            job->inputs[name] = value;
            return;
        }
    }
    bool inLinkQueue;
    {
        ScopedMutexLock lock(m_LinkQueueMutex);
        inLinkQueue = std::find(m_LinkQueue.begin(), m_LinkQueue.end(), material) != m_LinkQueue.end();
    }
    if (inLinkQueue)
    {
        material->SetInputValue(name, value);
        return;
    }
    ProceduralKitJob* job = VANTU_NEW(ProceduralKitJob, kMemProceduralKit);
    job->material = material;
    job->inputs[name] = value;
    ScopedMutexLock lock(m_PendingMutex);
    m_Pending.push_back(job);
}

void ProceduralKitSystem::AddAnimatedMaterial(ProceduralMaterial* material)
{
    if (!material->HasFlag(kProceduralKitAnimated))
        return;
    if (std::find(m_Animated.begin(), m_Animated.end(), material) == m_Animated.end())
        m_Animated.push_back(material);
}

ProceduralKitSystem::Counts ProceduralKitSystem::GetCounts()
{
    Counts counts{};
    {
        ScopedMutexLock lock(m_LinkQueueMutex);
        counts.linkQueue = m_LinkQueue.size();
    }
    {
        ScopedMutexLock lock(m_PendingMutex);
        counts.pending = m_Pending.size();
    }
    {
        ScopedMutexLock lock(m_QueuedMutex);
        counts.queued = m_Queued.size();
    }
    {
        ScopedMutexLock lock(m_ComputedMutex);
        counts.computed = m_Computed.size();
    }
    {
        ScopedMutexLock lock(m_CurrentMutex);
        counts.current = m_CurrentJob != nullptr;
    }
    {
        ScopedMutexLock lock(m_AnimatedMutex);
        counts.animated = m_Animated.size();
    }
    return counts;
}

// Wakes the worker, drops unused changes, advances animation and uploads results. Changes queued
// by the animation survive this call, because the pending list is emptied before the animation
// runs. With final set, animation is skipped and jobs not yet started are thrown away.
void ProceduralKitSystem::Update(bool final)
{
    Counts counts = GetCounts();
    if ((counts.linkQueue || counts.pending || counts.queued || counts.computed || counts.current) &&
        AtomicCompareExchange(&m_WakeFlag, 1, 0))
    {
        EnsureWorker();
        m_WakeSemaphore.Signal();
    }

    {
        // An input change of a linked material counts only when a
        // computation for it is asked for before this step.
        ScopedMutexLock lock(m_PendingMutex);
        for (ProceduralKitJob* job : m_Pending)
            DeleteJob(job, true);
        m_Pending.clear();
    }

    // Animation stands still while a thread waits for the load batch: it queues new computations,
    // which could keep the batch from finishing. The animated mutex is held through the updates,
    // so RemoveWhere cannot take a material away in between.
    if (AtomicLoad(&m_Waiting) == 0 && !final)
    {
        ScopedMutexLock lock(m_AnimatedMutex);
        // No time without the global managers (tools, tests).
        TimeManager* timeManager = static_cast<TimeManager*>(GetManagerFromTable(kTimeManagerSlot));
        if (!m_Animated.empty() && timeManager != nullptr)
        {
            const float time = (float)timeManager->GetCurTime();
            for (ProceduralMaterial* material : m_Animated)
                material->UpdateAnimation(time);
        }
    }

    for (int uploaded = 0; uploaded <= kStepLimit; ++uploaded)
    {
        ProceduralKitJob* job;
        {
            ScopedMutexLock lock(m_ComputedMutex);
            if (m_Computed.empty())
                break;
            job = m_Computed.front();
            m_Computed.pop_front();
        }
        for (auto& entry : job->outputs)
            entry.first->UploadProceduralKitTexture(entry.second);
        DeleteJob(job, true);
    }

    if (final)
    {
        ScopedMutexLock lock(m_QueuedMutex);
        for (ProceduralKitJob* job : m_Queued)
            DeleteJob(job, true);
        m_Queued.clear();
    }
}

// Asks whether a material of the newest batch is still at one of the stages. Other batches do not
// count: with the counter at 3, a queued job of a batch 2 material is ignored.
bool ProceduralKitSystem::IsLoadBatchDone()
{
    const int batch = GetLoadBatch();
    auto inBatch = [batch](ProceduralMaterial* material) { return material->GetLoadBatch() == batch; };
    {
        ScopedMutexLock lock(m_LinkQueueMutex);
        if (std::any_of(m_LinkQueue.begin(), m_LinkQueue.end(), inBatch))
            return false;
    }
    auto jobInBatch = [&](const ProceduralKitJob* job) { return inBatch(job->material); };
    {
        ScopedMutexLock lock(m_PendingMutex);
        if (std::any_of(m_Pending.begin(), m_Pending.end(), jobInBatch))
            return false;
    }
    {
        ScopedMutexLock lock(m_QueuedMutex);
        if (std::any_of(m_Queued.begin(), m_Queued.end(), jobInBatch))
            return false;
    }
    // A job moves from the current slot to the computed list: looking at the
    // slot first, as at every earlier stage, a job that moves on between two
    // looks is still seen at the next.
    {
        ScopedMutexLock lock(m_CurrentMutex);
        if (m_CurrentJob != nullptr && inBatch(m_CurrentJob->material))
            return false;
    }
    ScopedMutexLock lock(m_ComputedMutex);
    return std::none_of(m_Computed.begin(), m_Computed.end(), jobInBatch);
}

// On the main thread the loop has to call Update itself, or results would not be uploaded and the
// batch would not end. On other threads it sleeps and relies on the main thread's updates.
void ProceduralKitSystem::WaitForLoadBatch()
{
    AtomicStore(&m_Waiting, 1);
    while (!IsLoadBatchDone())
    {
        if (IsMainThread())
            Update(false);
        ThreadSleep(0.001);
    }
    AtomicStore(&m_Waiting, 0);
}

void ProceduralKitSystem::ProcessNextJob()
{
    LinkQueuedMaterials();
    ProceduralKitJob* job;
    {
        ScopedMutexLock lock(m_QueuedMutex);
        if (m_Queued.empty())
            return;
        job = m_Queued.front();
        m_Queued.pop_front();
        // The current lock is taken while the queued lock is still held. Otherwise the job would
        // for a moment be in neither place, and IsLoadBatchDone or RemoveWhere could miss it.
        ScopedMutexLock current(m_CurrentMutex);
        m_CurrentJob = job;
    }
    ProceduralMaterial* material = job->material;
    for (auto& input : job->inputs)
        material->SetInputValue(input.first, input.second);
    // A change that asked for a relink is linked before the computation uses
    // the handle.
    LinkQueuedMaterials();
    m_OutputMap.clear();
    const bool produced = material->StartComputation();
    // Set on the last material of a link batch: after its job has run, the handle goes back to the
    // idle budget and the images held for it are freed.
    if (material->HasFlag(kProceduralKitBudgetPending))
    {
        SetMemoryBudget(material, false, false);
        ReleaseHeldImageInputs(material->GetKitHandle());
        material->ClearFlag(kProceduralKitBudgetPending);
    }
    // The job leaves the current slot in the same step as it joins the
    // computed list: the main thread reads the slot's job under this lock and
    // may free a computed job at once, so the slot never names a job that has
    // moved on or been deleted.
    {
        ScopedMutexLock current(m_CurrentMutex);
        if (produced)
        {
            ScopedMutexLock lock(m_ComputedMutex);
            m_Computed.push_back(job);
        }
        m_CurrentJob = nullptr;
    }
    if (!produced)
        DeleteJob(job, true);
}

void ProceduralKitSystem::LinkQueuedMaterials()
{
    {
        ScopedMutexLock lock(m_LinkQueueMutex);
        if (m_LinkQueue.empty())
            return;
    }
    ScopedMutexLock linking(m_LinkingMutex);
    std::vector<ProceduralMaterial*> batch;
    std::set<ProceduralMaterial*> relink;
    {
        // The batch is a copy: the materials stay on the queue while they are linked, so
        // QueueInputChange and IsLoadBatchDone still find them. The link-queue lock ends before
        // ReleaseKitHandle takes the input mutex; SetInputValue nests the two the other way round,
        // so holding both here could deadlock.
        ScopedMutexLock lock(m_LinkQueueMutex);
        batch = m_LinkQueue;
        relink.swap(m_Relink);
    }
    // No computation runs now, and removal waits for the linking mutex: the
    // old handles can go.
    for (ProceduralMaterial* material : relink)
        material->ReleaseKitHandle();
    PackProceduralMaterials(batch);
    for (ProceduralMaterial* material : batch)
    {
        if (!IsBroken(material))
        {
            const int behavior = material->GetLoadingBehavior();
            if (material->HasFlag(kProceduralKitForceGeneration) ||
                !(IsRuntimePlaying() && (behavior == 0 || behavior == 5)))
                QueueComputation(material);
        }
        // Taken off the queue after its job was queued, so IsLoadBatchDone sees the material at
        // one stage or the other.
        ScopedMutexLock lock(m_LinkQueueMutex);
        m_LinkQueue.erase(std::remove(m_LinkQueue.begin(), m_LinkQueue.end(), material), m_LinkQueue.end());
    }
    if (!batch.empty())
        batch.back()->SetFlag(kProceduralKitBudgetPending);
}

// Takes matching materials out of the stages in the order in which work moves, so that something
// moving on during the walk is met at a later stage. The key reaches match untyped and is treated
// as a material only when waitForShared is set. This must not run on the worker during a matching
// job, since it would wait for that job to end.
void ProceduralKitSystem::RemoveWhere(bool (*match)(ProceduralMaterial*, const void*), const void* key,
                                      bool waitForShared)
{
    {
        // Animated, linking, link queue: a running link batch finishes first.
        ScopedMutexLock animated(m_AnimatedMutex);
        m_Animated.erase(
            std::remove_if(m_Animated.begin(), m_Animated.end(), [&](ProceduralMaterial* m) { return match(m, key); }),
            m_Animated.end());
        ScopedMutexLock linking(m_LinkingMutex);
        ScopedMutexLock linkQueue(m_LinkQueueMutex);
        for (auto it = m_Relink.begin(); it != m_Relink.end();)
            it = match(*it, key) ? m_Relink.erase(it) : std::next(it);
        m_LinkQueue.erase(std::remove_if(m_LinkQueue.begin(), m_LinkQueue.end(),
                                         [&](ProceduralMaterial* m) { return match(m, key); }),
                          m_LinkQueue.end());
    }
    {
        ScopedMutexLock lock(m_QueuedMutex);
        for (auto it = m_Queued.begin(); it != m_Queued.end();)
        {
            if (match((*it)->material, key))
            {
                DeleteJob(*it, true);
                it = m_Queued.erase(it);
            }
            else
                ++it;
        }
    }
    const ProceduralMaterial* shared = waitForShared ? (const ProceduralMaterial*)key : nullptr;
    for (;;)
    {
        m_CurrentMutex.Lock();
        bool busy = false;
        if (m_CurrentJob != nullptr)
        {
            ProceduralMaterial* current = m_CurrentJob->material;
            // A running job is waited for, not cancelled. With waitForShared, a job of another
            // material also counts when both use the same handle record, because its computation
            // works on a handle that the caller may release next.
            busy = match(current, key);
            if (!busy && shared != nullptr && shared->GetHandleRecord() != nullptr)
                busy = current->GetHandleRecord() == shared->GetHandleRecord();
        }
        m_CurrentMutex.Unlock();
        if (!busy)
            break;
        ThreadSleep(0.001);
    }
    {
        ScopedMutexLock lock(m_ComputedMutex);
        for (auto it = m_Computed.begin(); it != m_Computed.end();)
        {
            if (match((*it)->material, key))
            {
                DeleteJob(*it, true);
                it = m_Computed.erase(it);
            }
            else
                ++it;
        }
    }
    {
        ScopedMutexLock lock(m_PendingMutex);
        for (auto it = m_Pending.begin(); it != m_Pending.end();)
        {
            if (match((*it)->material, key))
            {
                DeleteJob(*it, true);
                it = m_Pending.erase(it);
            }
            else
                ++it;
        }
    }
    // ApplyBudgetForCurrentJob would otherwise use the owner after it was destroyed.
    ScopedMutexLock budget(m_BudgetMutex);
    if (m_BudgetOwner != nullptr && match(m_BudgetOwner, key))
        m_BudgetOwner = nullptr;
}

void ProceduralKitSystem::RemoveMaterial(ProceduralMaterial* material)
{
    if (material == nullptr || material->HasFlag(kProceduralKitRemoved))
        return;
    RemoveWhere([](ProceduralMaterial* m, const void* key) { return m == key; }, material, true);
    material->SetFlag(kProceduralKitRemoved);
}

void ProceduralKitSystem::RemoveTextureMaterial(ProceduralTexture* texture)
{
    if (ProceduralMaterial* material = texture->GetMaterial())
        RemoveMaterial(material);
}

void ProceduralKitSystem::RemovePackage(ProceduralKitArchive* package)
{
    RemoveWhere([](ProceduralMaterial* m, const void* key) { return m->GetPackage() == key; }, package, false);
}

// Pushes the active or idle cache budget to the material's handle; without a handle nothing
// happens. With raise the active level first goes up by one, so level 0 becomes 1 and the budget
// grows from 0x4000000 to 0x8000000.
void ProceduralKitSystem::SetMemoryBudget(ProceduralMaterial* material, bool active, bool raise)
{
    ProceduralKitHandle* handle = material->GetKitHandle();
    if (handle == nullptr)
        return;
    ProceduralKitBudgetRecord record;
    memset(&record, 0, sizeof(record));
    record.bytes[4] = 9;
    memset(record.bytes + 5, 1, 31);
    if (raise)
        material->SetActiveCacheLevel(material->GetActiveCacheLevel() + 1);
    uint64_t budget;
    if (active)
    {
        const int level = material->GetActiveCacheLevel();
        budget = (level < 0 || level > 3) ? GetProceduralKitCacheBudget(0) : GetProceduralKitCacheBudget(level);
    }
    else
        budget = GetProceduralKitCacheBudget(material->GetIdleCacheLevel());
    memcpy(record.bytes + 72, &budget, 8);
    if (proceduralKitHandlePushMemoryBudget(handle, 0, &record, nullptr, 0) != 0)
        ErrorStringObject("Failed to set procedural kit memory budget", material->GetInstanceID());
    // A raise comes from the kit's over-budget callback, in the middle of a computation, so it is
    // only pushed. The other uses start the handle as well.
    if (!raise && proceduralKitHandleStart(handle, 0) != 0)
        ErrorStringObject("Failed to update procedural kit memory budget", material->GetInstanceID());
}

// Gives the running material the active budget and puts the previous owner back to idle. An owner
// with the same handle is skipped, since idling it would act on the handle about to be used.
void ProceduralKitSystem::ApplyBudgetForCurrentJob()
{
    ScopedMutexLock lock(m_BudgetMutex);
    ProceduralMaterial* material = GetCurrentMaterial();
    if (material == nullptr)
        return;
    if (m_BudgetOwner != nullptr && m_BudgetOwner->GetKitHandle() != material->GetKitHandle())
        SetMemoryBudget(m_BudgetOwner, false, false);
    m_BudgetOwner = material;
    SetMemoryBudget(material, true, false);
}

void ProceduralKitSystem::HoldImageInputs(ProceduralKitHandle* handle, ProceduralMaterial* material)
{
    ScopedMutexLock lock(m_HeldImagesMutex);
    m_HeldImages[handle].insert(material->GetInstanceID());
}

// The set is swapped out and the lock dropped before the object-table lock is taken, so the two
// are not nested. Ids that no longer lead to a procedural material are skipped, and the
// object-table lock keeps a found one alive during the call.
void ProceduralKitSystem::ReleaseHeldImageInputs(ProceduralKitHandle* handle)
{
    std::set<int> held;
    {
        ScopedMutexLock lock(m_HeldImagesMutex);
        auto it = m_HeldImages.find(handle);
        if (it == m_HeldImages.end())
            return;
        held.swap(it->second);
        m_HeldImages.erase(it);
    }
    for (int instanceID : held)
    {
        LockObjectTable();
        Object* object = Object::IDToPointer(instanceID);
        if (object != nullptr && object->IsDerivedFromClassID(ClassID(ProceduralMaterial)))
            static_cast<ProceduralMaterial*>(object)->FreeHeldImageInputs();
        UnlockObjectTable();
    }
}

void ProceduralKitSystem::SetCurrentJobOutputs(const ProceduralKitOutputs& outputs)
{
    ScopedMutexLock lock(m_CurrentMutex);
    if (m_CurrentJob != nullptr)
        m_CurrentJob->outputs = outputs;
}

// The pointer outlives the lock, so it is for code running inside the current job: ProcessNextJob
// clears the slot before the job can be freed.
ProceduralKitOutputs* ProceduralKitSystem::GetCurrentJobOutputs()
{
    ScopedMutexLock lock(m_CurrentMutex);
    return m_CurrentJob ? &m_CurrentJob->outputs : nullptr;
}

ProceduralMaterial* ProceduralKitSystem::GetCurrentMaterial()
{
    ScopedMutexLock lock(m_CurrentMutex);
    return m_CurrentJob ? m_CurrentJob->material : nullptr;
}

// Alignment is at least 16: a request for 4 becomes 16, one for 64 stays. On failure the kit gets
// null.
void* ProceduralKitSystem::OnMalloc(size_t size, size_t alignment)
{
    void* p = AllocateWithLabel(size, (int)std::max<size_t>(alignment, 16), kMemProceduralKit,
                                kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
    if (p == nullptr)
        ErrorString("Could not allocate memory in OnMalloc (ProceduralKitSystem)");
    return p;
}

void ProceduralKitSystem::OnFree(void* pointer)
{
    VANTU_FREE(kMemProceduralKit, pointer);
}

void ProceduralKitSystem::OnImageInput(ProceduralKitHandle*, unsigned inputIndex, ProceduralKitTextureInput* image)
{
    if (ProceduralKitSystem* system = GetProceduralKitSystem())
    {
        if (ProceduralMaterial* material = system->GetCurrentMaterial())
            material->ApplyTextureInput(inputIndex, image);
    }
}

// Stops at level 3, so a material starting at level 0 is raised three times at most.
void ProceduralKitSystem::RaiseMemoryBudget()
{
    ProceduralKitSystem* system = GetProceduralKitSystem();
    ProceduralMaterial* material = system ? system->GetCurrentMaterial() : nullptr;
    if (material != nullptr && material->GetActiveCacheLevel() != 3)
        system->SetMemoryBudget(material, true, true);
}

// Takes a finished output from the kit into the current job. ApplyOutputs filled the map with the
// outputs it asked for, so a UID missing from it is dropped silently.
void ProceduralKitSystem::OnOutputComputed(ProceduralKitHandle* handle, unsigned outputIndex)
{
    ProceduralKitSystem* system = GetProceduralKitSystem();
    if (system == nullptr)
        return;
    ProceduralKitOutputDesc desc;
    if (proceduralKitHandleGetOutputDesc(handle, outputIndex, &desc) != 0)
        return;
    auto it = system->m_OutputMap.find(desc.outputUID);
    if (it == system->m_OutputMap.end())
        return;
    ProceduralTexture* texture = it->second;
    if (texture->GetOutputUID() != desc.outputUID)
    {
        WarningString(Format("Received procedural kit output %08x with no associated texture", desc.outputUID));
        return;
    }
    ProceduralKitTexture taken;
    ProceduralMaterial* material = system->GetCurrentMaterial();
    if (proceduralKitHandleTakeOutputs(handle, 2, desc.outputUID, 1, &taken) != 0)
    {
        ErrorStringObject("Failed to retrieve procedural kit texture data", material ? material->GetInstanceID() : 0);
        return;
    }
    ProceduralKitOutputs* outputs = system->GetCurrentJobOutputs();
    if (outputs == nullptr)
    {
        VANTU_FREE(kMemProceduralKit, taken.buffer);
        return;
    }
    // A new map entry is zero-filled, so pixels is null for a texture's first output. The copy
    // below hands the buffer to the job, and DeleteJob frees it.
    ProceduralKitOutputRecord& record = (*outputs)[texture];
    // A second output for the same texture in one job replaces the first.
    VANTU_FREE(kMemProceduralKit, record.pixels);
    memcpy(&record, &taken, sizeof(record));
}
