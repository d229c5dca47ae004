// 10,000 fixed-function draws over 8 distinct states (one or two combiner
// stages, lighting on or off, fog on or off) through the OpenGL ES device's
// emulation, against the same draws with the same GLSL made by hand: the
// programs linked up front, the draw loop binding them and sending their
// uniforms itself. On OpenGL ES 3 the generated vertex shaders read their
// transforms from a uniform block, so the hand-written side fills that block
// (once a frame, as a renderer with one camera and one object transform
// would) and sends colour, fog and lighting values per draw.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "Benchmarks/GfxDevice/GlesBenchmarkContext.h"
#include "Runtime/GfxDevice/opengles/FixedFunctionGLES.h"
#include "Runtime/GfxDevice/opengles/FixedFunctionGLSL.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlesEntryTable.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
const int kDraws = 10000;
const int kStates = 8;

struct FixedFunctionScene
{
    GfxDeviceGLES30* device = nullptr;
    TextureCombinersHandle* combiners[2] = {nullptr, nullptr};
    VertexBuffer* quad = nullptr;
    VertexDeclaration* declaration = nullptr;
    // The peer's programs: the generated text of each state, linked by hand.
    GLuint programs[kStates] = {};
    GLint envColor[kStates][2] = {}, textureST[kStates][2] = {};
    GLint ffColor[kStates] = {}, fogParams[kStates] = {}, fogColor[kStates] = {}, lightModelAmbient[kStates] = {};
    GLint materialEmission[kStates] = {}, materialAmbient[kStates] = {}, materialDiffuse[kStates] = {};
    // The transform block: its size and the matrix's offset, the same in
    // every program (checked when linking).
    GLint transformBlockSize = 0, mvpOffset = -1;
    GLuint vertexArray = 0;
    const DeviceRasterState* noCull = nullptr;
};

TextureCombinerDescription Stage(uint32_t word)
{
    TextureCombinerDescription stage;
    stage.textureProperty = -1;
    stage.colorCombiner = stage.alphaCombiner = word;
    stage.colorVectorProperty = -1;
    for (auto& component : stage.color)
        component = {0.5f, -1};
    return stage;
}

void ApplyState(GfxDeviceGLES& device, FixedFunctionScene& scene, int s)
{
    device.SetTextureCombiners(scene.combiners[s & 1], nullptr, nullptr);
    device.SetLightingFlags((s & 2) != 0, false, false);
    GfxFogParams fog;
    fog.mode = (s & 4) ? 2 : 0;
    fog.density = 0.1f;
    device.EnableFog(fog);
}

// Points the program's transform block at binding 0 and records its layout;
// false when the program has no such block or its layout differs from the
// programs before it.
bool BindTransformBlock(FixedFunctionScene& scene, GLuint program)
{
    const GLuint block = glGetUniformBlockIndex(program, "_ffTransform");
    if (block == GL_INVALID_INDEX)
        return false;
    glUniformBlockBinding(program, block, 0);
    GLint size = 0, offset = -1;
    glGetActiveUniformBlockiv(program, block, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
    const char* name = "glstate_matrix_mvp";
    GLuint index = GL_INVALID_INDEX;
    glGetUniformIndices(program, 1, &name, &index);
    if (index == GL_INVALID_INDEX)
        return false;
    glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_OFFSET, &offset);
    if (scene.mvpOffset >= 0 && (offset != scene.mvpOffset || size != scene.transformBlockSize))
        return false;
    scene.mvpOffset = offset;
    scene.transformBlockSize = size;
    return offset >= 0 && offset + 64 <= size;
}

