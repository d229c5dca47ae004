#pragma once

// The callbacks every kit test hands the kit besides its own allocator:
// errors kept quiet, and a filter that keeps every pair touching; and the
// fixture of the tests that simulate a scene.

#include <gtest/gtest.h>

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

inline PhysicsKitSceneDesc KeepAllSceneDesc()
{
    PhysicsKitSceneDesc desc;
    desc.filterShader = KeepAll;
    return desc;
}

// The kit's foundation, physics, a default material and one scene, made in
// that order by OpenScene and released the other way round by TearDown. A
// fixture makes its own objects after OpenScene and releases them before it
// calls this TearDown.
template <class Errors = SilentErrors>
class PhysicsKitSceneTest : public testing::Test
{
protected:
    void OpenScene(const PhysicsKitSceneDesc& desc)
    {
        foundation = PhysicsKitCreateFoundation(allocator, errors);
        ASSERT_NE(foundation, nullptr);
        physics = PhysicsKitCreatePhysics(*foundation, PhysicsKitTolerancesScale());
        material = physics->createMaterial(0.5f, 0.5f, 0.0f);
        scene = physics->createScene(desc);
    }
    void TearDown() override
    {
        if (scene != nullptr)
            scene->release();
        if (physics != nullptr)
            physics->release();
        if (foundation != nullptr)
            foundation->release();
    }

    PhysicsKitAllocatorCallback allocator;
    Errors errors;
    PhysicsKitFoundation* foundation = nullptr;
    PhysicsKitPhysics* physics = nullptr;
    PhysicsKitMaterial* material = nullptr;
    PhysicsKitScene* scene = nullptr;
};
