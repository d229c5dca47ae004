/*
 * Supplies shader source texts for parser tests and turns a parsed shader into plain text that can
 * be compared. DumpParserShader walks properties, subshaders and passes from the outside in, and
 * the helpers above it append the state, programs and parameters of a pass to one shared string.
 * Literal numbers and property references are written differently, so a dump shows which one the
 * parser stored. Nothing in the parse tree is changed.
 */
#include "Runtime/Shaders/Tests/ShaderParserTestSupport.h"

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderParseTree.h"
#include "Runtime/Shaders/ShaderTags.h"

using namespace Shadrel;

// Each entry pairs a name with a raw string, where quotes, backslashes and line breaks are taken
// literally. Any edit inside, even to spacing or a comment, changes what the parser reads, and a
// closing parenthesis directly followed by a double quote would end the string early. The first
// text gathers fixed-function state, property forms and nested comments; the second has GPU
// programs, including a repeated "fp", an "xx" kind and a subprogram without a name.
const TestShaderText kTestShaderTexts[] = {
    {"FixedFunction", R"(// Fixed-function forms.
Shader "Tests/FixedFunction" {
Properties {
    _Color ("Main Color", Color) = (1, 0.5, 0.25, 1)
    [HideInInspector] [sRGB] [Foo(1, 2)] _Offsets ("Offsets", Vector) = (1, 2, 3)
    _Tint ("Tint", Float) = (1, 2, 3)
    _Power ("Power", Float) = 2.5
    _Cutoff ("Cutoff", Range (0, 1)) = 0.5
    [NoScaleOffset] _MainTex ("Base", 2D) = "white" {}
    _Cube ("Reflection", Cube) = "" { TexGen CubeReflect Matrix [_Rot] 2D LightmapMode }
}
/* a block comment /* with a nested one */ still inside */
Category {
    ZWrite Off
    Tags { "Queue" = "Transparent" RenderType = Opaque }
    Blend SrcAlpha OneMinusSrcAlpha
    SubShader {
        LOD 200
        Tags { "Queue" = "Geometry" }
        Pass {
            Name "base"
            Tags { "LightMode" = "Vertex" }
            Lighting On SeparateSpecular Off
            Material { Diffuse [_Color] Ambient (1, 1, 1) Shininess [_Power] Emission (0, 0, 0, 0) Specular (1, 1, 1, 1) }
            ColorMaterial AmbientAndDiffuse
            Cull Front ZTest LEqual ZWrite On AlphaToMask [_A2M]
            AlphaTest Greater [_Cutoff]
            ColorMask RGB
            Offset -1, [_Units]
            Fog { Mode Linear Color (0.5, 0.5, 0.5, 1) Density 0.1 Range 1, 100 }
            Color (1, 0, 0)
            BindChannels { Bind "Vertex", vertex Bind "normal", normal Bind "texcoord", texcoord0 Bind "tangent", texcoord2 Bind "normal", color }
            SetTexture [_MainTex] { ConstantColor [_Color] combine texture * previous double, texture }
            SetTexture [_MainTex] { combine texture * previous + primary }
            SetTexture [_MainTex] { combine one - texture lerp (previous) constant quad Matrix [vantu_LightmapMatrix] }
            SetTexture [_MainTex] { combine texture dot3 primary, previous alpha * texture alpha }
            SetTexture [_MainTex] { Matrix [_TexMatrix] }
        }
        Pass {
            Stencil { Ref 2 ReadMask 255 WriteMask [_Mask] Comp Always Pass Replace Fail Keep ZFail DecrWrap
                      CompFront Less PassFront IncrSat FailFront Zero ZFailFront Invert
                      CompBack Greater PassBack DecrSat FailBack IncrWrap ZFailBack [_ZFailBack] }
            Blend One Zero, SrcAlpha OneMinusSrcAlpha BlendOp Add, Max
            ZTest Off Cull Off AlphaTest Off ColorMask 0
        }
        GrabPass { Name "grab" "_Grabbed" Tags { "A" = "B" } }
        UsePass "Other/Shader/PASSNAME"
    }
}
SubShader {
    Blend Off ZTest [_ZTest] AlphaTest On 0.25 ColorMask Off
    Pass { SetTexture [_MainTex] { combine texture * primary - previous, texture + - previous } }
}
Fallback "Diffuse", 200
Dependency "BaseMap" = "Tests/Base"
CustomEditor "TestEditor"
}
)"},
    {"Programs", R"(Shader "Tests/Programs" {
SubShader {
    Pass {
        GpuProgramID 7 LOD 150
        Program "vp" {
            SubProgram "gles " {
                Keywords { "FOG_EXP" "DIRECTIONAL" }
                Bind "vertex" Vertex
                Bind "texcoord" TexCoord0
                Matrix 0 [glstate_matrix_mvp]
                Vector 4 [_MainTex_ST]
                Float 5 [_Cutoff]
                "!!GLES
#line 40
void main() {}"
            }
            SubProgram "gles3 metal_vs " {
                Keywords { "SHADOWS_OFF" }
                Vector 0 [_Ignored]
                "!!GLES3 other"
            }
            SubProgram {
                Float 112 [_Plain] Matrix 120 [_Plain2x] 2 ScalarHalf 88 [_Half] VectorHalf 96 [_Half3] 3
                ScalarShort 100 [_Short] VectorShort 92 [_Short2] 2 VectorInt 104 [_Int4] 4 ScalarBool 108 [_Bool]
                ConstBuffer "$Globals" 96
                Vector 0 [_Color] 3
                MatrixHalf 16 [_World] 3
                ScalarInt 80 [_Count]
                VectorBool 84 [_Flags] 2
                BindCB "$Globals" 0
                SetBuffer 2 [_Data]
                SetTexture 0 [_MainTex] 2D 1
                SetTexture 3 [_Cube] CUBE
                SetTexture [_Volume] 3D
                "generic"
            }
        }
        Program "fp" { SubProgram "gles " { Keywords { } "!!GLES" } }
        Program "fp" { SubProgram "gles " { "!!GLES second" } }
        Program "xx" { }
    }
}
Fallback Off
}
)"},
};
// Derived from the table, so a new entry is counted without a change here. It works only where the
// full array is visible, not on a pointer.
const int kTestShaderTextCount = int(sizeof(kTestShaderTexts) / sizeof(kTestShaderTexts[0]));

