/*
 * Draws a button style into an offscreen scene and judges it by reading pixels back, then checks
 * how the GUI looks up a font's data by instance ID. The drawing tests share one static
 * GUIStyleScene and feed it through its event's mouse position and the global hotControl. Each
 * repaint keeps one order: BeginRepaint, draw, read pixels, EndRepaint. The label is told from the
 * button by its green channel alone, so the backgrounds used here keep green low.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIStyleDrawing.h"
#include "Runtime/IMGUI/IGUIFontQueries.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/TextRendering/Tests/GUIStyleTestSupport.h"
#include "Runtime/TextRendering/Tests/TextRenderingFontFixture.h"

namespace
{
const int kWidth = 128;
const int kHeight = 64;
// Spans x 8 to 120 and y 8 to 48, so its centre is (64, 28). Inside the 4-pixel frame the fill
// covers x 12 to 116 and y 12 to 44; the sampled pixels below are chosen from these numbers.
const Rectf kButton{8, 8, 112, 40};
const int kButtonID = 7;

bool Near(ColorRGBA32 a, ColorRGBA32 b, int tolerance = 8)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
}

std::string Describe(ColorRGBA32 c)
{
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," + std::to_string(c.a);
}

class TextRenderingGUIStyleDrawing : public ::testing::Test
{
protected:
    // One scene serves the whole suite; the optional lets it be built here and destroyed in
    // TearDownTestSuite instead of at static destruction.
    static void SetUpTestSuite() { s_Scene.emplace(kWidth, kHeight); }
    static void TearDownTestSuite() { s_Scene.reset(); }
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, but TearDown still runs, so TearDown
        // touches only the global state and not the scene.
        if (!s_Scene->Ready())
            GTEST_SKIP() << "no surfaceless EGL context or test font";
    }
    void TearDown() override { GetEternalGUIState().hotControl = 0; }

    // Draws the button once in a repaint with the mouse there and the hot
    // control given.
    void DrawButton(const GUIStyle& style, const GUIContent& content, Vector2f mouse, int hot, bool on)
    {
        GUIStyleScene& scene = *s_Scene;
        scene.Event().m_MousePosition = mouse;
        GetEternalGUIState().hotControl = hot;
        // The input is set before the repaint starts, and the repaint is left open: the caller
        // reads its pixels and then calls EndRepaint.
        scene.BeginRepaint();
        IMGUI::DrawStyleForControl(style, scene.State(), kButton, content, kButtonID, on);
    }
    // The pixels inside the button's frame that show the text colour, and
    // the box around them.
    int TextPixels(Rectf* box = nullptr)
    {
        const std::vector<ColorRGBA32> pixels = s_Scene->ReadPixels();
        int count = 0, x0 = kWidth, y0 = kHeight, x1 = -1, y1 = -1;
        // Stays inside the frame, because its white has full green and would count as text. The
        // yellow text has green 255 and the greenest background 100, so 160 separates them.
        for (int y = 12; y < 44; ++y)
            for (int x = 20; x < 108; ++x)
            {
                if (pixels[(size_t)(y * kWidth + x)].g <= 160)
                    continue;
                ++count;
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
        // x1 and y1 are the last matching pixels, hence the + 1. With no match the box is {128,
        // 64, -128, -64}, so only a count above 0 gives it meaning.
        if (box != nullptr)
            *box = Rectf{(float)x0, (float)y0, (float)(x1 + 1 - x0), (float)(y1 + 1 - y0)};
        return count;
    }

    static std::optional<GUIStyleScene> s_Scene;
};
std::optional<GUIStyleScene> TextRenderingGUIStyleDrawing::s_Scene;

TEST_F(TextRenderingGUIStyleDrawing, OneButtonInFourStatesShowsEachBackgroundWithItsFrameAndLabel)
{
    const ColorRGBA32 backgrounds[4] = {ColorRGBA32(200, 0, 0, 255), ColorRGBA32(0, 0, 200, 255),
                                        ColorRGBA32(120, 0, 120, 255), ColorRGBA32(0, 100, 100, 255)};
    const GUIStyle style = s_Scene->MakeButtonStyle(backgrounds, ColorRGBAf{1.0f, 1.0f, 0.0f, 1.0f});
    GUIContent label;
    label.m_Text = "Survive!";
    const Vector2f inside(60, 28), outside(-50, -50);
    struct Case
    {
        const char* what;
        Vector2f mouse;
        int hot;
        bool on;
        int background;
    } cases[] = {
        {"normal", outside, 0, false, 0},
        {"hover", inside, 0, false, 1},
        {"active", inside, kButtonID, false, 2},
        {"on", outside, 0, true, 3},
        {"another control is hot: no hover", inside, kButtonID + 1, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        DrawButton(style, label, c.mouse, c.hot, c.on);
        // This point is fill between the frame and the centred label, so neither colours the
        // sample.
        const ColorRGBA32 fill = s_Scene->ReadPixel(22, 28);
        EXPECT_TRUE(Near(fill, backgrounds[c.background])) << Describe(fill);
        // The 4-pixel frame of the nine slices stays 4 pixels wide.
        EXPECT_TRUE(Near(s_Scene->ReadPixel(9, 28), ColorRGBA32(255, 255, 255, 255)));
        EXPECT_TRUE(Near(s_Scene->ReadPixel(60, 46), ColorRGBA32(255, 255, 255, 255)));
        EXPECT_TRUE(Near(s_Scene->ReadPixel(4, 28), ColorRGBA32(0, 0, 0, 0))) << "left of the button";
        Rectf box;
        EXPECT_GT(TextPixels(&box), 40) << "the yellow label";
        // Centred in the button: the middle of its glyphs' box near (64, 28).
        EXPECT_NEAR(box.x + box.width * 0.5f, 64.0f, 3.0f) << box.x << " " << box.width;
        EXPECT_NEAR(box.y + box.height * 0.5f, 28.0f, 3.0f) << box.y << " " << box.height;
        s_Scene->EndRepaint();
    }

    // Without text only the background is there.
    DrawButton(style, GUIContent(), outside, 0, false);
    EXPECT_EQ(TextPixels(), 0);
    s_Scene->EndRepaint();
}

TEST_F(TextRenderingGUIStyleDrawing, TheClipTextureMasksEverythingOutsideTheInnermostClip)
{
    const ColorRGBA32 red(200, 0, 0, 255);
    // All four states are red, so the sampled colour depends on the clip and not on the state
    // DrawStyle picks.
    const ColorRGBA32 backgrounds[4] = {red, red, red, red};
    const GUIStyle style = s_Scene->MakeButtonStyle(backgrounds, ColorRGBAf{1.0f, 1.0f, 0.0f, 1.0f});
    GUIContent label;
    label.m_Text = "Survive!";
    GUIStyleScene& scene = *s_Scene;
    scene.BeginRepaint();
    // A group 30 wide at the left: inside it the button keeps its place.
    scene.State().m_Clip.Push(scene.Event(), Rectf{0, 0, 30, 64}, Vector2f(0, 0), Vector2f(0, 0), false);
    IMGUI::DrawStyle(style, scene.State(), kButton, label, false, false, false, false);
    scene.State().m_Clip.Pop(scene.Event());
    EXPECT_TRUE(Near(scene.ReadPixel(22, 28), red)) << Describe(scene.ReadPixel(22, 28));
    // Column 29 is the last one inside the 30-wide clip; 32 and 100 are still inside the button,
    // so only the clip can leave them empty.
    EXPECT_TRUE(Near(scene.ReadPixel(29, 28), red)) << Describe(scene.ReadPixel(29, 28));
    EXPECT_TRUE(Near(scene.ReadPixel(32, 28), ColorRGBA32(0, 0, 0, 0))) << Describe(scene.ReadPixel(32, 28));
    EXPECT_TRUE(Near(scene.ReadPixel(100, 28), ColorRGBA32(0, 0, 0, 0)));
    EXPECT_EQ(TextPixels(), 0) << "the label, at the middle, lies outside";
    scene.EndRepaint();
}
}  // namespace

namespace
{
class TextRenderingGUIFontQueries : public TextRenderingFontFixture
{
};

TEST_F(TextRenderingGUIFontQueries, TheGUIFindsAFontsObjectMetricsAndGlyphTextureByInstanceID)
{
    IGUIFontQueries* queries = GetModuleInterface<IGUIFontQueries>();
    ASSERT_NE(queries, nullptr);
    Font* font = Keep(MakeTestFont());
    StaticTestFontMetrics metrics;
    metrics.fontSize = 12;
    metrics.lineSpacing = 15.0f;
    FillStaticTestFont(*font, metrics);
    const int id = font->GetInstanceID();
    EXPECT_EQ(queries->AsFont(font), font);
    EXPECT_EQ(queries->AsFont(nullptr), nullptr);
    EXPECT_EQ(queries->GetFontSize(id), 12);
    EXPECT_EQ(queries->GetLineHeight(id), 15.0f);

    // The glyph texture.
    Texture2D* own = MakeLiveObject<Texture2D>();
    font->SetTexture(nullptr);
    EXPECT_EQ(queries->GetFontTextureID(id), 0);
    font->SetTexture(own);
    EXPECT_EQ(queries->GetFontTextureID(id), own->GetInstanceID());

    // Ids of no font, or of something else, answer nothing.
    for (int other : {0, own->GetInstanceID(), 987654})
    {
        // The texture's id belongs to a live object of another type, so the lookup must check the
        // type and not just that the object exists.
        EXPECT_EQ(queries->AsFont(Object::IDToPointer(other)), nullptr) << other;
        EXPECT_EQ(queries->GetFontTextureID(other), 0) << other;
        EXPECT_EQ(queries->GetFontSize(other), 0) << other;
    }
    // The font lets go of the texture before it is destroyed, so it is not left referring to a
    // dead object.
    font->SetTexture(nullptr);
    DestroySingleObject(own);
}
}  // namespace
