/*
 * Checks the frame timer's pacing against a fake clock, and the opening, closing and refusal of a
 * headless display. FakeSleep records each wait and moves g_Now on by it, and FakeClock reads the
 * same value back, so the pacing test takes no real time. The first display test needs a machine
 * that can make a headless OpenGL ES 3 context.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Platform/Host/HostDisplay.h"

namespace
{
double g_Now = 0.0;
std::vector<double> g_Sleeps;

double FakeClock()
{
    return g_Now;
}

void FakeSleep(double seconds)
{
    g_Sleeps.push_back(seconds);
    g_Now += seconds;
}

TEST(HostFrameTimer, TicksAtSixtyDividedByTheInterval)
{
    struct Case
    {
        int interval;
        double period;
    };
    // Intervals below 1 count as 1, so 0 and -3 both give 1/60 s.
    for (const Case& c : {Case{1, 1.0 / 60}, {2, 2.0 / 60}, {0, 1.0 / 60}, {-3, 1.0 / 60}, {60, 1.0}})
    {
        Host::FrameTimer timer;
        timer.SetInterval(c.interval);
        EXPECT_DOUBLE_EQ(timer.GetPeriod(), c.period) << c.interval;
    }
}

TEST(HostFrameTimer, WaitsForEachTickAndDoesNotMakeUpMissedOnes)
{
    Host::FrameTimer timer;
    timer.SetClock(FakeClock, FakeSleep);
    timer.SetInterval(2);
    g_Now = 10.0;
    g_Sleeps.clear();
    timer.Start();
    EXPECT_EQ(timer.WaitForNextTick(), 1u);
    EXPECT_TRUE(g_Sleeps.empty()) << "the first tick is due at the start";
    EXPECT_EQ(timer.WaitForNextTick(), 2u);
    ASSERT_EQ(g_Sleeps.size(), 1u);
    EXPECT_NEAR(g_Sleeps[0], 2.0 / 60, 1e-9);
    // A long stall: the timer resumes from now instead of racing to catch up.
    g_Now += 1.0;
    // The stall spans about 30 periods of 1/30 s, yet the count goes from 2 to 3 without a sleep.
    // The next wait is a full period again.
    EXPECT_EQ(timer.WaitForNextTick(), 3u);
    EXPECT_EQ(g_Sleeps.size(), 1u);
    EXPECT_EQ(timer.WaitForNextTick(), 4u);
    ASSERT_EQ(g_Sleeps.size(), 2u);
    EXPECT_NEAR(g_Sleeps[1], 2.0 / 60, 1e-9);
}

TEST(HostDisplay, HeadlessOpensAPbufferContext)
{
    Host::HostDisplay display;
    Host::DisplayOptions options;
    options.headless = true;
    options.width = 8;
    options.height = 6;
    ASSERT_TRUE(display.Open(options)) << display.GetError();
    EXPECT_TRUE(display.IsHeadless());
    EXPECT_EQ(display.GetContextVersion(), 3);
    EXPECT_EQ(display.GetWidth(), 8);
    EXPECT_EQ(display.GetHeight(), 6);
    Host::HostEvent event;
    EXPECT_FALSE(display.PollEvent(event));
    display.Close();
    EXPECT_FALSE(display.IsOpen());

    options.allowES3 = false;
    // The same object opens again after Close. A driver may answer a request for ES 2 with a later
    // compatible version, hence the lower bound.
    ASSERT_TRUE(display.Open(options)) << display.GetError();
    EXPECT_GE(display.GetContextVersion(), 2);
}

TEST(HostDisplay, ASizeOfZeroIsRefused)
{
    Host::HostDisplay display;
    Host::DisplayOptions options;
    options.headless = true;
    options.width = 0;
    EXPECT_FALSE(display.Open(options));
    EXPECT_STREQ(display.GetError(), "the display size must be positive");
    // With a valid size the refusal must now come from the context versions.
    options.width = 4;
    options.allowES3 = options.allowES2 = false;
    EXPECT_FALSE(display.Open(options));
    EXPECT_STREQ(display.GetError(), "no OpenGL ES 3 or 2 context could be made");
}
}  // namespace
