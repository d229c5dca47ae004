#pragma once

// What the immediate-mode GUI asks of fonts: the default font, a font's
// line height and the size of a string in it. Fonts sit above the GUI (text
// rendering uses it), so the text-rendering area implements this and
// registers it in the module interface registry while its classes are set
// up; the text itself is drawn through ITextRendering. Each operation joins
// it with the GUI code that calls it.
class IGUIFontQueries
{
protected:
    ~IGUIFontQueries() = default;
};
