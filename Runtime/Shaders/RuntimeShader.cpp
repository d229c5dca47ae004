/*
 * Manages a shader's subshaders from the end of parsing to their use in rendering. ResolveFallback
 * appends copies of another shader's subshaders, ResolveDependencies drops what cannot run and
 * gathers state properties, and SelectSubShaders then picks the active subshader and one for each
 * rendering path by index. Those indexes refer to the current list, so selection has to be
 * repeated after subshaders are added or removed. Queue tags are parsed by ParseRenderQueue, which
 * accepts a queue name with an optional offset.
 */
#include "Runtime/Shaders/RuntimeShader.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Pass.h"
#include "Runtime/Shaders/Program.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/SubShader.h"

namespace Shadrel
{
namespace
{
// Not owned: nothing here deletes it, so whoever registers a lookup keeps it alive until another
// or null is set.
IShaderParseLookup* g_ShaderParseLookup = nullptr;
}

void SetShaderParseLookup(IShaderParseLookup* lookup)
{
    g_ShaderParseLookup = lookup;
}

IShaderParseLookup* GetShaderParseLookup()
{
    return g_ShaderParseLookup;
}

// The result is nulled first, so callers see null even when no lookup is registered. A true return
// does not promise a non-null shader; ResolveFallback tests both.
bool FindShaderForParse(const std::string& name, ShaderReferences& references, bool baked,
                        const RuntimeShader** runtime)
{
    *runtime = nullptr;
    IShaderParseLookup* lookup = GetShaderParseLookup();
    if (lookup == nullptr)
        return false;
    // The lookup may parse the shader it finds, which names that shader the
    // one being parsed until it returns.
    const std::string parsing = GetCurrentlyParsedShaderName();
    const bool found = lookup->FindShaderForParse(name, references, baked, runtime);
    SetCurrentlyParsedShaderName(parsing.c_str());
    return found;
}

// Gives up this shader's reference on the default sheet and deletes its subshaders, including
// those copied from a fallback.
RuntimeShader::~RuntimeShader()
{
    if (m_DefaultProperties != nullptr)
        m_DefaultProperties->Release(kMemShader);
    for (SubShader* subShader : m_SubShaders)
        VANTU_DELETE(subShader, kMemShader);
}

// Takes over the caller's reference: none is added here, and the one on the previous sheet is
// released.
void RuntimeShader::SetDefaultProperties(PropertySheet* sheet)
{
    if (m_DefaultProperties != nullptr)
        m_DefaultProperties->Release(kMemShader);
    m_DefaultProperties = sheet;
}

int32_t ReadQueueTag(const SubShader& subShader, int32_t otherwise)
{
    // Tag values are ids of interned text and -1 means the tag is absent. The id is turned back
    // into text for parsing, so "Transparent+10" yields 3010; text that does not parse is logged
    // and the default is used.
    const int32_t value = subShader.GetTag(ShaderTag::GetOrCreate("QUEUE"));
    if (value == -1)
        return otherwise;
    const std::string text = ShaderTag::GetName(value);
    int32_t queue;
    if (ParseRenderQueue(text.c_str(), &queue))
        return queue;
    ErrorString("Undefined Queue: '" + text + "'");
    return otherwise;
}

// Copies go after the shader's own subshaders, so searches that run from the front prefer its own.
// Copying also keeps ownership apart, as each shader deletes the subshaders in its list.
void RuntimeShader::ResolveFallback(ShaderReferences& references, bool baked)
{
    if (m_FallbackName.empty())
        return;
    const RuntimeShader* fallback = nullptr;
    if (!FindShaderForParse(m_FallbackName, references, baked, &fallback))
    {
        PrintConsole("Shader '%s': fallback shader '%s' not found\n", m_Name.c_str(), m_FallbackName.c_str());
        return;
    }
    if (fallback == nullptr)
    {
        PrintConsole("Shader '%s': failed to set fallback shader '%s'\n", m_Name.c_str(), m_FallbackName.c_str());
        return;
    }
    // The fallback's subshaders already hold its own fallback's.
    for (const SubShader* subShader : fallback->m_SubShaders)
        m_SubShaders.push_back(SubShader::CopyForFallback(*subShader));
}

void RuntimeShader::ResolveDependencies(ShaderReferences& references, bool baked)
{
    for (const std::pair<std::string, std::string>& dependency : m_Dependencies)
    {
        // The lookup records the shader among the references; that is what
        // a dependency is for.
        const RuntimeShader* found = nullptr;
        if (!FindShaderForParse(dependency.second, references, baked, &found))
            PrintConsole("Shader '%s': dependency '%s' shader '%s' not found\n", m_Name.c_str(),
                         dependency.first.c_str(), dependency.second.c_str());
    }
    // Unsupported subshaders go first, so that the loop below neither updates channels nor
    // collects property ids for passes that are about to be deleted.
    RemoveUnsupportedSubShaders();
    for (SubShader* subShader : m_SubShaders)
    {
        for (Pass* pass : subShader->GetPasses())
        {
            pass->UpdateChannels(m_DefaultProperties);
            pass->GetState().CollectStateProperties(m_DefaultProperties, m_StatePropertyIds);
        }
    }
}

void RuntimeShader::RemoveUnsupportedSubShaders()
{
    bool shadowPassSeen = false;
    // Walks backwards so that erasing an entry shifts only those already visited. One
    // shadowPassSeen variable serves the whole walk, from the last subshader to the first.
    for (size_t i = m_SubShaders.size(); i-- > 0;)
    {
        if (!m_SubShaders[i]->RemoveUnsupportedPasses(m_Name.c_str(), m_DefaultProperties, shadowPassSeen))
        {
            VANTU_DELETE(m_SubShaders[i], kMemShader);
            m_SubShaders.erase(m_SubShaders.begin() + i);
        }
    }
}

void RuntimeShader::SelectSubShaders()
{
    m_Lit = false;
    // Every subshader counts towards m_Lit, including those the LOD limit rules out below.
    for (SubShader* subShader : m_SubShaders)
    {
        subShader->ReadTags();
        m_Lit = m_Lit || subShader->IsLit();
    }

    // The shader's own limit replaces the global one unless it is -1.
    const int32_t maximumLOD = m_LODLimit != -1 ? m_LODLimit : GetGlobalMaximumShaderLOD();
    m_ActiveSubShader = -1;
    const int count = int(m_SubShaders.size());
    for (int path = 0; path < kRenderingPathCount; ++path)
    {
        m_PathSubShaders[path] = -1;
        for (int i = 0; i < count; ++i)
        {
            const SubShader& subShader = *m_SubShaders[i];
            // A subshader without passes or above the LOD limit can be neither active nor chosen
            // for a path. With a limit of 300, one of LOD 400 is skipped and one of LOD 300 is
            // kept.
            if (subShader.GetPassCount() == 0 || subShader.GetLOD() > maximumLOD)
                continue;
            // The first usable subshader becomes active whatever paths it supports, which is why
            // this comes before the path mask test.
            if (m_ActiveSubShader == -1)
                m_ActiveSubShader = i;
            if (subShader.GetPathMask() & (1u << path))
            {
                m_PathSubShaders[path] = i;
                break;
            }
        }
        // A path is served only when no earlier path is served by an earlier
        // subshader; lightmapped vertex lighting is exempt.
        if (path > 0 && path != kPathVertexLightmapped && m_PathSubShaders[path] != -1)
        {
            for (int lower = 0; lower < path; ++lower)
            {
                // If path 0 uses subshader 0 and path 1 found subshader 1, path 1 is reset to -1.
                // Had both found subshader 0, both would stay, because the comparison is strict.
                if (m_PathSubShaders[lower] != -1 && m_PathSubShaders[lower] < m_PathSubShaders[path])
                {
                    m_PathSubShaders[path] = -1;
                    break;
                }
            }
        }
    }
    // With no usable subshader the first one stands in. On an empty list index 0 is out of range,
    // hence the empty test below and the range check in GetTag.
    if (m_ActiveSubShader == -1)
        m_ActiveSubShader = 0;

    // Reset before the early return, so a shader with no subshaders ends with the defaults and not
    // with values from an earlier selection.
    m_RenderQueue = kDefaultRenderQueue;
    m_IgnoreProjector = false;
    m_BatchingMode = 0;
    if (m_SubShaders.empty())
        return;
    const SubShader& active = *m_SubShaders[m_ActiveSubShader];
    m_RenderQueue = ReadQueueTag(active, kDefaultRenderQueue);
    const int32_t trueId = ShaderTag::GetOrCreate("true");
    m_IgnoreProjector = active.GetTag(ShaderTag::GetOrCreate("IGNOREPROJECTOR")) == trueId;
    const int32_t batching = active.GetTag(ShaderTag::GetOrCreate("DisableBatching"));
    // Mode 1 is for the tag value "true", 2 for "LodFading"; an absent tag or any other value
    // leaves 0.
    if (batching != -1 && batching == trueId)
        m_BatchingMode = 1;
    else if (batching != -1 && batching == ShaderTag::GetOrCreate("LodFading"))
        m_BatchingMode = 2;
}

int32_t RuntimeShader::GetTag(int32_t nameId, bool activeSubShaderOnly) const
{
    if (activeSubShaderOnly)
    {
        if (m_ActiveSubShader < 0 || m_ActiveSubShader >= int32_t(m_SubShaders.size()))
            return -1;
        return m_SubShaders[m_ActiveSubShader]->GetTag(nameId);
    }
    // Without the restriction the first subshader that has the tag decides, even if it is not the
    // active one.
    for (const SubShader* subShader : m_SubShaders)
    {
        const int32_t value = subShader->GetTag(nameId);
        if (value != -1)
            return value;
    }
    return -1;
}

// A subshader without a queue of its own (-1) takes the one SelectSubShaders read from the active
// subshader, so selection must have run. The index must be valid.
int32_t RuntimeShader::GetSubShaderRenderQueue(int index) const
{
    const int32_t own = m_SubShaders[index]->GetRenderQueue();
    return own != -1 ? own : m_RenderQueue;
}

// The caller receives a new sheet: a copy of the defaults, or an empty one if there are none.
PropertySheet* RuntimeShader::CreatePropertySheet() const
{
    if (m_DefaultProperties == nullptr)
        return VANTU_NEW(PropertySheet, kMemShader);
    return VANTU_NEW(PropertySheet, kMemShader, *m_DefaultProperties);
}

void RuntimeShader::PrepareStateObjects(uint32_t stateKey, const PropertySheet* sheet, ShaderGlobalState& globals)
{
    // Covers the passes of all subshaders, not just those of the active one.
    for (SubShader* subShader : m_SubShaders)
        for (Pass* pass : subShader->GetPasses())
            pass->GetState().PrepareDeviceStates(stateKey, sheet, &globals.globalProperties);
}
}  // namespace Shadrel

