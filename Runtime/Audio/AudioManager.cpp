/*
 * Opens, runs, resets and closes the sound kit, and keeps the registries of the sources,
 * listeners, mixers, reverb zones and script filters that depend on it. OnAfterLoad opens the
 * system, or resets it when stored settings differ from those it was opened with; Update then
 * moves scheduled sources into play, updates registered objects and runs the kit. A reset closes
 * the output but keeps the system object, so kit handles held by other objects are released before
 * the close and rebuilt after the reopen. The device callback leaves a reset request as a flag,
 * which Update carries out.
 */
#include "Runtime/Audio/AudioManager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioKitCheck.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioMixerGroup.h"
#include "Runtime/Audio/AudioPluginInterface.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/ScriptAudioBuffers.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/WebRequest/WWW.h"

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

// Opens a file for the kit. The accessor becomes the kit's handle on success and is deleted by
// AudioKitFileClose; on failure it is deleted here and the handle is left untouched.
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
    // The kit's size field has 32 bits, so larger files are capped instead of wrapping: 5 GiB
    // would wrap to 1 GiB, and is reported as 4294967295 bytes.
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
    // A short read delivers its data and the end of file together: with 4096 bytes asked for and
    // 1000 left, bytesread is 1000 and the result is the end-of-file code.
    return read < sizebytes ? AUDIOKIT_ERR_FILE_EOF : AUDIOKIT_OK;
}

AUDIOKIT_RESULT AudioKitFileSeek(void* handle, unsigned int pos, void*)
{
    if (handle == nullptr)
        return AUDIOKIT_ERR_INTERNAL;
    return static_cast<FileAccessor*>(handle)->Seek(int64_t(pos), SeekOrigin::Begin) ? AUDIOKIT_OK
                                                                                     : AUDIOKIT_ERR_FILE_BAD;
}

// Runs in the kit's mixer as a unit on the master group: it passes the sound through unchanged and
// counts the sample frames mixed. A block of 1024 stereo frames advances the tick by 1024 and
// copies 1024 * 2 * 4 = 8192 bytes.
int MasterDSPProcess(AudioPluginEffectState* state, float* inbuffer, float* outbuffer, unsigned int length,
                     int inchannels, int)
{
    DSPClockBlock* clock = static_cast<DSPClockBlock*>(state->effectdata);
    clock->dspTick.fetch_add(length, std::memory_order_relaxed);
    memcpy(outbuffer, inbuffer, size_t(length) * size_t(inchannels) * sizeof(float));
    return 0;
}

// Moves output to driver 0 when the device list changes. The system itself calls this, so it does
// not reset here; it marks the change, asks for a reset if the driver was refused, and leaves the
// work to AudioManager::Update. With no drivers left, nothing is marked.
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

// A link belongs to at most one list at a time. Adding an object that is already in this list does
// nothing and keeps its place, so repeated registration cannot duplicate it or reorder the list.
template <class T>
void JoinList(SoundList<T>& list, SoundLink<T>& link)
{
    if (link.list != &list)
        list.push_back(link);
}

template <class T>
void EmptyList(SoundList<T>& list)
{
    while (!list.empty())
        list.First()->Unlink();
}

// Walks a registry in order; the hook may take the current object out of
// the list (a source that stops), so the next link is read first.
template <class T, class Function>
void ForEachInList(const SoundList<T>& list, Function function)
{
    for (SoundLink<T>* link = list.First(); link != nullptr;)
    {
        SoundLink<T>* next = list.Next(link);
        T* object = link->object;
        function(object);
        // If the hook also took the next object out, its link no longer leads through this list
        // and the walk ends early, leaving later objects unvisited. Hooks that may remove others
        // should run over a copy, as in UpdateAllRouting.
        if (next != nullptr && next->list != &list)
            break;
        link = next;
    }
}
}  // namespace

