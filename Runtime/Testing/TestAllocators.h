/*
 * Gives memory tests allocators they can watch or starve. RecordingAllocator registers itself on
 * construction and offers the label it gets; requests made under that label reach Allocate,
 * Reallocate and Deallocate, which keep the live map, the request list and the counters under one
 * mutex. Tests read those records to check sizes, alignments and leftover blocks.
 * ExhaustedAllocator keeps no records and refuses every request.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/Mutex.h"

// An allocator of its own behind a custom memory label, so a test sees every
// request made under that label (size, alignment, frees and what was live),
// and can make every request fail.
class RecordingAllocator : public BaseAllocator
{
public:
    struct Block
    {
        size_t size;
        int align;
    };

    RecordingAllocator() : BaseAllocator("RECORDING")
    {
        m_Label = GetLabelledMemoryManager().RegisterCustomAllocator(this);
    }
    ~RecordingAllocator() override
    {
        // The label is withdrawn before the leftovers are freed. They go straight to free, so
        // blocks a test left behind do not show up in the free counts.
        GetLabelledMemoryManager().UnregisterCustomAllocator(m_Label);
        for (auto& live : m_Live)
            free(live.first);
    }

    MemLabelIdentifier Label() const { return m_Label; }

    void SetFailing(bool failing) { m_Failing = failing; }

    void* Allocate(size_t size, int align) override
    {
        if (m_Failing)
            return nullptr;
        void* p = nullptr;
        // posix_memalign rejects an alignment that is not a multiple of the pointer size, so
        // smaller ones are raised: with 8-byte pointers, 4 becomes 8. The records keep the
        // alignment that was asked for.
        if (posix_memalign(&p, align < (int)sizeof(void*) ? sizeof(void*) : align, size) != 0)
            return nullptr;
        ScopedMutexLock lock(m_Mutex);
        m_Live[p] = Block{size, align};
        m_Requests.push_back(Block{size, align});
        return p;
    }
    void* Reallocate(void* p, size_t size, int align) override
    {
        void* result = Allocate(size, align);
        // On failure the old block stays live and untouched, as with realloc. On success the
        // smaller of the two sizes is copied: growing 16 bytes to 32 copies 16, and records a
        // request of 32 and a free of 16.
        if (result != nullptr && p != nullptr)
        {
            memcpy(result, p, std::min(size, GetPtrSize(p)));
            Deallocate(p);
        }
        ScopedMutexLock lock(m_Mutex);
        // Failed attempts count too.
        ++m_Reallocations;
        return result;
    }
    void Deallocate(void* p) override
    {
        ScopedMutexLock lock(m_Mutex);
        auto found = m_Live.find(p);
        // An unknown pointer is not passed to free, so the test fails with a message instead of
        // damaging the heap.
        if (found == m_Live.end())
        {
            ADD_FAILURE() << "freed a block this label does not hold";
            return;
        }
        // The size is read before the erase, which invalidates the iterator.
        ++m_FreesBySize[found->second.size];
        m_Live.erase(found);
        ++m_Frees;
        free(p);
    }
    bool Contains(const void* p) override
    {
        ScopedMutexLock lock(m_Mutex);
        return m_Live.count(const_cast<void*>(p)) != 0;
    }
    size_t GetPtrSize(const void* p) const override
    {
        ScopedMutexLock lock(m_Mutex);
        auto found = m_Live.find(const_cast<void*>(p));
        return found != m_Live.end() ? found->second.size : 0;
    }

    // Every Allocate, including the new blocks of reallocations, in order.
    const std::vector<Block>& Requests() const { return m_Requests; }
    int Reallocations() const { return m_Reallocations; }
    int Frees() const { return m_Frees; }
    size_t LiveBlocks() const { return m_Live.size(); }
    // Blocks of one size taken and given back.
    int Allocations(size_t size) const
    {
        ScopedMutexLock lock(m_Mutex);
        int count = 0;
        for (const Block& request : m_Requests)
            count += request.size == size ? 1 : 0;
        return count;
    }
    int Frees(size_t size) const
    {
        ScopedMutexLock lock(m_Mutex);
        auto found = m_FreesBySize.find(size);
        return found == m_FreesBySize.end() ? 0 : found->second;
    }

private:
    MemLabelIdentifier m_Label;
    mutable Mutex m_Mutex;
    std::map<void*, Block> m_Live;
    std::vector<Block> m_Requests;
    std::map<size_t, int> m_FreesBySize;
    int m_Reallocations = 0;
    int m_Frees = 0;
    bool m_Failing = false;
};

// An allocator that never has memory, registered by the test itself.
class ExhaustedAllocator : public BaseAllocator
{
public:
    ExhaustedAllocator() : BaseAllocator("EXHAUSTED") {}
    void* Allocate(size_t, int) override { return nullptr; }
    void* Reallocate(void*, size_t, int) override { return nullptr; }
    void Deallocate(void*) override {}
    bool Contains(const void*) override { return false; }
    size_t GetPtrSize(const void*) const override { return 0; }
};
