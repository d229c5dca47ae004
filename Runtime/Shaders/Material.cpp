/*
 * Keeps a material's values in two places: saved maps, which are what gets stored, and a property
 * sheet made for the shader, which passes read. Setters change the saved entry if there is one and
 * then the sheet, converting gamma values for the sheet only. The sheet is built on demand and
 * filled from the saved maps. Hashes taken from the sheet, keywords and shader are marked dirty by
 * changes and renewed before a pass is applied. Pass set-up runs inside a scope that adds the
 * material's keywords to the global ones and takes them away again.
 */
#include "Runtime/Shaders/Material.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Files/Hashes.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Shaders/Pass.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/StoredDataReading.h"
#include "Runtime/Shaders/SubShader.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
using Shadrel::PropertySheet;
using Shadrel::RuntimeShader;

const char kEditModeInstancingError[] =
    "Instantiating material due to calling renderer.material during edit mode. This will leak materials into the "
    "scene. You most likely want to use renderer.sharedMaterial instead.";

// ---- what the material asks of its shader ----

RuntimeShader* RuntimeShaderOf(Shader* shader)
{
    // Accepts null so that callers can pass on the result of GetShader, which is null when there
    // is no error shader either.
    return shader != nullptr ? shader->GetRuntimeShader() : nullptr;
}

Shadrel::Pass* CachedShadowCasterPass(Shader* shader)
{
    return shader != nullptr ? shader->GetShadowCasterPass() : nullptr;
}

// ---- colour space ----

// The sheet's own flag first: most properties are not gamma values, and the
// colour-space question goes through the player settings.
bool ConvertsColorSpace(const PropertySheet& sheet, int32_t id)
{
    return sheet.IsGammaProperty(id) && GetShaderColorSpace() == 1;
}

// ---- the stored form ----

// A texture reference as stored; textures live in a higher area, so the
// reference names its class without knowing it.
struct StoredTextureClass
{
    [[maybe_unused]] static constexpr int kClassID = ClassID(Texture);
    static const char* GetClassStringStatic() { return "Texture"; }
};

// "Vector2f" and "ColorRGBA" nodes are written in flow style.
template <class TransferFunction>
void MarkFlowMappingStyle(TransferFunction& transfer)
{
    // Called at the start of a body, while the structure's own node is still the current one, so
    // the flag lands there and not on a field. For the other transfer kinds this compiles to
    // nothing.
    if constexpr (std::is_same_v<TransferFunction, TypeTreeTransfer>)
        transfer.AddMetaFlag(0x200000);
}

// Ids come from interning names at run time, so the stored form carries the text and
// LoadProperties interns it again.
struct StoredPropertyName
{
    std::string name;

    static const char* GetTypeString() { return "FastPropertyName"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Align();
    }
};

struct StoredVector2
{
    float x = 0.0f;
    float y = 0.0f;

    static const char* GetTypeString() { return "Vector2f"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        MarkFlowMappingStyle(transfer);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }
};

struct StoredColor
{
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;

    static const char* GetTypeString() { return "ColorRGBA"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        MarkFlowMappingStyle(transfer);
        transfer.Transfer(r, "r");
        transfer.Transfer(g, "g");
        transfer.Transfer(b, "b");
        transfer.Transfer(a, "a");
    }
};

struct StoredTexEnv
{
    PPtr<StoredTextureClass> texture;
    // The neutral tiling, scale 1 and offset 0, is what remains if the stored data has no such
    // fields.
    StoredVector2 scale{1.0f, 1.0f};
    StoredVector2 offset{0.0f, 0.0f};

    static const char* GetTypeString() { return "VantuTexEnv"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(texture, "m_Texture");
        transfer.Transfer(scale, "m_Scale");
        transfer.Transfer(offset, "m_Offset");
    }
};

template <class Value>
using StoredEntries = TransferTraits::StoredMap<std::pair<StoredPropertyName, Value>>;

// The saved properties as stored: names in place of ids, each map in
// ascending id order.
struct StoredPropertySheet
{
    StoredEntries<StoredTexEnv> texEnvs;
    StoredEntries<float> floats;
    StoredEntries<StoredColor> colors;

    static const char* GetTypeString() { return "VantuPropertySheet"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(texEnvs, "m_TexEnvs");
        // DidReadLastProperty speaks of the latest transfer, so it is asked right after each map.
        // The answer lets LoadProperties tell a map stored empty, which clears the material's own,
        // from one that is absent, which leaves it alone.
        hasTexEnvs = transfer.DidReadLastProperty();
        transfer.Transfer(floats, "m_Floats");
        hasFloats = transfer.DidReadLastProperty();
        transfer.Transfer(colors, "m_Colors");
        hasColors = transfer.DidReadLastProperty();
    }

    bool hasTexEnvs = false;
    bool hasFloats = false;
    bool hasColors = false;
};

// Gives the keys in ascending order whatever order the map iterates in: 7, 2, 5 comes back as 2,
// 5, 7. Stored output and the CRC thereby do not depend on the order of insertion.
template <class Map>
std::vector<int32_t> SortedIDs(const Map& map)
{
    std::vector<int32_t> ids;
    ids.reserve(map.size());
    for (const auto& entry : map)
        ids.push_back(entry.first);
    std::sort(ids.begin(), ids.end());
    return ids;
}

StoredPropertyName NameOf(int32_t id)
{
    return StoredPropertyName{FastPropertyName::GetName(id)};
}

// Appends to the lists without clearing them, so it must be given a fresh stored sheet. The
// lookups with at cannot fail, because the ids were taken from the same map.
void SaveProperties(const Shadrel::VantuPropertySheet& saved, StoredPropertySheet& stored)
{
    for (int32_t id : SortedIDs(saved.texEnvs))
    {
        const Shadrel::VantuTexEnv& slot = saved.texEnvs.at(id);
        StoredTexEnv value;
        value.texture.SetInstanceID(slot.textureInstanceID);
        value.scale = StoredVector2{slot.scale[0], slot.scale[1]};
        value.offset = StoredVector2{slot.offset[0], slot.offset[1]};
        stored.texEnvs.emplace_back(NameOf(id), value);
    }
    for (int32_t id : SortedIDs(saved.floats))
        stored.floats.emplace_back(NameOf(id), saved.floats.at(id));
    for (int32_t id : SortedIDs(saved.colors))
    {
        const Vector4f& color = saved.colors.at(id);
        stored.colors.emplace_back(NameOf(id), StoredColor{color.x, color.y, color.z, color.w});
    }
}

