/*
 * Times four jobs of the shader runtime: scanning shader text, parsing it, finding a vector
 * property by id, and turning keyword strings into sets. Each runs beside a baseline, which is
 * either a lower bound or the same job done with general containers. Inputs are generated by fixed
 * rules, so both sides of a pair see the same data. The shader text and keyword strings are built
 * once on first use and shared, while the lookup scene is rebuilt for each run and keeps its own
 * recording device installed as long as it lives.
 */
#include <benchmark/benchmark.h>
#include <tsl/robin_map.h>

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderParser.h"
#include "Runtime/Shaders/Tests/ShaderParserTestSupport.h"

namespace
{
// Finds a token's code by comparing its name with those of codes 256 to 1023 in turn, and gives -1
// when none matches. It is slow, so callers should keep the result.
int TokenCode(const char* name)
{
    for (int code = 256; code < 1024; ++code)
    {
        if (std::strcmp(Shadrel::GetShaderTokenName(code), name) == 0)
            return code;
    }
    return -1;
}

// About 2 MB of shader text: the test shaders' forms repeated as subshaders,
// each pass with program texts as large as compiled programs are.
const std::string& GeneratedShaderText()
{
    // Built on the first call only. The benchmarks fetch it before their loops, which keeps the
    // building out of the timings.
    static const std::string text = []
    {
        std::string program = "\"!!GLES\n";
        // The quotes around these forty lines make them one string in the shader text.
        for (int line = 0; line < 40; ++line)
            program += "uniform highp vec4 _Color" + std::to_string(line) + "; gl_Position = pos * _Color;\n";
        program += "\"";
        const std::string subShader =
            "SubShader { LOD 200 Tags { \"Queue\" = \"Geometry\" \"RenderType\" = \"Opaque\" }\n"
            " Pass { Name \"BASE\" ZWrite On ZTest LEqual Cull Back Blend SrcAlpha OneMinusSrcAlpha\n"
            "  Stencil { Ref 2 Comp Always Pass Replace }\n"
            "  Fog { Mode Off } Color (1, 0.5, 0.25, 1)\n"
            "  Program \"vp\" { SubProgram \"gles \" { Keywords { \"DIRECTIONAL\" \"SHADOWS_OFF\" }\n"
            "   Bind \"vertex\" Vertex Bind \"texcoord\" TexCoord0 Matrix 0 [glstate_matrix_mvp]\n"
            "   Vector 4 [_MainTex_ST] Float 5 [_Cutoff]\n   " +
            program +
            "\n  } }\n"
            "  SetTexture [_MainTex] { combine texture * primary double, texture }\n"
            " }\n}\n";
        std::string all =
            "Shader \"Bench\" { Properties { _Color (\"Color\", Color) = (1, 1, 1, 1) "
            "_MainTex (\"Base\", 2D) = \"white\" {} }\n";
        // The size is tested before each append, so the text passes 2 MB by less than one
        // subshader, and no subshader is cut short.
        while (all.size() < 2 * 1024 * 1024)
            all += subShader;
        all += "Fallback \"Diffuse\"\n}\n";
        return all;
    }();
    return text;
}

// Tells which tokens carry text in the scanner's value that has to be freed. The three codes are
// searched for on the first call and kept, so later tokens cost only comparisons.
bool IsTextToken(int token)
{
    static const int kinds[3] = {TokenCode("IDENTIFIER"), TokenCode("STRING"), TokenCode("BRACKETED")};
    return token == kinds[0] || token == kinds[1] || token == kinds[2];
}

void ShaderScan_Ours(benchmark::State& state)
{
    const std::string& text = GeneratedShaderText();
    for (auto _ : state)
    {
        // Declared ahead of the scanner that points to it, so it is destroyed after the scanner.
        // Each iteration starts with a fresh one.
        StackAllocator strings(32768, "ALLOC_TEMP_STRINGS");
        ShaderErrors errors;
        Shadrel::ShaderScanner scanner;
        scanner.strings = &strings;
        scanner.errors = &errors;
        Shadrel::LexBeginText(scanner, text.data(), text.size());
        // Text tokens are freed as the parser frees them, so the string stack
        // stays as small as in a parse.
        int tokens = 0;
        // Token 0 marks the end of the text and is not counted.
        for (int token; (token = Shadrel::LexNextToken(scanner)) != 0; ++tokens)
        {
            if (IsTextToken(token))
                Shadrel::FreeTokenText(scanner, scanner.value.text);
        }
        benchmark::DoNotOptimize(tokens);
        benchmark::DoNotOptimize(scanner.line);
        Shadrel::LexEndText(scanner);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(ShaderScan_Ours)->Unit(benchmark::kMicrosecond);

// Every byte of the text looked at once, for its line breaks: a lower bound
// for any scanner of the text, not a scanner.
void ShaderScan_Bound(benchmark::State& state)
{
    const std::string& text = GeneratedShaderText();
    for (auto _ : state)
    {
        // Starts at 1 because the text before the first break is already a line: "a\nb" counts 2.
        int lines = 1;
        const char* at = text.data();
        const char* end = at + text.size();
        while ((at = static_cast<const char*>(std::memchr(at, '\n', end - at))) != nullptr)
        {
            ++lines;
            // Steps past the break just found, or the same one would be found forever. The text
            // ends in a break, so the last search covers zero bytes and returns null, which ends
            // the loop.
            ++at;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(ShaderScan_Bound)->Unit(benchmark::kMicrosecond);

// The whole parse against the scan alone of the same text: the scan is part of
// the parse, so it is the parse's lower bound.
void ShaderParseVsScan_Ours(benchmark::State& state)
{
    const std::string& text = GeneratedShaderText();
    for (auto _ : state)
    {
        ShaderErrors errors;
        // Starts as a failure, so only a parse that stores 0 passes the check below.
        int result = -1;
        Shadrel::ParserShader* shader = Shadrel::ParseShaderText(text.data(), text.size(), 8, errors, &result);
        // This call does not leave the loop body, so the shader is still deleted.
        if (result != 0)
            state.SkipWithError("the generated text does not parse");
        Shadrel::DeleteParserShader(shader);
    }
}
BENCHMARK(ShaderParseVsScan_Ours)->Unit(benchmark::kMicrosecond);

// Runs the scan benchmark under a second name, so that the report shows it next to the parse.
void ShaderParseVsScan_Bound(benchmark::State& state)
{
    ShaderScan_Ours(state);
}
BENCHMARK(ShaderParseVsScan_Bound)->Unit(benchmark::kMicrosecond);

// 50 ids per draw: built-in vectors, material ids, global ids and ids set nowhere.
struct LookupScene
{
    // The two sheets and the two maps hold the same vectors for the two sides of the pair. An id
    // added to one must be added to its partner, or the sides no longer do the same lookups.
    Shadrel::PropertySheet sheet;
    Shadrel::PropertySheet globals;
    std::vector<int32_t> ids;
    tsl::robin_map<int32_t, Vector4f> mapSheet;
    tsl::robin_map<int32_t, Vector4f> mapGlobals;
    RecordingGfxDevice device;

    LookupScene()
    {
        SetGfxDevice(&device);
        for (int i = 0; i < 50; ++i)
        {
            int32_t id;
            const Vector4f value(float(i), 1, 2, 3);
            // The fifty ids split into 13 built-in, 13 material, 12 global and 12 missing,
            // interleaved so that neighbouring lookups take different paths.
            switch (i % 4)
            {
                case 0:
                    // The tag marks the id as built-in and the rest is an index into the device's
                    // vectors: i = 4 gives index 64. The indices run from 60 to 108 in steps of
                    // four.
                    id = int32_t(kBuiltinVectorTag | uint32_t(60 + i));
                    break;
                case 1:
                    id = FastPropertyName::Intern(("_BenchMaterial" + std::to_string(i)).c_str());
                    sheet.SetVector(id, value);
                    mapSheet[id] = value;
                    break;
                case 2:
                    id = FastPropertyName::Intern(("_BenchGlobal" + std::to_string(i)).c_str());
                    globals.SetVector(id, value);
                    mapGlobals[id] = value;
                    break;
                default:
                    id = FastPropertyName::Intern(("_BenchMissing" + std::to_string(i)).c_str());
                    break;
            }
            ids.push_back(id);
        }
        // Materials hold more than the pass reads.
        for (int i = 0; i < 30; ++i)
        {
            // With these thirty the material sheet and its map hold 43 vectors, of which the
            // lookups ask for 13.
            const int32_t id = FastPropertyName::Intern(("_BenchOther" + std::to_string(i)).c_str());
            sheet.SetVector(id, Vector4f(1, 1, 1, 1));
            mapSheet[id] = Vector4f(1, 1, 1, 1);
        }
    }
    ~LookupScene() { SetGfxDevice(nullptr); }
};

void FindVectorSource_Ours(benchmark::State& state)
{
    LookupScene scene;
    for (auto _ : state)
    {
        float sum = 0;
        for (int32_t id : scene.ids)
        {
            int source;
            // The result is read for every id, even those set nowhere, so the lookup must return a
            // readable address for them too. Summing the first float keeps the reads from being
            // optimised away.
            sum += *Shadrel::PropertySheet::FindVectorSource(&scene.sheet, &scene.globals, id, &source);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(FindVectorSource_Ours);

void FindVectorSource_Peer(benchmark::State& state)
{
    LookupScene scene;
    const Vector4f zero(0, 0, 0, 0);
    for (auto _ : state)
    {
        float sum = 0;
        for (int32_t id : scene.ids)
        {
            const Vector4f* value = &zero;
            // Built-in ids go straight to the device's array. Others try the material first and
            // then the globals, so a material value would win over a global one, and an id found
            // in neither reads as zero.
            if ((uint32_t(id) & kBuiltinTagMask) != 0)
                value = &scene.device.GetBuiltinParamValues().vectors[uint32_t(id) & kBuiltinIndexMask];
            else
            {
                auto found = scene.mapSheet.find(id);
                if (found != scene.mapSheet.end())
                    value = &found->second;
                else if ((found = scene.mapGlobals.find(id)) != scene.mapGlobals.end())
                    value = &found->second;
            }
            sum += value->x;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(FindVectorSource_Peer);

// 10,000 material keyword strings of one to five keywords.
const std::vector<std::string>& MaterialKeywordStrings()
{
    static const std::vector<std::string> strings = []
    {
        const char* const names[] = {"DIRECTIONAL",   "SHADOWS_SCREEN", "LIGHTMAP_ON",   "_NORMALMAP",
                                     "_EMISSION",     "FOG_EXP2",       "_ALPHATEST_ON", "DIRLIGHTMAP_COMBINED",
                                     "_DETAIL_MULX2", "VERTEXLIGHT_ON"};
        std::vector<std::string> out;
        // A fixed seed gives the same strings in each run, so results can be compared between
        // runs.
        uint32_t seed = 12345;
        for (int i = 0; i < 10000; ++i)
        {
            std::string text;
            const int count = 1 + int(seed % 5);
            for (int k = 0; k < count; ++k)
            {
                // The product wraps at 32 bits by design. The name is picked from the upper half,
                // since the low bits of such a generator repeat quickly. The first string gets one
                // keyword (12345 % 5 is 0), and its first step picks index 6, "_ALPHATEST_ON".
                // Later strings may repeat a keyword.
                seed = seed * 1103515245u + 12345u;
                if (!text.empty())
                    text += ' ';
                text += names[(seed >> 16) % 10];
            }
            out.push_back(text);
        }
        return out;
    }();
    return strings;
}

void KeywordSetFromString_Ours(benchmark::State& state)
{
    const std::vector<std::string>& strings = MaterialKeywordStrings();
    for (auto _ : state)
    {
        uint64_t bits = 0;
        for (const std::string& text : strings)
        {
            ShaderKeywordSet set;
            ShaderKeywordSetFromString(text, set);
            // Folding a word of each set into one value keeps the conversions from being dropped
            // as unused.
            bits ^= set.words[0];
        }
        benchmark::DoNotOptimize(bits);
    }
}
BENCHMARK(KeywordSetFromString_Ours)->Unit(benchmark::kMicrosecond);

void KeywordSetFromString_Peer(benchmark::State& state)
{
    const std::vector<std::string>& strings = MaterialKeywordStrings();
    for (auto _ : state)
    {
        size_t count = 0;
        for (const std::string& text : strings)
        {
            std::unordered_set<std::string> set;
            std::string_view rest(text);
            while (!rest.empty())
            {
                const size_t blank = rest.find(' ');
                const std::string_view piece = rest.substr(0, blank);
                if (!piece.empty())
                    set.emplace(piece);
                // After the last piece there is no blank, and npos + 1 would wrap to 0 and hand
                // back the same text forever, so that case ends with an empty view. For "A B" the
                // pieces are "A", then "B".
                rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
            }
            // A keyword repeated in a string counts once, as the set keeps one copy.
            count += set.size();
        }
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(KeywordSetFromString_Peer)->Unit(benchmark::kMicrosecond);
}  // namespace
