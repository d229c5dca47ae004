#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <string>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/SharedTextureData.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/TexEnv.h"
#include "Runtime/Graphics/Tests/RenderTargetTestDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/DrawGUITexture.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleDrawing.h"
#include "Runtime/IMGUI/GUIStyleResources.h"
#include "Runtime/IMGUI/IGUIFontQueries.h"
#include "Runtime/IMGUI/ITextRendering.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/Startup/IBuiltinResourceIDs.h"
#include "Runtime/Startup/IScreenSize.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
using namespace IMGUI;

// Lines 16 high; a font's own size 10.
class FixedFont final : public IGUIFontQueries
{
public:
    float GetLineHeight(int) override { return 16.0f; }
    int GetFontSize(int) override { return 10; }
};

// Lays every character out 10 pixels wide in one line 16 high, and keeps
// what each layout was asked with.
class FixedText final : public TextRendering::ITextRendering
{
public:
    struct Layout
    {
        std::u16string text;
        Font* font;
        int32_t anchor, alignment;
        bool richText, pixelCorrect;
        ColorRGBA32 color;
        int32_t fontSize;
        float wrapWidth, tabSize, lineSpacing;
        int32_t style;
    };
    // Records the request in full, so that a test can look up what the style code asked for as
    // well as the size it got back.
    TextMeshGenerator* GetTextMeshGenerator(const uint16_t* text, int32_t length, Font* font, int32_t anchor,
                                            int32_t alignment, bool richText, bool pixelCorrect, ColorRGBA32 color,
                                            int32_t fontSize, float wrapWidth, float tabSize, float lineSpacing,
                                            int32_t style) override
    {
        // Copied by range, which turns each uint16_t into a char16_t and needs no terminator after
        // the text.
        layouts.push_back(Layout{std::u16string(text, text + length), font, anchor, alignment, richText, pixelCorrect,
                                 color, fontSize, wrapWidth, tabSize, lineSpacing, style});
        // The handle is the recorded layout itself under another type, and GetTextSize casts it
        // back. This relies on the deque: adding at its end leaves references to earlier elements
        // valid, where a vector could move them.
        return reinterpret_cast<TextMeshGenerator*>(&layouts.back());
    }
    Mesh* GetTextMesh(TextMeshGenerator&) override { return nullptr; }
    Vector2f GetTextSize(TextMeshGenerator& generator) override
    {
        // Counts UTF-16 units, so ten letters measure 100 x 16. The wrap width is ignored: the
        // text stays on one line however narrow it is asked to be.
        return Vector2f(10.0f * (float)reinterpret_cast<Layout&>(generator).text.size(), 16.0f);
    }
    Vector2f GetCursorPosition(TextMeshGenerator&, const Rectf& rect, int32_t index) override
    {
        return Vector2f(rect.x + 10.0f * (float)index, rect.y);
    }
    int32_t GetCursorIndex(TextMeshGenerator&, const Rectf&, const Vector2f&) override { return 0; }
    void FlushTextMeshGenerators() override {}
    int32_t GetCharacterIndexForWidth(Font*, const uint16_t*, int32_t, int32_t, int32_t, float) override { return 0; }

    std::deque<Layout> layouts;
};

// Publishes a text module for the scope and puts back the one before.
class ScopedTextRendering
{
public:
    // The initializer reads the module in force before the body replaces it. Scopes can therefore
    // nest, as when a test publishes null inside the fixture's own scope.
    explicit ScopedTextRendering(TextRendering::ITextRendering* text) : m_Previous(GetTextRenderingInterface())
    {
        SetTextRenderingInterface(text);
    }
    ~ScopedTextRendering() { SetTextRenderingInterface(m_Previous); }

private:
    TextRendering::ITextRendering* m_Previous;
};

class Screen640 final : public IScreenSize
{
public:
    void GetScreenSize(int& width, int& height) override
    {
        width = 640;
        height = 480;
    }
};

// A failure is reported at the lines of this helper, so the label is what tells one call from
// another.
void ExpectRect(const Rectf& r, float x, float y, float w, float h, const char* what)
{
    EXPECT_FLOAT_EQ(r.x, x) << what;
    EXPECT_FLOAT_EQ(r.y, y) << what;
    EXPECT_FLOAT_EQ(r.width, w) << what;
    EXPECT_FLOAT_EQ(r.height, h) << what;
}

class IMGUIStyles : public testing::Test
{
protected:
    // The classes first: setting them up registers the fonts' own queries,
    // which would replace the fake below and be dropped at its end.
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    // Styles and contents refer to their images by instance id, so the id is returned and not the
    // pointer.
    int Texture(int width, int height)
    {
        Texture2D* texture = m_Textures.Make<Texture2D>();
        texture->InitTexture(width, height, kTexFormatRGBA32, 0);
        return texture->GetInstanceID();
    }

