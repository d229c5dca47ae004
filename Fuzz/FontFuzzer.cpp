// Stored fonts come in serialized files and bundles: their character
// rectangles, kerning pairs, counts, sizes, names and embedded font bytes are
// outside input, and the embedded bytes go on to FreeType when the font opens
// its faces. Each input is read through the three reading transfer kinds,
// loaded (which opens the faces of a dynamic font) and asked for glyphs.
#include <string>
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/FontFaces.h"
#include "Runtime/TextRendering/Tests/TextRenderingTestSupport.h"

namespace
{
void StartFreeType()
{
    static bool started = false;
    if (!started)
    {
        InitializeFreeType();
        started = true;
    }
}

void CheckFont(Font& font)
{
    StartFreeType();
    font.OnAfterLoad(1);
    for (uint32_t code : {uint32_t('A'), uint32_t('g'), uint32_t(' '), 0x4E2Du, 0x10FFFFu})
    {
        font.GetCharacterWidth(code);
        font.HasCharacter(code);
        Rectf vert, uv;
        bool flipped;
        font.GetCharacterRenderInfo(code, 0, 0, vert, uv, flipped);
        if (font.IsDynamic() && font.GetFontSize() <= 256)
        {
            GlyphBitmap glyph;
            const uint8_t* pixels = RenderGlyph(font, code, 0, 0, glyph);
            // The pixels a glyph reports must be readable.
            if (pixels != nullptr)
            {
                volatile uint8_t sum = 0;
                for (uint32_t y = 0; y < glyph.height; ++y)
                    for (uint32_t x = 0; x < glyph.width; ++x)
                        sum = uint8_t(sum + pixels[size_t(y) * size_t(glyph.pitch) + x]);
            }
        }
    }
    font.GetKerning('A', 'V');
}

std::vector<uint8_t> StaticSeed()
{
    Font* font = NewFuzzObject<Font>();
    font->Reset();
    font->SetName("seed");
    font->SetAsciiStartOffset(32);
    font->SetFontSize(16);
    CharacterInfo glyph;
    glyph.index = 33;
    glyph.width = 9;
    glyph.vert = Rectf{0, 0, 9, -12};
    glyph.uv = Rectf{0.25f, 0.5f, 0.125f, -0.125f};
    font->GetCharacterRects().push_back(glyph);
    glyph.index = 300;
    font->GetCharacterRects().push_back(glyph);
    font->GetKerningValues().push_back({{'A', 'V'}, -2.0f});
    font->GetKerningValues().push_back({{'A', 'T'}, -1.0f});
    font->GetFontNames().push_back("Hud");
    std::vector<uint8_t> bytes = WriteFuzzObject(*font);
    DeleteFuzzObject(font);
    return bytes;
}

std::vector<uint8_t> DynamicSeed(const char* file)
{
    Font* font = NewFuzzObject<Font>();
    font->Reset();
    font->SetConvertCase(Font::kDynamicFont);
    font->SetFontSize(16);
    const std::vector<char> data = ReadTextRenderingTestFile(std::string(kTextRenderingTestFontFolder) + "/" + file);
    font->GetFontData().assign(data.begin(), data.end());
    font->GetFontNames().push_back("Body");
    std::vector<uint8_t> bytes = WriteFuzzObject(*font);
    DeleteFuzzObject(font);
    return bytes;
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    const std::vector<uint8_t> seeds[] = {StaticSeed(), DynamicSeed("DejaVuSansMono-Oblique.ttf")};
    int index = 0;
    for (const std::vector<uint8_t>& bytes : seeds)
    {
        const std::string name = "font" + std::to_string(index++);
        VantuFuzzWriteSeed(folder, name.c_str(), bytes.data(), bytes.size());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    ReadFuzzObjectEveryWay<Font>(bytes, CheckFont);
    return 0;
}
