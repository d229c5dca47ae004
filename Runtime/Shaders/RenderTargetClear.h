#pragma once

#include <cstdint>

#include "Runtime/Shaders/ShaderParseTree.h"

struct DeviceBlendState;
struct ShaderGlobalState;

namespace Shadrel
{
class Pass;
class PropertySheet;
}  // namespace Shadrel

// Where partial clears find the engine's clear shader: the passes of its
// active subshader. Registered by the shader asset code; without it partial
// clears do nothing.
class IClearShaderSource
{
public:
    virtual ~IClearShaderSource() = default;
    // The pass count of the active subshader; passes receives the array.
    virtual int GetClearShaderPasses(Shadrel::Pass* const** passes) = 0;
};

// Clears the current render target: through the device when the viewport
// covers the target (or the device clears viewports itself), otherwise with
// the clear shader's quad.
void ClearCurrentTarget(uint32_t clearFlags, const float color[4], float depth, int stencil, int passArgument);
// The quad-drawn clear of the viewport; depth goes to the far plane. False
// when there was nothing to draw with (no device, no clear shader or not its
// eight passes).
bool ClearWithShader(uint32_t clearFlags, const float color[4], int passArgument);

// Fixed-function values of a pass turned into device calls; while the
// device records a display list, the unresolved values go to its recording
// forms instead.
void ApplyFixedFunctionFog(int mode, const Shadrel::ParserValue& start, const Shadrel::ParserValue& end,
                           const Shadrel::ParserValue& density, const Shadrel::ParserColor& color,
                           const Shadrel::PropertySheet* sheet, const Shadrel::PropertySheet* globals);
void ApplyFixedFunctionMaterial(const Shadrel::ParserColor& ambient, const Shadrel::ParserColor& diffuse,
                                const Shadrel::ParserColor& specular, const Shadrel::ParserColor& emission,
                                const Shadrel::ParserValue& shininess, const Shadrel::PropertySheet* sheet,
                                const Shadrel::PropertySheet* globals);
void ApplyFixedFunctionColor(const Shadrel::ParserColor& color, const Shadrel::PropertySheet* sheet,
                             const Shadrel::PropertySheet* globals);
void ApplyBlendStateWithAlphaRef(const DeviceBlendState* blend, const Shadrel::ParserValue& alphaReference,
                                 const Shadrel::PropertySheet* sheet, const Shadrel::PropertySheet* globals);

namespace Shadrel
{
// A value-or-property and a colour record resolved against the sheets.
float ResolvePassValue(const ParserValue& value, const PropertySheet* sheet, const PropertySheet* globals);
void ResolvePassColor(const ParserColor& color, const PropertySheet* sheet, const PropertySheet* globals, float out[4]);
}  // namespace Shadrel
