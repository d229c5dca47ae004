/*
 * Builds a GUI skin from a "skins" entry. MakeSkinAsset checks the fields, fills a palette from
 * the entry or the fallbacks in kPalette, and draws one texture for each row of kImages with
 * MakeFrameTexture. Only then does it create the skin behaviour, because MakeSkinBehaviour is
 * given a lookup from image file names to the instance IDs of those textures. Text colours, button
 * font size and field alignment are set last, on the styles that call leaves behind.
 */
#include "tools/DataFolderWriter/SkinContent.h"

#include <cstring>
#include <map>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Mono/ScriptAsset.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/Player/Tests/DefaultSkinTestWriter.h"
#include "tools/DataFolderWriter/ContentReading.h"

namespace ContentWriter
{
namespace
{
// The colours an entry may set, and what each is used for when it is not
// set: a dark fill under a light rim reads as a control over the bright
// sky of a level and over the menu's plain backdrop alike.
struct PaletteEntry
{
    // Serves both as the field name in the entry and as the key that kImages uses for the palette.
    const char* key;
    ColorRGBA32 fallback;
};
// MakeSkinAsset builds its list of accepted fields from this table, so a new row is at once a
// field that entries may set.
const PaletteEntry kPalette[] = {
    {"rim", {214, 184, 120, 255}},       // every frame's border
    {"focusRim", {250, 226, 150, 255}},  // the border of a focused field and window
    {"fill", {44, 38, 32, 235}},         // buttons, toggles and boxes at rest
    {"hover", {70, 60, 48, 240}},        // under the pointer
    {"active", {104, 86, 60, 250}},      // while pressed
    {"on", {58, 74, 96, 240}},           // a toggle or selected button that is on
    {"field", {22, 20, 18, 235}},        // text fields
    {"track", {30, 27, 24, 220}},        // slider and scroll bar tracks
    {"thumb", {150, 128, 92, 255}},      // their thumbs
};

// One image to generate: the name it is looked up by, its size in pixels, and the palette keys of
// its two colours.
struct ImageLook
{
    // The default skin's image of the same place: its styles' offsets were
    // laid out for these sizes.
    const char* fileName;
    int width, height;
    // Both must be keys of kPalette. The palette is a std::map read with [], which would add a new
    // entry for an unknown key instead of failing.
    const char* rim;
    const char* fill;
    // Draws the mark in the middle; set for the toggle images that are on.
    bool marked;
};
// The file names are matched exactly, spaces included. A name that is asked for in another
// spelling gets texture ID 0.
const ImageLook kImages[] = {
    {"GameSkin/box.png", 12, 12, "rim", "fill", false},
    {"GameSkin/button.png", 12, 12, "rim", "fill", false},
    {"GameSkin/button hover.png", 12, 12, "focusRim", "hover", false},
    {"GameSkin/button active.png", 12, 12, "focusRim", "active", false},
    {"GameSkin/button on.png", 12, 12, "rim", "on", false},
    {"GameSkin/button on hover.png", 12, 12, "focusRim", "on", false},
    {"GameSkin/toggle.png", 14, 14, "rim", "fill", false},
    {"GameSkin/toggle hover.png", 14, 14, "focusRim", "hover", false},
    {"GameSkin/toggle active.png", 14, 14, "focusRim", "active", false},
    {"GameSkin/toggle on.png", 14, 14, "rim", "fill", true},
    {"GameSkin/toggle on hover.png", 14, 14, "focusRim", "hover", true},
    {"GameSkin/toggle on active.png", 14, 14, "focusRim", "active", true},
    {"GameSkin/textfield.png", 8, 8, "rim", "field", false},
    {"GameSkin/textfield hover.png", 8, 8, "focusRim", "field", false},
    {"GameSkin/textfield on.png", 8, 8, "focusRim", "field", false},
    {"GameSkin/window.png", 32, 32, "rim", "fill", false},
    {"GameSkin/window on.png", 32, 32, "focusRim", "fill", false},
    {"GameSkin/horizontalslider.png", 12, 6, "rim", "track", false},
    {"GameSkin/verticalslider.png", 6, 12, "rim", "track", false},
    {"GameSkin/slider thumb.png", 10, 12, "rim", "thumb", false},
    {"GameSkin/slidert humb hover.png", 10, 12, "focusRim", "thumb", false},
    {"GameSkin/slider thumb active.png", 10, 12, "focusRim", "active", false},
    {"GameSkin/horizontal scrollbar.png", 20, 15, "rim", "track", false},
    {"GameSkin/horizontal scrollbar thumb.png", 14, 13, "rim", "thumb", false},
    {"GameSkin/vertical scrollbar.png", 15, 20, "rim", "track", false},
    {"GameSkin/vertical scrollbar thumb.png", 13, 14, "rim", "thumb", false},
};

// The styles that carry text, which take the entry's text colours.
const char* const kTextStyles[] = {"m_box", "m_button", "m_toggle", "m_label", "m_textField", "m_textArea", "m_window"};

// The style's alignment value of text in the middle of the left edge.
constexpr int kMiddleLeft = 3;

// The sum is an int, so a channel stops at 255 instead of wrapping: 250 plus 28 gives 255. Alpha
// is kept.
ColorRGBA32 Lighter(ColorRGBA32 colour, int amount)
{
    auto up = [amount](uint8_t channel) { return (uint8_t)std::min(255, channel + amount); };
    return ColorRGBA32(up(colour.r), up(colour.g), up(colour.b), colour.a);
}

ColorRGBAf ToFloat(ColorRGBA32 colour)
{
    return ColorRGBAf(colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f, colour.a / 255.0f);
}
}  // namespace

// Draws the frame texel by texel into a new RGBA32 texture. The result is not null even when
// InitTexture fails; the texture is then returned with no pixels set here.
Texture2D* MakeFrameTexture(int width, int height, const FrameLook& look, int rimWidth)
{
    Texture2D* texture =
        static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    if (!texture->InitTexture(width, height, kTexFormatRGBA32, 0))
        return texture;
    // Every texel starts as fill, so the loop only writes the rim, the mark and the highlight
    // line.
    std::vector<ColorRGBA32> texels((size_t)(width * height), look.fill);
    // The image's first row is the bottom of the control.
    const ColorRGBA32 light = Lighter(look.fill, 28);
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            ColorRGBA32& texel = texels[(size_t)(y * width + x)];
            // With width 12 and a rim of 2, columns 0, 1, 10 and 11 are rim.
            const bool rim = x < rimWidth || y < rimWidth || x >= width - rimWidth || y >= height - rimWidth;
            // The row just inside the upper rim, since y grows upwards: for height 12 and a rim of
            // 2 it is row 9. A slider track 6 high has only rows 2 and 3 inside its rim, and row 3
            // is the highlight.
            const bool top = y == height - rimWidth - 1;
            // Leaves two pixels of fill between rim and mark. On a 14 by 14 toggle the inset is 4,
            // so the mark covers 4 to 9 both ways, 6 by 6, clear of the highlight in row 11.
            const int inset = rimWidth + 2;
            const bool mark = look.marked && x >= inset && y >= inset && x < width - inset && y < height - inset;
            // The rim is tested first, so the highlight line does not run across the side borders.
            if (rim)
                texel = look.rim;
            else if (mark)
                texel = Lighter(look.rim, 30);
            else if (top)
                texel = light;
        }
    }
    texture->SetPixels32(0, texels.data(), width * height);
    return texture;
}