// Gives the kit a channel's gain at a distance. The channel's user data leads to its record, and
// the record to the owning source, whose GetRolloffGain decides; a channel without one of these
// plays at full gain 1.
float AudioRolloffCallback(AudioKit::Channel* channel, float distance)
{
    void* userData = nullptr;
    if (channel == nullptr || channel->getUserData(&userData) != AUDIOKIT_OK || userData == nullptr)
        return 1.0f;
    SoundChannelInstance* record = static_cast<SoundUserDataGeneric*>(userData)->Get<SoundChannelInstance>();
    if (record == nullptr || record->m_Owner == nullptr)
        return 1.0f;
    return record->m_Owner->GetRolloffGain(distance);
}

// Returns 1 if the object or one of its transform parents carries a Rigidbody, otherwise 2, also
// for a null object. A child two levels below a rigidbody thus gets 1.
int GetVelocityUpdateMode(Vantu::GameObject* gameObject)
{
    for (Vantu::GameObject* current = gameObject; current != nullptr;)
    {
        for (int i = 0; i < current->GetComponentCount(); ++i)
            if (current->GetComponentClassIDAtIndex(i) == CLASS_Rigidbody)
                return 1;
        Transform* transform = current->GetTransform();
        Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
        current = parent != nullptr ? parent->GetGameObject() : nullptr;
    }
    return 2;
}

// Splits a fraction meant for a whole span into n equal steps: it approximates 1 - (1 - x)^(1 /
// n), so that n steps applied one after another leave about 1 - x. For x = 0.75 and n = 2 the
// remainder 0.25 has log2 -2, halved to -1, and the result is 1 - 0.5 = 0.5; two such steps leave
// 0.25. A step count of zero or less returns 1, the whole change at once.
float PerStepFraction(float x, float n)
{
    if (n <= 0.0f)
        return 1.0f;
    const float base = 1.0f - x;
    // The float's bits give an approximate base-2 logarithm: the exponent field less 127 is the
    // whole part, and the mantissa, rebuilt as a number from 1 up to 2, feeds a polynomial for the
    // fraction. It expects x no greater than 1, since the sign bit is ignored.
    uint32_t bits = 0;
    memcpy(&bits, &base, sizeof(bits));
    const float e = float(int((bits >> 23) & 0xFF) - 127);
    const uint32_t mantissaBits = (bits & 0x007FFFFFu) | 0x3F800000u;
    float onePlusM = 0.0f;
    memcpy(&onePlusM, &mantissaBits, sizeof(onePlusM));
    const float m = onePlusM - 1.0f;
    float l = e + 1.4379071f * m + m * m * (0.19438113f * m - 0.6322882f);
    l = std::max(l / n, -127.0f);
    const float i = floorf(l);
    // The whole part of the exponent goes to ldexpf and the fraction to a second polynomial, which
    // is 1 at f = 0 and about 2 at f = 1, so neighbouring whole parts join without a jump.
    const float f = l - i;
    return 1.0f - (1.0f + 0.6822701f * f + 0.31772992f * f * f) * ldexpf(1.0f, int(i));
}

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

// Flags are only raised here, so a successful change that follows a failed one before the next
// Update does not cancel the requested reset.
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
    // A reset leaves the system object in place, so the memory hooks and the creation are run just
    // for the first open. The hooks go in first so that creating the system can already allocate
    // through them.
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
    // Overwrites any fallback InitOutput chose with the requested settings. OnAfterLoad compares
    // these fields with the stored ones, and a lowered speaker mode kept here would make it reset
    // at each load.
    m_ActiveSpeakerMode = m_SpeakerMode;
    m_ActiveSampleRate = m_SampleRate;
    m_ActiveDSPBufferSize = m_DSPBufferSize;
    m_ActiveVirtualVoiceCount = m_VirtualVoiceCount;
    m_ActiveRealVoiceCount = m_RealVoiceCount;
    m_SoundManager = VANTU_NEW(SoundManager, kMemAudio, m_AudioKitSystem);
    return true;
}

