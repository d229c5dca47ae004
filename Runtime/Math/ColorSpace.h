/*
 * Names the colour spaces, with -1 for none known yet.
 */
#pragma once

enum ColorSpace
{
    kUninitializedColorSpace = -1,
    kGammaColorSpace = 0,
    kLinearColorSpace = 1,
};
