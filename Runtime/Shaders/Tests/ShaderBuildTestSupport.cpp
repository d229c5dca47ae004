/*
 * Supplies the shader texts that the build tests parse, a name lookup that answers references made
 * during a build, and a dump that turns a built shader into comparable text. The texts share one
 * placeholder for their programs, which is expanded once, on first request. A lookup object
 * installs itself when constructed and puts the earlier one back when destroyed, and it knows only
 * the shaders registered with it so far. The dump only reads, so subshader selection has to run
 * before it for the active index and the paths to reflect a choice.
 */
#include "Runtime/Shaders/Tests/ShaderBuildTestSupport.h"

#include <algorithm>
#include <cstdlib>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Pass.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/SubShader.h"

using namespace Shadrel;

namespace
{
// A vertex and a fragment program for both renderers; PROGRAMS in the texts
// below stands for it.
const char kPrograms[] = R"(Program "vp" {
        SubProgram "gles " { Bind "vertex" Vertex "!!GLES
#ifdef VERTEX
attribute highp vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
uniform lowp vec4 _Color;
void main() { gl_FragColor = _Color; }
#endif
" }
        SubProgram "gles3 " { Bind "vertex" Vertex "!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
uniform lowp vec4 _Color;
out lowp vec4 _glesFragData;
void main() { _glesFragData = _Color; }
#endif
" }
    }
    Program "fp" { SubProgram "gles " { "!!GLES" } SubProgram "gles3 " { "!!GLES3" } })";

// Each row is a shader's name and its text; the name repeats the one inside the text because tests
// register the built shader under it. Texts refer to one another by these names, so Tests/Base has
// to be built before Tests/User. Tests/Missing has no row, so references to it find nothing.
const char* const kTexts[][2] = {
    {"Tests/Base", R"(Shader "Tests/Base" {
Properties { _Color ("Color", Color) = (1, 0, 0, 1) }
SubShader {
    Tags { "Queue" = "Geometry+1" "RenderType" = "Opaque" }
    Pass { Name "SHARED" Tags { "LightMode" = "ForwardBase" } ZWrite [_ZWrite] PROGRAMS }
    Pass { Name "SHARED" Tags { "LightMode" = "ForwardAdd" "ShadowSupport" = "no" } Blend One One PROGRAMS }
    Pass { Name "CASTER" Tags { "LightMode" = "ShadowCaster" } PROGRAMS }
}
SubShader { LOD 50 Pass { Name "SIMPLE" Tags { "LightMode" = "Vertex" } PROGRAMS } }
}
)"},
    {"Tests/Paths", R"(Shader "Tests/Paths" {
SubShader {
    LOD 300
    Tags { "Queue" = "Transparent+100" "IgnoreProjector" = "True" "DisableBatching" = "LodFading" }
    Pass { Tags { "LightMode" = "ForwardBase" } PROGRAMS }
}
SubShader {
    LOD 100
    Tags { "Queue" = "overlay" "DisableBatching" = "true" "ForceNoShadowCasting" = "True" }
    Pass { Tags { "LightMode" = "Vertex" } PROGRAMS }
    Pass { Tags { "LightMode" = "ForwardBase" } PROGRAMS }
    Pass { Tags { "LightMode" = "PrePassBase" } PROGRAMS }
}
SubShader {
    LOD 10
    Tags { "Queue" = "Geometry -" "DisableBatching" = "maybe" }
    Pass { Tags { "LightMode" = "deferred" } PROGRAMS }
    Pass { Tags { "LightMode" = "VertexLM" } PROGRAMS }
    Pass { PROGRAMS }
}
}
)"},
    {"Tests/User", R"(Shader "Tests/User" {
Properties {
    _MainTex ("Base", 2D) = "white" {}
    [Gamma] _Tint ("Tint", Vector) = (1, 1, 1, 1)
    _Plain ("Plain", Vector) = (1, 2, 3, 4)
    _Cut ("Cut", Range (0, 1)) = 0.25
    _Color ("Color", Color) = (0, 1, 0, 1)
}
SubShader {
    GrabPass { }
    GrabPass { "_Named" }
    UsePass "Tests/Base/SHARED"
    Pass { Name "OWN" Tags { "LightMode" = "Always" } Cull [_Cull] PROGRAMS }
}
SubShader { UsePass "Tests/Missing/SHARED" Pass { PROGRAMS } }
SubShader { UsePass "Tests/Base/NOPASS" }
SubShader { UsePass "NoSlash" }
SubShader { UsePass "/SHARED" }
Fallback "Tests/Base"
Dependency "Extra" = "Tests/Missing"
Dependency "Base" = "Tests/Base"
CustomEditor "UserEditor"
}
)"},
    {"Tests/Removed", R"(Shader "Tests/Removed" {
SubShader {
    Pass { Name "FF" SetTexture [_MainTex] { combine texture } }
    Pass { Name "PROG" PROGRAMS }
}
SubShader {
    Pass { Name "FB" Tags { "LightMode" = "ForwardBase" } }
    Pass { Name "FA" Tags { "LightMode" = "ForwardAdd" } PROGRAMS }
    Pass { Name "LM" Tags { "LightMode" = "VertexLMRGBM" } }
    Pass { Name "KEEP" Tags { "LightMode" = "Vertex" } PROGRAMS }
    Pass { Name "BAD" Tags { "LightMode" = "Foo" } PROGRAMS }
}
SubShader {
    Pass { Name "FF2" }
    Pass { Name "SC" Tags { "LightMode" = "ShadowCaster" } PROGRAMS }
}
}
)"},
    {"Tests/Shadows", R"(Shader "Tests/Shadows" {
SubShader { Pass { Name "A" Tags { "LightMode" = "ShadowCaster" } } Pass { PROGRAMS } }
SubShader { Pass { Name "B" Tags { "LightMode" = "ShadowCaster" } PROGRAMS } Pass { PROGRAMS } }
SubShader { Pass { PROGRAMS } Pass { Name "C" Tags { "LightMode" = "ShadowCaster" } } }
}
)"},
    {"Tests/Self",
     "\xEF\xBB\xBF"
     R"(Shader "Tests/Self" {
SubShader { Pass { PROGRAMS } }
Fallback "Tests/Self"
}
)"},
    {"Tests/Nothing", R"(Shader "Tests/Nothing" {
SubShader { UsePass "Tests/Missing/PASS" }
}
)"},
    {"Tests/NothingOff", R"(Shader "Tests/NothingOff" {
SubShader { UsePass "Tests/Missing/PASS" }
Fallback Off
}
)"},
};

