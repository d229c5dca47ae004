/*
 * Scans short shader texts and compares the resulting token stream with an expected string.
 * ScanAll sets up a scanner, pulls tokens until the end and writes them out with their values and
 * line markers, so one table row can state a whole scan. The scanner keeps a state that decides
 * how a word is read, for instance Pass inside and outside a Stencil block, and many rows are
 * built around such changes. The other tests cover directives, errors, number limits and two
 * interleaved scans. A scan is opened with LexBeginText and closed with LexEndText.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderScanner.h"

using namespace Shadrel;

namespace
{
// Tells ScanAll which tokens carry an integer value. A token that is neither listed here nor
// handled there prints its name alone, so its value would go unchecked.
bool IsEnumerated(const std::string& name)
{
    static const char* const kNames[] = {"FACE",        "BLEND_FACTOR",    "BLEND_OP",        "COMPARE",
                                         "STENCIL_OP",  "FOG_MODE",        "CHANNEL",         "TEXTURE_DIM",
                                         "TEXGEN_MODE", "COMBINER_SOURCE", "COLOR_MASK_BITS", "COLOR_MATERIAL_MODE"};
    for (const char* known : kNames)
    {
        if (name == known)
            return true;
    }
    return false;
}

// Each token as its grammar name, with ":value" for tokens that carry one,
// and "@line" where the line changed since the previous token.
std::string ScanAll(const std::string& text, int startState, ShaderErrors& errors, int* finalLine = nullptr)
{
    StackAllocator strings(4096, "ShaderScannerTests");
    ShaderScanner scanner;
    scanner.errors = &errors;
    scanner.strings = &strings;
    LexBeginText(scanner, text.data(), text.size());
    // Set after LexBeginText, so a case can start inside a texture block without scanning the
    // words that lead there.
    scanner.state = startState;
    std::string out;
    int line = 1;
    // Caps the scan at 1000 tokens, so a scanner that never reports the end gives a mismatch
    // instead of a hang.
    for (int guard = 0; guard < 1000; ++guard)
    {
        const int token = LexNextToken(scanner);
        if (!out.empty())
            out += ' ';
        // The line is compared after the token was read, so a string that spans lines is marked
        // with the line it ends on: a quoted text with two line breaks prints as "@3 STRING".
        if (scanner.line != line)
        {
            line = scanner.line;
            out += Format("@%d ", line);
        }
        // Codes 1 to 255 stand for single characters. Code 0 is the end of the text and still gets
        // its name written below, which is why it is tested only after that.
        if (token > 0 && token < 256)
        {
            out += Format("'%c'", token);
            continue;
        }
        const std::string name = GetShaderTokenName(token);
        out += name;
        if (name == "IDENTIFIER" || name == "STRING" || name == "BRACKETED")
        {
            out += ":" + std::string(scanner.value.text);
            // The text is already copied into out here; it must not be read once it is given back.
            FreeTokenText(scanner, scanner.value.text);
        }
        else if (name == "NUMBER")
            out += Format(":%g", scanner.value.number);
        else if (IsEnumerated(name))
            out += Format(":%d", scanner.value.integer);
        if (token == 0)
            break;
    }
    if (finalLine != nullptr)
        *finalLine = scanner.line;
    LexEndText(scanner);
    return out;
}

struct ScanCase
{
    // Scanner state at the start of the row.
    int state;
    const char* text;
    const char* tokens;
};

class ShadersScanner : public ::testing::TestWithParam<ScanCase>
{
};

TEST_P(ShadersScanner, Tokens)
{
    // A row has to scan without an error record. Texts that report something belong in the
    // directives test.
    ShaderErrors errors;
    EXPECT_EQ(ScanAll(GetParam().text, GetParam().state, errors), GetParam().tokens) << GetParam().text;
    EXPECT_FALSE(errors.HasErrors());
}

// Numbers have no exponent, so 1.5e3 is 1.5 followed by the word e3, and a minus sign joins a
// number only without a blank between them. Color mask letters combine as bits in any order and
// repeats add nothing: AR gives 8 + 1 = 9 and rrgg gives 8 + 4 = 12. After ZTest one comparison
// word is taken and the next "less" is an identifier again, while On leaves the state as it is. A
// source joins with alpha across exactly one blank; two blanks or a tab keep them apart.
const ScanCase kScanCases[] = {
    // Keywords ignore case and match whole words only.
    {ScanMain, "SubShader SUBSHADER subshader SubShaders",
     "SUBSHADER SUBSHADER SUBSHADER IDENTIFIER:SubShaders \"end of file\""},
    {ScanMain, "2D 2 2Dx 3d cube",
     "TEXTURE_DIM:2 NUMBER:2 TEXTURE_DIM:2 IDENTIFIER:x TEXTURE_DIM:3 TEXTURE_DIM:4 \"end of file\""},
    {ScanMain, "-.5 - 5 1.5e3 7. -3",
     "NUMBER:-0.5 '-' NUMBER:5 NUMBER:1.5 IDENTIFIER:e3 NUMBER:7 NUMBER:-3 \"end of file\""},
    {ScanMain, "[_MainTex] [ Foo ] [Foo(1, 2).x] []",
     "BRACKETED:_MainTex '[' IDENTIFIER:Foo ']' BRACKETED:Foo(1, 2).x '[' ']' \"end of file\""},
    {ScanMain, "# #a _b9 on true Off FALSE", "IDENTIFIER:# IDENTIFIER:#a IDENTIFIER:_b9 ON ON OFF OFF \"end of file\""},
    {ScanMain, "{ } , = ( ) * + - . / \" $", "'{' '}' ',' '=' '(' ')' '*' '+' '-' '.' '/' '\"' '$' \"end of file\""},
    {ScanMain, "\"a\nb\r\nc\" x", "@3 STRING:a\nb\r\nc IDENTIFIER:x \"end of file\""},
    {ScanMain, "Blend SrcAlpha OneMinusSrcAlpha ConstantColor",
     "BLEND BLEND_FACTOR:5 BLEND_FACTOR:10 BLEND_FACTOR:1 \"end of file\""},
    {ScanMain, "BlendOp RevSub LogicalOrInverted", "BLENDOP BLEND_OP:2 BLEND_OP:20 \"end of file\""},
    {ScanMain, "Cull Front Back", "CULL FACE:1 FACE:2 \"end of file\""},
    // State changes: a comparison word or channel name only counts after its keyword.
    {ScanMain, "less ZTest less less", "IDENTIFIER:less ZTEST COMPARE:2 IDENTIFIER:less \"end of file\""},
    {ScanMain, "ZTest On less AlphaTest Off Always", "ZTEST ON COMPARE:2 ALPHATEST OFF COMPARE:8 \"end of file\""},
    {ScanMain, "Bind \"x\", texcoord7 Bind attr15 color",
     "BIND STRING:x ',' CHANNEL:11 BIND CHANNEL:27 COLOR \"end of file\""},
    {ScanMain, "ColorMask RGBA ColorMask AR ColorMask 0 ColorMask 0.5",
     "COLORMASK COLOR_MASK_BITS:15 COLORMASK COLOR_MASK_BITS:9 COLORMASK COLOR_MASK_BITS:0 COLORMASK NUMBER:0.5 \"end "
     "of file\""},
    {ScanMain, "ColorMask rrgg ColorMask RGBx ColorMask Off",
     "COLORMASK COLOR_MASK_BITS:12 COLORMASK IDENTIFIER:RGBx COLORMASK OFF \"end of file\""},
    {ScanMain, "ColorMaterial { } stuff\n emission color", "COLORMATERIAL COLOR_MATERIAL_MODE:1 COLOR \"end of file\""},
    {ScanMain, "ColorMaterial xAmbientAndDiffusey", "COLORMATERIAL COLOR_MATERIAL_MODE:2 IDENTIFIER:y \"end of file\""},
    {ScanMain, "Fog { Mode Off Mode Global Color Range } off",
     "FOG '{' MODE FOG_MODE:0 MODE FOG_MODE:-1 COLOR RANGE '}' OFF \"end of file\""},
    {ScanMain, "Stencil { Pass Replace Fail Zero ZFail Keep Comp Greater } pass",
     "STENCIL '{' STENCIL_PASS STENCIL_OP:2 STENCIL_FAIL STENCIL_OP:1 STENCIL_ZFAIL STENCIL_OP:0 COMP COMPARE:5 '}' "
     "PASS \"end of file\""},
    // Texture blocks: combiner words, "one" and the one-blank alpha sources.
    {ScanMain, "SetTexture [_T] { combine one - previous alpha * texture  alpha } one",
     "SETTEXTURE BRACKETED:_T '{' COMBINE COMBINER_ONE '-' COMBINER_SOURCE:4 '*' COMBINER_SOURCE:1 IDENTIFIER:alpha "
     "'}' BLEND_FACTOR:1 \"end of file\""},
    {ScanTexture, "primary alphax constant\talpha",
     "COMBINER_SOURCE:7 IDENTIFIER:x COMBINER_SOURCE:2 IDENTIFIER:alpha \"end of file\""},
    {ScanTexture, "TexGen SphereMap lerp bind color",
     "TEXGEN TEXGEN_MODE:0 LERP BIND IDENTIFIER:color \"end of file\""},
    // Comments, line breaks and directives.
    {ScanMain, "a // b\r\nc /* d /* e */ f */ g", "IDENTIFIER:a @2 IDENTIFIER:c IDENTIFIER:g \"end of file\""},
    {ScanMain, "a /* x */*/ b", "IDENTIFIER:a '*' '/' IDENTIFIER:b \"end of file\""},
    {ScanMain, "/* a */*/ b */ c", "'*' '/' IDENTIFIER:b '*' '/' IDENTIFIER:c \"end of file\""},
    {ScanMain, "/* a /* b */* c */ d */ e", "IDENTIFIER:e \"end of file\""},
    {ScanMain, "a\n\rb\r\rc\n\nd", "IDENTIFIER:a @2 IDENTIFIER:b @4 IDENTIFIER:c @6 IDENTIFIER:d \"end of file\""},
    {ScanMain, "a\n#line 40\nb", "IDENTIFIER:a @40 IDENTIFIER:b \"end of file\""},
    {ScanMain, "#LINE 4 2x b\n#line\nc", "@42 IDENTIFIER:b @0 IDENTIFIER:c \"end of file\""},
    {ScanMain, "#linex #line9", "IDENTIFIER:#linex IDENTIFIER:#line9 \"end of file\""},
};
INSTANTIATE_TEST_SUITE_P(ShadersScanner, ShadersScanner, ::testing::ValuesIn(kScanCases));

