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
