#pragma once

#include <string>

#include "Runtime/Math/Vector2.h"

// What the immediate-mode GUI asks of fonts: the default font, a font's
// line height and the size of a string in it. Fonts sit above the GUI (text
// rendering uses it), so the text-rendering area implements this and
// registers it in the module interface registry while its classes are set
// up; the text itself is drawn through ITextRendering. Each operation joins
// it with the GUI code that calls it; until the text side answers one, it
// measures nothing (0).
class IGUIFontQueries
{
public:
    // The line height of the font of the instance id (0: the default font)
    // at its own size.
    virtual float GetLineHeight(int fontInstanceID)
    {
        (void)fontInstanceID;
        return 0.0f;
    }
    // The font's own size; 0 when it has none.
    virtual int GetFontSize(int fontInstanceID)
    {
        (void)fontInstanceID;
        return 0;
    }
    // The size of the UTF-8 text laid out in the font at the size (0: the
    // font's own) and style, wrapped at wrapWidth when it is above 0.
    virtual Vector2f CalcTextSize(const std::string& text, int fontInstanceID, int fontSize, int fontStyle,
                                  float wrapWidth, bool richText)
    {
        (void)text, (void)fontInstanceID, (void)fontSize, (void)fontStyle, (void)wrapWidth, (void)richText;
        return Vector2f(0.0f, 0.0f);
    }

protected:
    ~IGUIFontQueries() = default;
};
