#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "Runtime/Physics2D/Physics2DWorld.h"
#include "Runtime/Player/EngineInitialization.h"
#include "Runtime/Player/PlayerEntryPoints.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Startup/IPhysics2D.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// Counts the calls the two frame hooks pass on.
class CountingPhysics2D : public IPhysics2D
{
public:
    void FixedUpdate() override { ++fixedSteps; }
    void DynamicUpdate() override { ++frames; }
    ScriptingObject* ConvertCollision2DToScript(const PhysicsCollision2D&) override { return nullptr; }
    bool Raycast(const Vector3f&, const Vector3f&, int, RaycastHit2D&, float) override { return false; }
    Vantu::GameObject* GetHitTarget(const RaycastHit2D&) override { return nullptr; }
    int fixedSteps = 0;
    int frames = 0;
};

// Runs in a child process: the started engine has the 2D module published
// with a world, its two hooks reach whichever module is published, and the
// world's renewal runs after a scene's objects are destroyed.
void StartTheEngineAndCallThe2DHooks()
{
    InitializeEngine();
    const bool started = GetPhysics2DInterface() != nullptr && GetBox2DWorld() != nullptr &&
                         GetPhysics2DManager() == (void*)GetPhysics2DInterface();
    bool renewal = false;
    GlobalCallback* slots = GetGlobalCallbackArray(kAfterSceneDestroyedCallbacks);
    for (int slot = 0; slot < kGlobalCallbackSlots; ++slot)
        renewal = renewal || slots[slot] == &Physics2DWorld::RecreateIfEmpty;
    IPhysics2D* module = GetPhysics2DInterface();
    CountingPhysics2D counting;
    SetPhysics2DInterface(&counting);
    GetPlayerLoopHooks().physics2DFixedUpdate();
    GetPlayerLoopHooks().physics2DFixedUpdate();
    GetPlayerLoopHooks().physics2DAfterFixedSteps();
    SetPhysics2DInterface(nullptr);
    GetPlayerLoopHooks().physics2DFixedUpdate();
    SetPhysics2DInterface(module);
    std::fprintf(stderr, "started %d renewal %d steps %d frames %d\n", started, renewal, counting.fixedSteps,
                 counting.frames);
    std::exit(started && renewal && counting.fixedSteps == 2 && counting.frames == 1 ? 0 : 1);
}
}  // namespace

TEST(PlayerPhysics2DHooksDeathTest, TheStartedEngineStepsThePublished2DModule)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StartTheEngineAndCallThe2DHooks(), testing::ExitedWithCode(0), "started 1 renewal 1 steps 2 frames 1");
}
