// 10,000 draws alternating two materials' states (blend, depth, program, 8
// uniforms, 2 textures) at a 1x1 viewport: through the OpenGL ES device,
// against a raw GL loop making the same GL calls the device makes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "Benchmarks/GfxDevice/GlesBenchmarkContext.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlesEntryTable.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/TextureIdMap.h"

namespace
{
// The count is even, so each material gets 5,000 draws per pass, and the wrap from draw 9,999
// (material 1) to draw 0 (material 0) is still a change of material.
const int kDraws = 10000;

// The two stages in the device's program text: eight vector uniforms (all
// used, so that none is optimised away) and two samplers.
const char* const kProgramText =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "uniform highp vec4 u0;\n"
    "void main() { gl_Position = vec4(float(gl_VertexID) * 0.5 - 0.5, 0.0, 0.5, 1.0) + u0 * 1e-6; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform lowp vec4 u1, u2, u3, u4, u5, u6, u7;\n"
    "uniform lowp sampler2D a;\n"
    "uniform lowp sampler2D b;\n"
    "out lowp vec4 c;\n"
    "void main() { c = (u1 + u2 + u3 + u4 + u5 + u6 + u7) * 0.1 + texture(a, vec2(0.5)) * texture(b, vec2(0.5)); "
    "}\n"
    "#endif\n";

// What one material sets: its device states, program, uniforms and textures.
struct Material
{
    const DeviceBlendState* blend;
    const DeviceDepthState* depth;
    GlslGpuProgramGLES* program;
    // Handed to the program's constructor to fill in. MakeScene refuses a null params, because
    // both the value block below and the device's draws depend on it.
    CreateGpuProgramOutput output;
    // The program's values as the device takes them, in its parameters' order.
    std::vector<uint8_t> deviceValues;
    // Uniform locations for the raw loop only. The device is given deviceValues instead.
    GLint uniforms[8];
    float values[8][4];
    TextureID textures[2];
    GLuint glTextures[2];
    // The raw loop's form of the same states.
    bool blends;
    // These must describe the same states as the blend and depth objects above, or the two loops
    // would no longer measure the same work.
    GLenum src, dst, depthFunc;
    GLboolean depthWrite;
};

// Built once by MakeScene and shared by both benchmarks, which only read the materials.
struct Scene
{
    GfxDeviceGLES30* device = nullptr;
    Material materials[2];
    GLuint vertexArray = 0;
};

Scene* MakeScene()
{
    // Set only at the very end, once every step has succeeded, so a caller gets either a complete
    // scene or null.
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
        // Material 0 blends by source alpha and material 1 adds (one, one), so the blend state
        // differs between any two successive draws.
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
        // Both materials compile the same text but into a program object each, so alternating them
        // also switches programs.
        material.program = VANTU_NEW(GlslGpuProgramGLES, kMemGfxDevice, std::string(kProgramText), material.output);
        if (!material.program->IsSupported() || material.output.params == nullptr)
            return nullptr;
        const GLuint glProgram = material.program->GetGLName();
        for (int u = 0; u < 8; ++u)
        {
            char name[4] = {'u', char('0' + u), 0, 0};
            material.uniforms[u] = gGles.glGetUniformLocation(glProgram, name);
            // Adding m makes every component differ between the materials: values[2][1] is 0.3 for
            // material 0 and 0.4 for material 1. No uniform therefore keeps its value from one
            // draw to the next.
            for (int c = 0; c < 4; ++c)
                material.values[u][c] = 0.1f * (float)(u + c + m);
        }
        // The device reads the block in the order of its parameter list, which need not be u0 to
        // u7. The list is walked rather than the index, and each value is placed by its name.
        for (const GpuProgramParameters::ValueParameter& param : material.output.params->m_ValueParams)
        {
            const std::string name = FastPropertyName::GetName(param.nameId);
            // "u5" gives 5, a name of another shape gives -1, and "ux" gives 72, which the range
            // check turns away. Matrices and arrays are refused too, since each entry here is
            // exactly one 16-byte vector.
            const int u = name.size() == 2 && name[0] == 'u' ? name[1] - '0' : -1;
            if (u < 0 || u > 7 || param.isMatrix || param.arraySize > 1)
                return nullptr;
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(material.values[u]);
            material.deviceValues.insert(material.deviceValues.end(), bytes, bytes + sizeof(material.values[u]));
        }
        for (int t = 0; t < 2; ++t)
        {
            gGles.glGenTextures(1, &material.glTextures[t]);
            gGles.glBindTexture(GL_TEXTURE_2D, material.glTextures[t]);
            const uint8_t pixel[4] = {255, 128, 64, 255};
            gGles.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
            // The default minification filter expects mipmaps. With only level 0 present the
            // texture would be incomplete and would sample as black.
            gGles.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            material.textures[t] = scene->device->CreateTextureID();
            // Ties the device's id to the GL name: the device's loop passes the id, while the raw
            // loop binds the GL name directly.
            GetTextureIdMap().Insert((uint64_t)material.textures[t], material.glTextures[t]);
        }
        // The samplers' entries follow the values: texture id, mip bias and
        // dimension, 16 bytes each.
        for (const GpuProgramParameters::TextureParameter& param : material.output.params->m_TextureParams)
        {
            const std::string name = FastPropertyName::GetName(param.nameId);
            if (name != "a" && name != "b")
                return nullptr;
            uint8_t entry[16] = {};
            const uint64_t texture = (uint64_t)material.textures[name == "a" ? 0 : 1];
            std::memcpy(entry, &texture, sizeof(texture));
            // The id fills bytes 0 to 7, bytes 8 to 11 stay zero as a mip bias of 0, and this is
            // the low byte of the dimension on a little-endian machine. It is the same 2 that the
            // draw loop passes to SetTexture.
            entry[12] = 2;
            material.deviceValues.insert(material.deviceValues.end(), entry, entry + sizeof(entry));
        }
    }
    gGles.genVertexArrays(1, &scene->vertexArray);
    gGles.bindVertexArray(scene->vertexArray);
    // The three vertices share one y, so the triangle has no area and yields no fragments. What
    // gets timed is the cost of the calls and state changes, hardly that of shading.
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
    // The shader works from gl_VertexID alone, so the draws pass no index buffer and no streams,
    // just a default declaration and a range of three vertices.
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
            GpuProgram* programs[kShaderTypeCount] = {};
            const GpuProgramParameters* parameters[kShaderTypeCount] = {};
            const uint8_t* values[kShaderTypeCount] = {};
            // One GLSL program object holds both stages, so it goes into this slot alone and the
            // other slots stay null.
            programs[1] = m.program;
            parameters[1] = m.output.params;
            values[1] = m.deviceValues.data();
            device.SetShadersThreadable(programs, parameters, values);
            device.SetTexture(kShaderFragment, 0, 0, m.textures[0], 2, 0.0f);
            device.SetTexture(kShaderFragment, 1, 1, m.textures[1], 2, 0.0f);
            device.DrawBuffers(nullptr, nullptr, 0, &range, 1, &declaration, channels);
        }
        // GL may queue commands and return early. Waiting inside the timed loop charges each pass
        // for all of its own draws.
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
            glUseProgram(m.program->GetGLName());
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
