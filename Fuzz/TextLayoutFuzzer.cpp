// Texts laid out come from scripts and data: any UTF-16 with rich-text tags,
// tabs and surrogates, under any layout settings. The first bytes choose the
// settings, the rest is the text; it is parsed, laid out, cached as a mesh
// and generated at script level with best fit.
#include <cstring>
#include <string>
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/TextFormat.h"
#include "Runtime/TextRendering/TextGenerationOutput.h"
#include "Runtime/TextRendering/TextMeshGenerator.h"
#include "Runtime/TextRendering/TextMeshLayout.h"

namespace
{
// The target reads settings from s[0] to s[11] and the text from byte 12 on. A new setting byte
// needs a larger count here, and that shifts where the text starts in inputs already stored.
const size_t kSettingsBytes = 12;

Font& LayoutFont()
{
    // Built on the first call and kept for the life of the process, so each input lays out against
    // the same font object.
    static Font* font = nullptr;
    if (font == nullptr)
    {
        // The cache builds meshes: the classes must be there.
        EnsureEngineClassesInitialized();
        font = NewFuzzObject<Font>();
        font->Reset();
        font->SetFontSize(16);
        font->SetLineSpacing(19.0f);
        font->SetAscent(13.0f);
        // Only codes 32 to 299 get a glyph, so control characters, surrogates and higher codes
        // take the path of a character without a record. Widths run from 4 to 12: 'A' is 65, 65 %
        // 9 is 2, so it is 6 wide.
        for (int c = 32; c < 300; c += 1)
        {
            CharacterInfo glyph;
            glyph.index = c;
            glyph.width = float(4 + c % 9);
            glyph.vert = Rectf{0.5f, -1.0f, glyph.width, -12.0f};
            glyph.uv = Rectf{float(c % 16) / 16.0f, 0.5f, 0.0625f, -0.0625f};
            font->GetCharacterRects().push_back(glyph);
        }
        font->RebuildCharacterLookups();
        font->GetKerningValues().push_back({{'A', 'V'}, -2.0f});
    }
    return *font;
}

void CheckLayout(const TextMeshLayout& layout)
{
    const int32_t vertices = layout.GetVertexCount();
    // A character may add one quad of four vertices, with one quad to spare: a length of 10 allows
    // 44. The cap of 65536 is what a 16-bit index can address.
    if (vertices > 65536 || vertices > 4 * layout.GetLength() + 4)
        __builtin_trap();
    for (int m = 0; m < layout.GetMaterialCount(); ++m)
        for (uint16_t index : layout.GetIndices(m))
            if (index >= vertices)
                __builtin_trap();
}

// Taking the settings by array reference makes a list of any other length a compile error. The
// text is copied in the host's byte order, which is how the target copies it back.
std::vector<uint8_t> Seed(const uint8_t (&settings)[kSettingsBytes], const std::u16string& text)
{
    std::vector<uint8_t> bytes(kSettingsBytes + text.size() * sizeof(char16_t));
    std::memcpy(bytes.data(), settings, kSettingsBytes);
    if (!text.empty())
        std::memcpy(bytes.data() + kSettingsBytes, text.data(), text.size() * sizeof(char16_t));
    return bytes;
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    // Rich text on, a width of 60 * 4 = 240 and a height of 40 * 2 = 80, at scale 10 / 32 =
    // 0.3125.
    const uint8_t wrap[kSettingsBytes] = {1, 0, 60, 0, 40, 1, 0, 0, 4, 1, 10, 30};
    // Rich text off and zero width; the height byte 255 stands for 1e30, and the zero scale byte
    // gives 1.
    const uint8_t plain[kSettingsBytes] = {0, 0, 0, 0, 255, 0, 2, 1, 4, 0, 0, 0};
    const std::vector<uint8_t> seeds[] = {
        Seed(wrap, u"<b>Bold</b> and <color=#ff000080>red</color>\tand <size=30>big</size>\nA V"),
        Seed(plain, u"<quad material=3 x=0.5 y=0 width=0.25 height=1 /> <material=9>m</material>"),
        Seed(wrap, u"\xD83D\xDE00 surrogate \xDC00 lone <i><b>crossed</i></b> <color=red"),
    };
    int index = 0;
    for (const std::vector<uint8_t>& bytes : seeds)
    {
        const std::string name = "layout" + std::to_string(index++);
        VantuFuzzWriteSeed(folder, name.c_str(), bytes.data(), bytes.size());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The subtraction below is unsigned and would wrap for a shorter input.
    if (size < kSettingsBytes)
        return 0;
    const uint8_t* s = data;
    // An odd last byte is dropped: 15 input bytes leave 3 for the text, which is one unit. The
    // copy also gives the units proper alignment, which the input pointer does not promise.
    std::vector<uint16_t> text((size - kSettingsBytes) / 2);
    if (!text.empty())
        std::memcpy(text.data(), data + kSettingsBytes, text.size() * 2);

    TextFormatChanges changes;
    // Parsed whatever the rich-text bit says, so the parser sees each input that reaches this
    // point.
    ParseRichText(text.data(), int32_t(text.size()), changes, float(s[11]) / 16.0f);

    Font& font = LayoutFont();
    UIVertices vertices;
    TextLayoutSettings settings;
    settings.text = text.data();
    settings.length = int32_t(text.size());
    settings.font = &font;
    settings.richText = (s[0] & 1) != 0;
    settings.pixelCorrect = (s[0] & 2) != 0;
    settings.generateOutOfBounds = (s[0] & 4) != 0;
    // The signed cast lets sizes go negative: a byte of 200 becomes -56. Width, line spacing and
    // tab size below are read the same way.
    settings.fontSize = int8_t(s[1]);
    // Width runs from -512 to 508 in steps of 4. Height runs from 0 to 508, with 255 kept for a
    // practically unlimited one.
    settings.extents = Vector2f(float(int8_t(s[2])) * 4.0f, s[4] == 255 ? 1e30f : float(s[4]) * 2.0f);
    settings.fontStyle = s[5] & 3;
    settings.alignment = s[6] % 4;
    settings.lineSpacing = float(int8_t(s[7])) / 8.0f;
    settings.tabSize = int8_t(s[8]);
    // Zero is replaced by 1, so the scale stays between 1/32 and just under 8.
    settings.scale = s[10] != 0 ? float(s[10]) / 32.0f : 1.0f;
    {
        TextMeshLayout layout(settings, vertices);
        layout.Prepare();
        layout.Layout();
        layout.GetBounds();
        CheckLayout(layout);
    }

    TextMeshGenerator* entry = TextMeshGenerator::Get(
        text.data(), int32_t(text.size()), &font, s[9] % 10, s[6] % 4, settings.richText, settings.pixelCorrect,
        ColorRGBA32(s[3], s[3], s[3], 255), 0, settings.extents.x, float(settings.tabSize), settings.lineSpacing, 0);
    if (entry != nullptr)
    {
        // Steps of 300 reach from -38400 to 38100, so most positions lie before the start or past
        // the end of a short text.
        entry->GetCursorPosition(Rectf{0, 0, 100, 100}, int8_t(s[3]) * 300);
        entry->GetCursorIndexAtPosition(Rectf{0, 0, 100, 100}, Vector2f(float(s[2]), float(s[4])));
    }
    // The entry is not used after this point; the cursor queries have to come before the flush.
    TextMeshGenerator::Flush();

    std::string utf8;
    for (uint16_t unit : text)
        utf8.push_back(char(unit & 0x7f));
    TextGenerationParameters parameters;
    parameters.font = &font;
    parameters.bestFit = (s[0] & 8) != 0;
    // The two limits come from separate bytes, so the minimum may exceed the maximum and either
    // may be negative.
    parameters.minSize = int8_t(s[10]);
    parameters.maxSize = int8_t(s[11]);
    parameters.fontSize = int8_t(s[1]);
    parameters.richText = settings.richText;
    parameters.verticalOverflow = (s[0] >> 4) & 1;
    parameters.horizontalOverflow = (s[0] >> 5) & 1;
    parameters.updateBounds = (s[0] & 64) != 0;
    parameters.anchor = s[9] % 10;
    parameters.extents = settings.extents;
    parameters.lineSpacing = settings.lineSpacing;
    TextGenerationOutput output;
    output.Populate(utf8, parameters);
    return 0;
}
