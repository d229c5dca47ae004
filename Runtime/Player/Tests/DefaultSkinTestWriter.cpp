/*
 * Supplies a default GUI skin from two constant tables, one of flat-coloured images and one of
 * control styles. FillDefaultSkinTexture paints a texture from the image table, and
 * MakeDefaultSkinObjects finds the skin, script, font and textures in a resource list and lets
 * MakeSkinBehaviour fill the skin's script instance. Styles refer to images by file name, which a
 * caller-supplied function turns into instance ids, so the style code needs no knowledge of where
 * the textures live. The style objects need a started script runtime, while painting textures and
 * filling a plain GUIStyle do not check for one.
 */
#include "Runtime/Player/Tests/DefaultSkinTestWriter.h"

#include <cstring>
#include <functional>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Mono/ScriptAsset.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/Mono/Serialization/NativeBackedWrappers.h"
#include "Runtime/TextRendering/Font.h"

namespace
{
// A picture described by two colours: a rim one texel wide and the fill inside it. The file name
// is the key, compared exactly with the name in the resource list.
struct SkinImage
{
    const char* fileName;
    int width, height;
    ColorRGBA32 rim, fill;
    // Toggles that are on carry a mark in the middle.
    bool marked;
};

// Greys that step up from normal to hover to active, and a blue tint for the
// "on" states, so every state reads apart on screen and in a pixel probe.
const SkinImage kSkinImages[] = {
    {"GameSkin/box.png", 12, 12, {24, 24, 24, 255}, {56, 56, 56, 220}, false},
    {"GameSkin/button.png", 12, 12, {20, 20, 20, 255}, {80, 80, 80, 255}, false},
    {"GameSkin/button hover.png", 12, 12, {20, 20, 20, 255}, {110, 110, 110, 255}, false},
    {"GameSkin/button active.png", 12, 12, {20, 20, 20, 255}, {150, 150, 150, 255}, false},
    {"GameSkin/button on.png", 12, 12, {20, 20, 20, 255}, {60, 90, 140, 255}, false},
    {"GameSkin/button on hover.png", 12, 12, {20, 20, 20, 255}, {80, 115, 170, 255}, false},
    {"GameSkin/toggle.png", 14, 14, {20, 20, 20, 255}, {80, 80, 80, 255}, false},
    {"GameSkin/toggle hover.png", 14, 14, {20, 20, 20, 255}, {110, 110, 110, 255}, false},
    {"GameSkin/toggle active.png", 14, 14, {20, 20, 20, 255}, {150, 150, 150, 255}, false},
    {"GameSkin/toggle on.png", 14, 14, {20, 20, 20, 255}, {80, 80, 80, 255}, true},
    {"GameSkin/toggle on hover.png", 14, 14, {20, 20, 20, 255}, {110, 110, 110, 255}, true},
    {"GameSkin/toggle on active.png", 14, 14, {20, 20, 20, 255}, {150, 150, 150, 255}, true},
    {"GameSkin/textfield.png", 8, 8, {40, 40, 40, 255}, {30, 30, 30, 255}, false},
    {"GameSkin/textfield hover.png", 8, 8, {70, 70, 70, 255}, {34, 34, 34, 255}, false},
    {"GameSkin/textfield on.png", 8, 8, {90, 120, 170, 255}, {38, 38, 38, 255}, false},
    {"GameSkin/window.png", 32, 32, {16, 16, 16, 255}, {48, 48, 48, 240}, false},
    {"GameSkin/window on.png", 32, 32, {60, 90, 140, 255}, {52, 52, 52, 245}, false},
    {"GameSkin/horizontalslider.png", 12, 6, {20, 20, 20, 255}, {44, 44, 44, 255}, false},
    {"GameSkin/verticalslider.png", 6, 12, {20, 20, 20, 255}, {44, 44, 44, 255}, false},
    {"GameSkin/slider thumb.png", 10, 12, {20, 20, 20, 255}, {120, 120, 120, 255}, false},
    {"GameSkin/slidert humb hover.png", 10, 12, {20, 20, 20, 255}, {150, 150, 150, 255}, false},
    {"GameSkin/slider thumb active.png", 10, 12, {20, 20, 20, 255}, {180, 180, 180, 255}, false},
    {"GameSkin/horizontal scrollbar.png", 20, 15, {20, 20, 20, 255}, {40, 40, 40, 255}, false},
    {"GameSkin/horizontal scrollbar thumb.png", 14, 13, {20, 20, 20, 255}, {100, 100, 100, 255}, false},
    {"GameSkin/vertical scrollbar.png", 15, 20, {20, 20, 20, 255}, {40, 40, 40, 255}, false},
    {"GameSkin/vertical scrollbar thumb.png", 13, 14, {20, 20, 20, 255}, {100, 100, 100, 255}, false},
};

// Exact, case-sensitive match; null when the table has no such image.
const SkinImage* FindSkinImage(const char* fileName)
{
    for (const SkinImage& image : kSkinImages)
        if (std::strcmp(image.fileName, fileName) == 0)
            return &image;
    return nullptr;
}

// The style values the controls are laid out with.
enum
{
    // Three separate sets of values share this enum: alignment, clipping and image position. Each
    // starts at 0, so the compiler will not notice a constant placed in the wrong column of the
    // style table.
    kUpperLeft = 0,
    kUpperCenter = 1,
    kMiddleLeft = 3,
    kMiddleCenter = 4,
    kOverflow = 0,
    kClip = 1,
    kImageLeft = 0,
    kImageOnly = 2,
};

// The grey is used for red, green and blue alike with full alpha, so 0.8 becomes the colour (0.8,
// 0.8, 0.8, 1).
struct StateLook
{
    const char* background;  // null: none
    float grey;              // text colour
};

// One row of the style table. The rows are initialised by position, so moving or inserting a
// member here shifts the values of every row.
struct StyleLook
{
    // The field is the member of the skin's script class that receives the style, such as
    // "m_textField"; the name is the style's own, such as "textfield". Lookups by one do not
    // accept the other.
    const char* field;
    const char* name;
    // The same order of eight states is repeated in both arrays of ApplyStyleLook.
    StateLook normal, hover, active, focused, onNormal, onHover, onActive, onFocused;
    RectOffset border, margin, padding, overflow;
    int alignment;
    bool wordWrap;
    int clipping;
    int imagePosition;
    Vector2f contentOffset;
    float fixedWidth, fixedHeight;
    bool stretchWidth, stretchHeight;
};

// No background still means a text colour: a state left at this gets grey 0.9, not black.
const StateLook kNone = {nullptr, 0.9f};

// Styles are stored into the skin in this order, and the first row is the one
// MakeDefaultSkinObjects reads back to check the result. Each background named here must match an
// image's file name exactly, or the lookup finds no texture for it.
const StyleLook kStyles[] = {
    {"m_box",
     "box",
     {"GameSkin/box.png", 0.8f},
     kNone,
     kNone,
     kNone,
     {"GameSkin/box.png", 0.8f},
     kNone,
     kNone,
     kNone,
     {6, 6, 6, 6},
     {4, 4, 4, 4},
     {4, 4, 4, 4},
     {},
     kUpperCenter,
     false,
     kOverflow,
     kImageLeft,
     {},
     0,
     0,
     true,
     false},
    {"m_button",
     "button",
     {"GameSkin/button.png", 0.9f},
     {"GameSkin/button hover.png", 1.0f},
     {"GameSkin/button active.png", 0.9f},
     kNone,
     {"GameSkin/button on.png", 0.95f},
     {"GameSkin/button on hover.png", 1.0f},
     {"GameSkin/button active.png", 0.9f},
     kNone,
     {6, 6, 6, 4},
     {4, 4, 4, 4},
     {6, 6, 3, 3},
     {},
     kMiddleCenter,
     false,
     kOverflow,
     kImageLeft,
     {},
     0,
     0,
     true,
     false},
    {"m_toggle",
     "toggle",
     {"GameSkin/toggle.png", 0.9f},
     {"GameSkin/toggle hover.png", 1.0f},
     {"GameSkin/toggle active.png", 0.9f},
     kNone,
     {"GameSkin/toggle on.png", 0.9f},
     {"GameSkin/toggle on hover.png", 1.0f},
     {"GameSkin/toggle on active.png", 0.9f},
     kNone,
     {14, 0, 14, 0},
     {4, 4, 4, 4},
     {15, 0, 3, 0},
     {-1, 0, -4, 0},
     kUpperLeft,
     false,
     kOverflow,
     kImageLeft,
     {},
     0,
     0,
     true,
     false},
    {"m_label",    "label", kNone,      kNone, kNone,     kNone,      kNone, kNone, kNone, kNone, {},   {4, 4, 4, 4},
     {2, 2, 3, 3}, {},      kUpperLeft, true,  kOverflow, kImageLeft, {},    0,     0,     true,  false},
    {"m_textField",
     "textfield",
     {"GameSkin/textfield.png", 0.8f},
     {"GameSkin/textfield hover.png", 0.9f},
     kNone,
     {"GameSkin/textfield on.png", 1.0f},
     {"GameSkin/textfield on.png", 1.0f},
     kNone,
     kNone,
     kNone,
     {3, 3, 3, 3},
     {4, 4, 4, 4},
     {3, 3, 3, 3},
     {},
     kUpperLeft,
     false,
     kClip,
     kImageLeft,
     {},
     0,
     0,
     true,
     false},
    {"m_textArea",
     "textarea",
     {"GameSkin/textfield.png", 0.8f},
     {"GameSkin/textfield hover.png", 0.9f},
     kNone,
     {"GameSkin/textfield on.png", 1.0f},
     {"GameSkin/textfield on.png", 1.0f},
     kNone,
     kNone,
     kNone,
     {3, 3, 3, 3},
     {4, 4, 4, 4},
     {3, 3, 3, 3},
     {},
     kUpperLeft,
     true,
     kClip,
     kImageLeft,
     {},
     0,
     0,
     true,
     false},
    {"m_window",
     "window",
     {"GameSkin/window.png", 0.9f},
     kNone,
     kNone,
     kNone,
     {"GameSkin/window on.png", 1.0f},
     kNone,
     kNone,
     kNone,
     {8, 8, 18, 8},
     {0, 0, 0, 0},
     {8, 8, 20, 8},
     {},
     kUpperCenter,
     false,
     kOverflow,
     kImageLeft,
     {0, -18},
     0,
     0,
     true,
     false},
    {"m_horizontalSlider",
     "horizontalslider",
     {"GameSkin/horizontalslider.png", 0.9f},
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     {3, 3, 0, 0},
     {4, 4, 4, 4},
     {-1, -1, 0, 0},
     {0, 0, -2, -3},
     kUpperLeft,
     false,
     kClip,
     kImageOnly,
     {},
     0,
     12,
     true,
     false},
    {"m_horizontalSliderThumb",
     "horizontalsliderthumb",
     {"GameSkin/slider thumb.png", 0.9f},
     {"GameSkin/slidert humb hover.png", 0.9f},
     {"GameSkin/slider thumb active.png", 0.9f},
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     {4, 4, 0, 0},
     {},
     {7, 7, 0, 0},
     {-1, -1, 0, 0},
     kUpperLeft,
     false,
     kClip,
     kImageOnly,
     {},
     0,
     12,
     false,
     false},
    {"m_verticalSlider",
     "verticalslider",
     {"GameSkin/verticalslider.png", 0.9f},
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     {0, 0, 3, 3},
     {4, 4, 4, 4},
     {0, 0, -1, -1},
     {-2, -3, 0, 0},
     kUpperLeft,
     false,
     kClip,
     kImageOnly,
     {},
     12,
     0,
     false,
     true},
    {"m_verticalSliderThumb",
     "verticalsliderthumb",
     {"GameSkin/slider thumb.png", 0.9f},
     {"GameSkin/slidert humb hover.png", 0.9f},
     {"GameSkin/slider thumb active.png", 0.9f},
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     {0, 0, 4, 4},
     {},
     {0, 0, 7, 7},
     {0, 0, -1, -1},
     kUpperLeft,
     false,
     kClip,
     kImageOnly,
     {},
     12,
     0,
     false,
     false},
    {"m_horizontalScrollbar",
     "horizontalscrollbar",
     {"GameSkin/horizontal scrollbar.png", 0.9f},
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     {9, 9, 0, 0},
     {4, 4, 1, 4},
     {},
     {},
     kUpperLeft,
     false,
     kClip,
     kImageOnly,
     {},
     0,
     15,
     true,
     false},
    {"m_horizontalScrollbarThumb",
     "horizontalscrollbarthumb",
     {"GameSkin/horizontal scrollbar thumb.png", 0.9f},
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     {6, 6, 6, 6},
     {},
     {6, 6, 0, 0},
     {0, 0, -1, 1},
     kUpperLeft,
     false,
     kClip,
     kImageOnly,
     {},
     0,
     13,
     true,
     false},
    {"m_horizontalScrollbarLeftButton",
     "horizontalscrollbarleftbutton",
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     {},
     {},
     {},
     {},
     kUpperLeft,
     false,
     kOverflow,
     kImageLeft,
     {},
     0,
     0,
     true,
     false},
    {"m_horizontalScrollbarRightButton",
     "horizontalscrollbarrightbutton",
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     {},
     {},
     {},
     {},
     kUpperLeft,
     false,
     kOverflow,
     kImageLeft,
     {},
     0,
     0,
     true,
     false},
    {"m_verticalScrollbar",
     "verticalscrollbar",
     {"GameSkin/vertical scrollbar.png", 0.9f},
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     {0, 0, 9, 9},
     {1, 4, 4, 4},
     {0, 0, 1, 1},
     {},
     kUpperLeft,
     false,
     kClip,
     kImageOnly,
     {},
     15,
     0,
     false,
     true},
    {"m_verticalScrollbarThumb",
     "verticalscrollbarthumb",
     {"GameSkin/vertical scrollbar thumb.png", 0.9f},
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     {6, 6, 6, 6},
     {},
     {0, 0, 6, 6},
     {-1, -1, 0, 0},
     kUpperLeft,
     false,
     kClip,
     kImageOnly,
     {},
     15,
     0,
     false,
     true},
    {"m_verticalScrollbarUpButton",
     "verticalscrollbarupbutton",
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     {},
     {},
     {},
     {},
     kUpperLeft,
     false,
     kOverflow,
     kImageLeft,
     {},
     0,
     0,
     true,
     false},
    {"m_verticalScrollbarDownButton",
     "verticalscrollbardownbutton",
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     {},
     {},
     {},
     {},
     kUpperLeft,
     false,
     kOverflow,
     kImageLeft,
     {},
     0,
     0,
     true,
     false},
    {"m_ScrollView", "scrollview", kNone,     kNone,      kNone, kNone, kNone, kNone, kNone, kNone, {}, {}, {}, {},
     kUpperLeft,     false,        kOverflow, kImageLeft, {},    0,     0,     true,  false},
};

// Returns the index of the first object that matches in both name and class, or -1. The class test
// lets callers cast the result, and passes over an object of another class that has the same name.
// The names run parallel to the objects, so there must be at least as many of them.
int FindObject(const std::vector<Object*>& objects, const std::vector<std::string>& fileNames, const char* name,
               int classID)
{
    for (size_t i = 0; i < objects.size(); ++i)
        if (fileNames[i] == name && objects[i]->IsDerivedFromClassID(classID))
            return (int)i;
    return -1;
}

// Searches by style name, not by field name; null when there is none.
const StyleLook* FindStyleLook(const char* name)
{
    for (const StyleLook& look : kStyles)
        if (std::strcmp(look.name, name) == 0)
            return &look;
    return nullptr;
}

// Copies a table row into a native style. Every value the row describes is assigned, so a style
// that was in use before keeps none of its earlier settings for them.
void ApplyStyleLook(const StyleLook& look, const std::function<int(const char*)>& textureID, GUIStyle& style)
{
    style.m_Name = look.name;
    const StateLook* states[] = {&look.normal,   &look.hover,   &look.active,   &look.focused,
                                 &look.onNormal, &look.onHover, &look.onActive, &look.onFocused};
    GUIStyleState* targets[] = {&style.m_Normal,   &style.m_Hover,   &style.m_Active,   &style.m_Focused,
                                &style.m_OnNormal, &style.m_OnHover, &style.m_OnActive, &style.m_OnFocused};
    // The two arrays are paired by index: entry 4 is onNormal in one and m_OnNormal in the other.
    // A state added to one must be added to the other at the same place, and the bound of 8
    // raised.
    for (int i = 0; i < 8; ++i)
    {
        targets[i]->m_TextColor = ColorRGBAf(states[i]->grey, states[i]->grey, states[i]->grey, 1.0f);
        // Backgrounds are held as instance ids, with 0 for none. The function is not called for a
        // null name.
        targets[i]->m_Background = states[i]->background != nullptr ? textureID(states[i]->background) : 0;
    }
    style.m_Border = look.border;
    style.m_Margin = look.margin;
    style.m_Padding = look.padding;
    style.m_Overflow = look.overflow;
    style.m_Alignment = look.alignment;
    style.m_WordWrap = look.wordWrap ? 1 : 0;
    style.m_Clipping = look.clipping;
    style.m_ImagePosition = look.imagePosition;
    style.m_ContentOffset = look.contentOffset;
    style.m_FixedWidth = look.fixedWidth;
    style.m_FixedHeight = look.fixedHeight;
    style.m_StretchWidth = look.stretchWidth ? 1 : 0;
    style.m_StretchHeight = look.stretchHeight ? 1 : 0;
}

// Starts at the instance's own class and climbs through its parents, so a field declared in a base
// class is found too, and the most derived one wins when names repeat. Null when no class in the
// chain has it.
ScriptingField* FindField(ScriptingObject* instance, const char* name)
{
    for (ScriptingClass* klass = ScriptingObjectGetClass(instance); klass != nullptr;
         klass = ScriptingClassGetParent(klass))
        if (ScriptingField* field = ScriptingClassGetFieldByName(klass, name))
            return field;
    return nullptr;
}

// Returns false and changes nothing when the class has no such field.
bool SetObjectField(ScriptingObject* instance, const char* name, ScriptingObject* value)
{
    ScriptingField* field = FindField(instance, name);
    if (field == nullptr)
        return false;
    // The offset is counted from the start of the object itself, so it is added to the instance's
    // address as it stands: an offset of 24 means 24 bytes past the instance pointer. GetSkinStyle
    // reads with the same sum.
    SetScriptingObjectField(instance, reinterpret_cast<uint8_t*>(instance) + ScriptingFieldGetOffset(field), value);
    return true;
}
}  // namespace

