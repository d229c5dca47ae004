/*
 * Draws and measures a GUI style's background, image and text. A control's draw starts in
 * DrawStyleForControl, which turns the event and control ids into flags; DrawStyle then picks a
 * state, lays out the text, has CalcContentRects place text and image, and submits them. The
 * measuring functions request text through the same module, most of them by way of StyleTextMesh,
 * and work from unscaled image sizes. The clip matrix on the device is shared state: it has to be
 * loaded before the draws it masks, and DrawStyle puts the visible rectangle back after narrowing
 * it.
 */
#include "Runtime/IMGUI/GUIStyleDrawing.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/IMGUI/DrawGUITexture.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleResources.h"
#include "Runtime/IMGUI/IGUIFontQueries.h"
#include "Runtime/IMGUI/ITextRendering.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// Compared with the plain int stored in a style, so other values can reach the switches. The
// measuring code then treats the style as text only, while CalcContentRects leaves both rectangles
// empty and just the background is drawn.
enum ImagePosition
{
    kImageLeft = 0,
    kImageAbove = 1,
    kImageOnly = 2,
    kTextOnly = 3,
};

int StyleFont(const GUIStyle& style)
{
    return style.GetFontInstanceID();
}

// The device's slot of the GUI clip matrix ("_GUIClipTextureMatrix").
constexpr int kGUIClipMatrixSlot = 13;

float Clamp01(float value)
{
    return std::min(std::max(value, 0.0f), 1.0f);
}

Texture* TextureOf(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    // Loaded on first use, as a reference is: a skin's backgrounds and a
    // content's image may not have been read yet when a level's first GUI
    // pass draws them.
    Object* object = ResolveInstanceID(instanceID);
    // The id may belong to some other kind of object, so the class is checked before the cast; a
    // mismatch counts as no texture.
    if (object == nullptr || !object->IsDerivedFromClassID(Texture::kClassID))
        return nullptr;
    return static_cast<Texture*>(object);
}

Texture* BackgroundOf(const GUIStyleState& state)
{
    return TextureOf(state.m_Background);
}

Texture* ImageOf(const GUIContent& content)
{
    return TextureOf(content.m_Image);
}

Vector2f ImageSizeOf(const Texture* texture)
{
    // A missing texture measures 0 by 0, and the layout code reads a width of 0 as no image, which
    // also keeps it from dividing by that width.
    if (texture == nullptr)
        return Vector2f(0.0f, 0.0f);
    return Vector2f((float)texture->GetDataWidth(), (float)texture->GetDataHeight());
}

Vector2f ImageSize(const GUIContent& content)
{
    return ImageSizeOf(ImageOf(content));
}

