/*
 * Routes each allocation by its label to one of a set of allocators, and each free back to the
 * allocator that holds the block. The manager starts with a single fallback allocator behind all
 * labels; the main thread's first ThreadInitialize builds the full set and turns direct routing
 * on, and its ThreadCleanup tears the set down and returns to the fallback. A block may be freed
 * under a different label from its own: when the label's allocator disowns it, the other
 * allocators are searched. Running out of memory produces a report, then a null result for the
 * caller.
 */
#include "Runtime/Memory/MemoryManager.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Runtime/Memory/DynamicHeapAllocator.h"
#include "Runtime/Memory/IphoneNewLabelAllocator.h"
#include "Runtime/Memory/MemoryLog.h"
#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Memory/TLSAllocator.h"
#include "Runtime/Memory/ThreadsafeLinearAllocator.h"
#include "Runtime/Memory/VantuDefaultAllocator.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/ThreadUtility.h"

namespace
{
const size_t kFallbackPoolSize = 0x100000;
const size_t kMainThreadStackSize = 0x100000;
const size_t kThreadStackSize = 0x10000;
const int kTempJobBlockSize = 0x40000;
const int kTempJobMaxBlocks = 64;
const size_t kReportReserve = 30720;

thread_local bool t_ReportingOutOfMemory = false;

// Zero, negative and small alignments all become 16. Larger ones go up to a multiple of 16 and
// then to a power of two: 24 gives (23 | 15) + 1 = 32, while 40 gives 48 and then 64.
int NormalizeAlignment(int align)
{
    if (align <= 16)
        return 16;
    // Any alignment becomes a multiple of 16; a power of two stays itself.
    unsigned rounded = (unsigned)(((align - 1) | 15) + 1);
    // A power of two shares no bit with its predecessor. For 48, 48 & 47 is 32, so it is raised:
    // 26 leading zeros make the shift 6, giving 64.
    if ((rounded & (rounded - 1)) != 0)
        rounded = 1u << (32 - __builtin_clz(rounded));
    return (int)rounded;
}

// The label variables are set once at start-up to their own numbers; telling
// the optimiser so keeps it from seeing an index past the built-in labels.
inline MemLabelIdentifier DefaultLabel()
{
    MemLabelIdentifier label = kMemDefault;
    // The unsigned comparison covers negative values as well.
    if ((uint32_t)label >= (uint32_t)kMemLabelBuiltinCount)
        __builtin_unreachable();
    return label;
}
}  // namespace

namespace
{
// Raw static bytes for the manager: building it in place needs no heap, and no destructor is run
// for it at exit, so late frees still find it.
alignas(LabelledMemoryManager) unsigned char s_ManagerStorage[sizeof(LabelledMemoryManager)];
}  // namespace

LabelledMemoryManager* g_LabelledMemoryManager = nullptr;

// Set while the calling thread has a stack allocator registered, so that the
// new/delete counters can tell engine threads from foreign ones. Constant-
// initialised: operator new reads it with one thread-relative load.
constinit thread_local bool t_HasThreadMemory = false;

// Adds formatted text at the end of the buffer and cuts off what does not fit. Once only the
// terminator has room, further calls do nothing.
void MemoryReportText::Append(const char* format, ...)
{
    if (m_Length + 1 >= m_Capacity)
        return;
    va_list args;
    va_start(args, format);
    int written = vsnprintf(m_Buffer + m_Length, m_Capacity - m_Length, format, args);
    va_end(args);
    // vsnprintf returns the length it wanted, not what it wrote, so the sum is capped. With a
    // capacity of 2048, 2000 characters present and 100 more wanted, the length becomes 2047
    // rather than 2100.
    if (written > 0)
        m_Length = std::min(m_Capacity - 1, m_Length + (size_t)written);
}

LabelledMemoryManager& CreateLabelledMemoryManager()
{
    // No lock: the first call comes from the main thread before other threads exist.
    if (g_LabelledMemoryManager == nullptr)
    {
        // The label variables must hold their numbers before any request is routed, because they
        // index m_Labels.
        InitializeMemoryLabels();
        g_LabelledMemoryManager = new (s_ManagerStorage) LabelledMemoryManager();
    }
    return *g_LabelledMemoryManager;
}

