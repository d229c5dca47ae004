#include "Runtime/Player/DownloadTimeEstimate.h"

#include "Runtime/System/TimeSinceStartup.h"

double EstimateDownloadTimeLeft(int32_t receivedBytes, int32_t expectedTotalBytes, double startTime)
{
    return EstimateDownloadTimeLeftAt(receivedBytes, expectedTotalBytes, startTime, GetTimeSinceStartup());
}

double EstimateDownloadTimeLeftAt(int32_t receivedBytes, int32_t expectedTotalBytes, double startTime, double now)
{
    // A download that just started has no meaningful rate yet.
    double elapsed = now - startTime;
    if (elapsed < 0.1)
        elapsed = 0.1;
    double rate = (double)receivedBytes / elapsed;
    double left = (double)expectedTotalBytes - (double)receivedBytes;
    // Nothing left is no time left, also before any byte arrived (not 0 / 0).
    if (left <= 0)
        return 0;
    // Nothing received yet gives an infinite estimate, which callers show as unknown.
    return left / rate;
}
