#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Containers/stl_allocator.h"
#include "Runtime/Math/ColorRGBA.h"

// The format of the text at the layout's cursor.
struct TextFormat
{
    int32_t style;
    ColorRGBA32 color;
    int32_t size;
    int32_t material;
    float quadX, quadY, quadWidth, quadHeight;
};

enum TextFormatFlags
{
    kFormatBold = 1,
    kFormatItalic = 2,
    kFormatColor = 4,
    kFormatSize = 8,
    kFormatMaterial = 16,
    kFormatQuad = 32,
    kFormatClosing = 0x8000,
};

// One tag of a rich text: where it starts, how many characters it takes and
// what it changes.
struct TextFormatChange
{
    int32_t start = 0;
    int32_t length = 0;
    TextFormat format{0, ColorRGBA32(255, 255, 255, 255), 0, 0, 0.0f, 0.0f, 1.0f, 1.0f};
    int32_t flags = 0;
};

typedef std::vector<TextFormatChange, stl_allocator<TextFormatChange, kMemFont>> TextFormatChanges;

// The formats in force at a point of a text: the bottom entry is the text's
// own format, each open tag adds one.
class TextFormatStack
{
public:
    explicit TextFormatStack(const TextFormat& bottom) { m_Formats.push_back(bottom); }
    const TextFormat& Top() const { return m_Formats.back(); }
    // A closing record pops (never the bottom entry); an opening one pushes a
    // copy of the top changed as its flags say.
    void Apply(const TextFormatChange& change);

private:
    std::vector<TextFormat, stl_allocator<TextFormat, kMemFont>> m_Formats;
};

// Fills changes with the tags of the text, sizes multiplied by scale; an
// empty list when the tags do not nest (the text is then shown literally).
void ParseRichText(const uint16_t* text, int32_t length, TextFormatChanges& changes, float scale);
ColorRGBA32 ParseTagColor(const char* value, int32_t length);
bool ValidateTagNesting(const TextFormatChanges& changes);