// Returns true only if the object was painted. It returns false for a name outside the image
// table, for an object that is no Texture2D, and when the texture cannot be initialised.
bool FillDefaultSkinTexture(Object& object, const char* fileName)
{
    const SkinImage* image = FindSkinImage(fileName);
    if (image == nullptr || !object.IsDerivedFromClassID(ClassID(Texture2D)))
        return false;
    Texture2D& texture = static_cast<Texture2D&>(object);
    if (!texture.InitTexture(image->width, image->height, kTexFormatRGBA32, 0))
        return false;
    const int count = image->width * image->height;
    // Every texel starts as fill, so the loop only has to write the rim and the mark.
    std::vector<ColorRGBA32> texels((size_t)count, image->fill);
    for (int y = 0; y < image->height; ++y)
    {
        for (int x = 0; x < image->width; ++x)
        {
            // In a 12 by 12 image this picks 44 of the 144 texels and leaves 100 of fill.
            const bool rim = x == 0 || y == 0 || x == image->width - 1 || y == image->height - 1;
            // The mark keeps four texels away from each edge. In a 14 by 14 toggle it covers x and
            // y from 4 to 9, a square of 36 texels that never touches the rim.
            const bool mark = image->marked && x >= 4 && y >= 4 && x < image->width - 4 && y < image->height - 4;
            if (rim)
                texels[(size_t)(y * image->width + x)] = image->rim;
            else if (mark)
                texels[(size_t)(y * image->width + x)] = ColorRGBA32(220, 220, 220, 255);
        }
    }
    texture.SetPixels32(0, texels.data(), count);
    return true;
}

