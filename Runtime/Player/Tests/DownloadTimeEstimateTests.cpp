#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Player/DownloadTimeEstimate.h"
#include "Runtime/System/TimeSinceStartup.h"

TEST(PlayerDownloadTimeEstimate, FromTheRateSoFar)
{
    struct Case
    {
        int32_t received;
        int32_t expected;
        double elapsed;
        double left;
    };
    const Case cases[] = {
        {500, 1000, 2.0, 2.0},
        {1500, 1000, 2.0, 0.0},
        {1000, 1000, 0.0, 0.0},
        // Shorter than 0.1 s counts as 0.1 s, and so does a start in the future.
        {100, 300, 0.05, 0.2},
        {100, 300, -5.0, 0.2},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(EstimateDownloadTimeLeftAt(c.received, c.expected, 10.0, 10.0 + c.elapsed), c.left)
            << c.received << " of " << c.expected << " after " << c.elapsed;

    EXPECT_EQ(EstimateDownloadTimeLeftAt(0, 1000, 10.0, 12.0), INFINITY);
    // Nothing expected and nothing received: nothing left, not 0 / 0.
    EXPECT_EQ(EstimateDownloadTimeLeftAt(0, 0, 10.0, 12.0), 0.0);
    double now = GetTimeSinceStartup();
    EXPECT_NEAR(EstimateDownloadTimeLeft(500, 1000, now - 1000.0), 1000.0, 1.0);
}