    // The order of these members matters: each fake comes before the scope that publishes its
    // address, so it is built first and destroyed only after the module before it is back.
    FixedFont m_Font;
    ScopedModuleInterface<IGUIFontQueries> m_RegisteredFont{&m_Font};
    FixedText m_Text;
    ScopedTextRendering m_RegisteredText{&m_Text};
    MadeTextureObjects m_Textures;
};

TEST_F(IMGUIStyles, StatesQualifyOnlyWithABackgroundAndActiveNeedsTheMouseOver)
{
    enum : unsigned
    {
        // Bit i stands for entry i of the states array below, and the index ChooseStyleState
        // returns counts in the same order: N is bit 0 and result 0, ON is bit 4 and result 4.
        N = 1,
        H = 2,
        A = 4,
        F = 8,
        ON = 16,
        OH = 32,
        OA = 64,
        OF = 128
    };
    struct Case
    {
        unsigned backgrounds;
        bool enabled, hover, active, on, focus;
        int expected;
    } cases[] = {
        {N, true, true, false, false, false, 0},            // hover without a background: normal
        {N | H, true, true, false, false, false, 1},        // hover
        {N | H | A, true, true, true, false, false, 2},     // active while hovered
        {N | H | A, true, false, true, false, false, 0},    // active only while hovered
        {N | H | F, true, false, false, false, true, 3},    // keyboard focus
        {N | H, true, false, false, false, true, 1},        // focus falls back to hover's look
        {N | H | A | F, true, true, true, false, true, 2},  // active wins over focus
        {ON | OH, true, true, false, true, false, 5},       // on hover
        {N, true, false, false, true, false, 0},            // on without on normal: normal
        {ON, false, true, false, true, false, 4},           // disabled on: on normal
        {N | H, false, true, false, false, false, 0},       // disabled: normal
        {ON | OF, false, false, false, true, true, 4},      // disabled on ignores focus
    };
    // One texture serves every state, since the choice depends on whether a background resolves
    // and not on which one it is.
    const int background = Texture(4, 4);
    for (const Case& c : cases)
    {
        GUIStyle style;
        GUIStyleState* states[] = {&style.m_Normal,   &style.m_Hover,   &style.m_Active,   &style.m_Focused,
                                   &style.m_OnNormal, &style.m_OnHover, &style.m_OnActive, &style.m_OnFocused};
        // N | H is 3, for example, so states 0 and 1 get the texture and the other six get 0.
        for (int i = 0; i < 8; ++i)
            states[i]->m_Background = (c.backgrounds & (1u << i)) != 0 ? background : 0;
        EXPECT_EQ(ChooseStyleState(style, c.enabled, c.hover, c.active, c.on, c.focus), c.expected)
            << "backgrounds " << c.backgrounds << " enabled " << c.enabled << " hover " << c.hover << " active "
            << c.active << " on " << c.on << " focus " << c.focus;
    }
    // A background that does not resolve counts as none.
    GUIStyle style;
    style.m_Hover.m_Background = 999999;
    EXPECT_EQ(ChooseStyleState(style, true, true, false, false, false), 0);
}

TEST_F(IMGUIStyles, ContentRectanglesPlaceImageAndTextByPositionAndAlignment)
{
    const Rectf c{10, 20, 200, 40};
    // The arguments after the area are the image size, the text size, the content offset, the
    // image position and the alignment.
    ContentRects left = CalcContentRects(c, Vector2f(16, 16), Vector2f(50, 16), Vector2f(0, 0), 0, 0);
    ExpectRect(left.image, 10, 20, 16, 16, "ImageLeft image");
    // The text starts at 10 + 16 + 1 = 27. The extra pixel is not part of the reported size, which
    // is 16 + 50 = 66.
    ExpectRect(left.text, 27, 20, 50, 16, "ImageLeft text one pixel right of the image");
    EXPECT_EQ(left.size, Vector2f(66, 16));

    ContentRects noImage = CalcContentRects(c, Vector2f(0, 0), Vector2f(50, 16), Vector2f(0, 0), 0, 0);
    ExpectRect(noImage.text, 10, 20, 50, 16, "ImageLeft without an image");
    EXPECT_EQ(noImage.image.width, 0.0f);

    // Middle centre: (200 - 50) / 2 across, (40 - 32) / 2 down.
    ContentRects above = CalcContentRects(c, Vector2f(16, 16), Vector2f(50, 16), Vector2f(0, 0), 1, 4);
    // Each part is centred by its own width: 10 + (200 - 16) / 2 = 102 for the image and 10 + (200
    // - 50) / 2 = 85 for the text, which starts 16 below the image.
    ExpectRect(above.image, 102, 24, 16, 16, "ImageAbove image");
    ExpectRect(above.text, 85, 40, 50, 16, "ImageAbove text");

    // Image only shrinks to fit but never grows; the text is ignored.
    ContentRects only = CalcContentRects(c, Vector2f(80, 80), Vector2f(50, 16), Vector2f(0, 0), 2, 0);
    // The scale is the smaller of 200 / 80 and 40 / 80, so the 80 x 80 image becomes 40 x 40.
    ExpectRect(only.image, 10, 20, 40, 40, "ImageOnly image");
    EXPECT_EQ(only.text.width, 0.0f);

    ContentRects text = CalcContentRects(c, Vector2f(16, 16), Vector2f(50, 16), Vector2f(3, 4), 3, 8);
    // Right edge: 10 + 200 - 50 + 3 = 163. Bottom edge: 20 + 40 - 16 + 4 = 48.
    ExpectRect(text.text, 163, 48, 50, 16, "TextOnly at lower right with the content offset");
    EXPECT_EQ(text.image.width, 0.0f);
}

