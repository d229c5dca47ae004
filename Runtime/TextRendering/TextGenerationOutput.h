#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Containers/stl_allocator.h"
#include "Runtime/TextRendering/TextMeshLayout.h"

struct UICharInfo
{
    Vector2f cursorPos;
    float charWidth;
};

struct UILineInfo
{
    int32_t startCharIdx;
    int32_t height;
};

struct TextGenerationParameters
{
    Font* font = nullptr;
    ColorRGBA32 color{255, 255, 255, 255};
    int32_t fontSize = 0;
    int32_t fontStyle = 0;
    bool richText = false;
    bool bestFit = false;
    float lineSpacing = 1.0f;
    int32_t minSize = 10;
    int32_t maxSize = 40;
    // 0 truncate, 1 overflow.
    int32_t verticalOverflow = 0;
    // 0 wrap, 1 overflow.
    int32_t horizontalOverflow = 0;
    bool updateBounds = false;
    int32_t anchor = 0;
    Vector2f extents{0.0f, 0.0f};
    Vector2f pivot{0.5f, 0.5f};
    bool generateOutOfBounds = false;
};

// What script-level text generation reads back: vertices, characters and
// lines of the last populate, relative to the pivot of the area with y up.
class TextGenerationOutput
{
public:
    // Valid unless there is no font.
    bool Populate(const std::string& utf8Text, const TextGenerationParameters& parameters);

    UIVertices vertices;
    std::vector<UICharInfo, stl_allocator<UICharInfo, kMemFont>> characters;
    std::vector<UILineInfo, stl_allocator<UILineInfo, kMemFont>> lines;
    bool valid = false;
    float extentsWidth = 0.0f, extentsHeight = 0.0f;
    int32_t vertexCount = 0;
    int32_t fontSizeUsedForBestFit = 0;
};

Vector2f GetAnchorOffset(float width, float height, int32_t anchor, const Vector2f& pivot, bool pixelCorrect,
                         float freeHeight);