// Fills a style the caller already has, with no skin object involved. An unknown name returns
// false and leaves the style untouched.
bool MakeDefaultSkinStyle(const char* name, const std::function<int(const char*)>& textureID, GUIStyle& style)
{
    const StyleLook* look = FindStyleLook(name);
    if (look == nullptr)
        return false;
    ApplyStyleLook(*look, textureID, style);
    return true;
}

// Gives the skin a new script and fills its instance. Null means that nothing was changed, because
// the runtime, the manager or a class is absent. A returned script means only that the script was
// made and set; the instance may be missing or partly filled, so the caller has to look at the
// skin itself. The script is the caller's to keep and destroy.
ScriptAsset* MakeSkinBehaviour(ScriptBehaviour& skin, const std::function<int(const char*)>& textureID, Object* font)
{
    if (!IsScriptingRuntimeStarted() || GetScriptManagerPtr() == nullptr)
        return nullptr;
    ScriptManager& manager = GetScriptManager();
    ScriptingClass* skinClass = manager.GetEngineClass("GUISkin", true);
    ScriptingClass* styleClass = manager.GetEngineClass("GUIStyle", true);
    if (skinClass == nullptr || styleClass == nullptr)
        return nullptr;
    ScriptAsset* script = ScriptAsset::CreateForClass(skinClass);
    script->SetName("GUISkin");
    // The skin refers to its script by instance id, and has to have it before its instance is
    // requested: the fields set below are those of the script's class.
    skin.SetScript(script->GetInstanceID());
    ScriptingObject* instance = skin.GetInstance();
    if (instance == nullptr)
        return script;
    // Without a font the field keeps whatever value the new instance gave it.
    if (font != nullptr)
        SetObjectField(instance, "m_Font", ScriptingWrapperFor(font));
    // No custom styles: a null entry would be stored as a style of its own.
    SetObjectField(instance, "m_CustomStyles",
                   reinterpret_cast<ScriptingObject*>(ScriptingArrayNew(styleClass, sizeof(void*), 0)));
    for (const StyleLook& look : kStyles)
    {
        // Each row gets a style object of its own, initialised before its native GUIStyle is
        // requested.
        ScriptingObject* handle = ScriptingObjectNew(styleClass);
        ScriptingObjectInit(handle);
        GUIStyle* style = static_cast<GUIStyle*>(GetScriptWrapperValue(handle));
        // The first failure ends the loop, so later rows stay unset while those already stored
        // remain.
        if (style == nullptr || !SetObjectField(instance, look.field, handle))
            return script;
        // The values go in after the handle was stored in the skin. That works because the skin
        // holds a reference to the same object, whose native style is filled in place.
        ApplyStyleLook(look, textureID, *style);
    }
    return script;
}

