#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Utilities/CommandLine.h"

namespace
{
// Stores a command line for one test and clears it afterwards.
class UtilitiesCommandLine : public testing::Test
{
protected:
    void TearDown() override { SetupArgv(0, nullptr); }

    void UseArguments(std::vector<const char*> arguments)
    {
        m_Arguments = arguments;
        SetupArgv((int)m_Arguments.size(), m_Arguments.data());
    }

    std::vector<const char*> m_Arguments;
};

TEST_F(UtilitiesCommandLine, ModeSwitchesNeedTheDashButIgnoreCase)
{
    struct Case
    {
        std::vector<const char*> arguments;
        bool batchmode;
        bool automated;
        bool runUnitTests;
    };
    const Case cases[] = {
        {{"player"}, false, false, false},
        {{"player", "-BatchMode"}, true, false, false},
        {{"player", "batchmode"}, false, false, false},
        {{"player", "--batchmode"}, false, false, false},
        {{"player", "-batchmodes"}, false, false, false},
        {{"player", "-AUTOMATED"}, false, true, false},
        {{"player", "-rununittests", "-batchmode"}, true, false, true},
    };
    for (const Case& c : cases)
    {
        UseArguments(c.arguments);
        SCOPED_TRACE(c.arguments.back());
        EXPECT_EQ(IsBatchmode(), c.batchmode);
        EXPECT_EQ(IsAutomated(), c.automated);
        EXPECT_EQ(IsRunningUnitTests(), c.runUnitTests);
        EXPECT_EQ(IsInteractiveSession(), !c.batchmode && !c.automated);
        EXPECT_EQ(GetArgc(), (int)c.arguments.size());
        EXPECT_EQ(GetArgv(), m_Arguments.data());
    }
}

TEST_F(UtilitiesCommandLine, ValuesRunFromTheFirstMatchToTheNextSwitch)
{
    UseArguments({"player", "-logFile", "a", "b", "-x", "c", "-LOGFILE", "d", "-empty"});

    EXPECT_EQ(GetArgumentValues("logFile"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(GetFirstArgumentValue("logfile"), "a");
    EXPECT_EQ(GetArgumentValues("x"), std::vector<std::string>{"c"});
    EXPECT_TRUE(GetArgumentValues("empty").empty());
    EXPECT_EQ(GetFirstArgumentValue("empty"), "");
    EXPECT_TRUE(HasArgument("EMPTY"));
    EXPECT_FALSE(HasArgument("missing"));
    EXPECT_TRUE(GetArgumentValues("missing").empty());
    EXPECT_EQ(GetFirstArgumentValue("missing"), "");
    // The program name and values are not switches.
    EXPECT_FALSE(HasArgument("a"));
}
}  // namespace
