#pragma once

#include <cstdint>

#include "Runtime/GameObjects/RectTransform.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Math/Vector2.h"

class Font;
class Mesh;
class TextMeshGenerator;

namespace TextRendering
{
// What the code below text rendering asks of it, published in the module
// interface registry by the text module at start (null before and after).
class ITextRendering
{
public:
    // The cached laid-out text for exactly these values (a null font is the
    // built-in one), built on a miss; null when no font can be found.
    virtual TextMeshGenerator* GetTextMeshGenerator(const uint16_t* text, int32_t length, Font* font, int32_t anchor,
                                                    int32_t alignment, bool richText, bool pixelCorrect,
                                                    ColorRGBA32 color, int32_t fontSize, float wrapWidth, float tabSize,
                                                    float lineSpacing, int32_t style) = 0;
    // The laid-out text's hidden mesh, its vertices with y downwards from the
    // anchor point; null for a text that gave none.
    virtual Mesh* GetTextMesh(TextMeshGenerator& generator) = 0;
    // The width and height of the laid-out text.
    virtual Vector2f GetTextSize(TextMeshGenerator& generator) = 0;
    // The cursor before a character, placed in the rectangle.
    virtual Vector2f GetCursorPosition(TextMeshGenerator& generator, const Rectf& rect, int32_t index) = 0;
    // The character index nearest to the point.
    virtual int32_t GetCursorIndex(TextMeshGenerator& generator, const Rectf& rect, const Vector2f& point) = 0;
    // Drops every cached laid-out text.
    virtual void FlushTextMeshGenerators() = 0;
    // The index of the first character at which the summed advances exceed
    // the width; the count when they never do; -1 at a character without an
    // advance.
    virtual int32_t GetCharacterIndexForWidth(Font* font, const uint16_t* characters, int32_t count, int32_t size,
                                              int32_t style, float width) = 0;

protected:
    ~ITextRendering() = default;
};
}  // namespace TextRendering
