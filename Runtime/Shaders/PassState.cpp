/*
 * Turns the parsed render state of a pass into runtime values and device state objects, and sets
 * both with the shader programs at draw time. ConvertPassState copies the parsed values and
 * prepares a first set of objects under key 0, and CollectStateProperties lists the material
 * properties that feed such objects. PrepareDeviceStates resolves the values against property
 * sheets and keeps one set per state key until the device generation changes. ApplyOn picks the
 * programs, adds fixed-function state when there is no vertex program, and binds the set for the
 * key. Alpha test and stencil references are resolved per draw, outside the sets.
 */
#include "Runtime/Shaders/PassState.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Files/Hashes.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/Pass.h"
#include "Runtime/Shaders/Program.h"
#include "Runtime/Shaders/RenderTargetClear.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace Shadrel
{
namespace
{
// Either of the top two bits marks a built-in id, so 0x40000000 is built in and 0x3FFFFFFF is not.
// The value -1 for "no property" has both bits set and passes this test too.
bool IsBuiltinId(int32_t id)
{
    return (uint32_t(id) & 0xC0000000u) != 0;
}

bool IsMaterialProperty(int32_t id)
{
    return id != -1 && !IsBuiltinId(id);
}

void ConvertValue(ParserValue& out, const ParserValue& in, PassPropertySet& properties)
{
    out = in;
    properties.Add(in.property, 4);
}

// A colour is either one reference to a vector property or four separate channels. With a
// reference the channels are reset to literal 0 and 16 bytes are recorded; without one, each
// channel that names a property records its own 4 bytes.
void ConvertColor(ParserColor& out, const ParserColor& in, PassPropertySet& properties)
{
    if (in.reference != -1)
    {
        for (ParserValue& channel : out.channels)
            channel = {0, -1};
        out.reference = in.reference;
        properties.Add(in.reference, 16);
        return;
    }
    out.reference = -1;
    for (int i = 0; i < 4; ++i)
        ConvertValue(out.channels[i], in.channels[i], properties);
}

float Resolve(const ParserValue& value, const PropertySheet* sheet, const PropertySheet* globals)
{
    return ResolvePassValue(value, sheet, globals);
}

// The range is tested on the float because casting a float that does not fit an int is undefined.
// For the range 0 to 7, 3.9 gives 3, 7.5 gives 7, -2 gives 0 and a huge value gives 7.
int Clamp(float value, int low, int high)
{
    // Truncation first (what a cast does), then the range; NaN counts as low.
    if (!(value >= float(low)))
        return low;
    if (value >= float(high))
        return high;
    return int(value);
}

// A value bound to a property never matches, whatever number is stored beside the id, since the
// number used at draw time may come from a sheet.
bool IsLiteral(const ParserValue& value, float literal)
{
    return value.property == -1 && value.value == literal;
}

// Idle means exactly the literals 8, 0, 0 and 0. A group with a property in it counts as active
// even while that property resolves to the same numbers.
bool IsIdleGroup(const PassStencilGroup& group)
{
    return IsLiteral(group.comparison, 8) && IsLiteral(group.passOp, 0) && IsLiteral(group.failOp, 0) &&
           IsLiteral(group.depthFailOp, 0);
}

void ResolveFace(GfxStencilFace& face, const PassStencilGroup& group, const PropertySheet* sheet,
                 const PropertySheet* globals)
{
    face.func = uint8_t(Clamp(Resolve(group.comparison, sheet, globals), 0, 8));
    face.passOp = uint8_t(Clamp(Resolve(group.passOp, sheet, globals), 0, 7));
    face.failOp = uint8_t(Clamp(Resolve(group.failOp, sheet, globals), 0, 7));
    face.zFailOp = uint8_t(Clamp(Resolve(group.depthFailOp, sheet, globals), 0, 7));
}

// The tag's value is compared without regard to case, so "ShadowCaster" matches as well. An empty
// map answers before any tag is looked up.
bool IsShadowCasterTags(const ParserTagMap& tags)
{
    if (tags.empty())
        return false;
    auto found = tags.find(ShaderTag::GetOrCreate("LIGHTMODE"));
    if (found == tags.end())
        return false;
    return strcasecmp(ShaderTag::GetName(found->second).c_str(), "SHADOWCASTER") == 0;
}
}  // namespace

bool PassPropertySet::Add(int32_t id, int32_t bytes)
{
    if (!IsMaterialProperty(id))
        return false;
    // Contains searches by halves and needs the ids sorted, so the new id is appended and then
    // rotated into its place: adding 5 to {2, 9} gives {2, 9, 5} and then {2, 5, 9}.
    int32_t* at = std::lower_bound(ids.begin(), ids.end(), id);
    if (at != ids.end() && *at == id)
        return false;
    // The place is kept as an index because push_back may move the storage and leave the iterator
    // dangling.
    const size_t position = size_t(at - ids.begin());
    ids.push_back(id);
    std::rotate(ids.begin() + position, ids.end() - 1, ids.end());
    // Reached only for a new id, so a property used by several values counts its bytes once.
    byteTotal += bytes;
    return true;
}

bool PassPropertySet::Contains(int32_t id) const
{
    return std::binary_search(ids.begin(), ids.end(), id);
}

PassState::PassState() : m_DeviceStates(kMemShader)
{
    ParserState defaults;
    SetDefaultPassState(defaults);
    PassPropertySet ignored;
    // Every field starts from the language's defaults, so a pass the builder
    // never converts still draws with sane state.
    ConvertPassState(*this, defaults.state, defaults.tags, ignored);
    // The conversion above fills in values only; device objects first appear when
    // PrepareDeviceStates runs.
    m_DeviceStates.clear();
}

// Each slot that is not null holds a claim on its Program, given up here. A copied PassState would
// release the same programs twice, which the deleted copy operations rule out.
PassState::~PassState()
{
    for (Program*& program : m_Programs)
    {
        if (program != nullptr)
            program->Release(kMemShader);
        program = nullptr;
    }
}

void SetDefaultPassState(ParserState& state)
{
    InitDefaultParserState(state);
}

// Key 0 is prepared without a material sheet, so its objects rest on literals and global values
// alone. IsBlendSupported asks for this set.
void ConvertPassState(PassState& s, const ParserState& node, PassPropertySet& properties)
{
    ConvertPassState(s, node.state, node.tags, properties);
    s.PrepareDeviceStates(0, nullptr, &GetShaderGlobalState().globalProperties);
}

// Values that go through ConvertValue or ConvertColor are resolved at draw time and record their
// ids in properties. The ParserValue fields copied by plain assignment feed the device state
// objects instead, and CollectStateProperties gathers their ids.
void ConvertPassState(PassState& s, const ParserRenderState& t, const ParserTagMap& tags, PassPropertySet& properties)
{
    ConvertValue(s.m_Shininess, t.shininess, properties);
    s.m_Lighting = t.lighting;
    ConvertColor(s.m_ConstantColor, t.constantColor, properties);
    ConvertColor(s.m_Diffuse, t.diffuse, properties);
    ConvertColor(s.m_Ambient, t.ambient, properties);
    ConvertColor(s.m_Specular, t.specular, properties);
    ConvertColor(s.m_Emission, t.emission, properties);
    s.m_SeparateSpecular = t.separateSpecular;
    ConvertValue(s.m_FogStart, t.fogStart, properties);
    ConvertValue(s.m_FogEnd, t.fogEnd, properties);
    ConvertValue(s.m_FogDensity, t.fogDensity, properties);
    ConvertColor(s.m_FogColor, t.fogColor, properties);
    s.m_FogMode = t.fogMode;
    s.m_ColorMaterialMode = t.colorMaterialMode;
    ConvertValue(s.m_AlphaTestReference, t.alphaTestReference, properties);
    s.m_CullMode = t.cull;
    s.m_DepthOffsetUnits = t.offsetUnits;
    s.m_DepthOffsetFactor = t.offsetFactor;
    // Shadow casters get their depth offset from the shadow settings; the
    // old "Offset 1, 1" written for them would only double it.
    if (IsLiteral(t.offsetFactor, 1) && IsLiteral(t.offsetUnits, 1) && IsShadowCasterTags(tags))
    {
        // Both offsets become literal 0. Only the literal pair 1, 1 qualifies: an offset of 1, 2
        // or one driven by a property stays as written.
        s.m_DepthOffsetFactor = {0, -1};
        s.m_DepthOffsetUnits = {0, -1};
    }
    s.m_BlendSource = t.blendSourceColor;
    s.m_BlendDestination = t.blendDestinationColor;
    s.m_BlendSourceAlpha = t.blendSourceAlpha;
    s.m_BlendDestinationAlpha = t.blendDestinationAlpha;
    s.m_BlendOperationColor = t.blendOperationColor;
    s.m_BlendOperationAlpha = t.blendOperationAlpha;
    s.m_ColorMask = t.colorMask;
    s.m_AlphaTestFunction = t.alphaTestFunction;
    s.m_AlphaToCoverage = t.alphaToMask;
    s.m_DepthTestFunction = t.zTest;
    s.m_DepthWrite = t.zWrite;
    ConvertValue(s.m_StencilReference, t.stencilReference, properties);
    s.m_StencilReadMask = t.stencilReadMask;
    s.m_StencilWriteMask = t.stencilWriteMask;
    // The entries follow the field order of PassStencilGroup: comparison, pass, fail, depth fail.
    // All four have the same type, so a swapped pair would still compile.
    s.m_StencilGroups[0] = {t.stencilCompare, t.stencilPass, t.stencilFail, t.stencilZFail};
    s.m_StencilGroups[1] = {t.frontCompare, t.frontPass, t.frontFail, t.frontZFail};
    s.m_StencilGroups[2] = {t.backCompare, t.backPass, t.backFail, t.backZFail};
    s.m_GpuProgramID = t.gpuProgramID;
    s.m_UsesColor = t.colorMaterialMode != 0;
}

// The pointer aims into m_DeviceStates and goes stale once PrepareDeviceStates adds or clears
// sets. An unknown key still yields the first set, so a caller that needs an exact match has to
// compare the key itself.
const DeviceStateSet* PassState::FindDeviceStates(uint32_t key) const
{
    for (const DeviceStateSet& set : m_DeviceStates)
        if (set.key == key)
            return &set;
    return m_DeviceStates.empty() ? nullptr : &m_DeviceStates[0];
}

// A stored key is answered without looking at sheet or globals, so the key has to stand for the
// values they resolve to. The set is returned by value, which keeps it usable when the array grows
// later.
DeviceStateSet PassState::PrepareDeviceStates(uint32_t key, const PropertySheet* sheet, const PropertySheet* globals)
{
    const uint32_t generation = GetGfxDeviceGeneration();
    // This has to come before the search, or a matching key could hand out objects that belong to
    // another device.
    if (generation != m_DeviceStatesGeneration)
    {
        m_DeviceStates.clear();
        m_DeviceStatesGeneration = generation;
    }
    for (const DeviceStateSet& set : m_DeviceStates)
        if (set.key == key)
            return set;

    GfxBlendState blend;
    // Material values can be any number, and the cast to uint8_t alone would wrap: 300 would turn
    // into 44, while the clamp makes it 10.
    blend.srcBlend = uint8_t(Clamp(Resolve(m_BlendSource, sheet, globals), 0, 10));
    blend.dstBlend = uint8_t(Clamp(Resolve(m_BlendDestination, sheet, globals), 0, 10));
    blend.srcBlendAlpha = uint8_t(Clamp(Resolve(m_BlendSourceAlpha, sheet, globals), 0, 10));
    blend.dstBlendAlpha = uint8_t(Clamp(Resolve(m_BlendDestinationAlpha, sheet, globals), 0, 10));
    blend.blendOp = uint8_t(Clamp(Resolve(m_BlendOperationColor, sheet, globals), 0, 20));
    blend.blendOpAlpha = uint8_t(Clamp(Resolve(m_BlendOperationAlpha, sheet, globals), 0, 20));
    blend.renderTargetWriteMask = uint32_t(Clamp(Resolve(m_ColorMask, sheet, globals), 0, 15));
    blend.alphaTest = uint8_t(Clamp(Resolve(m_AlphaTestFunction, sheet, globals), 0, 8));
    blend.spare = Resolve(m_AlphaToCoverage, sheet, globals) != 0 ? 1 : 0;

    GfxDepthState depth;
    depth.depthWrite = Resolve(m_DepthWrite, sheet, globals) != 0 ? 1 : 0;
    depth.depthFunc = uint8_t(Clamp(Resolve(m_DepthTestFunction, sheet, globals), 0, 8));

    GfxRasterState raster;
    raster.cullMode = Clamp(Resolve(m_CullMode, sheet, globals), 0, 2);
    raster.depthBias = int32_t(Resolve(m_DepthOffsetUnits, sheet, globals));
    raster.slopeScaledDepthBias = Resolve(m_DepthOffsetFactor, sheet, globals);

    GfxStencilState stencil;
    // The masks keep their low eight bits instead of being clamped, so 255 stays 255 and -1
    // becomes 255.
    stencil.readMask = uint8_t(int(Resolve(m_StencilReadMask, sheet, globals)));
    stencil.writeMask = uint8_t(int(Resolve(m_StencilWriteMask, sheet, globals)));
    const PassStencilGroup* front = nullptr;
    const PassStencilGroup* back = nullptr;
    // An idle shared group leaves each face to its own group. Otherwise the shared group goes to
    // the faces that survive culling: the back faces with kCullFront, both with kCullOff, and the
    // front faces in the remaining case. The culled side still takes its own group. The cull mode
    // must therefore be resolved before this point.
    if (IsIdleGroup(m_StencilGroups[0]))
    {
        front = &m_StencilGroups[1];
        back = &m_StencilGroups[2];
    }
    else if (raster.cullMode == kCullFront)
    {
        front = &m_StencilGroups[1];
        back = &m_StencilGroups[0];
    }
    else if (raster.cullMode == kCullOff)
        front = back = &m_StencilGroups[0];
    else
    {
        front = &m_StencilGroups[0];
        back = &m_StencilGroups[2];
    }
    // An idle face keeps the defaults of GfxStencilState. One active face is enough to enable the
    // stencil state for the whole set.
    if (!IsIdleGroup(*front))
    {
        ResolveFace(stencil.front, *front, sheet, globals);
        stencil.stencilEnable = 1;
    }
    if (!IsIdleGroup(*back))
    {
        ResolveFace(stencil.back, *back, sheet, globals);
        stencil.stencilEnable = 1;
    }

    DeviceStateSet set = {key, nullptr, nullptr, nullptr, nullptr};
    GfxDevice* device = GetGfxDevice();
    // Without a device the set is still stored under its key, with null objects; IsBlendSupported
    // allows for a null blend object.
    if (device != nullptr)
    {
        set.blend = device->CreateBlendState(blend);
        set.depth = device->CreateDepthState(depth);
        set.raster = device->CreateRasterState(raster);
        set.stencil = device->CreateStencilState(stencil);
    }
    m_DeviceStates.push_back(set);
    return set;
}

// Lists each material property behind the device state objects once, in order of first use.
// ApplyOn can build a state key from this list. The same ids are merged into shaderList, which
// keeps what it already holds.
void PassState::CollectStateProperties(const PropertySheet* defaultSheet, dynamic_array<int32_t>& shaderList)
{
    m_StatePropertyIds.clear();
    m_DependsOnGlobalProperties = false;
    const ParserValue* pairs[28] = {
        &m_BlendSource,         &m_BlendDestination,    &m_BlendSourceAlpha,  &m_BlendDestinationAlpha,
        &m_BlendOperationColor, &m_BlendOperationAlpha, &m_ColorMask,         &m_AlphaTestFunction,
        &m_AlphaToCoverage,     &m_DepthWrite,          &m_DepthTestFunction, &m_CullMode,
        &m_DepthOffsetUnits,    &m_DepthOffsetFactor,   &m_StencilReadMask,   &m_StencilWriteMask};
    // The 16 single values and 3 groups of 4 fill the 28 entries exactly. Another ParserValue read
    // by PrepareDeviceStates needs a place here and a larger array, or a change of its property
    // would not change the key.
    int count = 16;
    for (const PassStencilGroup& group : m_StencilGroups)
    {
        pairs[count++] = &group.comparison;
        pairs[count++] = &group.passOp;
        pairs[count++] = &group.failOp;
        pairs[count++] = &group.depthFailOp;
    }
    for (const ParserValue* pair : pairs)
    {
        const int32_t id = pair->property;
        if (!IsMaterialProperty(id))
            continue;
        if (std::find(m_StatePropertyIds.begin(), m_StatePropertyIds.end(), id) == m_StatePropertyIds.end())
            m_StatePropertyIds.push_back(id);
        // A property that the default sheet lacks may take its value from the globals, which can
        // change between draws. One such property is enough to make ApplyOn compute the key anew
        // on every draw.
        if (defaultSheet == nullptr || defaultSheet->FindFloat(id) == nullptr)
            m_DependsOnGlobalProperties = true;
    }
    for (int32_t id : m_StatePropertyIds)
        if (std::find(shaderList.begin(), shaderList.end(), id) == shaderList.end())
            shaderList.push_back(id);
}

bool PassState::IsBlendSupported() const
{
    if (m_Error)
        return false;
    // This judges the set for key 0, or the first set if there is no such key. With no set or no
    // blend object there is nothing to test, and the blend counts as supported.
    const DeviceStateSet* set = FindDeviceStates(0);
    if (set == nullptr || set->blend == nullptr)
        return true;
    const GfxBlendState& b = set->blend->sourceState;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool usesColorFactors = b.srcBlend == kBlendSrcColor || b.srcBlend == kBlendOneMinusSrcColor ||
                                  b.dstBlend == kBlendDstColor || b.dstBlend == kBlendOneMinusDstColor;
    if (usesColorFactors && !caps.hasBlendSrcDstColor)
        return false;
    // Without separate alpha blending one equation serves colour and alpha, so both factors and
    // the operation have to agree between the two.
    if (!caps.hasSeparateAlphaBlend &&
        (b.srcBlend != b.srcBlendAlpha || b.dstBlend != b.dstBlendAlpha || b.blendOp != b.blendOpAlpha))
        return false;
    for (int op : {int(b.blendOp), int(b.blendOpAlpha)})
    {
        if ((op == kBlendOpSub || op == kBlendOpRevSub) && !caps.hasBlendSubtract)
            return false;
        if ((op == kBlendOpMin || op == kBlendOpMax) && !caps.hasBlendMinMax)
            return false;
    }
    if (b.blendOp >= 5 && b.blendOp <= 20 && !caps.hasBlendLogicOps)
        return false;
    return true;
}

uint32_t ComputeStateKey(const dynamic_array<int32_t>& ids, const PropertySheet* sheet,
                         const ShaderGlobalState& globalState)
{
    return HashFloatProperties(ids, sheet, globalState);
}

// The top byte is the scale, the next one holds source 0 in its low two bits and modifier 0 above
// them, and the lowest byte holds source 1 and modifier 1 the same way. Bit 15 decides how the
// remaining byte is read. For 0x0106A504 the scale is 1, source 0 is 2, source 1 is 0, source 2 is
// 1, all modifiers are 1 and the operation is 8. For 0x01060304 bit 15 is clear, so the operation
// is 3 and the third source is zeroed.
void DecodeCombiner(uint32_t word, int& operation, int sources[3], int modifiers[3], int& scale)
{
    sources[0] = int((word >> 16) & 3);
    modifiers[0] = int((word >> 18) & 0x3F);
    sources[1] = int(word & 3);
    modifiers[1] = int((word >> 2) & 0x3F);
    scale = int(word >> 24);
    if ((word & 0x8000u) != 0)
    {
        sources[2] = int((word >> 8) & 3);
        // The lowest bit of the third modifier is always set, so the raw values 0 to 7 come out as
        // 1, 1, 3, 3, 5, 5, 7, 7.
        modifiers[2] = int(((word >> 10) & 7) & 6) | 1;
        operation = ((word >> 13) & 3) != 0 ? 8 : 5;
    }
    else
    {
        operation = int((word >> 8) & 0xFF);
        sources[2] = 0;
        modifiers[2] = 0;
    }
}

DecodedCombiner DecodeCombiner(uint32_t word)
{
    DecodedCombiner decoded;
    DecodeCombiner(word, decoded.operation, decoded.sources, decoded.modifiers, decoded.scale);
    return decoded;
}
}  // namespace Shadrel

