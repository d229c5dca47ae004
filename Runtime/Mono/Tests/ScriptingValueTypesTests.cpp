#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/Rand.h"
#include "Runtime/Managers/TimeManager.h"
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

TEST_F(MonoScriptingValueTypes, BoundsRectsRaysAndPlanesFollowTheirEdgeRules)
{
    EXPECT_EQ(Run("Geometry"), "");
}

TEST_F(MonoScriptingValueTypes, TimeReadsTheTimeManagersCurrentValues)
{
    Frame();
    Frame();
    char expected[256];
    std::snprintf(expected, sizeof(expected), "%.9g %.9g %.9g %.9g %.9g %.9g", (float)m_Time->GetCurTime(),
                  m_Time->GetDeltaTime(), m_Time->GetFixedDeltaTime(), m_Time->GetTimeScale(),
                  (float)m_Time->GetUnscaledTime(), (float)m_Time->GetUnscaledDeltaTime());
    std::string clock = Run("Clock");
    float values[6] = {};
    ASSERT_EQ(std::sscanf(clock.c_str(), "%g %g %g %g %g %g", &values[0], &values[1], &values[2], &values[3],
                          &values[4], &values[5]),
              6)
        << clock;
    char actual[256];
    std::snprintf(actual, sizeof(actual), "%.9g %.9g %.9g %.9g %.9g %.9g", values[0], values[1], values[2], values[3],
                  values[4], values[5]);
    EXPECT_STREQ(actual, expected);
}

// The expected draws come from a separate run of the generator's recurrence
// with the same seed, so a change of shifts or of the range mapping shows.
TEST_F(MonoScriptingValueTypes, RandomDrawsFromTheEnginesOneGenerator)
{
    Rand saved = GetGlobalRandom();
    GetGlobalRandom().SetSeed(12345);
    EXPECT_EQ(Run("RandomDraws"), "716 756 199 970 5 1 -524916607 0.1960175");
    GetGlobalRandom() = saved;
}
}  // namespace