LabelledMemoryManager::LabelledMemoryManager()
    : m_NumAllocators(0),
      m_AllocatorsInitialized(false),
      m_IsActive(false),
      m_TempThreadAllocator(nullptr),
      m_FallbackAllocator(nullptr),
      m_Mutex(nullptr),
      m_NextFreeCustomSlot(0)
{
    memset(m_Allocators, 0, sizeof(m_Allocators));
    memset(m_Labels, 0, sizeof(m_Labels));
    m_Mutex = m_Arena.New<Mutex>();
    m_FallbackAllocator = m_Arena.New<DynamicHeapAllocator>((uint32_t)kFallbackPoolSize, 0, true, 0, "ALLOC_FALLBACK");
    // Free custom slots form a chain: each holds the index of the next, and the last holds 512,
    // which marks the end. A slot in use holds an allocator's address instead, so any value up to
    // 512 means free.
    for (uint32_t i = 0; i < kMemLabelCustomSlotCount; ++i)
        m_CustomSlots[i] = i + 1;
    RouteAllLabelsTo(m_FallbackAllocator);
}

void LabelledMemoryManager::RouteAllLabelsTo(BaseAllocator* allocator)
{
    for (LabelInfo& info : m_Labels)
        info.allocator = allocator;
}

// Custom and negative labels are never temporary; the range check also keeps them from indexing
// m_Labels.
bool LabelledMemoryManager::IsTemporaryLabel(MemLabelIdentifier label) const
{
    return label >= 0 && label < kMemLabelBuiltinCount && (m_Labels[label].flags & kLabelIsTemporary) != 0;
}

// Finds the allocator behind a label. Label 105, for example, is custom slot 3. Negative labels,
// including the -1 of a failed registration, are served as "Default".
BaseAllocator* LabelledMemoryManager::GetAllocator(MemLabelIdentifier label)
{
    if (label >= kMemLabelBuiltinCount)
    {
        uint32_t slot = (uint32_t)(label - kMemLabelBuiltinCount);
        uintptr_t value = slot < kMemLabelCustomSlotCount ? m_CustomSlots[slot] : 0;
        // A custom label whose slot holds no allocator is served as "Default"
        // rather than calling through a free-chain index.
        if (value <= kMemLabelCustomSlotCount)
            return m_Labels[DefaultLabel()].allocator;
        return reinterpret_cast<BaseAllocator*>(value);
    }
    if (label < 0)
        label = DefaultLabel();
    return m_Labels[label].allocator;
}

// Takes the first slot off the free chain and returns its label: on a fresh manager slot 0, hence
// label 102, with slot 1 next in line. The allocator must not be null, since so small a value
// would read as a free slot.
MemLabelIdentifier LabelledMemoryManager::RegisterCustomAllocator(BaseAllocator* allocator)
{
    ScopedMutexLock lock(*m_Mutex);
    uint32_t slot = m_NextFreeCustomSlot;
    // The end mark at the head of the chain means that all slots are taken.
    if (slot >= kMemLabelCustomSlotCount)
        return -1;
    // The slot's link must be read before the address overwrites it.
    m_NextFreeCustomSlot = (uint32_t)m_CustomSlots[slot];
    m_CustomSlots[slot] = reinterpret_cast<uintptr_t>(allocator);
    return (MemLabelIdentifier)(kMemLabelBuiltinCount + slot);
}

// Puts the slot back at the head of the free chain, so its label is the next one handed out. The
// allocator itself is not destroyed.
void LabelledMemoryManager::UnregisterCustomAllocator(MemLabelIdentifier label)
{
    ScopedMutexLock lock(*m_Mutex);
    uint32_t slot = (uint32_t)(label - kMemLabelBuiltinCount);
    // A slot that is already free holds an index, so a second release is ignored instead of
    // linking the slot into the chain twice.
    if (label < kMemLabelBuiltinCount || slot >= kMemLabelCustomSlotCount ||
        m_CustomSlots[slot] <= kMemLabelCustomSlotCount)
        return;
    m_CustomSlots[slot] = m_NextFreeCustomSlot;
    m_NextFreeCustomSlot = slot;
}

// The unsigned comparison rejects negative and custom labels in one test. "TempAlloc" is left out
// because it needs the step down to "Default" when its own allocator cannot serve the request.
inline bool LabelledMemoryManager::RoutesDirectly(MemLabelIdentifier label) const
{
    return m_IsActive && (uint32_t)label < (uint32_t)kMemLabelBuiltinCount && label != kMemTempAlloc;
}

