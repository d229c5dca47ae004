#include "Runtime/Math/ColorSpace.h"

class PlayerSettings;

namespace
{
// The player settings are found through slot 0 of the manager table, and their
// colour-space field and the device's linear-rendering flag arrive with the
// player and graphics layers. Until then these seams answer for them: no
// settings, gamma, no linear support.
const PlayerSettings* FindPlayerSettings()
{
    return nullptr;
}

ColorSpace ReadActiveColorSpaceSetting(const PlayerSettings&)
{
    return kGammaColorSpace;
}

bool DeviceSupportsLinearRendering()
{
    return false;
}
}  // namespace

ColorSpace GetActiveColorSpace()
{
    const PlayerSettings* settings = FindPlayerSettings();
    if (settings == nullptr)
        return kUninitializedColorSpace;
    if (!DeviceSupportsLinearRendering())
        return kGammaColorSpace;
    return ReadActiveColorSpaceSetting(*settings);
}