// Names become ids; of two names with one id the first stays.
void LoadProperties(const StoredPropertySheet& stored, Shadrel::VantuPropertySheet& saved)
{
    // Only a map that was present in the data replaces the saved one.
    if (stored.hasTexEnvs)
    {
        saved.texEnvs.clear();
        for (const auto& entry : stored.texEnvs)
        {
            Shadrel::VantuTexEnv slot;
            slot.textureInstanceID = entry.second.texture.GetInstanceID();
            slot.scale[0] = entry.second.scale.x;
            slot.scale[1] = entry.second.scale.y;
            slot.offset[0] = entry.second.offset.x;
            slot.offset[1] = entry.second.offset.y;
            // The slot has its instance id, scale and offset but no resolved binding yet;
            // RefreshSavedTextureBindings fills that in when the sheet is built. An existing key
            // is left untouched by emplace, so the first of two equal names wins.
            saved.texEnvs.emplace(FastPropertyName::Intern(entry.first.name.c_str()), slot);
        }
    }
    if (stored.hasFloats)
    {
        saved.floats.clear();
        for (const auto& entry : stored.floats)
            saved.floats.emplace(FastPropertyName::Intern(entry.first.name.c_str()), entry.second);
    }
    if (stored.hasColors)
    {
        saved.colors.clear();
        for (const auto& entry : stored.colors)
        {
            const StoredColor& c = entry.second;
            saved.colors.emplace(FastPropertyName::Intern(entry.first.name.c_str()), Vector4f(c.r, c.g, c.b, c.a));
        }
    }
}

// While a pass is set up, the global keyword words carry the material's
// keywords as well; they are put back however the set-up ends.
class MaterialKeywordScope
{
public:
    MaterialKeywordScope(ShaderGlobalState& state, const ShaderKeywordSet& keywords) : m_State(state)
    {
        // Both words are saved and restored whatever the word count is, so the destructor needs no
        // count of its own.
        m_Saved[0] = state.globalKeywords[0];
        m_Saved[1] = state.globalKeywords[1];
        // The count is clamped to the two words that exist: -1 becomes 0 and 5 becomes 2.
        const int words = std::clamp(state.keywordWordCount, 0, 2);
        for (int i = 0; i < words; ++i)
            state.globalKeywords[i] |= keywords.words[i];
    }
    ~MaterialKeywordScope()
    {
        m_State.globalKeywords[0] = m_Saved[0];
        m_State.globalKeywords[1] = m_Saved[1];
    }
    // A copy would put the saved words back a second time, possibly over later changes.
    MaterialKeywordScope(const MaterialKeywordScope&) = delete;
    MaterialKeywordScope& operator=(const MaterialKeywordScope&) = delete;

private:
    ShaderGlobalState& m_State;
    uint64_t m_Saved[2];
};

// Bounds are checked here, so callers may pass an index of -1 and get null. With two subshaders,
// indices 0 and 1 are accepted and 2 gives null.
Shadrel::Pass* FindPass(RuntimeShader* runtime, int subShaderIndex, int passIndex)
{
    if (runtime == nullptr || subShaderIndex < 0 || subShaderIndex >= runtime->GetSubShaderCount())
        return nullptr;
    Shadrel::SubShader& subShader = runtime->GetSubShader(subShaderIndex);
    if (passIndex < 0 || passIndex >= subShader.GetPassCount())
        return nullptr;
    return subShader.GetPass(passIndex);
}

// The shared defaults are remembered by instance id and not by pointer, so a destroyed one is
// noticed when the id is resolved, and 0 means none was made yet.
int32_t s_DefaultMaterialID = 0;
int32_t s_DefaultStandardMaterialID = 0;

Vantu::Material* ResolveMaterial(int32_t instanceID)
{
    return PPtr<Vantu::Material>(instanceID);
}

// Creates a material and takes it through Reset and OnAfterLoad, the steps that give it defaults
// and a sheet. No shader is assigned yet, so that sheet is the error shader's; callers that assign
// a shader must build again. Null means the object could not be produced.
Vantu::Material* CreateObjectFromCode(int mode)
{
    Object* object = Object::Produce(ClassID(Material), 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
        return nullptr;
    Vantu::Material* material = static_cast<Vantu::Material*>(object);
    material->Reset();
    material->OnAfterLoad(mode);
    return material;
}
}  // namespace

