/*
 * Stores the project's graphics settings and acts on them for the render loops. Transfer moves the
 * fields to and from storage, and GetGraphicsSettings finds the loaded object in the manager
 * table. WarmUpPreloadedShaders works through the stored collections, while
 * UpdateBuiltinShaderMaterial brings a caller's material slot in line with one shader setting.
 * Registering the class also hooks the render manager's set-up and clean-up to it.
 */
#include "Runtime/Renderers/GraphicsSettings.h"

#include <algorithm>
#include <utility>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Shaders/SubShader.h"
#include "Runtime/Strings/StringUtility.h"

template <class TransferFunction>
void BuiltinShaderSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_Shader, "m_Shader");
}

GraphicsSettings::GraphicsSettings(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

void GraphicsSettings::PostReset()
{
    Super::PostReset();
    // Both modes return to 1, the value their member initialisers give; the shader references and
    // lists are not touched here.
    m_Deferred.m_Mode = 1;
    m_LegacyDeferred.m_Mode = 1;
}

template <class TransferFunction>
void GraphicsSettings::Transfer(TransferFunction& transfer)
{
    // The manager part stores nothing.
    transfer.SetVersion(3);
    transfer.Transfer(m_Deferred, "m_Deferred");
    transfer.Transfer(m_LegacyDeferred, "m_LegacyDeferred");
    transfer.Transfer(m_AlwaysIncludedShaders, "m_AlwaysIncludedShaders");
    transfer.Transfer(m_PreloadedShaders, "m_PreloadedShaders");
}

void GraphicsSettings::WarmUpPreloadedShaders()
{
    for (const PPtr<ShaderVariantCollection>& entry : m_PreloadedShaders)
    {
        // Loaded from its file when not in memory; one that does not resolve
        // is skipped without a word.
        ShaderVariantCollection* collection = entry;
        // The warmed-up test lets a collection listed twice, or a second call, pass without
        // repeating the work.
        if (collection != nullptr && !collection->IsWarmedUp())
            collection->WarmUp();
    }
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
    // The order matters: the null test guards the calls on runtime, and the range test guards
    // GetSubShader. An active index of -1 stops before it is used. With a minimum of 2, a
    // subshader of one pass is refused and one of two passes goes on.
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0 || active < 0 ||
        active >= runtime->GetSubShaderCount() || runtime->GetSubShader(active).GetPassCount() < minimumPasses)
    {
        // The loops ask every frame: once per shader and minimum is enough.
        static dynamic_array<std::pair<int, int>> s_Reported(kMemRenderer);
        // The minimum is part of the key, so one shader refused for 2 passes and later for 3 is
        // reported twice. The list is static and never emptied here.
        const std::pair<int, int> key(shader->GetInstanceID(), minimumPasses);
        const bool reported = std::find(s_Reported.begin(), s_Reported.end(), key) != s_Reported.end();
        if (!reported)
            s_Reported.push_back(key);
        if (!reported)
            LogMessage(FormatString("This custom render path shader needs to have at least %i passes.", minimumPasses),
                       0, __FILE__, __LINE__, kLogModeError, shader->GetInstanceID());
        return;
    }
    const int kEngineMadeHideFlags = 61;
    // An existing material is switched in place, so pointers to it stay good, and SetShader is
    // skipped while the shader is unchanged.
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