// Reads a style back out of the skin by its field name, such as "m_box". Null when the skin has no
// instance, the class has no such field, the field is empty or its object has no native style. The
// result points at the style itself and is no copy, so writing through it changes the skin.
GUIStyle* GetSkinStyle(ScriptBehaviour& skin, const char* fieldName)
{
    ScriptingObject* instance = skin.GetInstance();
    ScriptingField* field = instance != nullptr ? FindField(instance, fieldName) : nullptr;
    if (field == nullptr)
        return nullptr;
    ScriptingObject* handle = nullptr;
    // The field is known only by its offset, so the reference is copied out as raw bytes.
    std::memcpy(&handle, reinterpret_cast<uint8_t*>(instance) + ScriptingFieldGetOffset(field), sizeof handle);
    return handle != nullptr ? static_cast<GUIStyle*>(GetScriptWrapperValue(handle)) : nullptr;
}

// The names come in table order and are the ones FillDefaultSkinTexture accepts.
std::vector<std::string> GetDefaultSkinImageNames()
{
    std::vector<std::string> names;
    for (const SkinImage& image : kSkinImages)
        names.push_back(image.fileName);
    return names;
}

// These are field names, fit for GetSkinStyle; MakeDefaultSkinStyle takes style names instead.
std::vector<std::string> GetDefaultSkinStyleFields()
{
    std::vector<std::string> fields;
    for (const StyleLook& look : kStyles)
        fields.push_back(look.field);
    return fields;
}

