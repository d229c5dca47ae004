#include "Runtime/Math/Half.h"

#include "Runtime/Startup/InitCleanupRegistry.h"

HalfFloatTables gHalfFloatTables;

void BuildHalfFloatTables()
{
    for (int e = 0; e < 256; ++e)
    {
        int i = e - 127;
        uint16_t base;
        uint8_t shift;
        if (i < -24)
        {
            // Too small even for a half denormal.
            base = 0;
            shift = 24;
        }
        else if (i < -14)
        {
            // Half denormals: the implicit one becomes an explicit mantissa bit.
            base = (uint16_t)(0x0400 >> (-i - 14));
            shift = (uint8_t)(-i - 1);
        }
        else if (i <= 15)
        {
            base = (uint16_t)((i + 15) << 10);
            shift = 13;
        }
        else if (i < 128)
        {
            // Overflow to infinity.
            base = 0x7C00;
            shift = 24;
        }
        else
        {
            // Infinity and NaN keep the top of the mantissa.
            base = 0x7C00;
            shift = 13;
        }
        gHalfFloatTables.base[e] = base;
        gHalfFloatTables.shift[e] = shift;
    }
    gHalfFloatTables.built = true;
}

namespace
{
RegisterRuntimeInitializeAndCleanup s_HalfFloatTablesRegistration(BuildHalfFloatTables, nullptr);
}
