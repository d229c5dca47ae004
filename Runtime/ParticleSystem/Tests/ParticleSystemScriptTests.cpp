/*
 * Calls a managed test class by method name and checks both the string it answers and the native
 * state it leaves behind. Systems are stopped as soon as they are made, so a later playing flag or
 * active count can only come from the scripted call. The tests cover playing with and without
 * children, an inactive object, a destroyed one, and a call that takes no system.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptWorldFixture.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

namespace
{
class ParticleSystemScripts : public ScriptWorldTest
{
protected:
    ParticleSystem* System(const char* name, Vantu::GameObject* parent, bool withSystem = true)
    {
        // The object is made and parented even when withSystem is false, which is how a hierarchy
        // gets a gap; the null result then must not be used.
        Vantu::GameObject* object = MakeGameObject(name, true, parent);
        if (!withSystem)
            return nullptr;
        ParticleSystem* system =
            static_cast<ParticleSystem*>(AddComponent(*object, ClassID(ParticleSystem), nullptr, nullptr));
        // Added in a running world, a system plays on awake: these start stopped.
        system->Deactivate(kDeactivateNormal);
        return system;
    }

    std::string Call(const char* method, Object* system, int withChildren = -1)
    {
        ScriptingInvocation call(FixtureMethod("AudioParticleApi", method));
        call.logException = false;
        if (system != nullptr)
            call.arguments.AddObject(ScriptingWrapperFor(system));
        // The default of -1 leaves the argument out altogether, while 0 passes false and 1 passes
        // true.
        if (withChildren >= 0)
            call.arguments.AddBoolean(withChildren != 0);
        ScriptingException* exception = nullptr;
        const std::string answer = ScriptingStringToUTF8(call.Invoke(&exception));
        // An EXPECT, since gtest's fatal assertions cannot be used in a function that returns a
        // value.
        EXPECT_EQ(exception, nullptr) << method;
        return answer;
    }
};
}  // namespace

TEST_F(ParticleSystemScripts, PlayingWithChildrenFollowsChainsOfSystemsOnly)
{
    // root -> a (system) -> b (system); root -> gap (none) -> hidden (system).
    ParticleSystem* root = System("Root", nullptr);
    ParticleSystem* a = System("A", root->GetGameObject());
    ParticleSystem* b = System("B", a->GetGameObject());
    System("Gap", root->GetGameObject(), false);
    // A was parented first and has index 0, so the gap is child 1.
    Vantu::GameObject* gap = root->GetGameObject()->GetTransform()->GetChild(1).GetGameObject();
    ParticleSystem* hidden = System("Hidden", gap);

    EXPECT_EQ(Call("Play", root, 0), "played");
    EXPECT_TRUE(root->IsPlaying());
    EXPECT_FALSE(a->IsPlaying());
    EXPECT_EQ(Call("Play", root, 1), "played");
    EXPECT_TRUE(a->IsPlaying());
    EXPECT_TRUE(b->IsPlaying());
    EXPECT_FALSE(hidden->IsPlaying());
    EXPECT_EQ(ParticleSystem::GetActiveSystemCount(), 3u);
    // Playing again joins nobody twice.
    EXPECT_EQ(Call("Play", root, 1), "played");
    EXPECT_EQ(ParticleSystem::GetActiveSystemCount(), 3u);
}

TEST_F(ParticleSystemScripts, AnInactiveSystemStaysStillAndADeadOneThrows)
{
    ParticleSystem* system = System("Idle", nullptr);
    system->GetGameObject()->SetActive(false);
    EXPECT_EQ(Call("Play", system, 0), "played");
    EXPECT_FALSE(system->IsPlaying());

    ParticleSystem* doomed = System("Doomed", nullptr);
    // Call is not used here, because the destruction has to fall between taking the wrapper and
    // invoking.
    ScriptingInvocation call(FixtureMethod("AudioParticleApi", "PlayDead"));
    call.arguments.AddObject(ScriptingWrapperFor(doomed));
    DestroyObjectHighLevel(doomed->GetGameObject(), true);
    ScriptingException* exception = nullptr;
    EXPECT_EQ(ScriptingStringToUTF8(call.Invoke(&exception)), "NullReferenceException");
    EXPECT_EQ(ParticleSystem::GetActiveSystemCount(), 0u);
}

TEST_F(ParticleSystemScripts, ALegacyParticleKeepsWhatIsSet)
{
    EXPECT_EQ(Call("Particles", nullptr), "2 0.5 1 0");
}