TEST(ShadersScannerDirectives, WarningsErrorsAndUnterminatedTexts)
{
    // The scan goes on to the end of file after a record is made. A message loses its leading
    // blanks but keeps the trailing ones, and it needs a line break after it to count as
    // terminated. In the comment case the single close ends only the inner level, so the outer one
    // is still open at the end.
    const struct
    {
        const char* text;
        const char* tokens;
        const char* records;  // message@line, errors first
    } cases[] = {
        {"a\n#warning  text  \nb", "IDENTIFIER:a @3 IDENTIFIER:b \"end of file\"", "W:text  @2"},
        {"#ERROR bad thing\r\nx", "@2 IDENTIFIER:x \"end of file\"", "E:bad thing@1"},
        {"#warning\nx", "\"end of file\"", "E:Parse error: #warning not terminated@1"},
        {"x #error text", "IDENTIFIER:x \"end of file\"", "E:Parse error: #error not terminated@1"},
        {"x\n/* open /* */", "IDENTIFIER:x @2 \"end of file\"",
         "E:Parse error: Block comment not closed (EOF in comment)@2"},
        {"x\n#line 12", "IDENTIFIER:x @2 \"end of file\"", "E:Parse error: EOF in #LINE directive@2"},
    };
    for (const auto& c : cases)
    {
        ShaderErrors errors;
        EXPECT_EQ(ScanAll(c.text, ScanMain, errors), c.tokens) << c.text;
        // Joins the records in the order the error list keeps them, so type, text, line and count
        // are compared at once.
        std::string records;
        for (const ShaderError& error : errors.GetErrors())
            records += Format("%s%s:%s@%d", records.empty() ? "" : " ", error.warning ? "W" : "E",
                              error.message.c_str(), error.line);
        EXPECT_EQ(records, c.records) << c.text;
    }
}