namespace Vantu
{
Material::Material(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

Material::~Material()
{
    // ReleaseProperties accepts a missing sheet, so a material that never built one is destroyed
    // the same way.
    ReleaseProperties();
}

// ---- lifecycle ----

void Material::CleanupBeforeDestroy()
{
    // The sheet itself lives on until the destructor; only its links to textures are cut at this
    // point.
    if (m_Properties != nullptr)
        m_Properties->DetachTextures();
    Super::CleanupBeforeDestroy();
}

// The keyword set is derived data: only the keyword string is stored, so the set is parsed from it
// again. The sheet is dropped and rebuilt because the saved maps and the shader may both have been
// replaced by the load.
void Material::OnAfterLoad(int mode)
{
    NoteLayoutChanged();
    Super::OnAfterLoad(mode);
    m_ShaderKeywordSet.Reset();
    ShaderKeywordSetFromString(m_ShaderKeywords, m_ShaderKeywordSet);
    ReleaseProperties();
    BuildProperties();
}

// Empties the saved maps but keeps a shader that still resolves. BuildProperties then fills the
// maps again from the shader's defaults.
void Material::Reset()
{
    NoteLayoutChanged();
    Super::Reset();
    // Negative means no override, so GetActualRenderQueue asks the shader.
    m_CustomRenderQueue = -1;
    ReleaseProperties();
    m_SavedProperties.texEnvs.clear();
    m_SavedProperties.floats.clear();
    m_SavedProperties.colors.clear();
    // A reference that no longer resolves is replaced by an empty one. The material can still get
    // a sheet from the error shader; without that shader there is nothing to build from.
    if (static_cast<Shader*>(m_Shader) == nullptr)
    {
        m_Shader = PPtr<Shader>();
        if (Shader::GetErrorShader() == nullptr)
            return;
    }
    m_ShaderKeywordSet.Reset();
    ShaderKeywordSetFromString(m_ShaderKeywords, m_ShaderKeywordSet);
    BuildProperties();
}

size_t Material::GetMemorySize() const
{
    size_t size = Super::GetMemorySize();
    if (m_Properties != nullptr)
        size += m_Properties->GetMemorySize();
    return size;
}

// ---- stored form ----

template <class TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(5);
    TransferMaterialFields(transfer);
}

template <class TransferFunction>
void Material::TransferMaterialFields(TransferFunction& transfer)
{
    // Reading replaces the saved maps; remapping may rewrite references.
    NoteLayoutChanged();
    if constexpr (kReadsStoredData<TransferFunction>)
    {
        // Read aside: a damaged material keeps what it had.
        std::string name;
        transfer.Transfer(name, "m_Name");
        transfer.Align();
        const bool hasName = transfer.DidReadLastProperty();
        // Shader, flags and render queue start from the current values, so a property missing from
        // the data leaves them as they were. That is why the last two need no flag of their own.
        PPtr<Shader> shader = m_Shader;
        transfer.Transfer(shader, "m_Shader");
        const bool hasShader = transfer.DidReadLastProperty();
        std::string keywords;
        transfer.Transfer(keywords, "m_ShaderKeywords");
        transfer.Align();
        const bool hasKeywords = transfer.DidReadLastProperty();
        uint32_t lightmapFlags = m_LightmapFlags;
        transfer.Transfer(lightmapFlags, "m_LightmapFlags");
        int32_t customRenderQueue = m_CustomRenderQueue;
        transfer.Transfer(customRenderQueue, "m_CustomRenderQueue");
        StoredPropertySheet stored;
        transfer.Transfer(stored, "m_SavedProperties");
        const bool hasSaved = transfer.DidReadLastProperty();
        // Nothing has been assigned to the material's fields up to here, so returning now leaves
        // them as they were. Any new field must be read into a local above and assigned below.
        if (StoredDataIsDamaged(transfer))
        {
            ErrorString(
                Format("The Material '%s' holds damaged data and was not loaded.", hasName ? name.c_str() : GetName()));
            return;
        }
        if (hasName)
            SetName(name.c_str());
        if (hasShader)
            m_Shader = shader;
        if (hasKeywords)
            m_ShaderKeywords.swap(keywords);
        // Only stored values change here; the keyword set, the sheet and the hashes catch up in
        // OnAfterLoad.
        m_LightmapFlags = lightmapFlags;
        m_CustomRenderQueue = customRenderQueue;
        if (hasSaved)
            LoadProperties(stored, m_SavedProperties);
    }
    else
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Align();
        transfer.Transfer(m_Shader, "m_Shader");
        transfer.Transfer(m_ShaderKeywords, "m_ShaderKeywords");
        transfer.Align();
        transfer.Transfer(m_LightmapFlags, "m_LightmapFlags");
        transfer.Transfer(m_CustomRenderQueue, "m_CustomRenderQueue");
        // The saved maps are keyed by id, so a temporary copy keyed by name is what gets
        // transferred, and it is thrown away afterwards.
        StoredPropertySheet stored;
        SaveProperties(m_SavedProperties, stored);
        transfer.Transfer(stored, "m_SavedProperties");
        // The reference-remapping kind may have changed the references.
        if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        {
            // Remapping changed only the temporary copy, so the new texture ids are carried back
            // by name. The shader reference needs no such step because m_Shader was transferred
            // directly.
            for (const auto& entry : stored.texEnvs)
            {
                auto slot = m_SavedProperties.texEnvs.find(FastPropertyName::Intern(entry.first.name.c_str()));
                if (slot != m_SavedProperties.texEnvs.end())
                    slot->second.textureInstanceID = entry.second.texture.GetInstanceID();
            }
        }
    }
}

// ---- shader and passes ----

Shader* Material::GetShader() const
{
    Shader* shader = m_Shader;
    // A missing shader is replaced by the error shader for drawing, while m_Shader keeps its own
    // value. The result can still be null, so callers check it.
    return shader != nullptr ? shader : Shader::GetErrorShader();
}

// The saved maps are not cleared, so values set under the old shader remain available to the new
// one when BuildProperties fills its sheet. Setting null stores the empty reference and builds
// nothing.
void Material::SetShader(Shader* shader)
{
    NoteLayoutChanged();
    m_Shader = shader;
    if (shader == nullptr)
        return;
    BuildProperties();
}

int Material::GetPassCount()
{
    RuntimeShader* runtime = RuntimeShaderOf(GetShader());
    if (runtime == nullptr)
        return 0;
    // The active index may be out of range, for instance negative, and the count is then 0.
    const int active = runtime->GetActiveSubShaderIndex();
    if (active < 0 || active >= runtime->GetSubShaderCount())
        return 0;
    return runtime->GetSubShader(active).GetPassCount();
}

int Material::GetActualRenderQueue() const
{
    // Zero is a valid override: 0 returns 0, while -1 returns the shader's queue, or the default
    // queue if there is no run-time shader.
    if (m_CustomRenderQueue >= 0)
        return m_CustomRenderQueue;
    RuntimeShader* runtime = RuntimeShaderOf(GetShader());
    return runtime != nullptr ? runtime->GetRenderQueue() : Shadrel::kDefaultRenderQueue;
}

