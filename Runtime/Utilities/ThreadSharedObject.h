#pragma once

#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"

// Data shared between threads (the main and render threads, memory files and
// the files open on them), kept alive by a reference count that starts at 1,
// the maker's reference. The last holder to release it destroys it.
class ThreadSharedObject
{
public:
    ThreadSharedObject() : m_RefCount(1) {}
    virtual ~ThreadSharedObject() {}
    ThreadSharedObject(const ThreadSharedObject&) = delete;
    ThreadSharedObject& operator=(const ThreadSharedObject&) = delete;

    // Adds a reference (full barrier).
    void AddRef();
    // Drops a reference (full barrier); the last one runs the virtual
    // destructor and frees the object under label, the label it was made with.
    void Release(MemLabelIdentifier label);
    int32_t GetRefCount() const;

private:
    volatile int32_t m_RefCount;
};
