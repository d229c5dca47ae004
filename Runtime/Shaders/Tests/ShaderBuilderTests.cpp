/*
 * Checks how shader text becomes a runtime shader, from queue names and subshader selection to
 * UsePass, fallbacks, references and the built-in shaders. All but two tests use one fixture,
 * which sets up a device without fixed-function passes, builds texts and returns console lines and
 * error records as strings. Each build registers its result by name, so the order of builds in a
 * test decides what later texts can refer to and which index a reference has. The fixture deletes
 * the shaders it still owns after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/Pass.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderBuilder.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderParser.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/SubShader.h"
#include "Runtime/Shaders/Tests/ShaderBuildTestSupport.h"
#include "Runtime/Testing/ConsoleCapture.h"

using namespace Shadrel;

namespace
{
// The console's text without the source positions of logged lines.
std::string ConsoleLines(const std::string& text)
{
    std::string out;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(start, end - start);
        // Compares the first 10 characters with the marker of a position line; a shorter line
        // simply compares unequal. Lines that are empty or hold a single space are dropped too.
        if (line.compare(0, 10, "(Filename:") != 0 && line != " \n" && line != "\n")
            out += line;
        start = end;
    }
    return out;
}

// Writes severity, source line and message for each record, so one string comparison covers all
// records and their order.
std::string ErrorList(const ShaderErrors& errors)
{
    std::string out;
    for (const ShaderError& error : errors.GetErrors())
        out += Format("%s %d %s\n", error.warning ? "warning" : "error", error.line, error.message.c_str());
    return out;
}

// Builds shaders as an OpenGL ES 3.0 device without fixed-function passes
// would, registering each under its name for the next ones' lookups.
extern const char kExpectedDump[];

// Accepts every pass's combiners, as a device with programmable passes does.
class CombinerDevice : public RecordingGfxDevice
{
public:
    void SetRenderer(GfxRenderer renderer) { m_Renderer = renderer; }
    TextureCombinersHandle* CreateTextureCombiners(int, const TextureCombinerDescription*,
                                                   const Shadrel::PropertySheet*, bool, bool) override
    {
        // Only the address counts: it is a non-null handle that all passes share, and it must
        // never be read as a real combiner object.
        static int handle;
        return reinterpret_cast<TextureCombinersHandle*>(&handle);
    }
};

class ShadersBuild : public ::testing::Test
{
protected:
    // The capabilities are global, so they are copied before being changed and TearDown writes the
    // copy back. With hasFixedFunction off, passes without programs count as unsupported, which
    // the removal tests rely on.
    void SetUp() override
    {
        m_Caps = GetGraphicsCaps();
        GetGraphicsCaps().hasFixedFunction = false;
        GetGraphicsCaps().hasRenderTextures = true;
        GetGraphicsCaps().npotRenderTextureSupport = 1;
        SetGfxDevice(&m_Device);
        InitializeShaderSystem();
    }
    // Deletes the shaders while the device and the shader system are still in place. m_Lookup
    // keeps its raw pointers to them until the fixture is destroyed, so nothing may be built after
    // this loop.
    void TearDown() override
    {
        for (RuntimeShader* shader : m_Built)
            VANTU_DELETE(shader, kMemShader);
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = m_Caps;
        CleanupShaderSystem();
    }

    // The outcome of one build. The shader is null if nothing could be built and otherwise belongs
    // to m_Built; references is the list as the build left it, not as it was passed in.
    struct Built
    {
        RuntimeShader* shader;
        std::string console;
        std::string errors;
        ShaderReferences references;
    };

    Built BuildText(const std::string& name, const std::string& text, bool baked = false,
                    ShaderReferences references = {}, int renderer = kGfxRendererOpenGLES30)
    {
        Built built;
        ShaderErrors errors;
        ParserShader* tree = nullptr;
        {
            ConsoleCapture console;
            built.shader =
                BuildShaderFromText(text.data(), text.size(), references, baked, &tree, errors, renderer, nullptr);
            built.console = ConsoleLines(console.Text());
        }
        // The parse tree is deleted as soon as the build is over while tests go on using the
        // runtime shader, so the shader must not point into the tree. The tree is freed whether or
        // not a shader came out.
        if (tree != nullptr)
            DeleteParserShader(tree);
        built.errors = ErrorList(errors);
        built.references = references;
        if (built.shader != nullptr)
            m_Built.push_back(built.shader);
        // Registered after the build, so a text cannot find its own result, and also after a
        // failure, as a null entry. Each call therefore uses up one index: the first shader built
        // in a test is reference 0.
        m_Lookup.Add(name, built.shader);
        return built;
    }
    Built Build(const std::string& name) { return BuildText(name, GetBuildTestShader(name).text); }

    CombinerDevice m_Device;
    TestShaderLookup m_Lookup;
    // Holds only builds that succeeded, so its indexes can differ from those in m_Lookup.
    std::vector<RuntimeShader*> m_Built;
    GraphicsCaps m_Caps;
};

TEST(ShadersRenderQueue, NamesAndOffsets)
{
    // The name may be in any case but must be complete, and a sign needs digits after it:
    // "Geometry  -5" gives 2000 - 5 = 1995, while "Geometry-" fails. Spaces may stand before the
    // sign, text after the digits is ignored, and a sum too large for 32 bits stops at 2147483647.
    const struct
    {
        const char* text;
        bool parses;
        int32_t queue;
    } cases[] = {
        {"Background", true, 1000},
        {"GEOMETRY", true, 2000},
        {"alphatest", true, 2450},
        {"Transparent", true, 3000},
        {"overlay", true, 4000},
        {"Transparent+100", true, 3100},
        {"Transparent-1", true, 2999},
        {"Geometry+1", true, 2001},
        {"geometry-10", true, 1990},
        {"Geometry +1", true, 2001},
        {"Geometry  -5", true, 1995},
        {"Overlay+1junk", true, 4001},
        {"Geometry-", false, 0},
        {"Geometry+", false, 0},
        {"GeometryX", false, 0},
        {"Foo", false, 0},
        {"", false, 0},
        {"Geo", false, 0},
        {"Geometry+99999999999", true, 2147483647},
    };
    for (const auto& c : cases)
    {
        // A value that no case expects, so a failed parse that still wrote to its output would
        // show up.
        int32_t queue = -7;
        EXPECT_EQ(c.parses, ParseRenderQueue(c.text, &queue)) << c.text;
        if (c.parses)
            EXPECT_EQ(c.queue, queue) << c.text;
        else
            EXPECT_EQ(-7, queue) << c.text;
    }
}

// Everything construction and selection decide for the test shaders, with
// the console lines and error records each build left.
TEST_F(ShadersBuild, DumpOfTheTestShaders)
{
    // Tags print in id order and keep the spelling that first made them.
    ShaderTag::Cleanup();
    std::string dump;
    // Tests/Base comes first because Tests/User takes passes from it and falls back to it. Each
    // shader is dumped before the next is built, so the SHARED passes read refs 1 under Tests/Base
    // but refs 3 under Tests/User: one each for the base, the UsePass subshader and the subshader
    // gained through the fallback.
    for (const char* name : {"Tests/Base", "Tests/Paths", "Tests/User", "Tests/Removed", "Tests/Shadows"})
    {
        Built built = Build(name);
        ASSERT_NE(nullptr, built.shader) << name << "\n" << built.console << built.errors;
        // Selection logs as well and needs its own capture: the "Undefined Queue" line of
        // Tests/Paths comes from here, not from the build.
        ConsoleCapture console;
        built.shader->SelectSubShaders();
        dump += DumpRuntimeShader(*built.shader) + "console:\n" + built.console + ConsoleLines(console.Text()) +
                "errors:\n" + built.errors;
    }
    EXPECT_EQ(kExpectedDump, dump);
}

TEST_F(ShadersBuild, SelectionByLOD)
{
    RuntimeShader* shader = Build("Tests/Paths").shader;
    ASSERT_NE(nullptr, shader);
    // A subshader is eligible when its LOD is at most the limit, and a shader limit of -1 leaves
    // the global one in force. With 200, the subshader of LOD 300 is out, so number 1 (mask 0xd)
    // serves paths 0, 2 and 3 and number 2 serves path 1. With 5 none is eligible: every path is
    // -1, yet the active index is 0 and that subshader's queue of 3100 applies.
    const struct
    {
        int32_t globalLOD;
        int32_t shaderLOD;
        int32_t active;
        int32_t paths[5];
        int32_t queue;
        bool ignoreProjector;
        int32_t batching;
        int undefinedQueueLines;
    } cases[] = {
        // The forward path of the first subshader hides the pre-pass path
        // of the second; lightmapped vertex lighting is exempt.
        // The last subshader's queue does not parse: its own tag reading logs
        // that each time, and the shader's too while it is the active one.
        {2147483647, -1, 0, {1, 2, 0, -1, -1}, 3100, true, 2, 1},  {200, -1, 1, {1, 2, 1, 1, -1}, 4000, false, 1, 1},
        {2147483647, 200, 1, {1, 2, 1, 1, -1}, 4000, false, 1, 1}, {50, -1, 2, {-1, 2, -1, -1, -1}, 2000, false, 0, 2},
        {5, -1, 0, {-1, -1, -1, -1, -1}, 3100, true, 2, 1},
    };
    for (const auto& c : cases)
    {
        SetGlobalMaximumShaderLOD(c.globalLOD);
        shader->SetLODLimit(c.shaderLOD);
        ConsoleCapture console;
        shader->SelectSubShaders();
        const std::string where = Format("LOD %d/%d", c.globalLOD, c.shaderLOD);
        EXPECT_EQ(c.active, shader->GetActiveSubShaderIndex()) << where;
        for (int path = 0; path < 5; ++path)
            EXPECT_EQ(c.paths[path], shader->GetPathSubShader(path)) << where << " path " << path;
        EXPECT_EQ(c.queue, shader->GetRenderQueue()) << where;
        EXPECT_EQ(c.ignoreProjector, shader->IgnoresProjector()) << where;
        EXPECT_EQ(c.batching, shader->GetBatchingMode()) << where;
        const std::string text = ConsoleLines(console.Text());
        std::string expected;
        for (int i = 0; i < c.undefinedQueueLines; ++i)
            expected += "Undefined Queue: 'Geometry -'\n";
        EXPECT_EQ(expected, text) << where;
    }
    // The global limit outlives this test and has to be put back. Selecting again makes subshader
    // 0 active, which the checks below depend on.
    SetGlobalMaximumShaderLOD(2147483647);
    shader->SetLODLimit(-1);
    shader->SelectSubShaders();
    const int32_t queueTag = ShaderTag::GetOrCreate("Queue");
    EXPECT_EQ(ShaderTag::GetOrCreate("Transparent+100"), shader->GetTag(queueTag, true));
    EXPECT_EQ(-1, shader->GetTag(ShaderTag::GetOrCreate("ForceNoShadowCasting"), true));
    // With true only the active subshader is asked, and number 0 lacks this tag; with false the
    // others are searched too and number 1 has it. The text spells the value "True", yet it has
    // the id of "true", because tag ids ignore case.
    EXPECT_EQ(ShaderTag::GetOrCreate("true"), shader->GetTag(ShaderTag::GetOrCreate("ForceNoShadowCasting"), false));
    // A subshader's own queue, else the shader's.
    EXPECT_EQ(4000, shader->GetSubShaderRenderQueue(1));
    // "Geometry -" has a sign without digits, so this subshader has no queue of its own and is
    // given the 3100 of active subshader 0.
    EXPECT_EQ(-1, shader->GetSubShader(2).GetRenderQueue());
    EXPECT_EQ(3100, shader->GetSubShaderRenderQueue(2));
}

TEST_F(ShadersBuild, FallbackToItselfIsRefusedAndAByteOrderMarkIsSkipped)
{
    Built self = Build("Tests/Self");
    ASSERT_NE(nullptr, self.shader);
    EXPECT_EQ("Tests/Self", self.shader->GetName());
    // The fallback is dropped with a warning, but the shader still builds with its one subshader.
    EXPECT_EQ("", self.shader->GetFallbackName());
    EXPECT_EQ("warning 0 can't fallback to the same shader name 'Tests/Self'\n", self.errors);
    EXPECT_EQ(1, self.shader->GetSubShaderCount());

    // Only the same bytes are the same name.
    std::string text = GetBuildTestShader("Tests/Self").text.substr(3);
    // Both strings are 21 characters long and differ only in case. Tests/Self is registered by
    // now, so the "not found" line below also shows that the lookup compares names exactly; the
    // fallback name is kept even so.
    text.replace(text.find("Fallback \"Tests/Self\""), 21, "Fallback \"tests/self\"");
    Built other = BuildText("Tests/Self", text);
    ASSERT_NE(nullptr, other.shader);
    EXPECT_EQ("tests/self", other.shader->GetFallbackName());
    EXPECT_EQ("", other.errors);
    EXPECT_EQ("Shader 'Tests/Self': fallback shader 'tests/self' not found\n", other.console);
}

TEST_F(ShadersBuild, NoSubshaderLeft)
{
    // Tests/Missing is not registered, so the only subshader is dropped. Without a Fallback line
    // this leaves a warning; with Fallback Off the shader is null as well, but nothing is
    // recorded.
    Built nothing = Build("Tests/Nothing");
    EXPECT_EQ(nullptr, nothing.shader);
    EXPECT_EQ("warning -1 No subshaders can run on this graphics card\n", nothing.errors);
    Built off = Build("Tests/NothingOff");
    EXPECT_EQ(nullptr, off.shader);
    EXPECT_EQ("", off.errors);
    // A shader whose text does not parse builds nothing either.
    Built broken = BuildText("Broken", "Shader \"Broken\" { SubShader { Pass {");
    EXPECT_EQ(nullptr, broken.shader);
    EXPECT_NE("", broken.errors);
}

TEST_F(ShadersBuild, UsePassShaderNamesUpToTheLookupLimit)
{
    ASSERT_NE(nullptr, Build("Tests/Base").shader);
    for (size_t length : {size_t(kMaxUsePassShaderName), size_t(kMaxUsePassShaderName) + 1, size_t(5000)})
    {
        const std::string name(length, 'n');
        // Registers the base shader again under the long name, so that the passes found through it
        // can be compared by address. It is m_Built[0] because it is the first build of this test.
        m_Lookup.Add(name, m_Built[0]);
        // The second subshader refers to no other shader, so the whole still builds when the
        // UsePass one is refused, and the subshader count tells the outcomes apart: 2 or 1.
        const std::string text =
            "Shader \"Long\" { SubShader { UsePass \"" + name + "/SHARED\" } SubShader { GrabPass { } } }";
        m_Lookup.lookedUp.clear();
        Built built = BuildText("Long", text);
        ASSERT_NE(nullptr, built.shader);
        if (length <= kMaxUsePassShaderName)
        {
            // Looked up whole, both passes named SHARED taken in order.
            ASSERT_EQ(2, built.shader->GetSubShaderCount()) << length;
            EXPECT_EQ(2, built.shader->GetSubShader(0).GetPassCount());
            // Equal addresses show that UsePass shares the pass objects and does not clone them.
            EXPECT_EQ(m_Built[0]->GetSubShader(0).GetPass(0), built.shader->GetSubShader(0).GetPass(0));
            EXPECT_EQ(m_Built[0]->GetSubShader(0).GetPass(1), built.shader->GetSubShader(0).GetPass(1));
            EXPECT_EQ(std::vector<std::string>{name}, m_Lookup.lookedUp);
            EXPECT_EQ("", built.errors);
        }
        else
        {
            // Refused, never cut short into another shader's name.
            EXPECT_EQ(1, built.shader->GetSubShaderCount()) << length;
            EXPECT_TRUE(m_Lookup.lookedUp.empty());
            EXPECT_EQ("error -1 UsePass: unable to separate shader/passname part in '" + name + "/SHARED'\n",
                      built.errors);
        }
    }
}

TEST_F(ShadersBuild, UsePassExpansionIsBoundedPerSubShader)
{
    // Three shaders, each listing the shader before it `lines` times over a
    // base of one pass: lines^3 passes in the last one.
    const struct
    {
        // With 100 lines the levels hold 100, 10000 and 1000000 passes, within the limit of
        // 1048576. With 900 they hold 900 and 810000, and the third level would reach 1620000 at
        // its second line.
        int lines;
        bool built;
    } cases[] = {{100, true}, {900, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.lines);
        // Shaders of the first case stay registered and the first match wins, so the line count in
        // the prefix keeps the two chains apart.
        const std::string prefix = "Chain" + std::to_string(c.lines) + "/";
        ASSERT_NE(nullptr,
                  BuildText(prefix + "0", "Shader \"" + prefix + "0\" { SubShader { GrabPass { Name \"P\" } } }").shader);
        Built last{};
        // Every pass in the chain is named P and one UsePass line takes all passes of that name,
        // so each level multiplies the count by the number of lines.
        for (int level = 1; level <= 3; ++level)
        {
            const std::string name = prefix + std::to_string(level);
            std::string text = "Shader \"" + name + "\" { SubShader {\n";
            for (int i = 0; i < c.lines; ++i)
                text += "UsePass \"" + prefix + std::to_string(level - 1) + "/P\"\n";
            last = BuildText(name, text + "} }");
        }
        if (c.built)
        {
            ASSERT_NE(nullptr, last.shader);
            EXPECT_EQ(1000000, last.shader->GetSubShader(0).GetPassCount());
            EXPECT_EQ("", last.errors);
        }
        else
        {
            EXPECT_EQ(nullptr, last.shader);
            EXPECT_NE(std::string::npos, last.errors.find("error -1 UsePass: a subshader of shader '" + prefix +
                                                          "3' would hold more than 1048576 passes\n"));
        }
    }
}

TEST_F(ShadersBuild, ReferencesAreRebuiltUnlessBaked)
{
    ASSERT_NE(nullptr, Build("Tests/Base").shader);
    const std::string& text = GetBuildTestShader("Tests/User").text;

    // Unbaked: whatever the list held is replaced by what the lookups found,
    // each shader once.
    Built unbaked = BuildText("Tests/User", text, false, {42});
    ASSERT_NE(nullptr, unbaked.shader);
    // Index 0 is Tests/Base, the first build of this test; Tests/Missing is not registered and
    // adds nothing.
    EXPECT_EQ(ShaderReferences{0}, unbaked.references);
    EXPECT_EQ("Tests/Base", unbaked.shader->GetFallbackName());

    // Baked without the base among the references: the UsePass subshader and
    // the fallback are gone, so nothing is left; the list stays as it was.
    Built baked = BuildText("Tests/User", text, true, {});
    EXPECT_EQ(nullptr, baked.shader);
    EXPECT_EQ(ShaderReferences{}, baked.references);
    EXPECT_NE(std::string::npos, baked.console.find("Shader 'Tests/User': fallback shader 'Tests/Base' not found\n"));

    Built bakedWithBase = BuildText("Tests/User", text, true, {0});
    ASSERT_NE(nullptr, bakedWithBase.shader);
    EXPECT_EQ(unbaked.shader->GetSubShaderCount(), bakedWithBase.shader->GetSubShaderCount());

    // A fallback that exists but failed to build.
    m_Lookup.Add("Tests/Failed", nullptr);
    Built failed = BuildText("F", "Shader \"F\" { SubShader { Pass { } } Fallback \"Tests/Failed\" }");
    EXPECT_NE(std::string::npos, failed.console.find("Shader 'F': failed to set fallback shader 'Tests/Failed'\n"));
}

TEST_F(ShadersBuild, SharedPassesOutliveTheShaderTheyCameFrom)
{
    Built base = Build("Tests/Base");
    Built user = Build("Tests/User");
    ASSERT_NE(nullptr, user.shader);
    Pass* shared = base.shader->GetSubShader(0).GetPass(0);
    // Three holders at this point: the base shader, and Tests/User through its UsePass and through
    // its fallback. Deleting the base has to leave 2 and keep the pass alive.
    const int before = shared->GetRefCount();
    // Taken off the list first, or TearDown would delete the shader a second time.
    m_Built.erase(std::find(m_Built.begin(), m_Built.end(), base.shader));
    VANTU_DELETE(base.shader, kMemShader);
    EXPECT_EQ(before - 1, shared->GetRefCount());
    // Passes 0 and 1 are the two grab passes, so the first shared pass is at index 2.
    EXPECT_EQ("SHARED", user.shader->GetSubShader(0).GetPass(2)->GetName());
}

// The built-in shaders build into usable runtime shaders on a device
// without fixed-function passes, OpenGL ES 2.0 as well as 3.x: every pass
// keeps its programs.
TEST_F(ShadersBuild, BuiltinShadersBuild)
{
    const struct
    {
        const char* resource;
        const char* name;
        int passes;
        int renderer;
    } cases[] = {{kErrorShaderResourceName, "Hidden/InternalErrorShader", 1, kGfxRendererOpenGLES30},
                 {kErrorShaderResourceName, "Hidden/InternalErrorShader", 1, kGfxRendererOpenGLES20},
                 {kClearShaderResourceName, "Hidden/InternalClear", 8, kGfxRendererOpenGLES30},
                 {kClearShaderResourceName, "Hidden/InternalClear", 8, kGfxRendererOpenGLES20}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.renderer);
        // Device and build are given the same renderer, so both agree on which programs apply.
        m_Device.SetRenderer(GfxRenderer(c.renderer));
        Built built = BuildText(c.name, GetBuiltinShaderText(c.resource), false, {}, c.renderer);
        ASSERT_NE(nullptr, built.shader) << c.resource << built.console << built.errors;
        // A pass without usable programs would be reported here, so the empty log matters as much
        // as the shader itself.
        EXPECT_EQ("", built.console + built.errors) << c.resource;
        EXPECT_EQ(c.name, built.shader->GetName());
        ASSERT_EQ(1, built.shader->GetSubShaderCount());
        built.shader->SelectSubShaders();
        EXPECT_EQ(0, built.shader->GetActiveSubShaderIndex());
        EXPECT_EQ(c.passes, built.shader->GetSubShader(0).GetPassCount()) << c.resource;
    }
    // The ES 2.0 row comes last, so without this TearDown would delete the shaders on a device
    // still set to ES 2.0.
    m_Device.SetRenderer(kGfxRendererOpenGLES30);
}

TEST(ShadersQueues, FailedShadersAreQueuedByInstanceId)
{
    // The queues are static and may hold entries from other tests, so they are emptied before
    // counting and again at the end.
    Shader::ClearQueuedShaders();
    Shader::QueueForErrorShader(nullptr);
    Shader::QueueForSubShaderCheck(nullptr);
    // Queued a second time to show that duplicates are kept. A null shader is queued as instance
    // id 0.
    Shader::QueueForSubShaderCheck(nullptr);
    EXPECT_EQ(1u, Shader::GetErrorShaderQueue().size());
    EXPECT_EQ(0, Shader::GetErrorShaderQueue()[0]);
    EXPECT_EQ(2u, Shader::GetSubShaderCheckQueue().size());
    Shader::ClearQueuedShaders();
    EXPECT_EQ(0u, Shader::GetErrorShaderQueue().size());
}
}  // namespace

namespace
{
// Here -1 means no path, pass or queue, and bit n of a mask stands for path n, so 0x4 is path 2.
// Messages run from the last subshader to the first: FF2, then FB and LM, then FF. In
// Tests/Removed the subshader with FF and PROG is gone, while the one with FF2 stays with SC alone
// and removed 1. In Tests/Shadows the subshader with A is gone; C stays listed but is not usable,
// hence caster -1 and usable 1.
const char kExpectedDump[] = R"~(shader "Tests/Base" fallback "" editor ""
  active 0 paths 1 -1 0 -1 -1 queue 2001 ignoreprojector 0 batching 0 lit 1
  properties _Color=(1 0 0 1)gamma
  state properties _ZWrite
  subshader 0 lod 0 mask 0x4 lit 1 forwardadd 1/1 defaultpass 0 casts 1 caster 2 removed 0 queue 2001 usable 3 tags { Queue=Geometry+1 RenderType=Opaque }
    pass "SHARED" kind 0 lightmode 4 refs 1 grab - tags { Queue=Geometry+1 RenderType=Opaque LightMode=ForwardBase }
    pass "SHARED" kind 0 lightmode 5 refs 1 grab - tags { Queue=Geometry+1 RenderType=Opaque LightMode=ForwardAdd ShadowSupport=no }
    pass "CASTER" kind 0 lightmode 8 refs 1 grab - tags { Queue=Geometry+1 RenderType=Opaque LightMode=ShadowCaster }
  subshader 1 lod 50 mask 0x1 lit 1 forwardadd 0/0 defaultpass 0 casts 1 caster -1 removed 0 queue -1 usable 1 tags { }
    pass "SIMPLE" kind 0 lightmode 1 refs 1 grab - tags { LightMode=Vertex }
console:
errors:
shader "Tests/Paths" fallback "" editor ""
  active 0 paths 1 2 0 -1 -1 queue 3100 ignoreprojector 1 batching 2 lit 1
  properties
  state properties
  subshader 0 lod 300 mask 0x4 lit 1 forwardadd 0/0 defaultpass 0 casts 1 caster -1 removed 0 queue 3100 usable 1 tags { Queue=Transparent+100 IGNOREPROJECTOR=true DisableBatching=LodFading }
    pass "" kind 0 lightmode 4 refs 1 grab - tags { Queue=Transparent+100 LightMode=ForwardBase IGNOREPROJECTOR=true DisableBatching=LodFading }
  subshader 1 lod 100 mask 0xd lit 1 forwardadd 0/0 defaultpass 0 casts 0 caster -1 removed 0 queue 4000 usable 3 tags { Queue=overlay ForceNoShadowCasting=true DisableBatching=true }
    pass "" kind 0 lightmode 1 refs 1 grab - tags { Queue=overlay LightMode=Vertex ForceNoShadowCasting=true DisableBatching=true }
    pass "" kind 0 lightmode 4 refs 1 grab - tags { Queue=overlay LightMode=ForwardBase ForceNoShadowCasting=true DisableBatching=true }
    pass "" kind 0 lightmode 6 refs 1 grab - tags { Queue=overlay LightMode=PrePassBase ForceNoShadowCasting=true DisableBatching=true }
  subshader 2 lod 10 mask 0x2 lit 0 forwardadd 0/0 defaultpass 0 casts 1 caster -1 removed 0 queue -1 usable 2 tags { Queue=Geometry - DisableBatching=maybe }
    pass "" kind 0 lightmode 2 refs 1 grab - tags { Queue=Geometry - LightMode=VertexLM DisableBatching=maybe }
    pass "" kind 0 lightmode 0 refs 1 grab - tags { Queue=Geometry - DisableBatching=maybe }
console:
Undefined Queue: 'Geometry -'
errors:
shader "Tests/User" fallback "Tests/Base" editor "UserEditor"
  active 0 paths 2 -1 0 -1 -1 queue 2000 ignoreprojector 0 batching 0 lit 1
  dependency Extra = Tests/Missing
  dependency Base = Tests/Base
  properties _Color=(0 1 0 1)gamma _Cut=0.25 _MainTex=tex2 _Plain=(1 2 3 4) _Tint=(1 1 1 1)gamma
  state properties _Cull _ZWrite
  subshader 0 lod 0 mask 0x4 lit 1 forwardadd 1/1 defaultpass 0 casts 1 caster -1 removed 0 queue -1 usable 5 tags { }
    pass "" kind 2 lightmode 0 refs 1 grab - tags { }
    pass "" kind 2 lightmode 0 refs 1 grab _Named tags { }
    pass "SHARED" kind 0 lightmode 4 refs 3 grab - tags { Queue=Geometry+1 RenderType=Opaque LightMode=ForwardBase }
    pass "SHARED" kind 0 lightmode 5 refs 3 grab - tags { Queue=Geometry+1 RenderType=Opaque LightMode=ForwardAdd ShadowSupport=no }
    pass "OWN" kind 0 lightmode 0 refs 1 grab - tags { LightMode=Always }
  subshader 1 lod 0 mask 0x4 lit 1 forwardadd 1/1 defaultpass 0 casts 1 caster 2 removed 0 queue 2001 usable 3 tags { Queue=Geometry+1 RenderType=Opaque }
    pass "SHARED" kind 0 lightmode 4 refs 3 grab - tags { Queue=Geometry+1 RenderType=Opaque LightMode=ForwardBase }
    pass "SHARED" kind 0 lightmode 5 refs 3 grab - tags { Queue=Geometry+1 RenderType=Opaque LightMode=ForwardAdd ShadowSupport=no }
    pass "CASTER" kind 0 lightmode 8 refs 2 grab - tags { Queue=Geometry+1 RenderType=Opaque LightMode=ShadowCaster }
  subshader 2 lod 50 mask 0x1 lit 1 forwardadd 0/0 defaultpass 0 casts 1 caster -1 removed 0 queue -1 usable 1 tags { }
    pass "SIMPLE" kind 0 lightmode 1 refs 2 grab - tags { LightMode=Vertex }
console:
Shader 'Tests/User': dependency 'Extra' shader 'Tests/Missing' not found
errors:
error -1 UsePass: unable to separate shader/passname part in '/SHARED'
error -1 UsePass: unable to separate shader/passname part in 'NoSlash'
shader "Tests/Removed" fallback "" editor ""
  active 0 paths 0 -1 -1 -1 -1 queue 2000 ignoreprojector 0 batching 0 lit 1
  properties
  state properties
  subshader 0 lod 0 mask 0x1 lit 1 forwardadd 0/0 defaultpass 0 casts 1 caster -1 removed 0 queue -1 usable 2 tags { }
    pass "KEEP" kind 0 lightmode 1 refs 1 grab - tags { LightMode=Vertex }
    pass "BAD" kind 0 lightmode 0 refs 1 grab - tags { LightMode=Foo }
  subshader 1 lod 0 mask 0 lit 0 forwardadd 0/0 defaultpass 1 casts 1 caster 0 removed 1 queue -1 usable 1 tags { }
    pass "SC" kind 0 lightmode 8 refs 1 grab - tags { LightMode=ShadowCaster }
console:
WARNING: Shader Unsupported: 'Tests/Removed' - Pass 'FF2' has no shader programs (Fixed-Function not supported)
WARNING: Shader Unsupported: 'Tests/Removed' - Pass 'FF2' removed.
WARNING: Shader Unsupported: 'Tests/Removed' - Pass 'FB' has no shader programs (Fixed-Function not supported)
WARNING: Shader Unsupported: 'Tests/Removed' - Pass 'LM' has no shader programs (Fixed-Function not supported)
Invalid lightMode: Foo
WARNING: Shader Unsupported: 'Tests/Removed' - Pass 'FF' has no shader programs (Fixed-Function not supported)
WARNING: Shader Unsupported: 'Tests/Removed' - Pass 'FF' removed.
WARNING: Shader Unsupported: 'Tests/Removed' - Has unsupported passes
errors:
shader "Tests/Shadows" fallback "" editor ""
  active 0 paths 0 -1 0 -1 -1 queue 2000 ignoreprojector 0 batching 0 lit 0
  properties
  state properties
  subshader 0 lod 0 mask 0x5 lit 0 forwardadd 0/0 defaultpass 0 casts 1 caster 0 removed 0 queue -1 usable 2 tags { }
    pass "B" kind 0 lightmode 8 refs 1 grab - tags { LightMode=ShadowCaster }
    pass "" kind 0 lightmode 0 refs 1 grab - tags { }
  subshader 1 lod 0 mask 0x5 lit 0 forwardadd 0/0 defaultpass 0 casts 1 caster -1 removed 0 queue -1 usable 1 tags { }
    pass "" kind 0 lightmode 0 refs 1 grab - tags { }
    pass "C" kind 0 lightmode 8 refs 1 grab - tags { LightMode=ShadowCaster }
console:
WARNING: Shader Unsupported: 'Tests/Shadows' - Pass 'C' has no shader programs (Fixed-Function not supported)
WARNING: Shader Unsupported: 'Tests/Shadows' - Pass 'A' has no shader programs (Fixed-Function not supported)
errors:
)~";
}  // namespace