namespace
{
// An id of -1 stands for no property and must not reach GetName. Value and Color test for it
// themselves, so the dash appears only for a texture stage without a texture.
std::string PropertyName(int32_t id)
{
    if (id == -1)
        return "-";
    return FastPropertyName::GetName(id);
}

// A property reference wins over the number, which is then left out. A literal 2.5 gives "2.5",
// while a reference to _Cutoff gives "[_Cutoff]". The %g form keeps six significant digits, so
// literals that differ only beyond that look alike.
std::string Value(const ParserValue& value)
{
    if (value.property != -1)
        return "[" + PropertyName(value.property) + "]";
    return Format("%g", value.value);
}

// The whole color can be one reference, or each channel can be a number or a reference of its own.
// That gives "[_Color]" in the first case and something like "(1 0.5 [_Blue] 1)" in the second.
std::string Color(const ParserColor& color)
{
    if (color.reference != -1)
        return "[" + PropertyName(color.reference) + "]";
    return "(" + Value(color.channels[0]) + " " + Value(color.channels[1]) + " " + Value(color.channels[2]) + " " +
           Value(color.channels[3]) + ")";
}

// Both the key and the value of a tag are ids and are turned back into names here. The order is
// the map's own, as nothing is sorted, and an empty map gives "{ }".
std::string Tags(const ParserTagMap& tags)
{
    std::string text = "{";
    for (const auto& tag : tags)
        text += " " + ShaderTag::GetName(tag.first) + "=" + ShaderTag::GetName(tag.second);
    return text + " }";
}

// Writes the two masks and also the separate pairs, so a mask that disagrees with the table can be
// seen. Input 2 fed by channel 0 appears as "2<-0", and unbound inputs are skipped. A mask of zero
// prints as 0, because %#x adds its prefix only to other values.
std::string Bindings(const VertexChannelBindings& bindings)
{
    std::string text = Format("inputs %#x channels %#x", bindings.inputMask, bindings.channelMask);
    for (int input = 0; input < VertexChannelBindings::kMaxInputs; ++input)
    {
        if (bindings.channelForInput[input] != VertexChannelBindings::kUnbound)
            text += Format(" %d<-%d", input, bindings.channelForInput[input]);
    }
    return text;
}

// Writes the whole state, including fields the shader left at their defaults, so a wrong default
// shows up too. Labels, order and spacing are part of the result: changing one alters the dump of
// every shader that has an ordinary pass.
void DumpState(std::string& out, const ParserRenderState& s)
{
    out += "      ztest " + Value(s.zTest) + " zwrite " + Value(s.zWrite) + " alphatest " + Value(s.alphaTestFunction) +
           " " + Value(s.alphaTestReference) + " cull " + Value(s.cull) + " offset " + Value(s.offsetFactor) + " " +
           Value(s.offsetUnits) + " alphatomask " + Value(s.alphaToMask) + "\n";
    out += "      blend " + Value(s.blendSourceColor) + " " + Value(s.blendDestinationColor) + ", " +
           Value(s.blendSourceAlpha) + " " + Value(s.blendDestinationAlpha) + " op " + Value(s.blendOperationColor) +
           ", " + Value(s.blendOperationAlpha) + " colormask " + Value(s.colorMask) + "\n";
    // These four are plain numbers with no property form, which is why they skip Value and go
    // straight to %d.
    out += Format("      lighting %d separatespecular %d colormaterial %d gpuprogram %d\n", s.lighting,
                  s.separateSpecular, s.colorMaterialMode, s.gpuProgramID);
    out += "      color " + Color(s.constantColor) + " diffuse " + Color(s.diffuse) + " ambient " + Color(s.ambient) +
           " specular " + Color(s.specular) + " emission " + Color(s.emission) + " shininess " + Value(s.shininess) +
           "\n";
    // Three groups of four follow the same order, pass, fail, depth fail and compare: first the
    // general ones, then front, then back. Swapping two of them would still look plausible in a
    // dump, so keep the order the same in all three.
    out += "      stencil " + Value(s.stencilPass) + " " + Value(s.stencilFail) + " " + Value(s.stencilZFail) + " " +
           Value(s.stencilCompare) + " front " + Value(s.frontPass) + " " + Value(s.frontFail) + " " +
           Value(s.frontZFail) + " " + Value(s.frontCompare) + " back " + Value(s.backPass) + " " + Value(s.backFail) +
           " " + Value(s.backZFail) + " " + Value(s.backCompare) + " masks " + Value(s.stencilReadMask) + " " +
           Value(s.stencilWriteMask) + " ref " + Value(s.stencilReference) + "\n";
    out += Format("      fog mode %d ", s.fogMode) + Value(s.fogStart) + " " + Value(s.fogEnd) + " " +
           Value(s.fogDensity) + " " + Color(s.fogColor) + "\n";
    out += "      bindings " + Bindings(s.channelBindings) + "\n";
}

// A template, so that it takes any list whose elements have a name, type, index and columns. It
// serves both the loose parameters of a subprogram and those inside a constant buffer.
template <class List>
void DumpValueParams(std::string& out, const List& params)
{
    for (const auto& param : params)
        out += Format("          value %s type %d index %d columns %d\n", param.name.c_str(), param.type, param.index,
                      param.columns);
}

// Separate from the value version because matrices carry a row count where values carry columns.
template <class List>
void DumpMatrixParams(std::string& out, const List& params)
{
    for (const auto& param : params)
        out += Format("          matrix %s type %d index %d rows %d\n", param.name.c_str(), param.type, param.index,
                      param.rows);
}

// The kind is the slot number that the caller found the program in, not something stored in the
// program. The subprogram pointers are used without a test, so the list must not hold null.
void DumpProgram(std::string& out, int kind, const ParserProgram& program)
{
    out += Format("      program %d\n", kind);
    for (const ParserSubProgram* sub : program.subPrograms)
    {
        // The casts make the arguments match %llx whatever 64-bit type the masks have. With bits 1
        // and 21 set, the first mask prints as 0x200002. The program text is not escaped, so one
        // with line breaks spreads over several lines of the dump.
        out += Format("        subprogram keywords %#llx %#llx text \"%s\"\n", (unsigned long long)sub->keywords[0],
                      (unsigned long long)sub->keywords[1], sub->programText.c_str());
        out += "          bindings " + Bindings(sub->channelBindings) + "\n";
        DumpValueParams(out, sub->valueParams);
        DumpMatrixParams(out, sub->matrixParams);
        for (const auto& param : sub->textureParams)
            out += Format("          texture %s index %d sampler %d dimension %d\n", param.name.c_str(),
                          param.textureIndex, param.samplerIndex, param.dimension);
        for (const auto& param : sub->bufferParams)
            out += Format("          buffer %s index %d\n", param.name.c_str(), param.index);
        // Members of a buffer are indented just like the loose parameters, so only position tells
        // them apart. The loose ones have to be written before the first cbuffer line, and
        // whatever value or matrix follows such a line belongs to that buffer.
        for (const auto& buffer : sub->constantBuffers)
        {
            out += Format("          cbuffer %s size %d\n", buffer.name.c_str(), buffer.size);
            DumpValueParams(out, buffer.valueParams);
            DumpMatrixParams(out, buffer.matrixParams);
        }
        // The binding of a buffer name to an index is kept apart from the buffer's layout, so a
        // name may appear in one list and not in the other.
        for (const auto& binding : sub->constantBufferBindings)
            out += Format("          bindcb %s index %d\n", binding.name.c_str(), binding.index);
    }
}
}  // namespace

