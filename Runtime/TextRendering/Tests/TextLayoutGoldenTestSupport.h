#pragma once

// Layouts of DejaVu Sans kept as golden texts: the cases, the font they use
// and the text form of a layout. The goldens under Tests/Data/Layouts are
// written by tools/TextLayoutGoldens from these same definitions.
#include <string>
#include <vector>

#include "Runtime/TextRendering/TextGenerationOutput.h"

struct TextLayoutGoldenCase
{
    std::string name;
    std::u16string text;
    TextGenerationParameters parameters;
};

// The cases, each with the font to lay out with set in its parameters.
std::vector<TextLayoutGoldenCase> MakeTextLayoutGoldenCases(Font* font);
// DejaVu Sans at size 16 with its faces loaded and a texture to pack into;
// a graphics device must be set.
Font* MakeTextLayoutGoldenFont();
// Counts, then every vertex, character and line, numbers to 1/1000.
std::string DescribeTextLayout(const TextGenerationOutput& output);
// Lays the case out and describes it.
std::string LayOutGoldenCase(const TextLayoutGoldenCase& golden);
// The folder of the committed goldens.
std::string TextLayoutGoldenFolder();
