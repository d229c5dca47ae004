#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/Hash128.h"

class Texture;
class Matrix4x4f;
struct VertexChannelBindings;
namespace Shadrel
{
class Pass;
}

// What materials need of textures, which live in a higher area: resolving a
// saved reference and describing a texture to a property sheet. The texture
// classes implement it and register it in the module interface registry;
// without it saved texture references bind nothing.
class IMaterialTextures
{
public:
    virtual ~IMaterialTextures() = default;
    // The texture an instance id names, or null (none, or not a texture).
    virtual Texture* FindTexture(int32_t instanceID) = 0;
    virtual int32_t GetTextureInstanceID(const Texture& texture) = 0;
    virtual void DescribeTexture(const Texture& texture, TextureBindingSource& source) = 0;
};

// The project's play state as materials see it (an edit-mode copy of a
// renderer's material is reported). The player registers it; without it the
// engine counts as playing.
class IMaterialPlayState
{
public:
    virtual ~IMaterialPlayState() = default;
    virtual bool IsRuntimePlaying() = 0;
};

namespace Vantu
{
// How a surface is drawn: the shader, its enabled keywords and the values of
// its properties. The saved properties are what data files hold and setters
// write back; the runtime sheet is what passes read, built lazily from the
// shader's defaults and the saved values. Materials live on the main thread;
// only the sheet is shared (by reference count) with the render thread.
class Material : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(Material, NamedObject, Material)

public:
    // Shared default materials are hidden and never saved or unloaded.
    enum
    {
        kDefaultMaterialHideFlags = 61,
        kCreatedFromCodeMode = 4,
    };