ColorRGBAf operator*(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return ColorRGBAf{a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

// A disabled GUI draws everything at half its alpha.
ColorRGBAf Tinted(ColorRGBAf color, bool enabled)
{
    if (!enabled)
        color.a *= 0.5f;
    return color;
}

// Every measured and drawn label converts its colour: the four channels at
// once, each clamped to [0, 1], times 255, plus 0.5, truncated.
ColorRGBA32 ToBytes(const ColorRGBAf& color)
{
    const float channels[4] = {color.r, color.g, color.b, color.a};
    __m128 v = _mm_loadu_ps(channels);
    // The operand order matters: _mm_max_ps returns its second operand when the first is NaN, so a
    // NaN channel becomes 0 instead of reaching the integer conversion.
    v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    // Adding 0.5 before truncation rounds to nearest: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives
    // 255.5, which truncates to 255.
    const __m128i words = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
    // The values are already within 0 to 255, so the two saturating packs only narrow them, from
    // 32 to 16 to 8 bits. Red ends up in the lowest byte and alpha in the highest.
    const __m128i halves = _mm_packs_epi32(words, words);
    const uint32_t packed = (uint32_t)_mm_cvtsi128_si32(_mm_packus_epi16(halves, halves));
    return ColorRGBA32(packed);
}

// A fixed size that is not finite is stored damage: it counts as unset.
float FixedWidth(const GUIStyle& style)
{
    // Callers test the result against 0 to see whether a size is fixed, so 0 has to remain the
    // value for unset.
    return std::isfinite(style.m_FixedWidth) ? style.m_FixedWidth : 0.0f;
}
float FixedHeight(const GUIStyle& style)
{
    return std::isfinite(style.m_FixedHeight) ? style.m_FixedHeight : 0.0f;
}

Rectf Shrunk(const Rectf& rect, const RectOffset& offset)
{
    // The size is not clamped: a width of 10 with 6 of padding on each side gives -2. Code that
    // uses the result has to cope with negative sizes.
    return Rectf{rect.x + (float)offset.m_Left, rect.y + (float)offset.m_Top,
                 rect.width - (float)offset.GetHorizontal(), rect.height - (float)offset.GetVertical()};
}

Rectf Intersect(const Rectf& a, const Rectf& b)
{
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    // Rectangles that do not meet get a zero size instead of a negative one: spans 0 to 10 and 20
    // to 30 give x0 = 20, x1 = 10 and width 0. DrawStyle relies on this to detect an empty cut.
    return Rectf{x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f)};
}

Font* FontForLayout(const GUIStyle& style)
{
    IGUIFontQueries* fonts = GetModuleInterface<IGUIFontQueries>();
    return fonts != nullptr ? fonts->AsFont(style.GetFont()) : nullptr;
}

float WrapWidth(const GUIStyle& style, const GUIContent& content, const Rectf& contentRect);

// The laid-out content text for the rectangle, cached by the text module;
// none without the module, and none for a wrapped image-only style.
TextMeshGenerator* StyleTextMesh(const GUIStyle& style, const GUIContent& content, const Rectf& rect, ColorRGBA32 color)
{
    TextRendering::ITextRendering* text = GetTextRenderingInterface();
    if (text == nullptr || (style.m_WordWrap != 0 && style.m_ImagePosition == kImageOnly))
        return nullptr;
    // Takes the unpadded rectangle and removes the padding here, so callers must not shrink it
    // first or the padding would be taken off twice.
    const float wrapWidth = WrapWidth(style, content, Shrunk(rect, style.m_Padding));
    return text->GetTextMeshGenerator(content.m_Text.Characters(), content.m_Text.Length(), FontForLayout(style),
                                      style.m_Alignment, 3, style.m_RichText != 0, true, color, style.m_FontSize,
                                      wrapWidth, 16.0f, 1.0f, style.m_FontStyle);
}

// Measuring lays text out in the colour the normal state would draw it in,
// so that a measured label and the drawn one share their cached layout.
ColorRGBA32 SizingColor(const GUIStyle& style)
{
    const GUIState* state = GetGUIStatePtr();
    // Measuring can happen with no GUI state at hand; the style's own colour is then used without
    // tint or disabled fade.
    if (state == nullptr)
        return ToBytes(style.m_Normal.m_TextColor);
    return ToBytes(Tinted(state->m_Color * state->m_ContentColor * style.m_Normal.m_TextColor, state->m_Enabled != 0));
}

Vector2f TextMeshSize(TextMeshGenerator* mesh)
{
    TextRendering::ITextRendering* text = GetTextRenderingInterface();
    // Without a mesh or the text module the size is zero, which the layout takes as no text.
    return mesh != nullptr && text != nullptr ? text->GetTextSize(*mesh) : Vector2f(0.0f, 0.0f);
}

Vector2f SizingTextSize(const GUIStyle& style, const GUIContent& content, const Rectf& rect)
{
    // Applies the same two conditions as DrawStyle, so text that would not be drawn adds nothing
    // to a measured size.
    if (content.m_Text.empty() || style.m_ImagePosition == kImageOnly)
        return Vector2f(0.0f, 0.0f);
    return TextMeshSize(StyleTextMesh(style, content, rect, SizingColor(style)));
}

// The text mesh at the anchor point of its rectangle: the mesh's vertices run
// from its anchor, so the point is the rectangle's with the mesh's own height
// taken off the vertical extent.
void DrawStyleText(TextMeshGenerator& generator, const GUIStyle& style, const Rectf& rect)
{
    TextRendering::ITextRendering* text = GetTextRenderingInterface();
    GfxDevice* device = GetGfxDevice();
    Mesh* mesh = text != nullptr ? text->GetTextMesh(generator) : nullptr;
    Vantu::Material* material = mesh != nullptr ? IMGUI::GetGUIMaterial(IMGUI::kGUIClipTextMaterial) : nullptr;
    // A non-null material implies a mesh, and a mesh implies the text module, so this one test
    // also covers the use of text further down.
    if (material == nullptr || device == nullptr)
        return;
    IGUIFontQueries* fonts = GetModuleInterface<IGUIFontQueries>();
    const int fontTexture = fonts != nullptr ? fonts->GetFontTextureID(StyleFont(style)) : 0;
    // The tint is plain white because the label's colour was already given to the text layout;
    // tinting here as well would apply it twice.
    material->SetColor(FastPropertyName::Intern("_Color"), ColorRGBAf{1.0f, 1.0f, 1.0f, 1.0f});
    material->SetTexture(FastPropertyName::Intern("_MainTex"), TextureOf(fontTexture));
    // Example: a rectangle at y 10 of height 40 with a 20 high mesh, anchored in the middle row,
    // gives 10 + (40 - 20) * 0.5 = 20, so the mesh spans 20 to 40. Rectangles from
    // CalcContentRects already have the mesh's height, leaving 0, and the point falls on their top
    // edge for every row. The width is not reduced, since the mesh extends sideways from its
    // anchor column.
    const float meshHeight = text->GetTextSize(generator).y;
    const Vector2f anchor =
        IMGUI::TextAnchorPoint(style.m_Alignment, true, Rectf{rect.x, rect.y, rect.width, rect.height - meshHeight});
    SavedDeviceMatrices saved(*device);
    Matrix4x4f world;
    world.SetTranslate(Vector3f(anchor.x, anchor.y, 0.0f));
    device->SetWorldMatrix(world.GetPtr());
    const uint32_t channels =
        (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
    const int passes = material->GetPassCount();
    for (int pass = 0; pass < passes; ++pass)
    {
        // A pass that yields no channel bindings is skipped, and the remaining passes still run.
        if (const ChannelAssigns* bindings = material->SetPass(pass, GetShaderGlobalState()))
            DrawMeshThroughDynamicVBO(*bindings, mesh, channels);
    }
}

// The width text wraps at inside the content rectangle: none without word
// wrap; with an image on its left, what the image scaled to fit leaves.
float WrapWidth(const GUIStyle& style, const GUIContent& content, const Rectf& contentRect)
{
    // 0 stands for no wrapping, so it is not a width of zero pixels.
    if (style.m_WordWrap == 0)
        return 0.0f;
    float width = contentRect.width;
    const Vector2f image = ImageSize(content);
    if (style.m_ImagePosition == kImageLeft && image.x > 0.0f)
    {
        // Example: a 40 by 40 image in a 100 by 20 content rectangle scales by min(2.5, 0.5) = 0.5
        // and takes 20 pixels, leaving 80 for the text. The text's size is not known yet, so the
        // fit here considers the image alone.
        const float scale = Clamp01(std::min(contentRect.width / image.x, contentRect.height / image.y));
        width -= std::floor(scale * image.x + 0.5f);
    }
    return width;
}
}  // namespace

namespace IMGUI
{
ContentRects CalcContentRects(const Rectf& c, Vector2f image, Vector2f text, Vector2f offset, int imagePosition,
                              int alignment)
{
    // Scales the image down to the room left and never up, since each case caps the factor at 1.
    // The width test also protects the divisions.
    if (image.x > 0.0f)
    {
        float scale = 1.0f;
        switch (imagePosition)
        {
            case kImageLeft:
                // Text has priority and the image gets what remains. With content 100 by 20, text
                // 70 wide and a 32 by 16 image, the scale is min(30 / 32, 20 / 16) = 0.9375,
                // giving 30 by 15. Text wider than the rectangle makes the quotient negative; the
                // clamp turns that into 0 and the image vanishes.
                scale = Clamp01(std::min((c.width - text.x) / image.x, c.height / image.y));
                break;
            case kImageAbove:
                // The same priority applied vertically: the text keeps its height and the image
                // shrinks into the rest.
                scale = Clamp01(std::min(c.width / image.x, (c.height - text.y) / image.y));
                break;
            case kImageOnly:
                scale = std::min(std::min(c.width / image.x, c.height / image.y), 1.0f);
                break;
            default:
                break;
        }
        // Whole pixel sizes, rounded to nearest. A strongly reduced image can reach width 0, which
        // the placement below treats as absent.
        image = Vector2f(std::floor(scale * image.x + 0.5f), std::floor(scale * image.y + 0.5f));
    }
    ContentRects rects;
    switch (imagePosition)
    {
        case kImageLeft:
            rects.size = Vector2f(image.x + text.x, std::max(text.y, image.y));
            break;
        case kImageAbove:
            rects.size = Vector2f(std::max(text.x, image.x), image.y + text.y);
            break;
        case kImageOnly:
            rects.size = image;
            break;
        default:
            rects.size = text;
            break;
    }
    // Anchors count row by row from the upper left, three to a row; a value outside 0 to 8 falls
    // back to the upper left.
    const int anchor = alignment >= 0 && alignment <= 8 ? alignment : 0;
    // Column and row become the factors 0, 0.5 or 1. Anchor 5 is column 2 of row 1, so it gives 1
    // horizontally and 0.5 vertically: right edge, middle.
    const float horizontal = (float)(anchor % 3) * 0.5f;
    const float vertical = (float)(anchor / 3) * 0.5f;
    const Vector2f& size = rects.size;
    // The factor is applied to the spare room, which is negative when the content is too large.
    // Centred content then overhangs both sides equally, and right-aligned content overhangs on
    // the left.
    const float x = std::floor(c.x + horizontal * (c.width - size.x) + offset.x + 0.5f);
    const float y = std::floor(c.y + vertical * (c.height - size.y) + offset.y + 0.5f);
    switch (imagePosition)
    {
        case kImageLeft:
            if (image.x > 0.0f)
                rects.image = Rectf{x, y + (size.y - image.y) * 0.5f, image.x, image.y};
            // One pixel separates text from an image on its left, and is left out when there is no
            // image. rects.size does not include that pixel.
            if (text.x > 0.0f)
                rects.text =
                    Rectf{image.x > 0.0f ? x + image.x + 1.0f : x, y + (size.y - text.y) * 0.5f, text.x, text.y};
            break;
        case kImageAbove:
            // Image and text are each centred within their combined width, whatever the alignment;
            // the alignment has only placed the block as a whole. With a 20 wide image over 50
            // wide text, the image starts at x + 15.
            rects.image = Rectf{std::floor(x + (size.x - image.x) * 0.5f + 0.5f), y, image.x, image.y};
            rects.text = Rectf{std::floor(x + (size.x - text.x) * 0.5f + 0.5f), y + image.y, text.x, text.y};
            break;
        case kImageOnly:
            rects.image = Rectf{std::floor(x + (size.x - image.x) * 0.5f + 0.5f), y, image.x, image.y};
            break;
        case kTextOnly:
            rects.text = Rectf{x, y, text.x, text.y};
            break;
        default:
            break;
    }
    return rects;
}

const GUIStyleState& GetStyleState(const GUIStyle& style, int index)
{
    // The order is a contract with ChooseStyleState: four off looks, then the same four in their
    // on form, so adding 4 switches between them. An index out of range gives normal.
    const GUIStyleState* states[] = {&style.m_Normal,   &style.m_Hover,   &style.m_Active,   &style.m_Focused,
                                     &style.m_OnNormal, &style.m_OnHover, &style.m_OnActive, &style.m_OnFocused};
    return *states[index >= 0 && index < 8 ? index : 0];
}

int ChooseStyleState(const GUIStyle& style, bool enabled, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
{
    const int base = on ? 4 : 0;
    const int normal = base, hover = base + 1, active = base + 2, focused = base + 3;
    // A look is eligible only if its background resolves to a texture. A state that changes
    // nothing but the text colour is therefore not picked, apart from off normal, the final
    // fallback.
    auto has = [&style](int index) { return BackgroundOf(GetStyleState(style, index)) != nullptr; };
    int chosen = -1;
    // The tests run from weakest to strongest and later ones overwrite earlier ones: hover, then
    // keyboard focus, then pressed.
    if (isHover && has(hover))
        chosen = hover;
    if (hasKeyboardFocus)
    {
        // A focused style without a focused background borrows the hover look, even when the
        // pointer is elsewhere.
        if (has(focused))
            chosen = focused;
        else if (has(hover))
            chosen = hover;
    }
    // Pressed needs the pointer over the control too, so dragging off a held button takes it out
    // of the pressed look.
    if (isActive && isHover && has(active))
        chosen = active;
    // The plain look: on normal only while it has a background of its own.
    const int rest = on && has(normal) ? normal : 0;
    // A disabled style ignores pointer and focus, but still shows its on look if that has a
    // background.
    if (!enabled)
        return rest;
    return chosen >= 0 ? chosen : rest;
}

Matrix4x4f MakeGUIClipMatrix(const Rectf& rect)
{
    const float infinity = std::numeric_limits<float>::infinity();
    Matrix4x4f matrix;
    matrix.SetIdentity();
    // 0.875 is 14/16 and the 0.0625 offset below is 1/16. For x 100 and width 200 the scale is
    // 0.004375 and the offset 0.0625 - 0.4375 = -0.375, so x = 100 maps to 0.0625 and x = 300 to
    // 0.9375, the inner edges of the border.
    const float xScale = rect.width > 0.0f ? 0.875f / rect.width : infinity;
    const float yScale = rect.height > 0.0f ? 0.875f / rect.height : infinity;
    matrix.Get(0, 0) = xScale;
    matrix.Get(1, 1) = yScale;
    matrix.Get(0, 3) = 0.0625f - rect.x * xScale;
    matrix.Get(1, 3) = 0.0625f - rect.y * yScale;
    // The third output is always 0 and the fourth is z + 1, so geometry at z 0 gets a fourth
    // component of 1.
    matrix.Get(2, 2) = 0.0f;
    matrix.Get(3, 2) = 1.0f;
    matrix.Get(3, 3) = 1.0f;
    return matrix;
}

void SetGUIClipRect(const Rectf& rect)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const Matrix4x4f matrix = MakeGUIClipMatrix(rect);
    std::memcpy(device->GetBuiltinParamValues().matrices[kGUIClipMatrixSlot], matrix.GetPtr(), sizeof(matrix.m_Data));
}

Vector2f TextAnchorPoint(int anchor, bool pixelCorrect, const Rectf& rect)
{
    if (anchor < 0 || anchor > 8)
        return Vector2f(0.0f, 0.0f);
    // Example: anchor 5 on a rectangle at (10, 20) sized 100 by 40 gives x = 10 + 50 * 2 = 110 and
    // y = 20 + 20 * 1 = 40.
    Vector2f point(rect.x + rect.width * 0.5f * (float)(anchor % 3), rect.y + rect.height * 0.5f * (float)(anchor / 3));
    if (pixelCorrect)
        point = Vector2f(std::floor(point.x + 0.5f), std::floor(point.y + 0.5f));
    return point;
}

void DrawStyle(const GUIStyle& style, GUIState& state, const Rectf& position, const GUIContent& content, bool isHover,
               bool isActive, bool on, bool hasKeyboardFocus)
{
    const float width = FixedWidth(style) != 0.0f ? FixedWidth(style) : position.width;
    const float height = FixedHeight(style) != 0.0f ? FixedHeight(style) : position.height;
    // Rounds the edges, not the size, so rectangles that touch still touch afterwards. With x 10.4
    // and width 20.4 the edges become 10 and 31; a neighbour starting at 30.8 also starts at 31.
    const float x0 = std::floor(position.x + 0.5f), y0 = std::floor(position.y + 0.5f);
    const float x1 = std::floor(position.x + width + 0.5f), y1 = std::floor(position.y + height + 0.5f);
    const Rectf r{x0, y0, x1 - x0, y1 - y0};
    const Rectf& visible = state.m_Clip.GetVisibleRect();
    // Skips styles entirely above or below the visible area. There is no such test sideways; there
    // the clip texture does the masking.
    if (y1 < visible.y || y0 > visible.y + visible.height)
        return;
    const bool enabled = state.m_Enabled != 0;
    const GUIStyleState& chosen =
        GetStyleState(style, ChooseStyleState(style, enabled, isHover, isActive, on, hasKeyboardFocus));

    // Has to come before the background, which is masked by whatever rectangle is loaded when it
    // is drawn.
    SetGUIClipRect(visible);
    if (Texture* background = BackgroundOf(chosen))
    {
        const ColorRGBAf tint = Tinted(state.m_Color * state.m_BackgroundColor, enabled);
        const RectOffset& overflow = style.m_Overflow;
        // Overflow enlarges only the background. The content below is still laid out from r, so
        // changing the overflow does not move it.
        const Rectf grown{r.x - (float)overflow.m_Left, r.y - (float)overflow.m_Top,
                          r.width + (float)overflow.GetHorizontal(), r.height + (float)overflow.GetVertical()};
        const RectOffset& border = style.m_Border;
        DrawGUITexture(grown, background, Rectf{0.0f, 0.0f, 1.0f, 1.0f}, border.m_Left, border.m_Right, border.m_Top,
                       border.m_Bottom, ToBytes(tint), GetGUIMaterial(kGUIClipMaterial));
    }

    const ColorRGBAf imageColor = Tinted(state.m_Color * state.m_ContentColor, enabled);
    // The text colour comes from the chosen state, while the image is tinted by the GUI colours
    // alone.
    const ColorRGBAf textColor = Tinted(chosen.m_TextColor * state.m_Color * state.m_ContentColor, enabled);
    TextMeshGenerator* textMesh = style.m_ImagePosition != kImageOnly && !content.m_Text.empty()
                                      ? StyleTextMesh(style, content, r, ToBytes(textColor))
                                      : nullptr;
    // Text is measured before placement because CalcContentRects needs its size to decide how much
    // room the image gets.
    const Vector2f text = TextMeshSize(textMesh);
    Texture* image = style.m_ImagePosition != kTextOnly ? ImageOf(content) : nullptr;
    const Vector2f imageSize = ImageSizeOf(image);
    const Rectf c = Shrunk(r, style.m_Padding);
    const ContentRects rects =
        CalcContentRects(c, imageSize, text, style.m_ContentOffset, style.m_ImagePosition, style.m_Alignment);

    bool clipped = false;
    // The narrower clip is loaded only when the content overflows in some direction; content that
    // fits keeps the visible rectangle and costs no extra matrix loads.
    if (style.m_Clipping != 0 && (c.width < rects.size.x || c.height < rects.size.y))
    {
        // The window follows the content offset and the clip offset but keeps the padded size,
        // then is cut to the visible area so that it cannot reveal anything outside it.
        const Rectf wanted{c.x + style.m_ContentOffset.x + style.m_ClipOffset.x,
                           c.y + style.m_ContentOffset.y + style.m_ClipOffset.y, c.width, c.height};
        const Rectf cut = Intersect(wanted, visible);
        // Nothing of the content would show. Leaving here is fine for the clip matrix, as the
        // narrower rectangle has not been loaded yet.
        if (cut.width <= 0.0f || cut.height <= 0.0f)
            return;
        SetGUIClipRect(cut);
        clipped = true;
    }
    if (rects.text.width > 0.0f && textMesh != nullptr)
        DrawStyleText(*textMesh, style, rects.text);
    if (rects.image.width > 0.0f && image != nullptr)
        DrawGUITexture(rects.image, image, ToBytes(imageColor), GetGUIMaterial(kGUIClipMaterial));
    // Restores the wider rectangle, or later draws that do not load their own would be cut to this
    // style's content.
    if (clipped)
        SetGUIClipRect(visible);
}

void DrawStyleForControl(const GUIStyle& style, GUIState& state, const Rectf& position, const GUIContent& content,
                         int controlID, bool on)
{
    const InputEvent& event = state.GetCurrentEvent();
    const int hot = state.GetEternal().hotControl;
    const bool mouseOver = GUIRectContains(position, event.m_MousePosition) && state.m_Clip.IsMouseInTopClip();
    // While another control is hot, this one shows no hover, so dragging across the GUI does not
    // light up everything under the pointer.
    const bool hover = mouseOver && (hot == controlID || hot == 0);
    if (hover)
        state.m_MouseUsed = 1;
    // Unlike hover, this does not test the top clip, but DrawStyle shows the pressed look only
    // when hover is set as well.
    const bool active = hot == controlID && GUIRectContains(position, event.m_MousePosition) && state.m_Enabled != 0;
    const bool focus = state.m_KeyboardControl == controlID && state.m_Enabled != 0 && state.m_ShowKeyboardFocus != 0;
    DrawStyle(style, state, position, content, hover, active, on, focus);
    if (content.m_Tooltip.empty())
        return;
    // The hot control keeps its tooltip even when the pointer has left it. Controls without a
    // tooltip returned above, so they leave an earlier one in place.
    if (active || hot == controlID || mouseOver)
        state.m_MouseTooltip = content.m_Tooltip;
    if (focus)
        state.m_KeyboardTooltip = content.m_Tooltip;
}

float GetStyleLineHeight(const GUIStyle& style)
{
    IGUIFontQueries* fonts = GetModuleInterface<IGUIFontQueries>();
    if (fonts == nullptr)
        return 0.0f;
    const int font = StyleFont(style);
    const float spacing = fonts->GetLineHeight(font);
    const int ownSize = fonts->GetFontSize(font);
    // A style size of 0 means the font's own size, and a font reporting 0 would make the division
    // below meaningless; both use the spacing unscaled.
    if (style.m_FontSize == 0 || ownSize == 0)
        return spacing;
    // Example: spacing 20 for a font of size 16, used at size 24, gives 24 * 20 / 16 = 30. The
    // result is not rounded.
    return (float)style.m_FontSize * spacing / (float)ownSize;
}

Vector2f CalcStyleSize(const GUIStyle& style, const GUIContent& content)
{
    // With both sizes fixed the content has no influence, so no text is laid out.
    if (FixedWidth(style) != 0.0f && FixedHeight(style) != 0.0f)
        return Vector2f(FixedWidth(style), FixedHeight(style));
    const bool hasText = !content.m_Text.empty();
    Texture* image = ImageOf(content);
    const Vector2f imageSize = style.m_ImagePosition != kTextOnly ? ImageSizeOf(image) : Vector2f(0.0f, 0.0f);
    const Vector2f text = SizingTextSize(style, content, Rectf{0.0f, 0.0f, 0.0f, 0.0f});
    Vector2f size(0.0f, 0.0f);
    switch (style.m_ImagePosition)
    {
        case kImageLeft:
            size = Vector2f(text.x + imageSize.x, std::max(text.y, imageSize.y));
            break;
        case kImageAbove:
            size = Vector2f(std::max(text.x, imageSize.x), text.y + imageSize.y);
            break;
        case kImageOnly:
            size = imageSize;
            break;
        default:
            size = text;
            break;
    }
    // Empty content still takes a line, so that empty fields keep their height.
    if (style.m_ImagePosition != kImageOnly && !hasText && image == nullptr)
        size.y = GetStyleLineHeight(style);
    // Example: 50 by 16 text beside a 20 by 20 image, with 4 of padding on every side, gives 78 by
    // 28. Fixed sizes are applied after this and replace the sum, so they already include the
    // padding.
    size.x += (float)style.m_Padding.GetHorizontal();
    size.y += (float)style.m_Padding.GetVertical();
    if (FixedWidth(style) != 0.0f)
        size.x = FixedWidth(style);
    if (FixedHeight(style) != 0.0f)
        size.y = FixedHeight(style);
    return size;
}

float CalcStyleHeight(const GUIStyle& style, const GUIContent& content, float width)
{
    if (FixedHeight(style) != 0.0f)
        return FixedHeight(style);
    const float image = ImageSize(content).y;
    // The height of 1000 is ample room, so that in WrapWidth the width normally limits an image on
    // the left. At width 200 without padding, a 50 by 50 image keeps scale 1 and the text wraps at
    // 150.
    const float text = SizingTextSize(style, content, Rectf{0.0f, 0.0f, width, 1000.0f}).y;
    float height = 0.0f;
    switch (style.m_ImagePosition)
    {
        case kImageLeft:
            height = std::max(image, text);
            break;
        case kImageAbove:
            height = image + text;
            break;
        case kImageOnly:
            height = image;
            break;
        default:
            height = text;
            break;
    }
    return height + (float)style.m_Padding.GetVertical();
}

void CalcStyleMinMaxWidth(const GUIStyle& style, const GUIContent& content, float& minWidth, float& maxWidth)
{
    if (FixedWidth(style) != 0.0f)
    {
        // Both limits equal the fixed width, with no padding added.
        minWidth = maxWidth = FixedWidth(style);
        return;
    }
    // Without text measuring both are 0 rather than whatever the caller's
    // variables held.
    minWidth = maxWidth = 0.0f;
    TextRendering::ITextRendering* module = GetTextRenderingInterface();
    if (module == nullptr)
        return;
    // Without a loaded font of its own, the style's font size and font style are passed as 0 in
    // the request below.
    const bool ownFont = style.m_Font != 0 && Object::IDToPointer(style.m_Font) != nullptr;
    float text = 0.0f;
    if (!content.m_Text.empty())
    {
        // Measured with wrap width 0, so the result is the text's full unwrapped width even for a
        // style that wraps.
        TextMeshGenerator* mesh = module->GetTextMeshGenerator(
            content.m_Text.Characters(), content.m_Text.Length(), FontForLayout(style), style.m_Alignment, 3,
            style.m_RichText != 0, true, ColorRGBA32(255, 255, 255, 255), ownFont ? style.m_FontSize : 0, 0.0f, 16.0f,
            1.0f, ownFont ? style.m_FontStyle : 0);
        text = TextMeshSize(mesh).x;
    }
    maxWidth = text;
    // Wrapping text may be squeezed to 32 pixels, but the minimum must not exceed the maximum: 120
    // wide text gives 32 to 120, 20 wide text gives 20 to 20.
    minWidth = style.m_WordWrap != 0 ? std::min(maxWidth, 32.0f) : maxWidth;
    const float image = ImageSize(content).x;
    if (image > 0.0f)
    {
        switch (style.m_ImagePosition)
        {
            case kImageOnly:
                minWidth = maxWidth = image;
                break;
            case kImageAbove:
                minWidth = std::max(minWidth, image);
                maxWidth = std::max(maxWidth, image);
                break;
            case kImageLeft:
                // An image on the left adds to both limits: wrapping text of 120 with a 16 wide
                // image and 8 of padding in total ends at 56 to 144.
                minWidth += image;
                maxWidth += image;
                break;
            default:
                break;
        }
    }
    const float padding = (float)style.m_Padding.GetHorizontal();
    minWidth += padding;
    maxWidth += padding;
}

Vector2f GetStyleCursorPixelPosition(const GUIStyle& style, const Rectf& position, const GUIContent& content, int index)
{
    TextRendering::ITextRendering* module = GetTextRenderingInterface();
    TextMeshGenerator* mesh = StyleTextMesh(style, content, position, SizingColor(style));
    // StyleTextMesh yields nothing without the text module or for a wrapped image-only style; the
    // cursor is then reported at the origin.
    if (mesh == nullptr || module == nullptr)
        return Vector2f(0.0f, 0.0f);
    // The padding is taken off here as it was for the wrap width, so that the cursor is placed in
    // the same rectangle the text was wrapped for.
    const Vector2f cursor = module->GetCursorPosition(*mesh, Shrunk(position, style.m_Padding), index);
    return Vector2f(cursor.x + style.m_ContentOffset.x + style.m_ClipOffset.x,
                    cursor.y + style.m_ContentOffset.y + style.m_ClipOffset.y);
}
}  // namespace IMGUI