TEST_F(IMGUIStyles, SizesAddPaddingAnEmptyContentTakesALineAndWrappedTextShrinksTo32)
{
    GUIStyle style;
    style.m_Padding = RectOffset{2, 2, 3, 3};
    GUIContent empty;
    // The sides are left, right, top and bottom: 2 + 2 = 4 across, and one line of 16 plus 3 + 3 =
    // 22 down.
    EXPECT_EQ(CalcStyleSize(style, empty), Vector2f(4, 22));

    GUIContent hundred;
    hundred.m_Text = std::string(10, 'x');
    EXPECT_EQ(CalcStyleSize(style, hundred), Vector2f(104, 22));
    float minWidth = -1, maxWidth = -1;
    CalcStyleMinMaxWidth(style, hundred, minWidth, maxWidth);
    EXPECT_EQ(minWidth, 104.0f);
    EXPECT_EQ(maxWidth, 104.0f);
    style.m_WordWrap = 1;
    CalcStyleMinMaxWidth(style, hundred, minWidth, maxWidth);
    // With word wrap the minimum is 32 plus the padding of 4, while the maximum stays at the
    // unwrapped 100 + 4.
    EXPECT_EQ(minWidth, 36.0f);
    EXPECT_EQ(maxWidth, 104.0f);

    GUIContent withImage = hundred;
    withImage.m_Image = Texture(30, 50);
    style.m_ImagePosition = 2;
    // The image is 50 high and is not enlarged to the 96 pixels left inside the padding: 50 + 6 =
    // 56.
    EXPECT_EQ(CalcStyleHeight(style, withImage, 100.0f), 56.0f) << "ImageOnly ignores the text";
    EXPECT_EQ(CalcStyleSize(style, withImage), Vector2f(34, 56));
    CalcStyleMinMaxWidth(style, withImage, minWidth, maxWidth);
    EXPECT_EQ(minWidth, 34.0f);
    EXPECT_EQ(maxWidth, 34.0f);
    style.m_ImagePosition = 0;
    // Side by side, the taller part decides: the image's 50 against the text's 16, plus 6.
    EXPECT_EQ(CalcStyleHeight(style, withImage, 100.0f), 56.0f);
    style.m_ImagePosition = 1;
    // One above the other, both heights count: 50 + 16 + 6 = 72.
    EXPECT_EQ(CalcStyleHeight(style, withImage, 100.0f), 72.0f);

    style.m_FixedWidth = 70;
    style.m_FixedHeight = 9;
    // A fixed size replaces the measured one outright, and the padding is not added to it.
    EXPECT_EQ(CalcStyleSize(style, withImage), Vector2f(70, 9));
    CalcStyleMinMaxWidth(style, withImage, minWidth, maxWidth);
    EXPECT_EQ(minWidth, 70.0f);
    EXPECT_EQ(maxWidth, 70.0f);

    // Without anything to measure text with, both widths are written as 0.
    GUIStyle plain;
    // Hides the fixture's text module until the end of the test.
    ScopedTextRendering none(nullptr);
    minWidth = maxWidth = -1;
    CalcStyleMinMaxWidth(plain, hundred, minWidth, maxWidth);
    EXPECT_EQ(minWidth, 0.0f);
    EXPECT_EQ(maxWidth, 0.0f);
}

