#pragma once

#include <cstdint>

#include "Runtime/GameObjects/RectTransform.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Math/Vector4.h"

namespace Vantu
{
class Material;
}
class Texture;

// Pixel snapping of GUI drawing: halves go up, v + 0.5 truncated towards
// zero and one step further down below 0. Values past a billion pixels (and
// NaN, as 0) are held there: no screen reaches them and the int must hold.
inline int GUINearestPixel(float value)
{
    const float kLimit = 1073741824.0f;
    if (!(value > -kLimit))
        value = value != value ? 0.0f : -kLimit;
    else if (value > kLimit)
        value = kLimit;
    float shifted = value + 0.5f;
    if (shifted < 0.0f)
        shifted -= 0.99999994f;
    return (int)shifted;
}

// A vertex of the GUI texture drawing: position (z 0), colour, texture
// coordinate.
struct GUITextureVertex
{
    float x, y, z;
    ColorRGBA32 color;
    float u, v;
};

// The nine-slice mesh of 16 vertices, row by row, and 54 indices over the
// edges (x0, x1, y0, y1) already snapped. Rows run from firstY towards lastY;
// firstBorder is the border along the first row, lastBorder along the last.
void BuildGUINineSlice(float x0, float x1, float firstY, float lastY, const Rectf& source, float textureWidth,
                       float textureHeight, int left, int right, int firstBorder, int lastBorder, ColorRGBA32 color,
                       GUITextureVertex vertices[16], uint16_t indices[54]);

// The GUI texture material of the built-in GUI texture shader, made on first
// use; null when the shader cannot be had.
Vantu::Material* GetGUITextureMaterial();

// Draws the source rectangle (texture coordinates, 0 to 1 upwards) of a
// texture over a screen rectangle in GUI pixels (y downwards) with the
// device's current matrices, tinted by the colour. Any border not 0 makes
// nine slices whose edges keep that many texels unscaled; otherwise one quad.
// Without a material the GUI texture material draws it; a null texture is an
// error and draws nothing.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int leftBorder, int rightBorder,
                    int topBorder, int bottomBorder, const ColorRGBA32& color, Vantu::Material* material);
// The texel-size entry the GUI texture material gets for a texture: its
// texel size, which for a 2D texture of a side not a power of two that the
// device does not hold natively is scaled by image size over stored size
// (each shifted down by the mip limit when it has mips; a stored size below
// 1 leaves it), the data width as 0 and the data height.
Vector4f GUITextureTexelSizeEntry(const Texture& texture);
// Sets the material's "_MainTex" to the texture, then its texel-size entry.
void SetGUITextureOfMaterial(Vantu::Material& material, Texture& texture);
// The form the GUI styles use: the whole texture, no borders.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const ColorRGBA32& color, Vantu::Material* material);

// Writes the vertices and indices into the device's dynamic vertex buffer
// and draws them with every pass of the material; false when the buffer
// refused them.
bool DrawGUITextureVertices(const GUITextureVertex* vertices, int vertexCount, const uint16_t* indices, int indexCount,
                            Vantu::Material& material);
