#pragma once

#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderParseTree.h"

class GfxDevice;
struct ShaderGlobalState;

namespace Shadrel
{
class PropertySheet;
class Program;
class Pass;
class RuntimeShader;

// The device state objects of one material state key.
struct DeviceStateSet
{
    uint32_t key;
    const DeviceBlendState* blend;
    const DeviceDepthState* depth;
    const DeviceRasterState* raster;
    const DeviceStencilState* stencil;
};

// The property ids a pass reads and the bytes their values take (4 per
// float, 16 per vector), kept sorted; filled while the pass is built.
struct PassPropertySet
{
    dynamic_array<int32_t> ids;
    int32_t byteTotal = 0;

    // Records id unless it is -1 or a device built-in; true on first insertion.
    bool Add(int32_t id, int32_t bytes);
    bool Contains(int32_t id) const;
};

// One group of stencil values in the order the device state reads them.
struct PassStencilGroup
{
    ParserValue comparison;
    ParserValue passOp;
    ParserValue failOp;
    ParserValue depthFailOp;
};

// The render state of one pass, every value a literal or a material
// property, and the device objects made from it per state key.
class PassState
{
public:
    PassState();
    ~PassState();
    PassState(const PassState&) = delete;
    PassState& operator=(const PassState&) = delete;

    DeviceStateSet PrepareDeviceStates(uint32_t key, const PropertySheet* sheet, const PropertySheet* globals);
    void CollectStateProperties(const PropertySheet* defaultSheet, dynamic_array<int32_t>& shaderStateProperties);
    bool IsBlendSupported() const;
    // Sets programs and state on the device for drawing; answers the channel
    // bindings of the chosen programs, or null for a fixed-function pass.
    const VertexChannelBindings* Apply(uint32_t key, const PropertySheet* sheet, ShaderGlobalState& globalState,
                                       RuntimeShader* shader, Pass& pass);
    // The same on a device the caller already holds.
    const VertexChannelBindings* ApplyOn(GfxDevice& device, uint32_t key, const PropertySheet* sheet,
                                         ShaderGlobalState& globalState, RuntimeShader* shader, Pass& pass);
    // The set with this key, else the first set, else null.
    const DeviceStateSet* FindDeviceStates(uint32_t key) const;

    dynamic_array<DeviceStateSet> m_DeviceStates;
    // The device generation the sets were made on: another device's state
    // objects mean nothing to the current one.
    uint32_t m_DeviceStatesGeneration = 0;
    ParserValue m_AlphaTestReference;
    ParserValue m_Shininess;
    ParserValue m_StencilReference;
    ParserColor m_ConstantColor;
    ParserColor m_Diffuse;
    ParserColor m_Ambient;
    ParserColor m_Specular;
    ParserColor m_Emission;
    bool m_Lighting = false;
    bool m_SeparateSpecular = false;
    ParserValue m_FogStart;
    ParserValue m_FogEnd;
    ParserValue m_FogDensity;
    ParserColor m_FogColor;
    int32_t m_FogMode = -1;
    int32_t m_ColorMaterialMode = 0;
    Program* m_Programs[kShaderTypeCount] = {};
    dynamic_array<ShaderKeywordSet> m_FailedVariantKeywords;
    bool m_Error = false;
    dynamic_array<int32_t> m_StatePropertyIds;
    bool m_DependsOnGlobalProperties = false;
    // Blend block.
    ParserValue m_BlendSource;
    ParserValue m_BlendDestination;
    ParserValue m_BlendSourceAlpha;
    ParserValue m_BlendDestinationAlpha;
    ParserValue m_BlendOperationColor;
    ParserValue m_BlendOperationAlpha;
    ParserValue m_ColorMask;
    ParserValue m_AlphaTestFunction;
    ParserValue m_AlphaToCoverage;
    ParserValue m_DepthWrite;
    ParserValue m_DepthTestFunction;
    ParserValue m_CullMode;
    ParserValue m_DepthOffsetUnits;
    ParserValue m_DepthOffsetFactor;
    ParserValue m_StencilReadMask;
    ParserValue m_StencilWriteMask;
    // Both faces, front faces, back faces.
    PassStencilGroup m_StencilGroups[3];
    int32_t m_GpuProgramID = -1;
    // Whether the pass uses the vertex colour (the colour material switch).
    bool m_UsesColor = false;
};

// The defaults of every pass: the bottom of the parser's state stack.
void SetDefaultPassState(ParserState& state);
// Fills the runtime state from the tree's state (tags decide the shadow
// caster offset rule), records property ids, and prepares key 0.
void ConvertPassState(PassState& passState, const ParserState& node, PassPropertySet& properties);
// The same from a pass node of the tree.
void ConvertPassState(PassState& passState, const ParserRenderState& state, const ParserTagMap& tags,
                      PassPropertySet& properties);

// A fixed-function combiner word taken apart.
struct DecodedCombiner
{
    int operation;
    int sources[3];
    int modifiers[3];
    int scale;
};
DecodedCombiner DecodeCombiner(uint32_t word);
void DecodeCombiner(uint32_t word, int& operation, int sources[3], int modifiers[3], int& scale);

// The key of the current values of the state property ids (equal values
// give equal keys).
uint32_t ComputeStateKey(const dynamic_array<int32_t>& ids, const PropertySheet* sheet,
                         const ShaderGlobalState& globalState);
}  // namespace Shadrel