const VertexChannelBindings* Material::ApplyPassOf(Shadrel::Pass* pass, Shader* shader, ShaderGlobalState& state,
                                                   int passIndex)
{
    // The common end of the pass setters. Null means nothing was applied, so callers must not draw
    // with the result.
    if (pass == nullptr || m_Properties == nullptr)
        return nullptr;
    return pass->ApplyPass(m_StateKey, m_Properties, state, RuntimeShaderOf(shader), passIndex);
}

const VertexChannelBindings* Material::SetPass(int passIndex, ShaderGlobalState& state, int subShaderIndex)
{
    // Declared first so that the scope covers every return below; the global words are restored
    // after the pass has been applied.
    MaterialKeywordScope keywords(state, m_ShaderKeywordSet);
    Shader* shader = GetShader();
    if (m_Properties == nullptr)
        BuildProperties();
    // Without a sheet nothing can be drawn with this material.
    if (m_Properties == nullptr)
        return nullptr;
    // Setters only mark the hashes, so many changes between two draws cost one update. The update
    // must come before ApplyPassOf, which hands over m_StateKey.
    if (m_HashesDirty)
        UpdateHashes();
    if (GfxDevice* device = GetGfxDevice())
        device->AddSetPassCall();
    return ApplyPassOf(FindPass(RuntimeShaderOf(shader), subShaderIndex, passIndex), shader, state, passIndex);
}

const VertexChannelBindings* Material::SetPassWithShader(int passIndex, Shader* shader, ShaderGlobalState& state,
                                                         int subShaderIndex)
{
    // The material's own shader takes the normal path. If both are null, SetPass falls back to the
    // error shader.
    if (shader == static_cast<Shader*>(m_Shader))
        return SetPass(passIndex, state, subShaderIndex);
    MaterialKeywordScope keywords(state, m_ShaderKeywordSet);
    if (m_HashesDirty)
        UpdateHashes();
    if (m_Properties == nullptr)
        BuildProperties();
    // The pass comes from the given shader, while the sheet, the keywords and the state key remain
    // the material's. A null shader has no pass to find and gives null.
    return ApplyPassOf(FindPass(RuntimeShaderOf(shader), subShaderIndex, passIndex), shader, state, passIndex);
}

const VertexChannelBindings* Material::SetShadowCasterPass(int subShaderIndex, ShaderGlobalState& state)
{
    MaterialKeywordScope keywords(state, m_ShaderKeywordSet);
    Shader* shader = GetShader();
    int passIndex = -1;
    // The shader chooses the pass and reports its index through passIndex, which stays -1 if there
    // is no shader.
    Shadrel::Pass* pass = shader != nullptr ? shader->GetShadowCasterPassToUse(subShaderIndex, passIndex) : nullptr;
    if (m_Properties == nullptr)
        BuildProperties();
    if (m_HashesDirty)
        UpdateHashes();
    // A subshader that casts no shadows has nothing to set.
    if (pass == nullptr || m_Properties == nullptr)
        return nullptr;
    if (GfxDevice* device = GetGfxDevice())
        device->AddSetPassCall();
    return ApplyPassOf(pass, shader, state, passIndex);
}

const VertexChannelBindings* Material::SetShadowCasterPassWithShader(Shader* shader, ShaderGlobalState& state,
                                                                     int subShaderIndex)
{
    if (shader == static_cast<Shader*>(m_Shader))
        return SetShadowCasterPass(subShaderIndex, state);
    MaterialKeywordScope keywords(state, m_ShaderKeywordSet);
    int passIndex = -1;
    Shadrel::Pass* pass = shader != nullptr ? shader->GetShadowCasterPassToUse(subShaderIndex, passIndex) : nullptr;
    // Leaves before a set-pass call is counted or a sheet is built, as there is nothing to apply.
    if (pass == nullptr)
        return nullptr;
    if (GfxDevice* device = GetGfxDevice())
        device->AddSetPassCall();
    if (m_HashesDirty)
        UpdateHashes();
    if (m_Properties == nullptr)
        BuildProperties();
    return ApplyPassOf(pass, shader, state, passIndex);
}

int32_t Material::GetTagValueID(int32_t tagID, int searchFlags)
{
    // Asks the assigned shader and not GetShader, so a material without a shader has no tags
    // instead of those of the error shader. Only the lowest bit of searchFlags is looked at.
    RuntimeShader* runtime = RuntimeShaderOf(m_Shader);
    if (static_cast<Shader*>(m_Shader) == nullptr || runtime == nullptr)
        return -1;
    return runtime->GetTag(tagID, (searchFlags & 1) != 0);
}

std::string Material::GetTag(const std::string& tagName, int searchFlags, const std::string& defaultValue)
{
    const int32_t value = GetTagValueID(ShaderTag::GetOrCreate(tagName.c_str()), searchFlags);
    // Minus one stands for no tag, no shader or no run-time shader, and the caller's default
    // covers all three.
    if (value == -1)
        return defaultValue;
    return ShaderTag::GetName(value);
}

// ---- properties ----

Shadrel::PropertySheet* Material::GetOrBuildProperties()
{
    // The result can still be null, when neither the assigned shader nor the error shader has a
    // run-time form.
    if (m_Properties == nullptr)
        BuildProperties();
    return m_Properties;
}

// Repeated writes to one float go through pointers kept from the last call, which skips the
// lookups in the saved map and the sheet. The saved map gets the value as given and the sheet gets
// the converted one.
void Material::SetFloatResolving(int32_t id, float value)
{
    ++m_ChangeCount;
    if (m_Properties != nullptr)
    {
        // The pointers reach into the saved map and the sheet, so code that replaces either of
        // them must make the remembered id invalid first.
        if (m_LastFloat.id != id)
            ResolveLastFloat(id);
        *m_LastFloat.saved = value;
        *m_LastFloat.sheet = m_LastFloat.gamma && GetShaderColorSpace() == 1 ? GammaToLinearSpace(value) : value;
        if (m_LastFloat.dirtiesHashes)
            m_HashesDirty = true;
        return;
    }
    // Building the sheet may add the saved entry: nothing is kept this time.
    auto saved = m_SavedProperties.floats.find(id);
    if (saved != m_SavedProperties.floats.end())
        saved->second = value;
    if (PropertySheet* sheet = GetOrBuildProperties())
        sheet->SetFloat(id, ConvertsColorSpace(*sheet, id) ? GammaToLinearSpace(value) : value);
    OnPropertyChanged(id);
}

