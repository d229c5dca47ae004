#include "Runtime/Graphics/ProceduralMaterial.h"

#include <cmath>
#include <cstring>

#include "Platform/ProceduralTextureKit/ProceduralTextureKit.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Graphics/ProceduralTexture.h"
#include "Runtime/Graphics/SubstanceArchive.h"
#include "Runtime/Graphics/SubstanceSystem.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
bool IsIntegerType(int type)
{
    return type == 4 || (type >= 8 && type <= 10);
}
int ComponentCount(int type)
{
    if (type >= 0 && type <= 3)
        return type + 1;
    if (type == 4)
        return 1;
    if (type >= 8 && type <= 10)
        return type - 6;
    return 0;
}
}  // namespace

ProceduralMaterial::ProceduralMaterial(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_ActiveCacheLevel(0),
      m_IdleCacheLevel(4),
      m_Package(nullptr),
      m_HandleRecord(nullptr),
      m_AnimationUpdateRate(42),
      m_LastAnimationTime(0.0f),
      m_Flags(0),
      m_LoadingBehavior(1),
      m_LoadBatch(0)
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        m_LoadBatch = system->GetLoadBatch();
}

ProceduralMaterial::~ProceduralMaterial()
{
    ReleaseKitHandle();
}

void ProceduralMaterial::CleanupBeforeDestroy()
{
    if (SubstanceSystem* system = GetSubstanceSystem())
    {
        // The worker takes the object-table lock while it releases held images.
        UnlockObjectTable();
        system->RemoveMaterial(this);
        LockObjectTable();
    }
    ReleaseKitHandle();
    for (ProceduralTexture* texture : m_Textures)
        texture->ForgetMaterial(this);
    m_Textures.clear();
    Super::CleanupBeforeDestroy();
}

Mutex& ProceduralMaterial::GetInputMutex()
{
    static Mutex* mutex = VANTU_NEW(Mutex, kMemSubstance);
    return *mutex;
}

bool ProceduralMaterial::HasFlag(uint32_t flag) const
{
    return (AtomicLoad(&m_Flags) & flag) != 0;
}

void ProceduralMaterial::SetFlag(uint32_t flag)
{
    AtomicFetchOr(&m_Flags, flag);
}

void ProceduralMaterial::ClearFlag(uint32_t flag)
{
    AtomicFetchAnd(&m_Flags, ~flag);
}

uint32_t ProceduralMaterial::GetFlags() const
{
    return AtomicLoad(&m_Flags);
}

SubstanceInput* ProceduralMaterial::FindInput(const std::string& name)
{
    for (SubstanceInput& input : m_Inputs)
    {
        if (input.name == name)
            return &input;
    }
    return nullptr;
}

SubstanceHandleRecord* ProceduralMaterial::GetHandleRecord() const
{
    return AtomicLoad(&m_HandleRecord);
}

void ProceduralMaterial::SetHandleRecord(SubstanceHandleRecord* record)
{
    AtomicStore(&m_HandleRecord, record);
}

SubstanceHandle* ProceduralMaterial::GetKitHandle() const
{
    SubstanceHandleRecord* record = GetHandleRecord();
    return record ? record->handle : nullptr;
}

bool ProceduralMaterial::SetInputValue(const std::string& name, const SubstanceValue& value)
{
    ScopedMutexLock lock(GetInputMutex());
    SubstanceInput* input = FindInput(name);
    if (input == nullptr)
        return false;
    SubstanceValue stored = value;
    const int count = ComponentCount(input->internalType);
    for (int k = 0; k < count; ++k)
    {
        float v = stored.scalar[k];
        if (input->flags & kSubstanceInputClamp)
            v = std::fmin(std::fmax(v, input->minimum), input->maximum);
        if (IsIntegerType(input->internalType))
            v = std::round(v);
        stored.scalar[k] = v;
    }
    input->value = stored;
    input->flags |= kSubstanceInputModified | kSubstanceInputReapply;
    if (m_LoadingBehavior == 4 || m_LoadingBehavior == 5)
        SetFlag(kSubstanceCacheStale);
    return true;
}

void ProceduralMaterial::ApplyOutputs()
{
    SubstanceSystem* system = GetSubstanceSystem();
    if (system == nullptr)
        return;
    for (ProceduralTexture* texture : m_Textures)
        system->GetOutputMap()[texture->GetOutputUID()] = texture;
}

