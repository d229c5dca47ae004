/*
 * Finds shaders by name, including names that built-in shaders no longer carry. The stored data
 * maps references to names, and the opposite map that searches use is rebuilt from it, so an added
 * shader stays invisible until that rebuild has run. FindShader tries the exact name first and
 * then the rename table, which is built on first use from the two lists below. The mapper itself
 * is reached through a slot of the manager table.
 */
#include "Runtime/Shaders/ScriptMapper.h"

#include <cstring>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Shaders/StoredDataReading.h"

namespace
{
// Built-in shaders that were moved under "Legacy Shaders/" keep their old
// name after that prefix.
const char* const kMovedToLegacyFolder[] = {
    "Diffuse",
    "Bumped Specular",
    "Bumped Diffuse",
    "VertexLit",
    "Parallax Specular",
    "Parallax Diffuse",
    "Specular",
    "Diffuse Detail",
    "Decal",
    "Reflective/Bumped Diffuse",
    "Reflective/VertexLit",
    "Reflective/Parallax Specular",
    "Reflective/Parallax Diffuse",
    "Reflective/Specular",
    "Reflective/Diffuse",
    "Reflective/Bumped VertexLit",
    "Reflective/Bumped Specular",
    "Reflective/Bumped Unlit",
    "Self-Illumin/Bumped Diffuse",
    "Self-Illumin/Parallax Specular",
    "Self-Illumin/Parallax Diffuse",
    "Self-Illumin/Specular",
    "Self-Illumin/Diffuse",
    "Self-Illumin/Bumped Specular",
    "Self-Illumin/VertexLit",
    "Transparent/Bumped Diffuse",
    "Transparent/VertexLit",
    "Transparent/Parallax Specular",
    "Transparent/Parallax Diffuse",
    "Transparent/Specular",
    "Transparent/Diffuse",
    "Transparent/Bumped Specular",
    "Transparent/Cutout/VertexLit",
    "Transparent/Cutout/Soft Edge Unlit",
    "Transparent/Cutout/Specular",
    "Transparent/Cutout/Diffuse",
    "Transparent/Cutout/Bumped Specular",
    "Transparent/Cutout/Bumped Diffuse",
    "Lightmapped/VertexLit",
    "Lightmapped/Diffuse",
    "Lightmapped/Specular",
    "Lightmapped/Bumped Diffuse",
    "Lightmapped/Bumped Specular",
    "Diffuse Fast",
};

// A row gives the whole new name, folder included, unlike the list above, whose entries get their
// prefix when the table is built.
struct RenamedShader
{
    const char* oldName;
    const char* newName;
};
// Older names still; the ones with a leading blank keep it.
const RenamedShader kRenamedShaders[] = {
    {"RenderFX/Skybox Cubed", "Skybox/Cubemap"},
    {"RenderFX/Skybox", "Skybox/6 Sided"},
    {" VertexLit", "Legacy Shaders/VertexLit"},
    {" Diffuse", "Legacy Shaders/Diffuse"},
    {" Glossy", "Legacy Shaders/Specular"},
    {" Bumped", "Legacy Shaders/Bumped Diffuse"},
    {" BumpedSpecular", "Legacy Shaders/Bumped Specular"},
    {"ParallaxBump/Diffuse", "Legacy Shaders/Parallax Diffuse"},
    {"ParallaxBump/Specular", "Legacy Shaders/Parallax Specular"},
    {"Alpha/VertexLit", "Legacy Shaders/Transparent/VertexLit"},
    {"Alpha/Diffuse", "Legacy Shaders/Transparent/Diffuse"},
    {"Alpha/Glossy", "Legacy Shaders/Transparent/Specular"},
    {"Alpha/Bumped", "Legacy Shaders/Transparent/Bumped Diffuse"},
    {"Alpha/BumpedSpecular", "Legacy Shaders/Transparent/Bumped Specular"},
    {"ParallaxBump/AlphaDiffuse", "Legacy Shaders/Transparent/Parallax Diffuse"},
    {"ParallaxBump/AlphaSpecular", "Legacy Shaders/Transparent/Parallax Specular"},
    {"Reflective/Glossy", "Legacy Shaders/Reflective/Specular"},
    {"Reflective/Bumped", "Legacy Shaders/Reflective/Bumped Diffuse"},
    {"Reflective/BumpedSpecular", "Legacy Shaders/Reflective/Bumped Specular"},
    {"ParallaxBump/ReflectDiffuse", "Legacy Shaders/Reflective/Parallax Diffuse"},
    {"ParallaxBump/ReflectSpecular", "Legacy Shaders/Reflective/Parallax Specular"},
    {"Lightmapped/Glossy", "Legacy Shaders/Lightmapped/Specular"},
    {"Lightmapped/Bumped", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
    {"Lightmapped/BumpedSpecular", "Legacy Shaders/Lightmapped/Bumped Specular"},
    {"Self-Illumin/Glossy", "Legacy Shaders/Self-Illumin/Specular"},
    {"Self-Illumin/Bumped", "Legacy Shaders/Self-Illumin/Bumped Diffuse"},
    {"Self-Illumin/BumpedSpecular", "Legacy Shaders/Self-Illumin/Bumped Specular"},
    {"ParallaxBump/IlluminDiffuse", "Legacy Shaders/Self-Illumin/Parallax Diffuse"},
    {"ParallaxBump/IlluminSpecular", "Legacy Shaders/Self-Illumin/Parallax Specular"},
    {" DiffuseDetail", "Legacy Shaders/Diffuse Detail"},
    {" Diffuse (fast)", "Legacy Shaders/Diffuse Fast"},
    {" Decal", "Legacy Shaders/Decal"},
    {"Hidden/Terrain/Splatmap/Lightmap-FirstPass", "Terrain/Diffuse"},
    {"Hidden/Terrain/Splatmap/Lightmap-AddPass", "Hidden/Terrain/Splatmap/Diffuse-AddPass"},
};

// Hidden and not saved: the flags of an engine-made object.
const int kHiddenAndUnsavedFlags = 61;
}  // namespace

// Follows one rename step: the new name is not looked up again, so a row has to give the final
// name. "Diffuse" and " Diffuse" with its leading blank are separate keys that both give "Legacy
// Shaders/Diffuse", while that new name itself gives null. The returned text belongs to the static
// table, so callers must not free it.
const char* LegacyShaderNewName(const std::string& name)
{
    // The new names of the first group are built once, kept for the process.
    static const std::map<std::string, std::string> s_Table = []
    {
        std::map<std::string, std::string> table;
        // emplace leaves an existing key alone, so a name put in both lists would take the
        // prefixed form made here, not the new name from its row.
        for (const char* moved : kMovedToLegacyFolder)
            table.emplace(moved, std::string("Legacy Shaders/") + moved);
        for (const RenamedShader& row : kRenamedShaders)
            table.emplace(row.oldName, row.newName);
        return table;
    }();
    auto found = s_Table.find(name);
    return found != s_Table.end() ? found->second.c_str() : nullptr;
}

// ---- NameToObjectMap ----

template <class TransferFunction>
void NameToObjectMap::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ObjectToName, "m_ObjectToName");
    if constexpr (kReadsStoredData<TransferFunction>)
        RebuildNames();
}