// Needs an existing sheet, since it takes a pointer into it. The id is written near the end, after
// the fields it vouches for.
void Material::ResolveLastFloat(int32_t id)
{
    auto saved = m_SavedProperties.floats.find(id);
    // A float without a saved entry is written to a scratch field, so the caller can store through
    // the pointer without a test.
    m_LastFloat.saved = saved != m_SavedProperties.floats.end() ? &saved->second : &m_LastFloat.unsaved;
    m_LastFloat.sheet = &m_Properties->GetOrCreateFloat(id);
    // Only the property's gamma flag is remembered. The colour space is asked at each write, as it
    // is not part of what is kept.
    m_LastFloat.gamma = m_Properties->IsGammaProperty(id);
    if (!m_HashPropertyIdsValid)
        RebuildHashPropertyIds();
    m_LastFloat.dirtiesHashes = std::binary_search(m_HashPropertyIds.begin(), m_HashPropertyIds.end(), id);
    m_LastFloat.id = id;
    // A gamma property leaves kNoId here, so plainId names a float only when its value never needs
    // converting.
    m_LastFloat.plainId = m_LastFloat.gamma ? LastFloat::kNoId : id;
}

void Material::SetColor(int32_t id, const ColorRGBAf& color)
{
    ++m_ChangeCount;
    auto saved = m_SavedProperties.colors.find(id);
    // The saved colour stays as the caller gave it, so what is stored does not depend on the
    // colour space.
    if (saved != m_SavedProperties.colors.end())
        saved->second = Vector4f(color.r, color.g, color.b, color.a);
    if (PropertySheet* sheet = GetOrBuildProperties())
    {
        Vector4f value(color.r, color.g, color.b, color.a);
        if (ConvertsColorSpace(*sheet, id))
        {
            // Alpha is not a gamma value and is passed on unchanged.
            value.x = GammaToLinearSpace(value.x);
            value.y = GammaToLinearSpace(value.y);
            value.z = GammaToLinearSpace(value.z);
        }
        sheet->SetVector(id, value);
    }
    OnPropertyChanged(id);
}

void Material::SetColorComponent(int32_t id, int component, float value)
{
    ++m_ChangeCount;
    if (component < 0 || component > 3)
        return;
    auto saved = m_SavedProperties.colors.find(id);
    if (saved != m_SavedProperties.colors.end())
        saved->second.GetPtr()[component] = value;
    // Components 0 to 2 are converted like a whole colour; component 3 is alpha and is not.
    if (PropertySheet* sheet = GetOrBuildProperties())
        sheet->SetVectorComponent(id, component,
                                  component < 3 && ConvertsColorSpace(*sheet, id) ? GammaToLinearSpace(value) : value);
    OnPropertyChanged(id);
}

void Material::SetMatrix(int32_t id, const Matrix4x4f& matrix)
{
    ++m_ChangeCount;
    // A matrix goes to the sheet alone and has no saved entry, so it does not survive
    // BuildProperties making a new sheet.
    if (PropertySheet* sheet = GetOrBuildProperties())
        sheet->SetMatrix(id, matrix.GetPtr());
    OnPropertyChanged(id);
}

void Material::SetTexture(int32_t id, Texture* texture)
{
    ++m_ChangeCount;
    IMaterialTextures* textures = GetModuleInterface<IMaterialTextures>();
    // The source stays in its default state for a null texture or when no texture module is
    // present.
    TextureBindingSource source;
    if (texture != nullptr && textures != nullptr)
        textures->DescribeTexture(*texture, source);
    auto saved = m_SavedProperties.texEnvs.find(id);
    if (saved != m_SavedProperties.texEnvs.end())
    {
        // Zero means no texture; GetTexture and RefreshSavedTextureBindings treat it that way.
        saved->second.textureInstanceID =
            texture != nullptr && textures != nullptr ? textures->GetTextureInstanceID(*texture) : 0;
        saved->second.texture = source;
        saved->second.hasTexture = texture != nullptr;
    }
    if (RuntimeShaderOf(m_Shader) != nullptr)
    {
        // Null tells the sheet that the texture was taken away, as opposed to a binding described
        // by source.
        if (PropertySheet* sheet = GetOrBuildProperties())
            sheet->SetTexture(id, texture != nullptr ? &source : nullptr);
    }
    OnPropertyChanged(id);
}

void Material::SetTextureOffset(int32_t id, const Vector2f& offset)
{
    ++m_ChangeCount;
    // The saved entry is changed before the sheet is asked for, so a sheet built at that moment
    // already starts from the new value.
    auto saved = m_SavedProperties.texEnvs.find(id);
    if (saved != m_SavedProperties.texEnvs.end())
    {
        saved->second.offset[0] = offset.x;
        saved->second.offset[1] = offset.y;
    }
    if (PropertySheet* sheet = GetOrBuildProperties())
        sheet->SetTextureOffset(id, offset.x, offset.y);
    OnPropertyChanged(id);
}

void Material::SetTextureScale(int32_t id, const Vector2f& scale)
{
    ++m_ChangeCount;
    auto saved = m_SavedProperties.texEnvs.find(id);
    if (saved != m_SavedProperties.texEnvs.end())
    {
        saved->second.scale[0] = scale.x;
        saved->second.scale[1] = scale.y;
    }
    if (PropertySheet* sheet = GetOrBuildProperties())
        sheet->SetTextureScale(id, scale.x, scale.y);
    OnPropertyChanged(id);
}

