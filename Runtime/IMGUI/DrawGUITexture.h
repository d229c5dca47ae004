#pragma once

#include "Runtime/GameObjects/RectTransform.h"
#include "Runtime/Math/ColorRGBA.h"

namespace Vantu
{
class Material;
}
class Texture;

// Draws the source rectangle (texture coordinates, 0 to 1 upwards) of a
// texture over a screen rectangle in GUI pixels (origin at the top left of
// the window, y downwards), tinted by the colour. Any border not 0 keeps that
// many texels at its edge unscaled: the corners stay their size and the
// edges stretch one way only. Without a material the built-in copy material
// draws it; a null texture is an error and draws nothing.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int leftBorder, int rightBorder,
                    int topBorder, int bottomBorder, const ColorRGBA32& color, Vantu::Material* material);