// Valid only for a label that RoutesDirectly accepts: it indexes m_Labels unchecked. After the
// out-of-memory report it still returns null, so callers must expect that.
inline void* LabelledMemoryManager::AllocateDirect(size_t size, int align, MemLabelIdentifier label, int options,
                                                   const char* file, int line)
{
    // A request for zero bytes gets a block of its own, which leaves null to mean failure.
    if (size == 0)
        size = 1;
    align = NormalizeAlignment(align);
    void* p = m_Labels[label].allocator->Allocate(size, align);
    if (__builtin_expect(p == nullptr, 0) && (options & kAllocateOptionReturnNullIfOutOfMemory) == 0)
        ReportOutOfMemory(size, align, label, line, file);
    return p;
}

// Expects a non-null block and a label accepted by RoutesDirectly. When the label's allocator does
// not own the block, the owner is searched for, so a block freed under another ordinary label
// still reaches its allocator.
inline void LabelledMemoryManager::DeallocateDirect(void* p, MemLabelIdentifier label)
{
    const LabelInfo& info = m_Labels[label];
    // Temporary labels skip the ownership test: their blocks must come back under the same label.
    if ((info.flags & kLabelIsTemporary) != 0)
        info.allocator->Deallocate(p);
    else if (!info.allocator->TryDeallocate(p))
        DeallocateByOwner(p);
}

void* LabelledMemoryManager::Allocate(size_t size, int align, MemLabelIdentifier label, int options, const char* file,
                                      int line)
{
    // The common case, a built-in label other than "TempAlloc", goes straight
    // to its allocator.
    if (__builtin_expect(RoutesDirectly(label), 1))
        return AllocateDirect(size, align, label, options, file, line);
    if (size == 0)
        size = 1;
    align = NormalizeAlignment(align);
    // Before the allocator set exists and after it is released, the label is ignored. A failure
    // here is returned without a report.
    if (!m_IsActive)
        return m_FallbackAllocator->Allocate(size, align);

    if (label == kMemTempAlloc)
    {
        if (void* p = m_TempThreadAllocator->Allocate(size, align))
            return p;
        // No stack allocator on this thread, or no room: not an error.
        label = kMemDefault;
    }

    // Reached by custom and negative labels, and by "TempAlloc" requests that stepped down to
    // "Default".
    void* p = GetAllocator(label)->Allocate(size, align);
    if (p == nullptr && (options & kAllocateOptionReturnNullIfOutOfMemory) == 0)
        ReportOutOfMemory(size, align, label, line, file);
    return p;
}

void LabelledMemoryManager::Deallocate(void* p, MemLabelIdentifier label)
{
    if (p == nullptr)
        return;
    if (__builtin_expect(RoutesDirectly(label), 1))
    {
        DeallocateDirect(p, label);
        return;
    }
    if (!m_IsActive)
    {
        // With the set inactive, the owner is looked for among the fallback and the custom
        // allocators. A block that none of them claims is left alone.
        DeallocateByOwner(p);
        return;
    }
    if (label == kMemTempAlloc)
    {
        // A refusal is expected here: the block may have come from "Default" when the temporary
        // allocator could not serve it, so the free follows the same step down.
        if (m_TempThreadAllocator->TryDeallocate(p))
            return;
        label = kMemDefault;
    }
    if (IsTemporaryLabel(label))
    {
        // Temporary labels skip the ownership test: their blocks must come back under the same label.
        GetAllocator(label)->Deallocate(p);
        return;
    }
    if (!GetAllocator(label)->TryDeallocate(p))
        DeallocateByOwner(p);
}

// Resizes within the label's allocator when that holds the block, and otherwise moves the block
// there. A null block is a plain allocation, and size zero frees the block and returns null.
void* LabelledMemoryManager::Reallocate(void* p, size_t size, int align, MemLabelIdentifier label, int options,
                                        const char* file, int line)
{
    if (p == nullptr)
        return Allocate(size, align, label, options, file, line);
    if (size == 0)
    {
        Deallocate(p, label);
        return nullptr;
    }
    align = NormalizeAlignment(align);
    if (!m_IsActive)
        return m_FallbackAllocator->Reallocate(p, size, align);

    if (label == kMemTempAlloc || IsTemporaryLabel(label))
    {
        BaseAllocator* temporary = label == kMemTempAlloc ? m_TempThreadAllocator : GetAllocator(label);
        // If the temporary allocator cannot resize the block, the request goes on as "Default".
        // The owner search further down then finds the block wherever it is and copies it over.
        if (void* result = temporary->Reallocate(p, size, align))
            return result;
        label = kMemDefault;
    }

    BaseAllocator* allocator = GetAllocator(label);
    // Ownership is settled first, because an allocator can resize only a block of its own.
    if (allocator->Contains(p))
    {
        void* result = allocator->Reallocate(p, size, align);
        if (result == nullptr && (options & kAllocateOptionReturnNullIfOutOfMemory) == 0)
            ReportOutOfMemory(size, align, label, line, file);
        return result;
    }

    // The block lives in another allocator: move it over to this label's.
    BaseAllocator* owner = GetAllocatorContainingPtr(p);
    if (owner == nullptr)
        return nullptr;  // of unknown size: it cannot be copied, so it stays where it is
    // The new block is taken before the old one is given up, so on failure the caller still has
    // the old block with its contents.
    void* result = Allocate(size, align, label, options, file, line);
    if (result == nullptr)
        return nullptr;
    size_t oldSize = owner->GetPtrSize(p);
    // Copies the smaller of the two sizes: going from 100 bytes to 40 copies 40, and so does going
    // from 40 to 100, where the other 60 are not filled here.
    memcpy(result, p, std::min(oldSize, size));
    owner->Deallocate(p);
    return result;
}

