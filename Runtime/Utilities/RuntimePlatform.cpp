#include "Runtime/Utilities/RuntimePlatform.h"

namespace
{
int32_t s_PlatformOverride = -1;
}

int32_t GetRuntimePlatform()
{
    // The content and the scripts were built for the phone player, and they
    // branch on this value; the host system does not change it.
    if (s_PlatformOverride >= 0)
        return s_PlatformOverride;
    return 8;
}

void SetRuntimePlatformOverrideForTests(int32_t platform)
{
    s_PlatformOverride = platform;
}