MadeAsset MakeSkinAsset(const AssetContext& context)
{
    const json& entry = context.entry;
    const std::string& file = context.file;
    const std::string& where = context.where;
    std::vector<const char*> keys = {"name", "text", "hoverText", "buttonFontSize"};
    for (const PaletteEntry& colour : kPalette)
        keys.push_back(colour.key);
    // The accepted names come partly from kPalette, so the entry's keys are compared with a list
    // put together at run time.
    for (auto key = entry.begin(); key != entry.end(); ++key)
    {
        bool known = false;
        for (const char* allowed : keys)
            known = known || key.key() == allowed;
        if (!known)
            Fail(file, where, "unknown field " + Quoted(key.key()));
    }
    std::map<std::string, ColorRGBA32> palette;
    // Gives every key of kPalette a value, which the lookups by rim and fill below depend on.
    for (const PaletteEntry& colour : kPalette)
        palette[colour.key] =
            entry.contains(colour.key) ? GetColour(entry[colour.key], file, where, colour.key) : colour.fallback;
    // Text colours are kept apart from the palette: they go to the styles as floats and are not
    // drawn into the images.
    const ColorRGBAf text = ToFloat(entry.contains("text") ? GetColour(entry["text"], file, where, "text")
                                                           : ColorRGBA32(242, 235, 209, 255));
    const ColorRGBAf hoverText =
        ToFloat(entry.contains("hoverText") ? GetColour(entry["hoverText"], file, where, "hoverText")
                                            : ColorRGBA32(255, 255, 255, 255));
    const int buttonFontSize = GetCount(entry, "buttonFontSize", 0, 0, 200, file, where);
    const std::string name = GetString(entry, "name", file, where);

    MadeAsset made;
    std::map<std::string, int> textures;
    for (const ImageLook& image : kImages)
    {
        Texture2D* texture = MakeFrameTexture(image.width, image.height,
                                              FrameLook{palette[image.rim], palette[image.fill], image.marked}, 2);
        // Takes the part after the last slash, so the skin "Dark" names its first texture
        // "Dark/box.png". Each fileName must contain a slash, or strrchr returns null here.
        texture->SetName((name + "/" + (std::strrchr(image.fileName, '/') + 1)).c_str());
        // The map is keyed by the full fileName, folder included, unlike the texture's own name.
        textures[image.fileName] = texture->GetInstanceID();
        made.companions.push_back(texture);
    }
    ScriptBehaviour* skin = static_cast<ScriptBehaviour*>(
        Object::Produce(ClassID(ScriptBehaviour), 0, kMemBaseObject, kCreateObjectDefault));
    skin->Reset();
    skin->SetName(name.c_str());
    made.asset = skin;
    // Captures the map by reference and returns 0 for a file name that has no generated image.
    auto textureID = [&](const char* fileName)
    {
        auto found = textures.find(fileName);
        return found != textures.end() ? found->second : 0;
    };
    // Must come after the textures, whose IDs it asks for through textureID, and before the style
    // changes below, which need the skin's instance.
    ScriptAsset* script = MakeSkinBehaviour(*skin, textureID, nullptr);
    if (script == nullptr || skin->GetInstance() == nullptr)
        Fail(file, where, "the skin needs the engine assembly's GUISkin class");
    made.companions.push_back(script);
    for (const char* field : kTextStyles)
    {
        GUIStyle* style = GetSkinStyle(*skin, field);
        // A style that cannot be found is passed over, and the others still get their colours.
        if (style == nullptr)
            continue;
        // Normal, on and focused states take the text colour; hover and active states, on or not,
        // take hoverText.
        style->m_Normal.m_TextColor = text;
        style->m_OnNormal.m_TextColor = text;
        style->m_Focused.m_TextColor = text;
        style->m_Hover.m_TextColor = hoverText;
        style->m_OnHover.m_TextColor = hoverText;
        style->m_Active.m_TextColor = hoverText;
        style->m_OnActive.m_TextColor = hoverText;
    }
    if (GUIStyle* button = GetSkinStyle(*skin, "m_button"))
        button->m_FontSize = buttonFontSize;
    // A one-line field's text sits in the middle of its height, as a
    // button's does.
    if (GUIStyle* field = GetSkinStyle(*skin, "m_textField"))
        field->m_Alignment = kMiddleLeft;
    return made;
}
}  // namespace ContentWriter