std::vector<BuildTestShader> MakeShaders()
{
    std::vector<BuildTestShader> shaders;
    for (const auto& entry : kTexts)
    {
        std::string text = entry[1];
        // The search restarts at the beginning after each replacement and ends only because
        // kPrograms does not itself contain the placeholder in capitals. The 8 is the
        // placeholder's length, so the two have to change together.
        for (size_t at; (at = text.find("PROGRAMS")) != std::string::npos;)
            text.replace(at, 8, kPrograms);
        shaders.push_back({entry[0], text});
    }
    return shaders;
}

// Writes name=value pairs in the map's own order, for example "{ Queue=Geometry+1
// RenderType=Opaque }", and "{ }" when there are none. Keys and values are both tag ids turned
// back into names, so the spelling is the tag table's and may differ from the shader text.
template <class Map>
std::string Tags(const Map& tags)
{
    std::string text = "{";
    for (const auto& tag : tags)
        text.append(" ").append(ShaderTag::GetName(tag.first)).append("=").append(ShaderTag::GetName(tag.second));
    return text.append(" }");
}

// Takes the list by value to sort its own copy. Sorting frees the dump from the order in which ids
// are stored, and the space before each name means an empty list adds nothing to the line.
std::string SortedNames(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& name : names)
        text += " " + name;
    return text;
}
}  // namespace

const std::vector<BuildTestShader>& GetBuildTestShaders()
{
    static const std::vector<BuildTestShader> shaders = MakeShaders();
    return shaders;
}

const BuildTestShader& GetBuildTestShader(const std::string& name)
{
    for (const BuildTestShader& shader : GetBuildTestShaders())
    {
        if (shader.name == name)
            return shader;
    }
    // An unknown name ends the whole test program, since there is no shader to return a reference
    // to.
    abort();
}

// The object's own address becomes the active lookup, so it has to stay in place until its
// destructor runs. Nested lookups must be destroyed in reverse order, because each one restores
// what it found.
TestShaderLookup::TestShaderLookup() : m_Previous(GetShaderParseLookup())
{
    SetShaderParseLookup(this);
}

TestShaderLookup::~TestShaderLookup()
{
    SetShaderParseLookup(m_Previous);
}

// The returned index is the value that reference lists hold for this shader, so entries are only
// ever appended. Duplicate names are accepted.
int32_t TestShaderLookup::Add(const std::string& name, const RuntimeShader* shader)
{
    m_Shaders.emplace_back(name, shader);
    return int32_t(m_Shaders.size()) - 1;
}

