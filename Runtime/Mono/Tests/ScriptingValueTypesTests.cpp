/*
 * Runs managed fixture methods in a script world and compares the text they return. For the
 * check-style methods an empty text means that no check failed; the others return values that are
 * compared with fixed results or with what the native engine computes. Float values from scripts
 * are parsed and printed again before such a comparison, so that differences in number formatting
 * do not count. Tests that replace the global generator's state or a manager slot put the earlier
 * one back.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/Rand.h"
#include "Runtime/Managers/TagManager.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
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
    // Invokes a parameterless method of the Values fixture. An exception is caught here rather
    // than logged, and fails the test under the method's name; the expectation is not fatal, so
    // the caller still compares the returned text.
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
    // Has to exist before the run, because it holds just the entries written during its lifetime.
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

// The script clock as text, and the time manager's values printed the same
// way.
std::string ManagerClock(const TimeManager& time)
{
    char text[256];
    // Nine significant digits tell any two different floats apart, so equal texts mean equal
    // values. The casts bring the manager's times to the float precision that Reprinted parses to.
    std::snprintf(text, sizeof(text), "%.9g %.9g %.9g %.9g %.9g %.9g", (float)time.GetCurTime(), time.GetDeltaTime(),
                  time.GetFixedDeltaTime(), time.GetTimeScale(), (float)time.GetUnscaledTime(),
                  (float)time.GetUnscaledDeltaTime());
    return text;
}

// Brings the script's number format to the one ManagerClock prints. A script's "0.02", for
// example, is parsed to the nearest float and comes out as 0.0199999996, just as the native value
// does.
std::string Reprinted(const std::string& clock)
{
    float values[6] = {};
    // With fewer than six numbers the result is a text that cannot equal a printed clock and that
    // shows what the script returned.
    if (std::sscanf(clock.c_str(), "%g %g %g %g %g %g", &values[0], &values[1], &values[2], &values[3], &values[4],
                    &values[5]) != 6)
        return "unreadable: " + clock;
    char text[256];
    std::snprintf(text, sizeof(text), "%.9g %.9g %.9g %.9g %.9g %.9g", values[0], values[1], values[2], values[3],
                  values[4], values[5]);
    return text;
}

TEST_F(MonoScriptingValueTypes, TimeReadsTheActiveClockOfTheFrameOrTheFixedStep)
{
    Frame();
    Frame();
    EXPECT_EQ(Reprinted(Run("Clock")), ManagerClock(*m_Time));

    // Moves the clock on far enough for at least one fixed step to be due, which the count after
    // the loop confirms; without a step the checks inside the loop would not run at all.
    m_Clock.Advance(0.05);
    m_Time->Update();
    int steps = 0;
    while (m_Time->StepFixedTime())
    {
        ++steps;
        std::string clock = Reprinted(Run("Clock"));
        EXPECT_EQ(clock, ManagerClock(*m_Time));
        // During a fixed step the ordinary delta time has to read as the fixed one.
        EXPECT_EQ(m_Time->GetDeltaTime(), m_Time->GetFixedDeltaTime());
    }
    EXPECT_GT(steps, 0);
    // Once no step is left, scripts have to read the frame's clock again.
    EXPECT_EQ(Reprinted(Run("Clock")), ManagerClock(*m_Time));
}

// The expected draws come from a separate run of the generator's recurrence
// with the same seed, so a change of shifts or of the range mapping shows.
TEST_F(MonoScriptingValueTypes, RandomDrawsFromTheEnginesOneGenerator)
{
    // The whole generator is copied and later put back, so that the fixed seed does not change the
    // draws of tests that run afterwards.
    Rand saved = GetGlobalRandom();
    GetGlobalRandom().SetSeed(12345);
    // The draws share one sequence, so an added, dropped or reordered draw in the fixture changes
    // the values after it.
    EXPECT_EQ(Run("RandomDraws"), "716 756 199 970 5 1 -524916607 0.1960175");
    GetGlobalRandom() = saved;
}

TEST_F(MonoScriptingValueTypes, HarmonicsBoneWeightsAndLayerMasksCompareAndIndex)
{
    EXPECT_EQ(Run("Harmonics"), "");
}

// The script's light, twice its intensity on every channel, against the
// engine's sum over the basis.
TEST_F(MonoScriptingValueTypes, DirectionalLightsAddTheEnginesProjection)
{
    SphericalHarmonicsL2 expected;
    expected.SetZero();
    // The direction has unit length: 0.36 + 0.64 = 1.
    expected.AddDirectionalLight(Vector3f(0.6f, 0.8f, 0.0f), ColorRGBAf(1.5f, 0.75f, 0.375f, 1.5f));
    std::string text;
    for (int i = 0; i < SphericalHarmonicsL2::kTotalCoefficientCount; ++i)
    {
        char number[32];
        std::snprintf(number, sizeof(number), "%.9g", expected.GetPtr()[i]);
        text += (i == 0 ? "" : " ") + std::string(number);
    }
    std::string actual = Run("DirectionalLight");
    float values[SphericalHarmonicsL2::kTotalCoefficientCount] = {};
    const char* cursor = actual.c_str();
    std::string reprinted;
    for (int i = 0; i < SphericalHarmonicsL2::kTotalCoefficientCount; ++i)
    {
        char* end = nullptr;
        // Each call skips the blank and leaves the cursor behind the number it read. If the text
        // ends early, strtof returns 0 and the cursor stays, so the remaining values print as 0.
        values[i] = std::strtof(cursor, &end);
        cursor = end;
        char number[32];
        std::snprintf(number, sizeof(number), "%.9g", values[i]);
        reprinted += (i == 0 ? "" : " ") + std::string(number);
    }
    // The script's raw text is added to the message because the compared one has been reprinted.
    EXPECT_EQ(reprinted, text) << actual;
}

TEST_F(MonoScriptingValueTypes, LayerMasksLookNamesUpInTheTagManager)
{
    // Kept so that the slot can be given back before the temporary manager is destroyed; the slot
    // then does not point at a dead object.
    Object* previous = GetManagerFromTable(kTagManagerSlot);
    TagManager* tags = MakeLiveObject<TagManager>();
    tags->RegisterDefaultTagsAndLayers();
    tags->RegisterLayer(8, "Ground");
    SetManagerSlot(kTagManagerSlot, tags);
    LogEntryRecorder log;
    // 257 is 1 + 256, the bits of layers 0 and 8; layer 8 is the one registered as Ground above.
    EXPECT_EQ(Run("Layers"), "257 0 [] [] -1 -1");
    size_t reports = 0;
    for (const LogEntryRecorder::Entry& entry : log.Entries())
        reports += entry.text.find("Layer index out of bounds") != std::string::npos ? 1 : 0;
    // Exactly two entries must report an index out of bounds, so a missing report fails as much as
    // an extra one.
    EXPECT_EQ(reports, 2u) << log.Describe();
    SetManagerSlot(kTagManagerSlot, previous);
    DestroySingleObject(tags);
}

TEST_F(MonoScriptingValueTypes, ValueArithmeticAllocatesNothing)
{
    // Invoked directly because Run passes no arguments and looks in the Values class.
    ScriptingInvocation invocation(FixtureMethod("ValueLoops", "Allocations"));
    invocation.arguments.AddInt(1000000);
    ScriptingException* exception = nullptr;
    EXPECT_EQ(ScriptingStringToUTF8(invocation.Invoke(&exception)), "0 0");
    EXPECT_EQ(exception, nullptr);
}
}  // namespace
