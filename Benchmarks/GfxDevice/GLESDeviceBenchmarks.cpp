// 10,000 draws alternating two materials' states (blend, depth, program, 8
// uniforms, 2 textures) at a 1x1 viewport: through the OpenGL ES device,
// against a raw GL loop making the same GL calls the device makes.
#include <benchmark/benchmark.h>

#include "Benchmarks/GfxDevice/GlesBenchmarkContext.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlesEntryTable.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/TextureIdMap.h"

namespace
{
const int kDraws = 10000;

const char* const kVertexShader =
    "#version 300 es\n"
    "uniform vec4 u[8];\n"
    "void main() { gl_Position = vec4(float(gl_VertexID) * 0.5 - 0.5, 0.0, 0.5, 1.0) + u[0] * 0.0; }\n";
const char* const kFragmentShader =
    "#version 300 es\n"
    "precision mediump float;\n"
    "uniform vec4 u[8];\n"
    "uniform sampler2D a;\n"
    "uniform sampler2D b;\n"
    "out vec4 c;\n"
    "void main() { c = u[1] + texture(a, vec2(0.5)) * texture(b, vec2(0.5)); }\n";

GLuint MakeProgram()
{
    GLuint program = gGles.glCreateProgram();
    for (GLenum type : {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER})
    {
        const char* source = type == GL_VERTEX_SHADER ? kVertexShader : kFragmentShader;
        GLuint shader = gGles.glCreateShader(type);
        gGles.glShaderSource(shader, 1, &source, nullptr);
        gGles.glCompileShader(shader);
        gGles.glAttachShader(program, shader);
        gGles.glDeleteShader(shader);
    }
    gGles.glLinkProgram(program);
    return program;
}

// What one material sets: its device states, program, uniforms and textures.
struct Material
{
    const DeviceBlendState* blend;
    const DeviceDepthState* depth;
    GLuint program;
    GLint uniforms[8];
    float values[8][4];
    TextureID textures[2];
    GLuint glTextures[2];
    // The raw loop's form of the same states.
    bool blends;
    GLenum src, dst, depthFunc;
    GLboolean depthWrite;
};

struct Scene
{
    GfxDeviceGLES30* device = nullptr;
    Material materials[2];
    GLuint vertexArray = 0;
};

Scene* MakeScene()
{
    static Scene* s_Scene = nullptr;
    if (s_Scene != nullptr || !MakeGlesContext())
        return s_Scene;
    Scene* scene = new Scene();
    scene->device = CreateGfxDeviceGLES30();
    if (scene->device == nullptr)
        return nullptr;
    for (int m = 0; m < 2; ++m)
    {
        Material& material = scene->materials[m];
        GfxBlendState blend;
        blend.srcBlend = blend.srcBlendAlpha = m == 0 ? kBlendSrcAlpha : kBlendOne;
        blend.dstBlend = blend.dstBlendAlpha = m == 0 ? kBlendOneMinusSrcAlpha : kBlendOne;
        material.blend = scene->device->CreateBlendState(blend);
        material.blends = true;
        material.src = m == 0 ? GL_SRC_ALPHA : GL_ONE;
        material.dst = m == 0 ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE;
        GfxDepthState depth;
        depth.depthFunc = m == 0 ? kFuncLEqual : kFuncLess;
        depth.depthWrite = m == 0;
        material.depth = scene->device->CreateDepthState(depth);
        material.depthFunc = m == 0 ? GL_LEQUAL : GL_LESS;
        material.depthWrite = m == 0 ? GL_TRUE : GL_FALSE;
        material.program = MakeProgram();
        for (int u = 0; u < 8; ++u)
        {
            char name[8] = {'u', '[', char('0' + u), ']', 0};
            material.uniforms[u] = gGles.glGetUniformLocation(material.program, name);
            for (int c = 0; c < 4; ++c)
                material.values[u][c] = 0.1f * (float)(u + c + m);
        }
        for (int t = 0; t < 2; ++t)
        {
            gGles.glGenTextures(1, &material.glTextures[t]);
            gGles.glBindTexture(GL_TEXTURE_2D, material.glTextures[t]);
            const uint8_t pixel[4] = {255, 128, 64, 255};
            gGles.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
            gGles.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            material.textures[t] = scene->device->CreateTextureID();
            GetTextureIdMap().Insert((uint64_t)material.textures[t], material.glTextures[t]);
        }
    }
    gGles.genVertexArrays(1, &scene->vertexArray);
    gGles.bindVertexArray(scene->vertexArray);
    const int viewport[4] = {0, 0, 1, 1};
    scene->device->SetViewport(viewport);
    s_Scene = scene;
    return scene;
}

void DrawAlternatingMaterials_Ours(benchmark::State& state)
{
    Scene* scene = MakeScene();
    if (scene == nullptr)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    GfxDeviceGLES30& device = *scene->device;
    VertexDeclarationGLES declaration;
    ChannelAssigns channels;
    DrawBuffersRange range;
    range.vertexCount = 3;
    for (auto _ : state)
    {
        for (int i = 0; i < kDraws; ++i)
        {
            const Material& m = scene->materials[i & 1];
            device.SetBlendState(m.blend, 0.0f);
            device.SetDepthState(m.depth);
            gGles.glUseProgram(m.program);
            for (int u = 0; u < 8; ++u)
                gGles.glUniform4fv(m.uniforms[u], 1, m.values[u]);
            device.SetTexture(kShaderFragment, 0, 0, m.textures[0], 2, 0.0f);
            device.SetTexture(kShaderFragment, 1, 1, m.textures[1], 2, 0.0f);
            device.DrawBuffers(nullptr, nullptr, 0, &range, 1, &declaration, channels);
        }
        gGles.glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}

void DrawAlternatingMaterials_Peer(benchmark::State& state)
{
    Scene* scene = MakeScene();
    if (scene == nullptr)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    // The GL calls the device makes for the same loop, made directly.
    GLuint active = 1;
    for (auto _ : state)
    {
        for (int i = 0; i < kDraws; ++i)
        {
            const Material& m = scene->materials[i & 1];
            glBlendFuncSeparate(m.src, m.dst, m.src, m.dst);
            glDepthFunc(m.depthFunc);
            glDepthMask(m.depthWrite);
            glUseProgram(m.program);
            for (int u = 0; u < 8; ++u)
                glUniform4fv(m.uniforms[u], 1, m.values[u]);
            for (GLuint t = 0; t < 2; ++t)
            {
                if (active != t)
                {
                    glActiveTexture(GL_TEXTURE0 + t);
                    active = t;
                }
                glBindTexture(GL_TEXTURE_2D, m.glTextures[t]);
            }
            glDrawArrays(GL_TRIANGLES, 0, 3);
        }
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}

BENCHMARK(DrawAlternatingMaterials_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(DrawAlternatingMaterials_Peer)->Unit(benchmark::kMillisecond);
}  // namespace
