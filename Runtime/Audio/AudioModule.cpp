/*
 * Publishes one AudioModule object as the engine's audio interface and forwards its calls to the
 * audio manager, the clips, the video textures and the script filters. RegisterAudioModule creates
 * the object and installs the interface, the script hooks and the camera callback;
 * UnregisterAudioModule withdraws them and deletes it. The script hooks go through g_Module
 * without a null test, so they may be called only between the two.
 */
#include "Runtime/Audio/AudioModule.h"

#include "Platform/AudioKit/AudioKit.h"
#include "Platform/Camera/CameraCapture.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/BaseVideoTexture.h"
#include "Runtime/Audio/WebCamTexture.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Modules/EngineModuleRegistry.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Startup/IScriptBehaviourHosts.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Startup/RegistrationLists.h"

namespace
{
// Non-null exactly while the module is registered; both registration functions test it, which
// makes a repeated call of either do nothing.
AudioModule* g_Module = nullptr;

// What the script components reach: the module's filter operations under
// the bridge's own names.
class AudioScriptHooks final : public IScriptAudioHooks
{
public:
    void* CreateScriptFilter(Object* behaviour) override { return g_Module->CreateAudioCustomFilter(behaviour); }
    void DestroyScriptFilter(void* filter) override
    {
        // The hook interface carries filters as void*, so this cast is right only for a pointer
        // that CreateScriptFilter returned.
        g_Module->DestroyAudioCustomFilter(static_cast<AudioCustomFilter*>(filter));
    }
    void* GetOrCreateDSP(void* filter) override
    {
        return g_Module->GetOrCreateDSP(static_cast<AudioCustomFilter*>(filter));
    }
    void* GetExistingDSP(void* filter) override { return g_Module->GetDSP(static_cast<AudioCustomFilter*>(filter)); }
    void SetDSPBypass(void* dsp, bool bypass) override
    {
        if (dsp != nullptr)
            g_Module->SetBypass(static_cast<AudioKit::DSP*>(dsp), bypass);
    }
};
// A static object, so its address stays valid across a stop and a new start of the module.
AudioScriptHooks g_ScriptHooks;

EngineModuleCallbacks* InitializeAudioModule(EngineModuleCallbacks* table)
{
    RegisterAudioModule();
    return table;
}

EngineModuleCallbacks* CleanupAudioModule(EngineModuleCallbacks* table)
{
    UnregisterAudioModule();
    return table;
}
}  // namespace

void RegisterAudioModule()
{
    if (g_Module != nullptr)
        return;
    g_Module = VANTU_NEW(AudioModule, kMemAudio);
    SetAudioInterface(g_Module);
    SetModuleInterface<IScriptAudioHooks>(&g_ScriptHooks);
    // Camera frames reach their textures through the audio area's entry.
    VantuCameraCaptureSetFrameCallback(&WebCamTextureOnCaptureFrame);
}

void UnregisterAudioModule()
{
    if (g_Module == nullptr)
        return;
    // The camera callback and both interfaces are withdrawn before the delete, so nobody can fetch
    // a pointer to a deleted module through them.
    VantuCameraCaptureSetFrameCallback(nullptr);
    ClearModuleInterface<IScriptAudioHooks>(&g_ScriptHooks);
    // An interface that someone else has set in the meantime is left in place.
    if (GetAudioInterface() == g_Module)
        SetAudioInterface(nullptr);
    VANTU_DELETE(g_Module, kMemAudio);
    g_Module = nullptr;
}

void AudioModule::SetListenerPause(bool pause)
{
    // Without a manager the request is dropped, not kept for a manager created later.
    if (AudioManager* manager = GetAudioManagerIfPresent())
        manager->SetListenerPause(pause);
}

void AudioModule::SetPlayerPause(bool pause)
{
    if (AudioManager* manager = GetAudioManagerIfPresent())
        manager->SetPlayerPause(pause);
}

void AudioModule::FixedUpdate()
{
    if (AudioManager* manager = GetAudioManagerIfPresent())
        manager->FixedUpdate();
}

void AudioModule::Update()
{
    // The manager's update ends with the sound layer's.
    if (AudioManager* manager = GetAudioManagerIfPresent())
        manager->Update();
}

void AudioModule::StopVideoTextures()
{
    BaseVideoTexture::StopVideoTextures();
}

void AudioModule::UpdateVideoTextures()
{
    BaseVideoTexture::UpdateVideoTextures();
}

void AudioModule::PauseVideoTextures()
{
    BaseVideoTexture::PauseVideoTextures();
}

void AudioModule::SuspendVideoTextures()
{
    BaseVideoTexture::SuspendVideoTextures();
}

void AudioModule::ResumeVideoTextures()
{
    BaseVideoTexture::ResumeVideoTextures();
}

AudioClip* AudioModule::CreateAudioClipFromStream(WWW* stream, bool streamed, bool compressed, int audioType)
{
    return AudioClip::CreateFromStream(stream, streamed, compressed, audioType);
}

bool AudioModule::IsFormatSupported(const char* extension)
{
    return IsAudioFormatSupported(extension != nullptr ? extension : "");
}

AudioKit::DSP* AudioModule::GetOrCreateDSP(AudioCustomFilter* filter)
{
    return filter != nullptr ? filter->GetOrCreateDSP() : nullptr;
}

AudioCustomFilter* AudioModule::CreateAudioCustomFilter(Object* scriptBehaviour)
{
    // The downcast is unchecked: the caller must pass a ScriptBehaviour. The filter belongs to the
    // caller until DestroyAudioCustomFilter, which frees it under the same memory label.
    return VANTU_NEW(AudioCustomFilter, kMemAudio, static_cast<ScriptBehaviour*>(scriptBehaviour));
}

void AudioModule::DestroyAudioCustomFilter(AudioCustomFilter* filter)
{
    if (filter != nullptr)
        VANTU_DELETE(filter, kMemAudio);
}

AudioKit::DSP* AudioModule::GetDSP(AudioCustomFilter* filter)
{
    return filter != nullptr ? filter->GetDSP() : nullptr;
}

int AudioModule::SetBypass(AudioKit::DSP* dsp, bool bypass)
{
    // A null unit is reported as an invalid parameter here, while the script hook, which returns
    // nothing, skips it silently.
    return dsp != nullptr ? dsp->setBypass(bypass) : AUDIOKIT_ERR_INVALID_PARAM;
}

void AudioModule::ReloadAudioSettings(int loadMode)
{
    // Settings are applied again by rerunning the manager's load step with the caller's mode, on
    // the values it already holds.
    if (AudioManager* manager = GetAudioManagerIfPresent())
        manager->OnAfterLoad(loadMode);
}

VANTU_MODULE_REGISTRATION(Audio)
{
    // The module has work only at start and at cleanup, so the callback between them is the one
    // that does nothing.
    AddEngineModuleCallbacks(GetEngineModuleCallbacks(), InitializeAudioModule, DoNothingEngineModuleCallback,
                             CleanupAudioModule);
}
