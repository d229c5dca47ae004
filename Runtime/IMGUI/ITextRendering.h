#pragma once

#include <cstdint>

class Font;

namespace TextRendering
{
// What the code below text rendering asks of it, published in the module
// interface registry by the text module at start (null before and after).
// The text-mesh queries of the GUI styles join it with the layout code.
class ITextRendering
{
public:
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