void Material::SetTextureScaleOffsetComponent(int32_t id, int component, float value)
{
    ++m_ChangeCount;
    if (component < 0 || component > 3)
        return;
    auto saved = m_SavedProperties.texEnvs.find(id);
    if (saved != m_SavedProperties.texEnvs.end())
    {
        // Components 0 and 1 are the scale and 2 and 3 the offset: component 3 writes offset[1].
        float* target = component < 2 ? &saved->second.scale[component] : &saved->second.offset[component - 2];
        *target = value;
    }
    if (PropertySheet* sheet = GetOrBuildProperties())
        sheet->SetTextureScaleOffsetComponent(id, component, value);
    OnPropertyChanged(id);
}

float Material::GetFloat(int32_t id)
{
    PropertySheet* sheet = GetOrBuildProperties();
    const float* value = sheet != nullptr ? sheet->FindFloat(id) : nullptr;
    if (value == nullptr)
        return 0.0f;
    // The sheet holds the converted value, so a gamma property is converted back and the caller
    // sees the space it was set in. An unknown id gives 0, which HasProperty can tell from a real
    // zero.
    return ConvertsColorSpace(*sheet, id) ? LinearToGammaSpace(*value) : *value;
}

ColorRGBAf Material::GetColor(int32_t id)
{
    PropertySheet* sheet = GetOrBuildProperties();
    const Vector4f* value = sheet != nullptr ? sheet->FindVector(id) : nullptr;
    if (value == nullptr)
        return ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    ColorRGBAf color(value->x, value->y, value->z, value->w);
    // Mirrors SetColor: red, green and blue are converted back and alpha is returned as it is.
    if (ConvertsColorSpace(*sheet, id))
    {
        color.r = LinearToGammaSpace(color.r);
        color.g = LinearToGammaSpace(color.g);
        color.b = LinearToGammaSpace(color.b);
    }
    return color;
}

Texture* Material::GetTexture(int32_t id)
{
    // Called for its side effect: building the sheet adds the shader's own texture slots to the
    // saved map, which is searched next.
    GetOrBuildProperties();
    auto saved = m_SavedProperties.texEnvs.find(id);
    IMaterialTextures* textures = GetModuleInterface<IMaterialTextures>();
    if (saved == m_SavedProperties.texEnvs.end() || textures == nullptr || saved->second.textureInstanceID == 0)
        return nullptr;
    // The texture is found again by its id each time, so no pointer to it is kept here.
    return textures->FindTexture(saved->second.textureInstanceID);
}

bool Material::HasProperty(int32_t id)
{
    PropertySheet* sheet = GetOrBuildProperties();
    return sheet != nullptr && sheet->HasProperty(id);
}

// ---- keywords ----

void Material::SetShaderKeywordsFromString(const std::string& text)
{
    ShaderKeywordSet keywords;
    ShaderKeywordSetFromString(text, keywords);
    SetShaderKeywords(keywords);
}

void Material::SetShaderKeywords(const ShaderKeywordSet& keywords)
{
    // Equal sets return early, which saves rebuilding the string and the hashes when a caller sets
    // the same keywords again.
    if (keywords == m_ShaderKeywordSet)
        return;
    m_ShaderKeywordSet = keywords;
    // The string is what gets stored and OnAfterLoad parses the set from it, so the two must be
    // changed together.
    ShaderKeywordSetToString(m_ShaderKeywordSet, m_ShaderKeywords);
    ++m_ChangeCount;
    m_HashesDirty = true;
}

void Material::EnableKeyword(const std::string& name)
{
    const int index = ShaderKeywordRegistry::GetOrCreate(name);
    // A full registry hands out no index: nothing to enable.
    if (!ShaderKeywordSet::IsValidIndex(index) || m_ShaderKeywordSet.IsEnabled(index))
        return;
    m_ShaderKeywordSet.Enable(index);
    ShaderKeywordSetToString(m_ShaderKeywordSet, m_ShaderKeywords);
    ++m_ChangeCount;
    // The shadow caster hash is computed from the keywords, so a keyword change makes it out of
    // date just as a property change does.
    m_HashesDirty = true;
}

void Material::DisableKeyword(const std::string& name)
{
    const int index = ShaderKeywordRegistry::GetOrCreate(name);
    if (!m_ShaderKeywordSet.IsEnabled(index))
        return;
    m_ShaderKeywordSet.Disable(index);
    ShaderKeywordSetToString(m_ShaderKeywordSet, m_ShaderKeywords);
    ++m_ChangeCount;
    m_HashesDirty = true;
}

// ---- creation, copying and identity ----

Material* Material::CreateMaterial(Shader* shader, int hideFlags)
{
    Material* material = CreateObjectFromCode(kCreatedFromCodeMode);
    if (material == nullptr)
        return nullptr;
    material->SetHideFlags(hideFlags);
    if (shader != nullptr)
        material->SetName(shader->GetName());
    material->m_Shader = shader;
    material->NoteLayoutChanged();
    // The sheet made during creation belongs to the error shader, as no shader was assigned then.
    // It is replaced by one for the requested shader.
    material->BuildProperties();
    return material;
}

Material* Material::CreateMaterialCopy(const Material& source, int hideFlags)
{
    Material* material = CreateObjectFromCode(kCreatedFromCodeMode);
    if (material == nullptr)
        return nullptr;
    material->SetHideFlags(hideFlags);
    material->SetName(source.GetName());
    material->m_Shader = source.m_Shader;
    material->NoteLayoutChanged();
    // Creation already filled the maps from the error shader's defaults; the source's entries are
    // added before the sheet is built so that it starts with them.
    material->m_SavedProperties.AddMissingProperties(source.m_SavedProperties);
    material->BuildProperties();
    return material;
}

void Material::CopyPropertiesFromMaterial(Material& source)
{
    NoteLayoutChanged();
    if (&source != this)
        m_SavedProperties = source.m_SavedProperties;
    // The copy is made before the own sheet goes: copying from oneself must
    // not read a released sheet.
    PropertySheet* copy = nullptr;
    if (PropertySheet* from = source.GetOrBuildProperties())
    {
        // The sheet is duplicated instead of rebuilt, so values held only there, such as matrices,
        // come along. The duplicate is then told its new owner.
        copy = VANTU_NEW(PropertySheet, kMemShader, *from);
        copy->SetOwner(this);
    }
    ReleaseProperties();
    m_Properties = copy;
    // Releasing the old sheet does not mark the hashes, and they still describe the old values.
    m_HashesDirty = true;
}