namespace Shadrel
{
// Null can also mean that there is no device, in which case nothing has been set.
const VertexChannelBindings* PassState::Apply(uint32_t key, const PropertySheet* sheet, ShaderGlobalState& globalState,
                                              RuntimeShader* shader, Pass& pass)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return nullptr;
    return ApplyOn(*device, key, sheet, globalState, shader, pass);
}

namespace
{
// Literal values are most of them: they skip the sheet lookups.
inline float ResolveLiteralFirst(const ParserValue& value, const PropertySheet* sheet, const PropertySheet* globals)
{
    return value.property == -1 ? value.value : ResolvePassValue(value, sheet, globals);
}

// Values written for a threadable device live on the stack when they fit.
const size_t kStackValueBytes = 1024;
}  // namespace

// Programs are settled first because the fixed-function part depends on whether a vertex program
// was found. The returned bindings live inside the chosen SubProgram and are valid only as long as
// that record.
const VertexChannelBindings* PassState::ApplyOn(GfxDevice& device, uint32_t key, const PropertySheet* sheet,
                                                ShaderGlobalState& globalState, RuntimeShader* shader, Pass& pass)
{
    const PropertySheet* globals = &globalState.globalProperties;
    ShaderKeywordSet keywords;
    keywords.words[0] = globalState.globalKeywords[0];
    keywords.words[1] = globalState.globalKeywords[1];

    SubProgram* vertexProgram;
    if (const PassProgramSelection* plain = pass.FindPlainSelection(keywords))
    {
        // The same programs as the last draw, ready and without values: the
        // device takes the arrays as they stand.
        vertexProgram = plain->subPrograms[kShaderVertex];
        if (device.IsThreadable())
        {
            const uint8_t* const noValues[kShaderTypeCount] = {};
            static_cast<GfxThreadableDevice&>(device).SetShadersThreadable(plain->programs, plain->parameters,
                                                                           noValues);
        }
        else
            device.SetShadersMainThread(plain->programs, sheet, plain->parameters);
    }
    else
    {
        SubProgram* selected[kShaderTypeCount] = {};
        const bool chosen = pass.SelectPrograms(shader, keywords, selected);
        vertexProgram = selected[kShaderVertex];

        GpuProgram* programs[kShaderTypeCount] = {};
        GpuProgramParameters* parameters[kShaderTypeCount] = {};
        for (int i = 0; i < kShaderTypeCount; ++i)
        {
            if (selected[i] == nullptr)
                continue;
            programs[i] = selected[i]->GetGpuProgram();
            parameters[i] = &selected[i]->GetParams();
        }
        if (device.IsThreadable())
        {
            // A device that renders itself takes the values written out here,
            // only for the programs that have any.
            alignas(16) uint8_t stackValues[kStackValueBytes];
            size_t stackUsed = 0;
            uint8_t* values[kShaderTypeCount] = {};
            bool allocated[kShaderTypeCount] = {};
            const GpuProgramParameters* constParameters[kShaderTypeCount] = {};
            for (int i = 0; i < kShaderTypeCount; ++i)
            {
                constParameters[i] = parameters[i];
                if (parameters[i] == nullptr)
                    continue;
                // Parameters that are not ready, as after SubProgram::Compile has replaced them,
                // are brought up to date before their value size is read.
                if (parameters[i]->m_Status != GpuProgramParameters::kStatusReady)
                    parameters[i]->MarkReady();
                if (parameters[i]->m_ValuesSize <= 0)
                    continue;
                const size_t size = size_t(parameters[i]->m_ValuesSize);
                // Rounding up to 16 keeps each block in the stack buffer aligned. Blocks of 1000
                // and 20 bytes need 1008 and 32; the second would end at 1040, past 1024, and goes
                // to the heap, while a later block of 16 bytes still fits.
                const size_t padded = (size + 15) & ~size_t(15);
                if (stackUsed + padded <= kStackValueBytes)
                {
                    values[i] = stackValues + stackUsed;
                    stackUsed += padded;
                }
                else
                {
                    values[i] = static_cast<uint8_t*>(VANTU_MALLOC_ALIGNED(kMemTempAlloc, size, 16));
                    allocated[i] = true;
                }
                // Bytes that the writer does not fill reach the device as zero instead of leftover
                // memory.
                std::memset(values[i], 0, size);
                parameters[i]->WriteParameterValues(sheet, globals, values[i], nullptr, nullptr);
            }
            static_cast<GfxThreadableDevice&>(device).SetShadersThreadable(programs, constParameters, values);
            // Heap blocks are freed here and the stack buffer ends with this scope, so the device
            // has to be done with the values, or have copied them, when the call returns.
            for (int i = 0; i < kShaderTypeCount; ++i)
                if (allocated[i])
                    VANTU_FREE(kMemTempAlloc, values[i]);
        }
        else
            device.SetShadersMainThread(programs, sheet, parameters);
        // Noted only after the parameters were prepared and handed over, because the short path at
        // the top uses a noted selection without preparing it again.
        if (chosen)
            pass.NotePreparedSelection(keywords);
    }

    if (vertexProgram == nullptr)
    {
        // A mode of -1 means the pass sets none and the device's current fog mode applies. Zero
        // from either source turns fog off.
        const int fogMode = m_FogMode != -1 ? m_FogMode : device.GetFogParams().mode;
        if (fogMode != 0)
            ApplyFixedFunctionFog(fogMode, m_FogStart, m_FogEnd, m_FogDensity, m_FogColor, sheet, globals);
        else
            device.DisableFog();
        device.SetLightingFlags(m_Lighting, m_SeparateSpecular, m_ColorMaterialMode != 0);
        if (m_Lighting)
            ApplyFixedFunctionMaterial(m_Ambient, m_Diffuse, m_Specular, m_Emission, m_Shininess, sheet, globals);
        ApplyFixedFunctionColor(m_ConstantColor, sheet, globals);
    }

    // The caller's key does not follow changes of global values, so it is replaced by one computed
    // from the current values. A key seen before finds its stored set; a new one adds a set.
    if (m_DependsOnGlobalProperties)
    {
        key = ComputeStateKey(m_StatePropertyIds, sheet, globalState);
        PrepareDeviceStates(key, sheet, globals);
    }
    else if (m_DeviceStatesGeneration != GetGfxDeviceGeneration())
        PrepareDeviceStates(key, sheet, globals);
    // Looked up after the preparation above, which may have moved the array.
    const DeviceStateSet* set =
        !m_DeviceStates.empty() && m_DeviceStates[0].key == key ? &m_DeviceStates[0] : FindDeviceStates(key);
    if (set != nullptr)
    {
        // While recording, the reference is passed on as property id and value instead of a number
        // fixed at this moment.
        if (device.IsRecording())
            device.RecordSetBlendState(set->blend, m_AlphaTestReference.property, sheet, &m_AlphaTestReference);
        else
            device.SetBlendState(set->blend, ResolveLiteralFirst(m_AlphaTestReference, sheet, globals));
        device.SetDepthState(set->depth);
        device.SetRasterState(set->raster);
        device.SetStencilState(set->stencil, int(ResolveLiteralFirst(m_StencilReference, sheet, globals)));
    }
    return vertexProgram != nullptr ? &vertexProgram->GetChannels() : nullptr;
}
}  // namespace Shadrel
