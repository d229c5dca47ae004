/*
 * Holds a subshader's passes by reference count, drops those the device cannot run, and derives
 * the facts that subshader selection reads. Each slot of m_Passes owns one reference: AppendPass
 * takes over its caller's, the other ways in add a new one, and RemovePassAt or the destructor
 * gives it back. RemoveUnsupportedPasses shrinks the list and the usable count, while ReadTags
 * turns whatever list it finds into the path mask, flags and shadow caster index. Those facts are
 * not updated when passes change later, so ReadTags has to run after the list is final.
 */
#include "Runtime/Shaders/SubShader.h"

#include <cstring>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Pass.h"
#include "Runtime/Shaders/Program.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace Shadrel
{
namespace
{
// Light modes 1-7 and 10 are the ones that serve a rendering path.
const uint32_t kPathServingLightModes = 0x4FE;
// Bits 0, 2 and 3, so 1 + 4 + 8 = 13. Serving only the vertex-lightmapped or the deferred path
// does not make a subshader lit.
const uint32_t kLitPathMask = 1u << kPathVertex | 1u << kPathForward | 1u << kPathLightPrePass;

// Indexed by light mode, so the order of entries matters. Several modes can share a path: 4 and 5
// both map to the forward bit.
const int kLightModePathBits[kLightModeCount] = {
    kPathNone,    kPathVertex,  kPathVertexLightmapped, kPathVertexLightmapped,
    kPathForward, kPathForward, kPathLightPrePass,      kPathLightPrePass,
    kPathNone,    kPathNone,    kPathDeferred,          kPathNone,
};

int32_t FindTag(const Pass::TagMap& tags, int32_t nameId)
{
    Pass::TagMap::const_iterator it = tags.find(nameId);
    return it == tags.end() ? -1 : it->second;
}

// Tag ids compare case-insensitively through the registry.
struct SupportTagIds
{
    int32_t lightMode = ShaderTag::GetOrCreate("LIGHTMODE");
    int32_t shadowCaster = ShaderTag::GetOrCreate("SHADOWCASTER");
    int32_t shadowCollector = ShaderTag::GetOrCreate("SHADOWCOLLECTOR");
    int32_t vertex = ShaderTag::GetOrCreate("Vertex");
    int32_t vertexLM = ShaderTag::GetOrCreate("VertexLM");
    int32_t vertexLMRGBM = ShaderTag::GetOrCreate("VertexLMRGBM");
};
}  // namespace

// Returns a bit index, not a mask, so callers shift it: light mode 10 gives 4, and the mask is 1
// << 4 = 16. A mode outside 0 to 11 gives bit 5, like the modes that serve no path.
int GetLightModePathBit(int lightMode)
{
    return lightMode >= 0 && lightMode < kLightModeCount ? kLightModePathBits[lightMode] : kPathNone;
}

SubShader::~SubShader()
{
    for (Pass* pass : m_Passes)
        pass->Release();
}

SubShader* SubShader::CopyForFallback(const SubShader& source)
{
    SubShader* copy = VANTU_NEW(SubShader, kMemShader);
    copy->m_Passes.reserve(source.m_Passes.size());
    for (Pass* pass : source.m_Passes)
    {
        // Both subshaders release the pass from their own slot, so the copy needs a reference of
        // its own.
        pass->AddRef();
        copy->m_Passes.push_back(pass);
    }
    copy->m_UsablePassCount = int32_t(source.m_Passes.size());
    copy->m_Tags = source.m_Tags;
    copy->m_LOD = source.m_LOD;
    copy->m_CastsShadows = source.m_CastsShadows;
    copy->m_ShadowCasterPassIndex = source.m_ShadowCasterPassIndex;
    return copy;
}

void SubShader::AppendPass(Pass* pass)
{
    m_Passes.push_back(pass);
    ++m_UsablePassCount;
}

void SubShader::CollectPassesNamed(const ParserString& name, PassList& out) const
{
    for (Pass* pass : m_Passes)
    {
        const std::string& passName = pass->GetName();
        // Length and bytes must both match, so the comparison is case-sensitive and a mere prefix
        // does not count.
        if (passName.size() == name.size() && std::memcmp(passName.data(), name.data(), name.size()) == 0)
        {
            pass->AddRef();
            out.push_back(pass);
        }
    }
}

void SubShader::InsertPassAtFront(Pass* pass)
{
    pass->AddRef();
    m_Passes.insert(m_Passes.begin(), pass);
    ++m_UsablePassCount;
}

int32_t SubShader::GetTag(int32_t nameId) const
{
    ParserTagMap::const_iterator it = m_Tags.find(nameId);
    return it == m_Tags.end() ? -1 : it->second;
}

void SubShader::RemovePassAt(size_t index)
{
    m_Passes[index]->Release();
    m_Passes.erase(m_Passes.begin() + index);
    // The count can already be lower than the number of slots, because an unsupported shadow pass
    // that is kept was subtracted from it. The check keeps it from going below zero.
    if (m_UsablePassCount > 0)
        --m_UsablePassCount;
}

// Works in two sweeps: the first tests each pass and notes the paths that lost one, the second
// drops the remaining passes of those paths. An early false leaves the passes removed so far
// removed, so the list is not restored on rejection.
bool SubShader::RemoveUnsupportedPasses(const char* shaderName, const PropertySheet* sheet, bool& shadowPassSeen)
{
    // Fetched per call: the registry may have been emptied since the last
    // shader (shut down and started again).
    const SupportTagIds tagIds;
    const SupportTagIds* ids = &tagIds;

    uint32_t removedPaths = 0;
    bool removedWithWarning = false;
    // There is no increment here: removing a pass moves the next one into slot i, so only the
    // branches that keep a pass advance.
    for (size_t i = 0; i < m_Passes.size();)
    {
        Pass* pass = m_Passes[i];
        pass->ProcessTags();
        const int32_t lightMode = FindTag(pass->GetTags(), ids->lightMode);
        const bool shadowPass =
            lightMode != -1 && (lightMode == ids->shadowCaster || lightMode == ids->shadowCollector);
        if (pass->IsSupported(sheet))
        {
            if (shadowPass)
                shadowPassSeen = true;
            ++i;
        }
        else if (shadowPass)
        {
            // One unsupported shadow pass is tolerated per shader, in its
            // last subshader with one; a later one rejects the subshader.
            if (shadowPassSeen)
                return false;
            shadowPassSeen = true;
            // The pass keeps its slot but no longer counts as usable: of three supported passes
            // and this one, four slots remain with a usable count of three.
            --m_UsablePassCount;
            ++i;
        }
        else if (lightMode != -1 && lightMode == ids->vertexLMRGBM)
        {
            // No path is marked and no warning is noted, so losing this pass neither removes
            // others nor affects the result by itself.
            RemovePassAt(i);
        }
        else if (lightMode != -1 && lightMode != ids->vertex && lightMode != ids->vertexLM)
        {
            // Light modes 4 and 5 share bit 2, so losing either one adds 1 << 2 = 4 to the mask,
            // and the second sweep then drops the other as well.
            removedPaths |= 1u << GetLightModePathBit(pass->GetLightMode());
            RemovePassAt(i);
        }
        else
        {
            // Reached by passes without a light mode and by Vertex and VertexLM ones. With
            // fixed-function support one such failure rejects the whole subshader; without it the
            // pass is dropped and the final verdict depends on what is left.
            if (GetGraphicsCaps().hasFixedFunction)
                return false;
            PrintConsole("WARNING: Shader ");
            PrintConsole("Unsupported: '%s' - Pass '%s' removed.\n", shaderName, pass->GetName().c_str());
            RemovePassAt(i);
            removedWithWarning = true;
        }
    }

    // A path that lost one of its passes cannot be drawn with the rest.
    if (removedPaths != 0)
    {
        for (size_t i = 0; i < m_Passes.size();)
        {
            if (removedPaths & (1u << GetLightModePathBit(m_Passes[i]->GetLightMode())))
                RemovePassAt(i);
            else
                ++i;
        }
    }

    if (m_Passes.empty())
    {
        PrintConsole("WARNING: Shader ");
        PrintConsole("Unsupported: '%s' - All passes removed\n", shaderName);
        return false;
    }
    if (!removedWithWarning)
        return true;
    m_PassesRemoved = true;

    // The list is not empty here, so this stays true only if there really are shadow passes and
    // nothing else. That is the one case in which a subshader is still accepted after a removal
    // with a warning.
    bool onlyShadowPasses = true;
    for (Pass* pass : m_Passes)
    {
        const int32_t lightMode = FindTag(pass->GetTags(), ids->lightMode);
        if (lightMode == -1 || (lightMode != ids->shadowCaster && lightMode != ids->shadowCollector))
            onlyShadowPasses = false;
    }
    if (onlyShadowPasses)
    {
        m_NeedsDefaultPass = true;
        return true;
    }
    PrintConsole("WARNING: Shader ");
    PrintConsole("Unsupported: '%s' - Has unsupported passes\n", shaderName);
    return false;
}

void SubShader::ReadTags()
{
    m_PathMask = 0;
    m_Lit = false;
    m_ForwardAddShadows = false;
    const int32_t shadowSupportId = ShaderTag::GetOrCreate("SHADOWSUPPORT");
    bool hasAlwaysPass = false;
    for (Pass* pass : m_Passes)
    {
        const int lightMode = pass->GetLightMode();
        // The range check comes first because the mode is used both as a shift count and as a
        // table index.
        if (lightMode >= 0 && lightMode < kLightModeCount && (kPathServingLightModes >> lightMode) & 1)
            m_PathMask |= 1u << kLightModePathBits[lightMode];
        // Settled before the always-pass fallback below fills in the mask. A subshader with only
        // always passes ends with mask 1 + 4 = 5 and is still not lit.
        m_Lit = (m_PathMask & kLitPathMask) != 0;
        if (lightMode == kLightModeAlways)
            hasAlwaysPass = true;
        else if (lightMode == kLightModeForwardAdd)
        {
            m_HasForwardAdd = true;
            if (pass->HasShadowVariants() || FindTag(pass->GetTags(), shadowSupportId) != -1)
                m_ForwardAddShadows = true;
        }
    }
    // Passes for no particular path draw in the vertex-lit and forward paths.
    if (m_PathMask == 0 && hasAlwaysPass)
        m_PathMask = 1u << kPathVertex | 1u << kPathForward;

    m_ShadowCasterPassIndex = -1;
    const int32_t lightModeId = ShaderTag::GetOrCreate("LIGHTMODE");
    const int32_t shadowCasterId = ShaderTag::GetOrCreate("SHADOWCASTER");
    // The search for the shadow caster covers only as many leading slots as there are usable
    // passes, and never runs past the end of the list.
    const int32_t usable = m_UsablePassCount < int32_t(m_Passes.size()) ? m_UsablePassCount : int32_t(m_Passes.size());
    for (int32_t i = 0; i < usable; ++i)
    {
        if (FindTag(m_Passes[i]->GetTags(), lightModeId) == shadowCasterId)
        {
            m_ShadowCasterPassIndex = i;
            break;
        }
    }

    if (GetTag(ShaderTag::GetOrCreate("ForceNoShadowCasting")) == ShaderTag::GetOrCreate("true"))
        m_CastsShadows = false;

    m_RenderQueue = ReadQueueTag(*this, -1);
}
}  // namespace Shadrel
