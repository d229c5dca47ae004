#pragma once

#include <cstdint>

// Seconds left until a download completes, from the rate so far: the web
// request reports it with every block of data it receives. startTime is on
// the clock of GetTimeSinceStartup.
double EstimateDownloadTimeLeft(int32_t receivedBytes, int32_t expectedTotalBytes, double startTime);
// The same at a given time of that clock.
double EstimateDownloadTimeLeftAt(int32_t receivedBytes, int32_t expectedTotalBytes, double startTime, double now);
