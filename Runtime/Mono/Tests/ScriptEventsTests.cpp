#include <gtest/gtest.h>

#include <string>

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptWorldFixture.h"

namespace
{
class ScriptEvents : public ScriptWorldTest
{
protected:
    std::string Ask(const char* method, std::initializer_list<ScriptingObject*> objects = {})
    {
        ScriptingInvocation call(FixtureMethod("EventQueries", method));
        call.logException = false;
        for (ScriptingObject* object : objects)
            call.arguments.AddObject(object);
        ScriptingException* exception = nullptr;
        const std::string answer = ScriptingStringToUTF8(reinterpret_cast<ScriptingString*>(call.Invoke(&exception)));
        EXPECT_EQ(exception, nullptr) << method;
        return answer;
    }
};
}  // namespace

TEST_F(ScriptEvents, ListenersChangedDuringARaiseCountFromTheNextAndAThrowEndsOnlyThatPass)
{
    EXPECT_EQ(Ask("RuntimeListeners"), "first 2|second 3|InvalidOperationException: no|second 6|second 7|third 7|second 8");
}

TEST_F(ScriptEvents, PersistentListenersResolveOnceAfterEachLoadAndSkipWhatTheyCannotCall)
{
    Vantu::GameObject* holder = MakeGameObject("Holder");
    Vantu::GameObject* lantern = MakeGameObject("Lantern");
    ScriptBehaviour* target = AddScript(*holder, "EventTarget");
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(Ask("Persistent", {target->GetInstance(), ScriptingWrapperFor(lantern)}),
              "count 7|scale 0.5|plain|named lamp|take null|take Lantern||plain||scale 2|plain");
}

TEST_F(ScriptEvents, ListenerCallsCheckTheirArgumentsAndTargets)
{
    Vantu::GameObject* holder = MakeGameObject("Holder");
    ScriptBehaviour* target = AddScript(*holder, "EventTarget");
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(Ask("CallChecks", {target->GetInstance()}),
              "ArgumentException: Passed argument 'args' is invalid size. Expected size is 1|"
              "ArgumentException: Passed argument 'args[0]' is of the wrong type. Type:System.Int32 "
              "Expected:VantuEngine.GameObject|ok|take null|"
              "ArgumentNullException: Value cannot be null.\nParameter name: target|"
              "ArgumentNullException: Value cannot be null.\nParameter name: function");
}

TEST_F(ScriptEvents, RaisingAValueEventAllocatesNothingAfterTheFirstRaise)
{
    ScriptingInvocation call(FixtureMethod("EventQueries", "RaiseAllocations"));
    ScriptingException* exception = nullptr;
    ScriptingObject* result = call.Invoke(&exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_EQ(*static_cast<const int64_t*>(ScriptingObjectUnbox(result)), 0);
}