// Asks the allocators one after another, so its cost grows with their number; the usual free
// avoids it by trying the label's allocator first. Returns null when none claims the pointer.
BaseAllocator* LabelledMemoryManager::GetAllocatorContainingPtr(const void* p)
{
    for (int i = 0; i < m_NumAllocators; ++i)
    {
        BaseAllocator* allocator = m_Allocators[i];
        if (allocator->IsAssigned() && allocator->Contains(p))
            return allocator;
    }
    if (m_FallbackAllocator->Contains(p))
        return m_FallbackAllocator;
    {
        // Held so that no slot changes between the test that it holds an address and the call
        // through it.
        ScopedMutexLock lock(*m_Mutex);
        for (uintptr_t value : m_CustomSlots)
        {
            if (value > kMemLabelCustomSlotCount && reinterpret_cast<BaseAllocator*>(value)->Contains(p))
                return reinterpret_cast<BaseAllocator*>(value);
        }
    }
    if (m_TempThreadAllocator != nullptr && m_TempThreadAllocator->Contains(p))
        return m_TempThreadAllocator;
    return nullptr;
}

// The last resort of a free. While the set is active, a pointer that no allocator claims is taken
// for a plain malloc block and goes to free; while it is inactive, such a pointer is ignored.
void LabelledMemoryManager::DeallocateByOwner(void* p)
{
    if (p == nullptr)
        return;
    if (BaseAllocator* owner = GetAllocatorContainingPtr(p))
        owner->Deallocate(p);
    else if (m_IsActive)
        free(p);
}

// Builds the allocator set. All labels are pointed at the default allocator first and the special
// ones are overridden afterwards; the other way round, the overrides would be lost.
void LabelledMemoryManager::InitializeAllocators()
{
    BaseAllocator* defaultAllocator = m_Arena.New<VantuDefaultAllocator>("ALLOC_DEFAULT");
    m_Allocators[m_NumAllocators++] = defaultAllocator;
    RouteAllLabelsTo(defaultAllocator);

    // This allocator is kept out of m_Allocators, so cleanup, frame maintenance and the owner
    // search each handle it separately.
    m_TempThreadAllocator = m_Arena.New<TLSAllocator>("ALLOC_TEMP_THREAD");
    m_Labels[kMemTempAlloc] = {m_TempThreadAllocator, kLabelIsTemporary};

    ThreadsafeLinearAllocator* tempJob =
        m_Arena.New<ThreadsafeLinearAllocator>(kTempJobBlockSize, kTempJobMaxBlocks, "ALLOC_TEMP_JOB");
    tempJob->EnableThreadCaches();
    m_Allocators[m_NumAllocators++] = tempJob;
    m_Labels[kMemTempJobAlloc] = {tempJob, kLabelIsTemporary};
    // This label stays with the default allocator and gains only the flag, so its blocks are freed
    // without an ownership test.
    m_Labels[kMemTempOverflow].flags |= kLabelIsTemporary;

    IphoneNewLabelAllocator* newDelete = m_Arena.New<IphoneNewLabelAllocator>();
    m_Allocators[m_NumAllocators++] = newDelete;
    m_Labels[kMemNewDelete].allocator = newDelete;

    BaseAllocator* gameObject = m_Arena.New<VantuDefaultAllocator>("ALLOC_GAMEOBJECT");
    m_Allocators[m_NumAllocators++] = gameObject;
    m_Labels[kMemBaseObject].allocator = gameObject;

    BaseAllocator* gfx = m_Arena.New<VantuDefaultAllocator>("ALLOC_GFX");
    m_Allocators[m_NumAllocators++] = gfx;
    for (MemLabelIdentifier label :
         {kMemDynamicGeometry, kMemVertexData, kMemImmediateGeometry, kMemGeometry, kMemBatchedGeometry, kMemTexture})
        m_Labels[label].allocator = gfx;

    BaseAllocator* profiler = m_Arena.New<VantuDefaultAllocator>("ALLOC_PROFILER");
    m_Allocators[m_NumAllocators++] = profiler;
    for (MemLabelIdentifier label : {kMemProfiler, kMemMemoryProfiler, kMemMemoryProfilerString})
        m_Labels[label].allocator = profiler;

    // Set last, so requests made while the set is being built still go to the fallback.
    // m_AllocatorsInitialized stays true after the release, which keeps a later ThreadInitialize
    // from building a second set.
    m_AllocatorsInitialized = true;
    m_IsActive = true;
    // Only the process-wide manager may offer its allocator to operator new; any other instance
    // leaves that pointer alone.
    if (this == g_LabelledMemoryManager)
        IphoneNewLabelAllocator::SetPrimary(newDelete);
}