bool ProceduralMaterial::StartComputation()
{
    SubstanceSystem* system = GetSubstanceSystem();
    SubstanceHandle* handle = GetKitHandle();
    if (system == nullptr || handle == nullptr || HasFlag(kSubstanceBroken))
        return false;
    system->ApplyBudgetForCurrentJob();
    {
        // Inputs change on the main thread while the worker pushes them.
        ScopedMutexLock lock(GetInputMutex());
        for (SubstanceInput& input : m_Inputs)
        {
            if ((input.flags & (kSubstanceInputModified | kSubstanceInputReapply)) == 0 ||
                input.internalIndex == 0xFFFFFFFFu)
                continue;
            if (HasFlag(kSubstanceFixedSizeAndSeed) && (input.name == "$outputsize" || input.name == "$randomseed"))
                continue;
            if (input.internalType == kSubstanceInputImage)
                substanceHandlePushSetInput(handle, 0, input.internalIndex, kSubstanceInputImage, nullptr);
            else if (IsIntegerType(input.internalType))
            {
                int values[4];
                for (int k = 0; k < 4; ++k)
                    values[k] = (int)input.value.scalar[k];
                substanceHandlePushSetInput(handle, 0, input.internalIndex, input.internalType, values);
            }
            else if (ComponentCount(input.internalType) != 0)
                substanceHandlePushSetInput(handle, 0, input.internalIndex, input.internalType, input.value.scalar);
            input.flags &= ~(kSubstanceInputModified | kSubstanceInputReapply);
        }
    }
    ApplyOutputs();
    std::set<uint32_t> readUIDs;
    if (LoadOutputsFromCache(this, readUIDs))
        return true;
    std::vector<unsigned> uids;
    for (ProceduralTexture* texture : m_Textures)
    {
        if (readUIDs.count(texture->GetPackageUID()) == 0)
            uids.push_back(texture->GetOutputUID());
    }
    if (!uids.empty())
    {
        substanceHandlePushOutputs(handle, 2, uids.data(), (unsigned)uids.size(), nullptr);
        substanceHandleStart(handle, 0);
    }
    substanceHandleFlush(handle);
    SubstanceOutputs* outputs = system->GetCurrentJobOutputs();
    if (outputs == nullptr)
        return false;
    SaveOutputsToCache(this, *outputs, readUIDs);
    return !outputs->empty();
}

void ProceduralMaterial::ApplyTextureInput(unsigned, SubstanceTextureInput* record)
{
    static const uint8_t kRed[4] = {0xFF, 0x00, 0x00, 0xFF};
    if (record == nullptr)
        return;
    record->buffer = kRed;
    record->width = 1;
    record->height = 1;
    record->rowBytes = 4;
    record->pixelFormat = kSubstanceImageRGBA8;
}

void ProceduralMaterial::UpdateAnimation(float time)
{
    if (m_AnimationUpdateRate <= 0 || time - m_LastAnimationTime < (float)m_AnimationUpdateRate / 1000.0f)
        return;
    m_LastAnimationTime = time;
    SubstanceSystem* system = GetSubstanceSystem();
    if (system == nullptr || FindInput("$time") == nullptr)
        return;
    SubstanceValue value;
    value.scalar[0] = time;
    system->QueueInputChange(this, "$time", value);
    system->QueueComputation(this);
}

void ProceduralMaterial::ReleaseKitHandle()
{
    SubstanceHandleRecord* record = AtomicExchange(&m_HandleRecord, (SubstanceHandleRecord*)nullptr);
    if (record == nullptr || --record->refCount > 0)
        return;
    substanceHandleRelease(record->handle);
    if (record->ownsLinkedData)
        VANTU_FREE(kMemSubstance, record->linkedData);
    VANTU_FREE(kMemSubstance, record);
}

uint64_t GetSubstanceCacheBudget(int level)
{
    switch (level)
    {
        case 0:
            return 0x4000000;
        case 1:
            return 0x8000000;
        case 2:
            return 0x10000000;
        case 3:
            return 0;
        default:
            return 1;
    }
}

VANTU_IMPLEMENT_OBJECT_CLASS(ProceduralMaterial, "ProceduralMaterial")

VANTU_CORE_CLASS_REGISTRATION(ProceduralMaterial)
{
    RegisterClassCallbacks(ClassID(ProceduralMaterial), &ProceduralMaterial::RegisterClassRecord, nullptr, nullptr,
                           nullptr);
}
