#include "Runtime/Utilities/RuntimePlatform.h"

int32_t GetRuntimePlatform()
{
    // The content and the scripts were built for the phone player, and they
    // branch on this value; the host system does not change it.
    return 8;
}
