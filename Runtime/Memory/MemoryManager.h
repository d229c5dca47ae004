#pragma once

#include <cstddef>
#include <new>
#include <utility>

#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/TLSAllocator.h"

class BaseAllocator;

// A fixed-capacity text for the out-of-memory report: it must be buildable
// while the heap is failing, so it never grows.
class MemoryReportText
{
public:
    MemoryReportText(char* buffer, size_t capacity) : m_Buffer(buffer), m_Capacity(capacity) { m_Buffer[0] = 0; }
    void Append(const char* format, ...) __attribute__((format(printf, 2, 3)));
    const char* c_str() const { return m_Buffer; }
    size_t length() const { return m_Length; }

private:
    char* m_Buffer;
    size_t m_Capacity;
    size_t m_Length = 0;
};

enum AllocateOptions
{
    kAllocateOptionNone = 0,
    // The caller handles a null result itself: no out-of-memory report.
    kAllocateOptionReturnNullIfOutOfMemory = 1,
};

// Engine-wide allocation. Call sites pass an empty file name and their line.
void* AllocateWithLabelRouted(size_t size, int align, MemLabelIdentifier label, int options, const char* file,
                              int line);
void* ReallocateWithLabel(void* p, size_t size, int align, MemLabelIdentifier label, int options, const char* file,
                          int line);
void FreeWithLabelRouted(void* p, MemLabelIdentifier label);

// "TempAlloc" is the hot path of the engine: a request the calling thread's
// stack can serve never leaves the caller. Everything else, and every request
// the stack cannot serve, takes the manager's routing.
inline void* AllocateWithLabel(size_t size, int align, MemLabelIdentifier label, int options, const char* file,
                               int line)
{
    if (label == kMemTempAlloc && align <= 16)
    {
        if (StackAllocator* stack = TLSAllocator::CurrentThreadStack())
        {
            if (void* p = stack->Allocate(size == 0 ? 1 : size, 16))
                return p;
        }
    }
    return AllocateWithLabelRouted(size, align, label, options, file, line);
}

inline void FreeWithLabel(void* p, MemLabelIdentifier label)
{
    if (label == kMemTempAlloc && p != nullptr)
    {
        StackAllocator* stack = TLSAllocator::CurrentThreadStack();
        if (stack != nullptr && stack->TryDeallocate(p))
            return;
    }
    FreeWithLabelRouted(p, label);
}
void* NewWithLabel(size_t size, MemLabelIdentifier label, bool asRoot, int align, const char* file, int line);
void DeleteWithLabel(void* p, MemLabelIdentifier label, bool asRoot) noexcept;

#define VANTU_MALLOC(label, size) AllocateWithLabel(size, 16, label, kAllocateOptionNone, "", __LINE__)
#define VANTU_MALLOC_ALIGNED(label, size, align) \
    AllocateWithLabel(size, align, label, kAllocateOptionNone, "", __LINE__)
#define VANTU_REALLOC(label, p, size) ReallocateWithLabel(p, size, 16, label, kAllocateOptionNone, "", __LINE__)
#define VANTU_FREE(label, p) FreeWithLabel(p, label)

// Labelled new and delete of one object.
template <class T, class... Args>
T* VantuNew(MemLabelIdentifier label, int line, Args&&... args)
{
    void* storage = NewWithLabel(sizeof(T), label, false, alignof(T) < 16 ? 16 : (int)alignof(T), "", line);
    try
    {
        return new (storage) T(std::forward<Args>(args)...);
    }
    catch (...)
    {
        DeleteWithLabel(storage, label, false);
        throw;
    }
}

template <class T>
void VantuDelete(T* object, MemLabelIdentifier label) noexcept
{
    if (object == nullptr)
        return;
    object->~T();
    DeleteWithLabel(object, label, false);
}

#define VANTU_NEW(T, label, ...) VantuNew<T>(label, __LINE__, ##__VA_ARGS__)
#define VANTU_DELETE(p, label) VantuDelete(p, label)

// The manager and every allocator object it creates come from its own arena:
// they must exist before any heap does, and are never given back.
class ManagerArena
{
public:
    template <class T, class... Args>
    T* New(Args&&... args)
    {
        size_t offset = (m_Used + alignof(T) - 1) & ~(alignof(T) - 1);
        if (offset + sizeof(T) > sizeof(m_Bytes))
            __builtin_trap();
        m_Used = offset + sizeof(T);
        return new (m_Bytes + offset) T(std::forward<Args>(args)...);
    }

private:
    alignas(64) unsigned char m_Bytes[4096];
    size_t m_Used = 0;
};