FixedFunctionScene* MakeFixedFunctionScene()
{
    static FixedFunctionScene* s_Scene = nullptr;
    if (s_Scene != nullptr || !MakeGlesContext())
        return s_Scene;
    FixedFunctionScene* scene = new FixedFunctionScene();
    scene->device = CreateGfxDeviceGLES30();
    if (scene->device == nullptr)
        return nullptr;
    GfxDeviceGLES30& device = *scene->device;
    const TextureCombinerDescription stages[2] = {Stage(0x01010100u), Stage(0x01000202u)};
    scene->combiners[0] = device.CreateTextureCombiners(1, stages, nullptr, false, false);
    scene->combiners[1] = device.CreateTextureCombiners(2, stages, nullptr, false, false);
    const float v[] = {-1, -1, 0.5f, 0, 0, 1, 1, -1, 0.5f, 0, 0, 1, -1, 1, 0.5f, 0, 0, 1};
    scene->quad = device.CreateVertexBuffer();
    device.UpdateVertexBuffer(scene->quad, 0, 0, sizeof(v), v, 0);
    VertexChannelLayout layout;
    layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    layout.channels[kShaderChannelNormal] = {0, 12, kChannelFormatFloat, 3};
    scene->declaration = device.GetVertexDeclaration(&layout);
    const int viewport[4] = {0, 0, 1, 1};
    device.SetViewport(viewport);
    GfxRasterState noCull;
    noCull.cullMode = kCullOff;
    scene->noCull = device.CreateRasterState(noCull);
    device.SetRasterState(scene->noCull);

    // The peer's programs: each state's record as the device builds it, its
    // text compiled and linked here.
    for (int s = 0; s < kStates; ++s)
    {
        ApplyState(device, *scene, s);
        const FixedFunctionState key = device.BuildFFKeyGLES((s & 4) ? 2 : 0);
        GLuint program = gGles.glCreateProgram();
        const std::string vs = GenerateFixedFunctionVertexGLSL(key, 300);
        const std::string fs = GenerateFixedFunctionFragmentGLSL(key, 300);
        for (GLenum type : {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER})
        {
            const char* source = type == GL_VERTEX_SHADER ? vs.c_str() : fs.c_str();
            GLuint shader = gGles.glCreateShader(type);
            gGles.glShaderSource(shader, 1, &source, nullptr);
            gGles.glCompileShader(shader);
            gGles.glAttachShader(program, shader);
            gGles.glDeleteShader(shader);
        }
        gGles.glBindAttribLocation(program, 0, "_glesVertex");
        gGles.glBindAttribLocation(program, 2, "_glesNormal");
        gGles.glLinkProgram(program);
        scene->programs[s] = program;
        if (!BindTransformBlock(*scene, program))
            return nullptr;
        scene->ffColor[s] = gGles.glGetUniformLocation(program, "_glesFFColor");
        scene->fogParams[s] = gGles.glGetUniformLocation(program, "_glesFogParams");
        scene->fogColor[s] = gGles.glGetUniformLocation(program, "_glesFogColor");
        scene->lightModelAmbient[s] = gGles.glGetUniformLocation(program, "_glesLightModel.ambient");
        scene->materialEmission[s] = gGles.glGetUniformLocation(program, "_glesFrontMaterial.emission");
        scene->materialAmbient[s] = gGles.glGetUniformLocation(program, "_glesFrontMaterial.ambient");
        scene->materialDiffuse[s] = gGles.glGetUniformLocation(program, "_glesFrontMaterial.diffuse");
        for (int i = 0; i < 2; ++i)
        {
            const std::string env = "_glesTextureEnvColor" + std::to_string(i);
            const std::string st = "_glesTextureST" + std::to_string(i);
            scene->envColor[s][i] = gGles.glGetUniformLocation(program, env.c_str());
            scene->textureST[s][i] = gGles.glGetUniformLocation(program, st.c_str());
        }
    }
    gGles.genVertexArrays(1, &scene->vertexArray);
    s_Scene = scene;
    return scene;
}

// Other benchmarks share the context and change its state behind the
// device (and a device they destroy takes the emulation's programs with it):
// each side starts from the device's state sent anew, a 1x1 viewport without
// culling on the default framebuffer.
void ResetSceneState(FixedFunctionScene& scene)
{
    GfxDeviceGLES30& device = *scene.device;
    device.InvalidateState();
    const int viewport[4] = {0, 0, 1, 1};
    device.SetViewport(viewport);
    device.SetRasterState(scene.noCull);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, 1, 1);
    glDisable(GL_CULL_FACE);
}

