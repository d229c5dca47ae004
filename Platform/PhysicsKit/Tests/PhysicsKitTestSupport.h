#pragma once

// The callbacks every kit test hands the kit: a plain aligned heap, errors
// kept quiet, and a filter that keeps every pair touching.

#include <cstdlib>

#include "Platform/PhysicsKit/PhysicsKit.h"

class PlainAllocator : public PhysicsKitAllocatorCallback
{
public:
    void* allocate(size_t size, const char*, const char*, int) override
    {
        return std::aligned_alloc(16, (size + 15) & ~(size_t)15);
    }
    void deallocate(void* block) override { std::free(block); }
};

class SilentErrors : public PhysicsKitErrorCallback
{
public:
    void reportError(int, const char*, const char*, int) override {}
};

inline uint32_t KeepAll(uint32_t, PhysicsKitFilterData, uint32_t, PhysicsKitFilterData, uint32_t& flags)
{
    flags = eSOLVE_CONTACT | eDETECT_DISCRETE_CONTACT;
    return eKEEP;
}
