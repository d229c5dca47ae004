// Per-draw paths of a frame on the real GLES device against the GL calls a
// developer would write for the same draws: a material property changed and
// its pass set before every draw, a program with 16 uniforms bound through
// the device, and vertices streamed in dynamic chunks.
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Benchmarks/GfxDevice/GlesBenchmarkContext.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlesEntryTable.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Runtime/Shaders/Tests/ColorProgramShader.h"

using Vantu::Material;

namespace
{
// A frame of full-surface draws. Every immediate-mode draw takes a fresh
// 66 KB vertex buffer that is reused two frames later: each iteration is one
// frame, ended as the player ends its frames, and the smoke run draws fewer.
const int kDraws = int(BenchmarkDataSize(2000));
const int kUniforms = 16;

// A colour per uniform, all summed into the fragment's colour.
std::string SixteenUniformShader()
{
    std::string properties, declarations, sum;
    for (int i = 0; i < kUniforms; ++i)
    {
        const std::string name = "_C" + std::to_string(i);
        properties += name + " (\"" + name + "\", Color) = (0, 0, 0, 1)\n";
        declarations += "uniform lowp vec4 " + name + ";\n";
        sum += (i == 0 ? "" : " + ") + name;
    }
    return "Shader \"Bench/Sixteen\" {\nProperties {\n" + properties +
           "}\nSubShader { Pass { Cull Off ZTest Always ZWrite Off\n"
           "    Program \"vp\" { SubProgram \"gles3 \" { Bind \"vertex\" Vertex \"!!GLES3#version 300 es\n"
           "#ifdef VERTEX\nin highp vec4 _glesVertex;\nuniform highp mat4 glstate_matrix_mvp;\n"
           "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }\n#endif\n"
           "#ifdef FRAGMENT\n" +
           declarations + "out lowp vec4 _glesFragData;\nvoid main() { _glesFragData = " + sum +
           "; }\n#endif\n\" } }\n    Program \"fp\" { SubProgram \"gles3 \" { \"!!GLES3\" } }\n} }\n}\n";
}

// The device, the colour shader with one material, the 16-uniform shader
// with two, and a position-only declaration, made once.
struct FrameFixture
{
    FrameFixture()
    {
        if (!MakeGlesContext())
            return;
        EnsureEngineClassesInitialized();
        device = CreateGfxDeviceGLES30();
        if (device == nullptr)
            return;
        Shadrel::InitializeShaderSystem();
        SetGfxDevice(device);
        GetShaderGlobalState().keywordWordCount = 2;
        device->BeginFrame();
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        device->SetViewMatrix(identity);
        device->SetWorldMatrix(identity);
        device->SetProjectionMatrix(identity);
        const int viewport[4] = {0, 0, 16, 16};
        device->SetViewport(viewport);

        colorId = FastPropertyName::Intern("_Color");
        colorShader = MakeLiveObject<Shader>();
        colorShader->SetScriptTextAndApply(kColorProgramShader);
        colorMaterial = MakeLiveObject<Material>();
        colorMaterial->SetShader(colorShader);
        colorChannels = colorMaterial->SetPass(0, GetShaderGlobalState(), 0);
        colorProgram = CurrentProgram();
        colorLocation = glGetUniformLocation(colorProgram, "_Color");
        positionLocation = glGetAttribLocation(colorProgram, "_glesVertex");

        sixteenShader = MakeLiveObject<Shader>();
        sixteenShader->SetScriptTextAndApply(SixteenUniformShader().c_str());
        for (int m = 0; m < 2; ++m)
        {
            sixteen[m] = MakeLiveObject<Material>();
            sixteen[m]->SetShader(sixteenShader);
            for (int u = 0; u < kUniforms; ++u)
            {
                const std::string name = "_C" + std::to_string(u);
                const float v = 0.01f * (float)(u + m);
                values[m][u][0] = v;
                values[m][u][1] = v * 0.5f;
                values[m][u][2] = v * 0.25f;
                values[m][u][3] = 1.0f;
                sixteen[m]->SetColor(FastPropertyName::Intern(name.c_str()), ColorRGBAf(v, v * 0.5f, v * 0.25f, 1.0f));
            }
        }
        sixteenChannels = sixteen[0]->SetPass(0, GetShaderGlobalState(), 0);
        sixteenProgram = CurrentProgram();
        bool located = true;
        for (int u = 0; u < kUniforms; ++u)
        {
            const std::string name = "_C" + std::to_string(u);
            sixteenLocations[u] = glGetUniformLocation(sixteenProgram, name.c_str());
            located = located && sixteenLocations[u] >= 0;
        }

        VertexChannelLayout layout = {};
        layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
        declaration = device->GetVertexDeclaration(&layout);
        ready = colorChannels != nullptr && colorProgram != 0 && colorLocation >= 0 && positionLocation >= 0 &&
                sixteenChannels != nullptr && sixteenProgram != 0 && sixteenProgram != colorProgram && located &&
                declaration != nullptr;
    }

