#pragma once

// The fixed-function state that the devices condense a pass without programs
// into: lighting, fog, alpha test and up to four texture-combiner stages. It
// is the cache key of the generated programs, so it is compared as a whole
// and every filler sets every byte, the unused ones included.

#include <cstdint>
#include <cstring>
#include <sstream>

class GfxPatchRecorder;
namespace Shadrel
{
class PropertySheet;
}

struct FixedFunctionState
{
    enum Flags : uint8_t
    {
        kFlagLighting = 1 << 0,
        kFlagSpecular = 1 << 1,
        kFlagDirectionalLightsOnly = 1 << 2,
        kFlagNoVertexColor = 1 << 3,
        kFlagColorMaterialAmbientDiffuse = 1 << 4,
        kFlagColorMaterialEmission = 1 << 5,
        kFlagHasNormals = 1 << 7,
    };
    enum
    {
        kMaxStages = 4,
        kMaxLights = 8
    };

    uint32_t stageColorCombiner[kMaxStages];
    uint32_t stageAlphaCombiner[kMaxStages];
    // Four bits per light: 0 spot, 1 directional, anything else point.
    uint32_t lightTypes;
    uint8_t stageCount;
    uint8_t lightCount;
    uint8_t cubeStageMask;
    // 0 none, 1 linear, 2 exponential, 3 exponential squared.
    int8_t fogMode;
    // 0 none, 1 never ... 8 always.
    uint8_t alphaTestFunc;
    uint8_t flags;
    uint8_t trailing[2];

    int GetLightType(int light) const { return (lightTypes >> (light * 4)) & 0xF; }
    bool operator==(const FixedFunctionState& other) const { return std::memcmp(this, &other, sizeof(*this)) == 0; }
};
static_assert(sizeof(FixedFunctionState) == 44, "the record is compared and hashed byte for byte");

// A combiner word taken apart: scale = bits 24-31; first argument source and
// operand from bits 16-23, second from bits 0-7; bit 15 selects the
// three-argument forms, whose third argument always reads alpha.
struct DecodedCombiner
{
    int operation;
    int sources[3];
    int operands[3];
    int scale;
};

inline DecodedCombiner DecodeCombinerWord(uint32_t word)
{
    DecodedCombiner out;
    out.scale = (int)(word >> 24);
    out.sources[0] = (int)((word >> 16) & 3);
    out.operands[0] = (int)((word >> 18) & 0x3F);
    out.sources[1] = (int)(word & 3);
    out.operands[1] = (int)((word >> 2) & 0x3F);
    if (word & 0x8000u)
    {
        out.sources[2] = (int)((word >> 8) & 3);
        out.operands[2] = (int)(((word >> 10) & 6) | 1);
        out.operation = (word & 0x6000u) != 0 ? 8 : 5;
    }
    else
    {
        out.operation = (int)((word >> 8) & 0xFF);
        out.sources[2] = 0;
        out.operands[2] = 0;
    }
    return out;
}

// The operations the generators write: replace, modulate, add, subtract,
// lerp and multiply-add.
inline bool IsSupportedCombinerOperation(int operation)
{
    return operation == 0 || operation == 1 || operation == 2 || operation == 4 || operation == 5 || operation == 8;
}

// One fixed-function texture stage (SetTexture), 13 words: the texture
// property, the colour and alpha combiner words, the constant colour as four
// {literal, float property} pairs or one vector property (-1: none), and the
// two flag bytes. Passes keep an array of these and the devices read the same
// array, so a fresh record holds the defaults of a stage that names nothing.
struct TextureCombinerDescription
{
    int32_t textureProperty = -1;
    uint32_t colorCombiner = 0x1010000;
    uint32_t alphaCombiner = 0x1050004;
    struct ColorComponent
    {
        float value;
        int32_t floatProperty;
    } color[4] = {{0, -1}, {0, -1}, {0, -1}, {0, -1}};
    int32_t colorVectorProperty = -1;
    uint8_t hasConstantColor = 0;
    // The stage takes the lightmap's scale and offset instead of its texture's.
    uint8_t usesLightmapMatrix = 0;
    uint8_t spare[2] = {0, 0};
};
static_assert(sizeof(TextureCombinerDescription) == 13 * 4, "combiner sets copy stage descriptions whole");

// What a draw's combiner stages name, resolved from the sheets into three
// runs of 16 bytes per stage in `block` (count x 48 bytes): the texture
// bindings, the texture scale-and-offset vectors, then the constant colours.
// This is the layout the threaded stream carries and the devices' threadable
// combiner setters read. Stages past the fourth stay zero. With a recorder
// (display-list recording), every value whose source can change before the
// list replays is noted at blockOffset plus its place in the block, and a
// texture found nowhere sets *missing: its binding could not be patched.
void ResolveTextureCombinerStages(const TextureCombinerDescription* stages, int count,
                                  const Shadrel::PropertySheet* sheet, const Shadrel::PropertySheet* globals,
                                  uint8_t* block, GfxPatchRecorder* recorder = nullptr, uint32_t blockOffset = 0,
                                  bool* missing = nullptr);

// The spellings a shading language gives the combiner statements; the GLSL
// and Metal writers share one body over them.
struct CombinerSyntax
{
    const char* typeNames[3];   // whole colour, rgb, alpha
    const char* oneMinus;       // "vec4(1.0) - "
    const char* constantColor;  // the stage's constant, followed by the stage number
    const char* primaryColor;
    const char* missingSource;  // written for an unknown source
};

// "        color<target> = <expression>[ * float(<scale>.0)];\n"; an unknown
// operation is logged and gives the type's one.
void WriteFixedFunctionCombiner(std::ostringstream& out, const CombinerSyntax& syntax, int stage, uint32_t combiner,
                                int target);
// "(<one minus><source>)<swizzle>"; an unknown source is printed and gives
// the syntax's one.
void WriteFixedFunctionCombinerArgument(std::ostringstream& out, const CombinerSyntax& syntax, int stage,
                                        int targetType, int operand, int source);
