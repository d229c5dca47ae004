#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Containers/stl_allocator.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

// The parse tree of one shader description text: a faithful, still unresolved
// image of the text. Render state values may be literals or material property
// references, pass references are still texts and programs are still texts
// with their parameter tables. Shader construction reads it and frees it.
namespace Shadrel
{
typedef std::basic_string<char, std::char_traits<char>, stl_allocator<char, kMemShader>> ParserString;
template <class T>
using ParserList = std::vector<T, stl_allocator<T, kMemShader>>;
// Tag id to tag id, ordered by the name's id.
typedef std::map<int32_t, int32_t, std::less<int32_t>, stl_allocator<std::pair<const int32_t, int32_t>, kMemShader>>
    ParserTagMap;

// A literal (property id -1) or a reference to a material property (value 0).
struct ParserValue
{
    float value;
    int32_t property;
};
inline ParserValue MakeParserValue(float value, int32_t property = -1)
{
    ParserValue result = {value, property};
    return result;
}

// Four channels; a whole-colour reference sets `reference` and leaves the
// channels at {0, -1}.
struct ParserColor
{
    ParserValue channels[4];
    int32_t reference;
};
ParserColor MakeParserColor(float r, float g, float b, float a);

// One fixed-function combiner: scale in bits 24-31, first source in 16-23,
// operation in 8-15 and second source in 0-7.
typedef uint32_t ParserCombiner;
inline ParserCombiner MakeCombiner(uint32_t scale, uint32_t first, uint32_t operation, uint32_t second)
{
    return (scale & 0xFF) << 24 | (first & 0xFF) << 16 | (operation & 0xFF) << 8 | (second & 0xFF);
}

struct ParserTextureStage
{
    int32_t texture = -1;
    ParserCombiner colorCombiner = MakeCombiner(1, 1, 0, 0);
    ParserCombiner alphaCombiner = MakeCombiner(1, 5, 0, 4);
    ParserColor constantColor = {{{0, -1}, {0, -1}, {0, -1}, {0, -1}}, -1};
    bool hasConstantColor = false;
    bool usesLightmapMatrix = false;
};

// Everything a Category, SubShader or Pass block may set, in the order the
// pass state reads it.
struct ParserRenderState
{
    ParserValue zTest = {4, -1};
    ParserValue zWrite = {1, -1};
    ParserValue alphaTestFunction = {0, -1};
    ParserValue alphaTestReference = {0, -1};
    ParserValue shininess = {0, -1};
    ParserValue cull = {2, -1};
    ParserValue offsetFactor = {0, -1};
    ParserValue offsetUnits = {0, -1};
    bool lighting = false;
    ParserValue alphaToMask = {0, -1};
    ParserValue blendSourceColor = {1, -1};
    ParserValue blendDestinationColor = {0, -1};
    ParserValue blendSourceAlpha = {1, -1};
    ParserValue blendDestinationAlpha = {0, -1};
    ParserValue blendOperationColor = {0, -1};
    ParserValue blendOperationAlpha = {0, -1};
    ParserValue colorMask = {15, -1};
    ParserColor constantColor = MakeParserColor(0, 0, 0, 1);
    ParserColor diffuse = MakeParserColor(0, 0, 0, 1);
    ParserColor ambient = MakeParserColor(0, 0, 0, 1);
    ParserColor specular = MakeParserColor(0, 0, 0, 1);
    ParserColor emission = MakeParserColor(0, 0, 0, 1);
    bool separateSpecular = false;
    // Both faces.
    ParserValue stencilPass = {0, -1};
    ParserValue stencilFail = {0, -1};
    ParserValue stencilZFail = {0, -1};
    ParserValue stencilCompare = {8, -1};
    ParserValue frontPass = {0, -1};
    ParserValue frontFail = {0, -1};
    ParserValue frontZFail = {0, -1};
    ParserValue frontCompare = {8, -1};
    ParserValue backPass = {0, -1};
    ParserValue backFail = {0, -1};
    ParserValue backZFail = {0, -1};
    ParserValue backCompare = {8, -1};
    ParserValue stencilReadMask = {255, -1};
    ParserValue stencilWriteMask = {255, -1};
    ParserValue stencilReference = {0, -1};
    // The fog values refer to the global fog properties until a Fog block
    // sets them; DefaultParserState fills the ids.
    ParserValue fogStart = {0, -1};
    ParserValue fogEnd = {0, -1};
    ParserValue fogDensity = {0, -1};
    ParserColor fogColor = {{{0, -1}, {0, -1}, {0, -1}, {0, -1}}, -1};
    int32_t fogMode = -1;
    int32_t gpuProgramID = -1;
    int32_t colorMaterialMode = 0;
    VertexChannelBindings channelBindings;
};

// The state stack's entry: what a block inherits from the block around it.
struct ParserState
{
    ParserString name;
    ParserRenderState state;
    ParserTagMap tags;
    int32_t lod = 0;
};
// The state at the bottom of every parse's stack, fog references included.
void InitDefaultParserState(ParserState& state);

struct ParserSubProgram
{
    struct ValueParam
    {
        ParserString name;
        int32_t type;
        int32_t index;
        int32_t columns;
    };
    struct MatrixParam
    {
        ParserString name;
        int32_t type;
        int32_t index;
        int32_t rows;
    };
    struct TextureParam
    {
        ParserString name;
        int32_t textureIndex;
        int32_t samplerIndex;
        int32_t dimension;
    };
    struct BufferParam
    {
        ParserString name;
        int32_t index;
    };
    struct ConstantBuffer
    {
        ParserString name;
        ParserList<MatrixParam> matrixParams;
        ParserList<ValueParam> valueParams;
        int32_t size;
    };
    struct ConstantBufferBinding
    {
        ParserString name;
        int32_t index;
    };

