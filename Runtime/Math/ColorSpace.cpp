/*
 * Reads the active colour space from the player settings, or reports uninitialised without them.
 */
#include "Runtime/Math/ColorSpace.h"

#include "Runtime/Player/PlayerSettings.h"

ColorSpace GetActiveColorSpace()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return kUninitializedColorSpace;
    return (ColorSpace)settings->GetValidatedColorSpace();
}