// Configures and starts the output. Output type, speaker mode, buffer size, format and channel
// count are set before system->init; the channel groups come after it because they need the
// running system. A false return can leave the set-up half done, with group pointers still null.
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

    // Zero keeps the kit's own buffer size. For other values the current buffer count is read
    // first, because the setter takes both and only the size is meant to change.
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
    // A setting of 0 uses the kit's present rate. If a requested rate such as 96000 is refused as
    // invalid, the present rate is tried before the set-up gives up.
    result = system->setSoftwareFormat(m_ActiveSampleRate != 0 ? m_ActiveSampleRate : rate, format, 0, 8, resampler);
    if (result == AUDIOKIT_ERR_INVALID_PARAM)
        result = system->setSoftwareFormat(rate, format, 0, 8, resampler);
    if (!CheckAudioKitResult(result, "AudioKit failed to get driver capabilities ... "))
        return false;

    system->setSoftwareChannels(m_RealVoiceCount);
    result = system->init(m_VirtualVoiceCount, flags, nullptr);
    // A socket error is answered by one more attempt with no flags, which drops the profiler;
    // m_ProfilerEnabled is then read from the flags that worked.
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

    // The rate is read back because the format step above may have fallen back from the requested
    // one. The tick starts from the kit's clock before the master unit, which adds to it, exists.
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
        AudioPluginDSPFactory factory(definition, false);
        m_MasterDSP = factory.CreateDSP(system, &g_DSPClockBlock, nullptr);
        if (m_MasterDSP != nullptr)
            AUDIOKIT_CHECK(kSource, "m_ChannelGroup_AudioKitMaster->addDSP(masterDSP, NULL)",
                           m_ChannelGroup_AudioKitMaster->addDSP(m_MasterDSP, nullptr));
    }

    // Builds two branches under the master group: FX_IgnoreVol with FX_UseVol inside it, and
    // NoFX_IgnoreVol with NoFX_UseVol inside it. The manager's volume is set on the inner groups,
    // so sounds put directly in an outer group skip it, while effects on FX_IgnoreVol also reach
    // those in FX_UseVol.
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

// Looks for units named SFX Reverb that feed the same parent as the master group's head and
// connects them deeper inside the master group, two inputs down from that head, so their output
// also goes through the units above that point. Nothing is moved if the target or the parent is
// not found.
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

// The first load opens the system; later loads reset it when one of five stored settings differs
// from the value it was last opened with. Volume and 3D settings need no reset, but they come last
// because a reset replaces the groups the volume is set on.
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

// Brings stored values into range. Zero is allowed for the sample rate and the buffer size, where
// InitOutput takes it as a request for the kit's own value, but not for the voice counts, which
// start at 1.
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

// Shuts down in order from users to owners: the objects' units and reverbs, mixers, groups, clip
// sounds, the sound layer, the master unit, then the system. The system object is closed but not
// released, so InitAudioKit can open it again.
void AudioManager::CloseAudioKit()
{
    if (m_AudioKitSystem == nullptr)
        return;
    ReleaseObjectsBeforeClose();
    ForEachInList(m_Mixers, [](AudioMixer* mixer) { mixer->ReleaseRuntime(); });
    AudioKit::ChannelGroup** groups[] = {&m_ChannelGroup_FX_IgnoreVolume, &m_ChannelGroup_NoFX_IgnoreVolume,
                                         &m_ChannelGroup_FX_UseVolume, &m_ChannelGroup_NoFX_UseVolume};
    for (AudioKit::ChannelGroup** group : groups)
    {
        if (*group != nullptr)
            (*group)->release();
        *group = nullptr;
    }
    // This group came from the system and not from createChannelGroup, so it is forgotten and not
    // released.
    m_ChannelGroup_AudioKitMaster = nullptr;
    // The clips' sounds go before the sound layer that owns them.
    std::vector<Object*> clips;
    Object::FindAllDerivedObjects(ClassID(AudioClip), &clips, false);
    for (Object* clip : clips)
        static_cast<AudioClip*>(clip)->ReleaseSound();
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
    EmptyList(m_ReverbZones);
    EmptyList(m_PlayingSources);
    EmptyList(m_Listeners);
    EmptyList(m_ScheduledSources);
    EmptyList(m_Mixers);
    CloseAudioKit();
    // A reset stops after the close; the system object itself is released here, with the manager.
    // Clearing the pointer makes later calls such as GetDSPClock and Update return early.
    if (m_AudioKitSystem != nullptr)
        m_AudioKitSystem->release();
    m_AudioKitSystem = nullptr;
    // The managed arrays outlive every reset; they go with the manager, after
    // the kit's mixer has stopped calling the filters that use them.
    if (m_ScriptAudioBuffers != nullptr)
    {
        VANTU_DELETE(m_ScriptAudioBuffers, kMemAudio);
        m_ScriptAudioBuffers = nullptr;
    }
    Super::CleanupBeforeDestroy();
}