Material* Material::CloneForInstance()
{
    return CreateObjectFromCode(kCreatedFromCodeMode);
}

// Copies the saved maps and the derived hashes but not the sheet. The hashes are right only if the
// sheet matches the source's, which GetInstantiatedMaterial sees to before calling this.
void Material::CopyStateFrom(const Material& source)
{
    NoteLayoutChanged();
    m_CustomRenderQueue = source.m_CustomRenderQueue;
    if (&source != this)
        m_SavedProperties = source.m_SavedProperties;
    m_ShaderKeywords = source.m_ShaderKeywords;
    m_ShaderKeywordSet = source.m_ShaderKeywordSet;
    m_ShadowCasterHash = source.m_ShadowCasterHash;
    m_StateKey = source.m_StateKey;
    m_HashesDirty = source.m_HashesDirty;
}

Material* Material::GetInstantiatedMaterial(Material* material, int32_t rendererInstanceID, int flags)
{
    if (material == nullptr)
        material = GetDefaultStandard();
    if (material == nullptr)
        return nullptr;
    // A material already instanced for this renderer is returned as it is, so asking twice yields
    // one copy.
    if (material->m_OwnerRenderer == rendererInstanceID)
        return material;
    if ((flags & 1) == 0 && !IsRuntimePlaying())
        ErrorStringObject(kEditModeInstancingError, rendererInstanceID);
    Material* copy = material->CloneForInstance();
    if (copy == nullptr)
        return nullptr;
    copy->SetName((std::string(material->GetName()) + " (Instance)").c_str());
    copy->m_Shader = material->m_Shader;
    copy->NoteLayoutChanged();
    copy->m_OwnerRenderer = rendererInstanceID;
    copy->ReleaseProperties();
    // The source's current sheet is duplicated, including values that have no saved entry. If the
    // source has none, the copy is left without one too and builds it on first use.
    if (material->m_Properties != nullptr)
    {
        copy->m_Properties = VANTU_NEW(PropertySheet, kMemShader, *material->m_Properties);
        copy->m_Properties->SetOwner(copy);
    }
    // Comes last because it brings the hashes that belong to the sheet just copied, along with the
    // dirty flag if the source was waiting for an update.
    copy->CopyStateFrom(*material);
    return copy;
}

Material* Material::GetDefault()
{
    Material* material = ResolveMaterial(s_DefaultMaterialID);
    if (material != nullptr)
        return material;
    // No shader is assigned, so GetShader returns the error shader for this material.
    material = CreateObjectFromCode(kCreatedFromCodeMode);
    if (material == nullptr)
        return nullptr;
    material->SetHideFlags(kDefaultMaterialHideFlags);
    s_DefaultMaterialID = material->GetInstanceID();
    return material;
}