void FixedFunctionDraws_Ours(benchmark::State& state)
{
    FixedFunctionScene* scene = MakeFixedFunctionScene();
    if (scene == nullptr)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    GfxDeviceGLES30& device = *scene->device;
    ResetSceneState(*scene);
    VertexStreamSource stream;
    stream.buffer = scene->quad;
    stream.stride = 24;
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 0);
    channels.Bind(kShaderChannelNormal, 2);
    DrawBuffersRange range;
    range.vertexCount = 3;
    auto draw = [&](int i)
    {
        ApplyState(device, *scene, i % kStates);
        device.DrawBuffers(nullptr, &stream, 1, &range, 1, scene->declaration, channels);
    };
    // Every state drawn once first: its program linked and compiled by the
    // renderer before the timing starts.
    for (int i = 0; i < kStates; ++i)
        draw(i);
    gGles.glFinish();
    for (auto _ : state)
    {
        for (int i = 0; i < kDraws; ++i)
            draw(i);
        gGles.glFinish();
    }
    state.counters["links"] = GetFFCacheStatsGLES().programsLinked;
    state.SetItemsProcessed(state.iterations() * kDraws);
}

void FixedFunctionDraws_Peer(benchmark::State& state)
{
    FixedFunctionScene* scene = MakeFixedFunctionScene();
    if (scene == nullptr)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The values the device sends for these states: its default colour and
    // material, the stages' colour, an exponential-squared fog of density 0.1.
    const float white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 0}, color[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    const float st[4] = {1, 1, 0, 0}, fog[4] = {0.1f * 1.2011224f, 0.1f * 1.442695f, 0, 0};
    const float ambient[4] = {0.2f, 0.2f, 0.2f, 1}, diffuse[4] = {0.8f, 0.8f, 0.8f, 1}, emission[4] = {0, 0, 0, 1};
    ResetSceneState(*scene);
    GLuint buffers[2] = {};
    glGenBuffers(2, buffers);
    const GLuint vertices = buffers[0], transforms = buffers[1];
    const float v[] = {-1, -1, 0.5f, 0, 0, 1, 1, -1, 0.5f, 0, 0, 1, -1, 1, 0.5f, 0, 0, 1};
    gGles.bindVertexArray(scene->vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, vertices);
    glBufferData(GL_ARRAY_BUFFER, sizeof(v), v, GL_STATIC_DRAW);
    glBindBuffer(GL_UNIFORM_BUFFER, transforms);
    glBufferData(GL_UNIFORM_BUFFER, scene->transformBlockSize, nullptr, GL_DYNAMIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, transforms);
    auto draw = [&](int i)
    {
        const int s = i % kStates;
        // What a hand-written pass does per draw: its program, the
        // attributes of its mesh, its colour, stage, fog and lighting
        // values.
        glUseProgram(scene->programs[s]);
        glBindBuffer(GL_ARRAY_BUFFER, vertices);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, nullptr);
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<const void*>(12));
        if (scene->ffColor[s] >= 0)
            glUniform4fv(scene->ffColor[s], 1, white);
        for (int t = 0; t < 2; ++t)
        {
            if (scene->envColor[s][t] >= 0)
                glUniform4fv(scene->envColor[s][t], 1, color);
            if (scene->textureST[s][t] >= 0)
                glUniform4fv(scene->textureST[s][t], 1, st);
        }
        if (scene->fogParams[s] >= 0)
        {
            glUniform4fv(scene->fogParams[s], 1, fog);
            glUniform4fv(scene->fogColor[s], 1, black);
        }
        if (scene->materialDiffuse[s] >= 0)
        {
            glUniform4fv(scene->lightModelAmbient[s], 1, black);
            glUniform4fv(scene->materialEmission[s], 1, emission);
            glUniform4fv(scene->materialAmbient[s], 1, ambient);
            glUniform4fv(scene->materialDiffuse[s], 1, diffuse);
        }
        glDrawArrays(GL_TRIANGLES, 0, 3);
    };
    // One camera and one object transform for the frame's draws.
    auto frameTransforms = [&]
    {
        glBindBuffer(GL_UNIFORM_BUFFER, transforms);
        glBufferSubData(GL_UNIFORM_BUFFER, scene->mvpOffset, sizeof(identity), identity);
    };
    frameTransforms();
    for (int i = 0; i < kStates; ++i)
        draw(i);
    glFinish();
    for (auto _ : state)
    {
        frameTransforms();
        for (int i = 0; i < kDraws; ++i)
            draw(i);
        glFinish();
    }
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, 0);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(2, buffers);
    gGles.bindVertexArray(0);
    state.SetItemsProcessed(state.iterations() * kDraws);
}

BENCHMARK(FixedFunctionDraws_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(FixedFunctionDraws_Peer)->Unit(benchmark::kMillisecond);
}  // namespace
