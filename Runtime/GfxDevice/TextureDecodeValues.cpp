#include "Runtime/GfxDevice/TextureDecodeValues.h"

#include <cmath>

Vector4f GetTextureDecodeValues(int usageMode, int colorSpace, float multiplier)
{
    // Usage modes 2 and 3 hold encoded HDR colours; their range is the
    // multiplier, kept in gamma or linear terms as the colour space asks.
    if (usageMode == 2 || usageMode == 3)
    {
        float range = colorSpace == 1 ? std::pow(multiplier, 2.2f) : multiplier;
        return Vector4f(range, colorSpace == 1 ? 2.2f : 1.0f, 0.0f, 0.0f);
    }
    return Vector4f(multiplier, 1.0f, 0.0f, 0.0f);
}