// Builds the text in one pass over the tree, keeping the order of each list, so a parser that
// reorders passes or properties produces a different dump.
std::string DumpParserShader(const ParserShader& shader)
{
    std::string out = "shader \"" + std::string(shader.name.c_str()) + "\"\n";
    for (const ParserProperty& p : shader.properties)
    {
        // Every property prints all four numbers and the texture fields, whatever its type. Values
        // left over in fields that a type does not use therefore show as well.
        out += Format("  property %s \"%s\" type %d flags %#x value %g %g %g %g texture \"%s\" dimension %d",
                      p.name.c_str(), p.description.c_str(), p.type, p.flags, p.value[0], p.value[1], p.value[2],
                      p.value[3], p.defaultTextureName.c_str(), p.textureDimension);
        for (const ParserString& attribute : p.attributes)
            out += " [" + std::string(attribute.c_str()) + "]";
        out += "\n";
    }
    for (const ParserSubShader* sub : shader.subShaders)
    {
        out += Format("  subshader lod %d tags ", sub->lod) + Tags(sub->tags) + "\n";
        for (const ParserBasePass* base : sub->passes)
        {
            // The kind decides the cast, and static_cast checks nothing at run time, so GetKind
            // has to agree with the real type. Use and grab passes end with continue because they
            // have no state or programs to dump. Any other kind is treated as a ParserPass, so a
            // new kind needs its own branch before that point.
            if (base->GetKind() == kParserPassUse)
            {
                out +=
                    "    usepass \"" + std::string(static_cast<const ParserUsePass*>(base)->reference.c_str()) + "\"\n";
                continue;
            }
            if (base->GetKind() == kParserPassGrab)
            {
                const ParserGrabPass* grab = static_cast<const ParserGrabPass*>(base);
                out += Format("    grabpass name \"%s\" texture \"%s\" tags ", grab->name.c_str(),
                              grab->textureName.c_str()) +
                       Tags(grab->tags) + "\n";
                continue;
            }
            const ParserPass* pass = static_cast<const ParserPass*>(base);
            out += Format("    pass name \"%s\" lod %d tags ", pass->name.c_str(), pass->lod) + Tags(pass->tags) + "\n";
            DumpState(out, pass->state);
            // The combiners are padded to ten characters: 1 prints as 0x00000001, while 0 prints
            // as ten zeros, since the prefix is left out for zero. The constant color is written
            // even when the flag before it is 0.
            for (const ParserTextureStage& stage : pass->stages)
                out += Format("      stage [%s] color %#010x alpha %#010x constant %d ",
                              PropertyName(stage.texture).c_str(), stage.colorCombiner, stage.alphaCombiner,
                              stage.hasConstantColor) +
                       Color(stage.constantColor) + Format(" lightmap %d\n", stage.usesLightmapMatrix);
            // Empty slots are skipped but keep their number, so programs in slots 0 and 2 are
            // listed as 0 and 2, not as 0 and 1.
            for (int kind = 0; kind < kParserProgramSlots; ++kind)
            {
                if (pass->programs[kind] != nullptr)
                    DumpProgram(out, kind, *pass->programs[kind]);
            }
        }
    }
    // The extra "off" separates a fallback that was switched off from one that was never given,
    // since the name can be empty in both cases.
    out += "  fallback \"" + std::string(shader.fallbackName.c_str()) + "\"" + (shader.fallbackOff ? " off" : "") +
           " editor \"" + std::string(shader.customEditorName.c_str()) + "\"\n";
    // A shader without dependencies adds no line here, so its dump ends with the fallback and
    // editor line.
    for (const ParserDependency& dependency : shader.dependencies)
        out += "  dependency \"" + std::string(dependency.name.c_str()) + "\" = \"" +
               std::string(dependency.shaderName.c_str()) + "\"\n";
    return out;
}
