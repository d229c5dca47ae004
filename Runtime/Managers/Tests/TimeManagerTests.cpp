/*
 * Drives a TimeManager with a hand-moved clock and checks the frame clock, the fixed clock and the
 * loaded settings. Frame moves the clock and then calls Update, so each test states exactly how
 * much real time a frame sees. Two start-up frames do not measure real time, so tests of ordinary
 * frames call StartUp first.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Managers/TimeManager.h"

namespace
{
class ManagersTimeManager : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    void SetUp() override { m_Time = MakeLiveObject<TimeManager>(); }
    void TearDown() override { DestroySingleObject(m_Time); }

    void Frame(double seconds)
    {
        m_Clock.Advance(seconds);
        m_Time->Update();
    }
    // Past the first frame (no advance) and the second (a fixed 0.02 s).
    void StartUp()
    {
        Frame(0);
        Frame(0.5);
    }

    // Built with the fixture, before SetUp creates the manager, so the manager's constructor
    // already takes its zero point from the manual clock.
    ManualRealClock m_Clock;
    TimeManager* m_Time = nullptr;
};

TEST_F(ManagersTimeManager, TheFirstFramesAfterAResetDoNotFollowTheRealClock)
{
    // The first Update returns before it advances the frame clock: the time stays 0 and the delta
    // is still the 0.02 set by the reset, while the unscaled time already shows 0.7.
    Frame(0.7);
    EXPECT_EQ(m_Time->GetFrameCount(), 1);
    EXPECT_EQ(m_Time->GetCurTime(), 0.0);
    EXPECT_EQ(m_Time->GetDeltaTime(), 0.02f);
    EXPECT_NEAR(m_Time->GetUnscaledTime(), 0.7, 1e-9);

    Frame(0.5);
    EXPECT_EQ(m_Time->GetFrameCount(), 2);
    EXPECT_EQ(m_Time->GetCurTime(), (double)0.02f);
    EXPECT_NEAR(m_Time->GetUnscaledDeltaTime(), 0.5, 1e-9);
    EXPECT_NEAR(m_Time->GetRealtimeSinceStartup(), 1.2, 1e-9);
}

TEST_F(ManagersTimeManager, AFrameAdvancesByTheScaledRealTimeWithinItsLimits)
{
    struct Case
    {
        const char* name;
        float timeScale;
        double frameSeconds;
        float advance;
        float inverseDelta;
    };
    // The limit applies to the real time before scaling, so 2 s at half speed gives 0.3333 * 0.5 =
    // 0.1667 and an inverse of 6. In the last two cases the delta is not above the 0.00001
    // minimum, so the inverse is 1 instead of a division by a tiny number or zero.
    const Case cases[] = {
        {"2 s frame, default maximum step", 1.0f, 2.0, 0.33333334f, 3.0f},
        {"2 s frame at half speed", 0.5f, 2.0, 0.16666667f, 6.0f},
        {"16 ms frame", 1.0f, 0.016, 0.016f, 1.0f / 0.016f},
        {"stopped time", 0.0f, 0.016, 0.0f, 1.0f},
        {"a frame too short to measure", 1.0f, 0.0, 0.00001f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new manager for each case takes the clock's current reading as its zero, so no time
        // carries over from the case before.
        TearDown();
        SetUp();
        LoadTimeSettings(*m_Time, 0.02f, 1.0f / 3.0f, c.timeScale);
        StartUp();
        double before = m_Time->GetCurTime();
        Frame(c.frameSeconds);
        EXPECT_FLOAT_EQ((float)(m_Time->GetCurTime() - before), c.advance);
        EXPECT_FLOAT_EQ(m_Time->GetDeltaTime(), c.advance);
        EXPECT_FLOAT_EQ(m_Time->GetInvDeltaTime(), c.inverseDelta);
    }
}

TEST_F(ManagersTimeManager, UnscaledFramesFollowTheRealClockExactly)
{
    StartUp();
    // The offset between frame time and clock must stay the same to the last bit, which summing
    // ten rounded deltas would not ensure.
    double start = m_Time->GetCurTime() - m_Clock.Now();
    for (int i = 0; i < 10; ++i)
        Frame(0.016);
    EXPECT_EQ(m_Time->GetCurTime(), m_Clock.Now() + start);
}

TEST_F(ManagersTimeManager, APauseOrALevelLoadRestartsTheClockGently)
{
    StartUp();
    double before = m_Time->GetCurTime();
    m_Time->NotifyPauseChanged();
    Frame(30.0);
    EXPECT_FLOAT_EQ((float)(m_Time->GetCurTime() - before), 0.02f);

    // Two flags are set here: the first 5 s frame adds nothing, the second adds 0.02, and the
    // third is measured again, giving 0.02 + 0.1 = 0.12.
    m_Time->DidFinishLoadingLevel();
    before = m_Time->GetCurTime();
    Frame(5.0);
    EXPECT_EQ(m_Time->GetCurTime(), before);
    EXPECT_EQ(m_Time->GetTimeSinceLevelLoad(), 0.0);
    Frame(5.0);
    EXPECT_FLOAT_EQ((float)m_Time->GetTimeSinceLevelLoad(), 0.02f);
    Frame(0.1);
    EXPECT_FLOAT_EQ((float)m_Time->GetTimeSinceLevelLoad(), 0.12f);
}

TEST_F(ManagersTimeManager, FixedStepsCatchUpWithTheFrameClock)
{
    Frame(0);
    Frame(0.5);  // frame time 0.02
    // The first step after a reset does not advance the fixed clock.
    EXPECT_TRUE(m_Time->StepFixedTime());
    EXPECT_EQ(m_Time->GetCurTime(), 0.0);
    EXPECT_TRUE(m_Time->StepFixedTime());
    // Another step would reach 0.04, past the frame time of 0.02.
    EXPECT_FALSE(m_Time->StepFixedTime());

    // Steps to 0.04 and 0.06 fit within 0.07, but 0.08 does not. The remaining 0.01 stays as the
    // gap between the two clocks and counts towards a later frame.
    Frame(0.05);  // frame time 0.07
    const double fixedTimes[] = {(double)0.02f + 0.02f, (double)0.02f + 0.02f + 0.02f};
    for (double expected : fixedTimes)
    {
        ASSERT_TRUE(m_Time->StepFixedTime());
        EXPECT_TRUE(m_Time->IsUsingFixedTimeStep());
        EXPECT_FLOAT_EQ((float)m_Time->GetCurTime(), (float)expected);
        EXPECT_EQ(m_Time->GetDeltaTime(), 0.02f);
    }
    EXPECT_FALSE(m_Time->StepFixedTime());
    EXPECT_FALSE(m_Time->IsUsingFixedTimeStep());
    EXPECT_FLOAT_EQ((float)m_Time->GetCurTime(), 0.07f);
}

TEST_F(ManagersTimeManager, LoadedSettingsAreMadeConsistent)
{
    struct Case
    {
        float fixed, maximum;
        float expectedFixed, expectedMaximum;
    };
    // The maximum is compared with the fixed step after clamping: 50 becomes 10, which then raises
    // the maximum from 1 to 10.
    const Case cases[] = {
        {0.0f, 0.33333334f, 0.0001f, 0.33333334f},
        {0.02f, 0.01f, 0.02f, 0.02f},
        {50.0f, 1.0f, 10.0f, 10.0f},
    };
    for (const Case& c : cases)
    {
        LoadTimeSettings(*m_Time, c.fixed, c.maximum, 1.0f);
        EXPECT_EQ(m_Time->GetFixedDeltaTime(), c.expectedFixed);
        EXPECT_EQ(m_Time->GetMaximumDeltaTime(), c.expectedMaximum);
    }
    // The stored form: the three settings as floats, in order.
    LoadTimeSettings(*m_Time, 0.025f, 0.5f, 2.0f);
    std::vector<uint8_t> bytes = WriteObjectBytes(*m_Time);
    // Three floats of 4 bytes, with nothing from the base classes before them.
    ASSERT_EQ(bytes.size(), 12u);
    float stored[3];
    std::memcpy(stored, bytes.data(), sizeof(stored));
    EXPECT_EQ(stored[0], 0.025f);
    EXPECT_EQ(stored[1], 0.5f);
    EXPECT_EQ(stored[2], 2.0f);
}
}  // namespace