// Script filters keep their component and their bypass across a close; their
// units belong to the system being closed.
void AudioManager::ReleaseObjectsBeforeClose()
{
    ForEachInList(m_CustomFilters, [](AudioCustomFilter* filter) { filter->ReleaseForClose(); });
    // Every unit, group and reverb the objects hold dies with the system.
    std::vector<Object*> objects;
    Object::FindAllDerivedObjects(ClassID(AudioSource), &objects, false);
    for (Object* source : objects)
        static_cast<AudioSource*>(source)->Cleanup();
    // Emptied before the next search so that the casts below see one class only; an object left
    // over from the last search would be cast to the wrong type.
    objects.clear();
    Object::FindAllDerivedObjects(ClassID(AudioListener), &objects, false);
    for (Object* listener : objects)
        static_cast<AudioListener*>(listener)->ReleaseFilterDSPs();
    objects.clear();
    Object::FindAllDerivedObjects(ClassID(AudioReverbZone), &objects, false);
    for (Object* zone : objects)
        static_cast<AudioReverbZone*>(zone)->ReleaseReverb();
    // Built-in filters on game objects with neither a source nor a listener.
    objects.clear();
    Object::FindAllDerivedObjects(ClassID(AudioFilter), &objects, false);
    for (Object* filter : objects)
        static_cast<AudioFilter*>(filter)->ReleaseDSP();
}

// Runs after a reopen. Clips reload their sounds before the sources that play them are set up;
// listener filters, script filters and reverb zones follow. Clips and sources come from a search
// of loaded objects, because a source that is not playing is in no registry here but still lost
// its kit handles.
void AudioManager::RebuildObjectsAfterOpen()
{
    std::vector<Object*> clips;
    Object::FindAllDerivedObjects(ClassID(AudioClip), &clips, false);
    for (Object* clip : clips)
        static_cast<AudioClip*>(clip)->ReloadAfterReset();
    std::vector<Object*> sources;
    Object::FindAllDerivedObjects(ClassID(AudioSource), &sources, false);
    for (Object* source : sources)
        static_cast<AudioSource*>(source)->OnAfterLoad(0);
    ForEachInList(m_Listeners, [](AudioListener* listener) { listener->ApplyFilters(); });
    ForEachInList(m_CustomFilters, [](AudioCustomFilter* filter) { filter->RestoreAfterOpen(); });
    ForEachInList(m_ReverbZones, [](AudioReverbZone* zone) { zone->Init(); });
}

// Closes and reopens with the stored settings, then reports it at once. The pending flag is set
// here because a reset from changed settings comes without a device event; m_DeviceWasChanged is
// left alone, so scripts get true only after such an event.
void AudioManager::ResetAudio()
{
    CloseAudioKit();
    InitAudioKit();
    RebuildObjectsAfterOpen();
    m_ConfigurationChangedPending = true;
    InvokeOnAudioConfigurationChanged();
}

