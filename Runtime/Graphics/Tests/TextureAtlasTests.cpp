/*
 * Packs small generated textures with PackAtlasTextures and checks the atlas that comes out: its
 * size, format, mips and pixels, and the place reported for each source. Sources come from two
 * builders, Solid for painted colours and Blocks for numbered raw bytes, so that a texel or block
 * in the atlas can be traced back to its source and level. Refused packs must leave the atlas and
 * the rects alone. The last test needs no textures and splits an AtlasNode tree directly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/RectTransform.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/SharedTextureData.h"
#include "Runtime/Graphics/Tests/TextureTestDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureAtlas.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
class GraphicsTextureAtlas : public ::testing::Test
{
protected:
    // The body runs before the members are destroyed, so the textures go while m_Scope and
    // m_Device are still in place.
    ~GraphicsTextureAtlas() override
    {
        for (Texture2D* texture : m_Textures)
            DestroySingleObject(texture);
    }

    // The fixture owns the result and destroys it at the end, so tests must not. It is returned
    // without an InitTexture call; an atlas can be passed like that, since packing sizes it.
    Texture2D* Make()
    {
        EnsureEngineClassesInitialized();
        Texture2D* texture =
            static_cast<Texture2D*>(Object::Produce(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Textures.push_back(texture);
        return texture;
    }

    // A texture of one colour per level: red and green carry the tag, blue
    // the level.
    Texture2D* Solid(int width, int height, uint8_t tag, int format = kTexFormatRGBA32, bool mips = false)
    {
        Texture2D* texture = Make();
        EXPECT_TRUE(texture->InitTexture(width, height, format, mips ? kTextureInitMipMap : 0, 1));
        for (int level = 0; level < texture->CountMipmaps(); ++level)
        {
            ImageRef view;
            EXPECT_TRUE(texture->GetWritableImage(view, 0, level));
            // Alpha is 255 at each level, so an alpha of 0 in the atlas marks a texel that no
            // source covered. Blue tells a copied level from a rebuilt one: level 2 holds 80,
            // while averaging level 0 would give 0.
            const uint8_t colour[4] = {tag, uint8_t(255 - tag), uint8_t(level * 40), 255};
            view.ClearImage(colour);
        }
        return texture;
    }

    // A block texture whose every byte tells which texture and block it is.
    Texture2D* Blocks(int size, int format, uint8_t tag, bool mips)
    {
        Texture2D* texture = Make();
        EXPECT_TRUE(texture->InitTexture(size, size, format, mips ? kTextureInitMipMap : 0, 1));
        SharedTextureData* data = texture->GetTextureData();
        // The values wrap after 256 bytes. Level 0 of a 16x16 DXT5 texture is 256 bytes long, so
        // its level 1 starts with the tag again.
        for (int i = 0; i < data->GetImageSize(); ++i)
            data->GetData()[i] = uint8_t(tag + i);
        return texture;
    }

    // Takes x and y in texels of the given level, not of level 0, and they must lie inside it. The
    // whole level is read for one pixel: level 2 of a 64x64 atlas is 16x16, so 256 pixels are
    // fetched and (3, 1) is entry 19.
    static ColorRGBA32 AtlasPixel(Texture2D& atlas, int level, int x, int y)
    {
        const int width = std::max(atlas.GetDataWidth() >> level, 1);
        const int height = std::max(atlas.GetDataHeight() >> level, 1);
        std::vector<ColorRGBA32> pixels(size_t(width) * height);
        EXPECT_TRUE(atlas.GetPixels32(level, pixels.data(), int(pixels.size())));
        return pixels[size_t(y) * width + x];
    }

    TextureRecordingDevice m_Device;
    ScopedTextureDevice m_Scope{m_Device};
    std::vector<Texture2D*> m_Textures;
};

TEST_F(GraphicsTextureAtlas, PlacesGrowsAndShrinksToTheExpectedAtlas)
{
    struct Size
    {
        int width, height;
    };
    struct Row
    {
        const char* name;
        int maximum;
        int padding;
        std::vector<Size> sizes;
        int atlasWidth, atlasHeight;
        Rectf first;
    };
    // Shrinking takes 3/4 per try: 64 and 32 become 48 and 24, still 72 together, then 36 and 18,
    // which fit into 64. Halving turns 200 into 100 and then 50, and leaves the side of 16 alone.
    // With padding 2, two 30 wide textures take 32 each and fill 64. With a maximum of 96, a side
    // of 70 is too big for 64 and 128 is not allowed, so the atlas gets 96.
    const Row rows[] = {
        {"four squares fill the start size",
         2048,
         0,
         {{64, 64}, {64, 64}, {64, 64}, {64, 64}},
         128,
         128,
         {0, 0, 0.5f, 0.5f}},
        {"one texture fits first time", 2048, 0, {{100, 50}}, 128, 64, {0, 0, 100.0f / 128, 50.0f / 64}},
        {"a tall texture grows the height twice",
         2048,
         0,
         {{100, 30}, {30, 100}},
         128,
         256,
         {0, 0, 100.0f / 128, 30.0f / 256}},
        {"at the maximum every side shrinks to 3/4, twice here",
         64,
         0,
         {{64, 64}, {32, 32}},
         64,
         64,
         {0, 0, 36.0f / 64, 36.0f / 64}},
        {"a side above the maximum is halved first", 64, 0, {{200, 16}}, 64, 64, {0, 0, 50.0f / 64, 16.0f / 64}},
        {"padding keeps the start size", 2048, 2, {{30, 30}, {30, 30}}, 64, 32, {0, 0, 30.0f / 64, 30.0f / 32}},
        {"a maximum below 8 is raised to 8", 4, 0, {{8, 8}}, 8, 8, {0, 0, 1, 1}},
        {"a maximum that is no power of two is still reached",
         96,
         0,
         {{70, 40}},
         96,
         96,
         {0, 0, 70.0f / 96, 40.0f / 96}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::vector<Texture2D*> sources;
        for (const Size& size : row.sizes)
            sources.push_back(Solid(size.width, size.height, 10));
        Texture2D* atlas = Make();
        std::vector<Rectf> rects(sources.size());
        ASSERT_TRUE(PackAtlasTextures(atlas, row.maximum, int(sources.size()), sources.data(), rects.data(),
                                      row.padding, false, false));
        EXPECT_EQ(row.atlasWidth, atlas->GetDataWidth());
        EXPECT_EQ(row.atlasHeight, atlas->GetDataHeight());
        EXPECT_FLOAT_EQ(row.first.x, rects[0].x);
        EXPECT_FLOAT_EQ(row.first.y, rects[0].y);
        EXPECT_FLOAT_EQ(row.first.width, rects[0].width);
        EXPECT_FLOAT_EQ(row.first.height, rects[0].height);
        // No two places overlap, padding included, and all lie in the atlas.
        const float padX = float(row.padding) / float(row.atlasWidth);
        const float padY = float(row.padding) / float(row.atlasHeight);
        for (size_t i = 0; i < rects.size(); ++i)
        {
            EXPECT_LE(rects[i].x + rects[i].width, 1.0f);
            EXPECT_LE(rects[i].y + rects[i].height, 1.0f);
            for (size_t j = i + 1; j < rects.size(); ++j)
            {
                // One clear side is enough for two places to be apart. With padding 2 in a 64 wide
                // atlas, a place ending at 30/64 needs its right neighbour to start at 32/64 or
                // later; the 1e-6 absorbs rounding in the fractions.
                const bool apart = rects[i].x + rects[i].width + padX <= rects[j].x + 1e-6f ||
                                   rects[j].x + rects[j].width + padX <= rects[i].x + 1e-6f ||
                                   rects[i].y + rects[i].height + padY <= rects[j].y + 1e-6f ||
                                   rects[j].y + rects[j].height + padY <= rects[i].y + 1e-6f;
                EXPECT_TRUE(apart) << i << " and " << j;
            }
        }
    }
}

TEST_F(GraphicsTextureAtlas, CopiesPixelsIntoPlaceAndSharesRepeatedTextures)
{
    Texture2D* big = Solid(60, 30, 200, kTexFormatRGBA32, true);
    Texture2D* small = Solid(16, 16, 60, kTexFormatARGB32, true);
    // The null entry must get an empty rect, and both mentions of small must share a single place.
    Texture2D* sources[] = {small, nullptr, big, small};
    Rectf rects[4];
    // Filled with 9s so that the zeros checked below must have been written by the packer.
    rects[1] = {9, 9, 9, 9};
    Texture2D* atlas = Make();
    ASSERT_TRUE(PackAtlasTextures(atlas, 2048, 4, sources, rects, 1, false, false));
    EXPECT_EQ(rects[0], rects[3]);
    EXPECT_EQ((Rectf{0, 0, 0, 0}), rects[1]);
    EXPECT_EQ(kTexFormatARGB32, atlas->GetTextureFormat());
    ASSERT_EQ(64, atlas->GetDataWidth());
    ASSERT_EQ(64, atlas->GetDataHeight());
    EXPECT_EQ(7, atlas->CountMipmaps());

    // Every mip level of each source lands in its place; the padding texel
    // beside a texture stays clear.
    for (int level = 0; level < 3; ++level)
    {
        SCOPED_TRACE(level);
        // Scaling a rect by 64 gives level 0 texels, and the shift turns them into texels of the
        // current level. The last column of small is then at offset 15, 7 and 3.
        const int bigX = int(rects[2].x * 64) >> level, bigY = int(rects[2].y * 64) >> level;
        const int smallX = int(rects[0].x * 64) >> level, smallY = int(rects[0].y * 64) >> level;
        EXPECT_EQ(200, AtlasPixel(*atlas, level, bigX, bigY).r);
        EXPECT_EQ(level * 40, AtlasPixel(*atlas, level, bigX, bigY).b);
        const ColorRGBA32 inSmall = AtlasPixel(*atlas, level, smallX + (15 >> level), smallY);
        EXPECT_EQ(60, inSmall.r);
        EXPECT_EQ(195, inSmall.g);
        EXPECT_EQ(level * 40, inSmall.b);
    }
    // The first column to the right of small. With padding 1 no source may reach it, and source
    // texels are opaque, so alpha 0 shows it was left alone.
    const int smallRight = int((rects[0].x + rects[0].width) * 64);
    EXPECT_EQ(0, AtlasPixel(*atlas, 0, smallRight, int(rects[0].y * 64)).a);
}

TEST_F(GraphicsTextureAtlas, ScalesReducedAndShrunkTextures)
{
    // 200 wide is halved to 50 under a maximum of 64, then blitted scaled.
    Texture2D* wide = Solid(200, 8, 90);
    Texture2D* atlas = Make();
    Rectf rect;
    ASSERT_TRUE(PackAtlasTextures(atlas, 64, 1, &wide, &rect, 0, false, false));
    // Column 49 is the last of the 50 wide place and row 7 the last of its 8 rows; column 50 lies
    // just outside.
    EXPECT_EQ(90, AtlasPixel(*atlas, 0, 49, 7).r);
    EXPECT_EQ(0, AtlasPixel(*atlas, 0, 50, 0).a);
}

TEST_F(GraphicsTextureAtlas, ChoosesTheAtlasFormatFromTheSources)
{
    struct Row
    {
        const char* name;
        std::vector<int> formats;
        std::vector<bool> mips;
        bool deviceARGB4444, deviceRGBA4444;
        int expected;
    };
    // In these rows blocks survive when the sources are all compressed and agree on having mips,
    // and a DXT5 source makes the atlas DXT5 in either order. Purely 16-bit sources give ARGB4444,
    // or RGBA4444 if the device has only that. The other mixes end as ARGB32.
    const Row rows[] = {
        {"all DXT1", {kTexFormatDXT1, kTexFormatDXT1}, {false, false}, true, true, kTexFormatDXT1},
        {"DXT1 with DXT5", {kTexFormatDXT1, kTexFormatDXT5}, {true, true}, true, true, kTexFormatDXT5},
        {"DXT5 then DXT1", {kTexFormatDXT5, kTexFormatDXT1}, {false, false}, true, true, kTexFormatDXT5},
        {"blocks with mips on some only",
         {kTexFormatDXT1, kTexFormatDXT1},
         {true, false},
         true,
         true,
         kTexFormatARGB32},
        {"blocks with another format",
         {kTexFormatDXT1, kTexFormatRGBA32},
         {false, false},
         true,
         true,
         kTexFormatARGB32},
        {"16-bit sources", {kTexFormatARGB4444, kTexFormatRGBA4444}, {false, false}, true, true, kTexFormatARGB4444},
        {"16-bit without ARGB4444", {kTexFormatARGB4444}, {false}, false, true, kTexFormatRGBA4444},
        {"16-bit on neither", {kTexFormatRGBA4444}, {false}, false, false, kTexFormatARGB32},
        {"16-bit with a 32-bit source",
         {kTexFormatARGB4444, kTexFormatRGBA32},
         {false, false},
         true,
         true,
         kTexFormatARGB32},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Both flags are shared state, so each row sets them anew and none inherits the values of
        // the row before.
        GetGraphicsCaps().supportsTextureFormat[kTexFormatARGB4444] = row.deviceARGB4444;
        GetGraphicsCaps().supportsTextureFormat[kTexFormatRGBA4444] = row.deviceRGBA4444;
        std::vector<Texture2D*> sources;
        for (size_t i = 0; i < row.formats.size(); ++i)
        {
            // Formats and mips are read with the same index, so a row needs equally long lists.
            // The shift makes the sources 16 and 8 texels wide.
            if (IsCompressedTextureFormat(row.formats[i]))
                sources.push_back(Blocks(16 >> i, row.formats[i], uint8_t(i), row.mips[i]));
            else
                sources.push_back(Solid(16 >> i, 16 >> i, 1, row.formats[i], row.mips[i]));
        }
        Texture2D* atlas = Make();
        std::vector<Rectf> rects(sources.size());
        ASSERT_TRUE(PackAtlasTextures(atlas, 2048, int(sources.size()), sources.data(), rects.data(), 0, false, false));
        EXPECT_EQ(row.expected, atlas->GetTextureFormat());
    }
}

TEST_F(GraphicsTextureAtlas, CopiesBlocksWithoutDecodingAtEveryAlignedLevel)
{
    // Both sources have mips; if just one had them, the atlas would be ARGB32 and no blocks would
    // be copied.
    Texture2D* dxt5 = Blocks(16, kTexFormatDXT5, 0x10, true);
    Texture2D* dxt1 = Blocks(8, kTexFormatDXT1, 0x80, true);
    Texture2D* sources[] = {dxt5, dxt1};
    Rectf rects[2];
    Texture2D* atlas = Make();
    ASSERT_TRUE(PackAtlasTextures(atlas, 2048, 2, sources, rects, 0, false, false));
    ASSERT_EQ(kTexFormatDXT5, atlas->GetTextureFormat());
    ASSERT_EQ(32, atlas->GetDataWidth());
    ASSERT_EQ(16, atlas->GetDataHeight());
    EXPECT_EQ((Rectf{0, 0, 0.5f, 1}), rects[0]);
    EXPECT_EQ((Rectf{0.5f, 0, 0.25f, 0.5f}), rects[1]);

    const uint8_t* atlasBytes = atlas->GetTextureData()->GetData();
    const uint8_t* five = dxt5->GetTextureData()->GetData();
    const uint8_t* one = dxt1->GetTextureData()->GetData();
    const int atlasRow = 8 * 16;  // eight blocks a row at level 0
    // The DXT5 source's four block rows at the left, byte for byte.
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(0, std::memcmp(atlasBytes + row * atlasRow, five + row * 64, 64)) << row;
    // The DXT1 source's blocks gain an opaque alpha block in front.
    for (int block = 0; block < 4; ++block)
    {
        // The DXT1 source is two blocks wide and starts at texel 16, which is block column 4.
        // Block 3 is therefore in row 1, column 5, at byte 128 + 5 * 16 = 208.
        const uint8_t* target = atlasBytes + (block / 2) * atlasRow + (4 + block % 2) * 16;
        EXPECT_EQ(std::vector<uint8_t>(8, 0xFF), std::vector<uint8_t>(target, target + 8)) << block;
        EXPECT_EQ(0, std::memcmp(target + 8, one + block * 8, 8)) << block;
    }
    // Level 1: the DXT5 source's 8x8 level follows at the left; the DXT1
    // source sits at x = 8, still a block boundary, so its level 1 follows.
    const uint8_t* level1 = atlasBytes + CalculateImageSize(32, 16, kTexFormatDXT5);
    // Level 1 of the atlas is 16 texels wide, four blocks of 16 bytes. In the DXT5 source, level 1
    // begins at byte 256, after 16 blocks, and has two blocks or 32 bytes a row.
    const int level1Row = 4 * 16;
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(0, std::memcmp(level1 + row * level1Row, five + 256 + row * 32, 32)) << row;
    // Texel 8 is block column 2, hence 2 * 16, and 8 more bytes step over the alpha half. Level 1
    // of the DXT1 source begins at byte 32, after four blocks of 8 bytes.
    EXPECT_EQ(0, std::memcmp(level1 + 2 * 16 + 8, one + 32, 8));
    // Below a node of 8 texels nothing more is copied for the DXT1 source.
    const uint8_t* level2 = level1 + CalculateImageSize(16, 8, kTexFormatDXT5);
    // Level 2 of the atlas is 8x4, two blocks. Byte 16 starts the second one, where the DXT1
    // source would have continued; it is still zero.
    EXPECT_EQ(0, std::memcmp(level2 + 16, std::vector<uint8_t>(16, 0).data(), 16));
}

TEST_F(GraphicsTextureAtlas, RefusesWhatCannotBePacked)
{
    Texture2D* good = Solid(8, 8, 1);
    Texture2D* empty = Make();
    Texture2D* flat = Make();
    // InitTexture accepts a height of 0, so such a texture can reach the packer.
    ASSERT_TRUE(flat->InitTexture(8, 0, kTexFormatRGBA32, 0, 1));
    flat->SetName("flat");
    for (Texture2D* bad : {empty, flat})
    {
        Texture2D* atlas = Solid(2, 2, 7);
        Texture2D* sources[] = {good, bad};
        // The 5s must survive a refusal, even for the good source that stands ahead of the bad
        // one.
        Rectf rects[2] = {{5, 5, 5, 5}, {5, 5, 5, 5}};
        ConsoleCapture console;
        EXPECT_FALSE(PackAtlasTextures(atlas, 2048, 2, sources, rects, 0, true, false));
        const std::string expected =
            FormatString("Texture '%s' has a width or height of 0 and cannot be packed into an atlas", bad->GetName());
        EXPECT_NE(std::string::npos, console.Text().find(expected)) << console.Text();
        EXPECT_EQ((Rectf{5, 5, 5, 5}), rects[0]);
        EXPECT_EQ(2, atlas->GetDataWidth());
    }
    // Five 4x4 textures never fit 8x8 and sides of 4 never shrink: the
    // packer gives up silently, the atlas untouched.
    std::vector<Texture2D*> tiny;
    // Five of them cover 80 texels, and 8x8 has 64.
    for (int i = 0; i < 5; ++i)
        tiny.push_back(Solid(4, 4, uint8_t(i)));
    Texture2D* atlas = Solid(2, 2, 7);
    std::vector<Rectf> rects(5, Rectf{5, 5, 5, 5});
    ConsoleCapture console;
    EXPECT_FALSE(PackAtlasTextures(atlas, 8, 5, tiny.data(), rects.data(), 0, true, false));
    EXPECT_EQ("", console.Text());
    EXPECT_EQ((Rectf{5, 5, 5, 5}), rects[4]);
    EXPECT_EQ(2, atlas->GetDataWidth());
    // Four of them fill the atlas exactly.
    EXPECT_TRUE(PackAtlasTextures(atlas, 8, 4, tiny.data(), rects.data(), 0, false, false));
    // The atlas and rects of the refused pack are used again here, so a refusal does not spoil
    // them for a later call.
    EXPECT_EQ(8, atlas->GetDataWidth());
}

TEST_F(GraphicsTextureAtlas, FinishRebuildsMipsAndUploads)
{
    Texture2D* source = Solid(16, 16, 120, kTexFormatRGBA32, true);
    // A level the copy carries over unless the mips are rebuilt.
    ImageRef level1;
    ASSERT_TRUE(source->GetWritableImage(level1, 0, 1));
    // Differs from the 120 in level 0, so level 1 of the atlas tells whether it was copied or
    // averaged anew.
    const uint8_t odd[4] = {1, 2, 3, 4};
    level1.ClearImage(odd);
    Rectf rect;

    Texture2D* unfinished = Make();
    ASSERT_TRUE(PackAtlasTextures(unfinished, 2048, 1, &source, &rect, 0, false, false));
    EXPECT_EQ(1, AtlasPixel(*unfinished, 1, 0, 0).r);
    EXPECT_FALSE(unfinished->IsUploaded());

    Texture2D* finished = Make();
    // With the first flag set, level 1 is averaged from level 0 and the atlas is uploaded; with
    // both set, as for sealed below, it also stops being readable.
    ASSERT_TRUE(PackAtlasTextures(finished, 2048, 1, &source, &rect, 0, true, false));
    EXPECT_EQ(120, AtlasPixel(*finished, 1, 0, 0).r);
    EXPECT_TRUE(finished->IsUploaded());
    EXPECT_TRUE(finished->IsReadable());

    Texture2D* sealed = Make();
    // Set beforehand so that the final check can see the pack clear it.
    sealed->SetIsUnreloadable(true);
    ASSERT_TRUE(PackAtlasTextures(sealed, 2048, 1, &source, &rect, 0, true, true));
    EXPECT_TRUE(sealed->IsUploaded());
    EXPECT_FALSE(sealed->IsReadable());
    EXPECT_FALSE(sealed->IsUnreloadable());
}

TEST_F(GraphicsTextureAtlas, AlignedSplitsStartOnBlockBoundaries)
{
    AtlasNode root;
    // The sides are set by hand before the first Insert. Reset keeps them: a 32x8 texture still
    // fits the root afterwards.
    root.width = 32;
    root.height = 8;
    AtlasNode* first = root.Insert(true, 6, 8, 0);
    ASSERT_NE(nullptr, first);
    AtlasNode* second = root.Insert(true, 6, 8, 0);
    ASSERT_NE(nullptr, second);
    // The first texture ends at 6, and the aligned split moves up to the next block boundary, 8.
    EXPECT_EQ(8.0f, second->x);
    // Unaligned, the next texture follows right after.
    root.Reset();
    root.Insert(false, 6, 8, 0);
    EXPECT_EQ(6.0f, root.Insert(false, 6, 8, 0)->x);
    // A used leaf refuses; after a reset the root takes a full-size texture.
    root.Reset();
    // An exact fit needs no split, so the root itself is returned and is then in use.
    EXPECT_EQ(&root, root.Insert(false, 32, 8, 0));
    EXPECT_EQ(nullptr, root.Insert(false, 1, 1, 0));
}
}  // namespace
