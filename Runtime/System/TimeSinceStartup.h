#pragma once

// Seconds on the monotonic clock since the first call, which fixes the origin.
double GetTimeSinceStartup();
