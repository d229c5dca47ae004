#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/Mutex.h"

// An allocator behind a custom label of its own, so a test can count the
// blocks of one size taken and given back under that label, or make every
// request fail.
class CountingAllocator : public BaseAllocator
{
public:
    CountingAllocator() : BaseAllocator("COUNTING")
    {
        m_Label = GetLabelledMemoryManager().RegisterCustomAllocator(this);
    }
    ~CountingAllocator() override
    {
        GetLabelledMemoryManager().UnregisterCustomAllocator(m_Label);
        for (auto& live : m_Live)
            free(live.first);
    }

    MemLabelIdentifier Label() const { return m_Label; }
    void SetFailing(bool failing) { m_Failing = failing; }
    int Allocations(size_t size) const
    {
        ScopedMutexLock lock(m_Mutex);
        auto found = m_Allocations.find(size);
        return found == m_Allocations.end() ? 0 : found->second;
    }
    int Frees(size_t size) const
    {
        ScopedMutexLock lock(m_Mutex);
        auto found = m_Frees.find(size);
        return found == m_Frees.end() ? 0 : found->second;
    }

    void* Allocate(size_t size, int align) override
    {
        if (m_Failing)
            return nullptr;
        void* p = nullptr;
        if (posix_memalign(&p, align < (int)sizeof(void*) ? sizeof(void*) : align, size) != 0)
            return nullptr;
        ScopedMutexLock lock(m_Mutex);
        m_Live[p] = size;
        ++m_Allocations[size];
        return p;
    }
    void* Reallocate(void* p, size_t size, int align) override
    {
        void* result = Allocate(size, align);
        if (result != nullptr && p != nullptr)
        {
            memcpy(result, p, std::min(size, GetPtrSize(p)));
            Deallocate(p);
        }
        return result;
    }
    void Deallocate(void* p) override
    {
        ScopedMutexLock lock(m_Mutex);
        auto found = m_Live.find(p);
        if (found == m_Live.end())
            return;
        ++m_Frees[found->second];
        m_Live.erase(found);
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
        return found == m_Live.end() ? 0 : found->second;
    }

private:
    MemLabelIdentifier m_Label;
    mutable Mutex m_Mutex;
    std::map<void*, size_t> m_Live;
    std::map<size_t, int> m_Allocations;
    std::map<size_t, int> m_Frees;
    bool m_Failing = false;
};
