#include "Runtime/Renderers/GraphicsSettings.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/SubShader.h"
#include "Runtime/Strings/StringUtility.h"

template <class TransferFunction>
void BuiltinShaderSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_Shader, "m_Shader");
}

GraphicsSettings::GraphicsSettings(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

template <class TransferFunction>
void GraphicsSettings::Transfer(TransferFunction& transfer)
{
    // The manager part stores nothing.
    transfer.Transfer(m_Deferred, "m_Deferred");
    transfer.Transfer(m_LegacyDeferred, "m_LegacyDeferred");
}

GraphicsSettings* GetGraphicsSettings()
{
    return static_cast<GraphicsSettings*>(GetManagerSlotOfClass(kGraphicsSettingsSlot, ClassID(GraphicsSettings)));
}

void UpdateBuiltinShaderMaterial(const PPtr<Shader>& reference, Vantu::Material*& slot, int minimumPasses)
{
    Shader* shader = reference;
    if (shader == nullptr)
        return;
    const Shadrel::RuntimeShader* runtime = shader->GetRuntimeShader();
    const int active = runtime != nullptr ? runtime->GetActiveSubShaderIndex() : -1;
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0 || active < 0 ||
        active >= runtime->GetSubShaderCount() || runtime->GetSubShader(active).GetPassCount() < minimumPasses)
    {
        LogMessage(FormatString("This custom render path shader needs to have at least %i passes.", minimumPasses), 0,
                   __FILE__, __LINE__, kLogModeError, shader->GetInstanceID());
        return;
    }
    const int kEngineMadeHideFlags = 61;
    if (slot == nullptr)
        slot = Vantu::Material::CreateMaterial(shader, kEngineMadeHideFlags);
    else if (slot->GetShader() != shader)
        slot->SetShader(shader);
}

VANTU_INSTANTIATE_TRANSFER(GraphicsSettings)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(GraphicsSettings)

VANTU_IMPLEMENT_OBJECT_CLASS(GraphicsSettings, "GraphicsSettings")

VANTU_CORE_CLASS_REGISTRATION(GraphicsSettings)
{
    // The graphics settings own the render manager's lifetime.
    RegisterClassCallbacks(ClassID(GraphicsSettings), &GraphicsSettings::RegisterClassRecord,
                           &RenderManager::InitializeClass, nullptr, &RenderManager::CleanupClass);
}
