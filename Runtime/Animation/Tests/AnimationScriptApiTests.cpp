/*
 * Runs fixture script methods against native animation objects and compares the one string each
 * method returns with the expected answer. The fixture makes legacy clips and rigs in memory, and
 * Call() passes the object under test to the script as its wrapper. Some tests then read the
 * native object or the recorded log too, to see that the script's calls had their effect and
 * raised no unexpected messages.
 */
#include <string>
#include <vector>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptWorldFixture.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"

namespace
{
// Script code on the animation API over legacy animations made in memory.
class AnimationScriptApi : public ScriptWorldTest
{
protected:
    // The hook has to be in place before a test makes its first clip, because MakeClip() already
    // runs the load step on a legacy clip.
    void SetUp() override
    {
        ScriptWorldTest::SetUp();
        AnimationClip::SetLegacyStateHook(&Animation::OnLegacyClipChanged);
    }
    void TearDown() override
    {
        // Game objects are looked up by id because a test may have destroyed one already. The rigs
        // go before the clips they refer to, and the emptied id list leaves the base TearDown()
        // nothing to repeat.
        for (int id : m_GameObjects)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object, true);
        m_GameObjects.clear();
        for (AnimationClip* clip : m_Clips)
            DestroySingleObject(clip);
        ScriptWorldTest::TearDown();
    }

    // The legacy flag is set before OnAfterLoad(), so the load step already sees a legacy clip.
    // TearDown() destroys clips through the raw pointers kept here, so a test must not destroy one
    // itself.
    AnimationClip* MakeClip(const char* name)
    {
        AnimationClip* clip = MakeLiveObject<AnimationClip>();
        clip->SetName(name);
        clip->m_Legacy = true;
        clip->OnAfterLoad(0);
        m_Clips.push_back(clip);
        return clip;
    }
    Animation& MakeRig(std::initializer_list<const char*> clips)
    {
        Vantu::GameObject* root = MakeGameObject("Rig");
        Animation* animation = static_cast<Animation*>(AddComponent(*root, ClassID(Animation), nullptr, nullptr));
        std::vector<PPtr<AnimationClip>> list;
        for (const char* name : clips)
            list.push_back(MakeClip(name));
        animation->SetClips(list);
        return *animation;
    }

    // An exception that escapes the script fails the test here and is not logged, so a method that
    // expects one must catch it and put it into its answer. With no argument nothing is passed at
    // all, which suits only methods without parameters.
    static std::string Call(const char* method, Object* argument = nullptr)
    {
        ScriptingInvocation call(FixtureMethod("AnimationApi", method));
        call.logException = false;
        if (argument != nullptr)
            call.arguments.AddObject(ScriptingWrapperFor(argument));
        ScriptingException* exception = nullptr;
        const std::string answer = ScriptingStringToUTF8(call.Invoke(&exception));
        EXPECT_EQ(exception, nullptr) << method;
        return answer;
    }

    std::vector<AnimationClip*> m_Clips;
};
}  // namespace

TEST_F(AnimationScriptApi, NamesHashAsTheStandardChecksumAndCurvesSortTheirKeys)
{
    // Names with letters past ASCII hash their UTF-8 bytes, short or long.
    const std::string accented = "L\xC3\xA4ufer.Spr\xC3\xBCng \xE2\x9C\x93 \xF0\x9F\x98\x80";
    const std::string longName = std::string(300, 'x') + "\xC3\xA9";
    // The last two answers are compared with the native StringToHash(), so script and engine must
    // agree on the same bytes.
    EXPECT_EQ(Call("Hashes"), "2081823275 1432961145 0 0 " + std::to_string(Animator::StringToHash(accented)) + " " +
                                  std::to_string(Animator::StringToHash(longName)));
    EXPECT_EQ(Call("Curves"), "0 10 20 0");
    EXPECT_EQ(Call("Names"), "True True False True False");
}

TEST_F(AnimationScriptApi, ScriptsWalkFindAndFadeTheLegacyStates)
{
    Animation& animation = MakeRig({"Walk", "Run", "Jump"});
    LogEntryRecorder log;
    EXPECT_EQ(Call("States", &animation),
              "Walk|Run|Jump|3|True|null|null|Run|VantuException:Animation State out of bounds!|"
              "VantuException:Animation State out of bounds!");
    // The missing state must be reported exactly once. Matching at position 0 compares only the
    // start of an entry, so text after the message does not matter.
    int notFound = 0;
    for (const LogEntryRecorder::Entry& entry : log.Entries())
        if (entry.text.find("The animation state Missing could not be played because it couldn't be found!") == 0)
            ++notFound;
    EXPECT_EQ(notFound, 1) << log.Describe();
}

TEST_F(AnimationScriptApi, AStateKeptByAScriptDiesWithItsAnimation)
{
    Animation& animation = MakeRig({"Walk"});
    EXPECT_EQ(Call("Keep", &animation), "NullReferenceException:");
    // Reading speed 2 and layer 1 natively shows that the script's wrapper changed this very state
    // and not a copy.
    AnimationState* state = animation.GetState("Walk");
    ASSERT_NE(state, nullptr);
    EXPECT_FLOAT_EQ(state->GetSpeed(), 2.0f);
    EXPECT_EQ(state->GetLayer(), 1);
    // The script still holds its reference from Keep, and UseKept must find it dead. The native
    // pointer is not used after this line, since the state goes with its animation.
    DestroyObjectHighLevel(&animation, true);
    EXPECT_EQ(Call("UseKept"), "False NullReferenceException:GetRef");
}

TEST_F(AnimationScriptApi, AnAnimatorWithoutAControllerAnswersZeroAndKeepsItsSpeed)
{
    Vantu::GameObject* root = MakeGameObject("Puppet");
    Animator& animator = *static_cast<Animator*>(AddComponent(*root, ClassID(Animator), nullptr, nullptr));
    LogEntryRecorder log;
    EXPECT_EQ(Call("Animators", &animator), "-0.5 0 0 False True");
    // A missing controller must not cause even a warning.
    EXPECT_TRUE(log.Entries().empty()) << log.Describe();
}