    Material(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Material() override;

    void CleanupBeforeDestroy() override;
    void OnAfterLoad(int mode) override;
    void Reset() override;
    size_t GetMemorySize() const override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Shader and passes.
    Shader* GetShader() const;
    PPtr<Shader> GetShaderPPtr() const { return m_Shader; }
    void SetShader(Shader* shader);
    int GetPassCount();
    int GetActualRenderQueue() const;
    int GetCustomRenderQueue() const { return m_CustomRenderQueue; }
    void SetCustomRenderQueue(int queue) { m_CustomRenderQueue = queue; }
    const VertexChannelBindings* SetPass(int passIndex, ShaderGlobalState& state, int subShaderIndex = 0);
    const VertexChannelBindings* SetPassWithShader(int passIndex, Shader* shader, ShaderGlobalState& state,
                                                   int subShaderIndex = 0);
    const VertexChannelBindings* SetShadowCasterPass(int subShaderIndex, ShaderGlobalState& state);
    const VertexChannelBindings* SetShadowCasterPassWithShader(Shader* shader, ShaderGlobalState& state,
                                                               int subShaderIndex);
    std::string GetTag(const std::string& tagName, int searchFlags, const std::string& defaultValue);
    int32_t GetTagValueID(int32_t tagID, int searchFlags);

    // Properties, by property id.
    // Inline for a script setting the same property every frame: the last
    // id's targets are known (a gamma property takes the full path).
    void SetFloat(int32_t id, float value)
    {
        if (m_LastFloat.plainId == id)
        {
            ++m_ChangeCount;
            *m_LastFloat.saved = value;
            *m_LastFloat.sheet = value;
            // A store only when needed: no read-modify-write chain through
            // memory from one set to the next.
            if (m_LastFloat.dirtiesHashes)
                m_HashesDirty = true;
            return;
        }
        SetFloatResolving(id, value);
    }
    void SetColor(int32_t id, const ColorRGBAf& color);
    void SetColorComponent(int32_t id, int component, float value);
    void SetMatrix(int32_t id, const Matrix4x4f& matrix);
    void SetTexture(int32_t id, Texture* texture);
    void SetTextureOffset(int32_t id, const Vector2f& offset);
    void SetTextureScale(int32_t id, const Vector2f& scale);
    void SetTextureScaleOffsetComponent(int32_t id, int component, float value);
    float GetFloat(int32_t id);
    ColorRGBAf GetColor(int32_t id);
    Texture* GetTexture(int32_t id);
    bool HasProperty(int32_t id);

    // Keywords.
    void SetShaderKeywordsFromString(const std::string& text);
    void SetShaderKeywords(const ShaderKeywordSet& keywords);
    const ShaderKeywordSet& GetShaderKeywords() const { return m_ShaderKeywordSet; }
    const std::string& GetShaderKeywordsString() const { return m_ShaderKeywords; }
    void EnableKeyword(const std::string& name);
    void DisableKeyword(const std::string& name);

    // Creation, copying and identity.
    static Material* CreateMaterial(Shader* shader, int hideFlags);
    static Material* CreateMaterialCopy(const Material& source, int hideFlags);
    void CopyPropertiesFromMaterial(Material& source);
    // The renderer passes its instance id (0 for none); flags bit 0 set
    // means the caller knowingly copies in edit mode.
    static Material* GetInstantiatedMaterial(Material* material, int32_t rendererInstanceID, int flags);
    static Material* GetDefault();
    static Material* GetDefaultStandard();
    uint32_t ComputeCRC() const;
    void InvalidateProperties();
    // Appends the shader's and every saved texture's instance id.
    void MarkDependencies(std::vector<int32_t>& reachedInstanceIDs) const;

    // Sheet and hashes.
    void BuildProperties();
    void UpdateHashes();
    void OnPropertyChanged(int32_t id);
    // Null until built, or when no shader with a runtime shader exists.
    Shadrel::PropertySheet* GetPropertySheet() const { return m_Properties; }
    // Builds the sheet when missing; may still answer null.
    Shadrel::PropertySheet* GetOrBuildProperties();
    // Handing the saved properties out writable counts as a change: the
    // caller may write them at will.
    Shadrel::VantuPropertySheet& GetSavedProperties()
    {
        NoteLayoutChanged();
        return m_SavedProperties;
    }
    const Shadrel::VantuPropertySheet& GetSavedProperties() const { return m_SavedProperties; }
    uint32_t GetShadowCasterHash() const { return m_ShadowCasterHash; }
    uint32_t GetStateKey() const { return m_StateKey; }
    bool AreHashesDirty() const { return m_HashesDirty; }
    void SetHashesDirty() { m_HashesDirty = true; }
    uint32_t GetLightmapFlags() const { return m_LightmapFlags; }
    void SetLightmapFlags(uint32_t flags)
    {
        m_LightmapFlags = flags;
        ++m_ChangeCount;
    }
    int32_t GetOwnerRenderer() const { return m_OwnerRenderer; }
    void SetOwnerRenderer(int32_t rendererInstanceID) { m_OwnerRenderer = rendererInstanceID; }

    // Grows with every write to the saved properties, the sheet's values, the
    // shader, the keywords or the GI flags. Whatever is derived from a
    // material stays valid while the count stays the same.
    uint64_t GetChangeCount() const { return m_ChangeCount; }
    // One hash derived from the material, kept with it by the code deriving
    // it (main thread only): found while the change count and the caller's
    // key are those it was stored with.
    bool FindCachedHash(uint32_t key, Hash128& hash) const
    {
        if (m_CachedHashChangeCount != m_ChangeCount || m_CachedHashKey != key)
            return false;
        hash = m_CachedHash;
        return true;
    }
    void StoreCachedHash(uint32_t key, const Hash128& hash) const
    {
        m_CachedHash = hash;
        m_CachedHashKey = key;
        m_CachedHashChangeCount = m_ChangeCount;
    }

    // Shaders were parsed again: every material recomputes its hashes before
    // its next draw.
    static void MarkAllHashesDirty();
    // Every material rebuilds its sheet on next use.
    static void InvalidateAllProperties();

protected:
    // A copy of this material for a renderer; procedural materials copy
    // their own state as well.
    virtual Material* CloneForInstance();
    // Reads the stored form shared by the transfer kinds that fill the
    // material; subclasses append their own fields after it.
    template <class TransferFunction>
    void TransferMaterialFields(TransferFunction& transfer);

private:
    // Entries of the saved properties or the sheet may have gone: the
    // resolved setter target goes too.
    void NoteLayoutChanged()
    {
        ++m_ChangeCount;
        m_LastFloat.Forget();
    }
    void SetFloatResolving(int32_t id, float value);
    void ResolveLastFloat(int32_t id);
    void ReleaseProperties();
    void RebuildHashPropertyIds();
    void RefreshSavedTextureBindings();
    void CopyStateFrom(const Material& source);
    template <class Apply>
    const VertexChannelBindings* WithMaterialKeywords(ShaderGlobalState& state, Apply apply);
    const VertexChannelBindings* ApplyPassOf(Shadrel::Pass* pass, Shader* shader, ShaderGlobalState& state,
                                             int passIndex);

    PPtr<Shader> m_Shader;
    Shadrel::PropertySheet* m_Properties = nullptr;
    int32_t m_CustomRenderQueue = -1;
    int32_t m_OwnerRenderer = 0;
    Shadrel::VantuPropertySheet m_SavedProperties;
    std::string m_ShaderKeywords;
    ShaderKeywordSet m_ShaderKeywordSet;
    uint32_t m_ShadowCasterHash = 0;
    uint32_t m_StateKey = 0;
    uint32_t m_LightmapFlags = 5;
    bool m_HashesDirty = false;
    // The ids whose change makes the hashes dirty (the shadow caster's
    // dependent properties and the state properties), sorted: a property set
    // from a script every frame then costs one search, not a shader lookup.
    // Rebuilt after the sheet goes or a shader is parsed again.
    std::vector<int32_t> m_HashPropertyIds;
    bool m_HashPropertyIdsValid = false;

    // Starts above the cached hash's count, so nothing is found before a store.
    uint64_t m_ChangeCount = 1;
    mutable uint64_t m_CachedHashChangeCount = 0;
    mutable uint32_t m_CachedHashKey = 0;
    mutable Hash128 m_CachedHash;

    // Where the last float id set lands: a script setting one property every
    // frame then skips the map lookups and the hash-id search. Valid only
    // with a sheet. Sheet values are never removed and map nodes never move,
    // so the pointers hold until the sheet goes or the saved maps are
    // replaced or handed out.
    struct LastFloat
    {
        // No property id is this wide.
        static constexpr int64_t kNoId = INT64_MIN;
        // The id the targets below are for, or kNoId.
        int64_t id = kNoId;
        // The same id when a set may write the targets as they are (not a
        // gamma property), else kNoId: the inline path tests only this.
        int64_t plainId = kNoId;
        // The saved entry, or unsaved when the saved properties have none,
        // so that a set stores without a test.
        float* saved = nullptr;
        float* sheet = nullptr;
        float unsaved = 0.0f;
        bool gamma = false;
        bool dirtiesHashes = false;

        void Forget() { id = plainId = kNoId; }
    };
    LastFloat m_LastFloat;
};
}  // namespace Vantu
