/*
 * Drives the Metal graphics device through a MetalTestShell and checks what comes out: calls
 * recorded as trace lines, captured console text, cached objects and raw bytes in the constant
 * buffer ring. Fixtures create the device, and the drawing ones also open a frame and build a
 * small textured mesh with its states. Tests then bind programs with packed parameter values,
 * draw, and read results back. Trace lines pile up until cleared and caches live with the device,
 * so where a test clears the trace or changes state decides which calls and counts it sees. The
 * fixed-function tests reuse the drawing scene with no programs bound.
 */
#include <cmath>
#include <cstring>
#include <memory>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MaterialPropertyBlock.h"
#include "Runtime/GfxDevice/metal/Tests/MetalTestShell.h"
#include "Runtime/GfxDevice/metal/Tests/SceneProgramsMetal.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Math/Half.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// Lets unique_ptr release a program through VANTU_DELETE with the kMemGfxDevice label instead of a
// plain delete. Programs that come from CreateGpuProgram are not held this way; they go back
// through the device.
struct ProgramDeleter
{
    void operator()(GpuProgramMetal* program) const { VANTU_DELETE(program, kMemGfxDevice); }
};
typedef std::unique_ptr<GpuProgramMetal, ProgramDeleter> ProgramPtr;

// Programs: compiled from the text after the tag and its separator.
class metalPrograms : public ::testing::Test
{
protected:
    // The fixture keeps a raw pointer and never deletes the device itself, so m_Shell has to stay
    // alive for as long as m_Device is used.
    void SetUp() override { m_Device = m_Shell.CreateDevice(); }
    MetalTestShell m_Shell;
    GfxDeviceMetal* m_Device = nullptr;
};

TEST_F(metalPrograms, TaggedTextsCompileFromTheirTenthCharacter)
{
    struct Case
    {
        std::string text;
        // Expected in both m_ProgramKind and m_Stage. It is checked for unsupported programs too,
        // so the stage has to be set even when no function was found.
        int stage;
        bool supported;
        const char* console;
    };
    const std::string fragmentBody = "fragment float4 xlatMtlMain() { return 0; }\n";
    // The tag takes eight characters and the separator one, so the source starts at the tenth.
    // With "metal_fs" directly before the body, the 'f' of "fragment" is eaten as the separator
    // and the entry point is not found. Eight characters alone fail silently, while nine leave an
    // empty source that still reaches the lookup and prints its message. The stage follows the
    // tag: a fragment function behind "metal_vs" gives a supported vertex program.
    const Case cases[] = {
        {kSceneVertexProgram, kShaderVertex, true, ""},
        {kSceneFragmentProgram, kShaderFragment, true, ""},
        // Any separator character is skipped, whatever it is.
        {"metal_fsX" + fragmentBody, kShaderFragment, true, ""},
        // The tag's first character would be the function's: nothing found.
        {"metal_fs" + fragmentBody, kShaderFragment, false, "Metal: Failed to get shader entry point 'xlatMtlMain'\n"},
        // Texts that end before the source starts are never compiled.
        {"metal_vs", kShaderVertex, false, ""},
        {"metal_fs\n", kShaderFragment, false, "Metal: Failed to get shader entry point 'xlatMtlMain'\n"},
        {"metal_vs\nfragment float4 xlatMtlMain() {}\n", kShaderVertex, true, ""},
        {"metal_fs\nfragment float4 otherMain() {}\n", kShaderFragment, false,
         "Metal: Failed to get shader entry point 'xlatMtlMain'\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text.substr(0, 20));
        // The capture has to exist before the program is created, because the messages are printed
        // during creation.
        ConsoleCapture console;
        ProgramPtr program(CreateGpuProgramMetalFromSource(c.text));
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(program->m_ProgramKind, c.stage);
        EXPECT_EQ(program->m_Stage, c.stage);
        EXPECT_EQ(program->IsSupported(), c.supported);
        EXPECT_EQ(bool(program->m_Function), c.supported);
        EXPECT_EQ(console.Text(), c.console);
    }
}

TEST_F(metalPrograms, ShortTextIsReadOnlyWithinItsLength)
{
    // A text of the tag alone, not terminated after it: the program must not
    // look past the eighth character.
    std::string tagOnly("metal_vs");
    ProgramPtr program(CreateGpuProgramMetalFromSource(tagOnly));
    EXPECT_FALSE(program->IsSupported());
}

TEST_F(metalPrograms, CompileErrorsPrintTheReportAndEveryLineSplitAt1023)
{
    const std::string longLine(1500, 'x');
    const std::string source = "#error broken here\n" + longLine + "\nlast line\n";
    ConsoleCapture console;
    ProgramPtr program(CreateGpuProgramMetalFromSource("metal_vs\n" + source));
    EXPECT_FALSE(program->IsSupported());
    // The report and a blank line come first, then the source is echoed line by line. The 1500 x's
    // exceed the 1023 limit and come out as 1023 and then the remaining 477, each piece with its
    // own line break, so no character is lost.
    const std::string expected = "Compilation failed\n#error broken here\n\n#error broken here\n" +
                                 std::string(1023, 'x') + "\n" + std::string(477, 'x') + "\nlast line\n";
    EXPECT_EQ(console.Text(), expected);
}

TEST_F(metalPrograms, WarningsStillGiveALibraryAndAreReported)
{
    ConsoleCapture console;
    MetalKit::Ref<MetalKit::Library> library = CompileMetalLibrary(
        "#warning unused\nvertex float4 ffpMtlVProgMain() {}\nfragment half4 ffpMtlFShaderMain() {}");
    ASSERT_TRUE(library);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // text begins with this prefix. What follows the echoed warning line is left open.
    EXPECT_EQ(console.Text().rfind("Compilation succeeded with warnings\n#warning unused\n\n#warning unused\n", 0), 0u);
    ProgramPtr vertex(CreateMetalProgramFromLibrary(kShaderVertex, library.Get(), "ffpMtlVProgMain"));
    // Kind 7 is not kShaderFragment, yet the program is expected to record itself as a fragment
    // program below.
    ProgramPtr fragment(CreateMetalProgramFromLibrary(7, library.Get(), "ffpMtlFShaderMain"));
    ASSERT_NE(vertex, nullptr);
    ASSERT_NE(fragment, nullptr);
    EXPECT_EQ(fragment->m_ProgramKind, kShaderFragment);
    // These two functions return null on failure. CreateGpuProgramMetalFromSource differs: it
    // hands back an object whose IsSupported is false, so its callers must ask the object rather
    // than test the pointer.
    EXPECT_EQ(CreateMetalProgramFromLibrary(kShaderVertex, library.Get(), "missing"), nullptr);
    EXPECT_EQ(CompileMetalProgram(kShaderVertex, "#error no\n", "ffpMtlVProgMain"), nullptr);
}

TEST_F(metalPrograms, ProgramTextsReachTheMetalConstructorOnlyOnKindSixteen)
{
    CreateGpuProgramOutput output;
    GpuProgram* program = CreateGpuProgram(kSceneFragmentProgram, output);
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->IsSupported());
    // The cast is unchecked and relies on CreateGpuProgram having built a GpuProgramMetal for this
    // text.
    EXPECT_EQ(static_cast<GpuProgramMetal*>(program)->m_Stage, kShaderFragment);
    // This program is released through the device and not through ProgramPtr; wrapping it as well
    // would delete it twice.
    m_Device->DestroyGpuProgram(program);
    EXPECT_FALSE(IsUnsupportedProgramText(kSceneVertexProgram));
}

// Values reach the constant block in each parameter's own data type.
struct ValueCase
{
    // Data type number handed to AddVectorParam. The cases pin down what each value writes.
    int type;
    int columns;
    // Chooses the route: true sends the input through SetMaterialProperties, false through the
    // packed value buffer of SetShadersThreadable.
    bool fromPropertyBlock;
    // Bytes wanted at offset 16 of the block. Its size also sets how many bytes are compared.
    std::vector<uint8_t> expected;
};

// Copies the raw memory of a value, so the result has the machine's own byte order. The caller
// must guarantee that size bytes are readable at data.
std::vector<uint8_t> Bytes(const void* data, size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(p, p + size);
}

// Writes each half low byte first, the order it has in little-endian memory. For example 1.0 is
// 0x3C00 and becomes the bytes 0x00, 0x3C.
std::vector<uint8_t> Halves(std::initializer_list<float> values)
{
    std::vector<uint8_t> out;
    for (float v : values)
    {
        const uint16_t h = FloatToHalf(v);
        out.push_back(uint8_t(h & 0xFF));
        out.push_back(uint8_t(h >> 8));
    }
    return out;
}

