// The glyph texture against FreeType used directly, and the font's glyph
// lookup against a hash map over the same glyphs.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/Tests/TextRenderingTestSupport.h"

namespace
{
const int kGlyphSize = 32;

// Codes 32 to 126, so 95 characters in ascending order; 127 is a control code and stays out.
std::vector<uint16_t> PrintableAscii()
{
    std::vector<uint16_t> text;
    for (uint16_t c = 32; c < 127; ++c)
        text.push_back(c);
    return text;
}

// One dynamic DejaVu Sans font with its glyph texture, made once.
struct CachingFont
{
    RecordingGfxDevice device;
    Font* font = nullptr;
    CachingFont()
    {
        // The device receives a pointer to this member, so the fixture has to live as long as any
        // use of it.
        SetGfxDevice(&device);
        GetGraphicsCaps().maxTextureSize = 4096;
        font = MakeDynamicTestFont("DejaVuSans.ttf", kGlyphSize);
        Texture2D* texture = MakeLiveObject<Texture2D>();
        font->SetTexture(texture);
        LoadFontFaces(*font);
        font->ResetCachedTexture();
    }
};

CachingFont& GetCachingFont()
{
    // Built on the first call and never deleted, so the device address registered above stays
    // valid until the process ends.
    static CachingFont* font = new CachingFont();
    return *font;
}

void CacheAsciiGlyphs_Ours(benchmark::State& state)
{
    Font& font = *GetCachingFont().font;
    const std::vector<uint16_t> text = PrintableAscii();
    for (auto _ : state)
    {
        // The reset is timed on purpose: without it, later iterations would ask for glyphs already
        // cached by the one before.
        font.ResetCachedTexture();
        if (!font.CacheGlyphsForText(text.data(), int32_t(text.size()), 0, 0))
            state.SkipWithError("glyphs did not fit");
    }
    state.SetItemsProcessed(state.iterations() * int64_t(text.size()));
    // Read after the loop, so both counters describe the state left by the last iteration.
    state.counters["height"] = double(font.GetTexHeight());
    state.counters["glyphs"] = double(font.GetCharacterRects().size());
}
BENCHMARK(CacheAsciiGlyphs_Ours)->Unit(benchmark::kMicrosecond);

void CacheAsciiGlyphs_Peer(benchmark::State& state)
{
    // FreeType does not copy a memory face's bytes, so this buffer must outlive the face.
    const std::vector<char> data =
        ReadTextRenderingTestFile(std::string(kTextRenderingTestFontFolder) + "/DejaVuSans.ttf");
    FT_Library library;
    FT_Init_FreeType(&library);
    FT_Face face;
    FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(data.data()), FT_Long(data.size()), 0, &face);
    // Sizes are in 1/64 point and a width of 0 means the same as the height. At 72 dpi a point is
    // one pixel, so 32 * 64 = 2048 asks for 32 pixels.
    FT_Set_Char_Size(face, 0, kGlyphSize * 64, 72, 72);
    const std::vector<uint16_t> text = PrintableAscii();
    std::vector<uint8_t> copy(256 * 256);
    for (auto _ : state)
    {
        size_t at = 0;
        for (uint16_t c : text)
        {
            // The next load overwrites the face's single glyph slot, which is why the rows are
            // copied out before moving on.
            FT_Load_Char(face, c, FT_LOAD_NO_HINTING | FT_LOAD_RENDER);
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            for (unsigned row = 0; row < bitmap.rows; ++row)
            {
                // Rows are laid end to end with no 2D packing. With 65,536 bytes, a 20-byte row at
                // 65,530 would end at 65,550, so writing starts again at 0; overwriting older rows
                // is harmless as nothing reads them back.
                if (at + bitmap.width > copy.size())
                    at = 0;
                // Pitch is signed and may differ from the width. The cast keeps the product
                // signed; an unsigned row would turn a negative pitch into a huge offset.
                std::memcpy(&copy[at], bitmap.buffer + int(row) * bitmap.pitch, bitmap.width);
                at += bitmap.width;
            }
        }
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(text.size()));
    // The face goes first, since closing the library also destroys the faces it still owns.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(CacheAsciiGlyphs_Peer)->Unit(benchmark::kMicrosecond);

// A static font of 256 direct glyphs and 256 keyed ones (sized and beyond
// the direct range), and the lookups of a text mixing both.
struct LookupFont
{
    Font* font = nullptr;
    std::vector<uint32_t> codes;
    std::vector<int32_t> sizes;
    std::unordered_map<uint32_t, CharacterInfo> peer;
    // The code takes the low 24 bits and the size the top 8, so code 65 at size 16 gives
    // 0x10000041. Keys stay distinct while codes are below 2^24 and sizes below 256.
    static uint32_t Key(uint32_t code, int32_t size) { return code | (uint32_t(size) << 24); }
    LookupFont()
    {
        font = MakeTestFont();
        font->SetConvertCase(Font::kDynamicFont);
        font->SetFontSize(16);
        for (int32_t i = 0; i < 512; ++i)
        {
            CharacterInfo info;
            // The first half gets 0 to 255, the second 0x4F00 to 0x4FFF, as i is already 256 when
            // the offset starts to apply.
            info.index = i < 256 ? i : 0x4E00 + i;
            // Widths run from 1 to 7, never 0, so a hit always adds to the sums below.
            info.width = float(1 + i % 7);
            font->GetCharacterRects().push_back(info);
            peer[Key(uint32_t(info.index), 0)] = info;
        }
        font->RebuildCharacterLookups();
        uint32_t seed = 12345;
        for (int i = 0; i < 4096; ++i)
        {
            // A fixed seed and wrapping 32-bit arithmetic give the same text on each run. The low
            // bits of such a generator repeat quickly, so the shift drops eight of them.
            seed = seed * 1664525u + 1013904223u;
            const uint32_t pick = seed >> 8;
            // Mostly the direct range, as texts are; a quarter keyed.
            const bool keyed = (pick & 3) == 0;
            // The low two bits of the pick choose the range and the rest the glyph: 12 gives
            // 0x4F03, 13 gives 35. Both ranges lie within the records above, so no lookup misses.
            codes.push_back(keyed ? 0x4E00 + 256 + (pick >> 2) % 256 : 32 + (pick >> 2) % 224);
            sizes.push_back(0);
        }
    }
};

LookupFont& GetLookupFont()
{
    static LookupFont* font = new LookupFont();
    return *font;
}

constexpr int64_t kLookups = 10000000;

void GlyphLookup_Ours(benchmark::State& state)
{
    LookupFont& data = GetLookupFont();
    const Font& font = *data.font;
    for (auto _ : state)
    {
        float sum = 0;
        // The mask wraps the index because the text has 4096 codes, a power of two: i = 4097 reads
        // code 1.
        for (int64_t i = 0; i < kLookups; ++i)
            sum += font.GetCharacterWidth(data.codes[size_t(i & 4095)], 0, 0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(GlyphLookup_Ours)->Unit(benchmark::kMillisecond);

void GlyphLookup_Peer(benchmark::State& state)
{
    LookupFont& data = GetLookupFont();
    for (auto _ : state)
    {
        float sum = 0;
        for (int64_t i = 0; i < kLookups; ++i)
        {
            // Uses size 0, as the keys were inserted; a missing key would add nothing.
            auto it = data.peer.find(LookupFont::Key(data.codes[size_t(i & 4095)], 0));
            sum += it != data.peer.end() ? it->second.width : 0.0f;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(GlyphLookup_Peer)->Unit(benchmark::kMillisecond);
}  // namespace
