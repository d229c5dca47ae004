/*
 * Checks that animation can switch a behaviour on and off through the binding the script side
 * registers. A recording module takes the place of the animation module and keeps the latest
 * registration. The test then calls the kept binding directly with attribute names and float
 * values, and compares the enabled flag and the script calls that follow.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "Runtime/Mono/ScriptBehaviourPropertyBinding.h"
#include "Runtime/Mono/ScriptingComponentHooks.h"
#include "Runtime/Mono/Tests/ScriptWorldFixture.h"
#include "Runtime/Startup/IAnimation.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
// Keeps what the script side registers with the animation module.
class RecordingAnimation : public IAnimation
{
public:
    bool BindSkinnedMeshBones(Animator&, const uint32_t*, uint32_t, uint16_t*) override { return false; }
    void RegisterAnimationBinding(int32_t id, int32_t type, IAnimationBinding* registered) override
    {
        classID = id;
        bindingType = type;
        binding = registered;
        // Counts calls that pass a null binding too, so unregistering also raises it.
        ++registrations;
    }
    // There is no fence to return a reference to, so a call ends the run.
    JobFence& GetAnimatorJobFence(Animator&) override { std::abort(); }

    int32_t classID = -1;
    int32_t bindingType = -1;
    IAnimationBinding* binding = nullptr;
    int registrations = 0;
};
}  // namespace

class MonoScriptBehaviourPropertyBinding : public ScriptWorldTest
{
};

TEST_F(MonoScriptBehaviourPropertyBinding, AnimationDrivesTheEnabledFlagThroughTheRegisteredBinding)
{
    RecordingAnimation animation;
    // In place before the hooks are installed, so that their registration reaches the recorder.
    ScopedModuleInterface<IAnimation> module(&animation);
    // The engine starts its modules after its classes: the script runtime's
    // start registers, and a later ask (as at class initialisation) adds nothing.
    InstallScriptingComponentHooks();
    EXPECT_EQ(animation.registrations, 1);
    RegisterScriptBehaviourPropertyBinding();
    EXPECT_EQ(animation.registrations, 1);
    EXPECT_EQ(animation.classID, 114);
    EXPECT_EQ(animation.bindingType, 24);
    ASSERT_NE(animation.binding, nullptr);
    const IAnimationBinding& binding = *animation.binding;

    EXPECT_TRUE(binding.BindAttribute("m_Enabled", false));
    EXPECT_FALSE(binding.BindAttribute("m_Enabled", true));
    // The name must match in case and in full length.
    EXPECT_FALSE(binding.BindAttribute("m_enabled", false));
    EXPECT_FALSE(binding.BindAttribute("m_EnabledX", false));
    EXPECT_EQ(binding.GetValueType(), 100001);

    ScriptBehaviour* behaviour = AddScript(*MakeGameObject("Animated"), "LifeCycle");
    EXPECT_EQ(binding.GetObjectReferenceValue(*behaviour), 0);
    // Drops the calls made by adding the script, so that the first case sees only its own
    // OnDisable.
    Take();
    struct Case
    {
        float value;
        bool enabled;
        const char* calls;
    };
    // Whatever exceeds 0.001 in magnitude enables, through the behaviour's own
    // enabling (OnEnable and OnDisable follow).
    const Case cases[] = {
        {0.0f, false, "OnDisable"},
        {0.5f, true, "OnEnable"},
        {0.001f, false, "OnDisable"},
        {0.0011f, true, "OnEnable"},
        {-0.001f, false, "OnDisable"},
        {-0.0011f, true, "OnEnable"},
        {1.0f, true, ""},
    };
    // The cases share one behaviour, so their order matters: 1.0 comes after -0.0011 has already
    // enabled it, and therefore causes no call.
    for (const Case& test : cases)
    {
        binding.SetFloatValue(*behaviour, test.value);
        EXPECT_EQ(behaviour->GetEnabled(), test.enabled) << test.value;
        // Reading gives the state, not the value written: after 0.5 it returns 1.
        EXPECT_EQ(binding.GetFloatValue(*behaviour), test.enabled ? 1.0f : 0.0f) << test.value;
        EXPECT_EQ(Take(), test.calls) << test.value;
    }

    // Unregistering arrives as a second registration with a null binding, hence the count of 2.
    UnregisterScriptBehaviourPropertyBinding();
    EXPECT_EQ(animation.binding, nullptr);
    EXPECT_EQ(animation.registrations, 2);
}
