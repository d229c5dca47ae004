#pragma once

// The tree wind's frame step, as the player loop reaches it: the terrain
// module publishes it while its wind manager exists, and the loop's
// vegetation slot runs it once per frame just before the scripts' Update.
class IVegetationWind
{
public:
    virtual ~IVegetationWind() {}
    virtual void UpdateVegetationWind() = 0;
};