TEST(ShadersScannerBounds, HugeNumbersAndLineValuesStayInRange)
{
    ShaderErrors errors;
    // 400 nines are beyond the range of a double, so the value becomes infinity and keeps its
    // sign.
    const std::string digits(400, '9');
    EXPECT_EQ(ScanAll(digits + " -" + digits, ScanMain, errors), "NUMBER:inf NUMBER:-inf \"end of file\"");
    int line = 0;
    ScanAll("#line " + std::string(300, '9') + "\nx\n", ScanMain, errors, &line);
    // The directive value is held at the largest int, and the line break after x must not push the
    // counter past it.
    EXPECT_EQ(line, 2147483647);
    // A zero byte ends the text for the parser.
    EXPECT_EQ(ScanAll(std::string("a\0b", 3), ScanMain, errors), "IDENTIFIER:a \"end of file\"");
    EXPECT_FALSE(errors.HasErrors());
}

TEST(ShadersScannerNesting, TwoScansDoNotShareState)
{
    // Both scanners take their token text from this one allocator. State, line and error list are
    // kept per scanner, and the test interleaves the two to prove it.
    StackAllocator strings(4096, "ShaderScannerTests");
    ShaderErrors outerErrors, innerErrors;
    ShaderScanner outer;
    outer.strings = &strings;
    outer.errors = &outerErrors;
    const std::string outerText = "Stencil {\n\n Pass";
    LexBeginText(outer, outerText.data(), outerText.size());
    EXPECT_STREQ(GetShaderTokenName(LexNextToken(outer)), "STENCIL");
    EXPECT_STREQ(GetShaderTokenName(LexNextToken(outer)), "'{'");

    ShaderScanner inner;
    inner.strings = &strings;
    inner.errors = &innerErrors;
    const std::string innerText = "Pass\n\n\n\n#warning inner\n";
    LexBeginText(inner, innerText.data(), innerText.size());
    EXPECT_STREQ(GetShaderTokenName(LexNextToken(inner)), "PASS");
    // The warning line yields no token, only a record, so the next thing seen is the end.
    EXPECT_EQ(LexNextToken(inner), 0);
    LexEndText(inner);

    // The outer scan is still inside its Stencil block, although the inner one has just read the
    // same word as PASS.
    EXPECT_STREQ(GetShaderTokenName(LexNextToken(outer)), "STENCIL_PASS");
    EXPECT_EQ(outer.line, 3);
    EXPECT_TRUE(outerErrors.GetErrors().empty());
    EXPECT_EQ(innerErrors.GetErrors().size(), 1u);
    LexEndText(outer);
}
}  // namespace