    ParserSubProgram();

    ParserString programText;
    VertexChannelBindings channelBindings;
    uint64_t keywords[2] = {0, 0};
    ParserList<ValueParam> valueParams;
    ParserList<MatrixParam> matrixParams;
    ParserList<TextureParam> textureParams;
    ParserList<BufferParam> bufferParams;
    ParserList<ConstantBuffer> constantBuffers;
    ParserList<ConstantBufferBinding> constantBufferBindings;
};

// The variants of one program, in text order; other platforms' are absent.
struct ParserProgram
{
    ParserProgram() = default;
    ~ParserProgram();
    ParserProgram(const ParserProgram&) = delete;
    ParserProgram& operator=(const ParserProgram&) = delete;

    ParserList<ParserSubProgram*> subPrograms;
};

enum ParserPassKind
{
    kParserPassNormal = 0,
    kParserPassUse = 1,
    kParserPassGrab = 2,
};

enum ParserProgramKind
{
    kParserProgramVertex = 1,
    kParserProgramFragment = 2,
    kParserProgramGeometry = 3,
    kParserProgramHull = 4,
    kParserProgramDomain = 5,
    kParserProgramSlots = 6,
};

class ParserBasePass
{
public:
    explicit ParserBasePass(int32_t kind) : m_Kind(kind) {}
    virtual ~ParserBasePass() = default;
    ParserBasePass(const ParserBasePass&) = delete;
    ParserBasePass& operator=(const ParserBasePass&) = delete;
    int32_t GetKind() const { return m_Kind; }

private:
    int32_t m_Kind;
};

class ParserPass : public ParserBasePass
{
public:
    ParserPass() : ParserBasePass(kParserPassNormal) {}
    ~ParserPass() override;

    ParserString name;
    ParserRenderState state;
    ParserTagMap tags;
    int32_t lod = 0;
    ParserList<ParserTextureStage> stages;
    // By program kind; slot 0 and kinds not given stay null.
    ParserProgram* programs[kParserProgramSlots] = {};
};

class ParserUsePass : public ParserBasePass
{
public:
    ParserUsePass() : ParserBasePass(kParserPassUse) {}
    ParserString reference;
};

class ParserGrabPass : public ParserBasePass
{
public:
    ParserGrabPass() : ParserBasePass(kParserPassGrab) {}
    ParserString name;
    ParserString textureName;
    ParserTagMap tags;
};

struct ParserSubShader
{
    ParserSubShader() = default;
    ~ParserSubShader();
    ParserSubShader(const ParserSubShader&) = delete;
    ParserSubShader& operator=(const ParserSubShader&) = delete;

    ParserList<ParserBasePass*> passes;
    ParserTagMap tags;
    int32_t lod = 0;
};

enum ParserPropertyType
{
    kParserPropertyColor = 0,
    kParserPropertyVector = 1,
    kParserPropertyFloat = 2,
    kParserPropertyRange = 3,
    kParserPropertyTexture = 4,
};

enum ParserPropertyFlags
{
    kParserPropertyHideInInspector = 1 << 0,
    kParserPropertyPerRendererData = 1 << 1,
    kParserPropertyNoScaleOffset = 1 << 2,
    kParserPropertyNormal = 1 << 3,
    kParserPropertyHDR = 1 << 4,
    kParserPropertyGamma = 1 << 5,
};

struct ParserProperty
{
    ParserString name;
    ParserString description;
    ParserList<ParserString> attributes;
    int32_t type = kParserPropertyFloat;
    uint32_t flags = 0;
    float value[4] = {0, 0, 0, 0};
    ParserString defaultTextureName;
    int32_t textureDimension = 5;
};

struct ParserDependency
{
    ParserString name;
    ParserString shaderName;
};

struct ParserShader
{
    ParserShader() = default;
    ~ParserShader();
    ParserShader(const ParserShader&) = delete;
    ParserShader& operator=(const ParserShader&) = delete;

    ParserList<ParserProperty> properties;
    ParserList<ParserSubShader*> subShaders;
    ParserString name;
    ParserString customEditorName;
    ParserString fallbackName;
    ParserList<ParserDependency> dependencies;
    bool fallbackOff = false;
};
}  // namespace Shadrel