// Gives the calling thread its stack allocator. The main thread has to come first, since its call
// builds the set; a thread that calls earlier returns without one.
void LabelledMemoryManager::ThreadInitialize(size_t size)
{
    bool firstOnMainThread = false;
    if (!m_AllocatorsInitialized && IsMainThread())
    {
        InitializeAllocators();
        firstOnMainThread = true;
    }
    if (m_TempThreadAllocator == nullptr)
        return;
    // Zero asks for the usual size: 1 MiB for the main thread's first call, 64 KiB otherwise.
    if (size == 0)
        size = firstOnMainThread ? kMainThreadStackSize : kThreadStackSize;
    void* storage =
        Allocate(sizeof(StackAllocator), alignof(StackAllocator), kMemManager, kAllocateOptionNone, "", __LINE__);
    StackAllocator* stack = new (storage) StackAllocator(size, "ALLOC_TEMP_THREAD");
    m_TempThreadAllocator->ThreadInitialize(stack);
    t_HasThreadMemory = true;
}

// Lets each allocator drop what it holds for the calling thread. On the main thread it then
// destroys the whole set, so the other threads must have finished with it by then.
void LabelledMemoryManager::ThreadCleanup()
{
    for (int i = 0; i < m_NumAllocators; ++i)
        m_Allocators[i]->ThreadCleanup();
    if (m_TempThreadAllocator != nullptr)
        m_TempThreadAllocator->ThreadCleanup();
    t_HasThreadMemory = false;
    if (IsMainThread())
        ReleaseAllocators();
}

// The order matters: operator new loses its direct pointer first, then routing switches to the
// fallback, and only then are the allocators destroyed, newest first. Requests made by the
// destructors are thus served by the fallback.
void LabelledMemoryManager::ReleaseAllocators()
{
    if (this == g_LabelledMemoryManager)
        IphoneNewLabelAllocator::SetPrimary(nullptr);
    m_TempThreadAllocator = nullptr;
    m_IsActive = false;
    for (int i = m_NumAllocators - 1; i >= 0; --i)
        m_Allocators[i]->~BaseAllocator();
    m_NumAllocators = 0;
    // The fallback outlives the set, so no label is left pointing at a destroyed allocator.
    RouteAllLabelsTo(m_FallbackAllocator);
    for (LabelInfo& info : m_Labels)
        info.flags = 0;
}

void LabelledMemoryManager::FrameMaintenance(bool cleanup)
{
    if (m_TempThreadAllocator != nullptr)
        m_TempThreadAllocator->FrameMaintenance(cleanup);
    for (int i = 0; i < m_NumAllocators; ++i)
        m_Allocators[i]->FrameMaintenance(cleanup);
}

// Covers only the temporary allocator, and without cleanup; the shared allocators are left to
// FrameMaintenance.
void LabelledMemoryManager::ThreadFrameMaintenance()
{
    if (m_TempThreadAllocator != nullptr)
        m_TempThreadAllocator->FrameMaintenance(false);
}

void LabelledMemoryManager::SetTempAllocatorSize(size_t size)
{
    if (m_TempThreadAllocator == nullptr)
        return;
    // The cast holds because InitializeAllocators stores nothing but a TLSAllocator in this
    // member. Without a current stack allocator the call has no effect.
    if (StackAllocator* stack = static_cast<TLSAllocator*>(m_TempThreadAllocator)->GetCurrentAllocator())
        stack->SetBlockSize(size);
}