void AudioManager::InvokeOnAudioConfigurationChanged()
{
    if (!m_ConfigurationChangedPending)
        return;
    // Both flags are cleared before the call, so a configuration change made by the script raises
    // the pending flag anew and the rest of the frame does not report this one twice.
    m_ConfigurationChangedPending = false;
    bool deviceWasChanged = m_DeviceWasChanged;
    m_DeviceWasChanged = false;
    // The depth before the increment decides: the first call sees 0 and a nested one 1, and both
    // reach the script; a third inside them sees 2 and is logged instead. The decrement below runs
    // on both paths, keeping the count balanced.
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

// Runs one frame of audio. Scheduled sources join the playing list first so that the source walk
// already updates them, and listeners are updated before the sources. The kit runs after that,
// with this frame's values.
void AudioManager::Update()
{
    if (m_AudioKitSystem == nullptr)
        return;
    TimeManager* time = static_cast<TimeManager*>(GetManagerSlot(kTimeManagerSlot));
    const float deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
    ForEachInList(m_Mixers, [deltaTime](AudioMixer* mixer) { mixer->Update(deltaTime); });
    ProcessScheduledSources();
    ForEachInList(m_Listeners, [](AudioListener* listener) { listener->Update(); });
    ForEachInList(m_PlayingSources, [](AudioSource* source) { source->Update(); });
    ForEachInList(m_ReverbZones, [](AudioReverbZone* zone) { zone->Update(); });
    AudioClip::CheckStreamedDownloads();
    int rate = 0;
    m_AudioKitSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    g_DSPClockBlock.outputSampleRate = uint32_t(rate);
    // Bit 0 is set on each frame, bit 1 follows the player pause and the other bits are kept:
    // flags of 4 become 7 while paused and 5 otherwise.
    g_DSPClockBlock.flags = (g_DSPClockBlock.flags & ~3u) | 1u | (m_PlayerPause ? 2u : 0u);
    m_AudioKitSystem->update();
    // The reset waits until the kit's update has returned, because it closes the system. The
    // request is cleared first, so one raised during the reset survives to the next frame.
    if (m_ResetRequested)
    {
        m_ResetRequested = false;
        ResetAudio();
    }
    InvokeOnAudioConfigurationChanged();
    ReportScriptAudioExceptions();
    if (m_SoundManager != nullptr)
        m_SoundManager->Update();
}

void AudioManager::FixedUpdate()
{
    if (m_AudioKitSystem == nullptr)
        return;
    ForEachInList(m_Listeners, [](AudioListener* listener) { listener->FixedUpdate(); });
    ForEachInList(m_PlayingSources, [](AudioSource* source) { source->FixedUpdate(); });
}

void AudioManager::AddPlayingSource(AudioSource* source)
{
    JoinList(m_PlayingSources, source->m_PlayingLink);
}

void AudioManager::ScheduleSource(AudioSource* source, double startTime)
{
    source->m_StartTime = startTime;
    JoinList(m_ScheduledSources, source->m_ScheduledLink);
}

// Takes the source out of both lists, since it can be waiting with a new start time while still
// playing.
void AudioManager::RemoveSource(AudioSource* source)
{
    source->m_ScheduledLink.Unlink();
    source->m_PlayingLink.Unlink();
}

void AudioManager::RemoveScheduledSource(AudioSource* source)
{
    source->m_ScheduledLink.Unlink();
}

void AudioManager::AddListener(AudioListener* listener)
{
    JoinList(m_Listeners, listener->m_ManagerLink);
}

void AudioManager::RemoveListener(AudioListener* listener)
{
    listener->m_ManagerLink.Unlink();
}

void AudioManager::AddMixer(AudioMixer* mixer)
{
    JoinList(m_Mixers, mixer->m_ManagerLink);
}

void AudioManager::RemoveMixer(AudioMixer* mixer)
{
    mixer->m_ManagerLink.Unlink();
}

void AudioManager::ReleaseMixersRoutedTo(AudioMixer* mixer)
{
    // Collected first and released afterwards, because releasing a mixer may change the list being
    // walked. The mixer itself is left out even if its output leads back to its own group.
    std::vector<AudioMixer*> routed;
    ForEachInList(
        m_Mixers,
        [&](AudioMixer* other)
        {
            AudioMixerGroup* group = other->m_OutputGroup;
            if (other != mixer && group != nullptr && group->m_AudioMixer.GetInstanceID() == mixer->GetInstanceID())
                routed.push_back(other);
        });
    for (AudioMixer* other : routed)
        other->ReleaseMixerResources();
}

// Reapplies the output routing of playing sources, then of mixers that have a runtime. Both lists
// are copied first, so a routing call that changes a list cannot cut the walk short.
void AudioManager::UpdateAllRouting()
{
    std::vector<AudioSource*> sources;
    ForEachInList(m_PlayingSources, [&](AudioSource* source) { sources.push_back(source); });
    for (AudioSource* source : sources)
        source->ApplyOutputRouting();
    std::vector<AudioMixer*> mixers;
    ForEachInList(m_Mixers, [&](AudioMixer* mixer) { mixers.push_back(mixer); });
    for (AudioMixer* mixer : mixers)
        if (mixer->GetRuntime() != nullptr)
            mixer->ApplyOutputRouting();
}

void AudioManager::AddReverbZone(AudioReverbZone* zone)
{
    JoinList(m_ReverbZones, zone->m_ManagerLink);
}

void AudioManager::RemoveReverbZone(AudioReverbZone* zone)
{
    zone->m_ManagerLink.Unlink();
}

void AudioManager::AddCustomFilter(AudioCustomFilter* filter)
{
    JoinList(m_CustomFilters, filter->m_ManagerLink);
}

void AudioManager::RemoveCustomFilter(AudioCustomFilter* filter)
{
    filter->m_ManagerLink.Unlink();
}

AudioListener* AudioManager::GetListener() const
{
    // The list is circular around its head, so head.prev is the last link: the listener registered
    // most recently wins. When it is removed, the one before it takes over.
    return m_Listeners.empty() ? nullptr : m_Listeners.head.prev->object;
}

void AudioManager::SetListenerPause(bool pause)
{
    if (m_ListenerPause == pause)
        return;
    m_ListenerPause = pause;
    UpdatePauseState();
}

void AudioManager::SetPlayerPause(bool pause)
{
    if (m_PlayerPause == pause)
        return;
    m_PlayerPause = pause;
    UpdatePauseState();
}

bool AudioManager::IsAudioPaused(bool ignoreListenerPause) const
{
    return m_PlayerPause || (m_ListenerPause && !ignoreListenerPause);
}

uint64_t AudioManager::GetDSPClock() const
{
    if (m_AudioKitSystem == nullptr)
        return 0;
    unsigned int hi = 0, lo = 0;
    m_AudioKitSystem->getDSPClock(&hi, &lo);
    return (uint64_t(hi) << 32) | lo;
}

// Adds up the clock ticks spent paused, counting overlapping pauses once. Listener pause at tick
// 1000, player pause at 3000, listener resumed at 4000 and player at 6000 add 5000 in one piece.
// ProcessScheduledSources uses the total to shift absolute start times. Playing sources are told
// even if audio stays paused overall, because IsAudioPaused can leave the listener pause out.
void AudioManager::UpdatePauseState()
{
    const uint64_t clock = GetDSPClock();
    if (m_ListenerPause || m_PlayerPause)
    {
        if (!m_PauseRunning)
        {
            m_PauseStartTicks = clock;
            m_PauseRunning = true;
        }
    }
    else if (m_PauseRunning)
    {
        m_PausedDSPTicks += clock - m_PauseStartTicks;
        m_PauseStartTicks = 0;
        m_PauseRunning = false;
    }
    ForEachInList(m_PlayingSources, [](AudioSource* source) { source->UpdatePauseState(); });
}

void AudioManager::ProcessScheduledSources()
{
    const uint64_t clock = GetDSPClock();
    ForEachInList(m_ScheduledSources,
                  [this, clock](AudioSource* source)
                  {
                      const double t = source->m_StartTime;
                      if (t != 0.0)
                      {
                          int rate = 0;
                          if (m_AudioKitSystem != nullptr)
                              m_AudioKitSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
                          // A positive time is scaled by the rate and moved on by the ticks spent
                          // paused; a negative one is a delay from now, and zero, tested above,
                          // sets no delay. At 48000 Hz, 2.0 with 24000 paused ticks gives 96000 +
                          // 24000 = 120000, and -0.5 at clock 100000 gives 24000 + 100000 =
                          // 124000.
                          const uint64_t startTick =
                              t > 0.0 ? uint64_t(t * rate) + m_PausedDSPTicks : uint64_t(-(t * rate)) + clock;
                          if (SoundChannelInstance* channel = source->m_Channel.GetInstance())
                              AUDIOKIT_CHECK(
                                  kSource,
                                  "source->m_Channel->setDelay(AUDIOKIT_DELAYTYPE_DSPCLOCK_START, "
                                  "Vantu_HiWord(startTick), Vantu_LoWord(startTick))",
                                  channel->setDelay(AUDIOKIT_DELAYTYPE_DSPCLOCK_START, unsigned(startTick >> 32),
                                                    unsigned(startTick & 0xFFFFFFFFu)));
                          source->m_HasScheduledStartDelay = true;
                      }
                      // The two lists use separate links, so the source can be in both until the
                      // scheduled list is emptied below. The pause state is applied at once,
                      // because a source may come due while audio is paused.
                      AddPlayingSource(source);
                      source->UpdatePauseState();
                  });
    EmptyList(m_ScheduledSources);
}

namespace
{
AUDIOKIT_SOUND_TYPE KitSoundType(int audioType)
{
    switch (audioType)
    {
        case kAudioTypeMPEG:
            return AUDIOKIT_SOUND_TYPE_MPEG;
        case kAudioTypeOGGVORBIS:
            return AUDIOKIT_SOUND_TYPE_OGGVORBIS;
        case kAudioTypeRAW:
            return AUDIOKIT_SOUND_TYPE_RAW;
        case kAudioTypeWAV:
            return AUDIOKIT_SOUND_TYPE_WAV;
        case kAudioTypeIT:
        case kAudioTypeMOD:
        case kAudioTypeS3M:
        case kAudioTypeXM:
            return AUDIOKIT_SOUND_TYPE_TRACKER;
        default:
            return AUDIOKIT_SOUND_TYPE_UNKNOWN;
    }
}
}  // namespace

// Opens a sound that the kit reads through the WWW callbacks. The stream pointer travels both as
// user data and as the name argument, which is therefore not text, and the stream has to outlive a
// streamed sound, which goes on reading after this returns. Failure returns null and records the
// error without logging it.
AudioKit::Sound* AudioManager::CreateAudioKitSoundFromStream(WWW* stream, int audioType, int soundFormat, int frequency,
                                                             int channels, bool streamed, bool compressed)
{
    if (m_AudioKitSystem == nullptr)
        return nullptr;
    AUDIOKIT_CREATESOUNDEXINFO exinfo;
    memset(&exinfo, 0, sizeof(exinfo));
    exinfo.cbsize = 216;
    exinfo.decodebuffersize = 16384;
    exinfo.suggestedsoundtype = KitSoundType(audioType);
    exinfo.defaultfrequency = frequency;
    exinfo.format = soundFormat;
    exinfo.numchannels = channels;
    exinfo.userdata = stream;
    exinfo.useropen = WWWFileOpen;
    exinfo.userclose = WWWFileClose;
    exinfo.userread = WWWFileRead;
    exinfo.userseek = WWWFileSeek;
    exinfo.displayname = stream != nullptr ? stream->GetUrl() : nullptr;
    AUDIOKIT_MODE mode =
        audioType == kAudioTypeMPEG
            ? AUDIOKIT_MODE(AUDIOKIT_MPEGSEARCH | AUDIOKIT_SOFTWARE | AUDIOKIT_3D | AUDIOKIT_LOOP_NORMAL)
            : AUDIOKIT_MODE(AUDIOKIT_IGNORETAGS | AUDIOKIT_SOFTWARE | AUDIOKIT_3D | AUDIOKIT_LOOP_NORMAL);
    mode |= streamed ? AUDIOKIT_CREATESTREAM : compressed ? AUDIOKIT_CREATECOMPRESSEDSAMPLE : AUDIOKIT_CREATESAMPLE;
    if (audioType == kAudioTypeRAW)
        mode |= AUDIOKIT_OPENRAW;
    m_LastStreamSoundMode = mode;
    AudioKit::Sound* sound = nullptr;
    AUDIOKIT_RESULT result =
        m_AudioKitSystem->createSound(reinterpret_cast<const char*>(stream), mode, &exinfo, &sound);
    if (result != AUDIOKIT_OK)
    {
        m_LastErrorString = AudioKit_ErrorString(result);
        m_LastError = result;
        return nullptr;
    }
    sound->setMode(AUDIOKIT_LOOP_OFF);
    return sound;
}

// Opens a stream whose samples AudioClip::pcmread supplies on demand, with the clip as user data;
// the clip must therefore outlive the sound. No file is involved, hence the null name.
AudioKit::Sound* AudioManager::CreateAudioKitSoundFromQueue(AudioClip* clip)
{
    if (m_AudioKitSystem == nullptr)
        return nullptr;
    AUDIOKIT_CREATESOUNDEXINFO exinfo;
    memset(&exinfo, 0, sizeof(exinfo));
    exinfo.cbsize = 216;
    exinfo.length = 0xFFFFFFFFu;
    exinfo.decodebuffersize = 4096;
    exinfo.format = AUDIOKIT_SOUND_FORMAT_PCM16;
    exinfo.defaultfrequency = 22050;
    exinfo.numchannels = 1;
    exinfo.pcmreadcallback = AudioClip::pcmread;
    exinfo.userdata = clip;
    const AUDIOKIT_MODE mode = AUDIOKIT_IGNORETAGS | AUDIOKIT_OPENUSER | AUDIOKIT_CREATESTREAM | AUDIOKIT_SOFTWARE |
                               AUDIOKIT_3D | AUDIOKIT_LOOP_NORMAL;
    AudioKit::Sound* sound = nullptr;
    AUDIOKIT_RESULT result = m_AudioKitSystem->createSound(nullptr, mode, &exinfo, &sound);
    if (result != AUDIOKIT_OK)
    {
        m_LastErrorString = AudioKit_ErrorString(result);
        m_LastError = result;
        return nullptr;
    }
    sound->setMode(AUDIOKIT_LOOP_OFF);
    return sound;
}

void AudioManager::SetListenerAttributes(const float position[3], const float velocity[3], const float up[3],
                                         const float forward[3])
{
    if (m_AudioKitSystem == nullptr)
        return;
    const AUDIOKIT_VECTOR pos = {position[0], position[1], position[2]};
    const AUDIOKIT_VECTOR vel = {velocity[0], velocity[1], velocity[2]};
    const AUDIOKIT_VECTOR fwd = {forward[0], forward[1], forward[2]};
    const AUDIOKIT_VECTOR upward = {up[0], up[1], up[2]};
    // The kit takes forward before up, the reverse of this function's parameters; mixing them up
    // would turn the listener the wrong way.
    AUDIOKIT_CHECK(kSource, "m_AudioKitSystem->set3DListenerAttributes(0, &pos, &vel, &forward, &up)",
                   m_AudioKitSystem->set3DListenerAttributes(0, &pos, &vel, &fwd, &upward));
}

ScriptAudioBuffers* AudioManager::GetScriptAudioBuffers()
{
    // Created on first use and kept over resets, so it is set up with the system present at that
    // first call; CleanupBeforeDestroy deletes it.
    if (m_ScriptAudioBuffers == nullptr)
    {
        m_ScriptAudioBuffers = VANTU_NEW(ScriptAudioBuffers, kMemAudio);
        m_ScriptAudioBuffers->Init(m_AudioKitSystem);
    }
    return m_ScriptAudioBuffers;
}

template <class TransferFunction>
void AudioManager::Transfer(TransferFunction& transfer)
{
    // The names are the keys of stored data, so they must not be changed to match the fields, and
    // the order fixes the layout where data is stored without names.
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
