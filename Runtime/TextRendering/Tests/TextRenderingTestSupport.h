#pragma once

// Fonts for the text-rendering tests, fuzz target and benchmarks: made the
// way the engine makes them and written by the engine's own transfer code.
#include <string>
#include <vector>

#include "Runtime/TextRendering/Font.h"

// The folder of the DejaVu fonts the tests use.
extern const char* const kTextRenderingTestFontFolder;

// The bytes of a font file (empty when it cannot be read).
std::vector<char> ReadTextRenderingTestFile(const std::string& path);

// A new live font, destroyed by DestroyTestFont.
Font* MakeTestFont();
void DestroyTestFont(Font* font);

// A dynamic font embedding the DejaVu file, of the size given.
Font* MakeDynamicTestFont(const char* fileName, int fontSize);

// The stored bytes of a font and a font read back from them.
std::vector<uint8_t> WriteTestFont(Font& font);
Font* ReadTestFont(const std::vector<uint8_t>& bytes);

// A static font of printable ASCII for the layout tests: letters advance
// letterWidth ('W' wideWidth, the space spaceWidth); each glyph's box starts
// inset right of and below the pen, is inset narrower on both sides and
// boxHeight high; its texture column is the code over 128.
struct StaticTestFontMetrics
{
    int fontSize = 10;
    float lineSpacing = 12.0f;
    float ascent = 8.0f;
    float pixelScale = 1.0f;
    float letterWidth = 6.0f;
    float wideWidth = 6.0f;
    float spaceWidth = 3.0f;
    float inset = 0.0f;
    float boxHeight = 8.0f;
};
void FillStaticTestFont(Font& font, const StaticTestFontMetrics& metrics);
