#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Containers/stl_allocator.h"
#include "Runtime/Shaders/ShaderParseTree.h"

namespace Shadrel
{
class Pass;
class PropertySheet;

// The rendering-path bits of a subshader's mask; bit 5 stands for passes that
// serve no path (always, shadow, meta).
enum RenderingPathBit
{
    kPathVertex = 0,
    kPathVertexLightmapped = 1,
    kPathForward = 2,
    kPathLightPrePass = 3,
    kPathDeferred = 4,
    kPathNone = 5,
    kRenderingPathCount = 5,
};
// The rendering-path bit of each light mode (0-11).
int GetLightModePathBit(int lightMode);

typedef std::vector<Pass*, stl_allocator<Pass*, kMemShader>> PassList;

// One subshader: its passes (one reference per slot: passes are shared with
// the subshaders that reach them through UsePass or a fallback copy), its
// tags and LOD, and the facts derived from them that subshader selection
// needs.
class SubShader
{
public:
    SubShader() = default;
    ~SubShader();
    SubShader(const SubShader&) = delete;
    SubShader& operator=(const SubShader&) = delete;

    // A new subshader sharing the source's passes, with its tags, LOD and
    // shadow facts; path mask, flags and queue start anew.
    static SubShader* CopyForFallback(const SubShader& source);

    // Takes over one reference the caller holds; the pass counts as usable.
    void AppendPass(Pass* pass);
    // Appends, with a new reference each, every pass named exactly `name`.
    void CollectPassesNamed(const ParserString& name, PassList& out) const;
    // Inserts at index 0 with a new reference; the pass counts as usable.
    void InsertPassAtFront(Pass* pass);

    // The support test: drops passes this device cannot run and answers
    // whether the subshader can be used at all. `shadowPassSeen` is shared by
    // the subshaders of one shader, tested from the last to the first.
    bool RemoveUnsupportedPasses(const char* shaderName, const PropertySheet* sheet, bool& shadowPassSeen);
    // Derives the path mask, lighting, forward-add, shadow and queue facts.
    void ReadTags();

    const PassList& GetPasses() const { return m_Passes; }
    int GetPassCount() const { return int(m_Passes.size()); }
    Pass* GetPass(int index) const { return m_Passes[index]; }
    int32_t GetUsablePassCount() const { return m_UsablePassCount; }

    ParserTagMap& GetTags() { return m_Tags; }
    const ParserTagMap& GetTags() const { return m_Tags; }
    // The value id of a tag, or -1.
    int32_t GetTag(int32_t nameId) const;
    int32_t GetLOD() const { return m_LOD; }
    void SetLOD(int32_t lod) { m_LOD = lod; }

    uint32_t GetPathMask() const { return m_PathMask; }
    bool IsLit() const { return m_Lit; }
    bool HasForwardAdd() const { return m_HasForwardAdd; }
    bool ForwardAddSupportsShadows() const { return m_ForwardAddShadows; }
    bool NeedsDefaultPass() const { return m_NeedsDefaultPass; }
    bool CastsShadows() const { return m_CastsShadows; }
    int32_t GetShadowCasterPassIndex() const { return m_ShadowCasterPassIndex; }
    bool PassesRemoved() const { return m_PassesRemoved; }
    int32_t GetRenderQueue() const { return m_RenderQueue; }

private:
    void RemovePassAt(size_t index);

    PassList m_Passes;
    int32_t m_UsablePassCount = 0;
    ParserTagMap m_Tags;
    int32_t m_LOD = 0;
    uint32_t m_PathMask = 0;
    bool m_HasForwardAdd = false;
    bool m_ForwardAddShadows = false;
    bool m_NeedsDefaultPass = false;
    bool m_Lit = false;
    bool m_CastsShadows = true;
    int32_t m_ShadowCasterPassIndex = -1;
    bool m_PassesRemoved = false;
    int32_t m_RenderQueue = -1;
};
}  // namespace Shadrel