// Matches regardless of case: "geometry" gives 2000 and "Geometry-1" gives 1999. The queue is
// written only on success, and text must not be null.
bool ParseRenderQueue(const char* text, int32_t* queue)
{
    static const struct
    {
        const char* name;
        int32_t base;
    } kQueues[] = {
        {"BACKGROUND", 1000}, {"GEOMETRY", 2000}, {"ALPHATEST", 2450}, {"TRANSPARENT", 3000}, {"OVERLAY", 4000},
    };
    std::string upper(text);
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    for (const auto& entry : kQueues)
    {
        const size_t length = std::strlen(entry.name);
        // Only the prefix is compared here, so that an offset may follow the name.
        if (upper.compare(0, length, entry.name) != 0)
            continue;
        if (upper.size() == length)
        {
            *queue = entry.base;
            return true;
        }
        const char* rest = upper.c_str() + length;
        char* end = nullptr;
        errno = 0;
        // Out-of-range digits make strtoll return the limits of long long. Adding a base to the
        // upper limit would overflow, so the offset is first held to 4000000000 either way, which
        // is still wide enough to reach both int32_t limits.
        long long offset = std::strtoll(rest, &end, 10);
        // Text after the name that holds no number, as in "GeometryX", is not a match; the loop
        // moves on and the function ends up returning false.
        if (end == rest)
            continue;
        // A huge offset saturates rather than wrapping into another queue.
        long long value = entry.base + (offset > 4000000000LL    ? 4000000000LL
                                        : offset < -4000000000LL ? -4000000000LL
                                                                 : offset);
        // "Overlay+99999999999" becomes 4000000000 + 4000 and ends at 2147483647.
        if (value > INT32_MAX)
            value = INT32_MAX;
        if (value < INT32_MIN)
            value = INT32_MIN;
        *queue = int32_t(value);
        return true;
    }
    return false;
}
