#pragma once

enum ColorSpace
{
    kUninitializedColorSpace = -1,
    kGammaColorSpace = 0,
    kLinearColorSpace = 1,
};

// The colour space the player renders in: the player settings' choice when the
// device can render in linear space, gamma when it cannot, and uninitialised
// while there are no player settings yet.
ColorSpace GetActiveColorSpace();
