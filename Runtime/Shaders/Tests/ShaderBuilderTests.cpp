#include <gtest/gtest.h>

#include <string>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/Pass.h"
#include "Runtime/Shaders/RuntimeShader.h"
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

class ShadersBuild : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Caps = GetGraphicsCaps();
        GetGraphicsCaps().hasFixedFunction = false;
        InitializeShaderSystem();
    }
    void TearDown() override
    {
        for (RuntimeShader* shader : m_Built)
            VANTU_DELETE(shader, kMemShader);
        GetGraphicsCaps() = m_Caps;
        CleanupShaderSystem();
    }

    struct Built
    {
        RuntimeShader* shader;
        std::string console;
        std::string errors;
        ShaderReferences references;
    };

    Built BuildText(const std::string& name, const std::string& text, bool baked = false,
                    ShaderReferences references = {})
    {
        Built built;
        ShaderErrors errors;
        ParserShader* tree = nullptr;
        {
            ConsoleCapture console;
            built.shader = BuildShaderFromText(text.data(), text.size(), references, baked, &tree, errors, 11, nullptr);
            built.console = console.Text();
        }
        if (tree != nullptr)
            DeleteParserShader(tree);
        built.errors = ErrorList(errors);
        built.references = references;
        if (built.shader != nullptr)
            m_Built.push_back(built.shader);
        m_Lookup.Add(name, built.shader);
        return built;
    }
    Built Build(const std::string& name) { return BuildText(name, GetBuildTestShader(name).text); }

    TestShaderLookup m_Lookup;
    std::vector<RuntimeShader*> m_Built;
    GraphicsCaps m_Caps;
};

TEST(ShadersRenderQueue, NamesAndOffsets)
{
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
    std::string dump;
    for (const char* name : {"Tests/Base", "Tests/Paths", "Tests/User", "Tests/Removed", "Tests/Shadows"})
    {
        Built built = Build(name);
        ASSERT_NE(nullptr, built.shader) << name << "\n" << built.console << built.errors;
        ConsoleCapture console;
        built.shader->SelectSubShaders();
        dump += DumpRuntimeShader(*built.shader) + "console:\n" + built.console + console.Text() + "errors:\n" +
                built.errors;
    }
    EXPECT_EQ(kExpectedDump, dump);
}
}  // namespace

namespace
{
const char kExpectedDump[] = R"~(
)~";
}  // namespace