Material* Material::GetDefaultStandard()
{
    Material* material = ResolveMaterial(s_DefaultStandardMaterialID);
    if (material != nullptr)
        return material;
    ScriptMapper* mapper = GetScriptMapperPtr();
    // The error shader takes over if there is no script mapper or the mapper does not know the
    // name.
    Shader* shader = mapper != nullptr ? mapper->FindShader("Standard") : nullptr;
    if (shader == nullptr)
        shader = Shader::GetErrorShader();
    material = CreateMaterial(shader, kDefaultMaterialHideFlags);
    s_DefaultStandardMaterialID = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

// Covers the shader reference, the keywords and the saved values, not the sheet. The ids are
// sorted, so two maps with equal contents feed the same bytes. A material with one texture slot
// and two floats feeds 4 + 16 + 24 + 16 = 60 bytes.
uint32_t Material::ComputeCRC() const
{
    uint32_t crc = CRC32Begin();
    auto add = [&crc](const void* bytes, size_t size) { crc = CRC32Update(crc, bytes, size); };
    const int32_t shaderID = m_Shader.GetInstanceID();
    add(&shaderID, 4);
    add(m_ShaderKeywordSet.words, 16);
    for (int32_t id : SortedIDs(m_SavedProperties.texEnvs))
    {
        const Shadrel::VantuTexEnv& slot = m_SavedProperties.texEnvs.at(id);
        add(&id, 4);
        add(slot.scale, 8);
        add(slot.offset, 8);
        add(&slot.textureInstanceID, 4);
    }
    for (int32_t id : SortedIDs(m_SavedProperties.floats))
    {
        add(&id, 4);
        add(&m_SavedProperties.floats.at(id), 4);
    }
    for (int32_t id : SortedIDs(m_SavedProperties.colors))
    {
        add(&id, 4);
        add(m_SavedProperties.colors.at(id).GetPtr(), 16);
    }
    return CRC32Finish(crc);
}

// Drops the sheet without building another; the next property access or pass set-up builds it from
// the saved maps.
void Material::InvalidateProperties()
{
    ReleaseProperties();
}

// Appends ids without removing duplicates, so a texture used in two slots is reported twice. Empty
// references, with id 0, are left out.
void Material::MarkDependencies(std::vector<int32_t>& reachedInstanceIDs) const
{
    if (m_Shader.GetInstanceID() != 0)
        reachedInstanceIDs.push_back(m_Shader.GetInstanceID());
    for (const auto& slot : m_SavedProperties.texEnvs)
        if (slot.second.textureInstanceID != 0)
            reachedInstanceIDs.push_back(slot.second.textureInstanceID);
}

// ---- sheet and hashes ----

void Material::RefreshSavedTextureBindings()
{
    ++m_ChangeCount;
    IMaterialTextures* textures = GetModuleInterface<IMaterialTextures>();
    for (auto& entry : m_SavedProperties.texEnvs)
    {
        Shadrel::VantuTexEnv& slot = entry.second;
        Texture* texture = nullptr;
        if (textures != nullptr && slot.textureInstanceID != 0)
            texture = textures->FindTexture(slot.textureInstanceID);
        // A slot whose texture cannot be found has its binding reset but keeps its instance id, so
        // a later refresh can still find the texture.
        slot.hasTexture = texture != nullptr;
        slot.texture = TextureBindingSource();
        if (texture != nullptr)
            textures->DescribeTexture(*texture, slot.texture);
    }
}

// The order matters: properties new to the saved maps are added first, then their texture bindings
// are resolved, then the sheet is filled from the maps, and the hashes are taken from the finished
// sheet. Without a run-time shader the material is left with no sheet.
void Material::BuildProperties()
{
    ReleaseProperties();
    RuntimeShader* runtime = RuntimeShaderOf(GetShader());
    if (runtime == nullptr)
        return;
    m_Properties = runtime->CreatePropertySheet();
    m_Properties->SetOwner(this);
    const PropertySheet* defaults = runtime->GetDefaultProperties();
    // If the shader offers no defaults, the new sheet serves as their source, before any saved
    // value is written to it.
    m_SavedProperties.AddNewShaderProperties(defaults != nullptr ? *defaults : *m_Properties);
    RefreshSavedTextureBindings();
    m_SavedProperties.AssignToPropertySheet(*m_Properties);
    UpdateHashes();
}

void Material::UpdateHashes()
{
    m_ShadowCasterHash = 0;
    m_StateKey = 0;
    // Cleared before the early return, so a material without a shader does not repeat this work at
    // each pass; its hashes simply stay 0.
    m_HashesDirty = false;
    // The assigned shader is used, not the error shader, so a material drawn with the fallback has
    // a state key of 0.
    Shader* shader = m_Shader;
    RuntimeShader* runtime = RuntimeShaderOf(shader);
    if (runtime == nullptr || m_Properties == nullptr)
        return;
    ShaderGlobalState& globals = GetShaderGlobalState();
    if (Shadrel::Pass* shadowCaster = CachedShadowCasterPass(shader))
        m_ShadowCasterHash = shadowCaster->ComputeStateHash(m_ShaderKeywordSet, m_Properties, globals, runtime);
    m_StateKey = Shadrel::HashFloatProperties(runtime->GetStatePropertyIds(), m_Properties, globals);
    // The state objects are prepared under the key that ApplyPassOf later passes on, so the key
    // has to be computed first.
    runtime->PrepareStateObjects(m_StateKey, m_Properties, globals);
}

// Marks the hashes only when the property feeds one of them, so changing an ordinary value does
// not cost a new hash. Without a sheet nothing needs marking, because BuildProperties ends by
// computing the hashes.
void Material::OnPropertyChanged(int32_t id)
{
    if (m_Properties == nullptr)
        return;
    if (!m_HashPropertyIdsValid)
        RebuildHashPropertyIds();
    if (std::binary_search(m_HashPropertyIds.begin(), m_HashPropertyIds.end(), id))
        m_HashesDirty = true;
}

void Material::RebuildHashPropertyIds()
{
    m_HashPropertyIds.clear();
    // Set before the shader is looked at: a material without one gets a valid, empty list and is
    // not rebuilt at each property change.
    m_HashPropertyIdsValid = true;
    Shader* shader = m_Shader;
    RuntimeShader* runtime = RuntimeShaderOf(shader);
    if (runtime == nullptr)
        return;
    if (Shadrel::Pass* shadowCaster = CachedShadowCasterPass(shader))
    {
        const dynamic_array<int32_t>& dependent = shadowCaster->GetDependentPropertyIds();
        m_HashPropertyIds.assign(dependent.begin(), dependent.end());
    }
    const dynamic_array<int32_t>& stateIDs = runtime->GetStatePropertyIds();
    m_HashPropertyIds.insert(m_HashPropertyIds.end(), stateIDs.begin(), stateIDs.end());
    // The callers use binary_search, which needs sorted input. Duplicates do no harm: a shadow
    // pass with 9 and 4 and state ids 4 and 6 give 4, 4, 6, 9.
    std::sort(m_HashPropertyIds.begin(), m_HashPropertyIds.end());
}

// Runs after shaders were parsed again, when the properties that feed a hash may have changed. The
// id lists and the remembered floats are therefore dropped along with the hashes.
void Material::MarkAllHashesDirty()
{
    std::vector<Object*> materials;
    Object::FindAllDerivedObjects(ClassID(Material), &materials, false);
    for (Object* object : materials)
    {
        Material* material = static_cast<Material*>(object);
        material->m_HashesDirty = true;
        material->m_HashPropertyIdsValid = false;
        material->m_LastFloat.Forget();
    }
}

void Material::InvalidateAllProperties()
{
    std::vector<Object*> materials;
    Object::FindAllDerivedObjects(ClassID(Material), &materials, false);
    for (Object* object : materials)
        static_cast<Material*>(object)->InvalidateProperties();
}

// The pointer is cleared at once because the rest of the class takes a non-null sheet as usable.
// The id list goes too, as the next sheet may belong to another shader.
void Material::ReleaseProperties()
{
    if (m_Properties != nullptr)
        m_Properties->Release(kMemShader);
    m_Properties = nullptr;
    m_HashPropertyIdsValid = false;
    NoteLayoutChanged();
}
}  // namespace Vantu

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(Vantu::Material)
VANTU_INSTANTIATE_TRANSFER(Vantu::Material)
VANTU_IMPLEMENT_OBJECT_CLASS(Vantu::Material, "Material")

VANTU_CORE_CLASS_REGISTRATION(Material)
{
    RegisterClassCallbacks(ClassID(Material), &Vantu::Material::RegisterClassRecord, nullptr, nullptr, nullptr);
    // The shader code calls back through this pointer and so needs no knowledge of materials.
    Shader::SetShadersReparsedCallback(&Vantu::Material::MarkAllHashesDirty);
}