TEST_F(IMGUIStyles, HostileOffsetsSumIn64BitsAndNonFiniteFixedSizesCountAsUnset)
{
    // Stored sides whose sums pass the int range, and fixed sizes of NaN and
    // infinity: the sizes are the 64-bit sums, measured as if no fixed size.
    GUIStyle style;
    const int32_t most = 2147483647;
    // Left plus right, and top plus bottom, are each twice the largest int.
    style.m_Padding = RectOffset{most, most, most, most};
    // The overflow sides are extreme as well, yet they have no part in the expected sizes.
    style.m_Overflow = RectOffset{most, most, -most, -most};
    style.m_FixedWidth = NAN;
    style.m_FixedHeight = INFINITY;
    GUIContent hundred;
    hundred.m_Text = std::string(10, 'x');
    // 4294967294, worked out in double because an int cannot hold it.
    const float sum = (float)(2.0 * most);
    EXPECT_EQ(CalcStyleSize(style, hundred), Vector2f(100.0f + sum, 16.0f + sum));
    EXPECT_EQ(CalcStyleHeight(style, hundred, 100.0f), 16.0f + sum);
    float minWidth = -1, maxWidth = -1;
    CalcStyleMinMaxWidth(style, hundred, minWidth, maxWidth);
    EXPECT_EQ(minWidth, 100.0f + sum);
    EXPECT_EQ(maxWidth, 100.0f + sum);
    // Infinity now comes with a minus sign and NaN moves to the height. Either one, if used as a
    // size, would show up in the result as a value that is not finite.
    style.m_FixedWidth = -INFINITY;
    style.m_FixedHeight = NAN;
    const Vector2f size = CalcStyleSize(style, hundred);
    EXPECT_TRUE(std::isfinite(size.x) && std::isfinite(size.y));
}

TEST_F(IMGUIStyles, TheLineHeightScalesTheFontsSpacingByTheStylesSize)
{
    GUIStyle style;
    EXPECT_EQ(GetStyleLineHeight(style), 16.0f);
    style.m_FontSize = 25;
    // The font's own size is 10 with lines of 16, so size 25 gives 16 * 25 / 10 = 40. Without a
    // size of its own the style keeps the 16.
    EXPECT_EQ(GetStyleLineHeight(style), 40.0f);
    // With nothing to ask about fonts, the height is 0 instead of a guess.
    ScopedModuleInterface<IGUIFontQueries> none(nullptr);
    EXPECT_EQ(GetStyleLineHeight(style), 0.0f);
}

TEST_F(IMGUIStyles, TextIsLaidOutWithTheStylesSettingsAndWrapsBesideALeftImage)
{
    GUIStyle style;
    style.m_Alignment = 5;
    style.m_RichText = 0;
    style.m_FontSize = 14;
    style.m_FontStyle = 2;
    style.m_Padding = RectOffset{4, 6, 1, 1};
    style.m_Normal.m_TextColor = ColorRGBAf{1.0f, 0.5f, 0.0f, 1.0f};
    GUIContent content;
    content.m_Text = "h\xc3\xa9!";
    // The padding takes 1 above and 1 below the single line of 16.
    EXPECT_EQ(CalcStyleHeight(style, content, 110.0f), 18.0f);
    ASSERT_EQ(m_Text.layouts.size(), 1u);
    const FixedText::Layout& plain = m_Text.layouts.back();
    EXPECT_EQ(plain.text, std::u16string(u"h\u00e9!")) << "UTF-8 arrives as UTF-16";
    EXPECT_EQ(plain.anchor, 5);
    EXPECT_EQ(plain.alignment, 3);
    EXPECT_FALSE(plain.richText);
    EXPECT_TRUE(plain.pixelCorrect);
    EXPECT_EQ(plain.fontSize, 14);
    EXPECT_EQ(plain.style, 2);
    EXPECT_EQ(plain.tabSize, 16.0f);
    EXPECT_EQ(plain.lineSpacing, 1.0f);
    EXPECT_EQ(plain.wrapWidth, 0.0f) << "no wrap without word wrap";
    // Measuring uses the normal state's colour.
    EXPECT_EQ(plain.color.r, 255);
    // 0.5 * 255 is 127.5, rounded up to 128.
    EXPECT_EQ(plain.color.g, 128);
    EXPECT_EQ(plain.color.b, 0);

    // Word wrap at the content width less a left image scaled to fit:
    // min(100 / 40, 998 / 20) clamps to 1, so 100 - 40.
    style.m_WordWrap = 1;
    content.m_Image = Texture(40, 20);
    CalcStyleHeight(style, content, 110.0f);
    // The 110 asked for lose 4 + 6 of padding, which leaves the 100 that the image then narrows by
    // 40.
    EXPECT_EQ(m_Text.layouts.back().wrapWidth, 60.0f);
    style.m_ImagePosition = 1;
    CalcStyleHeight(style, content, 110.0f);
    EXPECT_EQ(m_Text.layouts.back().wrapWidth, 100.0f) << "an image above takes no width";
    const size_t before = m_Text.layouts.size();
    style.m_ImagePosition = 2;
    // Neither call needs a text size here, so the count of recorded layouts must not move.
    CalcStyleSize(style, content);
    CalcStyleHeight(style, content, 110.0f);
    EXPECT_EQ(m_Text.layouts.size(), before) << "a wrapped image-only style lays no text out";

    // The cursor is the module's in the content rectangle, moved by the
    // content and clip offsets.
    style.m_ImagePosition = 0;
    style.m_WordWrap = 0;
    style.m_ContentOffset = Vector2f(2, 3);
    style.m_ClipOffset = Vector2f(-1, 5);
    // The content starts at (10 + 4, 20 + 1). Two characters add 20, and the two offsets add 2 - 1
    // across and 3 + 5 down: 14 + 20 + 1 = 35 and 21 + 8 = 29.
    EXPECT_EQ(GetStyleCursorPixelPosition(style, Rectf{10, 20, 200, 30}, content, 2), Vector2f(35, 29));
    ScopedTextRendering none(nullptr);
    EXPECT_EQ(GetStyleCursorPixelPosition(style, Rectf{10, 20, 200, 30}, content, 2), Vector2f(0, 0));
}

