/*
 * Builds GLSL programs on a real GL context and checks what the constructor reports: parameters,
 * channel bindings, support flag and console text. Smaller tests call the source-rewriting,
 * attribute-binding and cache-file helpers directly. Tests change the global graphics caps to
 * force refusals, and the fixture puts the GLES ones back afterwards. The binary cache is tested
 * across processes: one test re-runs this executable with an environment variable set, and a
 * second test, skipped without that variable, does the build inside the child.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Files/TemporaryCachePath.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GlesResourceFixture.h"
#include "Runtime/Testing/ConsoleCapture.h"

using GlesTest::Call;
using GlesTest::WrappedCalls;

namespace
{
// Once installed, a wrapper logs its calls as text in WrappedCalls(), beginning with the function
// name, so tests can count and compare what reached GL.
GLES_TEST_WRAP(glUniform4fv, void, (GLint location, GLsizei count, const GLfloat* value), location, count, value);
GLES_TEST_WRAP(glUniform1iv, void, (GLint location, GLsizei count, const GLint* value), location, count, value);
GLES_TEST_WRAP(glCreateShader, GLuint, (GLenum kind), kind);

// One source holds both stages, picked by the VERTEX and FRAGMENT defines. The fragment stage adds
// every uniform into its result, because a linker may drop unused ones and the tests could then
// not find them.
const char* const kProgramText =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "in highp vec4 _glesVertex;\n"
    "in highp vec4 _glesMultiTexCoord0;\n"
    "uniform highp mat4 glstate_matrix_mvp;\n"
    "out highp vec2 uv;\n"
    "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; uv = _glesMultiTexCoord0.xy; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform sampler2D _MainTex;\n"
    "uniform sampler2D _Second;\n"
    "uniform lowp vec4 _Colors[3];\n"
    "uniform int _Count;\n"
    "layout(std140) uniform Block { highp vec4 _InBlock; highp mat4 _BlockMatrix; };\n"
    "in highp vec2 uv;\n"
    "out lowp vec4 fragColor;\n"
    "void main() { fragColor = texture(_MainTex, uv) + texture(_Second, uv) + _Colors[0] + _Colors[1]\n"
    "  + _Colors[2] + float(_Count) + _InBlock + _BlockMatrix[0]; }\n"
    "#endif\n";

// Returns null when the name is absent. The pointer leads into the vector of params, so it is
// valid while that vector lives and does not grow.
const GpuProgramParameters::ValueParameter* FindValue(const GpuProgramParameters& params, const char* name)
{
    int32_t id = FastPropertyName::Intern(name);
    for (const GpuProgramParameters::ValueParameter& param : params.m_ValueParams)
    {
        if (param.nameId == id)
            return &param;
    }
    return nullptr;
}

// Gives bare names in readdir order, not paths, so callers prepend the folder. A folder that
// cannot be opened gives an empty list.
std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (dirent* entry = readdir(dir))
        {
            // Skips "." and ".." along with hidden files.
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        }
        closedir(dir);
    }
    return names;
}

class openglesPrograms : public GlesTest::RealGlesFixture
{
protected:
    void SetUp() override
    {
        RealGlesFixture::SetUp();
        // Saved by value after the base set-up; tests may then change the global caps freely, and
        // TearDown restores them even when an assertion ended the test early.
        m_SavedCaps = GetGraphicsCapsGLES();
    }
    void TearDown() override
    {
        GetGraphicsCapsGLES() = m_SavedCaps;
        RealGlesFixture::TearDown();
    }
    void ClearCacheFolder()
    {
        std::string folder = GetProgramBinaryCacheFolder();
        for (const std::string& name : FilesIn(folder))
            std::remove((folder + name).c_str());
    }

    GraphicsCapsGLES m_SavedCaps;
};

TEST_F(openglesPrograms, AProgramWithArraysSamplersAndABlockFillsItsParameters)
{
    CreateGpuProgramOutput output;
    GlslGpuProgramGLES program(std::string(kProgramText), output);
    ASSERT_TRUE(program.IsSupported());
    EXPECT_EQ(program.m_ProgramKind, 6);
    ASSERT_NE(output.params, nullptr);
    const GpuProgramParameters& params = *output.params;

    ASSERT_EQ(params.m_TextureParams.size(), 2u);
    EXPECT_EQ(params.m_TextureParams[0].index, 0);
    EXPECT_EQ(params.m_TextureParams[1].index, 1);
    EXPECT_EQ(params.m_TextureParams[0].dimension, 2);
    EXPECT_EQ(FastPropertyName::GetName(params.m_TextureParams[0].nameId), std::string("_MainTex"));

    std::vector<int> locations;
    // An array is split into one parameter per element, named with the index appended: _Colors[3]
    // becomes _Colors0, _Colors1 and _Colors2, each a single four-component vector with its own
    // location. The bare name _Colors is not registered.
    for (const char* name : {"_Colors0", "_Colors1", "_Colors2"})
    {
        const GpuProgramParameters::ValueParameter* element = FindValue(params, name);
        ASSERT_NE(element, nullptr) << name;
        EXPECT_EQ(element->arraySize, 1);
        EXPECT_EQ(element->columnCount, 4);
        locations.push_back(element->index);
    }
    EXPECT_NE(locations[0], locations[1]);
    EXPECT_NE(locations[1], locations[2]);
    EXPECT_EQ(FindValue(params, "_Colors"), nullptr);
    const GpuProgramParameters::ValueParameter* count = FindValue(params, "_Count");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->type, 1) << "an integer uniform";

    // The matrix has a builtin's name, so its location is looked up among the builtins instead of
    // the value parameters.
    EXPECT_GE(params.m_Builtins.mat[kShaderInstanceMatMVP].location, 0);
    ASSERT_EQ(params.m_ConstantBuffers.size(), 1u);
    EXPECT_EQ(FastPropertyName::GetName(params.m_ConstantBuffers[0].nameId), std::string("Block"));
    // In std140 the vec4 takes 16 bytes and the mat4 four columns of 16, so 16 + 64 = 80.
    EXPECT_EQ(params.m_ConstantBuffers[0].size, 80);
    EXPECT_EQ(params.m_ConstantBuffers[0].valueParams.size(), 2u);

    ASSERT_NE(output.channelBindings, nullptr);
    EXPECT_EQ(output.channelBindings->channelForInput[0], kShaderChannelVertex);
    EXPECT_EQ(output.channelBindings->channelForInput[4], kShaderChannelTexCoord0);
    // The mask has one bit for each input in use: position at 0 and the first texture coordinate
    // at 4 give 1 + 16 = 17.
    EXPECT_EQ(output.channelBindings->inputMask, (1u << 0) | (1u << 4));
}

TEST_F(openglesPrograms, FailuresPrintTheLogAndLeaveTheProgramUnsupported)
{
    {
        // Empty source creates no GL program, so the name remains 0. This runs before the capture
        // starts, which keeps its output out of the text checked below.
        CreateGpuProgramOutput output;
        GlslGpuProgramGLES empty(std::string(), output);
        EXPECT_EQ(empty.GetGLName(), 0u);
    }
    ConsoleCapture console;
    CreateGpuProgramOutput output;
    output.shaderName = "Broken";
    // The vertex stage uses an undeclared name while the fragment stage is valid, so the failure
    // has to be reported for the vertex program.
    std::string text =
        "#version 300 es\n#ifdef VERTEX\nvoid main() { gl_Position = nope; }\n#endif\n"
        "#ifdef FRAGMENT\nout lowp vec4 c; void main() { c = vec4(1.0); }\n#endif\n";
    GlslGpuProgramGLES program(text, output);
    EXPECT_FALSE(program.IsSupported());
    std::string printed = console.Text();
    EXPECT_NE(printed.find("-------- failed compiling vertex program:\n"), std::string::npos);
    EXPECT_NE(printed.find("-------- GLSL error: "), std::string::npos);
    EXPECT_NE(printed.find("Note: Creation of internal variant of shader 'Broken' failed.\n"), std::string::npos);
}

TEST_F(openglesPrograms, VertexTexturesWithoutUnitsAndTooManySamplersAreRefused)
{
    // With no vertex texture units, a single sampler in the vertex stage is enough for a refusal.
    GetGraphicsCapsGLES().maxVertexTextureUnits = 0;
    ConsoleCapture console;
    {
        CreateGpuProgramOutput output;
        std::string text =
            "#ifdef VERTEX\nuniform sampler2D t; attribute vec4 _glesVertex;\n"
            "void main() { gl_Position = texture2D(t, _glesVertex.xy); }\n#endif\n"
            "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(1.0); }\n#endif\n";
        GlslGpuProgramGLES program(text, output);
        EXPECT_FALSE(program.IsSupported());
    }
    EXPECT_NE(console.Text().find("GLES20: vprog textures are used, but not supported.\n"), std::string::npos);

    // Puts the vertex units back, so the second program can be refused for its sampler count
    // alone: it uses two and the limit becomes one.
    GetGraphicsCapsGLES() = m_SavedCaps;
    // This limit lives in the general caps, which the fixture does not save. It is restored right
    // after construction, ahead of the checks.
    int savedUnits = GetGraphicsCaps().maxTexImageUnits;
    GetGraphicsCaps().maxTexImageUnits = 1;
    CreateGpuProgramOutput output;
    GlslGpuProgramGLES program(std::string(kProgramText), output);
    GetGraphicsCaps().maxTexImageUnits = savedUnits;
    EXPECT_FALSE(program.IsSupported());
    // No shaderName was set on this output, so the message falls back to '<unknown>'.
    EXPECT_NE(console.Text().find("Warning: Shader '<unknown>' exceeds the number of texture image units, marking as "
                                  "unsupported.\n"),
              std::string::npos);
}

TEST_F(openglesPrograms, UniformValuesReachGLOnlyWhenTheirBitsChange)
{
    Wrap_glUniform4fv::Install();
    Wrap_glUniform1iv::Install();
    CreateGpuProgramOutput output;
    GlslGpuProgramGLES program(std::string(kProgramText), output);
    UseGlesProgram(program.GetGLName());
    int location = FindValue(*output.params, "_Colors1")->index;
    int countLocation = FindValue(*output.params, "_Count")->index;
    // Drops whatever was logged while the program was built, so the count below covers just the
    // five cache calls.
    WrappedCalls().clear();

    float allOnes[4];
    // Bytes of 0xFF make each float a NaN, which is unequal even to itself, so the cache has to
    // compare bits. Of the five calls below three reach GL: the NaNs, the first red and the first
    // integer. The repeated red and the repeated 3.9 are dropped.
    std::memset(allOnes, 0xFF, sizeof(allOnes));
    const float red[4] = {1, 0, 0, 1};
    UniformCacheGLES& cache = program.GetUniformCache();
    cache.Set4(false, location, allOnes);
    cache.Set4(false, location, red);
    cache.Set4(false, location, red);
    const float three[4] = {3.9f, 0, 0, 0};
    // The first argument marks an integer uniform, which goes out through glUniform1iv although
    // the value is passed as floats.
    cache.Set1(true, countLocation, three);
    cache.Set1(true, countLocation, three);
    ASSERT_EQ(WrappedCalls().size(), 3u);
    // The 14 characters are the 13 of "glUniform4fv(" plus one digit, so this comparison expects a
    // location below 10.
    EXPECT_EQ(WrappedCalls()[0].compare(0, 14, "glUniform4fv(" + std::to_string(location)), 0);
    EXPECT_EQ(WrappedCalls()[2].compare(0, 13, "glUniform1iv("), 0);
    GLint sent = 0;
    // Read back with the library's own entry: the table has no getter for it.
    glGetUniformiv(program.GetGLName(), countLocation, &sent);
    // 3.9 must arrive as 3; rounding would give 4.
    EXPECT_EQ(sent, 3) << "integers are truncated";
}

TEST_F(openglesPrograms, AnArrayNameWithNoRoomForItsElementsIsSkippedWithAnError)
{
    // 1020 characters and "[0]" fill the 1024-byte name buffer; "[10]" and
    // its terminator no longer fit.
    std::string base(1020, 'a');
    // The shader reads element 10 so that the long array stays active up to that index. The short
    // array beside it shows that skipping one uniform does not stop the others from being
    // registered.
    std::string text = "#version 300 es\n#ifdef VERTEX\nin highp vec4 _glesVertex;\nuniform highp vec4 " + base +
                       "[11];\nuniform highp vec4 _Short[2];\nvoid main() { gl_Position = _glesVertex + " + base +
                       "[0] + " + base +
                       "[10] + _Short[0] + _Short[1]; }\n#endif\n"
                       "#ifdef FRAGMENT\nout lowp vec4 c; void main() { c = vec4(1.0); }\n#endif\n";
    ConsoleCapture console;
    CreateGpuProgramOutput output;
    GlslGpuProgramGLES program(text, output);
    // The program is still supported: an array that cannot be named is reported and left out, and
    // linking is unaffected.
    ASSERT_TRUE(program.IsSupported());
    EXPECT_NE(console.Text().find("GLSL: uniform array name too long for its elements"), std::string::npos);
    EXPECT_NE(FindValue(*output.params, "_Short0"), nullptr);
    EXPECT_NE(FindValue(*output.params, "_Short1"), nullptr);
    // Element 0 would have fitted by itself, but the array is skipped as a whole.
    EXPECT_EQ(FindValue(*output.params, (base + "0").c_str()), nullptr);
}

TEST_F(openglesPrograms, ArraysOfAHundredOrMoreKeepTheirFirst99Elements)
{
    // The index is known only at run time, so the compiler cannot trim the array to the elements
    // in use.
    std::string text =
        "#version 300 es\n#ifdef VERTEX\nin highp vec4 _glesVertex;\nuniform highp vec4 _Big[150];\n"
        "void main() { gl_Position = _Big[int(_glesVertex.x)]; }\n#endif\n"
        "#ifdef FRAGMENT\nout lowp vec4 c; void main() { c = vec4(1.0); }\n#endif\n";
    ConsoleCapture console;
    CreateGpuProgramOutput output;
    GlslGpuProgramGLES program(text, output);
    ASSERT_TRUE(program.IsSupported());
    EXPECT_NE(console.Text().find("GLSL: array sizes larger than 99 not supported"), std::string::npos);
    // The 99 kept elements are 0 to 98, so _Big98 is the last one and _Big99 must be missing.
    const GpuProgramParameters::ValueParameter* last = FindValue(*output.params, "_Big98");
    ASSERT_NE(last, nullptr);
    // Different locations show that the last element was looked up by itself and did not get the
    // location of the first.
    EXPECT_NE(last->index, FindValue(*output.params, "_Big0")->index);
    EXPECT_EQ(FindValue(*output.params, "_Big99"), nullptr);
}

TEST_F(openglesPrograms, BuiltinNamesArrayNamesAndPrecisionFollowTheRules)
{
    EXPECT_STREQ(TranslateGlslBuiltinName("gl_ModelViewProjectionMatrix"), "glstate_matrix_mvp");
    // The light's index moves from the brackets to the end of the translated name.
    EXPECT_STREQ(TranslateGlslBuiltinName("_glesLightSource[3].atten"), "vantu_LightAtten3");
    // Names must match whole: one that merely begins like a known builtin gives null.
    EXPECT_EQ(TranslateGlslBuiltinName("gl_ModelViewMatrix2"), nullptr);

    struct Case
    {
        const char* source;
        const char* expected;
    };
    // With no directives the precision statement goes first. After #version and #extension lines
    // it follows the last of them, since GLSL wants #version ahead of other statements. Blank
    // lines and the \r\n ending are kept as they were.
    const Case cases[] = {
        {"void main(){}", "precision mediump float;\nvoid main(){}"},
        {"\n\n#version 100\n#extension GL_OES_standard_derivatives : enable\r\nvoid main(){}",
         "\n\n#version 100\n#extension GL_OES_standard_derivatives : enable\r\nprecision mediump float;\nvoid "
         "main(){}"},
        {"#define A", "#define Aprecision mediump float;\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InsertFragmentPrecision(c.source, false), c.expected);
    // The flag selects highp in place of mediump.
    EXPECT_EQ(InsertFragmentPrecision("x", true), "precision highp float;\nx");
}

TEST_F(openglesPrograms, TangentNeedsTwoMentionsAndAFreeSlot)
{
    struct Case
    {
        const char* source;
        int tangentInput;
    };
    // Mentions are counted in the raw text, comments included. One mention binds no tangent (-1),
    // two bind it to input 6, and when _glesMultiTexCoord2 and _glesMultiTexCoord3 also appear it
    // moves on to input 8.
    const Case cases[] = {
        {"attribute vec4 _glesVertex; // TANGENT", -1},
        {"attribute vec4 _glesVertex; attribute vec4 TANGENT; TANGENT", 6},
        {"_glesMultiTexCoord2 _glesMultiTexCoord3 TANGENT TANGENT", 8},
    };
    for (const Case& c : cases)
    {
        VertexChannelBindings bindings;
        uint32_t program = gGles.glCreateProgram();
        EXPECT_TRUE(BindGlslAttributes(c.source, bindings, program));
        int found = -1;
        for (int input = 0; input < VertexChannelBindings::kMaxInputs; ++input)
        {
            // The mask decides whether an input is bound, so channelForInput is considered only
            // where its bit is set.
            if ((bindings.inputMask & (1u << input)) && bindings.channelForInput[input] == kShaderChannelTangent)
                found = input;
        }
        EXPECT_EQ(found, c.tangentInput) << c.source;
        gGles.glDeleteProgram(program);
    }
    // A location beyond the attributes the context has is refused.
    GetGraphicsCapsGLES().maxVertexAttribs = 4;
    ConsoleCapture console;
    // Four attributes allow locations 0 to 3, while the texture coordinates begin at 4, as the
    // first test shows for _glesMultiTexCoord0.
    VertexChannelBindings bindings;
    EXPECT_FALSE(BindGlslAttributes("_glesMultiTexCoord1", bindings, 0));
    EXPECT_NE(console.Text().find("Shader uses too many vertex attributes for this platform"), std::string::npos);
}

TEST_F(openglesPrograms, CacheFilesAreSplitOnlyWhenTheyHoldABinary)
{
    // The first four bytes are the format, lowest byte first, so 1, 2, 3, 4 read as 0x04030201.
    // The rest is the binary, returned as a pointer into this buffer and not as a copy.
    uint8_t bytes[8] = {1, 2, 3, 4, 9, 9, 9, 9};
    uint32_t format = 0;
    const uint8_t* binary = nullptr;
    size_t size = 0;
    // Four bytes hold a format but no binary, so that length is refused like the shorter ones.
    for (size_t length : {0, 3, 4})
        EXPECT_FALSE(ParseProgramBinaryCacheFile(bytes, length, &format, &binary, &size)) << length;
    ASSERT_TRUE(ParseProgramBinaryCacheFile(bytes, 8, &format, &binary, &size));
    EXPECT_EQ(format, 0x04030201u);
    EXPECT_EQ(binary, bytes + 4);
    EXPECT_EQ(size, 4u);
    // Each program has its own file.
    EXPECT_NE(GetProgramBinaryCachePath("a", "b"), GetProgramBinaryCachePath("ab", ""));
    // The two pairs above both join to "ab" and still need separate paths. One pair must give the
    // same path each time, or a later process could not find its file.
    EXPECT_EQ(GetProgramBinaryCachePath("a", "b"), GetProgramBinaryCachePath("a", "b"));
}

// Builds the test program in a process of its own and checks, by the
// VANTU_GLES_CACHE_EXPECT value, whether it was compiled or came from the
// cache (run by the test below).
TEST_F(openglesPrograms, ChildProcessBuildsTheProgram)
{
    const char* expect = getenv("VANTU_GLES_CACHE_EXPECT");
    if (expect == nullptr)
        GTEST_SKIP() << "runs as the child of the cache test";
    ASSERT_TRUE(GetGraphicsCapsGLES().useProgramBinaryCache);
    // Installed before the build, so shader creation in the constructor is counted.
    Wrap_glCreateShader::Install();
    CreateGpuProgramOutput output;
    GlslGpuProgramGLES program(std::string(kProgramText), output);
    EXPECT_TRUE(program.IsSupported());
    bool cached = std::string(expect) == "cached";
    // A compiled build creates a vertex and a fragment shader, two calls. A program loaded from
    // its binary needs no shader objects.
    EXPECT_EQ(GlesTest::RealGlesFixture::CountCalls("glCreateShader"), cached ? 0u : 2u);
    // These checks hold for both routes: a program from the cache has to fill its parameters and
    // bindings just as a compiled one does.
    ASSERT_NE(output.params, nullptr);
    EXPECT_EQ(output.params->m_TextureParams.size(), 2u);
    EXPECT_EQ(output.channelBindings->inputMask, (1u << 0) | (1u << 4));
}

TEST_F(openglesPrograms, BinaryCacheServesTheNextProcessAndDamagedFilesAreRewritten)
{
    // A process started as a child must not start children of its own.
    if (getenv("VANTU_GLES_CACHE_EXPECT") != nullptr)
        GTEST_SKIP();
    // Mesa reports program binary formats only with its own shader cache on:
    // the children run with it, in a folder of their own.
    std::string folder = GetTemporaryCachePath() + "/VantuShaderCache/";
    std::string mesaCache = GetTemporaryCachePath() + "/mesa";
    mkdir(folder.c_str(), 0700);
    // Starts from an empty folder, so the first child has to compile and the single file found
    // afterwards is the one it wrote.
    for (const std::string& name : FilesIn(folder))
        std::remove((folder + name).c_str());
    // Runs the child test in a new process and returns its exit code, which is 0 when the test
    // passes, or -1 when the process did not exit normally. A new process shares no program or GL
    // state with this one, so a hit can come only from disk.
    auto runChild = [&](const char* expect)
    {
        pid_t child = fork();
        if (child == 0)
        {
            // The last argument of 1 replaces values inherited from this process, which may have
            // Mesa's cache turned off.
            setenv("VANTU_GLES_CACHE_EXPECT", expect, 1);
            setenv("MESA_SHADER_CACHE_DISABLE", "false", 1);
            setenv("MESA_SHADER_CACHE_DIR", mesaCache.c_str(), 1);
            // /proc/self/exe starts this same executable again; the second argument is merely its
            // argv[0].
            execl("/proc/self/exe", "GLESDeviceTests", "--gtest_filter=openglesPrograms.ChildProcessBuildsTheProgram",
                  (char*)nullptr);
            // Reached only when execl fails. _exit ends the forked copy without running the
            // parent's exit handlers, and the nonzero code makes the caller's check fail.
            _exit(127);
        }
        int status = -1;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    // The order matters: this run writes the file that the cached run reads, so the test stops
    // here if it fails.
    ASSERT_EQ(runChild("compiled"), 0);
    std::vector<std::string> files = FilesIn(folder);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(runChild("cached"), 0);

    // A file too short, or one that does not link, is compiled over and rewritten.
    for (const char* damage : {"ab", "garbage that is no program binary"})
    {
        // "ab" is shorter than the four-byte format, so parsing refuses it. The longer text does
        // parse, with "garb" taken as the format, and must be turned down when GL is given the
        // binary. Opening with "wb" empties the old file first.
        FILE* file = std::fopen((folder + files[0]).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(damage, 1, std::strlen(damage), file);
        std::fclose(file);
        EXPECT_EQ(runChild("compiled"), 0) << damage;
        // The same single name as before also shows that the damaged file was replaced under its
        // own path.
        EXPECT_EQ(FilesIn(folder), files) << "no temporary file is left";
        EXPECT_EQ(runChild("cached"), 0) << damage;
    }
}
}  // namespace
