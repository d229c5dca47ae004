#pragma once

// The callbacks every kit test hands the kit besides its own allocator:
// errors kept quiet, and a filter that keeps every pair touching.

#include "Platform/PhysicsKit/PhysicsKit.h"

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