TEST_F(IMGUIStyles, MinMaxWidthsUseTheStylesSizeOnlyWithItsOwnFontAndTheImageOnlyWhenThereIsOne)
{
    GUIStyle style;
    style.m_FontSize = 14;
    style.m_FontStyle = 1;
    GUIContent content;
    content.m_Text = std::string("xxxx");
    float minWidth = -1, maxWidth = -1;
    style.m_Font = 999999;  // does not resolve
    CalcStyleMinMaxWidth(style, content, minWidth, maxWidth);
    ASSERT_FALSE(m_Text.layouts.empty());
    // The 14 and the 1 set above are held back and arrive as 0, because the style's font id leads
    // to no font.
    EXPECT_EQ(m_Text.layouts.back().fontSize, 0);
    EXPECT_EQ(m_Text.layouts.back().style, 0);
    EXPECT_EQ(m_Text.layouts.back().color.r, 255) << "measured in white";
    EXPECT_EQ(m_Text.layouts.back().color.b, 255);
    // An empty font object is enough, since the id only has to resolve; the fake layout stores the
    // pointer and reads nothing through it.
    Object* font = Object::Produce(ClassID(Font), 0, kMemBaseObject, kCreateObjectDefault);
    style.m_Font = font->GetInstanceID();
    CalcStyleMinMaxWidth(style, content, minWidth, maxWidth);
    EXPECT_EQ(m_Text.layouts.back().fontSize, 14);
    EXPECT_EQ(m_Text.layouts.back().style, 1);
    DestroySingleObject(font);

    // Image only, but no image: the text's widths stay.
    style.m_Font = 0;
    style.m_ImagePosition = 2;
    CalcStyleMinMaxWidth(style, content, minWidth, maxWidth);
    // Four characters of 10 with no padding. Image-only would otherwise leave the text out, but
    // there is no image to measure.
    EXPECT_EQ(minWidth, 40.0f);
    EXPECT_EQ(maxWidth, 40.0f);
}

TEST(IMGUIStyleGeometry, TheClipMatrixMapsTheRectangleOntoTheInnerTexels)
{
    const Matrix4x4f m = MakeGUIClipMatrix(Rectf{10, 20, 100, 50});
    auto map = [&m](float x, float y) {
        return Vector2f(m.Get(0, 0) * x + m.Get(0, 1) * y + m.Get(0, 3),
                        m.Get(1, 0) * x + m.Get(1, 1) * y + m.Get(1, 3));
    };
    // The rectangle's edges go to 1/16 and 15/16, one texel inside a 16-texel texture. Across, the
    // scale is 0.875 / 100 = 0.00875 and the offset 0.0625 - 10 * 0.00875 = -0.025, so x 110 gives
    // 0.9625 - 0.025 = 0.9375.
    EXPECT_NEAR(map(10, 20).x, 0.0625f, 1e-6f);
    EXPECT_NEAR(map(10, 20).y, 0.0625f, 1e-6f);
    EXPECT_NEAR(map(110, 70).x, 0.9375f, 1e-6f);
    EXPECT_NEAR(map(110, 70).y, 0.9375f, 1e-6f);
    EXPECT_EQ(m.Get(2, 2), 0.0f);
    EXPECT_EQ(m.Get(3, 2), 1.0f);
    EXPECT_EQ(m.Get(3, 3), 1.0f);
    // A width of 0 and a height of -1 both give positive infinity. Plain division by the height
    // would have given -0.875, a mirrored scale.
    const Matrix4x4f empty = MakeGUIClipMatrix(Rectf{0, 0, 0, -1});
    EXPECT_EQ(empty.Get(0, 0), std::numeric_limits<float>::infinity());
    EXPECT_EQ(empty.Get(1, 1), std::numeric_limits<float>::infinity());
}

