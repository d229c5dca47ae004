#pragma once

// The OpenGL ES emulation of the fixed-function pipeline: one GLSL program
// per distinct FixedFunctionState, built from generated text on first use
// and kept for the process. Vertex and fragment shaders are cached apart, so
// that states differing only in what one stage reads share the other stage.

#include <cstdint>

#include "Runtime/GfxDevice/FixedFunctionState.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"

struct FFProgramGLES
{
    uint32_t program = 0;
    uint32_t vertexShader = 0;
    uint32_t fragmentShader = 0;
    GpuProgramParameters params;
    UniformCacheGLES uniformCache;
};

// A texture-combiner set: the stage descriptions are the set's own copy, so
// a caller may free its descriptions once the set exists.
struct TextureCombinersGLES
{
    int32_t count = 0;
    TextureCombinerDescription* stages = nullptr;
};

// Finds or builds the program of a state (null when its shaders failed to
// compile; a failed link gives a program whose name is 0). Generated with
// the capabilities' shading language version.
FFProgramGLES* GetFFProgramGLES(const FixedFunctionState& state);
// Deletes every cached shader and program; the device's destructor and a
// lost context run it.
void ClearFFCachesGLES();

// Figures of the caches: shaders compiled and programs linked since the
// caches were last cleared.
struct FFCacheStatsGLES
{
    int vertexShadersCompiled;
    int fragmentShadersCompiled;
    int programsLinked;
    int programsCached;
};
FFCacheStatsGLES GetFFCacheStatsGLES();
