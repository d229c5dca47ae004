#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ManagedTestRunnerTestSupport.h"

namespace
{
std::string TakeRunnerCalls()
{
    // Lists the assembly first.
    RunManagedTestClass("ManagedRunnerFixtures.dll", "RunnerFixtures.Empty");
    ScriptingInvocation take =
        ScriptingInvocation::ScriptingInvocationByName("ManagedRunnerFixtures.dll", "RunnerFixtures", "Calls", "Take");
    if (take.method == ScriptingMethod())
        return "<no Calls.Take>";
    ScriptingException* exception = nullptr;
    return ScriptingStringToUTF8(static_cast<ScriptingString*>(take.Invoke(&exception)));
}
}  // namespace

TEST(MonoManagedTestRunner, ReportsEachFailureWithItsMessageAndStack)
{
    TakeRunnerCalls();
    std::vector<ManagedTestFailure> failures =
        RunManagedTestClass("ManagedRunnerFixtures.dll", "RunnerFixtures.Outcomes");
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].test, "FailsAnAssertion");
    EXPECT_EQ(failures[0].message, "the words: expected \"left\" but was \"right\"");
    EXPECT_NE(failures[0].stack.find("RunnerFixtures.cs:"), std::string::npos) << failures[0].stack;
    EXPECT_EQ(failures[1].test, "Throws");
    EXPECT_EQ(failures[1].message.rfind("System.NullReferenceException: ", 0), 0u) << failures[1].message;
    EXPECT_NE(failures[1].stack.find("Throws"), std::string::npos) << failures[1].stack;
    // Declaration order, each test between its set-up and tear-down; an
    // unmarked method never runs.
    EXPECT_EQ(TakeRunnerCalls(),
              "setup passes teardown setup fails teardown setup throws teardown setup engine teardown");
}

TEST(MonoManagedTestRunner, AClassThatCannotRunIsOneFailure)
{
    struct Case
    {
        const char* assembly;
        const char* className;
        const char* message;
    };
    const Case cases[] = {
        {"ManagedRunnerFixtures.dll", "RunnerFixtures.Empty",
         "The fixture class RunnerFixtures.Empty has no test methods."},
        {"ManagedRunnerFixtures.dll", "RunnerFixtures.Missing",
         "The fixture class RunnerFixtures.Missing is not in ManagedRunnerFixtures.dll."},
    };
    for (const Case& c : cases)
    {
        std::vector<ManagedTestFailure> failures = RunManagedTestClass(c.assembly, c.className);
        ASSERT_EQ(failures.size(), 1u) << c.className;
        EXPECT_EQ(failures[0].test, "");
        EXPECT_EQ(failures[0].message, c.message);
    }
    EXPECT_EQ(RunManagedTestClass("NoSuchFixtures.dll", "A.B").size(), 1u);
}

// A NaN anywhere in a comparison within a tolerance fails it.
TEST(MonoManagedTestRunner, ToleranceComparisonsFailOnNaN)
{
    std::vector<ManagedTestFailure> failures =
        RunManagedTestClass("ManagedRunnerFixtures.dll", "RunnerFixtures.Tolerances");
    std::vector<std::string> failed;
    for (const ManagedTestFailure& failure : failures)
        failed.push_back(failure.test);
    EXPECT_EQ(failed, (std::vector<std::string>{"Outside", "OppositeInfinities", "NaNActual", "NaNExpected", "BothNaN",
                                                "NaNTolerance"}));
    ASSERT_FALSE(failures.empty());
    EXPECT_EQ(failures[0].message, "expected 1 within 0.1 but was 1.5");
}

TEST(MonoManagedTestRunner, AFailedSetUpSkipsTheTestButNotTheTearDown)
{
    TakeRunnerCalls();
    std::vector<ManagedTestFailure> failures =
        RunManagedTestClass("ManagedRunnerFixtures.dll", "RunnerFixtures.SetUpFails");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].test, "NeverRuns");
    EXPECT_EQ(failures[0].message, "System.InvalidOperationException: no world");
    EXPECT_EQ(TakeRunnerCalls(), "");
}

TEST(MonoManagedTestRunner, BaseSetUpsRunFirstAndBaseTearDownsLast)
{
    TakeRunnerCalls();
    EXPECT_TRUE(RunManagedTestClass("ManagedRunnerFixtures.dll", "RunnerFixtures.DerivedOrder").empty());
    EXPECT_EQ(TakeRunnerCalls(), "base-setup derived-setup runs derived-teardown base-teardown");
}
