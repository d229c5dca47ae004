/*
 * Runs shader texts through ParseShaderText and compares what comes back as plain text: the dumped
 * tree, the list of messages and the result code. Most tests go through Parse, which copies those
 * three out and deletes the tree before returning; the arena tests hold the tree or a bare
 * ParserArena themselves. Tags, keywords, the log callback and the log-once registry are shared by
 * the process, so a test that depends on one of them clears it first, and the nesting test also
 * puts them back afterwards.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/PlatformFilter.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderParser.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/Tests/ShaderParserTestSupport.h"

using namespace Shadrel;

namespace
{
// Gives one line per message in the order GetErrors holds them, such as "warning 10 ..." or "error
// 2 ...", so a wrong line, severity or order fails the same string comparison as a wrong wording.
std::string ErrorList(const ShaderErrors& errors)
{
    std::string out;
    for (const ShaderError& error : errors.GetErrors())
        out += Format("%s %d %s\n", error.warning ? "warning" : "error", error.line, error.message.c_str());
    return out;
}

// Holds copies in ordinary strings, so a test can go on reading them after Parse has deleted the
// tree they were made from.
struct Parsed
{
    std::string tree;
    std::string errors;
    int result;
};

// Parses, dumps, deletes and then lists the messages. The dump has to come before
// DeleteParserShader, because the tree's strings live in the arena that goes with it. The renderer
// number decides which SubProgram blocks are kept: 8 drops a "d3d9 " block, for example, while 16
// keeps it.
Parsed Parse(const std::string& text, int renderer = 11)
{
    ShaderErrors errors;
    Parsed parsed;
    // The tree is dereferenced below without a check, so a tree is expected for a failed parse
    // too; RecordsAttachedBeforeAnErrorStay reads one after a syntax error.
    ParserShader* shader = ParseShaderText(text.data(), text.size(), renderer, errors, &parsed.result);
    parsed.tree = DumpParserShader(*shader);
    DeleteParserShader(shader);
    parsed.errors = ErrorList(errors);
    return parsed;
}

// Covers the fixed-function half of the language in one comparison. The LOD 200 and the tags of
// the first sub-shader show up again in both its passes, the first of which also has LightMode.
// The bindings masks have one bit per entry listed after them: inputs 0, 2, 4 and 6 give 1 + 4 +
// 16 + 64 = 0x55, and channels 0, 1, 3 and 7 give 1 + 2 + 8 + 128 = 0x8b.
TEST(ShadersParser, FixedFunctionShaderTree)
{
    // Tags print in id order and keep the spelling that first made them, so
    // the tree starts from an empty tag table whatever ran before.
    ShaderTag::Cleanup();
    const Parsed parsed = Parse(kTestShaderTexts[0].text, 11);
    EXPECT_EQ(parsed.result, kParseAccepted);
    EXPECT_EQ(parsed.tree, R"~(shader "Tests/FixedFunction"
  property _Color "Main Color" type 0 flags 0 value 1 0.5 0.25 1 texture "" dimension 5
  property _Offsets "Offsets" type 1 flags 0x21 value 1 2 3 1 texture "" dimension 5 [Foo(1, 2)]
  property _Tint "Tint" type 1 flags 0 value 1 2 3 1 texture "" dimension 5
  property _Power "Power" type 2 flags 0 value 2.5 0 0 0 texture "" dimension 5
  property _Cutoff "Cutoff" type 3 flags 0 value 0.5 0 1 0 texture "" dimension 5
  property _MainTex "Base" type 4 flags 0x4 value 0 0 0 0 texture "white" dimension 2
  property _Cube "Reflection" type 4 flags 0 value 0 0 0 0 texture "" dimension 4
  subshader lod 200 tags { Queue=Transparent RenderType=Opaque }
    pass name "BASE" lod 200 tags { Queue=Transparent RenderType=Opaque LightMode=Vertex }
      ztest 4 zwrite 1 alphatest 5 [_Cutoff] cull 1 offset -1 [_Units] alphatomask [_A2M]
      blend 5 10, 5 10 op 0, 0 colormask 14
      lighting 1 separatespecular 0 colormaterial 2 gpuprogram -1
      color (1 0 0 1) diffuse [_Color] ambient (1 1 1 1) specular (1 1 1 1) emission (0 0 0 0) shininess [_Power]
      stencil 0 0 0 8 front 0 0 0 8 back 0 0 0 8 masks 255 255 ref 0
      fog mode 1 1 100 0.1 (0.5 0.5 0.5 1)
      bindings inputs 0x55 channels 0x8b 0<-0 2<-1 4<-3 6<-7
      stage [_MainTex] color 0x02010100 alpha 0x01050004 constant 1 [_Color] lightmap 0
      stage [_MainTex] color 0x0101a003 alpha 0x0101a003 constant 0 (0 0 0 0) lightmap 0
      stage [_MainTex] color 0x04098002 alpha 0x04098002 constant 0 (0 0 0 0) lightmap 1
      stage [_MainTex] color 0x01010203 alpha 0x01040105 constant 0 (0 0 0 0) lightmap 0
      stage [_MainTex] color 0x01010000 alpha 0x01050004 constant 0 (0 0 0 0) lightmap 0
    pass name "" lod 200 tags { Queue=Transparent RenderType=Opaque }
      ztest 0 zwrite 0 alphatest 0 0 cull 0 offset 0 0 alphatomask 0
      blend 1 0, 5 10 op 0, 4 colormask 0
      lighting 0 separatespecular 0 colormaterial 0 gpuprogram -1
      color (0 0 0 1) diffuse (0 0 0 1) ambient (0 0 0 1) specular (0 0 0 1) emission (0 0 0 1) shininess 0
      stencil 2 0 7 8 front 3 1 5 2 back 4 6 [_ZFailBack] 5 masks 255 [_Mask] ref 2
      fog mode -1 [vantu_FogStart] [vantu_FogEnd] [vantu_FogDensity] [vantu_FogColor]
      bindings inputs 0 channels 0
    grabpass name "GRAB" texture "_Grabbed" tags { A=B }
    usepass "Other/Shader/PASSNAME"
  subshader lod 0 tags { }
    pass name "" lod 0 tags { }
      ztest [_ZTest] zwrite 1 alphatest 4 0.25 cull 2 offset 0 0 alphatomask 0
      blend 1 0, 1 0 op 0, 0 colormask 0
      lighting 0 separatespecular 0 colormaterial 0 gpuprogram -1
      color (0 0 0 1) diffuse (0 0 0 1) ambient (0 0 0 1) specular (0 0 0 1) emission (0 0 0 1) shininess 0
      stencil 0 0 0 8 front 0 0 0 8 back 0 0 0 8 masks 255 255 ref 0
      fog mode -1 [vantu_FogStart] [vantu_FogEnd] [vantu_FogDensity] [vantu_FogColor]
      bindings inputs 0 channels 0
      stage [_MainTex] color 0x0101a300 alpha 0x01050204 constant 0 (0 0 0 0) lightmap 0
  fallback "Diffuse" editor "TestEditor"
  dependency "BaseMap" = "Tests/Base"
)~");
    EXPECT_EQ(parsed.errors, R"~(error 0 Invalid channel binding (1 to 1)
warning 10 Fixed function TexGen used; it doesn't do anything now
warning 10 Fixed function texture matrix '_Rot' used; they don't do anything now
warning 36 Support for SetTexture combiner dot3 has been removed
warning 37 Fixed function texture matrix '_TexMatrix' used; they don't do anything now
warning 52 Support for SetTexture combiner *- has been removed
warning 52 Support for SetTexture combiner +- has been removed
)~");
}

// Covers programs, sub-programs and their parameters, parsed for renderer 8. A second program of
// type 'fp' is reported as an error, yet the text is still accepted and the program read first
// stays in the tree. The pass has LOD 150 under a sub-shader with LOD 0, so the two levels are
// recorded apart.
TEST(ShadersParser, ProgramShaderTree)
{
    ShaderTag::Cleanup();
    const Parsed parsed = Parse(kTestShaderTexts[1].text, 8);
    EXPECT_EQ(parsed.result, kParseAccepted);
    EXPECT_EQ(parsed.tree, R"~(shader "Tests/Programs"
  subshader lod 0 tags { }
    pass name "" lod 150 tags { }
      ztest 4 zwrite 1 alphatest 0 0 cull 2 offset 0 0 alphatomask 0
      blend 1 0, 1 0 op 0, 0 colormask 15
      lighting 0 separatespecular 0 colormaterial 0 gpuprogram 7
      color (0 0 0 1) diffuse (0 0 0 1) ambient (0 0 0 1) specular (0 0 0 1) emission (0 0 0 1) shininess 0
      stencil 0 0 0 8 front 0 0 0 8 back 0 0 0 8 masks 255 255 ref 0
      fog mode -1 [vantu_FogStart] [vantu_FogEnd] [vantu_FogDensity] [vantu_FogColor]
      bindings inputs 0 channels 0
      program 1
        subprogram keywords 0x200002 0 text "!!GLES
#line 40
void main() {}"
          bindings inputs 0x11 channels 0x9 0<-0 4<-3
          value _MainTex_ST type 0 index 4 columns 4
          value _Cutoff type 0 index 5 columns 1
          matrix glstate_matrix_mvp type 0 index 0 rows 4
        subprogram keywords 0 0 text "generic"
          bindings inputs 0 channels 0
          value _Plain type 0 index 112 columns 1
          value _Half type 3 index 88 columns 1
          value _Half3 type 3 index 96 columns 3
          value _Short type 4 index 100 columns 1
          value _Short2 type 4 index 92 columns 2
          value _Int4 type 1 index 104 columns 4
          value _Bool type 2 index 108 columns 1
          matrix _Plain2x type 0 index 120 rows 2
          texture _MainTex index 0 sampler 1 dimension 2
          texture _Cube index 3 sampler 3 dimension 4
          texture _Volume index 2 sampler 2 dimension 3
          buffer _Data index 2
          cbuffer $Globals size 96
          value _Color type 0 index 0 columns 3
          value _Count type 1 index 80 columns 1
          value _Flags type 2 index 84 columns 2
          matrix _World type 3 index 16 rows 3
          bindcb $Globals index 0
      program 2
        subprogram keywords 0 0 text "!!GLES second"
          bindings inputs 0 channels 0
  fallback "" off editor ""
)~");
    EXPECT_EQ(parsed.errors, R"~(error 39 Shader program of type 'fp' already exists
error 40 Shader program had errors
)~");
}
TEST(ShadersParser, ErrorsWithTheirLines)
{
    const struct
    {
        const char* text;
        int result;
        const char* errors;
    } cases[] = {
        {"", kParseSyntaxError, "error 1 Parse error: syntax error\n"},
        {"Shader \"A\" {", kParseSyntaxError, "error 1 Parse error: syntax error\n"},
        {"Shader \"A\" {\n SubShader { }\n}", kParseSyntaxError, "error 2 Parse error: syntax error\n"},
        {"Shader \"A\" {\n\n Pass { } }", kParseSyntaxError, "error 3 Parse error: syntax error\n"},
        {"Shader \"A\" { SubShader { Pass {\n SetTexture [_T] ZWrite Off } } }", kParseSyntaxError,
         "error 2 Parse error: syntax error\n"},
        {"Shader \"A\" { Properties { _C (\"c\", Color) = (1, 2) } }", kParseSyntaxError,
         "error 1 Parse error: syntax error\n"},
        {"Shader \"A\" { } x", kParseSyntaxError, "error 1 Parse error: syntax error\n"},
        {"Shader \"A\" {\n/* open", kParseSyntaxError,
         "error 2 Parse error: Block comment not closed (EOF in comment)\nerror 2 Parse error: syntax error\n"},
        // A lexical error after a complete text ends the tokens; the text stands.
        {"Shader \"A\" { }\n#warning", kParseAccepted, "error 2 Parse error: #warning not terminated\n"},
        {"Shader \"A\" { }\n#error  stop here\n", kParseAccepted, "error 2 stop here\n"},
        {"#line 99\nShader \"A\" { SubShader { Pass { BindChannels { Bind \"tangent\", vertex } } } }", kParseAccepted,
         "error 0 Invalid channel binding (7 to 0)\n"},
        {"Shader \"A\" { SubShader { Pass { BindChannels { Bind \"nothing\", attr3 Bind \"uv\", texcoord } } } }",
         kParseAccepted, "error 0 Invalid channel binding (-1 to 3)\n"},
    };
    for (const auto& c : cases)
    {
        const Parsed parsed = Parse(c.text);
        // The shader text is streamed into both checks because the cases share these lines;
        // without it a failure would not tell which case broke.
        EXPECT_EQ(parsed.result, c.result) << c.text;
        EXPECT_EQ(parsed.errors, c.errors) << c.text;
    }
}

// The text ends inside the second SubShader. The first one was closed and so already hangs on the
// shader, while the second had not been attached when the parse stopped.
TEST(ShadersParser, RecordsAttachedBeforeAnErrorStay)
{
    const Parsed parsed = Parse("Shader \"Cut\" { SubShader { Pass { } } SubShader { Pass { ZWrite Off");
    EXPECT_EQ(parsed.result, kParseSyntaxError);
    EXPECT_NE(parsed.tree.find("shader \"Cut\"\n  subshader lod 0"), std::string::npos);
    // The second search starts one character past the first hit, so npos means that there is
    // exactly one sub-shader. The check above has already made sure that there is a first one.
    EXPECT_EQ(parsed.tree.find("subshader", parsed.tree.find("subshader") + 1), std::string::npos);
}

// Nesting is bounded by the parser's stack. The first text nests 1001 categories and must pass,
// and the ZWrite Off of the outermost one must still reach the pass inside the innermost, which is
// why the dump is searched for "zwrite 0".
TEST(ShadersParser, StackLimit)
{
    std::string deep = "Shader \"Deep\" { Category { ZWrite Off ";
    for (int i = 0; i < 1000; ++i)
        deep += "Category { ";
    deep += "SubShader { Pass { } } ";
    for (int i = 0; i < 1000; ++i)
        deep += "} ";
    deep += "} }";
    Parsed parsed = Parse(deep);
    EXPECT_EQ(parsed.result, kParseAccepted);
    EXPECT_NE(parsed.tree.find("ztest 4 zwrite 0"), std::string::npos);

    // These 3000 categories are not closed. The stack has to run out before the end of the text is
    // reached, or the missing braces would give kParseSyntaxError instead of kParseStackExhausted.
    std::string tooDeep = "Shader \"Deep\" {";
    for (int i = 0; i < 3000; ++i)
        tooDeep += "Category {";
    parsed = Parse(tooDeep);
    EXPECT_EQ(parsed.result, kParseStackExhausted);
    EXPECT_EQ(parsed.errors, "error 1 Parse error: memory exhausted\n");
}

// For renderer 8 the "d3d9 " block is passed over and the "gles " block is kept. Skipping has to
// cover the Keywords list as well: the registry has a fixed number of slots, and a block that
// isn't used must not take one.
TEST(ShadersParser, SkippedSubProgramsRegisterNothing)
{
    const std::string text =
        "Shader \"P\" { SubShader { Pass { Program \"fp\" {\n"
        " SubProgram \"d3d9 \" { Keywords { \"ONLY_IN_A_SKIPPED_BLOCK\" } \"x\" }\n"
        " SubProgram \"gles \" { \"y\" } } } } }";
    Parsed parsed = Parse(text, 8);
    EXPECT_EQ(parsed.result, kParseAccepted);
    EXPECT_EQ(parsed.tree.find("text \"x\""), std::string::npos);
    EXPECT_NE(parsed.tree.find("text \"y\""), std::string::npos);
    // Has to run before the parse for renderer 16 below, which keeps the block with this keyword.
    // EXPECT_STRNE counts a null pointer as different from a string, so a slot without a name
    // passes whichever way GetName reports it.
    for (int index = 0; index < ShaderKeywordRegistry::kMaxKeywords; ++index)
        EXPECT_STRNE(ShaderKeywordRegistry::GetName(index), "ONLY_IN_A_SKIPPED_BLOCK");

    // Renderers without a platform text keep every block.
    parsed = Parse(text, 16);
    EXPECT_NE(parsed.tree.find("text \"x\""), std::string::npos);
    EXPECT_NE(parsed.tree.find("text \"y\""), std::string::npos);
}

// A tree lives in one arena: a text large enough for several blocks, with a
// program text that gets a block of its own, still gives every node, and
// copies taken out of the tree stay valid after it is gone.
TEST(ShadersParser, TreeInItsArena)
{
    const std::string program(300 * 1024, 'p');
    std::string text = "Shader \"Big\" {\n";
    for (int i = 0; i < 400; ++i)
    {
        // The LOD and the name carry the index, so a node that was lost, moved or overwritten
        // shows up as a wrong number. The Queue values repeat every seven sub-shaders, which keeps
        // the process-wide tag table small.
        text += "SubShader { LOD " + std::to_string(i) + " Tags { \"Queue\" = \"Q" + std::to_string(i % 7) +
                "\" } Pass { Name \"pass" + std::to_string(i) + "\" Stencil { Ref 2 } ";
        if (i == 200)
            text += "Program \"vp\" { SubProgram { \"" + program + "\" } } ";
        text += "} }\n";
    }
    text += "}";

    ShaderErrors errors;
    int result = -1;
    ParserShader* shader = ParseShaderText(text.data(), text.size(), 11, errors, &result);
    // An arena is current just while a parse runs. If it stayed current afterwards, strings made
    // later could be placed in an arena that is deleted with this tree.
    EXPECT_EQ(ParserArena::Current(), nullptr);
    ASSERT_EQ(result, kParseAccepted);
    ASSERT_NE(shader->arena, nullptr);
    EXPECT_GT(shader->arena->GetReservedBytes(), program.size());
    ASSERT_EQ(shader->subShaders.size(), 400u);
    // Steps of 57 visit 0, 57, 114 and so on up to 7 * 57 = 399, so both the first and the last
    // sub-shader are among the eight looked at.
    for (int i = 0; i < 400; i += 57)
    {
        const ParserSubShader& subShader = *shader->subShaders[i];
        EXPECT_EQ(subShader.lod, i);
        ASSERT_EQ(subShader.passes.size(), 1u);
        // The list holds passes through their common base type. The cast is right because the text
        // above writes plain Pass blocks, with no GrabPass or UsePass among them.
        const ParserPass& pass = *static_cast<const ParserPass*>(subShader.passes[0]);
        // Pass names are stored in upper case: "pass57" in the text is read back as "PASS57".
        EXPECT_EQ(pass.name, ("PASS" + std::to_string(i)).c_str());
        EXPECT_EQ(pass.state.stencilReference.value, 2);
    }
    const ParserPass& withProgram = *static_cast<const ParserPass*>(shader->subShaders[200]->passes[0]);
    ASSERT_NE(withProgram.programs[kParserProgramVertex], nullptr);
    const ParserString& programText = withProgram.programs[kParserProgramVertex]->subPrograms[0]->programText;
    EXPECT_EQ(programText.get_allocator().GetArena(), shader->arena);
    EXPECT_TRUE(programText == program.c_str());

    // A copy doesn't take over the arena of its source; its allocator has none. That is why it can
    // still grow below, after DeleteParserShader has taken the arena away.
    ParserString copy = withProgram.name;
    EXPECT_EQ(copy.get_allocator().GetArena(), nullptr);
    DeleteParserShader(shader);
    copy += " after the tree";
    EXPECT_EQ(copy, "PASS200 after the tree");
}

// Allocations of any size and alignment stay apart and keep their bytes;
// only the latest one is given back.
TEST(ShadersParser, ArenaBlocks)
{
    struct Request
    {
        size_t size;
        size_t align;
    };
    // Sizes from 1 byte to 600 KiB are mixed with alignments from 1 to 16, so that odd ends such
    // as 1 or 7 bytes are followed by requests that need padding, and small requests follow very
    // large ones.
    const Request requests[] = {{1, 1},   {3, 2},     {24, 8},   {7, 1},   {40, 16},   {300 * 1024, 8},
                                {100, 4}, {5000, 16}, {9000, 8}, {1, 16},  {3000, 1},  {600 * 1024, 16},
                                {2, 2},   {70000, 8}, {16, 16},  {500, 4}, {200000, 8}};
    ParserArena arena(100);
    std::vector<std::pair<unsigned char*, size_t>> blocks;
    for (size_t i = 0; i < sizeof(requests) / sizeof(requests[0]); ++i)
    {
        unsigned char* p = static_cast<unsigned char*>(arena.Allocate(requests[i].size, requests[i].align));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % requests[i].align, 0u) << i;
        // Fills the whole block with its own mark, 1 to 17 for the 17 requests. The marks are
        // checked after the last allocation, so a later block that overlaps an earlier one is
        // caught too.
        std::memset(p, int(i + 1), requests[i].size);
        blocks.emplace_back(p, requests[i].size);
    }
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        // ASSERT_EQ stops at the first wrong byte; with EXPECT_EQ a damaged large block could
        // report hundreds of thousands of lines.
        for (size_t at = 0; at < blocks[i].second; ++at)
            ASSERT_EQ(blocks[i].first[at], i + 1) << i << " " << at;
    }

    // Freeing the latest allocation moves the arena back, so an equal request gets the same
    // address again.
    void* last = arena.Allocate(32, 8);
    arena.Free(last);
    EXPECT_EQ(arena.Allocate(32, 8), last);
    // Here newer lies behind older, so freeing older can't move the arena back without giving up
    // newer as well. The next request must therefore get a fresh address.
    void* older = arena.Allocate(32, 8);
    void* newer = arena.Allocate(32, 8);
    arena.Free(older);
    EXPECT_NE(arena.Allocate(32, 8), older);
    EXPECT_NE(newer, older);
}

// A parse started from inside another (here from a log listener that an
// action's message reaches) has its own scanner, stack, tree and errors.
const char* const kInnerText =
    "Shader \"Inner\" {\n\n\n SubShader { Tags { \"Queue\" = \"Overlay\" } Pass { ZTest Off } }\n}";
// Results of the inner parse, left here because the log callback can't return them. The -1 in
// g_InnerResult also says that the inner parse has not run yet.
std::string g_InnerTree;
std::string g_InnerErrors;
int g_InnerResult = -1;

void ParseInnerShader(const std::string& entry, int, const char*, int, int, int, int, void*)
{
    // Reacts to the first message about the full keyword table and to no other. The inner text has
    // no Keywords, so it can't raise that message again from within the callback.
    if (entry.find("Maximum number") == std::string::npos || g_InnerResult != -1)
        return;
    const Parsed inner = Parse(kInnerText);
    g_InnerTree = inner.tree;
    g_InnerErrors = inner.errors;
    g_InnerResult = inner.result;
}

TEST(ShadersParser, AParseInsideAnother)
{
    ShaderTag::Cleanup();  // the trees name tags by their first spelling
    ShaderKeywordRegistry::Cleanup();
    // Fills every slot behind the built-in keywords, so that OVERFLOW in the outer text finds no
    // room and GetOrCreate's message sets off the inner parse in the middle of the outer one.
    for (int i = ShaderKeywordRegistry::kBuiltinKeywordCount; i < ShaderKeywordRegistry::kMaxKeywords; ++i)
        ShaderKeywordRegistry::GetOrCreate(("NESTING_" + std::to_string(i)).c_str());
    // Forgets which messages were already logged once. Otherwise an overflow in an earlier test
    // could keep this one silent, and the inner parse would not start.
    ClearLogOnceRegistry();
    SetLogEntryCallback(ParseInnerShader);
    const Parsed outer = Parse(
        "Shader \"Outer\" {\n SubShader { Tags { \"Queue\" = \"Geometry\" }\n"
        " Pass { ZWrite Off Program \"vp\" { SubProgram { Keywords { \"OVERFLOW\" } \"v\" } }\n"
        " Program \"vp\" { } } } }");
    // The callback and the NESTING_ keywords would outlive the test; with the table still full,
    // later tests could not register keywords of their own.
    SetLogEntryCallback(nullptr);
    ShaderKeywordRegistry::Cleanup();

    EXPECT_EQ(g_InnerResult, kParseAccepted);
    EXPECT_EQ(g_InnerErrors, "");
    EXPECT_NE(g_InnerTree.find("shader \"Inner\"\n  subshader lod 0 tags { Queue=Overlay }\n"), std::string::npos);
    EXPECT_NE(g_InnerTree.find("ztest 0 zwrite 1"), std::string::npos);

    EXPECT_EQ(outer.result, kParseAccepted);
    EXPECT_EQ(outer.errors, "error 4 Shader program of type 'vp' already exists\n");
    EXPECT_NE(outer.tree.find("shader \"Outer\"\n  subshader lod 0 tags { Queue=Geometry }\n"), std::string::npos);
    EXPECT_NE(outer.tree.find("ztest 4 zwrite 0"), std::string::npos);
    EXPECT_EQ(outer.tree.find("Overlay"), std::string::npos);
}
}  // namespace
