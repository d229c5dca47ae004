/*
 * Checks how a terrain's SplatDatabase blends layer textures, weighted by alphamaps, into a colour
 * and a metallic base map, and when it blends again. Tests build a live TerrainData through the
 * fixture, fill textures with computed pixels, run the blend and compare texels with worked
 * integer values or with ReferenceBasemap, a slower per-pixel statement of the same arithmetic.
 * Others follow the dirty flag, the repair of alphamaps and the split between loading-thread work
 * and main-thread registration. The active colour space comes from a provider the fixture
 * registers, so a test can switch it midway.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/Tests/TerrainDataTestWriter.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
// Answers the engine's query for the active colour space from a plain field that a test may change
// between two requests. At the default 0 the blend is the packed byte arithmetic; 1 selects the
// linear blend.
class FixedColorSpace final : public IActiveColorSpaceProvider
{
public:
    int space = 0;
    int ProvideColorSpace() override { return space; }
};

// Flat ground is enough here: the expected pixels are built from the terrain's x and z extents and
// its textures, with no term for height.
float LevelGround(float, float)
{
    return 0.0f;
}

// Red goes in the lowest byte, so Pack(200, 100, 40, 10) is 0x0A2864C8 and a little-endian copy to
// memory gives r, g, b, a. Each byte is widened to unsigned before its shift, since an alpha of
// 128 or more shifted by 24 would overflow a signed int.
uint32_t Pack(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24);
}

// Errors and warnings as "E text" / "W text", one per line.
std::string Logged(const LogEntryRecorder& log)
{
    // An entry is cut at its first line break, so extra lines under a message do not enter the
    // comparison; with no break, find gives npos and substr keeps the whole text. An entry with
    // both bits set counts as an error.
    std::string text;
    for (const LogEntryRecorder::Entry& entry : log.Entries())
        if ((entry.mode & (kLogModeError | kLogModeWarning)) != 0)
            text +=
                ((entry.mode & kLogModeError) != 0 ? "E " : "W ") + entry.text.substr(0, entry.text.find('\n')) + "\n";
    return text;
}

// Assets of a 16 x 16-quad heightmap of scale (8, 10, 8) (128 x 128 units),
// with textures filled by functions of the pixel.
class TerrainBasemap : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    void TearDown() override
    {
        // Objects go in the order they were made or added, so an asset is destroyed before the
        // textures its layers refer to. This runs before the fixture's members are destroyed, so
        // the colour space provider is still registered.
        for (Object* object : m_Objects)
            DestroySingleObject(object);
    }
    TerrainData& MakeAsset(int basemapResolution, int alphamapResolution)
    {
        TerrainData* data = MakeLiveObject<TerrainData>();
        m_Objects.push_back(data);
        FillTerrainTestHeights(data->GetHeightmap(), 0, LevelGround);
        data->GetHeightmap().SetScale(Vector3f(8, 10, 8));
        data->GetSplatDatabase().m_BaseMapResolution = basemapResolution;
        data->GetSplatDatabase().m_AlphamapResolution = alphamapResolution;
        return *data;
    }
    template <class Fill>
    Texture2D* MakeTexture(int width, int height, int format, Fill fill, bool mips = true)
    {
        Texture2D* texture = MakeLiveObject<Texture2D>();
        m_Objects.push_back(texture);
        texture->InitTexture(width, height, format, mips ? kTextureInitMipMap : 0, 1);
        ImageRef image;
        // EXPECT rather than ASSERT, because gtest's fatal assertions return from the function
        // without a value and do not compile in one that returns something.
        EXPECT_TRUE(texture->GetWritableImage(image, 0, 0));
        const int bytes = int(GetBytesPerPixel(TextureFormat(format)));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const uint32_t c = fill(x, y);
                // Only the format's own bytes are copied from the low end of the word. RGB24 takes
                // three, so the alpha given to Pack is dropped and the blend has to supply one.
                std::memcpy(image.GetRowPtr(y) + x * bytes, &c, size_t(bytes));
            }
        // Only level 0 was filled above; the smaller levels must be derived from it before a blend
        // reads one of them.
        texture->RebuildMipMap();
        return texture;
    }
    // An ARGB32 alphamap whose RGBA weights come from the function.
    template <class Fill>
    Texture2D* MakeAlphamap(int side, Fill weights)
    {
        return MakeTexture(side, side, kTexFormatARGB32,
                           [&](int x, int y)
                           {
                               const uint32_t rgba = weights(x, y);
                               // ARGB32 keeps alpha in the first byte, so the word is rotated up
                               // by one byte. Weights Pack(10, 20, 30, 40) are stored as 40, 10,
                               // 20, 30, and red still weighs the first layer of the alphamap's
                               // four.
                               return (rgba << 8) | (rgba >> 24);
                           });
    }
    static SplatPrototype Layer(Texture2D* texture, Vector2f tile = Vector2f(128, 128),
                                Vector2f offset = Vector2f(0, 0))
    {
        // The default tile of 128 x 128 spans the fixture's terrain exactly once. The second
        // component of tile and offset runs along the terrain's z axis.
        SplatPrototype layer;
        layer.texture = PPtr<Texture2D>(texture);
        layer.tileSize = tile;
        layer.tileOffset = offset;
        return layer;
    }
    static std::vector<uint32_t> Pixels(Texture2D* texture)
    {
        std::vector<uint32_t> pixels(size_t(texture->GetDataWidth()) * size_t(texture->GetDataHeight()));
        EXPECT_TRUE(texture->GetPixels32(0, reinterpret_cast<ColorRGBA32*>(pixels.data()), int(pixels.size())));
        return pixels;
    }

    FixedColorSpace m_ColorSpace;
    // Declared after the provider it points to: members are destroyed in reverse order, so the
    // registration ends before the provider does.
    ScopedModuleInterface<IActiveColorSpaceProvider> m_ColorSpaceScope{&m_ColorSpace};
    std::vector<Object*> m_Objects;
};

// The Part's rules for one base-map pixel, written per pixel instead of by
// running positions: 16.16 texel positions with the half-step start, wrap
// masks, and the packed weighting of two channels per word with each
// channel saturated.
std::vector<uint32_t> ReferenceBasemap(const SplatDatabase& db, const std::vector<std::vector<uint32_t>>& texels,
                                       const std::vector<int>& widths, const std::vector<int>& heights,
                                       const std::vector<uint8_t>& weights, const Vector3f& size)
{
    // The texel, width and height lists are indexed by layer in step with m_Splats, so a layer
    // without a texture still needs an entry: one white texel of size 1 x 1.
    const int R = db.m_BaseMapResolution, A = db.m_AlphamapResolution, n = int(db.m_Splats.size());
    std::vector<uint32_t> out(size_t(R) * size_t(R));
    // Weights are read at the nearest lower cell, without the half-step start the texels get. With
    // A = 16 and R = 32 the step is 32768, half a cell, so pixels 0 and 1 share cell 0 and pixels
    // 2 and 3 share cell 1.
    const uint32_t aStep = uint32_t(A) * 65536u / uint32_t(R);
    for (int row = 0; row < R; ++row)
        for (int column = 0; column < R; ++column)
        {
            uint32_t sum[4] = {0, 0, 0, 0};
            for (int L = 0; L < n; ++L)
            {
                const SplatPrototype& s = db.m_Splats[size_t(L)];
                const float tilesX = size.x / s.tileSize.x, tilesZ = size.z / s.tileSize.y;
                const uint32_t w = uint32_t(widths[size_t(L)]), h = uint32_t(heights[size_t(L)]);
                // Wrapping by mask holds only for power-of-two sides. A width of 8 gives 0x7FFFF:
                // three bits of texel index above 16 of fraction. A width of 1 leaves just the
                // fraction, so the index is 0 everywhere.
                const uint32_t xMask = w * 65536u - 1u, yMask = h * 65536u - 1u;
                const int32_t xStep = int32_t(tilesX * float(w) / float(R) * 65536.0f);
                const int32_t yStep = int32_t(tilesZ * float(h) / float(R) * 65536.0f);
                // A negative offset wraps through the unsigned cast. Offset -11 on a 128-unit tile
                // 16 texels wide is -1.375 texels, or -90112; masked to 20 bits it becomes 958464,
                // which is 14.625, the same place one tile further on.
                const uint32_t xOffset = uint32_t(int32_t(tilesX * (s.tileOffset.x / size.x) * float(w) * 65536.0f));
                const uint32_t y0 = (uint32_t(int32_t(tilesZ * (s.tileOffset.y / size.z) * float(h) * 65536.0f)) +
                                     uint32_t(yStep / 2)) &
                                    yMask;
                const uint32_t y = (y0 + uint32_t(row) * uint32_t(yStep)) & yMask;
                // The half step samples at the pixel's centre. For 8 texels, tile 40, offset 7 and
                // R = 32 the step is 52428 (0.8 texel) and the offset 91750 (1.4), so column 0
                // reads at 1.8, texel 1, and column 1 at 2.6, texel 2.
                const uint32_t x = (xOffset + uint32_t(xStep / 2) + uint32_t(column) * uint32_t(xStep)) & xMask;
                const uint32_t texel = texels[size_t(L)][(y >> 16) * w + (x >> 16)];
                // Weights are interleaved: all n layers of one alphamap cell lie together, cells
                // run along x, then rows.
                const uint32_t a =
                    weights[(size_t((uint32_t(row) * aStep) >> 16) * size_t(A) + ((uint32_t(column) * aStep) >> 16)) *
                                size_t(n) +
                            size_t(L)];
                // The shift divides by 256 and not 255, so full weight loses a little: 255 * 255
                // >> 8 is 254. Each layer is truncated before it is added; summing first and
                // shifting once would give other bytes.
                for (int k = 0; k < 4; ++k)
                    sum[k] += (((texel >> (8 * k)) & 0xFFu) * a) >> 8;
            }
            // Clamping once at the end equals saturating after each layer, because no term is
            // negative.
            out[size_t(row) * size_t(R) + size_t(column)] =
                Pack(uint8_t(std::min(sum[0], 255u)), uint8_t(std::min(sum[1], 255u)), uint8_t(std::min(sum[2], 255u)),
                     uint8_t(std::min(sum[3], 255u)));
        }
    return out;
}
}  // namespace

// The metallic map's side is the smaller of a quarter of the base map's and the alphamap's: 512 /
// 4 = 128 under 512, then 64 under 128, then 16 / 4 = 4.
TEST_F(TerrainBasemap, NoLayersGiveWhiteAndZeroMetallicOfTheirSizes)
{
    struct Case
    {
        int basemap, alphamap, metallic;
    };
    for (const Case& c : {Case{512, 512, 128}, Case{512, 64, 64}, Case{16, 512, 4}})
    {
        TerrainData& data = MakeAsset(c.basemap, c.alphamap);
        SplatDatabase& db = data.GetSplatDatabase();
        EXPECT_TRUE(db.IsBasemapDirty());
        db.RecalculateBasemap(false);
        EXPECT_FALSE(db.IsBasemapDirty());
        Texture2D* color = db.GetBasemap();
        Texture2D* metallic = db.GetMetallicBasemap();
        ASSERT_NE(color, nullptr);
        ASSERT_NE(metallic, nullptr);
        EXPECT_EQ(color->GetDataWidth(), c.basemap);
        EXPECT_EQ(color->GetTextureFormat(), kTexFormatRGBA32);
        EXPECT_TRUE(color->HasMipMap());
        EXPECT_EQ(metallic->GetDataWidth(), c.metallic);
        EXPECT_EQ(metallic->GetDataHeight(), c.metallic);
        EXPECT_EQ(color->GetHideFlags(), 61);
        for (uint32_t pixel : Pixels(color))
            ASSERT_EQ(pixel, 0xFFFFFFFFu);
        for (uint32_t pixel : Pixels(metallic))
            ASSERT_EQ(pixel, 0u);
    }
}

// Two tiled layers with offsets over varied weights, byte for byte against
// the reference; the missing third layer blends as white with its message.
TEST_F(TerrainBasemap, PackedBlendMatchesTheReferenceBytes)
{
    TerrainData& data = MakeAsset(32, 16);
    SplatDatabase& db = data.GetSplatDatabase();
    // With smoothness off, the reference needs no term for it: alpha is the texel's own, and 255
    // for the missing white layer.
    db.m_MaterialRequiresSmoothness = false;
    Texture2D* a = MakeTexture(
        8, 8, kTexFormatRGBA32,
        [](int x, int y) { return Pack(uint8_t(x * 31), uint8_t(y * 29), uint8_t(200 - x * y), uint8_t(40 + x + y)); });
    // Not square, so a mix-up of width and height, or of the two masks, shows in the bytes.
    Texture2D* b = MakeTexture(16, 4, kTexFormatRGBA32,
                               [](int x, int y)
                               { return Pack(uint8_t(255 - x * 9), uint8_t(60 + y * 40), uint8_t(x * 16), 255); });
    db.m_Splats = {Layer(a, Vector2f(40, 25), Vector2f(7, 3)), Layer(b, Vector2f(128, 60), Vector2f(-11, 20)),
                   Layer(nullptr)};
    // The three weights of a cell add up to 255, and the third is what the first two leave, so the
    // missing layer's white takes part in the result. Sides and steps differ between x and y to
    // expose a transposed lookup.
    Texture2D* alpha = MakeAlphamap(16,
                                    [](int x, int y)
                                    {
                                        const uint8_t first = uint8_t((x * 17 + y * 5) % 200);
                                        const uint8_t second = uint8_t((255 - first) * (y % 3) / 3);
                                        return Pack(first, second, uint8_t(255 - first - second), 0);
                                    });
    db.m_AlphaTextures = {PPtr<Texture2D>(alpha)};
    LogEntryRecorder log;
    db.RecalculateBasemap(false);
    EXPECT_EQ(Logged(log), "E TerrainData is missing splat texture 2.\n");

    dynamic_array<uint8_t> weights(kMemTempAlloc);
    db.GetAlphamaps(weights, false);
    const std::vector<uint8_t> w(weights.begin(), weights.end());
    const std::vector<uint32_t> expected =
        ReferenceBasemap(db, {Pixels(a), Pixels(b), {0xFFFFFFFFu}}, {8, 16, 1}, {8, 4, 1}, w, Vector3f(128, 10, 128));
    EXPECT_EQ(Pixels(db.GetBasemap()), expected);
    EXPECT_EQ(db.GetBasemap()->GetStoredColorSpace(), 0);
}

// With smoothness wanted, a format without alpha contributes the layer's
// smoothness as its alpha; with alpha, its own. Weights above 255 at one
// spot saturate each channel instead of carrying into the next.
TEST_F(TerrainBasemap, SmoothnessByFormatAndSaturatedWeights)
{
    struct Case
    {
        int format;
        bool wanted;
        uint8_t weight0, weight1;
        uint32_t expected;
    };
    const Case cases[] = {
        // (c * 200) >> 8 per channel; alpha trunc(0.5 * 255) = 127 -> 99.
        {kTexFormatRGB24, true, 200, 0, Pack(156, 78, 31, 99)},
        {kTexFormatRGBA32, true, 200, 0, Pack(156, 78, 31, 7)},
        {kTexFormatRGB24, false, 200, 0, Pack(156, 78, 31, 199)},
        // Two layers of 200: 156 + 156 saturates at 255, 78 + 78 does not.
        {kTexFormatRGBA32, true, 200, 200, Pack(255, 156, 62, 14)},
    };
    // The textures and weights are uniform, so tiling and position have no influence and any one
    // pixel shows the arithmetic.
    for (const Case& c : cases)
    {
        TerrainData& data = MakeAsset(8, 8);
        SplatDatabase& db = data.GetSplatDatabase();
        db.m_MaterialRequiresSmoothness = c.wanted;
        Texture2D* t = MakeTexture(4, 4, c.format, [](int, int) { return Pack(200, 100, 40, 10); });
        db.m_Splats = {Layer(t), Layer(t)};
        db.m_Splats[0].smoothness = db.m_Splats[1].smoothness = 0.5f;
        Texture2D* alpha = MakeAlphamap(8, [&](int, int) { return Pack(c.weight0, c.weight1, 0, 0); });
        db.m_AlphaTextures = {PPtr<Texture2D>(alpha)};
        db.RecalculateBasemap(false);
        EXPECT_EQ(Pixels(db.GetBasemap())[9], c.expected) << c.format << " " << int(c.weight1);
    }
}

// The metallic base map: grey from the metallic value with alpha forced to
// 255 before weighting, or the specular colour.
TEST_F(TerrainBasemap, MetallicIsGreyOrTheSpecularColour)
{
    for (bool metallic : {true, false})
    {
        TerrainData& data = MakeAsset(32, 16);
        SplatDatabase& db = data.GetSplatDatabase();
        db.m_MaterialRequiresMetallic = metallic;
        Texture2D* t = MakeTexture(4, 4, kTexFormatRGBA32, [](int, int) { return 0xFFFFFFFFu; });
        db.m_Splats = {Layer(t), Layer(t)};
        // The fourth component is the metallic value and the first three the specular colour. In
        // the specular case its 0.5 does not reach the result: alpha is still 255 before
        // weighting.
        db.m_Splats[0].specularMetallic = Vector4f(1.0f, 0.5f, 0.0f, 0.5f);
        db.m_Splats[1].specularMetallic = Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
        db.m_AlphaTextures = {PPtr<Texture2D>(MakeAlphamap(16, [](int, int) { return Pack(128, 127, 0, 0); }))};
        db.RecalculateBasemap(false);
        const std::vector<uint32_t> pixels = Pixels(db.GetMetallicBasemap());
        ASSERT_EQ(pixels.size(), 64u);
        // Layer 0 (128, 128, 128, 255) or (255, 128, 0, 255) by 128, layer 1
        // (255, 255, 255, 255) or (0, 0, 255, 255) by 127.
        const uint32_t expected = metallic ? Pack(64 + 126, 64 + 126, 64 + 126, 127 + 126) : Pack(127, 64, 126, 253);
        EXPECT_EQ(pixels[20], expected) << metallic;
    }
}

// Alphamap 0 of another size than the setting: one warning, the setting
// follows it; a later alphamap of the old size is refused and its layers
// weigh nothing. A short list grown: layers beyond it weigh 0.
TEST_F(TerrainBasemap, AlphamapSizesAndShortLists)
{
    TerrainData& data = MakeAsset(16, 32);
    SplatDatabase& db = data.GetSplatDatabase();
    Texture2D* t = MakeTexture(4, 4, kTexFormatRGBA32, [](int, int) { return 0xFFFFFFFFu; });
    db.m_Splats = {Layer(t), Layer(t), Layer(t), Layer(t), Layer(t)};
    // Four layers share an alphamap, so layer 4 is red of the second one. Its 50 would appear in
    // the weights if the 32-wide alphamap were accepted.
    db.m_AlphaTextures = {PPtr<Texture2D>(MakeAlphamap(16, [](int, int) { return Pack(10, 20, 30, 40); })),
                          PPtr<Texture2D>(MakeAlphamap(32, [](int, int) { return Pack(50, 0, 0, 0); }))};
    {
        LogEntryRecorder log;
        dynamic_array<uint8_t> weights(kMemTempAlloc);
        db.GetAlphamaps(weights, false);
        EXPECT_EQ(Logged(log),
                  "W splatdatabase alphamap 0 texture size doesn't match alphamap resolution setting: "
                  "please resave the terrain asset.\n"
                  "E splatdatabase alphamap 1 texture size doesn't match to other alphamap textures.\n"
                  "E splatdatabase alphamap 1 is invalid\n");
        EXPECT_EQ(db.m_AlphamapResolution, 16);
        ASSERT_EQ(weights.size(), 5u * 16u * 16u);
        const uint8_t first[5] = {10, 20, 30, 40, 0};
        // Cell 37 is row 2, column 5 of the 16-wide grid; the fifth weight is 0 because its
        // alphamap was refused.
        EXPECT_TRUE(std::equal(first, first + 5, weights.data() + 5 * 37));
    }
    {
        db.m_AlphaTextures.resize(1);
        LogEntryRecorder log;
        dynamic_array<uint8_t> weights(kMemTempAlloc);
        // The buffer already has its final size and holds junk, so the zeros below show that
        // weights of layers without an alphamap are written and not merely left alone.
        weights.ResizeFilled(5 * 256, 0xAB);
        db.GetAlphamaps(weights, false);
        EXPECT_EQ(Logged(log), "");
        EXPECT_EQ(weights[4], 0);
        EXPECT_EQ(weights[5 * 200 + 4], 0);
        db.CreateMissingAlphamaps();
        ASSERT_EQ(db.m_AlphaTextures.size(), 2u);
        Texture2D* made = db.GetAlphaTexture(1);
        ASSERT_NE(made, nullptr);
        m_Objects.push_back(made);
        EXPECT_EQ(std::string(made->GetName()), "SplatAlpha 1");
        EXPECT_EQ(made->GetTextureFormat(), kTexFormatARGB32);
        EXPECT_EQ(made->GetDataWidth(), 16);
        EXPECT_TRUE(db.IsBasemapDirty());
    }
}

// Missing alphamaps are made: alphamap 0 weighs layer 0 fully, the others
// nothing; an alphamap that resolves is kept.
TEST_F(TerrainBasemap, MissingAlphamapsAreMade)
{
    TerrainData& data = MakeAsset(16, 8);
    SplatDatabase& db = data.GetSplatDatabase();
    // Six layers need two alphamaps, four in the first and two in the second.
    db.m_Splats.resize(6);
    Texture2D* kept = MakeAlphamap(8, [](int, int) { return Pack(1, 2, 3, 4); });
    db.m_AlphaTextures = {PPtr<Texture2D>(), PPtr<Texture2D>(kept)};
    // Clears the dirty flag first, so that finding it set afterwards can be credited to the
    // creation of the alphamap.
    db.RecalculateBasemap(false);
    ASSERT_FALSE(db.IsBasemapDirty());
    db.CreateMissingAlphamaps();
    EXPECT_TRUE(db.IsBasemapDirty());
    ASSERT_EQ(db.m_AlphaTextures.size(), 2u);
    EXPECT_EQ(db.GetAlphaTexture(1), kept);
    Texture2D* made = db.GetAlphaTexture(0);
    ASSERT_NE(made, nullptr);
    m_Objects.push_back(made);
    // The number matches the list's length before the call, not the slot: 2 here for slot 0, and 1
    // in the test above, where a list of one grew.
    EXPECT_EQ(std::string(made->GetName()), "SplatAlpha 2");
    EXPECT_EQ(made->GetHideFlags(), 61);
    dynamic_array<uint8_t> weights(kMemTempAlloc);
    db.GetAlphamaps(weights, false);
    // Layers 4 and 5 take red and green of the kept alphamap; its 3 and 4 belong to no layer and
    // are left out.
    const uint8_t expected[6] = {255, 0, 0, 0, 1, 2};
    EXPECT_TRUE(std::equal(expected, expected + 6, weights.data()));
}

// A layer of the terrain's tile size with a 2048 x 2048 texture on a 512
// base map is read at mip 2 (16 texels per pixel: half of log2 16).
TEST_F(TerrainBasemap, LargeTilesAreReadAtTheMatchingMip)
{
    TerrainData& data = MakeAsset(512, 16);
    SplatDatabase& db = data.GetSplatDatabase();
    Texture2D* t = MakeTexture(2048, 2048, kTexFormatRGBA32, [](int, int) { return Pack(255, 0, 0, 255); });
    ImageRef mip2;
    // Must follow MakeTexture, whose rebuild of the mip chain would overwrite this level. Level 0
    // stays red, so the colour of the result tells which level was read.
    ASSERT_TRUE(t->GetWritableImage(mip2, 0, 2));
    for (int y = 0; y < mip2.GetHeight(); ++y)
        for (int x = 0; x < mip2.GetWidth(); ++x)
        {
            const uint32_t green = Pack(0, 255, 0, 255);
            std::memcpy(mip2.GetRowPtr(y) + x * 4, &green, 4);
        }
    db.m_Splats = {Layer(t)};
    db.m_AlphaTextures = {PPtr<Texture2D>(MakeAlphamap(16, [](int, int) { return Pack(255, 0, 0, 0); }))};
    db.RecalculateBasemap(false);
    EXPECT_EQ(Pixels(db.GetBasemap())[1000], Pack(0, 254, 0, 254));
}

// On the loading thread a texture that is not in memory yet stops the run
// with nothing changed; once everything is loaded, the base maps are made
// without ids, not handed out, and registered and uploaded by the main
// thread's after-load step without being computed again.
TEST_F(TerrainBasemap, LoadingThreadRunAndMainThreadRegistration)
{
    TerrainData& data = MakeAsset(16, 8);
    SplatDatabase& db = data.GetSplatDatabase();
    Texture2D* t = MakeTexture(4, 4, kTexFormatRGBA32, [](int, int) { return Pack(0, 0, 255, 255); });
    Texture2D* alpha = MakeAlphamap(8, [](int, int) { return Pack(255, 0, 0, 0); });
    db.m_AlphaTextures = {PPtr<Texture2D>(alpha)};
    db.m_Splats = {Layer(t), Layer(nullptr)};
    // An id with no loaded object behind it, unlike the null reference of a layer that simply has
    // no texture. The latter is blended as white; this one makes the loading-thread run give up.
    db.m_Splats[1].texture = PPtr<Texture2D>(987654321);
    db.OnAfterLoadThreaded();
    EXPECT_EQ(db.GetColorBasemapObject(), nullptr);
    EXPECT_EQ(db.GetMetallicBasemapObject(), nullptr);
    EXPECT_TRUE(db.IsBasemapDirty());
    // Still -1: the run stopped before recording a colour space.
    EXPECT_EQ(db.m_ColorSpace, -1);

    db.m_Splats.resize(1);
    db.OnAfterLoadThreaded();
    Texture2D* made = db.GetColorBasemapObject();
    ASSERT_NE(made, nullptr);
    // Id 0 means not registered yet. Until that is done GetBasemap answers null, while
    // GetColorBasemapObject gives the bare texture.
    EXPECT_EQ(made->GetInstanceID(), 0);
    EXPECT_EQ(db.GetMetallicBasemapObject()->GetInstanceID(), 0);
    EXPECT_FALSE(made->IsUploaded());
    EXPECT_EQ(db.GetBasemap(), nullptr);
    EXPECT_EQ(db.GetMetallicBasemap(), nullptr);

    // A change the after-load step must not pick up: it registers, not computes.
    ImageRef image;
    ASSERT_TRUE(t->GetWritableImage(image, 0, 0));
    // Blanks all 16 texels of 4 bytes. A second blend would now give 0, so the 254 read at the end
    // proves the first result was kept.
    std::memset(image.GetImageData(), 0, 4 * 4 * 4);
    t->RebuildMipMap();
    db.OnAfterLoad();
    ASSERT_EQ(db.GetColorBasemapObject(), made);
    EXPECT_NE(made->GetInstanceID(), 0);
    EXPECT_EQ(made->GetHideFlags(), 61);
    EXPECT_EQ(db.GetBasemap(), made);
    EXPECT_NE(db.GetMetallicBasemap(), nullptr);
    EXPECT_EQ(Pixels(made)[0], Pack(0, 0, 254, 254));
}

// Switching the active colour space recomputes at the next request; sRGB
// layer textures in a linear project blend linearly (square root of the
// weighted squares) and mark the base map sRGB.
TEST_F(TerrainBasemap, ColourSpaceSwitchRecomputesWithTheLinearBlend)
{
    TerrainData& data = MakeAsset(8, 8);
    SplatDatabase& db = data.GetSplatDatabase();
    db.m_MaterialRequiresSmoothness = false;
    Texture2D* t = MakeTexture(4, 4, kTexFormatRGBA32, [](int, int) { return Pack(200, 100, 0, 255); });
    t->SetStoredColorSpaceNoApply(1);
    db.m_Splats = {Layer(t)};
    db.m_AlphaTextures = {PPtr<Texture2D>(MakeAlphamap(8, [](int, int) { return Pack(128, 0, 0, 0); }))};
    m_ColorSpace.space = 0;
    Texture2D* basemap = db.GetBasemap();
    ASSERT_NE(basemap, nullptr);
    EXPECT_EQ(basemap->GetStoredColorSpace(), 1);
    // The packed blend at weight 128: 200 gives 100, 100 gives 50, and 255 gives 127 after
    // truncation. The base map is marked sRGB in this space too, following its layer.
    EXPECT_EQ(Pixels(basemap)[0], Pack(100, 50, 0, 127));
    m_ColorSpace.space = 1;
    basemap = db.GetBasemap();
    EXPECT_EQ(db.m_ColorSpace, 1);
    // trunc(sqrt(w * c * c) * 255) with w = 128 / 255.
    const float w = 128.0f / 255.0f;
    // Here the weight is divided by 255, and alpha goes through the same curve as colour. The
    // square root of w is about 0.7085, so 200 gives 141, 100 gives 70 and 255 gives 180, all
    // brighter than the packed result.
    auto linear = [&](int c) { return uint8_t(std::sqrt(w * (c / 255.0f) * (c / 255.0f)) * 255.0f); };
    EXPECT_EQ(Pixels(basemap)[0], Pack(linear(200), linear(100), 0, linear(255)));
}

// A requirement that changes marks the base map dirty; the same value does not.
TEST_F(TerrainBasemap, RequirementChangesMarkDirty)
{
    TerrainData& data = MakeAsset(8, 8);
    SplatDatabase& db = data.GetSplatDatabase();
    db.UpdateBaseMapIfDirty();
    ASSERT_FALSE(db.IsBasemapDirty());
    // Both requirements start out true, which is why setting them to true leaves the flag clear.
    db.SetMaterialRequiresMetallic(true);
    db.SetMaterialRequiresSmoothness(true);
    EXPECT_FALSE(db.IsBasemapDirty());
    db.SetMaterialRequiresMetallic(false);
    EXPECT_TRUE(db.IsBasemapDirty());
    // Clears the flag between the two changes; otherwise the second check would pass on the mark
    // left by the first.
    db.UpdateBaseMapIfDirty();
    db.SetMaterialRequiresSmoothness(false);
    EXPECT_TRUE(db.IsBasemapDirty());
}
