#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Managers/GlobalGameManager.h"

class Shader;
class ShaderVariantCollection;

namespace Vantu
{
class Material;
}

// One of the shaders the built-in deferred passes draw their lights with.
struct BuiltinShaderSettings
{
    PPtr<Shader> m_Shader;
    int32_t m_Mode = 1;

    static const char* GetTypeString() { return "BuiltinShaderSettings"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The project's graphics settings: the deferred paths' light shaders, the
// shaders a build always includes and the variant collections warmed up at
// start. The modes are stored only.
class GraphicsSettings : public GlobalGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(GraphicsSettings, GlobalGameManager, GraphicsSettings)

public:
    GraphicsSettings(MemLabelIdentifier label, ObjectCreationMode mode);

    void PostReset() override;
    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    const BuiltinShaderSettings& GetDeferred() const { return m_Deferred; }
    const BuiltinShaderSettings& GetLegacyDeferred() const { return m_LegacyDeferred; }
    void SetDeferredShader(const PPtr<Shader>& shader) { m_Deferred.m_Shader = shader; }
    void SetLegacyDeferredShader(const PPtr<Shader>& shader) { m_LegacyDeferred.m_Shader = shader; }
    void SetDeferredMode(int mode) { m_Deferred.m_Mode = mode; }
    void SetLegacyDeferredMode(int mode) { m_LegacyDeferred.m_Mode = mode; }

    typedef std::vector<PPtr<Shader>> ShaderList;
    typedef std::vector<PPtr<ShaderVariantCollection>> VariantCollectionList;
    const ShaderList& GetAlwaysIncludedShaders() const { return m_AlwaysIncludedShaders; }
    ShaderList& GetAlwaysIncludedShaders() { return m_AlwaysIncludedShaders; }
    const VariantCollectionList& GetPreloadedShaders() const { return m_PreloadedShaders; }
    VariantCollectionList& GetPreloadedShaders() { return m_PreloadedShaders; }

    // Warms each preloaded collection that resolves, in order; the engine
    // start asks once, and a collection is warmed at most once.
    void WarmUpPreloadedShaders();

private:
    BuiltinShaderSettings m_Deferred;
    BuiltinShaderSettings m_LegacyDeferred;
    ShaderList m_AlwaysIncludedShaders;
    VariantCollectionList m_PreloadedShaders;
};

// Manager-table entry 6; null before the global managers are loaded.
GraphicsSettings* GetGraphicsSettings();

// Keeps the slot's material on the setting's shader: made (hide flags 61)
// when the slot is empty, switched when the shader changed. A shader whose
// active subshader has fewer passes than the minimum is refused with an
// error and the slot keeps what it held; no shader leaves it as well. The
// loops ask every frame: the error is logged once per shader and minimum.
void UpdateBuiltinShaderMaterial(const PPtr<Shader>& shader, Vantu::Material*& slot, int minimumPasses);
