#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Geometry/Polygon2D.h"
#include "Runtime/Graphics/Tests/TextureTestDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
typedef std::vector<Vector2f> Points;

// An image drawn with '#' for opaque (alpha 255), '+' for alpha 200 and '.'
// for transparent; the first text line is row 0.
struct Picture
{
    std::vector<std::string> rows;
    int Width() const { return int(rows[0].size()); }
    int Height() const { return int(rows.size()); }
};

class SpritesOutline : public ::testing::Test
{
protected:
    void SetUp() override { EnsureEngineClassesInitialized(); }
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
    }

    Texture2D* MakeTexture(const Picture& picture)
    {
        Texture2D* texture =
            static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(texture);
        EXPECT_TRUE(texture->InitTexture(picture.Width(), picture.Height(), kTexFormatRGBA32, 0, 1));
        std::vector<ColorRGBA32> pixels;
        for (const std::string& row : picture.rows)
            for (char c : row)
                pixels.push_back(ColorRGBA32(9, 9, 9, c == '#' ? 255 : c == '+' ? 200 : 0));
        texture->SetPixels32(0, pixels.data(), int(pixels.size()));
        return texture;
    }
    Sprite* MakeSprite(Texture2D* texture, const Rectf& rect, const Vector2f& pivot = Vector2f(0, 0),
                       float pixelsToUnits = 1.0f)
    {
        Sprite* sprite =
            static_cast<Sprite*>(Object::Produce(ClassID(Sprite), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(sprite);
        sprite->GetWritableRenderData().texture = texture;
        sprite->SetRect(rect);
        sprite->SetOffset(pivot);
        sprite->SetPixelsToUnits(pixelsToUnits);
        return sprite;
    }
    Sprite* MakeSprite(const Picture& picture)
    {
        return MakeSprite(MakeTexture(picture), Rectf{0, 0, float(picture.Width()), float(picture.Height())});
    }

    static std::vector<Points> Outline(Sprite* sprite, int holeFlag = 1, float detail = 0.25f, int extrude = 0,
                                       int alpha = 200)
    {
        Polygon2D polygon;
        polygon.SetPathCount(0);
        Sprite::GenerateOutline(sprite, alpha, holeFlag, polygon, extrude, detail);
        std::vector<Points> out;
        for (const Polygon2D::Path& path : polygon.GetPaths())
            out.emplace_back(path.begin(), path.end());
        return out;
    }

    TextureRecordingDevice m_Device;
    ScopedTextureDevice m_Scope{m_Device};
    std::vector<Object*> m_Objects;
};

float SignedArea(const Points& points)
{
    float sum = 0.0f;
    for (size_t i = 0; i < points.size(); ++i)
    {
        const Vector2f& a = points[i];
        const Vector2f& b = points[(i + 1) % points.size()];
        sum += a.x * b.y - a.y * b.x;
    }
    return sum / 2.0f;
}

std::string Describe(const std::vector<Points>& paths)
{
    std::string text;
    for (const Points& path : paths)
    {
        text += "[";
        for (const Vector2f& p : path)
            text += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
        text += "]";
    }
    return text;
}

Picture Filled(int width, int height, char c)
{
    return Picture{std::vector<std::string>(size_t(height), std::string(size_t(width), c))};
}

// Every outline of these images is a box around the grown pixels, pushed one
// unit further out and clipped to the cropped rectangle, centred on the
// pivot: the islands' boxes grow until they meet, the line's grows one row
// each way and then one more.
TEST_F(SpritesOutline, RectangularRegionsGiveTheirBoxes)
{
    const struct
    {
        const char* name;
        Picture picture;
        std::vector<Points> expected;
    } rows[] = {
        {"solid", Filled(4, 4, '#'), {{{-2, 2}, {-2, -2}, {2, -2}, {2, 2}}}},
        {"two islands",
         Picture{{"##....####", "##....####", "##....####", "##....####"}},
         {{{-5, 2}, {-5, -2}, {-1, -2}, {-1, 2}}, {{-1, 2}, {-1, -2}, {5, -2}, {5, 2}}}},
        {"one-pixel line",
         Picture{{"........", "........", "########", "........", "........"}},
         {{{-4, -2.5f}, {4, -2.5f}, {4, 2.5f}, {-4, 2.5f}}}},
        {"transparent", Filled(6, 6, '.'), {}},
        // Nothing may grow out of no opaque pixel, even where the sprite is
        // smaller than the extrusion.
        {"transparent and tiny", Filled(2, 2, '.'), {}},
        {"alpha at the threshold", Filled(3, 3, '+'), {}},
    };
    for (const auto& row : rows)
    {
        Sprite* sprite = MakeSprite(row.picture);
        for (int extrude : {0, 32})
        {
            if (extrude == 32 && !row.expected.empty())
                continue;
            const std::vector<Points> paths = Outline(sprite, 1, 0.25f, extrude);
            EXPECT_EQ(row.expected, paths) << row.name << ": " << Describe(paths);
        }
    }
}

TEST_F(SpritesOutline, MapsThroughCropPivotAndScale)
{
    // Left edge half a pixel in: the crop starts at column 0 and is 5 wide,
    // so the centre sits at 2.5 + pivot 1 - 0.5.
    Sprite* sprite = MakeSprite(MakeTexture(Filled(6, 4, '#')), Rectf{0.5f, 0, 4, 4}, Vector2f(1, 0), 2.0f);
    const std::vector<Points> expected = {{{-1.5f, 1}, {-1.5f, -1}, {1, -1}, {1, 1}}};
    EXPECT_EQ(expected, Outline(sprite)) << Describe(Outline(sprite));
    // A negative extrusion takes the sprite's own: the box is clipped either way.
    sprite->SetExtrude(5);
    EXPECT_EQ(expected, Outline(sprite, 1, 0.25f, -1));
}

TEST_F(SpritesOutline, RingGivesOuterOutlineAndClockwiseHoleOnRequest)
{
    Picture ring = Filled(14, 14, '#');
    for (int y = 3; y <= 10; ++y)
        for (int x = 3; x <= 10; ++x)
            ring.rows[size_t(y)][size_t(x)] = '.';
    Sprite* sprite = MakeSprite(ring);

    const std::vector<Points> withHoles = Outline(sprite, 1);
    ASSERT_EQ(2u, withHoles.size()) << Describe(withHoles);
    EXPECT_EQ((Points{{-7, 7}, {-7, -7}, {7, -7}, {7, 7}}), withHoles[0]);
    const Points& hole = withHoles[1];
    EXPECT_LT(SignedArea(hole), 0.0f) << Describe(withHoles);
    // The hole after growing spans corner points 5..9, centred at 7.
    for (const Vector2f& p : hole)
    {
        EXPECT_TRUE(p.x >= -2 && p.x <= 2 && p.y >= -2 && p.y <= 2) << Describe(withHoles);
        EXPECT_EQ(std::floor(p.x), p.x);
        EXPECT_EQ(std::floor(p.y), p.y);
    }

    const std::vector<Points> outerOnly = Outline(sprite, 0);
    ASSERT_EQ(1u, outerOnly.size());
    EXPECT_EQ(withHoles[0], outerOnly[0]);
    // Holes that close when the opaque area grows give nothing.
    Picture pinhole = Filled(8, 8, '#');
    pinhole.rows[3][3] = pinhole.rows[3][4] = pinhole.rows[4][3] = pinhole.rows[4][4] = '.';
    EXPECT_EQ(1u, Outline(MakeSprite(pinhole), 1).size());
}

TEST_F(SpritesOutline, SinglePixelGrowsIntoACounterClockwisePlus)
{
    Picture dot = Filled(8, 8, '.');
    dot.rows[4][4] = '#';
    Sprite* sprite = MakeSprite(dot);
    for (float detail : {0.0f, 0.25f, 1.0f})
    {
        const std::vector<Points> paths = Outline(sprite, 1, detail);
        ASSERT_EQ(1u, paths.size()) << detail;
        EXPECT_GT(SignedArea(paths[0]), 0.0f) << Describe(paths);
        EXPECT_GE(paths[0].size(), 3u);
        for (const Vector2f& p : paths[0])
        {
            // Centred on 4: the plus spans pixels 3..5, corner points 3..6,
            // one step further out after pushing.
            EXPECT_TRUE(p.x >= -2 && p.x <= 3 && p.y >= -2 && p.y <= 3) << Describe(paths);
            EXPECT_EQ(std::floor(p.x), p.x);
        }
    }
}

TEST_F(SpritesOutline, UnusableRectanglesAndTexturesGiveNothing)
{
    Texture2D* texture = MakeTexture(Filled(4, 4, '#'));
    const struct
    {
        Rectf rect;
        size_t paths;
    } rows[] = {
        {{-1, 0, 4, 4}, 3},    // left of the texture: the list stays as it was
        {{0, 0, 5.5f, 4}, 3},  // a whole pixel past the right edge
        {{0, 0, 4.5f, 4}, 1},  // less than a pixel past: clamped
        {{0, 0, std::nanf(""), 4}, 3},
    };
    for (const auto& row : rows)
    {
        Polygon2D polygon;
        polygon.SetPathCount(3);
        Sprite::GenerateOutline(MakeSprite(texture, row.rect), 200, 1, polygon, 0, 0.25f);
        EXPECT_EQ(row.paths, size_t(polygon.GetPathCount())) << row.rect.x << " " << row.rect.width;
    }

    // No texture: nothing, no message.
    Sprite* bare = MakeSprite(nullptr, Rectf{0, 0, 4, 4});
    {
        ConsoleCapture console;
        Polygon2D polygon;
        polygon.SetPathCount(2);
        Sprite::GenerateOutline(bare, 200, 1, polygon, 0, 0.25f);
        EXPECT_EQ(2, polygon.GetPathCount());
        EXPECT_EQ("", console.Text());
    }

    // A texture without pixel data: the reason, once per call.
    Texture2D* empty =
        static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault));
    m_Objects.push_back(empty);
    Sprite* unreadable = MakeSprite(empty, Rectf{0, 0, 0, 0});
    ConsoleCapture console;
    Polygon2D polygon;
    polygon.GenerateFromSprite(unreadable, Vector2f(0, 0), 200, 1, 0.25f);
    EXPECT_EQ(0, polygon.GetPathCount());
    const std::string text = console.Text();
    const std::string message =
        "Sprite outline generation failed - could not read texture pixel data. Did you "
        "forget to make the texture readable?";
    const size_t first = text.find(message);
    EXPECT_NE(std::string::npos, first) << text;
    EXPECT_EQ(std::string::npos, text.find(message, first + 1)) << text;
}