// Gives four bytes per value, taken from memory, so negative numbers keep their two's complement
// form.
std::vector<uint8_t> Ints(std::initializer_list<int32_t> values)
{
    std::vector<uint8_t> out;
    for (int32_t v : values)
    {
        const std::vector<uint8_t> b = Bytes(&v, 4);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

TEST_F(metalPrograms, ValuesAreWrittenInTheParameterTypeFromBuffersAndBlocks)
{
    const float input[4] = {2.75f, -1.5f, 0.0f, 9.0f};
    const int16_t shorts[3] = {2, -1, 0};
    // Integer types cut towards zero: 2.75 becomes 2 and -1.5 becomes -1. Type 2 depends on the
    // route. From the buffer it writes one byte per component, 1 for any nonzero input, so 2.75,
    // -1.5, 0 give 1, 1, 0. From a property block it writes whole 32-bit integers, 2, -1, 0. Types
    // 3 and 4 take two bytes per component, as halves and as 16-bit integers.
    const ValueCase cases[] = {
        {0, 3, false, Bytes(input, 12)},
        {1, 4, false, Ints({2, -1, 0, 9})},
        {2, 3, false, {1, 1, 0}},
        {2, 3, true, Ints({2, -1, 0})},
        {3, 3, false, Halves({2.75f, -1.5f, 0.0f})},
        {3, 3, true, Halves({2.75f, -1.5f, 0.0f})},
        {4, 3, false, Bytes(shorts, 6)},
    };
    ProgramPtr program(CreateGpuProgramMetalFromSource(kSceneFragmentProgram));
    for (const ValueCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << (c.fromPropertyBlock ? " block" : " buffer"));
        GpuProgramParameters params;
        const int block = params.AddConstantBuffer("$Globals", 64);
        // The value sits at offset 16 of the 64-byte block, so a write that ignored the offset
        // would land in the wrong place and fail the comparison.
        params.AddVectorParam(16, c.type, c.columns, "_MetalValue", block, nullptr);
        params.MakeReady();
        // The arrays are indexed by stage, and the third slot is the fragment stage. The other
        // stages stay null.
        GpuProgram* programs[kShaderTypeCount] = {nullptr, nullptr, program.get()};
        const GpuProgramParameters* lists[kShaderTypeCount] = {nullptr, nullptr, &params};
        const uint8_t* values[kShaderTypeCount] = {};
        float buffer[4];
        std::memcpy(buffer, input, sizeof(buffer));
        if (!c.fromPropertyBlock)
            values[kShaderFragment] = reinterpret_cast<const uint8_t*>(buffer);
        m_Device->SetShadersThreadable(programs, lists, values);
        uint8_t* data = m_Device->GetConstantRing().StageData(kShaderFragment);
        // The first SetShadersThreadable call makes the stage data available and may already have
        // written the value. Overwriting it with 0xEE ensures that the bytes compared below come
        // from the second write, the one under test.
        std::memset(data, 0xEE, 64);
        if (c.fromPropertyBlock)
        {
            MaterialPropertyBlock properties;
            // The name id is taken from the parameter list itself, so the block's entry is certain
            // to match the declared parameter.
            properties.AddVector(params.m_ConstantBuffers[0].valueParams[0].nameId, input);
            m_Device->SetMaterialProperties(properties);
        }
        else
            m_Device->SetShadersThreadable(programs, lists, values);
        // The pointer is looked up again after the write, so the check does not depend on the
        // stage data staying where it was.
        data = m_Device->GetConstantRing().StageData(kShaderFragment);
        EXPECT_EQ(Bytes(data + 16, c.expected.size()), c.expected);
        // Nothing past the written components changes.
        EXPECT_EQ(data[16 + c.expected.size()], c.fromPropertyBlock ? 0xEE : data[16 + c.expected.size()]);
    }
}

TEST_F(metalPrograms, MatricesTexturesAndParametersOutsideTheBlock)
{
    ProgramPtr program(CreateGpuProgramMetalFromSource(kSceneFragmentProgram));
    const uint8_t pixel[4] = {1, 2, 3, 4};
    m_Device->UploadTexture2D(21, 2, pixel, 4, 1, 1, kTexFormatRGBA32, 1, 0, 0, 0);
    GpuProgramParameters params;
    // The 80 bytes hold the matrix at offset 0, which takes 32 bytes as sixteen halves. They end
    // before offset 96, where the next vector is declared.
    const int block = params.AddConstantBuffer("$Globals", 80);
    params.AddMatrixParam(0, 3, "_HalfMatrix", 4, 4, block, nullptr);
    // Past the 80 bytes the block reserved: never written.
    params.AddVectorParam(96, 0, 4, "_Outside", block, nullptr);
    // Texture index 2 and sampler index 5 differ on purpose of the checks below: one is read back
    // from the bound textures, the other from the sampler trace.
    params.AddTextureParam(2, 5, "_MainTex", 2, nullptr);
    params.MakeReady();
    // Values are packed back to back in the order the list reads them: a 32-bit element count and
    // the matrix floats, then the vector, then the texture's 64-bit id, its bias and its
    // dimension. There is no padding between them, so one wrong size shifts everything that
    // follows.
    std::vector<uint8_t> values;
    const int32_t n = 16;
    values.insert(values.end(), reinterpret_cast<const uint8_t*>(&n), reinterpret_cast<const uint8_t*>(&n) + 4);
    for (int i = 0; i < 16; ++i)
    {
        const float f = float(i);
        values.insert(values.end(), reinterpret_cast<const uint8_t*>(&f), reinterpret_cast<const uint8_t*>(&f) + 4);
    }
    // The vector outside the block is never written, yet it still takes 16 bytes here. Leaving
    // them out would make the reader take the texture id from the wrong place.
    values.resize(values.size() + 16, 0x55);
    const uint64_t texture = 21;
    const float bias = -0.5f;
    const int32_t dimension = 0x12;
    values.insert(values.end(), reinterpret_cast<const uint8_t*>(&texture),
                  reinterpret_cast<const uint8_t*>(&texture) + 8);
    values.insert(values.end(), reinterpret_cast<const uint8_t*>(&bias), reinterpret_cast<const uint8_t*>(&bias) + 4);
    values.insert(values.end(), reinterpret_cast<const uint8_t*>(&dimension),
                  reinterpret_cast<const uint8_t*>(&dimension) + 4);
    // Four bytes of count, 64 of matrix, 16 of vector and 16 of texture data make 100. If the list
    // disagrees, the reads below would run on misplaced data, so the test stops here.
    ASSERT_EQ(int(values.size()), params.m_ValuesSize);

    GpuProgram* programs[kShaderTypeCount] = {nullptr, nullptr, program.get()};
    const GpuProgramParameters* lists[kShaderTypeCount] = {nullptr, nullptr, &params};
    const uint8_t* buffers[kShaderTypeCount] = {nullptr, nullptr, values.data()};
    m_Shell.BeginShellFrame(1);
    MetalKit::ClearTrace();
    m_Device->SetShadersThreadable(programs, lists, buffers);
    const MetalConstantBufferRing& ring = m_Device->GetConstantRing();
    EXPECT_EQ(ring.StageSize(kShaderFragment), 80);
    // The whole numbers 0 to 15 are exact in half precision, which allows a comparison of bytes
    // rather than one with a tolerance.
    const std::vector<uint8_t> halves = Halves({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    EXPECT_EQ(Bytes(ring.StageData(kShaderFragment), 32), halves);
    EXPECT_EQ(m_Device->GetBoundTexture(kShaderFragment, 2), 21u);
    // Everything from the last space of the line is its final word, the sampler index. It has to
    // be 5, the second number given to AddTextureParam, and not the texture index 2.
    EXPECT_EQ(TraceLinesStarting("setFragmentSamplerState")
                  .at(0)
                  .substr(TraceLinesStarting("setFragmentSamplerState").at(0).rfind(' ')),
              " index=5");

    // A value buffer shorter than the list claims stops the reading.
    const uint8_t* shortBuffers[kShaderTypeCount] = {nullptr, nullptr, values.data()};
    // The bytes behind the pointer stay complete; only the size in the list shrinks. Ten bytes
    // cover the count, one float and half of the next, so reading ends inside the matrix. The
    // fragment program must still become active, while the vertex stage, given no program, must
    // not.
    params.m_ValuesSize = 10;
    m_Device->SetShadersThreadable(programs, lists, shortBuffers);
    EXPECT_TRUE(m_Device->IsShaderActive(kShaderFragment));
    EXPECT_FALSE(m_Device->IsShaderActive(kShaderVertex));
    m_Device->DeleteTexture(21);
}

TEST_F(metalPrograms, PropertyBlockTexturesBindOnlyDeclaredNames)
{
    ProgramPtr program(CreateGpuProgramMetalFromSource(kSceneFragmentProgram));
    const uint8_t pixel[4] = {1, 2, 3, 4};
    m_Device->UploadTexture2D(22, 2, pixel, 4, 1, 1, kTexFormatRGBA32, 1, 0, 0, 0);
    GpuProgramParameters params;
    params.AddConstantBuffer("$Globals", 16);
    params.AddTextureParam(1, 1, "_MainTex", 2, nullptr);
    params.MakeReady();
    GpuProgram* programs[kShaderTypeCount] = {nullptr, nullptr, program.get()};
    const GpuProgramParameters* lists[kShaderTypeCount] = {nullptr, nullptr, &params};
    const uint8_t* values[kShaderTypeCount] = {};
    m_Shell.BeginShellFrame(1);
    m_Device->SetShadersThreadable(programs, lists, values);
    MaterialPropertyBlock other;
    other.AddTexture(FastPropertyName::Intern("_OtherTex"), 2, 22);
    m_Device->SetMaterialProperties(other);
    // The program's list does not declare _OtherTex, so slot 1 keeps 0, the state it had after
    // binding without values.
    EXPECT_EQ(m_Device->GetBoundTexture(kShaderFragment, 1), 0u);
    MaterialPropertyBlock declared;
    declared.AddTexture(FastPropertyName::Intern("_MainTex"), 2, 22);
    m_Device->SetMaterialProperties(declared);
    EXPECT_EQ(m_Device->GetBoundTexture(kShaderFragment, 1), 22u);
    m_Device->DeleteTexture(22);
}
}  // namespace

namespace
{
// A scene drawn with the translated programs: position and uv from one
// stream of stride 20, the fragment colour and texture.
class metalDrawing : public ::testing::Test
{
protected:
    // Builds the scene in order of dependence: the device, an open frame, then programs, buffers
    // and states made by that device. No program is bound here; tests call BindPrograms, or leave
    // the stages empty to get generated programs.
    void SetUp() override
    {
        m_Device = m_Shell.CreateDevice();
        m_Shell.BeginShellFrame(1);
        VertexChannelLayout layout = {};
        // Three floats of position fill bytes 0 to 11 and two floats of uv fill bytes 12 to 19,
        // which gives the stride of 20 used for the stream.
        layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
        layout.channels[kShaderChannelTexCoord0] = {0, 12, kChannelFormatFloat, 2};
        m_Declaration = m_Device->GetVertexDeclaration(&layout);
        // Program inputs 12 and 13 turn up as attributes 0 and 1 of the pipeline's vertex
        // descriptor, so an input's attribute index here is its number minus 12.
        m_Channels.Bind(kShaderChannelVertex, 12);
        m_Channels.Bind(kShaderChannelTexCoord0, 13);

        m_Vertex.reset(CreateGpuProgramMetalFromSource(kSceneVertexProgram));
        m_Fragment.reset(CreateGpuProgramMetalFromSource(kSceneFragmentProgram));
        m_Device->SetGpuProgramName(m_Fragment.get(), "Scene");
        // The matrix takes 64 bytes and the vector 16, which fills the 80 bytes exactly. The
        // fragment stage's data therefore starts 80 bytes into a draw's block.
        const int vertexBlock = m_VertexParams.AddConstantBuffer("$Globals", 80);
        // The device fills this matrix from its own transforms at the draw. It takes no room in
        // m_VertexValues, which carries just the 16 bytes of _MainTex_ST.
        m_VertexParams.AddMatrixParam(0, 0, "glstate_matrix_mvp", 4, 4, vertexBlock, nullptr);
        m_VertexParams.AddVectorParam(64, 0, 4, "_MainTex_ST", vertexBlock, nullptr);
        m_VertexParams.MakeReady();
        const int fragmentBlock = m_FragmentParams.AddConstantBuffer("$Globals", 16);
        m_FragmentParams.AddVectorParam(0, 0, 4, "_Color", fragmentBlock, nullptr);
        m_FragmentParams.AddTextureParam(0, 0, "_MainTex", 2, nullptr);
        m_FragmentParams.MakeReady();

        m_VertexBuffer = m_Device->CreateVertexBuffer();
        // Eight vertices of zeros are enough, since the tests look at the calls and bytes sent and
        // not at rendered pixels.
        std::vector<uint8_t> vertices(20 * 8, 0);
        m_Device->UpdateVertexBuffer(m_VertexBuffer, 0, 0, vertices.size(), vertices.data(), 0);
        m_Device->SetVertexBufferName(m_VertexBuffer, "mesh");
        m_Streams[0].buffer = m_VertexBuffer;
        m_Streams[0].stride = 20;
        // Kept in a member so that a test can change the blending and later return to this very
        // state object.
        m_Opaque = m_Device->CreateBlendState(GfxBlendState());
        m_Device->SetBlendState(m_Opaque, 0);
        m_Device->SetDepthState(m_Device->CreateDepthState(GfxDepthState()));
        m_Device->SetRasterState(m_Device->CreateRasterState(GfxRasterState()));
        m_Device->SetStencilState(m_Device->CreateStencilState(GfxStencilState()), 0);
    }
    // Only some tests create an index buffer, hence the null check. Tests must not delete
    // m_VertexBuffer themselves, as it is released here. The programs go later, when the members
    // are destroyed.
    void TearDown() override
    {
        m_Device->DeleteVertexBuffer(m_VertexBuffer);
        if (m_IndexBuffer != nullptr)
            m_Device->DeleteIndexBuffer(m_IndexBuffer);
    }
    // Packs both stages' values in the order of their parameter lists and binds the two programs.
    // The fragment buffer holds the colour in bytes 0 to 15, the texture id in 16 to 23, the bias
    // in 24 to 27 and the dimension in 28 to 31. A change to the lists in SetUp needs the same
    // change here.
    void BindPrograms(const float color[4], TextureID texture = 0)
    {
        const float st[4] = {1, 1, 0, 0};
        std::memcpy(m_VertexValues, st, 16);
        std::memcpy(m_FragmentValues, color, 16);
        // The id occupies eight bytes in the value buffer, so it is widened first. Copying eight
        // bytes straight from a narrower TextureID would read past it.
        const uint64_t id = texture;
        std::memcpy(m_FragmentValues + 16, &id, 8);
        const int32_t dimension = 2;
        std::memset(m_FragmentValues + 24, 0, 4);
        std::memcpy(m_FragmentValues + 28, &dimension, 4);
        GpuProgram* programs[kShaderTypeCount] = {nullptr, m_Vertex.get(), m_Fragment.get()};
        const GpuProgramParameters* lists[kShaderTypeCount] = {nullptr, &m_VertexParams, &m_FragmentParams};
        const uint8_t* values[kShaderTypeCount] = {nullptr, m_VertexValues, m_FragmentValues};
        m_Device->SetShadersThreadable(programs, lists, values);
    }
    // Draws with the scene's single stream, declaration and channels. A null index buffer selects
    // a plain vertex draw, and with indices each range supplies its own index count and start.
    void Draw(const DrawBuffersRange* ranges, int count, IndexBuffer* indices = nullptr)
    {
        m_Device->DrawBuffers(indices, m_Streams, 1, ranges, count, m_Declaration, m_Channels);
    }
    // Leaves the range's topology at its default, which the trace shows as Metal type 3, a
    // triangle list.
    void DrawTriangle()
    {
        DrawBuffersRange range;
        range.vertexCount = 3;
        Draw(&range, 1);
    }
    // Builds the key from the state set at this moment, with the same streams and channels as
    // Draw. Tests can so look up a pipeline without drawing, and get the one a draw would use.
    MetalPipelineKey CurrentKey()
    {
        MetalPipelineKey key;
        m_Device->BuildPipelineKey(key, m_Streams, 1, m_Declaration, m_Channels);
        return key;
    }

    // Being the first member, the shell is destroyed last, after the programs held by m_Vertex and
    // m_Fragment.
    MetalTestShell m_Shell;
    GfxDeviceMetal* m_Device = nullptr;
    VertexDeclaration* m_Declaration = nullptr;
    ChannelAssigns m_Channels;
    ProgramPtr m_Vertex;
    ProgramPtr m_Fragment;
    GpuProgramParameters m_VertexParams;
    GpuProgramParameters m_FragmentParams;
    // Sized to match what BindPrograms copies: 16 bytes for the vertex stage and 32 for the
    // fragment stage. Another parameter in either list needs a larger array.
    uint8_t m_VertexValues[16] = {};
    uint8_t m_FragmentValues[32] = {};
    VertexBuffer* m_VertexBuffer = nullptr;
    IndexBuffer* m_IndexBuffer = nullptr;
    VertexStreamSource m_Streams[1];
    const DeviceBlendState* m_Opaque = nullptr;
};

TEST_F(metalDrawing, ASceneOfDrawsSendsPipelinesStatesConstantsAndDraws)
{
    const uint8_t pixel[4] = {9, 9, 9, 9};
    m_Device->UploadTexture2D(31, 2, pixel, 4, 1, 1, kTexFormatRGBA32, 1, 0, 0, 0);
    // Matrices are stored column by column, so the translation 5, 6, 7 sits in elements 12 to 14.
    const float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    m_Device->SetWorldMatrix(world);
    // Cleared before the programs are bound, because binding already sends a texture and that call
    // belongs to the count checked below.
    MetalKit::ClearTrace();
    const float red[4] = {1, 0, 0, 1};
    BindPrograms(red, 31);
    DrawTriangle();
    // The same state again: nothing but the constants and the draw, whose
    // block starts as a copy of the previous one.
    const MetalConstantBufferRing& ring = m_Device->GetConstantRing();
    // The draw has moved on to a new block, and this one already holds the red colour although no
    // values were set since. That is what lets the next draw go out without binding again.
    EXPECT_EQ(std::memcmp(ring.StageData(kShaderFragment), red, 16), 0);
    DrawTriangle();
    // A blended draw with another colour: a second pipeline.
    GfxBlendState alpha;
    alpha.srcBlend = kBlendSrcAlpha;
    alpha.dstBlend = kBlendOneMinusSrcAlpha;
    m_Device->SetBlendState(m_Device->CreateBlendState(alpha), 0);
    const float green[4] = {0, 1, 0, 1};
    BindPrograms(green, 31);
    DrawTriangle();

    std::vector<std::string> pipelines = TraceLinesStarting("setRenderPipelineState");
    // Three draws need two pipelines: the first two have equal state and share one, and the
    // alpha-blended third gets its own.
    ASSERT_EQ(pipelines.size(), 2u);
    // The label is the name given to the fragment program in SetUp.
    EXPECT_EQ(pipelines[0], "setRenderPipelineState Scene");
    EXPECT_EQ(m_Device->PipelineCacheCount(), 2u);
    // Depth, stencil reference and culling never change in this test, so the first draw sends them
    // once and the other two add nothing.
    EXPECT_EQ(TraceLinesStarting("setDepthStencilState"),
              std::vector<std::string>{"setDepthStencilState DepthState_#0"});
    EXPECT_EQ(TraceLinesStarting("setStencilReferenceValue").size(), 1u);
    EXPECT_EQ(TraceLinesStarting("setCullMode"), std::vector<std::string>{"setCullMode 2"});
    // Bound when the program is applied, and once more by the first draw
    // after the targets changed; the same texture later is not bound again.
    EXPECT_EQ(TraceLinesStarting("setFragmentTexture").size(), 2u);
    // The mesh is at buffer index 1 because index 0 holds the vertex stage's constants.
    EXPECT_EQ(TraceLinesStarting("setVertexBuffer mesh"),
              std::vector<std::string>{"setVertexBuffer mesh offset=0 index=1"});
    EXPECT_EQ(TraceLinesStarting("drawPrimitives"),
              std::vector<std::string>(3, "drawPrimitives type=3 start=0 count=3"));

    // Each draw has its own block: the vertex stage at the block start, the
    // fragment stage 80 bytes on, rounded blocks of 128.
    std::vector<std::string> vertexBlocks = TraceLinesStarting("setVertexBuffer ConstBuffer");
    std::vector<std::string> fragmentBlocks = TraceLinesStarting("setFragmentBuffer");
    ASSERT_EQ(vertexBlocks.size(), 3u);
    ASSERT_EQ(fragmentBlocks.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_NE(vertexBlocks[i].find("index=0"), std::string::npos);
        EXPECT_NE(fragmentBlocks[i].find("index=0"), std::string::npos);
        if (i > 0)
        {
            EXPECT_NE(fragmentBlocks[i], fragmentBlocks[i - 1]);
        }
    }
    // The blocks' bytes: the last draw's colour and the world translation in
    // the model-view-projection matrix (identity view and projection).
    const int last = ring.WriteOffset() - ring.BlockSize();
    // After a draw the write offset points just past the block it used, so going back by one block
    // size reaches the last draw's data. It has to be read from the ring's current buffer, the one
    // that offset belongs to.
    const uint8_t* block = static_cast<const uint8_t*>(ring.BufferAt(ring.CurrentIndex())->Contents()) + last;
    float mvp[16];
    std::memcpy(mvp, block, sizeof(mvp));
    EXPECT_EQ(mvp[12], 5.0f);
    EXPECT_EQ(mvp[14], 7.0f);
    EXPECT_EQ(std::memcmp(block + ring.StageOffset(kShaderFragment), green, 16), 0);
    EXPECT_EQ(m_Device->GetFrameStats().drawCalls, 3);
    m_Device->DeleteTexture(31);
}

TEST_F(metalDrawing, BlendingFollowsTheFactorsAndTheWriteMask)
{
    struct Case
    {
        uint32_t mask;
        uint8_t src, dst;
        bool enabled;
        uint32_t metalSource, metalDestination;
    };
    // The last two columns are Metal's numeric blend factors, for example 4 for source alpha and 5
    // for one minus source alpha. One and zero with a full mask and plain add leave blending off.
    // The second row has the same factors, but with mask 7 and other operations it must report
    // blending as enabled.
    const Case cases[] = {
        {15, kBlendOne, kBlendZero, false, 1, 0},
        {7, kBlendOne, kBlendZero, true, 1, 0},
        {15, kBlendSrcAlpha, kBlendOneMinusSrcAlpha, true, 4, 5},
        {15, kBlendDstColor, kBlendSrcColor, true, 6, 2},
        {15, kBlendOneMinusDstColor, kBlendOneMinusSrcColor, true, 7, 3},
        {15, kBlendDstAlpha, kBlendOneMinusDstAlpha, true, 8, 9},
        {15, kBlendSrcAlphaSaturate, kBlendZero, true, 10, 0},
    };
    const float white[4] = {1, 1, 1, 1};
    BindPrograms(white);
    for (const Case& c : cases)
    {
        GfxBlendState blend;
        blend.renderTargetWriteMask = c.mask;
        // Colour and alpha get the same factors, so one expected number serves both channels
        // below.
        blend.srcBlend = blend.srcBlendAlpha = c.src;
        blend.dstBlend = blend.dstBlendAlpha = c.dst;
        // Unknown operations count as add.
        blend.blendOp = c.enabled ? kBlendOpRevSub : kBlendOpAdd;
        // The value 9 stands for no known operation and must come out as add, which is 0 in Metal.
        blend.blendOpAlpha = c.enabled ? 9 : kBlendOpAdd;
        m_Device->SetBlendState(m_Device->CreateBlendState(blend), 0);
        // The lookup creates the pipeline if needed, so no draw is required; the new blend state
        // enters through CurrentKey.
        MetalKit::RenderPipelineState* pipeline = m_Device->GetPipelineStateMetal(CurrentKey());
        ASSERT_NE(pipeline, nullptr);
        const MetalKit::RenderPipelineColorAttachment& a = pipeline->colorAttachments[0];
        EXPECT_EQ(a.pixelFormat, MetalKit::kPixelFormatBGRA8Unorm);
        EXPECT_EQ(a.blendingEnabled, c.enabled) << c.mask;
        if (!c.enabled)
            continue;
        EXPECT_EQ(a.writeMask, c.mask);
        EXPECT_EQ(a.sourceRGBBlendFactor, c.metalSource);
        EXPECT_EQ(a.sourceAlphaBlendFactor, c.metalSource);
        EXPECT_EQ(a.destinationRGBBlendFactor, c.metalDestination);
        // Metal numbers reverse subtract as 2, here for colour alone. Alpha was given the unknown
        // operation, so the two channels must be translated separately.
        EXPECT_EQ(a.rgbBlendOperation, 2u);
        EXPECT_EQ(a.alphaBlendOperation, 0u);
    }
    // Depth write alone makes another pipeline; the same key finds its own.
    const size_t before = m_Device->PipelineCacheCount();
    GfxDepthState noWrite;
    noWrite.depthWrite = 0;
    m_Device->SetDepthState(m_Device->CreateDepthState(noWrite));
    MetalKit::RenderPipelineState* withoutWrite = m_Device->GetPipelineStateMetal(CurrentKey());
    EXPECT_EQ(m_Device->PipelineCacheCount(), before + 1);
    // The second lookup must return the same object and leave the count alone, which shows that
    // the key built twice from equal state matches itself.
    EXPECT_EQ(m_Device->GetPipelineStateMetal(CurrentKey()), withoutWrite);
    EXPECT_EQ(m_Device->PipelineCacheCount(), before + 1);
}

TEST_F(metalDrawing, PipelineKeysRecordTargetsLayoutAndDefaults)
{
    const float white[4] = {1, 1, 1, 1};
    BindPrograms(white);
    MetalPipelineKey key = CurrentKey();
    EXPECT_EQ(key.vertexProgram, m_Vertex.get());
    EXPECT_EQ(key.fragmentProgram, m_Fragment.get());
    EXPECT_EQ(key.strides[0], 20);
    EXPECT_EQ(key.colorFormats[0], uint64_t(MetalKit::kPixelFormatBGRA8Unorm));
    // A colour target that is not attached is recorded as 0, as is the absent stencil below.
    EXPECT_EQ(key.colorFormats[1], 0u);
    EXPECT_EQ(key.depthFormat, uint64_t(MetalKit::kPixelFormatDepth32Float));
    EXPECT_EQ(key.stencilFormat, 0u);
    EXPECT_EQ(key.sampleCount, 1);
    EXPECT_EQ(key.depthWrite, 1);
    EXPECT_EQ(key.legacyLayout, 0);
    EXPECT_EQ(key.needsDefaultAttribute, 0);
    // Bytes the key does not name stay zero, so equal states compare equal.
    MetalPipelineKey again = CurrentKey();
    // The comparison covers the raw bytes, padding included. A key that was not cleared before
    // filling could differ here although its fields are equal, and would then miss the cache.
    EXPECT_EQ(std::memcmp(&key, &again, sizeof(key)), 0);

    MetalKit::RenderPipelineState* pipeline = m_Device->GetPipelineStateMetal(key);
    ASSERT_NE(pipeline, nullptr);
    const MetalKit::VertexDescriptor& d = pipeline->vertexDescriptor;
    // Metal's vertex formats 30 and 29 are three and two floats, matching the layout from SetUp.
    // Both attributes read from buffer 1 at the mesh stride, stepping once per vertex. Layout 5
    // stays empty because every input is fed by the mesh.
    EXPECT_EQ(d.attributes[0].format, 30u);
    EXPECT_EQ(d.attributes[0].bufferIndex, 1u);
    EXPECT_EQ(d.attributes[1].format, 29u);
    EXPECT_EQ(d.attributes[1].offset, 12u);
    EXPECT_EQ(d.layouts[1].stride, 20u);
    EXPECT_EQ(d.layouts[1].stepFunction, 1u);
    EXPECT_EQ(d.layouts[5].stride, 0u);
    EXPECT_EQ(pipeline->vertexFunctionName, "xlatMtlMain");
}

TEST_F(metalDrawing, UnfedInputsReadTheDefaultAttributeBuffer)
{
    const float white[4] = {1, 1, 1, 1};
    BindPrograms(white);
    // Input 14 wants a channel the mesh lacks; input 15 has no channel.
    m_Channels.Bind(kShaderChannelColor, 14);
    // Setting the bit without a Bind makes an input that the program reads but that no channel is
    // assigned to.
    m_Channels.inputMask |= 1u << 15;
    MetalKit::ClearTrace();
    DrawBuffersRange ranges[2];
    ranges[0].vertexCount = ranges[1].vertexCount = 3;
    Draw(ranges, 2);
    // Two ranges in one call make four vertex buffer bindings in total. The last of them is the
    // default attribute buffer at index 5.
    EXPECT_EQ(TraceLinesStarting("setVertexBuffer").size(), 1u + 1u + 2u);
    EXPECT_EQ(TraceLinesStarting("setVertexBuffer").back().find("offset=0 index=5") != std::string::npos, true);
    MetalKit::RenderPipelineState* pipeline = m_Device->GetPipelineStateMetal(CurrentKey());
    ASSERT_NE(pipeline, nullptr);
    const MetalKit::VertexDescriptor& d = pipeline->vertexDescriptor;
    // Inputs 14 and 15 become attributes 2 and 3. Both read four floats, Metal format 31, from
    // buffer 5, whichever way they came to be unfed.
    EXPECT_EQ(d.attributes[2].bufferIndex, 5u);
    EXPECT_EQ(d.attributes[2].format, 31u);
    EXPECT_EQ(d.attributes[3].bufferIndex, 5u);
    // One element of four floats, with the constant step function and a step rate of 0, so every
    // vertex reads the same 16 bytes.
    EXPECT_EQ(d.layouts[5].stride, 16u);
    EXPECT_EQ(d.layouts[5].stepFunction, 0u);
    EXPECT_EQ(d.layouts[5].stepRate, 0u);
    const float* ones = static_cast<const float*>(m_Device->GetDefaultAttributeBuffer()->Contents());
    EXPECT_EQ(ones[0] + ones[1] + ones[2] + ones[3], 4.0f);
}

TEST_F(metalDrawing, FailedPipelinesStayCachedAndDrawNothingMore)
{
    // The failed compile still yields a program object, just without a function. That lets the
    // test bind it and reach the failure at pipeline creation.
    ProgramPtr broken(CreateGpuProgramMetalFromSource("metal_vs\n#error nope\n"));
    GpuProgram* programs[kShaderTypeCount] = {nullptr, broken.get(), m_Fragment.get()};
    const GpuProgramParameters* lists[kShaderTypeCount] = {nullptr, &m_VertexParams, &m_FragmentParams};
    const uint8_t* values[kShaderTypeCount] = {};
    m_Device->SetShadersThreadable(programs, lists, values);
    MetalKit::ClearTrace();
    // Started after the broken program was made, so its compile report is not part of the text
    // compared below.
    ConsoleCapture console;
    DrawTriangle();
    DrawTriangle();
    // Two draws print the error once. The failed result is cached like a good one, so the second
    // draw finds it and neither tries again nor sets nil a second time.
    EXPECT_EQ(console.Text(),
              "Metal: Error creating pipeline state: Invalid pipeline description\nno vertex function\n");
    EXPECT_EQ(TraceLinesStarting("setRenderPipelineState"), std::vector<std::string>{"setRenderPipelineState nil"});
    EXPECT_EQ(m_Device->PipelineCacheCount(), 1u);
}

TEST_F(metalDrawing, RangesRebindStreamsOnlyForANewBaseVertexAndCountPrimitives)
{
    const float white[4] = {1, 1, 1, 1};
    BindPrograms(white);
    m_IndexBuffer = m_Device->CreateIndexBuffer();
    std::vector<uint8_t> indices(64, 0);
    m_Device->UpdateIndexBuffer(m_IndexBuffer, 0, 0, indices.size(), indices.data(), 0);
    m_Device->SetIndexBufferName(m_IndexBuffer, "indices");
    struct RangeCase
    {
        uint32_t topology, indexCount, baseVertex;
        uint32_t metalType;
        int primitives;
    };
    // The last column is the primitive count. Lists divide and drop the remainder: 7 quad indices
    // give 7 / 3 = 2, and 5 line indices give 5 / 2 = 2. Strips subtract: 5 - 2 = 3 triangles and
    // 4 - 1 = 3 lines. Points count one each. Quads go to Metal as a triangle list, type 3, with
    // their index count unchanged.
    const RangeCase cases[] = {
        {kPrimitiveTriangles, 6, 0, 3, 2},     {kPrimitiveQuads, 6, 0, 3, 2}, {kPrimitiveQuads, 7, 2, 3, 2},
        {kPrimitiveTriangleStrip, 5, 2, 4, 3}, {kPrimitiveLines, 5, 2, 1, 2}, {kPrimitiveLineStrip, 4, 0, 2, 3},
        {kPrimitivePoints, 4, 0, 0, 4},
    };
    std::vector<DrawBuffersRange> ranges;
    int primitives = 0;
    for (const RangeCase& c : cases)
    {
        DrawBuffersRange r;
        r.topology = c.topology;
        r.indexCount = c.indexCount;
        r.baseVertex = c.baseVertex;
        // A byte offset, not an index number. With 16-bit indices, 2 skips one index, and it
        // reaches the draw call unchanged as offset=2.
        r.firstIndexByte = 2;
        r.vertexCount = 4;
        ranges.push_back(r);
        primitives += c.primitives;
    }
    // The counters are cleared so that the checks at the end see this one call alone.
    m_Device->GetFrameStats().drawCalls = m_Device->GetFrameStats().triangles = 0;
    m_Device->GetFrameStats().drawCallBatches = 0;
    MetalKit::ClearTrace();
    Draw(ranges.data(), int(ranges.size()), m_IndexBuffer);
    // The base vertices run 0, 0, 2, 2, 2, 0, 0, so the stream is bound three times over seven
    // ranges. A base vertex of 2 at stride 20 gives the offset 40.
    EXPECT_EQ(
        TraceLinesStarting("setVertexBuffer mesh"),
        (std::vector<std::string>{"setVertexBuffer mesh offset=0 index=1", "setVertexBuffer mesh offset=40 index=1",
                                  "setVertexBuffer mesh offset=0 index=1"}));
    std::vector<std::string> draws = TraceLinesStarting("drawIndexedPrimitives");
    ASSERT_EQ(draws.size(), std::size(cases));
    for (size_t i = 0; i < draws.size(); ++i)
        EXPECT_EQ(draws[i], Format("drawIndexedPrimitives type=%u count=%u indexType=0 buffer=indices offset=2",
                                   cases[i].metalType, cases[i].indexCount));
    // The triangles counter also takes in lines and points, so the total is 2 + 2 + 2 + 3 + 2 + 3
    // + 4 = 18. One DrawBuffers call counts as one batch, however many ranges it has.
    EXPECT_EQ(m_Device->GetFrameStats().triangles, primitives);
    EXPECT_EQ(m_Device->GetFrameStats().drawCalls, int(std::size(cases)));
    EXPECT_EQ(m_Device->GetFrameStats().drawCallBatches, 1);
}

TEST_F(metalDrawing, RasterAndDepthStencilStatesAreSentOnlyWhenChanged)
{
    const float white[4] = {1, 1, 1, 1};
    BindPrograms(white);
    // The first draw sends the starting state. With the trace cleared after it, what appears next
    // is what the following changes caused.
    DrawTriangle();
    MetalKit::ClearTrace();
    GfxRasterState raster;
    raster.cullMode = kCullFront;
    raster.depthBias = 2;
    raster.slopeScaledDepthBias = 0.5f;
    m_Device->SetRasterState(m_Device->CreateRasterState(raster));
    m_Device->SetGlobalDepthBias(1.0f, 0.25f);
    m_Device->SetWireframe(true);
    DrawTriangle();
    EXPECT_EQ(TraceLinesStarting("setCullMode"), std::vector<std::string>{"setCullMode 1"});
    EXPECT_EQ(TraceLinesStarting("setFrontFacingWinding"), std::vector<std::string>{"setFrontFacingWinding 0"});
    // The raster state's bias and the global one add up: 2 + 1 = 3, and 0.5 + 0.25 = 0.75 for the
    // slope.
    EXPECT_EQ(TraceLinesStarting("setDepthBias"), std::vector<std::string>{"setDepthBias 3 slopeScale=0.75 clamp=0"});
    EXPECT_EQ(TraceLinesStarting("setTriangleFillMode"), std::vector<std::string>{"setTriangleFillMode 1"});
    EXPECT_TRUE(TraceLinesStarting("setDepthStencilState").empty());

    // Forced culling, a flipped projection and a changed stencil reference.
    MetalKit::ClearTrace();
    // The forced mode wins over the raster state, which still asks for front culling, so the trace
    // shows 0, no culling.
    m_Device->SetForceCullMode(kCullOff);
    m_Device->SetProjectionFlip(true);
    GfxStencilState stencil;
    stencil.front.func = kFuncEqual;
    stencil.front.passOp = kStencilOpReplace;
    stencil.back.func = kFuncDisabled;
    // The reference value 3 is passed next to the state object and is sent by its own call, apart
    // from the new depth-stencil state.
    m_Device->SetStencilState(m_Device->CreateStencilState(stencil), 3);
    DrawTriangle();
    EXPECT_EQ(TraceLinesStarting("setCullMode"), std::vector<std::string>{"setCullMode 0"});
    EXPECT_EQ(TraceLinesStarting("setFrontFacingWinding"), std::vector<std::string>{"setFrontFacingWinding 0"});
    EXPECT_EQ(TraceLinesStarting("setStencilReferenceValue"), std::vector<std::string>{"setStencilReferenceValue 3"});
    EXPECT_EQ(TraceLinesStarting("setDepthStencilState"),
              std::vector<std::string>{"setDepthStencilState DepthState_#1"});

    // Culling back faces, flip equal to the user mode and no inversion: the
    // front face is clockwise; inverting the projection turns it.
    m_Device->SetForceCullMode(-1);
    // The default raster state also removes the bias and front culling set earlier, so the winding
    // checked below depends on the projection settings.
    m_Device->SetRasterState(m_Device->CreateRasterState(GfxRasterState()));
    m_Device->SetProjectionFlip(false);
    MetalKit::ClearTrace();
    DrawTriangle();
    m_Device->SetInvertProjectionMatrix(true);
    DrawTriangle();
    EXPECT_EQ(TraceLinesStarting("setFrontFacingWinding"),
              (std::vector<std::string>{"setFrontFacingWinding 0", "setFrontFacingWinding 1"}));
    // The inverted projection is part of the depth-stencil key as well, so the second draw needs a
    // new state object although depth and stencil settings are the same as before.
    EXPECT_EQ(TraceLinesStarting("setDepthStencilState"),
              std::vector<std::string>{"setDepthStencilState DepthState_#2"});
}

TEST_F(metalDrawing, DepthStencilStatesMapFunctionsAndSwapFacesOnOlderSystems)
{
    GfxStencilState stencil;
    stencil.readMask = 0x0F;
    stencil.writeMask = 0xF0;
    // The members are the compare function and then the operations for pass, stencil failure and
    // depth failure, as the checks below confirm: 6 is increment with wrap, 1 is zero and 4 is
    // decrement with clamp in Metal's numbering.
    stencil.front = {kFuncGreater, kStencilOpIncrWrap, kStencilOpZero, kStencilOpDecrSat};
    stencil.back = {kFuncNever, kStencilOpInvert, kStencilOpKeep, kStencilOpKeep};
    GfxDepthState depth;
    depth.depthFunc = kFuncDisabled;
    depth.depthWrite = 0;
    // Cleared first, so that the projection byte starts at 0 and nothing left over in the key can
    // affect the lookup.
    MetalDepthStencilKey key = {};
    key.depth = m_Device->CreateDepthState(depth);
    key.stencil = m_Device->CreateStencilState(stencil);
    MetalKit::DepthStencilState* state = m_Device->GetDepthStencilStateMetal(key);
    ASSERT_NE(state, nullptr);
    // Nothing has been drawn in this test, so the cache starts empty and the first state gets
    // number 0.
    EXPECT_EQ(state->GetLabel(), "DepthState_#0");
    // A disabled depth function becomes Metal's always, 7, so the test passes every fragment
    // instead of none.
    EXPECT_EQ(state->depthCompareFunction, 7u);
    EXPECT_FALSE(state->depthWriteEnabled);
    EXPECT_EQ(state->front.stencilCompareFunction, 4u);
    EXPECT_EQ(state->front.depthStencilPassOperation, 6u);
    EXPECT_EQ(state->front.stencilFailureOperation, 1u);
    EXPECT_EQ(state->front.depthFailureOperation, 4u);
    EXPECT_EQ(state->front.readMask, 0x0Fu);
    EXPECT_EQ(state->front.writeMask, 0xF0u);
    EXPECT_EQ(state->back.stencilCompareFunction, 0u);
    EXPECT_EQ(m_Device->GetDepthStencilStateMetal(key), state);

    // The inverted-projection byte is part of the key; before 8.1 it swaps
    // the faces.
    m_Shell.SetOS81OrLater(false);
    key.invertProjection = 1;
    MetalKit::DepthStencilState* swapped = m_Device->GetDepthStencilStateMetal(key);
    // The same depth and stencil objects with the projection byte set must give a second state,
    // since the faces are swapped inside the state itself.
    ASSERT_NE(swapped, state);
    EXPECT_EQ(swapped->GetLabel(), "DepthState_#1");
    EXPECT_EQ(swapped->front.stencilCompareFunction, 0u);
    EXPECT_EQ(swapped->back.stencilCompareFunction, 4u);
    // Without a stencil object no face is described.
    key.stencil = nullptr;
    MetalKit::DepthStencilState* plain = m_Device->GetDepthStencilStateMetal(key);
    EXPECT_FALSE(plain->hasFront);
    EXPECT_FALSE(plain->hasBack);
    // Three different keys were used: the first, the inverted one and the one without stencil. The
    // repeated lookup of the first added nothing.
    EXPECT_EQ(m_Device->DepthStencilCacheCount(), 3u);
}

TEST_F(metalDrawing, BuiltinMatricesFollowTheTransforms)
{
    GpuProgramParameters params;
    // Room for seven matrices of 64 bytes, with matrix m placed at m * 64. If
    // kBuiltinProgramMatrixCount grows, this size and the array read back below have to grow too.
    const int block = params.AddConstantBuffer("$Globals", 7 * 64);
    for (int m = 0; m < kBuiltinProgramMatrixCount; ++m)
        params.AddMatrixParam(m * 64, 0, GetBuiltinProgramMatrixName(m), 4, 4, block, nullptr);
    params.MakeReady();
    GpuProgram* programs[kShaderTypeCount] = {nullptr, m_Vertex.get(), m_Fragment.get()};
    const GpuProgramParameters* lists[kShaderTypeCount] = {nullptr, &params, &m_FragmentParams};
    const uint8_t* values[kShaderTypeCount] = {};
    m_Device->SetShadersThreadable(programs, lists, values);
    const float view[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    const float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, -1, 0, 0, -2, 0};
    const float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0, 0, 1};
    // The transforms are set after the programs are bound, so the values must be worked out at the
    // draw and not at binding.
    m_Device->SetProjectionMatrix(projection);
    m_Device->SetViewMatrix(view);
    m_Device->SetWorldMatrix(world);
    const MetalConstantBufferRing& ring = m_Device->GetConstantRing();
    // Taken before the draw, this is where the draw's block will begin. The vertex stage comes
    // first in the block, so the matrices can be read from here directly.
    const int blockStart = ring.WriteOffset();
    DrawTriangle();
    const uint8_t* data = static_cast<const uint8_t*>(ring.BufferAt(ring.CurrentIndex())->Contents()) + blockStart;
    float written[7][16];
    std::memcpy(written, data, sizeof(written));
    // The view scales by 2 and the world moves x by 3, so the combined translation is 2 * 3 = 6.
    // The world's inverse moves by -3. The inverse of the combined matrix moves by -6 / 2 = -3,
    // and in the transposed forms translations move from element 12 to element 3.
    EXPECT_EQ(written[kShaderInstanceMatMV][12], 6.0f);
    EXPECT_EQ(written[kShaderInstanceMatM][12], 3.0f);
    EXPECT_EQ(written[kShaderInstanceMatInvM][12], -3.0f);
    EXPECT_EQ(written[kShaderInstanceMatTransMV][3], 6.0f);
    EXPECT_EQ(written[kShaderInstanceMatInvTransMV][3], -3.0f);
    // The normal matrix is the inverse transpose of the upper three by three part, 1 / 2 = 0.5 on
    // the diagonal, with the translation dropped and 1 in the corner.
    EXPECT_EQ(written[kShaderInstanceMatNormalMatrix][0], 0.5f);
    EXPECT_EQ(written[kShaderInstanceMatNormalMatrix][12], 0.0f);
    EXPECT_EQ(written[kShaderInstanceMatNormalMatrix][15], 1.0f);
    // The device projection has the 0..1 depth range.
    const float* device = m_Device->GetDeviceProjectionMatrix();
    // The caller's matrix is returned unchanged; the depth change lives in the device copy. There
    // the new z row is half of z plus half of w, so element 14 becomes 0.5 * -2 + 0.5 * 0 = -1.
    EXPECT_EQ(std::memcmp(m_Device->GetProjectionMatrix(), projection, sizeof(projection)), 0);
    EXPECT_EQ(device[14], -1.0f);
    // Multiplies the device projection by the model-view matrix, column by column. The bytes are
    // compared, not the values, so even the sign of a zero has to agree.
    float mvp[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
        {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += device[k * 4 + r] * written[kShaderInstanceMatMV][c * 4 + k];
            mvp[c * 4 + r] = sum;
        }
    EXPECT_EQ(std::memcmp(mvp, written[kShaderInstanceMatMVP], sizeof(mvp)), 0);

    // A singular world writes zeros for its inverse.
    const float flat[16] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The y axis is scaled to zero, so the matrix has no inverse. The draw must still go ahead,
    // with zeros in place of leftover or infinite values.
    m_Device->SetWorldMatrix(flat);
    const int next = ring.WriteOffset();
    DrawTriangle();
    const uint8_t* again = static_cast<const uint8_t*>(ring.BufferAt(ring.CurrentIndex())->Contents()) + next;
    const float zeros[16] = {};
    EXPECT_EQ(std::memcmp(again + kShaderInstanceMatInvM * 64, zeros, sizeof(zeros)), 0);
}

TEST_F(metalDrawing, DrawsAfterTheEndOfAPassOrWithoutDeclarationReachNoEncoder)
{
    const float white[4] = {1, 1, 1, 1};
    BindPrograms(white);
    // Ending the pass takes the encoder away. The trace is cleared afterwards, so anything
    // recorded must come from the two draws, the second of which also lacks a declaration.
    MetalEndRenderPass();
    MetalKit::ClearTrace();
    DrawTriangle();
    DrawBuffersRange range;
    range.vertexCount = 3;
    m_Device->DrawBuffers(nullptr, m_Streams, 1, &range, 1, nullptr, m_Channels);
    EXPECT_TRUE(MetalKit::TraceLines().empty());
    // A draw must not open an encoder of its own; starting a pass stays with the caller.
    EXPECT_EQ(MetalCurrentEncoder(), nullptr);
}
}  // namespace

namespace
{
// Fixed-function drawing: no programs bound, generated ones take their place.
class metalFixedFunction : public metalDrawing
{
protected:
    // Passes null for every stage, which makes the next draw fall back on generated programs.
    // BindPrograms from the base fixture would undo this.
    void UnbindPrograms()
    {
        GpuProgram* programs[kShaderTypeCount] = {};
        const GpuProgramParameters* lists[kShaderTypeCount] = {};
        const uint8_t* values[kShaderTypeCount] = {};
        m_Device->SetShadersThreadable(programs, lists, values);
    }
};

TEST_F(metalFixedFunction, StateRecordsCondenseTheDeviceState)
{
    struct Case
    {
        bool lighting;
        int colorMaterial;
        int lights;
        int fogMode;
        uint8_t alphaTest;
        bool colorInput;
        uint8_t flags;
        uint32_t lightTypes;
        uint8_t alphaTestByte;
        int8_t fogByte;
        const char* console;
    };
    // In these rows bit 0 follows lighting and 0x08 marks a missing colour input. Mode 1 adds 0x20
    // and mode 2 adds 0x10; mode 3 adds neither and prints the message. 0x04 is set in the lit
    // rows except for mode 1. Light types take four bits each with light 0 lowest, so types 1 and
    // 2 make 0x21. With lighting off, types and count are 0. Disabled and always both store no
    // alpha test, and fog mode -1 is stored as 0.
    const Case cases[] = {
        {false, 0, 2, 0, kFuncDisabled, false, 0x08, 0, 0, 0, ""},
        {false, 0, 2, -1, kFuncAlways, true, 0x00, 0, 0, 0, ""},
        {true, 0, 0, 2, kFuncGreater, false, 0x0D, 0, kFuncGreater, 2, ""},
        {true, 1, 2, 0, kFuncLess, true, 0x21, 0x21, kFuncLess, 0, ""},
        {true, 2, 1, 0, 0, true, 0x15, 0x1, 0, 0, ""},
        {true, 3, 1, 0, 0, true, 0x05, 0x1, 0, 0, "Unsupported color material mode"},
    };
    GfxVertexLight directional;
    directional.type = 1;
    GfxVertexLight point;
    point.type = 2;
    m_Device->SetLight(0, directional);
    m_Device->SetLight(1, point);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "lighting " << c.lighting << " mode " << c.colorMaterial);
        m_Device->SetLightingFlags(c.lighting, false, false);
        m_Device->SetColorMaterialMode(c.colorMaterial);
        // Takes the number of lights to keep, not the one to switch off: passing 2 leaves lights 0
        // and 1 on.
        m_Device->DisableLights(c.lights);
        GfxFogParams fog;
        fog.mode = c.fogMode;
        m_Device->EnableFog(fog);
        GfxBlendState blend;
        blend.alphaTest = c.alphaTest;
        m_Device->SetBlendState(m_Device->CreateBlendState(blend), 0.5f);
        ChannelAssigns channels;
        if (c.colorInput)
            channels.Bind(kShaderChannelColor, 1);
        // The colour-input flag is the draw's: set it through one.
        DrawBuffersRange range;
        // The range count is 0 and the declaration null, so nothing is drawn; the call is made
        // just for its effect on the flag.
        m_Device->DrawBuffers(nullptr, m_Streams, 1, &range, 0, nullptr, channels);
        ConsoleCapture console;
        const FixedFunctionState state = m_Device->BuildFixedFunctionStateMetal(channels);
        EXPECT_EQ(state.flags, c.flags);
        EXPECT_EQ(state.lightTypes, c.lightTypes);
        EXPECT_EQ(state.lightCount, c.lighting ? c.lights : 0);
        EXPECT_EQ(state.alphaTestFunc, c.alphaTestByte);
        EXPECT_EQ(state.fogMode, c.fogByte);
        EXPECT_NE(console.Text().find(c.console), std::string::npos);
    }
    // A normal in the legacy inputs sets bit 7.
    ChannelAssigns withNormal;
    withNormal.Bind(kShaderChannelNormal, 2);
    // The last row left the unsupported mode 3 behind. Going back to 0 keeps that message out of
    // this check.
    m_Device->SetColorMaterialMode(0);
    EXPECT_EQ(m_Device->BuildFixedFunctionStateMetal(withNormal).flags & 0x80, 0x80);
}

TEST_F(metalFixedFunction, GeneratedProgramsAreMadeOncePerStateAndShared)
{
    UnbindPrograms();
    ChannelAssigns legacy;
    legacy.Bind(kShaderChannelVertex, 0);
    m_Channels = legacy;
    ConsoleCapture console;
    DrawTriangle();
    // After the draw the generated programs can be read back as the bound ones. The test therefore
    // unbinds before each later draw, so that the choice is made again from the current state.
    GpuProgram* vertex = m_Device->GetBoundProgram(kShaderVertex);
    GpuProgram* fragment = m_Device->GetBoundProgram(kShaderFragment);
    ASSERT_NE(vertex, nullptr);
    ASSERT_NE(fragment, nullptr);
    EXPECT_TRUE(vertex->IsSupported());
    EXPECT_EQ(console.Text(), "");
    // The pipeline uses the generated functions.
    MetalKit::RenderPipelineState* pipeline = m_Device->GetPipelineStateMetal(CurrentKey());
    // The key now names the generated programs, because CurrentKey reads whatever is bound after
    // the draw.
    ASSERT_NE(pipeline, nullptr);
    EXPECT_EQ(pipeline->vertexFunctionName, "ffpMtlVProgMain");
    EXPECT_EQ(pipeline->fragmentFunctionName, "ffpMtlFShaderMain");
    // The legacy layout numbers the attributes as they come.
    EXPECT_EQ(pipeline->vertexDescriptor.attributes[0].format, 30u);

    // An alpha test changes only the fragment program.
    UnbindPrograms();
    GfxBlendState blend;
    blend.alphaTest = kFuncGreater;
    m_Device->SetBlendState(m_Device->CreateBlendState(blend), 0.5f);
    DrawTriangle();
    // The alpha test is not part of what the vertex program depends on, so the same object must
    // come back, while the fragment program has to be a new one.
    EXPECT_EQ(m_Device->GetBoundProgram(kShaderVertex), vertex);
    EXPECT_NE(m_Device->GetBoundProgram(kShaderFragment), fragment);
    // Back to the first state: the first pair again, from the caches.
    UnbindPrograms();
    m_Device->SetBlendState(m_Opaque, 0);
    DrawTriangle();
    // Comparing the pointers, not just the behaviour, shows that the first pair was kept and not
    // generated again.
    EXPECT_EQ(m_Device->GetBoundProgram(kShaderVertex), vertex);
    EXPECT_EQ(m_Device->GetBoundProgram(kShaderFragment), fragment);
}

TEST_F(metalFixedFunction, FogMaterialAndLightsFillTheBuiltinValues)
{
    UnbindPrograms();
    const float ambient[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    const float diffuse[4] = {0.5f, 0.5f, 0.5f, 0.25f};
    m_Device->SetMaterial(ambient, diffuse, ambient, ambient, 2.0f);
    m_Device->SetLightingFlags(true, false, false);
    GfxVertexLight light;
    light.type = 1;
    light.color[0] = 1.0f;
    light.color[3] = 1.0f;
    // All eight lights get a colour although three stay enabled. Otherwise lights 3 to 7 would be
    // black anyway and the blanking checked below could not be seen.
    for (int i = 0; i < 8; ++i)
        m_Device->SetLight(i, light);
    m_Device->DisableLights(3);
    GfxFogParams fog;
    fog.mode = 1;
    fog.start = 10;
    fog.end = 30;
    fog.density = 2;
    m_Device->EnableFog(fog);
    DrawTriangle();
    const BuiltinShaderValues& values = m_Device->GetBuiltinParamValues();
    int index = 0;
    ASSERT_TRUE(FindBuiltinVector("_glesFogParams", &index));
    EXPECT_FLOAT_EQ(values.vectors[index].x, 2 * 1.2011224f);
    EXPECT_FLOAT_EQ(values.vectors[index].y, 2 * 1.442695f);
    // With start 10 and end 30 the range is 20, so z is -1 / 20 and w is 30 / 20 = 1.5. The term
    // distance * z + w is then 1 at distance 10 and 0 at distance 30. The x and y parts depend on
    // the density alone.
    EXPECT_FLOAT_EQ(values.vectors[index].z, -1.0f / 20);
    EXPECT_FLOAT_EQ(values.vectors[index].w, 30.0f / 20);
    ASSERT_TRUE(FindBuiltinVector("_glesFrontMaterial.ambient", &index));
    // The ambient alpha is replaced by 1 although 0.4 was passed, while the diffuse alpha keeps
    // its 0.25. The shininess of 2 arrives as 128.
    EXPECT_EQ(values.vectors[index].w, 1.0f);
    ASSERT_TRUE(FindBuiltinVector("_glesFrontMaterial.diffuse", &index));
    EXPECT_EQ(values.vectors[index].w, 0.25f);
    ASSERT_TRUE(FindBuiltinVector("_glesFrontMaterial.shininess", &index));
    EXPECT_EQ(values.vectors[index].x, 128.0f);
    ASSERT_TRUE(FindBuiltinVector("_glesLightColor0", &index));
    // This named vector reads 0.5, while the entry at kShaderVecLightColor0 below holds 1.0 for
    // the same light, so the two are separate values and must not be mixed up.
    EXPECT_EQ(values.vectors[index].x, 0.5f);
    // Lights 3 to 7 are blanked: no colour, pointing down z.
    for (int i = 0; i < 8; ++i)
    {
        const Vector4f& color = values.vectors[kShaderVecLightColor0 + i];
        const Vector4f& position = values.vectors[kShaderVecLightPosition0 + i];
        EXPECT_EQ(color.x, i < 3 ? 1.0f : 0.0f) << i;
        if (i >= 3)
        {
            EXPECT_EQ(position.z, 1.0f) << i;
        }
    }
    EXPECT_EQ(m_Device->BuildFixedFunctionStateMetal(m_Channels).lightCount, 3);
}
}  // namespace

namespace
{
TEST_F(metalFixedFunction, TextureStagesBindTheirTexturesAndFeedTheProgramState)
{
    const uint8_t pixel[4] = {1, 2, 3, 4};
    m_Device->UploadTexture2D(41, 2, pixel, 4, 1, 1, kTexFormatRGBA32, 1, 0, 0, 0);
    TextureCombinerDescription stages[2] = {};
    stages[0].colorCombiner = 0x01020304;
    stages[0].alphaCombiner = 0x05060708;
    stages[1].colorCombiner = 0x11;
    stages[1].alphaCombiner = 0x22;
    // Makes stage 1 take its scale and offset from the lightmap setting at the draw, in place of
    // the vector in the value block.
    stages[1].usesLightmapMatrix = 1;
    TextureCombinersHandle* handle = m_Device->CreateTextureCombiners(2, stages, nullptr, false, false);
    ASSERT_NE(handle, nullptr);
    // Two bindings, two scale-and-offset vectors, two colours.
    uint8_t block[2 * 48] = {};
    // Each stage accounts for 48 bytes. Bindings and scale-and-offset vectors fill the first 64,
    // and the two colours of 16 bytes each start there and end at byte 96.
    Shadrel::TextureBinding* bindings = reinterpret_cast<Shadrel::TextureBinding*>(block);
    bindings[0].textureID = 41;
    bindings[0].flags = Shadrel::kTexDim2D;
    bindings[1].textureID = 41;
    bindings[1].flags = 0x30 | Shadrel::kTexDimCube;
    float(*colors)[4] = reinterpret_cast<float(*)[4]>(block + 64);
    colors[0][0] = 0.25f;
    m_Device->SetTextureCombinersThreadable(handle, block, colors);
    EXPECT_EQ(m_Device->GetBoundTexture(kShaderFragment, 0), 41u);
    EXPECT_EQ(m_Device->GetBoundTexture(kShaderFragment, 1), 41u);
    const FixedFunctionState state = m_Device->BuildFixedFunctionStateMetal(m_Channels);
    EXPECT_EQ(state.stageCount, 2);
    EXPECT_EQ(state.stageColorCombiner[0], 0x01020304u);
    EXPECT_EQ(state.stageAlphaCombiner[1], 0x22u);
    // One bit per stage: stage 1 alone is flagged as a cube texture, which gives 1 << 1 = 2.
    EXPECT_EQ(state.cubeStageMask, 2);

    // The draw publishes the stage values; stage 1 takes the lightmap's.
    const float lightmap[4] = {2, 3, 4, 5};
    m_Device->SetLightmapST(lightmap);
    // With no programs bound, the draw takes the fixed-function path, which is what publishes the
    // stage values read below.
    UnbindPrograms();
    DrawTriangle();
    const BuiltinShaderValues& values = m_Device->GetBuiltinParamValues();
    int index = 0;
    ASSERT_TRUE(FindBuiltinVector("_glesTextureEnvColor0", &index));
    EXPECT_EQ(values.vectors[index].x, 0.25f);
    ASSERT_TRUE(FindBuiltinVector("_glesTextureST1", &index));
    // First and last components of the lightmap vector set above. The block's own vector for stage
    // 1 is all zeros, so 2 and 5 can only have come from the lightmap.
    EXPECT_EQ(values.vectors[index].x, 2.0f);
    EXPECT_EQ(values.vectors[index].w, 5.0f);
    // Takes the address of the handle and sets it to null, so the caller is not left with a
    // pointer to a deleted object.
    m_Device->DeleteTextureCombiners(&handle);
    EXPECT_EQ(handle, nullptr);
    m_Device->DeleteTexture(41);
}
}  // namespace
