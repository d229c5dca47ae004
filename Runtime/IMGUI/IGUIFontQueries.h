#pragma once

class Font;
class Object;

// What the immediate-mode GUI asks of fonts: a font's line height, its own
// size, the font object to lay text out in and its glyph texture. Fonts sit above the GUI (text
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
    // The object as the font the text module lays text out in; null when
    // it is no font.
    virtual Font* AsFont(Object* object)
    {
        (void)object;
        return nullptr;
    }
    // The instance id of the texture the font's glyphs live in: its own
    // texture, else its material's main texture; 0 when it has neither.
    virtual int GetFontTextureID(int fontInstanceID)
    {
        (void)fontInstanceID;
        return 0;
    }

protected:
    ~IGUIFontQueries() = default;
};
