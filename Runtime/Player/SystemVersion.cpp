/*
 * Answers whether one version text has reached another through a single ordering function; an
 * override, while set, stands in for the device's own version.
 */
#include "Runtime/Player/SystemVersion.h"

#include <cctype>
#include <string>

#include "Platform/Device/DeviceInfo.h"

namespace
{
std::string g_Override;
bool g_HasOverride = false;

// Texts compared with runs of digits taken as numbers, the rest character
// by character: negative when a orders before b.
int CompareNumerically(const char* a, const char* b)
{
    while (*a != '\0' && *b != '\0')
    {
        if (isdigit((unsigned char)*a) && isdigit((unsigned char)*b))
        {
            // Leading zeros are skipped but the last digit is kept, so "007" equals "7" and "0" is
            // still a number.
            while (*a == '0' && isdigit((unsigned char)a[1]))
                ++a;
            while (*b == '0' && isdigit((unsigned char)b[1]))
                ++b;
            const char* endA = a;
            const char* endB = b;
            while (isdigit((unsigned char)*endA))
                ++endA;
            while (isdigit((unsigned char)*endB))
                ++endB;
            // With the zeros gone, the longer run is the larger number: "10" beats "4". Nothing is
            // converted to an integer, so long runs cannot overflow.
            if (endA - a != endB - b)
                return (endA - a) < (endB - b) ? -1 : 1;
            for (; a != endA; ++a, ++b)
                if (*a != *b)
                    return *a < *b ? -1 : 1;
            continue;
        }
        if (*a != *b)
            return (unsigned char)*a < (unsigned char)*b ? -1 : 1;
        ++a;
        ++b;
    }
    if (*a == *b)
        return 0;
    // The text that ends first orders first, so "10" comes before "10.0" and does not count as at
    // least "10.0".
    return *a == '\0' ? -1 : 1;
}
}  // namespace

bool SystemVersionAtLeast(const char* deviceVersion, const char* version)
{
    return CompareNumerically(deviceVersion != nullptr ? deviceVersion : "", version != nullptr ? version : "") >= 0;
}

bool IsSystemVersionAtLeast(const char* version)
{
    return SystemVersionAtLeast(g_HasOverride ? g_Override.c_str() : VantuSystemVersion(), version);
}

void SetSystemVersionOverride(const char* version)
{
    g_HasOverride = version != nullptr;
    g_Override = version != nullptr ? version : "";
}
