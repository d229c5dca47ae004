/*
 * Follows shader values from names to bytes: names are found in the built-in tables or interned as
 * ids, program parameters are laid out by size, and values from property sheets and the current
 * device are written to a buffer or recorded as patches. Other tests cover how program text is
 * routed by its prefix and how marked blocks are cut out of shader source. Interned names and the
 * current device are global. The ordinary names interned here therefore start with _Gfx, and a
 * test that installs a device sets it back to null before that device is destroyed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
TEST(GfxDeviceBuiltins, NamesToIndices)
{
    // Some entries are aliases that must land on the same slot: glstate_light2_position and
    // vantu_LightPosition2 both give 10, and _World2Shadow and vantu_World2Shadow0 both give 5.
    const struct
    {
        bool (*find)(const char*, int*);
        const char* name;
        int index;
    } cases[] = {
        {FindBuiltinVector, "vantu_LightColor0", 0},
        {FindBuiltinVector, "glstate_light2_position", 10},
        {FindBuiltinVector, "vantu_LightPosition2", 10},
        {FindBuiltinVector, "glstate_light3_spotDirection", 19},
        {FindBuiltinVector, "glstate_light1_attenuation", 25},
        {FindBuiltinVector, "_ProjectionParams", 36},
        {FindBuiltinVector, "vantu_LODFade", 58},
        {FindBuiltinVector, "vantu_SHC", 67},
        {FindBuiltinVector, "_Time", 68},
        {FindBuiltinVector, "vantu_FogParams", 81},
        {FindBuiltinVector, "white_TexelSize", 106},
        {FindBuiltinVector, "vantu_SpecCube_TexelSize", 126},
        {FindBuiltinVector, "white_HDR", 127},
        {FindBuiltinVector, "vantu_SpecCube0_HDR", 147},
        {FindBuiltinVector, "vantu_SpecCube1_ProbePosition", 154},
        {FindBuiltinVector, "_glesFFColor", 155},
        {FindBuiltinVector, "_glesFrontMaterial.shininess", 168},
        {FindBuiltinVector, "_glesLightColor7", 179},
        {FindBuiltinMatrix, "vantu_MatrixV", 0},
        {FindBuiltinMatrix, "_World2Shadow", 5},
        {FindBuiltinMatrix, "vantu_World2Shadow0", 5},
        {FindBuiltinMatrix, "vantu_World2Shadow3", 8},
        {FindBuiltinMatrix, "vantu_CameraInvProjection", 16},
        {FindBuiltinTexture, "white", 0},
        {FindBuiltinTexture, "vantu_DynamicNormal", 14},
        {FindBuiltinTexture, "_PlanarReflectionTex2", 23},
        {FindBuiltinProgramMatrix, "glstate_matrix_mvp", 0},
        {FindBuiltinProgramMatrix, "_glesNormalMatrix", 6},
    };
    for (const auto& c : cases)
    {
        // Starts at -1 so that a lookup that returns true without writing the index is caught.
        int index = -1;
        EXPECT_TRUE(c.find(c.name, &index)) << c.name;
        EXPECT_EQ(c.index, index) << c.name;
    }
    // Lookups are case-sensitive and keep to their own table, and a failed one leaves the output
    // alone: 99 survives three misses.
    int index = 99;
    EXPECT_FALSE(FindBuiltinVector("_projectionparams", &index));
    EXPECT_FALSE(FindBuiltinTexture("White", &index));
    EXPECT_FALSE(FindBuiltinMatrix("vantu_LightColor0", &index));
    EXPECT_EQ(99, index);
    EXPECT_STREQ("_ProjectionParams", GetBuiltinVectorName(36));
    // Going from index to name gives one fixed spelling, even for a slot that several names lead
    // to.
    EXPECT_STREQ("vantu_LightColor0", GetBuiltinVectorName(0));
    EXPECT_STREQ("_World2Shadow", GetBuiltinMatrixName(5));
    EXPECT_STREQ("_glesNormalMatrix", GetBuiltinProgramMatrixName(6));
    // The last vector index is 179, so 180 is the first one outside the table and gives null.
    EXPECT_EQ(nullptr, GetBuiltinVectorName(180));
}

// A name that appeared twice in a table, or that an alias sent elsewhere, would come back with
// another index and fail here.
TEST(GfxDeviceBuiltins, EveryTableNameFindsItsOwnIndex)
{
    int index;
    for (int i = 0; i < kBuiltinVectorCount; ++i)
        EXPECT_TRUE(FindBuiltinVector(BuiltinVectorNames[i], &index) && index == i) << BuiltinVectorNames[i];
    for (int i = 0; i < kBuiltinMatrixCount; ++i)
        EXPECT_TRUE(FindBuiltinMatrix(BuiltinMatrixNames[i], &index) && index == i) << BuiltinMatrixNames[i];
    for (int i = 0; i < kBuiltinTextureCount; ++i)
        EXPECT_TRUE(FindBuiltinTexture(BuiltinTextureNames[i], &index) && index == i) << BuiltinTextureNames[i];
}

TEST(GfxDevicePropertyNames, TaggedAndOrdinaryIds)
{
    int32_t first = FastPropertyName::Intern("_GfxTestNameA");
    int32_t second = FastPropertyName::Intern("_GfxTestNameB");
    // Ordinary ids are handed out one after another. This holds only while nothing else interns a
    // name between the two calls.
    EXPECT_EQ(first + 1, second);
    EXPECT_EQ(first, FastPropertyName::Intern("_GfxTestNameA"));
    EXPECT_STREQ("_GfxTestNameB", FastPropertyName::GetName(second));

    // The top two bits of an id tell the table and the rest is the index in it: 01 for vectors, 10
    // for matrices, 11 for textures. So 0x4000000A is vector 10 and 0xC0000017 is texture 23. An
    // alias takes the id of its slot, which is why GetName may return another spelling than the
    // one given to Init.
    const struct
    {
        const char* name;
        uint32_t id;
        const char* canonical;
    } cases[] = {
        {"vantu_LightColor0", 0x40000000u, "vantu_LightColor0"},
        {"glstate_light0_diffuse", 0x40000000u, "vantu_LightColor0"},
        {"glstate_light2_position", 0x4000000Au, "vantu_LightPosition2"},
        {"vantu_MatrixV", 0x80000000u, "vantu_MatrixV"},
        {"vantu_World2Shadow", 0x80000005u, "_World2Shadow"},
        {"white", 0xC0000000u, "white"},
        {"_PlanarReflectionTex2", 0xC0000017u, "_PlanarReflectionTex2"},
    };
    for (const auto& c : cases)
    {
        FastPropertyName name;
        name.Init(c.name);
        // Matrix and texture tags set the sign bit, so the ids are compared as unsigned.
        EXPECT_EQ(c.id, uint32_t(name.index)) << c.name;
        EXPECT_STREQ(c.canonical, name.GetName()) << c.name;
    }
    // The value -1 has both tag bits set like a texture id, yet it must read as not initialised.
    // The second id has no tag but lies far beyond the names interned so far.
    EXPECT_STREQ("<noninit>", FastPropertyName::GetName(-1));
    EXPECT_STREQ("<noninit>", FastPropertyName::GetName(0x3FFFFFF0));
}

TEST(GfxDevicePropertyNames, NameCRC)
{
    // CRC-32 of "123456789" is 0xCBF43926; 28 bits of it.
    EXPECT_EQ(0x0BF43926u, PropertyNameCRC("123456789"));
    // Only interned names can be found again from a CRC, so the name has to be interned before the
    // search.
    int32_t id = FastPropertyName::Intern("_GfxCRCProperty");
    int32_t found = 0;
    FindPropertyIdByNameCRC(&found, PropertyNameCRC("_GfxCRCProperty"));
    EXPECT_EQ(id, found);
    FindPropertyIdByNameCRC(&found, PropertyNameCRC("_NeverInterned_") ^ 1);
    // A miss overwrites the output with -1, unlike the built-in lookups, which leave it as it was.
    EXPECT_EQ(-1, found);
}

// Two thirds of the calls use names that both threads intern, the others use names with the thread
// number in them. Both threads go through the same order, so position i of the two id lists can be
// compared.
void InternMany(int thread, std::vector<int32_t>* ids)
{
    for (int i = 0; i < 2000; ++i)
    {
        std::string name = "_GfxShared" + std::to_string(i % 500);
        if (i % 3 == 0)
            name = "_GfxOwn" + std::to_string(thread) + "_" + std::to_string(i);
        ids->push_back(FastPropertyName::Intern(name.c_str()));
        // Reads a name back while the other thread may be adding names, so lookups and insertions
        // overlap.
        FastPropertyName::GetName(ids->back());
    }
}

TEST(GfxDevicePropertyNames, TwoThreadsInternConsistently)
{
    std::vector<int32_t> a, b;
    struct Arguments
    {
        std::vector<int32_t>* ids;
    } arguments{&b};
    Thread other;
    // The lambda captures nothing and gets its data through the pointer. The arguments and the
    // vector b have to stay alive until WaitForExit returns, and b may be read only after that.
    other.Run(
        [](void* data) -> void*
        {
            InternMany(1, static_cast<Arguments*>(data)->ids);
            return nullptr;
        },
        &arguments);
    InternMany(0, &a);
    other.WaitForExit();
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (i % 3 != 0)
        {
            EXPECT_EQ(a[i], b[i]) << i;
        }
        // Copies the name before interning it again, so the check does not depend on the table's
        // own storage.
        std::string expected = FastPropertyName::GetName(a[i]);
        EXPECT_EQ(a[i], FastPropertyName::Intern(expected.c_str()));
    }
    // Position 0 holds a name with the thread number in it, so the two ids have to differ.
    EXPECT_NE(a[0], b[0]);
}

TEST(GfxDeviceGpuProgram, PrefixRouting)
{
    RecordingGfxDevice es2(kGfxRendererOpenGLES20);
    SetGfxDevice(&es2);
    // Static variables can be used by the factory lambda without a capture.
    static int built = 0;
    static std::string builtSource;
    SetGpuProgramFactory(kGfxRendererOpenGLES20,
                         [](const std::string& source, CreateGpuProgramOutput&) -> GpuProgram*
                         {
                             ++built;
                             builtSource = source;
                             return nullptr;
                         });
    CreateGpuProgramOutput output;
    {
        ConsoleCapture console;
        // The shorter prefix !!GLES is also the start of !!GLES3, so the longer one has to be told
        // apart first. Otherwise the factory would be called with the text "3#version 300 es".
        EXPECT_EQ(nullptr, CreateGpuProgram("!!GLES3#version 300 es", output));
        EXPECT_EQ(0, built);
        CreateGpuProgram("!!GLESvoid main(){}", output);
        EXPECT_EQ(1, built);
        // The factory gets the source without its prefix.
        EXPECT_EQ("void main(){}", builtSource);
        // Programs for other renderers are passed over quietly: nothing is built and nothing is
        // printed.
        CreateGpuProgram("!!GLSLxyz", output);
        CreateGpuProgram("vs_2_0 abc", output);
        CreateGpuProgram("metal_vs abc", output);
        EXPECT_EQ(1, built);
        EXPECT_EQ("", console.Text());
    }
    // Unknown text is quoted in the message up to its first ten characters, so the X of the second
    // case is cut off. An empty string and an error marker have messages of their own.
    const struct
    {
        const char* text;
        const char* message;
    } errors[] = {
        {"abc",
         "Failed to create a shader variant (starts with 'abc'). You probably have precompiled shader asset "
         "from an old Vantu version."},
        {"0123456789X", "(starts with '0123456789')"},
        {"", "GpuProgram creation error: empty shader string"},
        {"!!error", "Shader had programs with errors, disabling subshader\n"},
    };
    for (const auto& e : errors)
    {
        // A new capture for each case keeps an earlier message from satisfying a later check.
        ConsoleCapture console;
        EXPECT_EQ(nullptr, CreateGpuProgram(e.text, output));
        EXPECT_NE(std::string::npos, console.Text().find(e.message)) << e.text << ": " << console.Text();
    }
    EXPECT_TRUE(IsUnsupportedProgramText("!!GLES3 x"));
    EXPECT_FALSE(IsUnsupportedProgramText("!!GLES x"));
    EXPECT_TRUE(IsUnsupportedProgramText("metal_fs"));
    EXPECT_TRUE(IsUnsupportedProgramText("3.0-!!ARBfp1.0"));
    // Text that is not recognised gives false too, so false does not mean that the program can be
    // built.
    EXPECT_FALSE(IsUnsupportedProgramText("agal_vs"));
    EXPECT_FALSE(IsUnsupportedProgramText("something else"));
    RecordingGfxDevice nullDevice(kGfxRendererNull);
    SetGfxDevice(&nullDevice);
    // With the null renderer, GLSL text is not reported as unsupported.
    EXPECT_FALSE(IsUnsupportedProgramText("!!GLSL"));
    // The device and the factory are both global, so both are cleared before the local devices go
    // away.
    SetGfxDevice(nullptr);
    SetGpuProgramFactory(kGfxRendererOpenGLES20, nullptr);
}

TEST(GfxDeviceGpuProgram, ExtractShaderBlock)
{
    // The marker must be followed by whitespace, which stays in the block: VERTEXLIGHT does not
    // match, a tab does, and a marker at the very end of the text does not count. Nested #if lines
    // need their own #endif, so "#if#endif" goes one level in and back out. One newline after the
    // closing #endif is dropped, several blocks are joined, and a block that is not closed leaves
    // the text as it was.
    const struct
    {
        const char* source;
        const char* block;
        const char* rest;
    } cases[] = {
        {"common\n#ifdef VERTEX\nvs\n#endif\ntail", "\nvs\n", "common\ntail"},
        {"#ifdef VERTEXLIGHT\nA\n#endif\n#ifdef VERTEX\nB\n#endif\n", "\nB\n", "#ifdef VERTEXLIGHT\nA\n#endif\n"},
        {"#ifdef VERTEX\n#if X\ninner\n#endif\nouter\n#endif\nafter", "\n#if X\ninner\n#endif\nouter\n", "after"},
        {"#ifdef VERTEX\nopen without end", "", "#ifdef VERTEX\nopen without end"},
        {"#ifdef VERTEX\n#ifdef A\nx\n#endif\n", "", "#ifdef VERTEX\n#ifdef A\nx\n#endif\n"},
        {"a\n#ifdef VERTEX\n1\n#endif\nb\n#ifdef VERTEX\n2\n#endif\nc", "\n1\n\n2\n", "a\nb\nc"},
        {"#ifdef VERTEX", "", "#ifdef VERTEX"},
        {"x\n#ifdef VERTEX\ty\n#endif", "\ty\n", "x\n"},
        {"no blocks here", "", "no blocks here"},
        {"#ifdef VERTEX\nA\n#endif#ifdef VERTEX\nB\n#endif\nz", "\nA\n\nB\n", "z"},
        {"#ifdef VERTEX\n#if#endif\nA\n#endif\nz", "\n#if#endif\nA\n", "z"},
    };
    for (const auto& c : cases)
    {
        // The old content shows that the output is replaced, not appended to.
        std::string rest = "junk";
        EXPECT_EQ(c.block, ExtractShaderBlock("VERTEX", c.source, &rest)) << c.source;
        EXPECT_EQ(c.rest, rest) << c.source;
    }
    // Texts from data files: whatever the mix of markers, the blocks and the
    // rest are disjoint pieces of the text.
    const char* const pieces[] = {"#ifdef VERTEX", "#ifdef VERTEX\n", "#if", "#endif", "\n", "x", " ",
                                  "#ifdef VERTEXA"};
    // A fixed seed makes a failing text come up again on the next run.
    uint32_t seed = 12345;
    for (int round = 0; round < 3000; ++round)
    {
        std::string text;
        for (int i = 0; i < 8; ++i)
        {
            seed = seed * 1103515245u + 12345u;
            // Uses the upper bits, because the lowest bits of this kind of generator repeat after
            // a few steps.
            text += pieces[(seed >> 16) % 8];
        }
        std::string rest;
        std::string block = ExtractShaderBlock("VERTEX", text, &rest);
        // A piece that ended up in both the block and the rest could push the sum above the length
        // of the text.
        ASSERT_LE(block.size() + rest.size(), text.size()) << text;
    }
    // The ending [0] marks an array and sets the flag. A plain name passes with 4 as third
    // argument and clears the flag, while an ending with no name before it is refused.
    bool first = false;
    EXPECT_TRUE(IsArrayUniformName("_Lights[0]", 10, 1, &first));
    EXPECT_TRUE(first);
    EXPECT_TRUE(IsArrayUniformName("_Lights", 7, 4, &first));
    EXPECT_FALSE(first);
    EXPECT_FALSE(IsArrayUniformName("[0]", 3, 1, &first));
}

TEST(GfxDeviceGpuProgram, ParametersIndexAndValueLayout)
{
    GpuProgramParameters params;
    GpuProgramParameters::NamesSet names;
    // A built-in program matrix is kept as a location in m_Builtins and takes no room in the value
    // buffer.
    params.AddMatrixParam(0, 0, "glstate_matrix_mvp", 4, 4, -1, &names);
    EXPECT_EQ(0, params.m_ValuesSize);
    EXPECT_TRUE(params.m_ValueParams.empty());
    EXPECT_EQ(0, params.m_Builtins.mat[kShaderInstanceMatMVP].location);
    params.AddVectorParam(3, 0, 4, "_GfxParamColor", -1, &names);
    params.AddVectorParam(4, 0, 1, "_GfxParamFloat", -1, &names);
    params.AddMatrixParam(5, 0, "_GfxParamMatrix", 4, 4, -1, &names);
    params.AddVectorParam(9, 0, 4, "_Time", -1, &names);
    params.AddTextureParam(0, 0, "_GfxParamTex", 2, &names);
    params.AddBufferParam(1, "_GfxParamBuffer", &names);
    // The terms are a vector, a float padded to a vector, a matrix with its 4-byte count, _Time, a
    // texture and a buffer: 140 bytes. The name set below leaves out the 16 bytes of _Time and
    // comes to 124.
    EXPECT_EQ(16 + 16 + 68 + 16 + 16 + 8, params.m_ValuesSize);
    EXPECT_EQ(5u, names.ids.size());  // _Time is a built-in
    EXPECT_EQ(16 + 16 + 68 + 16 + 8, names.byteTotal);
    EXPECT_EQ(1, params.m_Status);

    int color = FastPropertyName::Intern("_GfxParamColor");
    int floatId = FastPropertyName::Intern("_GfxParamFloat");
    int matrix = FastPropertyName::Intern("_GfxParamMatrix");
    int texture = FastPropertyName::Intern("_GfxParamTex");
    Shadrel::PropertySheet sheet;
    const float c[4] = {1, 2, 3, 4};
    sheet.SetVector(color, c);
    sheet.SetFloat(floatId, 0.5f);
    float m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = float(i);
    // The matrix is set only in the global sheet and the texture only in the local one, so the
    // write has to look in both.
    Shadrel::PropertySheet globals;
    globals.SetMatrix(matrix, m);
    sheet.SetTextureByID(texture, 77, 8, 8, 0.125f, 0.125f, 1, 1);

    RecordingGfxDevice device;
    // Slot 68 is _Time. Built-in values come from the current device, so it is installed before
    // the write.
    device.GetBuiltinParamValues().vectors[68] = Vector4f(9, 8, 7, 6);
    SetGfxDevice(&device);
    // The fill byte is not zero, so padding and empty entries that were never written show up in
    // the comparison.
    std::vector<uint8_t> buffer(params.m_ValuesSize, 0xEE);
    bool missing = false;
    uint8_t* end = params.WriteParameterValues(&sheet, &globals, buffer.data(), nullptr, &missing);
    SetGfxDevice(nullptr);
    EXPECT_EQ(buffer.data() + buffer.size(), end);
    // The buffer parameter has no value in either sheet. It is written as eight zero bytes and
    // does not count as missing.
    EXPECT_FALSE(missing);
    EXPECT_EQ(2, params.m_Status);

    // Sorted by id: the ordinary ids in interning order, then _Time's tag.
    std::vector<uint8_t> expected;
    auto put = [&expected](const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        expected.insert(expected.end(), bytes, bytes + size);
    };
    put(c, 16);
    // A single float fills a whole vector, with zeros after it.
    const float f[4] = {0.5f, 0, 0, 0};
    put(f, 16);
    // A matrix is preceded by the number of its floats.
    int32_t sixteen = 16;
    put(&sixteen, 4);
    put(m, 64);
    const float time[4] = {9, 8, 7, 6};
    put(time, 16);
    uint64_t id = 77;
    put(&id, 8);
    float bias = 0;
    put(&bias, 4);
    // The first byte is the texture dimension that was given to AddTextureParam.
    uint8_t binding[4] = {2, 0, 0, 0};
    put(binding, 4);
    uint64_t noBuffer = 0;
    put(&noBuffer, 8);
    EXPECT_EQ(expected, buffer);

    // Recording a display list: the global matrix and the built-in _Time are
    // noted where they went; the sheet's own values are fixed.
    GfxPatchRecorder recorder;
    SetGfxDevice(&device);
    params.WriteParameterValues(&sheet, &globals, buffer.data(), &recorder, &missing);
    // Now both sheets hold the texture. The local one wins and leaves no patch at 220; without a
    // local sheet the global slot is used and noted at 230.
    globals.SetTextureByID(texture, 78, 8, 8, 0.125f, 0.125f, 1, 1);
    const int unset = FastPropertyName::Intern("_GfxParamUnset");
    // The offsets from 200 up lie beyond the 140 bytes of the buffer, so these entries can be told
    // from those of the write above.
    EXPECT_EQ(0.0f, recorder.RecordFloat(&sheet, &globals, unset, 200));
    EXPECT_EQ(3.0f, recorder.RecordVector(&sheet, &globals, color, 210).z);
    EXPECT_NE(nullptr, recorder.RecordTexture(&sheet, &globals, texture, 2, 220));
    EXPECT_NE(nullptr, recorder.RecordTexture(nullptr, &globals, texture, 2, 230));
    // An unset texture shows the dimension's default slot, which is never patched.
    EXPECT_EQ(Shadrel::GetDefaultTexEnv(2), recorder.RecordTexture(&sheet, &globals, unset, 2, 240));
    SetGfxDevice(nullptr);
    using Patches = std::vector<GfxPatchRecorder::Patch>;
    const Patches& matrices = recorder.GetPatches(GfxPatchRecorder::kPatchMatrix);
    ASSERT_EQ(1u, matrices.size());
    EXPECT_EQ(matrix, matrices[0].propertyId);
    // Two vectors of 16 bytes come first, so the matrix entry starts at 32. This is the place of
    // its count; the floats follow at 36.
    EXPECT_EQ(32u, matrices[0].offset);
    // A patch keeps the address of the value, not a copy, so the source must outlive the recorded
    // list.
    EXPECT_EQ(globals.FindMatrix(matrix)->m, matrices[0].source);
    const Patches& vectors = recorder.GetPatches(GfxPatchRecorder::kPatchVector);
    ASSERT_EQ(1u, vectors.size());
    // The matrix entry takes 68 bytes from offset 32, which puts _Time at 100.
    EXPECT_EQ(100u, vectors[0].offset);
    EXPECT_EQ(&device.GetBuiltinParamValues().vectors[68], vectors[0].source);
    const Patches& floats = recorder.GetPatches(GfxPatchRecorder::kPatchFloat);
    ASSERT_EQ(1u, floats.size());  // the unset float: a default, no source
    EXPECT_EQ(200u, floats[0].offset);
    EXPECT_EQ(nullptr, floats[0].source);
    const Patches& textures = recorder.GetPatches(GfxPatchRecorder::kPatchTexture);
    ASSERT_EQ(1u, textures.size());  // only the global slot
    EXPECT_EQ(230u, textures[0].offset);

    // Starts at 5 so that the -1 expected below can only come from the call; the parameter is in
    // no constant buffer.
    int constantBuffer = 5;
    const GpuProgramParameters::ValueParameter* found = params.FindParameter(matrix, &constantBuffer);
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(5, found->index);
    EXPECT_EQ(-1, constantBuffer);
    // Textures are kept apart from the value parameters, and their own lookup also needs the right
    // dimension.
    EXPECT_EQ(nullptr, params.FindParameter(texture, nullptr));
    EXPECT_NE(nullptr, params.FindTextureParameter(texture, 2));
    EXPECT_EQ(nullptr, params.FindTextureParameter(texture, 3));

    GpuProgramParameters noSheet;
    noSheet.AddTextureParam(0, 0, "_GfxParamTex", 2, nullptr);
    std::vector<uint8_t> small(noSheet.m_ValuesSize);
    GfxPatchRecorder missingRecorder;
    // Both sheets may be null. The texture is then reported as missing and noted with a null
    // source.
    noSheet.WriteParameterValues(nullptr, nullptr, small.data(), &missingRecorder, &missing);
    EXPECT_TRUE(missing);
    ASSERT_EQ(1u, missingRecorder.GetPatches(GfxPatchRecorder::kPatchTexture).size());
    EXPECT_EQ(nullptr, missingRecorder.GetPatches(GfxPatchRecorder::kPatchTexture)[0].source);
}
}  // namespace

namespace
{
// A texture named like a built-in one keeps its texel size in the current
// device's built-in values; a replaced device takes that vector along, and
// a destroyed one leaves it in the sheet with its value.
TEST(GfxDeviceBuiltins, SheetsFollowAReplacedDeviceAndForgetADestroyedOne)
{
    int builtin = -1;
    ASSERT_TRUE(FindBuiltinVector("white_TexelSize", &builtin));
    const int32_t white = FastPropertyName::Intern("white");
    RecordingGfxDevice first;
    SetGfxDevice(&first);
    Shadrel::PropertySheet sheet;
    sheet.SetTextureByID(white, 77, 8, 4, 0.125f, 0.25f, 1, 1);
    const Shadrel::TexEnvEntry* entry = sheet.FindTexEnv(white);
    ASSERT_NE(entry, nullptr);
    // The entry holds a pointer into the device's values, not a copy, so it has to be redirected
    // when the device changes.
    ASSERT_EQ(entry->texelSize, first.GetBuiltinParamValues().vectors[builtin].GetPtr());

    RecordingGfxDevice second;
    SetGfxDevice(&second);
    EXPECT_EQ(entry->texelSize, second.GetBuiltinParamValues().vectors[builtin].GetPtr());
    // The value moves along with the pointer: 1/8 and 1/4 for a texture of 8 by 4, then the size
    // itself.
    EXPECT_EQ(second.GetBuiltinParamValues().vectors[builtin], Vector4f(0.125f, 0.25f, 8, 4));

    // With no device to move to, the sheet needs storage of its own; a pointer left behind would
    // dangle once the device is gone.
    SetGfxDevice(nullptr);
    const char* at = reinterpret_cast<const char*>(entry->texelSize);
    const char* device = reinterpret_cast<const char*>(&second.GetBuiltinParamValues());
    // Compares byte addresses against the whole range of the old values, so a pointer to another
    // slot of that device would fail as well.
    EXPECT_FALSE(at >= device && at < device + sizeof(BuiltinShaderValues)) << "still inside the old device";
    EXPECT_EQ(Vector4f(entry->texelSize[0], entry->texelSize[1], entry->texelSize[2], entry->texelSize[3]),
              Vector4f(0.125f, 0.25f, 8, 4));
}
}  // namespace