TEST_F(SpritesOutline, ColliderPathsAreMovedByTheOffset)
{
    Sprite* sprite = MakeSprite(Filled(4, 4, '#'));
    Polygon2D polygon;
    polygon.SetPathCount(4);
    polygon.GenerateFromSprite(sprite, Vector2f(2, -1), 200, 1, 0.25f);
    ASSERT_EQ(1, polygon.GetPathCount());
    const Polygon2D::Path& path = polygon.GetPath(0);
    EXPECT_EQ((Points{{0, 1}, {0, -3}, {4, -3}, {4, 1}}), Points(path.begin(), path.end()));
}

// A sprite that has no pixels to trace leaves the collider without paths,
// whatever it held before, so the collider falls back to its own shape.
TEST(SpritesOutlineCollider, FailedGenerationLeavesNoPaths)
{
    EnsureEngineClassesInitialized();
    Object* object = Object::Produce(ClassID(Sprite), 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(object, nullptr);
    Sprite* sprite = static_cast<Sprite*>(object);
    for (const Vector2f offset : {Vector2f(0, 0), Vector2f(2, -1)})
    {
        Polygon2D polygon;
        polygon.SetPathCount(3);
        polygon.GenerateFromSprite(sprite, offset, 200, 1, 0.25f);
        EXPECT_EQ(polygon.GetPathCount(), 0);
    }
    DestroySingleObject(object);
}
}  // namespace
