#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Managers/GlobalGameManager.h"

class Shader;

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

// The project's graphics settings: the deferred paths' light shaders. The
// other settings of the manager are not kept yet.
class GraphicsSettings : public GlobalGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(GraphicsSettings, GlobalGameManager, GraphicsSettings)

public:
    GraphicsSettings(MemLabelIdentifier label, ObjectCreationMode mode);

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    const BuiltinShaderSettings& GetDeferred() const { return m_Deferred; }
    const BuiltinShaderSettings& GetLegacyDeferred() const { return m_LegacyDeferred; }
    void SetDeferredShader(const PPtr<Shader>& shader) { m_Deferred.m_Shader = shader; }
    void SetLegacyDeferredShader(const PPtr<Shader>& shader) { m_LegacyDeferred.m_Shader = shader; }

private:
    BuiltinShaderSettings m_Deferred;
    BuiltinShaderSettings m_LegacyDeferred;
};

// Manager-table entry 6; null before the global managers are loaded.
GraphicsSettings* GetGraphicsSettings();

// Keeps the slot's material on the setting's shader: made (hide flags 61)
// when the slot is empty, switched when the shader changed. A shader whose
// active subshader has fewer passes than the minimum is refused with an
// error and the slot keeps what it held; no shader leaves it as well.
void UpdateBuiltinShaderMaterial(const PPtr<Shader>& shader, Vantu::Material*& slot, int minimumPasses);
