#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/ImageReference.h"
#include "tools/DataFolderWriter/SkinContent.h"

namespace
{
ColorRGBA32 Texel(Texture2D& texture, int x, int y)
{
    ImageRef image;
    EXPECT_TRUE(texture.GetWritableImage(image, 0, 0));
    const uint8_t* p = image.GetRowPtr(y) + 4 * x;
    return ColorRGBA32(p[0], p[1], p[2], p[3]);
}

bool Same(ColorRGBA32 a, ColorRGBA32 b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// The frames the skin's controls are drawn with: a rim all round, which the
// style's border keeps at its width however the control is stretched, over
// a fill that tells the state apart.
TEST(DataFolderWriterSkin, FramesHaveTheirRimOnEveryEdgeAroundTheFill)
{
    EnsureEngineClassesInitialized();
    const ColorRGBA32 rim(214, 184, 120, 255), fill(44, 38, 32, 235);
    for (bool marked : {false, true})
    {
        Texture2D* texture = ContentWriter::MakeFrameTexture(14, 12, ContentWriter::FrameLook{rim, fill, marked}, 2);
        ASSERT_EQ(14, texture->GetDataWidth());
        ASSERT_EQ(12, texture->GetDataHeight());
        int rimTexels = 0;
        for (int y = 0; y < 12; ++y)
        {
            for (int x = 0; x < 14; ++x)
            {
                const bool edge = x < 2 || y < 2 || x >= 12 || y >= 10;
                EXPECT_EQ(edge, Same(rim, Texel(*texture, x, y))) << x << "," << y;
                rimTexels += edge ? 1 : 0;
            }
        }
        EXPECT_EQ(14 * 12 - 10 * 8, rimTexels);
        // Inside the rim: the fill, or a toggle's mark in a lighter rim colour.
        const ColorRGBA32 middle = Texel(*texture, 7, 6);
        EXPECT_EQ(!marked, Same(fill, middle));
        EXPECT_EQ(marked, middle.r > rim.r);
        EXPECT_TRUE(Same(fill, Texel(*texture, 2, 2)));
        DestroySingleObject(texture);
    }
}
}  // namespace
