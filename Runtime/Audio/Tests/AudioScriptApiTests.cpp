/*
 * Tests audio calls made from scripts. Most tests run a method of the script class
 * AudioParticleApi and compare the string it returns, which packs several results together. The
 * clip test also steps game frames and follows the played object by its instance ID.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptWorldFixture.h"

namespace
{
class AudioScriptApi : public ScriptWorldTest
{
protected:
    // Scripts catch the exceptions they expect and report them as text, so one that gets as far as
    // this call fails the test.
    std::string Call(const char* method, Object* argument = nullptr)
    {
        ScriptingInvocation call(FixtureMethod("AudioParticleApi", method));
        call.logException = false;
        if (argument != nullptr)
            call.arguments.AddObject(ScriptingWrapperFor(argument));
        ScriptingException* exception = nullptr;
        const std::string answer = ScriptingStringToUTF8(call.Invoke(&exception));
        EXPECT_EQ(exception, nullptr) << method;
        return answer;
    }
};
}  // namespace

TEST_F(AudioScriptApi, AClipPlayedAtAPointGoesWhenItEndsInGameTime)
{
    AudioClip* clip = MakeLiveObject<AudioClip>();
    clip->m_Length = 2.0f;
    m_Time->SetTimeScale(0.5f);
    const std::string answer = Call("PlayAt", clip);
    ASSERT_NE(answer.find(" 1,2,3 True"), std::string::npos) << answer;
    // The answer begins with the object's ID, and atoi stops at the space after it.
    const int id = std::atoi(answer.c_str());
    m_GameObjects.push_back(id);
    // Destroyed after the length times the time scale, one game second:
    // frames of 0.02 s at half speed move game time on by 0.01 s.
    for (int frame = 0; frame < 95; ++frame)
        Frame();
    // 95 frames reach 0.95 s and ten more reach 1.05 s, so the end at 2.0 * 0.5 = 1 s falls
    // between the checks with room for rounding.
    EXPECT_NE(Object::IDToPointer(id), nullptr);
    for (int frame = 0; frame < 10; ++frame)
        Frame();
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    DestroySingleObject(clip);
}

TEST_F(AudioScriptApi, NullClipsThrowOnlyWhereTheyAreRead)
{
    // The exception is part of the expected answer here, whereas the one-shot calls below simply
    // go through.
    EXPECT_EQ(Call("PlayNull"), "NullReferenceException 1");
    Vantu::GameObject* object = MakeGameObject("Speaker");
    Object* source = AddComponentByName(*object, "AudioSource", nullptr);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(Call("OneShots", source), "ok ok");
}

TEST_F(AudioScriptApi, ConfigurationChangesReachEverySubscriberInOrder)
{
    EXPECT_EQ(Call("Subscribe"), "subscribed");
    ScriptingInvocation invocation = ScriptingInvocation::ScriptingInvocationByName(
        "VantuEngine.dll", "VantuEngine", "AudioSettings", "InvokeOnAudioConfigurationChanged");
    ASSERT_FALSE(invocation.method.IsNull());
    invocation.arguments.AddBoolean(true);
    ScriptingException* exception = nullptr;
    invocation.Invoke(&exception);
    EXPECT_EQ(exception, nullptr);
    // Handler a comes before b in the record, which proves the order of the calls.
    EXPECT_EQ(Take(), "a:True b:True");
    EXPECT_EQ(Call("Unsubscribe"), "unsubscribed");
}

TEST_F(AudioScriptApi, ACameraRecordTellsItsFacingFromBitZero)
{
    EXPECT_EQ(Call("Cameras"), "Front True Back False");
}