// Fills the skin found in the list and replaces its script object. The vector keeps its size and
// order, so parallel vectors held by the caller still match afterwards.
bool MakeDefaultSkinObjects(std::vector<Object*>& objects, const std::vector<std::string>& fileNames)
{
    if (!IsScriptingRuntimeStarted() || GetScriptManagerPtr() == nullptr)
        return false;
    const int scriptIndex = FindObject(objects, fileNames, "GUISkin", ClassID(ScriptAsset));
    const int skinIndex = FindObject(objects, fileNames, "GameSkin/GameSkin.guiskin", ClassID(ScriptBehaviour));
    const int fontIndex = FindObject(objects, fileNames, "Arial.ttf", ClassID(Font));
    // The script and the skin are both required, and this is settled before anything is changed.
    // The font is optional.
    if (scriptIndex < 0 || skinIndex < 0)
        return false;
    auto textureID = [&](const char* fileName)
    {
        const int found = FindObject(objects, fileNames, fileName, ClassID(Texture2D));
        // An image the list lacks becomes id 0, the same as a state with no background.
        return found >= 0 ? objects[(size_t)found]->GetInstanceID() : 0;
    };
    ScriptBehaviour& skin = static_cast<ScriptBehaviour&>(*objects[(size_t)skinIndex]);
    // The script that names the skin's class, in the list's own slot.
    ScriptAsset* script = MakeSkinBehaviour(skin, textureID, fontIndex >= 0 ? objects[(size_t)fontIndex] : nullptr);
    // Nothing has been replaced at this point, so the list still holds its original script.
    if (script == nullptr)
        return false;
    // The old script is destroyed only once its replacement exists. The new one takes over its
    // index, and with it the file name and local id the caller keeps there; the caller now owns it
    // like the rest of the list.
    DestroySingleObject(objects[(size_t)scriptIndex]);
    objects[(size_t)scriptIndex] = script;
    // A script alone does not prove that the skin was filled, so the skin is asked for its
    // instance and for the first style of the table.
    return skin.GetInstance() != nullptr && GetSkinStyle(skin, kStyles[0].field) != nullptr;
}
