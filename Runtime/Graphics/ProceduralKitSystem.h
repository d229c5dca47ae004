#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Graphics/ProceduralMaterial.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"

class ProceduralTexture;
class ProceduralKitArchive;
struct ProceduralKitContext;

// One computed output as the kit or the output cache hands it over.
struct ProceduralKitOutputRecord
{
    void* pixels;
    uint16_t width;
    uint16_t height;
    uint8_t unused[2];
    // 0 means the full chain for the size.
    uint8_t mipCount;
    uint8_t unused2;
};
static_assert(sizeof(ProceduralKitOutputRecord) == 16);

typedef std::map<ProceduralTexture*, ProceduralKitOutputRecord> ProceduralKitOutputs;

struct ProceduralKitJob
{
    ProceduralMaterial* material = nullptr;
    std::map<std::string, ProceduralKitValue> inputs;
    ProceduralKitOutputs outputs;
};

// The process-wide scheduler of procedural textures: a worker thread links
// packages and runs the kit's computations one job at a time; the main
// thread advances animated materials and uploads the results once per frame.
class ProceduralKitSystem
{
public:
    // Jobs per worker wake and (plus one) uploads per frame.
    static constexpr int kStepLimit = 40;

    explicit ProceduralKitSystem(bool startWorker = true);
    ~ProceduralKitSystem();
    ProceduralKitSystem(const ProceduralKitSystem&) = delete;
    ProceduralKitSystem& operator=(const ProceduralKitSystem&) = delete;

    void QueueLink(ProceduralMaterial* material);
    // The material lets go of its kit handle and is linked again, alone, by
    // the worker between jobs (a fixed size or seed became an input).
    void QueueRelink(ProceduralMaterial* material);
    void QueueComputation(ProceduralMaterial* material);
    void QueueInputChange(ProceduralMaterial* material, const std::string& name, const ProceduralKitValue& value);
    void AddAnimatedMaterial(ProceduralMaterial* material);
    void Update(bool final);
    bool IsLoadBatchDone();
    void WaitForLoadBatch();
    void RemoveMaterial(ProceduralMaterial* material);
    void RemoveTextureMaterial(ProceduralTexture* texture);
    void RemovePackage(ProceduralKitArchive* package);

    // Worker side.
    void ProcessNextJob();
    void LinkQueuedMaterials();
    void SetMemoryBudget(ProceduralMaterial* material, bool active, bool raise);
    void ApplyBudgetForCurrentJob();
    void HoldImageInputs(ProceduralKitHandle* handle, ProceduralMaterial* material);
    void ReleaseHeldImageInputs(ProceduralKitHandle* handle);
    void SetCurrentJobOutputs(const ProceduralKitOutputs& outputs);
    ProceduralKitOutputs* GetCurrentJobOutputs();
    ProceduralMaterial* GetCurrentMaterial();
    std::map<uint32_t, ProceduralTexture*>& GetOutputMap() { return m_OutputMap; }
    ProceduralKitContext* GetContext() const { return m_Context; }

    // Load operations bump the counter as they start; a material copies it.
    int GetLoadBatch() const;
    void BeginLoadBatch();

    // What waits where, for the frame driver's checks and for tests.
    struct Counts
    {
        size_t linkQueue, pending, queued, computed, animated;
        bool current;
    };
    Counts GetCounts();

    // Kit callbacks.
    static void* OnMalloc(size_t size, size_t alignment);
    static void OnFree(void* pointer);
    static void OnImageInput(ProceduralKitHandle* handle, unsigned inputIndex, ProceduralKitTextureInput* image);
    static void RaiseMemoryBudget();
    static void OnOutputComputed(ProceduralKitHandle* handle, unsigned outputIndex);
    static void* PassThrough(void* value) { return value; }

private:
    static void* WorkerMain(void* self);
    void EnsureWorker();
    void DeleteJob(ProceduralKitJob* job, bool freePixels);
    ProceduralKitJob* FindJob(std::list<ProceduralKitJob*>& list, ProceduralMaterial* material);
    void RemoveWhere(bool (*match)(ProceduralMaterial*, const void*), const void* key, bool waitForShared);

    ProceduralKitContext* m_Context;
    std::map<uint32_t, ProceduralTexture*> m_OutputMap;
    volatile int32_t m_LoadBatch;
    std::list<ProceduralKitJob*> m_Pending;
    Mutex m_PendingMutex;
    std::list<ProceduralKitJob*> m_Queued;
    Mutex m_QueuedMutex;
    std::list<ProceduralKitJob*> m_Computed;
    Mutex m_ComputedMutex;
    std::vector<ProceduralMaterial*> m_LinkQueue;
    // Link-queue members that give up their handle first; link-queue mutex.
    std::set<ProceduralMaterial*> m_Relink;
    Mutex m_LinkQueueMutex;
    Thread m_Thread;
    bool m_WorkerAllowed;
    bool m_WorkerStarted;
    ProceduralKitJob* m_CurrentJob;
    Mutex m_CurrentMutex;
    ProceduralMaterial* m_BudgetOwner;
    Mutex m_BudgetMutex;
    std::vector<ProceduralMaterial*> m_Animated;
    Mutex m_AnimatedMutex;
    Mutex m_LinkingMutex;
    volatile int32_t m_Waiting;
    Semaphore m_WakeSemaphore;
    volatile int32_t m_WakeFlag;
    volatile int32_t m_Quit;
    std::map<ProceduralKitHandle*, std::set<int>> m_HeldImages;
    Mutex m_HeldImagesMutex;
};

// Null before the system exists (it is made when the archive class is set
// up at start-up).
ProceduralKitSystem* GetProceduralKitSystem();
// Start-up, shut-down and tests: make or end the one instance.
void CreateProceduralKitSystem(bool startWorker = true);
void DestroyProceduralKitSystem();
