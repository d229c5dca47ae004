/*
 * Runs methods of the fixtures' Api script class and compares the text they return with an
 * expected transcript, mostly in parts split by bars. The scripts do the work and the C++ side
 * supplies objects, frames and managers where a test needs them. What the engine logs is checked
 * apart from the transcript, through a recorder created before the script runs. Transcripts are
 * matched whole, so a step added, dropped or reordered in a script method has to be matched here.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/RectTransform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/TagManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptWorldFixture.h"

namespace
{
// Script code of the fixtures' Api class run in a play-mode world; each entry
// gives back what it saw.
class MonoScriptingAPI : public ScriptWorldTest
{
protected:
    // Null arguments are left out, not passed as null: Run("Tags", x, y) sends two arguments, and
    // a null in the middle would move the later ones forward. An exception that escapes the script
    // fails the test here, so the exception names in the transcripts are ones the script caught
    // and wrote down itself.
    std::string Run(const char* method, ScriptingObject* a = nullptr, ScriptingObject* b = nullptr,
                    ScriptingObject* c = nullptr)
    {
        ScriptingInvocation invocation(FixtureMethod("Api", method));
        invocation.logException = false;
        for (ScriptingObject* argument : {a, b, c})
        {
            if (argument != nullptr)
                invocation.arguments.AddObject(argument);
        }
        ScriptingException* exception = nullptr;
        ScriptingObject* result = invocation.Invoke(&exception);
        EXPECT_EQ(exception, nullptr) << method;
        return ScriptingStringToUTF8(result);
    }

    // Counts entries, not occurrences: an entry that holds the text twice adds one.
    static size_t CountEntries(const LogEntryRecorder& log, const std::string& text)
    {
        size_t count = 0;
        for (const LogEntryRecorder::Entry& entry : log.Entries())
            count += entry.text.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
};

TEST_F(MonoScriptingAPI, WrappersCompareAndTestByTheLifeOfTheirObject)
{
    EXPECT_EQ(Run("WrapperLifetime"),
              "live False True True True True|Box (VantuEngine.GameObject)|New Game Object|"
              "distinct False False False True|dead True True False True True True False|null|"
              "NullReferenceException: |NullReferenceException: |quiet");
}

TEST_F(MonoScriptingAPI, DestroyWaitsForTheNextDelayedCallPass)
{
    // Nothing is passed between the two runs, so the script side has to keep hold of the object
    // itself. The frame between them gives the queued destroy its delayed-call pass.
    EXPECT_EQ(Run("StartDelayedDestroy"), "queued False");
    Frame();
    EXPECT_EQ(Run("AfterDelayedDestroy"), "gone True False");
}

TEST_F(MonoScriptingAPI, InstantiateClonesWholeGameObjectsAndRefusesMissingOnes)
{
    EXPECT_EQ(Run("Instantiation"),
              "|ArgumentException: The thing you want to instantiate is null.|NullReferenceException: ");
}

TEST_F(MonoScriptingAPI, TagsAreFoundByNameAndUndefinedOnesThrow)
{
    Object* previous = GetManagerFromTable(kTagManagerSlot);
    // The test registers its tags in a manager of its own, so "Enemy" does not stay behind in the
    // one that other tests use.
    TagManager* tags = MakeLiveObject<TagManager>();
    tags->RegisterDefaultTagsAndLayers();
    tags->RegisterTag(20000, "Enemy");
    SetManagerSlot(kTagManagerSlot, tags);

    Vantu::GameObject* first = MakeGameObject("First");
    // Left without a tag so that the search has something to pass over. Hidden has the tag but is
    // inactive, and it is missing from the expected "First;Second;" too.
    Vantu::GameObject* untagged = MakeGameObject("Plain");
    Vantu::GameObject* second = MakeGameObject("Second");
    Vantu::GameObject* hidden = MakeGameObject("Hidden", false);
    Vantu::GameObject* odd = MakeGameObject("Odd");
    first->SetTag(20000);
    second->SetTag(20000);
    hidden->SetTag(20000);
    // No tag is registered under 12345 here, so reading it in the script gives the undefined tag
    // exception.
    odd->SetTag(12345);
    EXPECT_EQ(Run("Tags", ScriptingWrapperFor(first), ScriptingWrapperFor(odd)),
              "Enemy|VantuException: GameObject has undefined tag!|First;Second;|0|"
              "VantuException: Tag: Missing is not defined.|NullReferenceException: Tag: tag name is null.|Enemy");
    (void)untagged;

    // The former manager returns to the slot before this one is destroyed. The check above is an
    // EXPECT, so this clean-up is reached even when the transcript differs.
    SetManagerSlot(kTagManagerSlot, previous);
    DestroySingleObject(tags);
}

TEST_F(MonoScriptingAPI, LayersOutsideTheRangeAreRefusedAndActivationFollowsParents)
{
    LogEntryRecorder log;
    EXPECT_EQ(Run("LayersAndActivation"), "layer 5|off True False False|child off False False True");
    // A refused layer is logged and not thrown, so the transcript carries no exception for it; the
    // count of two shows that both attempts were reported.
    EXPECT_EQ(CountEntries(log, "A game object can only be in one layer. The layer needs to be in the range [0...31]"),
              2u)
        << log.Describe();
}

TEST_F(MonoScriptingAPI, ComponentQueriesFollowActivationAndTheirSettings)
{
    LogEntryRecorder log;
    EXPECT_EQ(Run("Components"),
              "|ArgumentException: Type cannot be null.|null|null|required True|"
              "NullReferenceException: |NullReferenceException: ");
    // Mode 0 asks for no particular bits, so these two checks are about the wording alone.
    EXPECT_TRUE(LogContains(log, "AddComponent asking for \"String\" which is not a Vantu engine type.", 0))
        << log.Describe();
    EXPECT_TRUE(LogContains(log, "AddComponent asking for invalid type", 0)) << log.Describe();
}

TEST_F(MonoScriptingAPI, SendMessageReachesReceiversAndReportsAMissingOneOnlyWhenAsked)
{
    LogEntryRecorder log;
    EXPECT_EQ(Run("Messages"), "Ping 5 Poke");
    // The exact count matters: an unwanted report from a send that did not ask for one would make
    // it two, which a plain search for the text would miss.
    EXPECT_EQ(CountEntries(log, "SendMessage: object Target does not have receiver for function Nobody!"), 1u)
        << log.Describe();
}

TEST_F(MonoScriptingAPI, ActiveAndEnabledNeedsBothTheFlagAndAnActiveGameObject)
{
    EXPECT_EQ(Run("Behaviours"), "True|False False|False True|True|NullReferenceException: ");
}

TEST_F(MonoScriptingAPI, TransformMembersMoveRotateAndReparent)
{
    // The script does its own checking, and an empty string is the only result accepted.
    EXPECT_EQ(Run("Transforms"), "");
}

TEST_F(MonoScriptingAPI, RectTransformCornersEdgesAndSizes)
{
    // Created directly because MakeGameObject builds objects with a plain Transform.
    Vantu::GameObject* panel = CreateGameObject("Panel", "RectTransform", nullptr);
    Vantu::GameObject* item = CreateGameObject("Item", "RectTransform", nullptr);
    Vantu::GameObject* stretch = CreateGameObject("Stretch", "RectTransform", nullptr);
    // Only the panel is listed for TearDown; the other two can go with it only if the script has
    // parented them beneath it.
    m_GameObjects.push_back(panel->GetInstanceID());
    LogEntryRecorder log;
    EXPECT_EQ(Run("RectTransforms", ScriptingWrapperFor(panel->GetTransform()),
                  ScriptingWrapperFor(item->GetTransform()), ScriptingWrapperFor(stretch->GetTransform())),
              "");
    EXPECT_TRUE(LogContains(log, "Calling GetLocalCorners with an array that is null or has less than 4 elements.",
                            kScriptingError))
        << log.Describe();
    EXPECT_TRUE(LogContains(log, "Calling GetWorldCorners with an array that is null or has less than 4 elements.",
                            kScriptingError))
        << log.Describe();
    EXPECT_TRUE(LogContains(log, "Parent of RectTransform is being set with parent property.", kScriptingWarning))
        << log.Describe();
}

TEST_F(MonoScriptingAPI, LogLevelsCarryTheirModesAndTheScriptLine)
{
    LogEntryRecorder log;
    std::string result = Run("Logs");
    // The part before the first bar is the script line of the log call. For "12|rest" the line is
    // "12", and the stack check below looks for "ApiFixtures.cs:12)", so edits that move the call
    // need no change here.
    size_t bar = result.find('|');
    ASSERT_NE(bar, std::string::npos) << result;
    const std::string line = result.substr(0, bar);
    EXPECT_EQ(WithoutNullReferenceStop(result.substr(bar)),
              "|NullReferenceException: Object reference not set to an instance of an object|"
              "NullReferenceException: Object reference not set to an instance of an object");

    struct Case
    {
        const char* text;
        int mode;
    };
    // Each mode is a minimum: 0x4400 needs both 0x4000 and 0x400 set in the entry and allows
    // further bits.
    const Case cases[] = {
        {"plain message", 0x4400},
        {"a warning", 0x4200},
        {"an error", 0x4100},
        {"Null", 0x4400},
        {"External Call: run;", kLogModeLog},
        {"External Call: done;", kLogModeLog},
    };
    for (const Case& test : cases)
        EXPECT_TRUE(LogContains(log, test.text, test.mode)) << test.text << "\n" << log.Describe();
    // The table names two of these entries; the count makes sure there is exactly one more.
    EXPECT_EQ(CountEntries(log, "External Call: "), 3u) << log.Describe();

    // The message names the script's frame with its file and line.
    bool found = false;
    for (const LogEntryRecorder::Entry& entry : log.Entries())
    {
        // A search from the end limited to position 0 can match only at the start, so this is a
        // prefix test. The newline keeps out messages that merely begin with the same words.
        if (entry.text.rfind("plain message\n", 0) != 0)
            continue;
        found = true;
        EXPECT_NE(entry.text.find("Fixtures.Api:Logs() (at "), std::string::npos) << entry.text;
        EXPECT_NE(entry.text.find("ApiFixtures.cs:" + line + ")"), std::string::npos) << entry.text;
        // The log's own frame carries no file.
        EXPECT_NE(entry.text.find("VantuEngine.Debug:Log(Object)\n"), std::string::npos) << entry.text;
    }
    // The checks in the loop run only for a matching entry, so without this the test would pass
    // when there was none.
    EXPECT_TRUE(found) << log.Describe();
}

TEST_F(MonoScriptingAPI, LogTraceInOneCallMatchesTheTraceAndItsStrippingInTwo)
{
    // The script compares the two forms itself and reports the outcome in one word.
    EXPECT_EQ(Run("LogTraceForms"), "same");
}

TEST_F(MonoScriptingAPI, ScriptLogHandlersSeeEveryMainThreadMessageButNotTheirOwn)
{
    // A handler that logs is not called again for its own message.
    EXPECT_EQ(Run("LogCallbacks"), "main careful Warning|any careful Warning True|any broken Error True");
}

TEST_F(MonoScriptingAPI, ComponentAttributesAreReadPerClass)
{
    // The order of the types counts too: listing Rigidbody before BoxCollider in the second part
    // would fail.
    EXPECT_EQ(Run("Attributes"),
              "Rigidbody,null,null|BoxCollider,Rigidbody|none|NeedsBodyAndBox,null|True False False|True True True");
}
}  // namespace