// Lists the allocators of the set only: the fallback, temporary thread and custom allocators do
// not appear. The new/delete entry reads zero because that allocator keeps no counts.
void LabelledMemoryManager::PrintOverview(MemoryReportText& text)
{
    text.Append("Memory overview\n\n");
    for (int i = 0; i < m_NumAllocators; ++i)
    {
        BaseAllocator* allocator = m_Allocators[i];
        text.Append("[ %s ] used: %zuB | peak: %zuB | reserved: %zuB \n", allocator->GetName(),
                    allocator->GetAllocatedMemorySize(), allocator->GetPeakAllocatedMemorySize(),
                    allocator->GetReservedMemorySize());
    }
}

void LabelledMemoryManager::ReportOutOfMemory(size_t size, int align, MemLabelIdentifier label, int line,
                                              const char* file)
{
    // The report itself allocates; a failure inside it must not report again.
    if (t_ReportingOutOfMemory)
        return;
    // The flag is per thread, so a report on one thread does not silence a failure on another.
    t_ReportingOutOfMemory = true;

    char fallbackBuffer[2048];
    // May step down to the default allocator like any "TempAlloc" request. If that fails too, the
    // option gives null without another report and the local buffer takes over.
    char* buffer = static_cast<char*>(
        Allocate(kReportReserve, 16, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__));
    MemoryReportText text(buffer != nullptr ? buffer : fallbackBuffer,
                          buffer != nullptr ? kReportReserve : sizeof(fallbackBuffer));
    text.Append("Could not allocate memory: System out of memory!\n");
    text.Append("Trying to allocate: %zuB with %d alignment. MemoryLabel: %s\n", size, align,
                GetMemoryLabelName(label));
    text.Append("Allocation happend at: Line:%d in %s\n", line, file != nullptr ? file : "");
    PrintOverview(text);

    MemoryPrintConsole(text.c_str());
    MemoryLogOutOfMemory(text.c_str(), 963);

    // Freed only after both outputs, since the text lives in this buffer.
    if (buffer != nullptr)
        Deallocate(buffer, kMemTempAlloc);
    t_ReportingOutOfMemory = false;
}

// Makes the routing test here so that the common request skips the call into Allocate, which
// handles the remaining labels.
void* AllocateWithLabelRouted(size_t size, int align, MemLabelIdentifier label, int options, const char* file, int line)
{
    LabelledMemoryManager& manager = GetLabelledMemoryManager();
    if (__builtin_expect(manager.RoutesDirectly(label), 1))
        return manager.AllocateDirect(size, align, label, options, file, line);
    return manager.Allocate(size, align, label, options, file, line);
}

void* ReallocateWithLabel(void* p, size_t size, int align, MemLabelIdentifier label, int options, const char* file,
                          int line)
{
    // A first block (an empty container's first reserve) is a plain
    // allocation: it takes the allocation's direct route.
    if (p == nullptr)
        return AllocateWithLabelRouted(size, align, label, options, file, line);
    return GetLabelledMemoryManager().Reallocate(p, size, align, label, options, file, line);
}

// A null pointer fails the test and ends in Deallocate, which ignores it.
void FreeWithLabelRouted(void* p, MemLabelIdentifier label)
{
    LabelledMemoryManager& manager = GetLabelledMemoryManager();
    if (__builtin_expect(p != nullptr && manager.RoutesDirectly(label), 1))
        manager.DeallocateDirect(p, label);
    else
        manager.Deallocate(p, label);
}

// Supplies storage only: no constructor runs here, the unnamed flag has no effect, and null comes
// back after an out-of-memory report.
void* NewWithLabel(size_t size, MemLabelIdentifier label, bool, int align, const char* file, int line)
{
    return GetLabelledMemoryManager().Allocate(size, align, label, kAllocateOptionNone, file, line);
}

// Frees storage only, so the object's destructor must already have run.
void DeleteWithLabel(void* p, MemLabelIdentifier label, bool) noexcept
{
    GetLabelledMemoryManager().Deallocate(p, label);
}

// Must run on the main thread, where the first call also builds the allocator set.
void InitializeMainThreadMemory()
{
    GetLabelledMemoryManager().ThreadInitialize(0);
}

// On the main thread this releases the set; later allocations come from the fallback.
void CleanupMainThreadMemory()
{
    GetLabelledMemoryManager().ThreadCleanup();
}
