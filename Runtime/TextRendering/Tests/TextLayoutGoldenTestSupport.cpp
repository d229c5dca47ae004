/*
 * Defines a fixed set of named layout cases and turns the layout of each into text that can be
 * compared with a stored golden. LayOutGoldenCase converts the case's text to UTF-8, populates an
 * output with the case's parameters and has DescribeTextLayout write it down. The cases hold the
 * font pointer they were made with, so the font has to outlive them. A change to a case, to the
 * font's setup or to a format string can change the text, and the goldens then have to be written
 * again.
 */
#include "Runtime/TextRendering/Tests/TextLayoutGoldenTestSupport.h"

#include <cfloat>
#include <cstdio>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/TextRendering/FontFaces.h"
#include "Runtime/TextRendering/Tests/TextRenderingTestSupport.h"

namespace
{
// Encodes each UTF-16 unit on its own in one to three bytes: 0xE9 becomes C3 A9. Case texts
// therefore have to keep to characters below U+10000, which need no surrogate pair.
std::string Utf8(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
    {
        if (c < 0x80)
            out += char(c);
        else if (c < 0x800)
        {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
        else
        {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The format must take exactly two floating-point values, and the result is cut at 95 characters
// to fit the buffer.
void Append(std::string& out, const char* format, double a, double b)
{
    char line[96];
    std::snprintf(line, sizeof(line), format, a, b);
    out += line;
}

TextGenerationParameters Base(Font* font)
{
    TextGenerationParameters parameters;
    parameters.font = font;
    parameters.extents = Vector2f(160.0f, 200.0f);
    parameters.pivot = Vector2f(0.0f, 1.0f);
    return parameters;
}
}  // namespace

std::vector<TextLayoutGoldenCase> MakeTextLayoutGoldenCases(Font* font)
{
    std::vector<TextLayoutGoldenCase> cases;
    const auto add = [&](const char* name, const std::u16string& text, auto&& tweak)
    {
        TextLayoutGoldenCase golden{name, text, Base(font)};
        // Works on the case's own copy of the base parameters, so each case states only what
        // differs from the left-over 160 x 200 box.
        tweak(golden.parameters);
        cases.push_back(golden);
    };
    add("wrap", u"Gather wood and stone before the night falls on the camp.", [](TextGenerationParameters&) {});
    add("tabs", u"A\tBB\tCCC\t.\nx\ty", [](TextGenerationParameters&) {});
    // Kerned pairs on both sides of spaces: "AV", "To", "Wa".
    add("kerning", u"AV To Wa AVA", [](TextGenerationParameters& p) { p.horizontalOverflow = 1; });
    add("center", u"Two centred\nlines here", [](TextGenerationParameters& p) { p.anchor = 4; });
    add("right", u"Right aligned text that wraps", [](TextGenerationParameters& p) { p.anchor = 2; });
    add("truncate", u"One\nTwo\nThree\nFour\nFive\nSix",
        [](TextGenerationParameters& p) { p.extents = Vector2f(160.0f, 40.0f); });
    // Sizes change within a line: the line's baseline drops to the largest.
    add("baseline", u"small <size=30>BIG</size> small", [](TextGenerationParameters& p) { p.richText = true; });
    // Far above the 200 characters that DescribeTextLayout writes out in full, so this golden
    // holds only the counts, the last character and the lines.
    add("longest", std::u16string(16383, u'x'),
        [](TextGenerationParameters& p)
        {
            p.horizontalOverflow = 1;
            p.verticalOverflow = 1;
        });
    return cases;
}

Font* MakeTextLayoutGoldenFont()
{
    Font* font = MakeDynamicTestFont("DejaVuSans.ttf", 16);
    font->SetTexture(MakeLiveObject<Texture2D>());
    LoadFontFaces(*font);
    font->ResetCachedTexture();
    return font;
}

std::string DescribeTextLayout(const TextGenerationOutput& output)
{
    std::string out;
    char line[160];
    std::snprintf(line, sizeof(line), "valid %d vertices %d characters %zu lines %zu extents %.3f %.3f\n",
                  output.valid ? 1 : 0, output.vertexCount, output.characters.size(), output.lines.size(),
                  output.extentsWidth, output.extentsHeight);
    out += line;
    // A long text keeps its counts and its last character only.
    const bool detailed = output.characters.size() <= 200;
    // Stops at the smaller of the reported count and the stored vertices, so the index stays
    // inside the vector even if the two differ.
    for (size_t i = 0; detailed && i < size_t(output.vertexCount) && i < output.vertices.size(); ++i)
    {
        const UIVertex& v = output.vertices[i];
        Append(out, "v %.3f %.3f", v.position.x, v.position.y);
        Append(out, " uv %.4f %.4f", v.uv0.x, v.uv0.y);
        std::snprintf(line, sizeof(line), " c %02x%02x%02x%02x\n", v.color.r, v.color.g, v.color.b, v.color.a);
        out += line;
    }
    for (size_t i = 0; i < output.characters.size(); ++i)
    {
        // Of 300 characters only number 299 gets past this. Its position still shows an error in
        // the widths that adds up along the line.
        if (!detailed && i + 1 != output.characters.size())
            continue;
        const UICharInfo& c = output.characters[i];
        std::snprintf(line, sizeof(line), "char %zu %.3f %.3f w %.3f\n", i, c.cursorPos.x, c.cursorPos.y, c.charWidth);
        out += line;
    }
    for (const UILineInfo& l : output.lines)
    {
        std::snprintf(line, sizeof(line), "line %d %d\n", l.startCharIdx, l.height);
        out += line;
    }
    return out;
}

std::string LayOutGoldenCase(const TextLayoutGoldenCase& golden)
{
    TextGenerationOutput output;
    output.Populate(Utf8(golden.text), golden.parameters);
    return DescribeTextLayout(output);
}

std::string TextLayoutGoldenFolder()
{
    return std::string(VANTU_SOURCE_DIR) + "/Runtime/TextRendering/Tests/Data/Layouts";
}