TEST(IMGUIStyleGeometry, TextAnchorPointsAreTheRectanglesEdgesAndCentres)
{
    const Rectf r{10.2f, 20.2f, 31, 11};
    struct Case
    {
        // Anchors 0 to 8 run left to right and then down, so 4 is the centre and 8 the lower
        // right. Values beyond that range give (0, 0).
        int anchor;
        // These are rounded to whole pixels: the centre lies at 10.2 + 15.5 = 25.7 and becomes 26,
        // the right edge at 41.2 becomes 41. Passing false below keeps the 25.7.
        float x, y;
    } cases[] = {{0, 10, 20}, {1, 26, 20}, {2, 41, 20}, {3, 10, 26}, {4, 26, 26}, {8, 41, 31}, {9, 0, 0}, {-1, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(TextAnchorPoint(c.anchor, true, r), Vector2f(c.x, c.y)) << "anchor " << c.anchor;
    EXPECT_NEAR(TextAnchorPoint(4, false, r).x, 25.7f, 1e-4f);
}

// Adds a recording device, a screen size and a GUI state in the middle of a repaint to the fakes
// of IMGUIStyles, which is what DrawStyle needs to run.
class IMGUIStyleDrawing : public IMGUIStyles
{
protected:
    void SetUp() override
    {
        m_Saved = GetGfxDeviceInstance();
        SetGfxDevice(&m_Device);
        m_Event.m_Type = kEventRepaint;
        // Far from every control, so that hovering has no part in the drawing.
        m_Event.m_MousePosition = Vector2f(-100, -100);
        m_State.SetCurrentEvent(&m_Event);
        m_State.m_Clip.BeginOnGUI(m_Event);
        // A 200 x 100 view scrolled down by 200: y 200 to 300 can be seen.
        m_State.m_Clip.Push(m_Event, Rectf{0, 0, 200, 100}, Vector2f(0, -200), Vector2f(0, 0), false);
    }
    // The device is a member, so the global pointer has to leave it before the fixture is
    // destroyed.
    void TearDown() override { SetGfxDevice(m_Saved); }

    RecordingGfxDevice m_Device;
    GfxDevice* m_Saved = nullptr;
    Screen640 m_Screen;
    ScopedModuleInterface<IScreenSize> m_RegisteredScreen{&m_Screen};
    GUIState m_State;
    InputEvent m_Event;
};

TEST_F(IMGUIStyleDrawing, AControlWhollyOutsideTheVisibleRectangleIsNotDrawnAndOthersLoadTheVisibleClip)
{
    ASSERT_EQ(m_State.m_Clip.GetVisibleRect().y, 200.0f);
    // Nothing to draw with the recording device: its materials would outlive it.
    GUIStyle style;
    GUIContent content;
    // Drawing starts by loading the clip matrix of the visible rectangle:
    // a control that is skipped leaves the marker in place.
    float* clip = m_Device.GetBuiltinParamValues().matrices[13];
    struct Case
    {
        // The control is 20 high and touching counts as visible: from 180 it ends exactly at the
        // view's top, 200, and at 300 it starts exactly at its bottom. From 170 it ends at 190 and
        // is skipped, and so is one that starts at 301.
        float y;
        bool drawn;
    } cases[] = {{170, false}, {180, true}, {250, true}, {300, true}, {301, false}};
    for (const Case& c : cases)
    {
        // Element 13 of a column-major matrix is row 1 of column 3, the shift in y. The marker is
        // written again for each case, as a drawn control overwrites it.
        clip[13] = 12345.0f;
        DrawStyle(style, m_State, Rectf{10, c.y, 50, 20}, content, false, false, false, false);
        EXPECT_EQ(clip[13] != 12345.0f, c.drawn) << "control at y " << c.y;
        if (c.drawn)
        {
            // The visible rectangle starts at y 200 and is 100 high: 0.0625 - 200 * 0.00875 =
            // -1.6875. It does not depend on where the control is.
            EXPECT_NEAR(clip[13], 0.0625f - 200.0f * 0.875f / 100.0f, 1e-5f);
        }
    }
}
}  // namespace

namespace
{
TEST(IMGUIStyleResources, TheClipTextureIsOpaqueInsideItsBorderAndBoundByTheFirstMaterial)
{
    EnsureEngineClassesInitialized();
    Texture2D* clip = IMGUI::GetGUIClipTexture();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(IMGUI::GetGUIClipTexture(), clip) << "made once";
    EXPECT_EQ(clip->GetName(), std::string("VantuGUIClip"));
    EXPECT_EQ(clip->GetHideFlags(), 61);
    EXPECT_EQ(clip->GetTextureFormat(), kTexFormatAlpha8);
    EXPECT_EQ(clip->GetSettings().m_FilterMode, 0);
    EXPECT_EQ(clip->GetSettings().m_WrapMode, 1);
    ASSERT_EQ(clip->GetDataWidth(), 16);
    ASSERT_EQ(clip->GetDataHeight(), 16);
    ASSERT_NE(clip->GetTextureData(), nullptr);
    // Alpha8 stores one byte per texel, so row y starts at y * 16.
    const uint8_t* texels = clip->GetTextureData()->GetImage(0);
    struct Case
    {
        int x, y, value;
    } cases[] = {{0, 5, 0}, {15, 5, 0}, {5, 0, 0}, {5, 15, 0}, {1, 1, 255}, {14, 14, 255}, {14, 1, 255}, {0, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(texels[c.y * 16 + c.x], c.value) << c.x << ", " << c.y;

    // Without the built-in shaders there is no material, yet the clip
    // texture is bound for whatever draws next.
    const int32_t name = FastPropertyName::Intern("_GUIClipTexture");
    int kind = 0;
    EXPECT_EQ(IMGUI::GetGUIMaterial(IMGUI::kGUIBlitMaterial), nullptr);
    // Null is passed where a sheet could go, so the texture has to come from the global
    // properties.
    const Shadrel::TexEnv* bound =
        Shadrel::PropertySheet::FindTextureSource(nullptr, &GetShaderGlobalState().globalProperties, name, 2, &kind);
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound->textureID, clip->GetTextureID());

    // Another device has none of the old texture's texels: it gets its own.
    const int oldID = clip->GetInstanceID();
    RecordingGfxDevice other;
    GfxDevice* saved = GetGfxDeviceInstance();
    SetGfxDevice(&other);
    Texture2D* remade = IMGUI::GetGUIClipTexture();
    ASSERT_NE(remade, nullptr);
    EXPECT_NE(remade->GetInstanceID(), oldID);
    EXPECT_EQ(Object::IDToPointer(oldID), nullptr) << "the old one is destroyed";
    // The new texture was made on the device that ends with this test, so it is destroyed while
    // that device is still the current one.
    DestroySingleObject(remade);
    SetGfxDevice(saved);
}
}  // namespace

namespace
{
// Knows a single font file and answers 0 to any other request. Each request is counted, found or
// not, so that a test can tell a kept answer from a new lookup.
class BuiltinFonts final : public IBuiltinResourceIDs
{
public:
    int32_t GetBuiltinResourceInstanceID(int classID, const char* fileName) override
    {
        ++lookups;
        return classID == ClassID(Font) && std::string(fileName) == "Arial.ttf" ? font : 0;
    }
    int32_t font = 0;
    int lookups = 0;
};

TEST(IMGUIStyleFonts, AStyleFallsBackToTheDefaultThenTheBuiltInFontLookedUpOnce)
{
    EnsureEngineClassesInitialized();
    // Kept as an id and not as a pointer: if that font is destroyed in the meantime, looking it up
    // at the end gives null and not a stale address.
    const int savedDefault = GUIStyle::GetDefaultFontInstanceID();
    Object* builtin = Object::Produce(ClassID(Font), 0, kMemBaseObject, kCreateObjectDefault);
    Object* chosen = Object::Produce(ClassID(Font), 0, kMemBaseObject, kCreateObjectDefault);
    BuiltinFonts resources;
    resources.font = builtin->GetInstanceID();
    {
        ScopedModuleInterface<IBuiltinResourceIDs> registered(&resources);
        // Done after the fake is registered, so that the next fallback has to ask the fake and not
        // reuse an earlier answer.
        GUIStyle::ForgetBuiltinFontForTests();
        GUIStyle::SetDefaultFont(nullptr);
        EXPECT_EQ(GUIStyle::GetDefaultFontInstanceID(), builtin->GetInstanceID());
        GUIStyle style;
        style.m_Font = 999999;  // does not resolve
        EXPECT_EQ(style.GetFontInstanceID(), builtin->GetInstanceID());
        GUIStyle::SetDefaultFont(chosen);
        EXPECT_EQ(style.GetFontInstanceID(), chosen->GetInstanceID());
        // The style's own font comes before the default, which is still the chosen one here.
        style.m_Font = builtin->GetInstanceID();
        EXPECT_EQ(style.GetFontInstanceID(), builtin->GetInstanceID());
        style.m_Font = 0;
        DestroySingleObject(chosen);
        EXPECT_EQ(style.GetFontInstanceID(), builtin->GetInstanceID()) << "a destroyed default falls back";
        // The built-in font answered three of the queries above from this one lookup.
        EXPECT_EQ(resources.lookups, 1);

        // A built-in font that is gone is reported once and gives none.
        DestroySingleObject(builtin);
        ConsoleCapture console;
        EXPECT_EQ(style.GetFontInstanceID(), 0);
        EXPECT_EQ(style.GetFontInstanceID(), 0);
        const std::string text = console.Text();
        const std::string message = "Couldn't load default font or font material!";
        EXPECT_NE(text.find(message), std::string::npos) << text;
        // The first and the last occurrence are at the same place, so the message was printed once
        // although the font was asked for twice.
        EXPECT_EQ(text.find(message), text.rfind(message)) << text;
    }
    // The remembered font has been destroyed and the fake is no longer registered, so the next
    // user has to look the font up anew.
    GUIStyle::ForgetBuiltinFontForTests();
    ConsoleCapture quiet;
    GUIStyle::SetDefaultFont(Object::IDToPointer(savedDefault));
}

// Styles keep the font they resolved: a kept answer must never outlive the
// font it names, nor a change of the style's own or the default font.
TEST(IMGUIStyleFonts, AResolvedFontIsAskedAgainOnceAnyObjectIsDestroyedOrTheDefaultChanges)
{
    EnsureEngineClassesInitialized();
    const int savedDefault = GUIStyle::GetDefaultFontInstanceID();
    auto makeFont = [] { return Object::Produce(ClassID(Font), 0, kMemBaseObject, kCreateObjectDefault); };
    Object* first = makeFont();
    Object* second = makeFont();
    Object* own = makeFont();
    Object* unrelated = makeFont();
    GUIStyle::SetDefaultFont(first);
    GUIStyle style;
    EXPECT_EQ(style.GetFont(), first);
    // The same question twice: whether the answer is worked out or kept, it must be the same font.
    EXPECT_EQ(style.GetFont(), first);
    GUIStyle::SetDefaultFont(second);
    EXPECT_EQ(style.GetFont(), second) << "a new default font";
    // Copied after the style has resolved its font. The copy is asked again at the end, when that
    // font is gone.
    GUIStyle copy = style;
    EXPECT_EQ(copy.GetFont(), second);

    style.m_Font = own->GetInstanceID();
    EXPECT_EQ(style.GetFont(), own) << "the style's own font";
    // The freed font's memory may be taken by the next object made.
    DestroySingleObject(own);
    Object* next = makeFont();
    // If the new font took over the freed address, a kept pointer would look like a live font;
    // expecting second rules that out.
    EXPECT_EQ(style.GetFont(), second) << "a destroyed own font falls back";
    style.m_Font = 0;
    EXPECT_EQ(style.GetFont(), second);
    DestroySingleObject(unrelated);
    EXPECT_EQ(style.GetFont(), second) << "any other destruction only asks again";
    DestroySingleObject(second);
    // Only the address is compared here; the destroyed font is not read.
    EXPECT_NE(style.GetFont(), second) << "a destroyed default font";
    EXPECT_NE(copy.GetFont(), second);

    ConsoleCapture quiet;
    GUIStyle::SetDefaultFont(Object::IDToPointer(savedDefault));
    // Of the five fonts made, these two are left; the others were destroyed along the way.
    for (Object* font : {first, next})
        DestroySingleObject(font);
}
}  // namespace

namespace
{
TEST(IMGUIContentText, UTF8TextIsConvertedIntoAnOwnedBufferAndCopiesOwnTheirs)
{
    struct Case
    {
        const char* utf8;
        // The four-byte sequence becomes a surrogate pair, so with the exclamation mark the text
        // has a length of 3.
        std::u16string units;
    } cases[] = {
        {"", u""},          {"Axe", u"Axe"}, {"h\xc3\xa9", u"h\u00e9"}, {"\xf0\x9f\x94\xa5!", u"\U0001F525!"},
        {"bad \xc3(", u""},  // ill-formed: nothing
    };
    for (const Case& c : cases)
    {
        const UTF16String text{std::string(c.utf8)};
        EXPECT_EQ(std::u16string(text.Characters(), text.Characters() + text.Length()), c.units) << c.utf8;
        EXPECT_EQ(text.OwnsCharacters(), !c.units.empty()) << "an empty text has no buffer: " << c.utf8;
        const UTF16String copy = text;
        EXPECT_EQ(copy.Length(), text.Length());
        // Empty texts are exempt, as they have no buffer whose address could differ.
        EXPECT_TRUE(copy.empty() || copy.Characters() != text.Characters()) << "a copy has its own buffer";
    }
    UTF16String moved{std::string("Torch")};
    // Noted before the move: the same address in the target shows that the buffer was handed over
    // and not copied.
    const uint16_t* buffer = moved.Characters();
    UTF16String target = std::move(moved);
    EXPECT_EQ(target.Characters(), buffer);
    EXPECT_TRUE(target.OwnsCharacters());
    // The source must end up empty, since the target now owns the buffer and two owners would both
    // free it.
    EXPECT_TRUE(moved.empty());
}
}  // namespace