bool TestShaderLookup::FindShaderForParse(const std::string& name, ShaderReferences& references, bool baked,
                                          const RuntimeShader** runtime)
{
    // Noted before the search, so a test can tell a lookup that found nothing from one that was
    // never made.
    lookedUp.push_back(name);
    for (size_t i = 0; i < m_Shaders.size(); ++i)
    {
        if (m_Shaders[i].first != name)
            continue;
        // Moves on instead of giving up, so that of two entries with the same name a baked lookup
        // can still reach the later one if only its index is listed. An unbaked lookup takes the
        // first.
        if (baked && std::find(references.begin(), references.end(), int32_t(i)) == references.end())
            continue;
        if (!baked && std::find(references.begin(), references.end(), int32_t(i)) == references.end())
            references.push_back(int32_t(i));
        *runtime = m_Shaders[i].second;
        // True means that the name is registered; *runtime may still be null, for a shader that
        // failed to build. When nothing matches, *runtime is left untouched.
        return true;
    }
    return false;
}

std::string DumpRuntimeShader(const RuntimeShader& shader)
{
    std::string out = Format("shader \"%s\" fallback \"%s\" editor \"%s\"\n", shader.GetName().c_str(),
                             shader.GetFallbackName().c_str(), shader.GetCustomEditorName().c_str());
    out += Format("  active %d paths %d %d %d %d %d queue %d ignoreprojector %d batching %d lit %d\n",
                  shader.GetActiveSubShaderIndex(), shader.GetPathSubShader(0), shader.GetPathSubShader(1),
                  shader.GetPathSubShader(2), shader.GetPathSubShader(3), shader.GetPathSubShader(4),
                  shader.GetRenderQueue(), shader.IgnoresProjector(), shader.GetBatchingMode(), shader.IsLit());
    for (const auto& dependency : shader.GetDependencies())
        out += "  dependency " + dependency.first + " = " + dependency.second + "\n";
    if (const PropertySheet* sheet = shader.GetDefaultProperties())
    {
        std::vector<std::string> names;
        for (const auto& value : sheet->GetFloats())
            names.push_back(Format("%s=%g", FastPropertyName::GetName(value.first), value.second));
        for (const auto& value : sheet->GetVectors())
        {
            // Vectors that the sheet derives from a texture are left out, so _MainTex appears only
            // as tex2. The check is given the address of the element inside the sheet, which is
            // why the loop binds by reference.
            if (!sheet->IsDerivedTextureVector(&value.second))
                names.push_back(Format("%s=(%g %g %g %g)%s", FastPropertyName::GetName(value.first), value.second.x,
                                       value.second.y, value.second.z, value.second.w,
                                       sheet->IsGammaProperty(value.first) ? "gamma" : ""));
        }
        for (const auto& value : sheet->GetTexEnvs())
            names.push_back(Format("%s=tex%d", FastPropertyName::GetName(value.first), value.second.slot->dimension));
        out += "  properties" + SortedNames(names) + "\n";
    }
    std::vector<std::string> stateNames;
    for (int32_t id : shader.GetStatePropertyIds())
        stateNames.push_back(FastPropertyName::GetName(id));
    out += "  state properties" + SortedNames(stateNames) + "\n";
    for (int i = 0; i < shader.GetSubShaderCount(); ++i)
    {
        const SubShader& sub = shader.GetSubShader(i);
        // %#x writes its prefix only for non-zero values, so a subshader that serves no path
        // prints "mask 0", not "mask 0x0".
        out +=
            Format(
                "  subshader %d lod %d mask %#x lit %d forwardadd %d/%d defaultpass %d casts %d caster %d "
                "removed %d queue %d usable %d tags ",
                i, sub.GetLOD(), sub.GetPathMask(), sub.IsLit(), sub.HasForwardAdd(), sub.ForwardAddSupportsShadows(),
                sub.NeedsDefaultPass(), sub.CastsShadows(), sub.GetShadowCasterPassIndex(), sub.PassesRemoved(),
                sub.GetRenderQueue(), sub.GetUsablePassCount()) +
            Tags(sub.GetTags()) + "\n";
        for (Pass* pass : sub.GetPasses())
        {
            // The reference count makes sharing visible: it rises above 1 when a UsePass or a
            // fallback holds the same pass object. A grab name of -1 is no property id and must
            // not be looked up, hence the dash.
            out +=
                Format("    pass \"%s\" kind %d lightmode %d refs %d grab %s tags ", pass->GetName().c_str(),
                       pass->GetKind(), pass->GetLightMode(), pass->GetRefCount(),
                       pass->GetGrabTextureName() == -1 ? "-" : FastPropertyName::GetName(pass->GetGrabTextureName())) +
                Tags(pass->GetTags()) + "\n";
        }
    }
    return out;
}
