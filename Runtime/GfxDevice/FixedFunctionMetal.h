#pragma once

// Metal shading language source for the fixed-function emulation, written
// from the same FixedFunctionState as the GLSL form, and the parameter lists
// describing the two uniform blocks the Metal device fills. Entry points are
// "ffpMtlVProgMain" and "ffpMtlFShaderMain".

#include <sstream>
#include <string>

#include "Runtime/GfxDevice/FixedFunctionState.h"

class GpuProgramParameters;

enum
{
    kFixedFunctionMetalVertexUniformSize = 912,
    kFixedFunctionMetalVertexMemberCount = 48,
    kFixedFunctionMetalFragmentMemberCount = 5,
};

std::string GenerateFixedFunctionMetalLibrary(const FixedFunctionState& state);
std::string GenerateFixedFunctionMetalVertex(const FixedFunctionState& state);
std::string GenerateFixedFunctionMetalFragment(const FixedFunctionState& state);
void GenerateFixedFunctionVertexSource(std::ostringstream& out, const FixedFunctionState& state);
void GenerateFixedFunctionFragmentSource(std::ostringstream& out, const FixedFunctionState& state);
void BuildFixedFunctionMetalParameters(GpuProgramParameters& vertex, GpuProgramParameters& fragment);

void WriteCombinerMetal(std::ostringstream& out, int stage, uint32_t combiner, int target);
void WriteCombinerArgumentMetal(std::ostringstream& out, int stage, int targetType, int operand, int source);

// Whether stage i samples its texture: a supported operation of its colour
// or alpha word reads source 1.
bool FixedFunctionStageUsesTexture(const FixedFunctionState& state, int stage);

// The uniform block members in order: Metal member name, type ("float4x4"
// or "float4") and the built-in parameter it carries.
struct FixedFunctionMetalMember
{
    const char* type;
    const char* member;
    const char* builtin;
};
const FixedFunctionMetalMember* GetFixedFunctionMetalVertexMembers();
const FixedFunctionMetalMember* GetFixedFunctionMetalFragmentMembers();
