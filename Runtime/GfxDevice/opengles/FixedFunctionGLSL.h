#pragma once

// GLSL ES source for the fixed-function emulation, written from a
// FixedFunctionState. Version 300 and above get the "#version" line and the
// in/out keywords; below that the ES 2.0 attribute/varying forms.

#include <sstream>
#include <string>

#include "Runtime/GfxDevice/FixedFunctionState.h"

std::string GenerateFixedFunctionVertexGLSL(const FixedFunctionState& state, int languageVersion);
std::string GenerateFixedFunctionFragmentGLSL(const FixedFunctionState& state, int languageVersion);

// target: 0 the whole colour, 1 its rgb, 2 its alpha.
void WriteCombinerGLSL(std::ostringstream& out, int stage, uint32_t combiner, int target);
void WriteCombinerArgumentGLSL(std::ostringstream& out, int stage, int targetType, int operand, int source);

// Whether the vertex text declares the transforms in a uniform block: the
// generator asks the capabilities unless a caller (tests, the benchmark's
// peer) fixes it.
void SetFixedFunctionTransformBlockOverrideGLSL(int useBlock);