// Fills the stored half alone, so RebuildNames has to follow before a search can find the shader.
// A reference already in the map keeps its earlier name, because emplace does not overwrite.
void NameToObjectMap::Add(const PPtr<Shader>& shader, const std::string& name)
{
    m_ObjectToName.emplace(shader, name);
}

void NameToObjectMap::RebuildNames()
{
    // Without the clear, a second rebuild would add the same pairs again, as a multimap accepts
    // duplicates.
    m_NameToObject.clear();
    // multimap::insert puts an equal name after the ones present, so equal
    // names keep ascending instance-id order.
    for (const auto& entry : m_ObjectToName)
        m_NameToObject.insert(NameToObject::value_type(entry.second, entry.first));
}

// Walks the shaders that share the name. With F for a fully flagged hidden shader and N for an
// ordinary one, the order F, N, F gives N; N1, F, N2 gives N2; and F1, F2 gives F1. The flag test
// needs all the bits of 61: flags of 1 leave 1 & 61 = 1, so that shader counts as ordinary. The
// result is null when no entry of that name resolves to a shader.
Shader* NameToObjectMap::FindByExactName(const std::string& name) const
{
    Shader* answer = nullptr;
    auto range = m_NameToObject.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
    {
        Shader* shader = it->second;
        if (shader == nullptr)
            continue;
        // Among equal names the last ordinary shader wins; an engine-made
        // hidden one is only kept when it came first and nothing else follows.
        if (answer == nullptr || (shader->GetHideFlags() & kHiddenAndUnsavedFlags) != kHiddenAndUnsavedFlags)
            answer = shader;
    }
    return answer;
}

// ---- ScriptMapper ----

ScriptMapper::ScriptMapper(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

template <class TransferFunction>
void ScriptMapper::Transfer(TransferFunction& transfer)
{
    const bool skipMap = (transfer.GetOptions() & kTransferSkipShaderNameMap) != 0 && !m_PreloadShaders;
    if (!skipMap)
    {
        if constexpr (kReadsStoredData<TransferFunction>)
        {
            // Read aside: damaged data leaves the map the project had.
            NameToObjectMap read;
            transfer.Transfer(read, "m_Shaders");
            // Has to be asked before another property is transferred, since it speaks of the last
            // one. Data without the list keeps the current map instead of emptying it. The
            // temporary already rebuilt its name half in its own Transfer, so the move brings over
            // both halves.
            const bool present = transfer.DidReadLastProperty();
            if (StoredDataIsDamaged(transfer))
                ErrorString("The ScriptMapper's shader list is damaged and was not loaded.");
            else if (present)
                m_Shaders = std::move(read);
        }
        else
            transfer.Transfer(m_Shaders, "m_Shaders");
    }
    transfer.Transfer(m_PreloadShaders, "m_PreloadShaders");
}

Shader* ScriptMapper::FindShaderByExactName(const std::string& name) const
{
    return m_Shaders.FindByExactName(name);
}

// The exact name comes first, so a project shader really called "Diffuse" is preferred to the
// renamed built-in. Without one, "Diffuse" leads to a second exact search for "Legacy
// Shaders/Diffuse".
Shader* ScriptMapper::FindShader(const std::string& name) const
{
    if (Shader* shader = FindShaderByExactName(name))
        return shader;
    if (const char* newName = LegacyShaderNewName(name))
        return FindShaderByExactName(newName);
    return nullptr;
}

ScriptMapper* GetScriptMapperPtr()
{
    return static_cast<ScriptMapper*>(GetManagerSlotOfClass(kScriptMapperSlot, ClassID(ScriptMapper)));
}

// Dereferences the slot without a test, so the manager must exist by now; code that can run
// earlier has to use the pointer form and check for null.
ScriptMapper& GetScriptMapper()
{
    return *GetScriptMapperPtr();
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(ScriptMapper)

VANTU_IMPLEMENT_OBJECT_CLASS(ScriptMapper, "ScriptMapper")

VANTU_CORE_CLASS_REGISTRATION(ScriptMapper)
{
    RegisterClassCallbacks(ClassID(ScriptMapper), &ScriptMapper::RegisterClassRecord, nullptr, nullptr, nullptr);
}
