#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Shaders/RuntimeShader.h"

struct ShaderGlobalState;
struct VertexChannelBindings;

namespace Shadrel
{
class Pass;
class PropertySheet;
}  // namespace Shadrel

// Where the shader asset finds the engine's built-in shaders
// ("Internal-ErrorShader.shader", "Internal-Clear.shader"): the player's
// built-in resources, which sit above the shaders and register this once
// they are set up. Without it, or when it has no such resource, the shaders
// are made from the texts compiled into the engine.
class IBuiltinShaderResources
{
public:
    virtual ~IBuiltinShaderResources() = default;
    // The loaded shader of that resource name, or null.
    virtual class Shader* GetBuiltinShader(const char* resourceName) = 0;
};

// A shader's description text and, once parsed, its runtime form. A shader
// whose text does not parse, or none of whose subshaders runs here, shares
// the error shader's runtime form, so that whatever uses it still draws
// (in the error shader's look); IsSupported tells such a shader apart.
class Shader : public TextAsset
{
    VANTU_DECLARE_OBJECT_CLASS(Shader, TextAsset, Shader)

public:
    typedef std::vector<PPtr<Shader>> Dependencies;

    Shader(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Shader() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Object's operations.
    void CleanupBeforeDestroy() override;
    void OnAfterLoad(int mode) override;
    void OnAfterLoadThreaded() override;
    // The name written in the shader text.
    const char* GetName() const override;

    // TextAsset's operations: a new text is parsed at once; the answer is
    // IsSupported. SetScriptText is the same operation under the text
    // asset's name.
    bool SetScriptTextAndApply(const std::string& text);
    bool SetScriptText(const std::string& text, bool flag) override;
    using TextAsset::SetScriptText;
    // The parsed name, as GetName.
    const std::string& GetScriptClassName() const override;
    const std::string& GetScriptName() const { return m_ParsedName; }

    // Parses the text into a new runtime shader (see the console lines in
    // Shader.cpp for what a failure does).
    void Parse(const char* text, size_t length);
    // Parses now when the loading thread marked the shader for it; the name
    // of a parse in progress survives, so this may run in the middle of
    // another shader's parse.
    void EnsureParsed();
    // Selects the subshaders and remembers the first SHADOWCASTER pass.
    void CacheShadowCasterPass();

    // Queries.
    bool IsSupported() const;
    int GetActiveSubShaderIndex() const;
    // The subshader's own SHADOWCASTER pass, else the shader's cached one
    // (possibly of another subshader); null when the subshader casts none.
    Shadrel::Pass* GetShadowCasterPassToUse(int subShaderIndex, int& passIndex) const;
    // The first subshader whose tag has that value, or -1.
    int FindSubShaderWithTagValue(int32_t tagNameId, int32_t tagValueId) const;
    bool IsBatchingDisabled(float lodFade) const;
    // The shader named by the first Dependency line of that name, or null.
    Shader* GetDependency(const std::string& name);
    // A copy of the runtime shader's default sheet (the caller owns the
    // reference); null without a runtime shader.
    Shadrel::PropertySheet* CreatePropertySheet() const;
    const VertexChannelBindings* ApplyPass(int subShaderIndex, int passIndex, uint32_t stateKey,
                                           const Shadrel::PropertySheet* sheet, ShaderGlobalState& globals);
    static int GetGlobalMaximumLOD();

    // Null while marked for parsing, or when a parse failed before the
    // error shader was loaded.
    Shadrel::RuntimeShader* GetRuntimeShader() const { return m_RuntimeShader; }
    Shadrel::Pass* GetShadowCasterPass() const { return m_ShadowCasterPass; }
    int GetShadowCasterPassIndex() const { return m_ShadowCasterPassIndex; }
    const std::string& GetParsedName() const { return m_ParsedName; }
    Dependencies& GetDependencies() { return m_Dependencies; }
    const Dependencies& GetDependencies() const { return m_Dependencies; }
    bool GetShaderIsBaked() const { return m_ShaderIsBaked; }
    void SetShaderIsBaked(bool baked) { m_ShaderIsBaked = baked; }
    bool IsMarkedForParsing() const { return m_NeedsParsing; }

    // The built-in shaders, loaded on first use; null when missing. The
    // error shader's runtime form becomes the default runtime shader.
    static Shader* GetErrorShader();
    static Shader* GetClearShader();
    static Shadrel::RuntimeShader* GetDefaultRuntimeShader();

    // Device recreation: every parsed shader drops its runtime form and
    // parses again; material hashes follow through the reparse hook.
    static void ReloadAllShaders();
    static void UnloadAllParsed(std::vector<int32_t>& ids);
    static void ReparseAll(const std::vector<int32_t>& ids);
    // Called after ReparseAll parsed the shaders again: materials mark their
    // hashes dirty there. Null for none.
    typedef void (*ShadersReparsedCallback)();
    static void SetShadersReparsedCallback(ShadersReparsedCallback callback);

    // Draw-time failures: a shader whose variants could not be made goes to
    // the error shader; one with a program this device cannot use has its
    // subshaders checked again. Both queues hold instance ids (0 for null)
    // until ProcessQueuedShaders takes them, once a frame and after every
    // camera render.
    static void QueueForErrorShader(Shader* shader);
    static void QueueForSubShaderCheck(Shader* shader);
    static const dynamic_array<int32_t>& GetErrorShaderQueue();
    static const dynamic_array<int32_t>& GetSubShaderCheckQueue();
    static void ClearQueuedShaders();
    static void ProcessQueuedShaders();

    // Shutdown: the default runtime shader goes (the error shader forgets
    // it), then the description language's process-wide state.
    static void DeleteDefaultRuntimeShader();
    static void ShutdownShaderSystem();

private:
    void SetRuntimeShaderToDefault();
    void DeleteOwnRuntimeShader();
    void ClearShadowCasterCache();

    Shadrel::RuntimeShader* m_RuntimeShader = nullptr;
    Shadrel::Pass* m_ShadowCasterPass = nullptr;
    int m_ShadowCasterPassIndex = 0;
    std::string m_ParsedName;
    Dependencies m_Dependencies;
    bool m_ShaderIsBaked = false;
    bool m_NeedsParsing = false;
};

// Finds a shader by name while another one is parsed (fallbacks, UsePass,
// dependencies): among the references only when baked, otherwise through
// the name map (which also knows legacy names), recording the found shader
// among the references. The found shader is parsed if it was not yet.
Shader* FindShaderForParse(const std::string& name, Shadrel::ShaderReferences& references, bool baked);