    static GLuint CurrentProgram()
    {
        GLint current = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        return GLuint(current);
    }

    // The frame's draws done, the device ends the frame and begins the next:
    // the buffers the frame's draws read are reused from then on.
    void EndFrame()
    {
        glFinish();
        device->EndFrame();
        device->BeginFrame();
    }

    // One full-surface triangle through the device, the same on both sides.
    void Triangle(const ChannelAssigns* channels)
    {
        device->ImmediateBegin(kPrimitiveTriangles, channels);
        device->ImmediateVertex(-1, -1, 0.5f);
        device->ImmediateVertex(3, -1, 0.5f);
        device->ImmediateVertex(-1, 3, 0.5f);
        device->ImmediateEnd();
    }

    GfxDeviceGLES30* device = nullptr;
    int32_t colorId = -1;
    Shader* colorShader = nullptr;
    Material* colorMaterial = nullptr;
    const ChannelAssigns* colorChannels = nullptr;
    GLuint colorProgram = 0;
    GLint colorLocation = -1;
    GLint positionLocation = -1;
    Shader* sixteenShader = nullptr;
    Material* sixteen[2] = {};
    float values[2][kUniforms][4] = {};
    const ChannelAssigns* sixteenChannels = nullptr;
    GLuint sixteenProgram = 0;
    GLint sixteenLocations[kUniforms] = {};
    VertexDeclaration* declaration = nullptr;
    bool ready = false;
};

FrameFixture& Fixture()
{
    static FrameFixture* s_Fixture = new FrameFixture();
    return *s_Fixture;
}

bool Ready(benchmark::State& state)
{
    if (Fixture().ready)
        return true;
    state.SkipWithError("no GLES program to draw with");
    return false;
}

// A colour that differs from draw to draw.
ColorRGBAf DrawColor(int i)
{
    return ColorRGBAf((float)(i & 255) / 255.0f, 0.5f, 0.25f, 1.0f);
}

// Each draw changes the material's colour, then sets its pass and draws.
void MaterialChangeSetPass_Ours(benchmark::State& state)
{
    if (!Ready(state))
        return;
    FrameFixture& f = Fixture();
    ShaderGlobalState& globals = GetShaderGlobalState();
    for (auto _ : state)
    {
        for (int i = 0; i < kDraws; ++i)
        {
            f.colorMaterial->SetColor(f.colorId, DrawColor(i));
            benchmark::DoNotOptimize(f.colorMaterial->SetPass(0, globals, 0));
            f.Triangle(f.colorChannels);
        }
        f.EndFrame();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}

// The same program, the changed colour set as its uniform, the same draw.
void MaterialChangeSetPass_Peer(benchmark::State& state)
{
    if (!Ready(state))
        return;
    FrameFixture& f = Fixture();
    f.colorMaterial->SetPass(0, GetShaderGlobalState(), 0);
    for (auto _ : state)
    {
        for (int i = 0; i < kDraws; ++i)
        {
            const ColorRGBAf color = DrawColor(i);
            const float value[4] = {color.r, color.g, color.b, color.a};
            glUseProgram(f.colorProgram);
            glUniform4fv(f.colorLocation, 1, value);
            f.Triangle(f.colorChannels);
        }
        f.EndFrame();
    }
    // The device's call filter remembers the program: tell it what changed here.
    ResetGlesCallFilter();
    state.SetItemsProcessed(state.iterations() * kDraws);
}

// Two materials of one 16-uniform program, alternating: the program is bound
// and its uniforms set through the device.
void DrawSixteenUniforms_Ours(benchmark::State& state)
{
    if (!Ready(state))
        return;
    FrameFixture& f = Fixture();
    ShaderGlobalState& globals = GetShaderGlobalState();
    for (auto _ : state)
    {
        for (int i = 0; i < kDraws; ++i)
        {
            benchmark::DoNotOptimize(f.sixteen[i & 1]->SetPass(0, globals, 0));
            f.Triangle(f.sixteenChannels);
        }
        f.EndFrame();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}

void DrawSixteenUniforms_Peer(benchmark::State& state)
{
    if (!Ready(state))
        return;
    FrameFixture& f = Fixture();
    f.sixteen[0]->SetPass(0, GetShaderGlobalState(), 0);
    for (auto _ : state)
    {
        for (int i = 0; i < kDraws; ++i)
        {
            glUseProgram(f.sixteenProgram);
            for (int u = 0; u < kUniforms; ++u)
                glUniform4fv(f.sixteenLocations[u], 1, f.values[i & 1][u]);
            f.Triangle(f.sixteenChannels);
        }
        f.EndFrame();
    }
    // The device's call filter remembers the program: tell it what changed here.
    ResetGlesCallFilter();
    state.SetItemsProcessed(state.iterations() * kDraws);
}

// A frame of 500 dynamic chunks of 64 triangles of positions each.
const int kChunks = 500;
const int kChunkVertices = 192;

std::vector<float> ChunkPositions()
{
    std::vector<float> positions(kChunkVertices * 3);
    for (size_t i = 0; i < positions.size(); ++i)
        positions[i] = (float)(i % 11) * 0.05f - 0.25f;
    return positions;
}

void DynamicChunks_Ours(benchmark::State& state)
{
    if (!Ready(state))
        return;
    FrameFixture& f = Fixture();
    const std::vector<float> positions = ChunkPositions();
    f.colorMaterial->SetPass(0, GetShaderGlobalState(), 0);
    DynamicVBO& vbo = f.device->GetDynamicVBO();
    for (auto _ : state)
    {
        for (int c = 0; c < kChunks; ++c)
        {
            void* vertices = nullptr;
            if (!vbo.GetChunk(12, kChunkVertices, 0, kPrimitiveTriangles, &vertices, nullptr))
            {
                state.SkipWithError("no dynamic chunk");
                return;
            }
            std::memcpy(vertices, positions.data(), positions.size() * sizeof(float));
            vbo.ReleaseChunk(kChunkVertices, 0);
            vbo.DrawChunk(*f.colorChannels, f.declaration);
        }
        f.EndFrame();
    }
    state.SetItemsProcessed(state.iterations() * kChunks);
}

// A ring of vertex memory mapped without synchronisation, chunk by chunk,
// and re-specified when it is full: the usual streaming of GLES 3.
void DynamicChunks_Peer(benchmark::State& state)
{
    if (!Ready(state))
        return;
    FrameFixture& f = Fixture();
    const std::vector<float> positions = ChunkPositions();
    const GLsizeiptr chunkBytes = (GLsizeiptr)(positions.size() * sizeof(float));
    const GLsizeiptr ringBytes = 4 << 20;
    f.colorMaterial->SetPass(0, GetShaderGlobalState(), 0);
    GLuint vertexArray = 0, buffer = 0;
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, ringBytes, nullptr, GL_STREAM_DRAW);
    glEnableVertexAttribArray((GLuint)f.positionLocation);
    GLintptr offset = 0;
    for (auto _ : state)
    {
        for (int c = 0; c < kChunks; ++c)
        {
            if (offset + chunkBytes > ringBytes)
            {
                glBufferData(GL_ARRAY_BUFFER, ringBytes, nullptr, GL_STREAM_DRAW);
                offset = 0;
            }
            void* target = glMapBufferRange(GL_ARRAY_BUFFER, offset, chunkBytes,
                                            GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
            std::memcpy(target, positions.data(), (size_t)chunkBytes);
            glUnmapBuffer(GL_ARRAY_BUFFER);
            glUseProgram(f.colorProgram);
            glVertexAttribPointer((GLuint)f.positionLocation, 3, GL_FLOAT, GL_FALSE, 12, (const void*)offset);
            glDrawArrays(GL_TRIANGLES, 0, kChunkVertices);
            offset += chunkBytes;
        }
        f.EndFrame();
    }
    state.SetItemsProcessed(state.iterations() * kChunks);
    glBindVertexArray(0);
    glDeleteBuffers(1, &buffer);
    glDeleteVertexArrays(1, &vertexArray);
    // The device's call filter and its record of bound objects no longer hold.
    ResetGlesCallFilter();
    f.device->InvalidateState();
}
}  // namespace

BENCHMARK(MaterialChangeSetPass_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(MaterialChangeSetPass_Peer)->Unit(benchmark::kMillisecond);
BENCHMARK(DrawSixteenUniforms_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(DrawSixteenUniforms_Peer)->Unit(benchmark::kMillisecond);
BENCHMARK(DynamicChunks_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(DynamicChunks_Peer)->Unit(benchmark::kMillisecond);
