/*
 * Gives other modules access to script audio filters through an interface of untyped pointers. A
 * filter is created for a behaviour, gets its DSP on the first GetOrCreateDSP call and takes that
 * DSP with it when destroyed. The pointers are cast back unchecked, so a filter and a DSP must not
 * be mixed up.
 */
#include "Runtime/Audio/ScriptAudioFilter.h"

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Startup/IScriptBehaviourHosts.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
class AudioScriptHooks final : public IScriptAudioHooks
{
public:
    void* CreateScriptFilter(Object* behaviour) override
    {
        ScriptAudioFilter* filter = VANTU_NEW(ScriptAudioFilter, kMemAudio);
        filter->behaviour = behaviour;
        return filter;
    }
    void DestroyScriptFilter(void* filter) override
    {
        ScriptAudioFilter* scriptFilter = static_cast<ScriptAudioFilter*>(filter);
        if (scriptFilter == nullptr)
            return;
        // The DSP goes first, since its pointer is read from the filter.
        VANTU_DELETE(scriptFilter->dsp, kMemAudio);
        VANTU_DELETE(scriptFilter, kMemAudio);
    }
    void* GetOrCreateDSP(void* filter) override
    {
        ScriptAudioFilter* scriptFilter = static_cast<ScriptAudioFilter*>(filter);
        if (scriptFilter == nullptr)
            return nullptr;
        if (scriptFilter->dsp == nullptr)
            scriptFilter->dsp = VANTU_NEW(ScriptFilterDSP, kMemAudio);
        return scriptFilter->dsp;
    }
    void* GetExistingDSP(void* filter) override
    {
        // Unlike GetOrCreateDSP this never allocates; null also means that no DSP was asked for
        // yet.
        return filter != nullptr ? static_cast<ScriptAudioFilter*>(filter)->dsp : nullptr;
    }
    void SetDSPBypass(void* dsp, bool bypass) override
    {
        if (dsp != nullptr)
            static_cast<ScriptFilterDSP*>(dsp)->bypass = bypass;
    }
};

// Static storage keeps the address valid for as long as it is registered.
AudioScriptHooks s_ScriptHooks;
}  // namespace

void RegisterScriptAudioHooks()
{
    SetModuleInterface<IScriptAudioHooks>(&s_ScriptHooks);
}

void UnregisterScriptAudioHooks()
{
    ClearModuleInterface<IScriptAudioHooks>(&s_ScriptHooks);
}
