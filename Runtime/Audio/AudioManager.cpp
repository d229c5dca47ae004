#include "Runtime/Audio/AudioManager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Runtime/Audio/AudioKitCheck.h"
#include "Runtime/Audio/AudioPluginInterface.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Utilities/CommandLine.h"

namespace
{
const char kSource[] = "Runtime/Audio/AudioManager";

DSPClockBlock g_DSPClockBlock;

void InvokeScriptConfigurationChanged(bool deviceWasChanged)
{
    ScriptingInvocation invocation = ScriptingInvocation::ScriptingInvocationByName(
        "VantuEngine.dll", "VantuEngine", "AudioSettings", "InvokeOnAudioConfigurationChanged");
    if (invocation.method.IsNull())
        return;
    invocation.arguments.AddBoolean(deviceWasChanged);
    ScriptingException* exception = nullptr;
    invocation.Invoke(&exception);
}
AudioConfigurationChangedInvoker g_ConfigurationChangedInvoker = InvokeScriptConfigurationChanged;

// The kit's memory types pick the engine label of every block; the free
// computes it the same way.
MemLabelIdentifier LabelForAudioKitMemory(AUDIOKIT_MEMORY_TYPE type)
{
    switch (type & 0xFFFF)
    {
        case AUDIOKIT_MEMORY_STREAM_FILE:
        case AUDIOKIT_MEMORY_STREAM_DECODE:
            return kMemAudioKitStream;
        case AUDIOKIT_MEMORY_SAMPLEDATA:
            return kMemAudioKitSample;
        case AUDIOKIT_MEMORY_DSP_OUTPUTBUFFER:
            return kMemAudioKitExtraDSP;
        default:
            return kMemAudioKit;
    }
}

void* AudioKitMemoryAlloc(unsigned int size, AUDIOKIT_MEMORY_TYPE type)
{
    return AllocateWithLabel(size, 16, LabelForAudioKitMemory(type), kAllocateOptionReturnNullIfOutOfMemory, kSource,
                             __LINE__);
}

void* AudioKitMemoryRealloc(void* ptr, unsigned int size, AUDIOKIT_MEMORY_TYPE type)
{
    return ReallocateWithLabel(ptr, size, 16, LabelForAudioKitMemory(type), kAllocateOptionReturnNullIfOutOfMemory,
                               kSource, __LINE__);
}

void AudioKitMemoryFree(void* ptr, AUDIOKIT_MEMORY_TYPE type)
{
    FreeWithLabel(ptr, LabelForAudioKitMemory(type));
}

AUDIOKIT_RESULT AudioKitFileOpen(const char* name, int, unsigned int* filesize, void** handle, void**)
{
    FileAccessor* file = VANTU_NEW(FileAccessor, kMemAudio);
    if (file == nullptr)
        return AUDIOKIT_ERR_MEMORY;
    std::string path = ToAbsolutePath(name);
    if (!file->OpenPath(path.c_str(), FileOpenMode::Read, 0))
    {
        VANTU_DELETE(file, kMemAudio);
        return AUDIOKIT_ERR_FILE_NOTFOUND;
    }
    uint64_t size = file->GetSize();
    if (filesize != nullptr)
        *filesize = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : unsigned(size);
    *handle = file;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT AudioKitFileClose(void* handle, void*)
{
    if (handle == nullptr)
        return AUDIOKIT_ERR_FILE_BAD;
    FileAccessor* file = static_cast<FileAccessor*>(handle);
    bool closed = file->Close();
    VANTU_DELETE(file, kMemAudio);
    return closed ? AUDIOKIT_OK : AUDIOKIT_ERR_FILE_BAD;
}

AUDIOKIT_RESULT AudioKitFileRead(void* handle, void* buffer, unsigned int sizebytes, unsigned int* bytesread, void*)
{
    if (handle == nullptr)
        return AUDIOKIT_ERR_INTERNAL;
    uint64_t read = 0;
    if (!static_cast<FileAccessor*>(handle)->Read(sizebytes, buffer, &read))
        return AUDIOKIT_ERR_FILE_BAD;
    if (bytesread != nullptr)
        *bytesread = unsigned(read);
    return read < sizebytes ? AUDIOKIT_ERR_FILE_EOF : AUDIOKIT_OK;
}

AUDIOKIT_RESULT AudioKitFileSeek(void* handle, unsigned int pos, void*)
{
    if (handle == nullptr)
        return AUDIOKIT_ERR_INTERNAL;
    return static_cast<FileAccessor*>(handle)->Seek(int64_t(pos), SeekOrigin::Begin) ? AUDIOKIT_OK
                                                                                     : AUDIOKIT_ERR_FILE_BAD;
}

int MasterDSPProcess(AudioPluginState* state, float* inbuffer, float* outbuffer, unsigned int length, int inchannels,
                     int)
{
    DSPClockBlock* clock = static_cast<DSPClockBlock*>(state->effectdata);
    clock->dspTick.fetch_add(length, std::memory_order_relaxed);
    memcpy(outbuffer, inbuffer, size_t(length) * size_t(inchannels) * sizeof(float));
    return 0;
}

AUDIOKIT_RESULT AudioDeviceListChangedCallback(AudioKit::System* system, AUDIOKIT_SYSTEM_CALLBACKTYPE type, void*,
                                               void*)
{
    if (type != AUDIOKIT_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED)
        return AUDIOKIT_OK;
    int drivers = 0;
    AUDIOKIT_RESULT result = system->getNumDrivers(&drivers);
    if (result != AUDIOKIT_OK)
        return result;
    if (drivers == 0)
        return AUDIOKIT_OK;
    result = system->setDriver(0);
    AudioManager* manager = GetAudioManagerIfPresent();
    if (result != AUDIOKIT_OK)
        LogMessage(Format("Default audio device was changed, but the audio system failed to initialize it (%s). "
                          "Attempting to reset sound system.",
                          AudioKit_ErrorString(result)),
                   0, kSource, __LINE__, kLogModeWarning, 0);
    if (manager != nullptr)
        manager->MarkDeviceChanged(result != AUDIOKIT_OK);
    return result;
}

float AudioRolloffCallback(AudioKit::Channel*, float)
{
    // The per-source rolloff curves arrive with the audio sources.
    return 1.0f;
}
}  // namespace

DSPClockBlock& GetDSPClockBlock()
{
    return g_DSPClockBlock;
}

void SetAudioConfigurationChangedInvoker(AudioConfigurationChangedInvoker invoker)
{
    g_ConfigurationChangedInvoker = invoker != nullptr ? invoker : InvokeScriptConfigurationChanged;
}

AudioManager& GetAudioManager()
{
    return *static_cast<AudioManager*>(GetManagerFromTable(kAudioManagerSlot));
}

AudioManager* GetAudioManagerIfPresent()
{
    return static_cast<AudioManager*>(GetManagerSlot(kAudioManagerSlot));
}

AudioManager::AudioManager(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

AudioManager::~AudioManager() {}

void AudioManager::MarkDeviceChanged(bool resetRequested)
{
    m_ConfigurationChangedPending = true;
    m_DeviceWasChanged = true;
    if (resetRequested)
        m_ResetRequested = true;
}

bool AudioManager::CheckAudioKitResult(AUDIOKIT_RESULT result, const char* message)
{
    if (result == AUDIOKIT_OK)
        return true;
    m_LastErrorString = AudioKit_ErrorString(result);
    m_LastError = result;
    LogMessage(std::string(message) + m_LastErrorString, 0, kSource, 16, kLogModeError, GetInstanceID());
    return false;
}

bool AudioManager::InitAudioKit()
{
    std::string level = GetFirstArgumentValue("audiokitdebuglevel");
    AudioKit::Debug_SetLevel(level.empty() ? 0 : atoi(level.c_str()));
    if (m_AudioKitSystem == nullptr)
    {
        AudioKit::Memory_Initialize(nullptr, 0, AudioKitMemoryAlloc, AudioKitMemoryRealloc, AudioKitMemoryFree,
                                    AUDIOKIT_MEMORY_ALL);
        if (!CheckAudioKitResult(AudioKit::System_Create(&m_AudioKitSystem), "AudioKit failed to initialize ... "))
            return false;
        m_AudioKitSystem->setFileSystem(AudioKitFileOpen, AudioKitFileClose, AudioKitFileRead, AudioKitFileSeek,
                                        nullptr, nullptr, -1);
    }
    if (!InitOutput())
        return false;
    m_ActiveSpeakerMode = m_SpeakerMode;
    m_ActiveSampleRate = m_SampleRate;
    m_ActiveDSPBufferSize = m_DSPBufferSize;
    m_ActiveVirtualVoiceCount = m_VirtualVoiceCount;
    m_ActiveRealVoiceCount = m_RealVoiceCount;
    m_SoundManager = VANTU_NEW(SoundManager, kMemAudio, m_AudioKitSystem);
    return true;
}

bool AudioManager::InitOutput()
{
    AudioKit::System* system = m_AudioKitSystem;
    int drivers = 0;
    if (!CheckAudioKitResult(system->getNumDrivers(&drivers), "AudioKit failed to get number of drivers ... "))
        return false;
    if (drivers == 0 || m_DisableAudio)
        if (!CheckAudioKitResult(system->setOutput(AUDIOKIT_OUTPUTTYPE_NOSOUND),
                                 "AudioKit failed to initialize nosound device ... "))
            return false;
    int driver = 0;
    system->getDriver(&driver);
    if (!CheckAudioKitResult(system->getDriverCaps(driver, &m_DriverCaps, nullptr, &m_DriverSpeakerMode),
                             "AudioKit failed to get driver capabilities ... "))
        return false;

    m_ActiveSpeakerMode = m_SpeakerMode;
    m_ActiveSampleRate = m_SampleRate;
    m_ActiveDSPBufferSize = m_DSPBufferSize;
    m_ActiveVirtualVoiceCount = m_VirtualVoiceCount;
    m_ActiveRealVoiceCount = m_RealVoiceCount;
    if (m_DriverSpeakerMode < m_SpeakerMode && m_SpeakerMode != AUDIOKIT_SPEAKERMODE_SRS5_1_MATRIX)
        m_ActiveSpeakerMode = m_DriverSpeakerMode;

    AUDIOKIT_INITFLAGS flags = HasArgument("audiokitprofiler") ? AUDIOKIT_INITFLAGS(AUDIOKIT_INIT_ENABLE_PROFILE) : 0u;
    // The extra driver data of the original platform (its audio-session
    // category) means nothing to this output; none is passed.

    AUDIOKIT_RESULT result = system->setSpeakerMode(AUDIOKIT_SPEAKERMODE(m_ActiveSpeakerMode));
    if (result != AUDIOKIT_OK)
    {
        LogMessage(
            "AudioKit could not set speaker mode to the one specified in the project settings. Falling back "
            "to stereo.",
            0, kSource, __LINE__, kLogModeWarning, GetInstanceID());
        result = system->setSpeakerMode(AUDIOKIT_SPEAKERMODE_STEREO);
        if (result == AUDIOKIT_OK)
            m_ActiveSpeakerMode = AUDIOKIT_SPEAKERMODE_STEREO;
    }
    if (!CheckAudioKitResult(result, "AudioKit failed to set speaker mode ... "))
        return false;

    if (m_DSPBufferSize != 0)
    {
        int count = 0;
        if (!CheckAudioKitResult(system->getDSPBufferSize(nullptr, &count),
                                 "AudioKit failed to get DSP Buffer size ... "))
            return false;
        if (!CheckAudioKitResult(system->setDSPBufferSize(unsigned(m_DSPBufferSize), count),
                                 "AudioKit failed to set DSP Buffer size ... "))
            return false;
    }

    int rate = 0;
    AUDIOKIT_SOUND_FORMAT format = AUDIOKIT_SOUND_FORMAT_NONE;
    AUDIOKIT_RESAMPLER resampler = AUDIOKIT_RESAMPLER_LINEAR;
    if (!CheckAudioKitResult(system->getSoftwareFormat(&rate, &format, nullptr, nullptr, &resampler, nullptr),
                             "AudioKit failed to get driver capabilities ... "))
        return false;
    result = system->setSoftwareFormat(m_ActiveSampleRate != 0 ? m_ActiveSampleRate : rate, format, 0, 8, resampler);
    if (result == AUDIOKIT_ERR_INVALID_PARAM)
        result = system->setSoftwareFormat(rate, format, 0, 8, resampler);
    if (!CheckAudioKitResult(result, "AudioKit failed to get driver capabilities ... "))
        return false;

    system->setSoftwareChannels(m_RealVoiceCount);
    result = system->init(m_VirtualVoiceCount, flags, nullptr);
    if (result == AUDIOKIT_ERR_NET_SOCKET_ERROR)
    {
        flags = 0;
        result = system->init(m_VirtualVoiceCount, flags, nullptr);
    }
    if (!CheckAudioKitResult(result, "AudioKit failed to initialize ... "))
        return false;
    m_ProfilerEnabled = (flags & AUDIOKIT_INIT_ENABLE_PROFILE) != 0;

    if (!CheckAudioKitResult(system->setStreamBufferSize(64000, AUDIOKIT_TIMEUNIT_RAWBYTES),
                             "AudioKit failed to initialize ... "))
        return false;
    if (!CheckAudioKitResult(system->setCallback(AudioDeviceListChangedCallback),
                             "AudioKit failed to setup system callbacks ... "))
        return false;
    if (!CheckAudioKitResult(system->set3DRolloffCallback(AudioRolloffCallback),
                             "AudioKit failed to setup channel callbacks ... "))
        return false;
    if (!CheckAudioKitResult(system->getMasterChannelGroup(&m_ChannelGroup_AudioKitMaster),
                             "AudioKit failed to setup channel groups ... "))
        return false;

    int outputRate = 0;
    system->getSoftwareFormat(&outputRate, nullptr, nullptr, nullptr, nullptr, nullptr);
    g_DSPClockBlock.outputSampleRate = uint32_t(outputRate);
    unsigned int hi = 0, lo = 0;
    system->getDSPClock(&hi, &lo);
    g_DSPClockBlock.dspTick.store((uint64_t(hi) << 32) | lo);

    AudioPluginDefinition definition = {};
    definition.structsize = sizeof(AudioPluginDefinition);
    definition.paramstructsize = 64;
    strcpy(definition.name, "MasterDSP");
    definition.process = MasterDSPProcess;
    {
        AudioPluginDSPFactory factory(definition);
        m_MasterDSP = nullptr;
        if (factory.CreateDSP(system, &g_DSPClockBlock, nullptr, &m_MasterDSP) == AUDIOKIT_OK)
            AUDIOKIT_CHECK(kSource, "m_ChannelGroup_AudioKitMaster->addDSP(masterDSP, NULL)",
                           m_ChannelGroup_AudioKitMaster->addDSP(m_MasterDSP, nullptr));
    }

    struct GroupStep
    {
        const char* name;
        AudioKit::ChannelGroup** group;
    } groups[] = {
        {"FX_IgnoreVol", &m_ChannelGroup_FX_IgnoreVolume},
        {"FX_UseVol", &m_ChannelGroup_FX_UseVolume},
        {"NoFX_IgnoreVol", &m_ChannelGroup_NoFX_IgnoreVolume},
        {"NoFX_UseVol", &m_ChannelGroup_NoFX_UseVolume},
    };
    for (const GroupStep& step : groups)
        if (!CheckAudioKitResult(system->createChannelGroup(step.name, step.group),
                                 "AudioKit failed to setup channel groups ... "))
            return false;
    if (!CheckAudioKitResult(m_ChannelGroup_AudioKitMaster->addGroup(m_ChannelGroup_FX_IgnoreVolume),
                             "AudioKit failed to setup channel groups ... ") ||
        !CheckAudioKitResult(m_ChannelGroup_FX_IgnoreVolume->addGroup(m_ChannelGroup_FX_UseVolume),
                             "AudioKit failed to setup channel groups ... ") ||
        !CheckAudioKitResult(m_ChannelGroup_AudioKitMaster->addGroup(m_ChannelGroup_NoFX_IgnoreVolume),
                             "AudioKit failed to setup channel groups ... ") ||
        !CheckAudioKitResult(m_ChannelGroup_NoFX_IgnoreVolume->addGroup(m_ChannelGroup_NoFX_UseVolume),
                             "AudioKit failed to setup channel groups ... "))
        return false;
    RerouteSFXReverb();
    return true;
}

void AudioManager::RerouteSFXReverb()
{
    AudioKit::System* system = m_AudioKitSystem;
    if (system == nullptr || m_ChannelGroup_AudioKitMaster == nullptr)
        return;
    system->update();
    AudioKit::DSP* dspMaster = nullptr;
    AudioKit::DSP* dspMasterParent = nullptr;
    AudioKit::DSP* dspTarget = nullptr;
    AUDIOKIT_CHECK(kSource, "m_ChannelGroup_AudioKitMaster->getDSPHead(&dspMaster)",
                   m_ChannelGroup_AudioKitMaster->getDSPHead(&dspMaster));
    if (dspMaster == nullptr)
        return;
    AUDIOKIT_CHECK(kSource, "dspMaster->getOutput(0, &dspMasterParent, NULL)",
                   dspMaster->getOutput(0, &dspMasterParent, nullptr));
    AUDIOKIT_CHECK(kSource, "dspMaster->getInput(0, &dspTarget, NULL)", dspMaster->getInput(0, &dspTarget, nullptr));
    if (dspTarget != nullptr)
        AUDIOKIT_CHECK(kSource, "dspTarget->getInput(0, &dspTarget, NULL)",
                       dspTarget->getInput(0, &dspTarget, nullptr));
    if (dspTarget == nullptr || dspMasterParent == nullptr)
        return;
    int numInputs = 0;
    AUDIOKIT_CHECK(kSource, "dspMasterParent->getNumInputs(&numInputs)", dspMasterParent->getNumInputs(&numInputs));
    for (int n = 0; n < numInputs; ++n)
    {
        AudioKit::DSP* dspToBeRerouted = nullptr;
        if (!AUDIOKIT_CHECK(kSource, "dspMasterParent->getInput(n, &dspToBeRerouted, NULL)",
                            dspMasterParent->getInput(n, &dspToBeRerouted, nullptr)))
            continue;
        char namebuf[256] = {};
        AUDIOKIT_CHECK(kSource, "dspToBeRerouted->getInfo(namebuf, NULL, NULL, NULL, NULL)",
                       dspToBeRerouted->getInfo(namebuf, nullptr, nullptr, nullptr, nullptr));
        if (strcmp(namebuf, "SFX Reverb") != 0)
            continue;
        AUDIOKIT_CHECK(kSource, "dspToBeRerouted->disconnectAll(false, true)",
                       dspToBeRerouted->disconnectAll(false, true));
        AUDIOKIT_CHECK(kSource, "dspTarget->addInput(dspToBeRerouted, NULL)",
                       dspTarget->addInput(dspToBeRerouted, nullptr));
    }
}

void AudioManager::OnAfterLoad(int)
{
    if (m_AudioKitSystem == nullptr)
    {
        InitAudioKit();
        m_ListenerPause = false;
        if (m_AudioKitSystem == nullptr)
            return;
    }
    if (m_ActiveSampleRate != m_SampleRate || m_ActiveDSPBufferSize != m_DSPBufferSize ||
        m_ActiveSpeakerMode != m_SpeakerMode || m_ActiveVirtualVoiceCount != m_VirtualVoiceCount ||
        m_ActiveRealVoiceCount != m_RealVoiceCount)
    {
        ResetAudio();
        if (m_AudioKitSystem == nullptr)
            return;
    }
    m_AppliedVolume = m_Volume;
    if (m_ChannelGroup_FX_UseVolume != nullptr)
        m_ChannelGroup_FX_UseVolume->setVolume(m_AppliedVolume);
    if (m_ChannelGroup_NoFX_UseVolume != nullptr)
        m_ChannelGroup_NoFX_UseVolume->setVolume(m_AppliedVolume);
    m_AudioKitSystem->set3DSettings(m_DopplerFactor, 1.0f, m_RolloffScale);
}

void AudioManager::CheckConsistency()
{
    m_Volume = std::clamp(m_Volume, 0.0f, 1.0f);
    m_RolloffScale = std::clamp(m_RolloffScale, 0.0f, 10.0f);
    m_DopplerFactor = std::clamp(m_DopplerFactor, 0.0f, 10.0f);
    m_SpeakerMode = std::clamp(m_SpeakerMode, 1, 7);
    m_SampleRate = std::clamp(m_SampleRate, 0, 96000);
    m_DSPBufferSize = std::clamp(m_DSPBufferSize, 0, 8192);
    m_VirtualVoiceCount = std::clamp(m_VirtualVoiceCount, 1, 4095);
    m_RealVoiceCount = std::clamp(m_RealVoiceCount, 1, 255);
}

void AudioManager::CloseAudioKit()
{
    if (m_AudioKitSystem == nullptr)
        return;
    // The live sources, listeners, reverb zones, mixers and clips give up
    // their kit objects here once they hold any.
    AudioKit::ChannelGroup** groups[] = {&m_ChannelGroup_FX_IgnoreVolume, &m_ChannelGroup_NoFX_IgnoreVolume,
                                         &m_ChannelGroup_FX_UseVolume, &m_ChannelGroup_NoFX_UseVolume};
    for (AudioKit::ChannelGroup** group : groups)
    {
        if (*group != nullptr)
            (*group)->release();
        *group = nullptr;
    }
    m_ChannelGroup_AudioKitMaster = nullptr;
    if (m_SoundManager != nullptr)
    {
        VANTU_DELETE(m_SoundManager, kMemAudio);
        m_SoundManager = nullptr;
    }
    if (m_MasterDSP != nullptr)
    {
        AudioPluginDSPFactory::ReleaseDSP(m_MasterDSP);
        m_MasterDSP = nullptr;
    }
    m_AudioKitSystem->close();
}

void AudioManager::CleanupBeforeDestroy()
{
    CloseAudioKit();
    if (m_AudioKitSystem != nullptr)
        m_AudioKitSystem->release();
    m_AudioKitSystem = nullptr;
    Super::CleanupBeforeDestroy();
}

void AudioManager::ResetAudio()
{
    CloseAudioKit();
    InitAudioKit();
    // Clips, sources, listeners, script filters and reverb zones rebuild
    // their kit objects here once they hold any.
    m_ConfigurationChangedPending = true;
    InvokeOnAudioConfigurationChanged();
}

void AudioManager::InvokeOnAudioConfigurationChanged()
{
    if (!m_ConfigurationChangedPending)
        return;
    m_ConfigurationChangedPending = false;
    bool deviceWasChanged = m_DeviceWasChanged;
    m_DeviceWasChanged = false;
    if (m_ConfigurationChangedDepth++ >= 2)
        LogMessage(
            "It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls "
            "have been aborted after two recursions. Use the deviceWasChanged argument to only call "
            "AudioSettings.SetConfiguration in response to device changes.",
            0, kSource, __LINE__, kLogModeError, GetInstanceID());
    else
        g_ConfigurationChangedInvoker(deviceWasChanged);
    --m_ConfigurationChangedDepth;
}

void AudioManager::Update()
{
    if (m_ResetRequested)
    {
        m_ResetRequested = false;
        ResetAudio();
    }
    InvokeOnAudioConfigurationChanged();
    if (m_AudioKitSystem == nullptr)
        return;
    m_AudioKitSystem->update();
    int rate = 0;
    m_AudioKitSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    g_DSPClockBlock.outputSampleRate = uint32_t(rate);
    g_DSPClockBlock.flags = (g_DSPClockBlock.flags & ~3u) | 1u | (m_PlayerPause ? 2u : 0u);
    if (m_SoundManager != nullptr)
        m_SoundManager->Update();
}

ScriptAudioBuffers* AudioManager::GetScriptAudioBuffers()
{
    return m_ScriptAudioBuffers;
}

template <class TransferFunction>
void AudioManager::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_RolloffScale, "Rolloff Scale");
    transfer.Transfer(m_DopplerFactor, "Doppler Factor");
    transfer.Transfer(m_SpeakerMode, "Default Speaker Mode");
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_DSPBufferSize, "m_DSPBufferSize");
    transfer.Transfer(m_VirtualVoiceCount, "m_VirtualVoiceCount");
    transfer.Transfer(m_RealVoiceCount, "m_RealVoiceCount");
    transfer.Transfer(m_DisableAudio, "m_DisableAudio");
    transfer.Align();
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(AudioManager)
VANTU_IMPLEMENT_OBJECT_CLASS(AudioManager, "AudioManager")
