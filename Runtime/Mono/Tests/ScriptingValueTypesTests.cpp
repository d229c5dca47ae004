#include <gtest/gtest.h>

#include <string>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptWorldFixture.h"

namespace
{
// The value types' script code in a play-mode world; each entry names the
// checks that failed.
class MonoScriptingValueTypes : public ScriptWorldTest
{
protected:
    std::string Run(const char* method)
    {
        ScriptingInvocation invocation(FixtureMethod("Values", method));
        invocation.logException = false;
        ScriptingException* exception = nullptr;
        ScriptingObject* result = invocation.Invoke(&exception);
        EXPECT_EQ(exception, nullptr) << method;
        return ScriptingStringToUTF8(result);
    }
};

TEST_F(MonoScriptingValueTypes, VectorsCompareNormalizeAndDampAtTheirTolerances)
{
    EXPECT_EQ(Run("Vectors"), "");
}

TEST_F(MonoScriptingValueTypes, ColoursConvertToBytesByTruncation)
{
    EXPECT_EQ(Run("Colours"), "");
}

TEST_F(MonoScriptingValueTypes, MathfRoundsClampsAndWrapsAngles)
{
    EXPECT_EQ(Run("Maths"), "");
}

TEST_F(MonoScriptingValueTypes, TextFormsKeepTheDecimalPointUnderAnyCulture)
{
    EXPECT_EQ(Run("Texts"), "");
}

TEST_F(MonoScriptingValueTypes, RotationsRoundTripEulerAnglesAndInterpolate)
{
    LogEntryRecorder log;
    EXPECT_EQ(Run("Rotations"), "");
    EXPECT_TRUE(LogContains(log, "Look rotation viewing vector is zero", kLogModeLog)) << log.Describe();
}

TEST_F(MonoScriptingValueTypes, MatricesComposeInvertAndProject)
{
    EXPECT_EQ(Run("Matrices"), "");
}
}  // namespace
