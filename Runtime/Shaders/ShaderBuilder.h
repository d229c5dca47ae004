#pragma once

#include <cstddef>

#include "Runtime/Shaders/RuntimeShader.h"

class Shader;
class ShaderErrors;

namespace Shadrel
{
struct ParserShader;
struct ParserSubShader;
class ParserPass;
class ParserGrabPass;
class Pass;
class SubShader;

// The longest shader name a UsePass reference looks up. Longer names are
// refused with the split error rather than cut short, which could find
// another shader.
enum
{
    kMaxUsePassShaderName = 255,
};

// The most passes one subshader may hold once its UsePass references are
// expanded. Each reference copies every pass of that name, so a few lines per
// shader naming the shader before multiply; past this the subshader is
// refused with an error naming the shader.
enum
{
    kMaxPassesPerSubShader = 1 << 20,
};

// Parses a shader's text and builds its runtime form: null when the text does
// not parse, when errors were recorded, or when no subshader can run here.
// `tree` receives the parse tree (or null), which the caller deletes with
// DeleteParserShader. The references are read when baked and rebuilt from the
// name lookups otherwise.
RuntimeShader* BuildShaderFromText(const char* text, size_t length, ShaderReferences& references, bool baked,
                                   ParserShader** tree, ShaderErrors& errors, int renderer, const Shader* shader);
// Scans and parses the text (a UTF-8 byte order mark is skipped); null when
// the parser does not accept it.
ParserShader* ParseText(const char* text, size_t length, int renderer, ShaderErrors& errors);
RuntimeShader* BuildRuntimeShader(const ParserShader& tree, ShaderReferences& references, bool baked,
                                  ShaderErrors& errors, const Shader* shader);
// Null when the subshader is dropped (a UsePass that found no pass).
SubShader* BuildSubShader(const ParserSubShader& node, ShaderReferences& references, bool baked, ShaderErrors& errors,
                          const Shader* shader);
// Null when the pass is skipped (deferred passes where the device has no
// deferred path).
Pass* BuildPass(const ParserPass& node, ShaderErrors& errors, const Shader* shader);
Pass* BuildGrabPass(const ParserGrabPass& node);
}  // namespace Shadrel