class LabelledMemoryManager
{
public:
    LabelledMemoryManager();
    LabelledMemoryManager(const LabelledMemoryManager&) = delete;
    LabelledMemoryManager& operator=(const LabelledMemoryManager&) = delete;

    void* Allocate(size_t size, int align, MemLabelIdentifier label, int options, const char* file, int line);
    void* Reallocate(void* p, size_t size, int align, MemLabelIdentifier label, int options, const char* file,
                     int line);
    void Deallocate(void* p, MemLabelIdentifier label);

    BaseAllocator* GetAllocator(MemLabelIdentifier label);
    BaseAllocator* GetAllocatorContainingPtr(const void* p);
    void DeallocateByOwner(void* p);

    void InitializeAllocators();
    void ThreadInitialize(size_t size);
    void ThreadCleanup();
    // The main thread's part of ThreadCleanup: destroys the allocator set and
    // routes every label to the fallback pools again.
    void ReleaseAllocators();
    void FrameMaintenance(bool cleanup);
    void ThreadFrameMaintenance();
    void SetTempAllocatorSize(size_t size);

    void ReportOutOfMemory(size_t size, int align, MemLabelIdentifier label, int line, const char* file);
    void PrintOverview(MemoryReportText& text);

    // Custom labels (102 and up) route to slot label - 102. Registering takes a
    // free slot and returns its label, or -1 when all 512 are taken.
    MemLabelIdentifier RegisterCustomAllocator(BaseAllocator* allocator);
    void UnregisterCustomAllocator(MemLabelIdentifier label);

    bool IsActive() const { return m_IsActive; }
    int GetOwnedAllocatorCount() const { return m_NumAllocators; }
    BaseAllocator* GetOwnedAllocator(int index) const { return m_Allocators[index]; }
    BaseAllocator* GetFallbackAllocator() const { return m_FallbackAllocator; }
    BaseAllocator* GetThreadTemporaryAllocator() const { return m_TempThreadAllocator; }
    bool IsTemporaryLabel(MemLabelIdentifier label) const;

private:
    struct LabelInfo
    {
        BaseAllocator* allocator;
        int32_t flags;
    };
    enum
    {
        kMaxAllocators = 16,
        kLabelIsTemporary = 2,
    };

    int32_t m_NumAllocators;
    bool m_AllocatorsInitialized;
    bool m_IsActive;
    BaseAllocator* m_TempThreadAllocator;
    BaseAllocator* m_FallbackAllocator;
    BaseAllocator* m_Allocators[kMaxAllocators];
    class Mutex* m_Mutex;
    uintptr_t m_CustomSlots[kMemLabelCustomSlotCount];
    uint32_t m_NextFreeCustomSlot;
    LabelInfo m_Labels[kMemLabelBuiltinCount];
    ManagerArena m_Arena;

    void CreateOwnedAllocators();
    void RouteAllLabelsTo(BaseAllocator* allocator);

    // The common case (a built-in label other than "TempAlloc" while the
    // allocator set exists), taken by the engine-wide entry points first.
    bool RoutesDirectly(MemLabelIdentifier label) const;
    void* AllocateDirect(size_t size, int align, MemLabelIdentifier label, int options, const char* file, int line);
    void DeallocateDirect(void* p, MemLabelIdentifier label);
    friend void* AllocateWithLabelRouted(size_t, int, MemLabelIdentifier, int, const char*, int);
    friend void FreeWithLabelRouted(void*, MemLabelIdentifier);
};

// The one manager, built by the first call (which may come from static
// initialisation, before main): the check stays inline on the hot path.
extern LabelledMemoryManager* g_LabelledMemoryManager;
LabelledMemoryManager& CreateLabelledMemoryManager();
inline LabelledMemoryManager& GetLabelledMemoryManager()
{
    if (__builtin_expect(g_LabelledMemoryManager != nullptr, 1))
        return *g_LabelledMemoryManager;
    return CreateLabelledMemoryManager();
}

// Calls of the global operator new so far, on all threads, and those made on
// threads that have no engine memory (threads the engine did not start).
size_t GetNewDeleteCallCount();
size_t GetNewDeleteForeignThreadCallCount();

// Runtime start-up and shutdown of the main thread's memory.
void InitializeMainThreadMemory();
void CleanupMainThreadMemory();
