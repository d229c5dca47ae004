// The kit's system, sounds, channels, groups and DSP graph, and the float
// mixer that pulls the graph from the soundcard unit in fixed blocks.

#include "Platform/AudioKit/AudioKit.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Platform/AudioKit/AudioKitEffects.h"
#include "Platform/AudioKit/AudioKitInternal.h"
#include "Platform/AudioKit/AudioKitTesting.h"

namespace AudioKit
{
namespace
{
AUDIOKIT_MEMORY_ALLOCCALLBACK g_Alloc = nullptr;
AUDIOKIT_MEMORY_REALLOCCALLBACK g_Realloc = nullptr;
AUDIOKIT_MEMORY_FREECALLBACK g_Free = nullptr;
int g_DebugLevel = 0;
LogCallback g_LogCallback = nullptr;

struct ForcedResult
{
    char operation[48];
    AUDIOKIT_RESULT result;
    int count;
};
ForcedResult g_Forced[16];
int g_ForcedCount = 0;
// Calls of the setters a mixer update may make, for tests that check that an
// update without changes leaves the kit alone.
std::atomic<uint64_t> g_SetterCalls{0};
void CountSetter()
{
    g_SetterCalls.fetch_add(1, std::memory_order_relaxed);
}

// Seconds on a steady clock: what the no-sound output's capture mixes by.
double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
double (*g_CaptureClock)() = SteadySeconds;

int g_TestDriverCount = -1;
AUDIOKIT_SPEAKERMODE g_TestSpeakerMode = AUDIOKIT_SPEAKERMODE_STEREO;
int g_TestOutputRate = 48000;

// True (and the result) when a test asked the operation to answer something.
bool TakeForced(const char* operation, AUDIOKIT_RESULT* result)
{
    for (int i = 0; i < g_ForcedCount; ++i)
    {
        ForcedResult& f = g_Forced[i];
        if (f.count != 0 && strcmp(f.operation, operation) == 0)
        {
            if (f.count > 0)
                --f.count;
            *result = f.result;
            return true;
        }
    }
    return false;
}

#define AUDIOKIT_FORCED(name)                                 \
    do                                                        \
    {                                                         \
        AUDIOKIT_RESULT forced_;                              \
        if (g_ForcedCount != 0 && TakeForced(name, &forced_)) \
            return forced_;                                   \
    } while (0)

int ChannelsForSpeakerMode(AUDIOKIT_SPEAKERMODE mode)
{
    switch (mode)
    {
        case AUDIOKIT_SPEAKERMODE_MONO:
            return 1;
        case AUDIOKIT_SPEAKERMODE_QUAD:
            return 4;
        case AUDIOKIT_SPEAKERMODE_SURROUND:
            return 5;
        case AUDIOKIT_SPEAKERMODE_5POINT1:
            return 6;
        case AUDIOKIT_SPEAKERMODE_7POINT1:
            return 8;
        default:
            return 2;
    }
}

const char* const kErrorTexts[96] = {
    "No errors.",
    "Tried to call a function on a data type that does not allow this type of functionality.",
    "Error trying to allocate a channel.",
    "The specified channel has been reused to play another sound.",
    "A channel group is already in use.",
    "A buffer passed was too small.",
    "The sound device could not be taken.",
    "The sound device does not support the requested setting.",
    "The data is in an encoding the kit does not decode.",
    "The output device is not ready.",
    "Error trying to allocate a channel.",
    "The output device is busy.",
    "The output device is not available.",
    "The output device does not support the requested format.",
    "The output device failed to start.",
    "The output device was lost.",
    "The output device does not accept this call.",
    "A DSP unit is connected to itself or in a loop.",
    "DSP connection error: the units cannot be connected.",
    "Error loading file.",
    "A file could not be read.",
    "A file could not be seeked.",
    "End of file reached while reading.",
    "File not found.",
    "The sound file is not supported by this build.",
    "Unsupported file or audio format.",
    "The sound bank is damaged.",
    "A header of the data is damaged.",
    "A feature of the data is not supported.",
    "A 3D call was made on a 2D sound.",
    "The system is already initialised.",
    "The system is already initialised.",
    "The system was not initialised with this feature.",
    "An internal error occurred in the audio kit.",
    "A value was given for a field the kit does not know.",
    "A required field was not set.",
    "An invalid object handle was used.",
    "An invalid parameter was passed to this function.",
    "A position outside the sound was given.",
    "A speaker mode the output cannot play was given.",
    "A syncpoint handle is not valid.",
    "A vector given is not valid.",
    "The operation needs a property the sound does not have.",
    "Not enough memory or resources.",
    "The sound was created for another use.",
    "A sound needs more data than given.",
    "A network operation failed.",
    "A network connection could not be made.",
    "A network host could not be found.",
    "A network connection was refused.",
    "A network URL could not be opened.",
    "A socket error occurred: the profiler could not be started.",
    "A network operation would block.",
    "A network operation timed out.",
    "The operation could not be performed because the object is not ready.",
    "The output could not be created.",
    "The output could not allocate its buffers.",
    "The output driver could not be created.",
    "The output does not accept the requested format.",
    "The output could not be started.",
    "The output device failed to initialise.",
    "The output does not support hardware voices.",
    "The output does not support software voices.",
    "The output is not running.",
    "A plug-in is missing.",
    "A plug-in resource is missing.",
    "A plug-in is of a version the kit does not load.",
    "A record call failed.",
    "A reverb instance is not valid.",
    "A subsound is already in use by another parent.",
    "A subsound is not yet loaded.",
    "A subsound index is out of range.",
    "A tag was not found.",
    "A tag does not fit the buffer.",
    "The sound is too many sounds deep.",
    "A stream is not seekable.",
    "A sound is in use and cannot be released.",
    "A sound is still loading.",
    "The stream ended.",
    "A file format is not supported for writing.",
    "An event could not be found.",
    "An event failed.",
    "An event is not of a type that allows this.",
    "An event is still loading.",
    "An event's infinite loop was stopped.",
    "An event's wait is out of range.",
    "An event's project is missing.",
    "An event needs the data of another project.",
    "An event group is not loaded.",
    "A music feature is not supported.",
    "A music entity is not found.",
    "A music callback failed.",
    "The system has not been initialised.",
    "This call is not supported by the kit.",
    "An update failed.",
    "A version mismatch was found.",
};

struct SystemImpl;
struct ChannelImpl;
struct GroupImpl;
struct SoundImpl;

enum DSPKind
{
    kDSPCustom,
    kDSPGroupFader,
    kDSPSoundcard,
};

struct DSPImpl : DSP
{
    SystemImpl* system = nullptr;
    DSPKind kind = kDSPCustom;
    char name[32] = {};
    AUDIOKIT_DSP_READCALLBACK read = nullptr;
    // A caller's unit: the rest of its description.
    AUDIOKIT_DSP_DESCRIPTION description = {};
    AUDIOKIT_DSP_STATE state = {};
    void* userdata = nullptr;
    bool bypass = false;
    bool active = true;
    // A unit made by type: its parameters and the state its law keeps.
    EffectState* effect = nullptr;
    GroupImpl* group = nullptr;
    KitVector<DSPConnection*> inputs;
    KitVector<DSPConnection*> outputs;
    std::vector<float, KitAllocator<float, AUDIOKIT_MEMORY_DSP_OUTPUTBUFFER>> buffer;
    std::vector<float, KitAllocator<float, AUDIOKIT_MEMORY_DSP_OUTPUTBUFFER>> scratch;
    uint64_t mixedAt = ~uint64_t(0);
    // What the unit gave this block: its buffer or, passing on, its input's.
    const float* result = nullptr;
    size_t resultCount = 0;
};

struct GroupImpl : ChannelGroup
{
    SystemImpl* system = nullptr;
    char name[64] = {};
    DSPImpl* fader = nullptr;
    DSPImpl* head = nullptr;
    GroupImpl* parent = nullptr;
    KitVector<GroupImpl*> children;
    float volume = 1.0f;
    // The mixer volume: scales reverb sends and audibility, not the signal.
    float volume2 = 1.0f;
    float pitch = 1.0f;
    bool paused = false;
    bool mute = false;
    // What the capture measured since its last line: the largest sample of
    // the group's own sum (its voices and child groups, before its units)
    // and of what it gives on (after them), and the sum of squares of that.
    float meterInPeak = 0.0f;
    float meterOutPeak = 0.0f;
    double meterOutSquares = 0.0;
};

struct SoundImpl : Sound
{
    SystemImpl* system = nullptr;
    SoundImpl* parent = nullptr;
    AUDIOKIT_MODE mode = 0;
    AUDIOKIT_OPENSTATE openState = AUDIOKIT_OPENSTATE_READY;
    // A non-blocking sound reports loading until the next update.
    bool readyAtNextUpdate = false;
    AUDIOKIT_RESULT failure = AUDIOKIT_OK;
    void* userdata = nullptr;
    DecodedSound decoded;
    AUDIOKIT_SOUND_FORMAT format = AUDIOKIT_SOUND_FORMAT_PCMFLOAT;
    KitVector<SoundImpl*> subSounds;
    // A user stream is read through its callback block by block while it
    // plays: decoded.samples holds what was read and is not yet played.
    bool userStream = false;
    AUDIOKIT_SOUND_PCMREADCALLBACK streamRead = nullptr;
    unsigned int streamBlockBytes = 0;
    size_t Frames() const { return decoded.channels > 0 ? decoded.samples.size() / size_t(decoded.channels) : 0; }
};

struct ReverbImpl : Reverb
{
    SystemImpl* system = nullptr;
    AUDIOKIT_VECTOR position = {};
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    AUDIOKIT_REVERB_PROPERTIES properties = {};
    bool active = true;
};

struct ChannelImpl : Channel
{
    SystemImpl* system = nullptr;
    bool active = false;
    bool ended = false;
    SoundImpl* sound = nullptr;
    // A channel that plays a unit's output instead of a sound.
    DSPImpl* dspSource = nullptr;
    GroupImpl* group = nullptr;
    // Where this block's samples are mixed: its group, or the nearest
    // ancestor above groups that would pass them on unchanged.
    GroupImpl* mixGroup = nullptr;
    double position = 0.0;
    float frequency = 0.0f;
    float volume = 1.0f;
    float pan = 0.0f;
    bool paused = false;
    bool mute = false;
    int priority = 128;
    float audibility = 0.0f;
    AUDIOKIT_MODE mode = 0;
    uint64_t delay[AUDIOKIT_DELAYTYPE_MAX] = {};
    AUDIOKIT_CHANNEL_CALLBACK callback = nullptr;
    void* userdata = nullptr;
    AUDIOKIT_REVERB_CHANNELPROPERTIES reverb = {};
    AUDIOKIT_VECTOR position3D = {}, velocity3D = {}, cone = {};
    float coneInside = 360.0f, coneOutside = 360.0f, coneVolume = 1.0f;
    float doppler = 1.0f, minDistance = 1.0f, maxDistance = 10000.0f, panLevel3D = 1.0f, spread = 0.0f;
    uint64_t order = 0;
};

struct SystemImpl : System
{
    bool initialised = false;
    AUDIOKIT_OUTPUTTYPE output = AUDIOKIT_OUTPUTTYPE_AUTODETECT;
    AUDIOKIT_SPEAKERMODE speakerMode = AUDIOKIT_SPEAKERMODE_STEREO;
    int rate = 48000;
    int outputChannels = 2;
    unsigned int blockLength = 1024;
    int blockCount = 4;
    int softwareChannels = 64;
    int driver = 0;
    AUDIOKIT_FILE_OPENCALLBACK fileOpen = nullptr;
    AUDIOKIT_FILE_CLOSECALLBACK fileClose = nullptr;
    AUDIOKIT_FILE_READCALLBACK fileRead = nullptr;
    AUDIOKIT_FILE_SEEKCALLBACK fileSeek = nullptr;
    AUDIOKIT_SYSTEM_CALLBACK systemCallback = nullptr;
    AUDIOKIT_3D_ROLLOFFCALLBACK rolloffCallback = nullptr;
    float dopplerScale = 1.0f, distanceFactor = 1.0f, rolloffScale = 1.0f;
    AUDIOKIT_VECTOR listener[4] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}};
    unsigned int streamBufferSize = 16384;
    std::atomic<uint64_t> dspClock{0};
    GroupImpl* master = nullptr;
    DSPImpl* soundcard = nullptr;
    KitVector<GroupImpl*> groups;
    KitVector<DSPImpl*> units;
    KitVector<SoundImpl*> sounds;
    ChannelImpl* channels = nullptr;
    int channelCount = 0;
    // One past the highest slot that may hold an active voice.
    int activeLimit = 0;
    uint64_t playOrder = 0;
    KitVector<ChannelImpl*> audible;
    KitVector<ReverbImpl*> reverbs;
    // The one unit the 3D reverbs play through, and the voices' sends to it:
    // gathered in one block, heard in the next.
    DSPImpl* reverbUnit = nullptr;
    std::vector<float, KitAllocator<float, AUDIOKIT_MEMORY_DSP_OUTPUTBUFFER>> reverbSend, reverbHeard;
    float reverbLevel = 0.0f;
    // Blends the active reverbs at the listener into the unit's parameters.
    void UpdateReverbUnit();
    // One block of zeros: what a unit without a sounding input gives.
    std::vector<float, KitAllocator<float, AUDIOKIT_MEMORY_DSP_OUTPUTBUFFER>> silence;
    SDL_AudioDeviceID device = 0;
    int reportedDrivers = -1;
    // The no-sound output's capture: the file its levels go to (null when
    // off), when it last mixed, the part of a frame it still owes, its
    // update count and the frames mixed since its last lines.
    FILE* capture = nullptr;
    double captureLast = 0.0;
    double captureOwed = 0.0;
    uint64_t captureUpdates = 0;
    uint64_t captureFrames = 0;
    void MeterBlock(uint64_t blockStart, unsigned int frames);
    void CaptureUpdate();

    bool Rendering() const { return device == 0; }
    void Lock() const
    {
        if (device != 0)
            SDL_LockAudioDevice(device);
    }
    void Unlock() const
    {
        if (device != 0)
            SDL_UnlockAudioDevice(device);
    }
    void Mix(float* out, unsigned int frames);
    void MixBlock(float* out, unsigned int frames);
    const float* Evaluate(DSPImpl* unit, unsigned int frames);
    void MixVoice(ChannelImpl* channel, float* out, unsigned int frames, uint64_t blockStart, float gain);
    // A voice that plays a unit: the unit's block, from the voice's start on,
    // at the voice's gains (no pitch: the unit makes samples at the output rate).
    void MixUnitVoice(ChannelImpl* channel, float* out, unsigned int frames, uint64_t blockStart, float gain);
    // A 3D voice's gain, per-side pan factors and pitch factor from the
    // listener's and the voice's attributes.
    void Apply3D(ChannelImpl* channel, float& gain, float& left, float& right, double& pitch);
    void MixUserStream(ChannelImpl* channel, float* out, unsigned int first, unsigned int last, float left,
                       float right);
    float EffectiveGroupGain(GroupImpl* group) const;
    // A group factor multiplied from the group up to the master.
    float TreeProduct(GroupImpl* group, float GroupImpl::*factor) const;
    bool GroupPaused(GroupImpl* group) const;
    void EndChannel(ChannelImpl* channel, bool deliver);
    // The voice slot a new voice takes (the asked one, ended first, or the
    // first free one), cleared; null when none is free. Under the kit's lock
    // StartVoice then makes it count.
    ChannelImpl* TakeVoice(int channelid);
    void StartVoice(ChannelImpl* slot);
    void ReleaseSound(SoundImpl* sound);
    // Takes a group out of the tree; its channels and child groups move to
    // the master. Closing the system does this for every group itself, so no
    // answer of the public release can hold it up.
    void DestroyGroup(GroupImpl* group);
    AUDIOKIT_RESULT LoadFile(const char* name, AUDIOKIT_CREATESOUNDEXINFO* exinfo, FileBytes& bytes);
    AUDIOKIT_RESULT OpenDevice();
    void CloseDevice();
    DSPImpl* NewUnit(DSPKind kind, const char* name);
    void DestroyUnit(DSPImpl* unit);
};

struct ScopedKitLock
{
    explicit ScopedKitLock(const SystemImpl* system) : m_System(system) { m_System->Lock(); }
    ~ScopedKitLock() { m_System->Unlock(); }
    const SystemImpl* m_System;
};

SystemImpl* Of(System* s)
{
    return static_cast<SystemImpl*>(s);
}
SoundImpl* Of(Sound* s)
{
    return static_cast<SoundImpl*>(s);
}
ChannelImpl* Of(Channel* c)
{
    return static_cast<ChannelImpl*>(c);
}
GroupImpl* Of(ChannelGroup* g)
{
    return static_cast<GroupImpl*>(g);
}
DSPImpl* Of(DSP* d)
{
    return static_cast<DSPImpl*>(d);
}

void Connect(DSPImpl* output, DSPImpl* input, DSPConnection** connection)
{
    DSPConnection* link = KitNew<DSPConnection>();
    link->m_Input = input;
    link->m_Output = output;
    output->inputs.push_back(link);
    input->outputs.push_back(link);
    if (connection != nullptr)
        *connection = link;
}

void Disconnect(DSPConnection* link)
{
    DSPImpl* output = Of(link->m_Output);
    DSPImpl* input = Of(link->m_Input);
    output->inputs.erase(std::find(output->inputs.begin(), output->inputs.end(), link));
    input->outputs.erase(std::find(input->outputs.begin(), input->outputs.end(), link));
    KitDelete(link);
}

void SDLCallback(void* userdata, Uint8* stream, int length)
{
    SystemImpl* system = static_cast<SystemImpl*>(userdata);
    unsigned int frames = unsigned(length) / (sizeof(float) * unsigned(system->outputChannels));
    system->Mix(reinterpret_cast<float*>(stream), frames);
}

bool g_SDLAudioReady = false;
int RealDriverCount()
{
    if (!g_SDLAudioReady)
    {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return 0;
        g_SDLAudioReady = true;
    }
    int count = SDL_GetNumAudioDevices(0);
    return count > 0 ? count : 0;
}
}  // namespace

void* KitAllocate(size_t size, AUDIOKIT_MEMORY_TYPE type)
{
    if (size > 0xFFFFFFFFu)
        return nullptr;
    if (g_Alloc != nullptr)
        return g_Alloc(unsigned(size), type);
    return malloc(size != 0 ? size : 1);
}

void KitFree(void* p, AUDIOKIT_MEMORY_TYPE type)
{
    if (p == nullptr)
        return;
    if (g_Free != nullptr)
        g_Free(p, type);
    else
        free(p);
}

void KitLog(const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if (g_LogCallback != nullptr)
        g_LogCallback(line);
    else
        fprintf(stderr, "%s\n", line);
}

void Testing_ForceResult(const char* operation, AUDIOKIT_RESULT result, int count)
{
    if (g_ForcedCount == int(sizeof(g_Forced) / sizeof(g_Forced[0])))
        return;
    ForcedResult& f = g_Forced[g_ForcedCount++];
    snprintf(f.operation, sizeof(f.operation), "%s", operation);
    f.result = result;
    f.count = count;
}

void Testing_ClearForcedResults()
{
    g_ForcedCount = 0;
}

uint64_t Testing_GetSetterCallCount()
{
    return g_SetterCalls.load(std::memory_order_relaxed);
}

void Testing_SetDrivers(int count, AUDIOKIT_SPEAKERMODE speakerMode, int outputRate)
{
    g_TestDriverCount = count;
    g_TestSpeakerMode = speakerMode;
    g_TestOutputRate = outputRate;
}

void Testing_SetLogCallback(LogCallback callback)
{
    g_LogCallback = callback;
}

void Testing_SetCaptureClock(double (*seconds)())
{
    g_CaptureClock = seconds != nullptr ? seconds : SteadySeconds;
}

AUDIOKIT_RESULT Memory_Initialize(void*, int, AUDIOKIT_MEMORY_ALLOCCALLBACK useralloc,
                                  AUDIOKIT_MEMORY_REALLOCCALLBACK userrealloc, AUDIOKIT_MEMORY_FREECALLBACK userfree,
                                  AUDIOKIT_MEMORY_TYPE)
{
    AUDIOKIT_FORCED("Memory_Initialize");
    if ((useralloc == nullptr) != (userfree == nullptr))
        return AUDIOKIT_ERR_INVALID_PARAM;
    g_Alloc = useralloc;
    g_Realloc = userrealloc;
    g_Free = userfree;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Debug_SetLevel(int level)
{
    g_DebugLevel = level;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT System_Create(System** system)
{
    AUDIOKIT_FORCED("System_Create");
    if (system == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    *system = KitNew<SystemImpl>();
    return *system != nullptr ? AUDIOKIT_OK : AUDIOKIT_ERR_MEMORY;
}

}  // namespace AudioKit

const char* AudioKit_ErrorString(AUDIOKIT_RESULT result)
{
    if (result < 0 || result > 95)
        return "Unknown error.";
    return AudioKit::kErrorTexts[result];
}

namespace AudioKit
{
// ---- DSP units and connections ------------------------------------------

DSPImpl* SystemImpl::NewUnit(DSPKind kind, const char* unitName)
{
    DSPImpl* unit = KitNew<DSPImpl>();
    unit->system = this;
    unit->kind = kind;
    snprintf(unit->name, sizeof(unit->name), "%s", unitName);
    unit->state.instance = unit;
    units.push_back(unit);
    return unit;
}

void SystemImpl::DestroyUnit(DSPImpl* unit)
{
    for (int i = 0; i < channelCount; ++i)
        if (channels[i].active && channels[i].dspSource == unit)
            EndChannel(&channels[i], true);
    while (!unit->inputs.empty())
        Disconnect(unit->inputs.back());
    while (!unit->outputs.empty())
        Disconnect(unit->outputs.back());
    units.erase(std::find(units.begin(), units.end(), unit));
    KitDelete(unit->effect);
    KitDelete(unit);
}

AUDIOKIT_RESULT DSPConnection::getInput(DSP** input)
{
    if (input != nullptr)
        *input = m_Input;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT DSPConnection::getOutput(DSP** output)
{
    if (output != nullptr)
        *output = m_Output;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT DSPConnection::setMix(float mix)
{
    CountSetter();
    if (!std::isfinite(mix))
        return AUDIOKIT_ERR_INVALID_PARAM;
    m_Mix.store(mix, std::memory_order_relaxed);
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT DSPConnection::getMix(float* mix)
{
    if (mix == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    *mix = m_Mix.load(std::memory_order_relaxed);
    return AUDIOKIT_OK;
}

namespace
{
// Takes the unit out of the graph: the unit below it becomes the head of a
// group it headed, and whatever fed it now feeds what it fed. Under the
// kit's lock.
void TakeOutOfGraph(SystemImpl* system, DSPImpl* self)
{
    for (GroupImpl* group : system->groups)
        if (group->head == self)
            group->head = self->inputs.empty() ? group->fader : Of(self->inputs[0]->m_Input);
    if (system->master != nullptr && system->master->head == self)
        system->master->head = self->inputs.empty() ? system->master->fader : Of(self->inputs[0]->m_Input);
    KitVector<DSPImpl*> below, above;
    for (DSPConnection* c : self->inputs)
        below.push_back(Of(c->m_Input));
    for (DSPConnection* c : self->outputs)
        above.push_back(Of(c->m_Output));
    while (!self->inputs.empty())
        Disconnect(self->inputs.back());
    while (!self->outputs.empty())
        Disconnect(self->outputs.back());
    for (DSPImpl* a : above)
        for (DSPImpl* b : below)
            Connect(a, b, nullptr);
}
}  // namespace

AUDIOKIT_RESULT DSP::release()
{
    DSPImpl* self = Of(this);
    if (self->kind != kDSPCustom)
        return AUDIOKIT_ERR_INVALID_PARAM;
    SystemImpl* system = self->system;
    {
        // Out of the mix first, so the release callback never races a read.
        ScopedKitLock lock(system);
        TakeOutOfGraph(system, self);
    }
    AUDIOKIT_RESULT result = AUDIOKIT_OK;
    if (self->description.release != nullptr)
        result = self->description.release(&self->state);
    ScopedKitLock lock(system);
    system->DestroyUnit(self);
    return result;
}

AUDIOKIT_RESULT DSP::reset()
{
    DSPImpl* self = Of(this);
    return self->description.reset != nullptr ? self->description.reset(&self->state) : AUDIOKIT_OK;
}

AUDIOKIT_RESULT DSP::remove()
{
    AUDIOKIT_FORCED("DSP::remove");
    DSPImpl* self = Of(this);
    if (self->kind != kDSPCustom)
        return AUDIOKIT_ERR_INVALID_PARAM;
    ScopedKitLock lock(self->system);
    TakeOutOfGraph(self->system, self);
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT DSP::getInput(int index, DSP** input, DSPConnection** connection)
{
    AUDIOKIT_FORCED("DSP::getInput");
    DSPImpl* self = Of(this);
    if (index < 0 || size_t(index) >= self->inputs.size())
        return AUDIOKIT_ERR_INVALID_PARAM;
    if (input != nullptr)
        *input = self->inputs[size_t(index)]->m_Input;
    if (connection != nullptr)
        *connection = self->inputs[size_t(index)];
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT DSP::getOutput(int index, DSP** output, DSPConnection** connection)
{
    AUDIOKIT_FORCED("DSP::getOutput");
    DSPImpl* self = Of(this);
    if (index < 0 || size_t(index) >= self->outputs.size())
        return AUDIOKIT_ERR_INVALID_PARAM;
    if (output != nullptr)
        *output = self->outputs[size_t(index)]->m_Output;
    if (connection != nullptr)
        *connection = self->outputs[size_t(index)];
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT DSP::getNumInputs(int* count)
{
    if (count != nullptr)
        *count = int(Of(this)->inputs.size());
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT DSP::getNumOutputs(int* count)
{
    if (count != nullptr)
        *count = int(Of(this)->outputs.size());
    return AUDIOKIT_OK;
}

namespace
{
// True when output is reachable from input's inputs: connecting would close a loop.
bool Reaches(DSPImpl* from, DSPImpl* target)
{
    KitVector<DSPImpl*> work;
    work.push_back(from);
    while (!work.empty())
    {
        DSPImpl* unit = work.back();
        work.pop_back();
        if (unit == target)
            return true;
        for (DSPConnection* c : unit->inputs)
            work.push_back(Of(c->m_Input));
    }
    return false;
}
}  // namespace

AUDIOKIT_RESULT DSP::addInput(DSP* input, DSPConnection** connection)
{
    AUDIOKIT_FORCED("DSP::addInput");
    DSPImpl* self = Of(this);
    if (input == nullptr || Reaches(Of(input), self))
        return AUDIOKIT_ERR_INVALID_PARAM;
    ScopedKitLock lock(self->system);
    Connect(self, Of(input), connection);
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT DSP::disconnectFrom(DSP* target)
{
    DSPImpl* self = Of(this);
    ScopedKitLock lock(self->system);
    for (size_t i = self->inputs.size(); i-- > 0;)
        if (target == nullptr || self->inputs[i]->m_Input == target)
            Disconnect(self->inputs[i]);
    for (size_t i = self->outputs.size(); i-- > 0;)
        if (target == nullptr || self->outputs[i]->m_Output == target)
            Disconnect(self->outputs[i]);
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT DSP::disconnectAll(bool inputs, bool outputs)
{
    AUDIOKIT_FORCED("DSP::disconnectAll");
    DSPImpl* self = Of(this);
    ScopedKitLock lock(self->system);
    while (inputs && !self->inputs.empty())
        Disconnect(self->inputs.back());
    while (outputs && !self->outputs.empty())
        Disconnect(self->outputs.back());
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT DSP::getInfo(char* name, unsigned int* version, int* channels, int* configwidth, int* configheight)
{
    DSPImpl* self = Of(this);
    if (name != nullptr)
        snprintf(name, 32, "%s", self->name);
    if (version != nullptr)
        *version = 0;
    if (channels != nullptr)
        *channels = 0;
    if (configwidth != nullptr)
        *configwidth = 0;
    if (configheight != nullptr)
        *configheight = 0;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT DSP::setBypass(bool bypass)
{
    CountSetter();
    Of(this)->bypass = bypass;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT DSP::getBypass(bool* bypass)
{
    if (bypass == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    *bypass = Of(this)->bypass;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT DSP::setActive(bool active)
{
    DSPImpl* self = Of(this);
    ScopedKitLock lock(self->system);
    self->active = active;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT DSP::getActive(bool* active)
{
    if (active == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    *active = Of(this)->active;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT DSP::setParameter(int index, float value)
{
    CountSetter();
    AUDIOKIT_FORCED("DSP::setParameter");
    DSPImpl* self = Of(this);
    if (self->effect == nullptr)
    {
        if (index < 0 || index >= self->description.numparameters)
            return AUDIOKIT_ERR_INVALID_PARAM;
        return self->description.setparameter != nullptr ? self->description.setparameter(&self->state, index, value)
                                                         : AUDIOKIT_OK;
    }
    ScopedKitLock lock(self->system);
    return SetEffectParameter(*self->effect, index, value);
}

AUDIOKIT_RESULT DSP::getParameter(int index, float* value, char* valuestr, int valuestrlen)
{
    DSPImpl* self = Of(this);
    if (self->effect == nullptr)
    {
        if (index < 0 || index >= self->description.numparameters)
            return AUDIOKIT_ERR_INVALID_PARAM;
        if (self->description.getparameter == nullptr)
            return AUDIOKIT_OK;
        char text[32] = {};
        const AUDIOKIT_RESULT result = self->description.getparameter(&self->state, index, value, text);
        if (valuestr != nullptr && valuestrlen > 0)
            snprintf(valuestr, size_t(valuestrlen), "%s", text);
        return result;
    }
    if (index < 0 || index >= EffectParameterCount(self->effect->type))
        return AUDIOKIT_ERR_INVALID_PARAM;
    const float current = self->effect->parameters[index];
    if (value != nullptr)
        *value = current;
    if (valuestr != nullptr && valuestrlen > 0)
        snprintf(valuestr, size_t(valuestrlen), "%.2f", double(current));
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT DSP::getNumParameters(int* count)
{
    if (count == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    DSPImpl* self = Of(this);
    *count = self->effect != nullptr ? EffectParameterCount(self->effect->type) : self->description.numparameters;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT DSP::setUserData(void* userdata)
{
    Of(this)->userdata = userdata;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT DSP::getUserData(void** userdata)
{
    if (userdata == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    *userdata = Of(this)->userdata;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT DSP::getSystemObject(System** system)
{
    if (system != nullptr)
        *system = Of(this)->system;
    return AUDIOKIT_OK;
}

// ---- Channel groups ------------------------------------------------------

AUDIOKIT_RESULT ChannelGroup::release()
{
    AUDIOKIT_FORCED("ChannelGroup::release");
    GroupImpl* self = Of(this);
    if (self == self->system->master)
        return AUDIOKIT_ERR_INVALID_PARAM;
    self->system->DestroyGroup(self);
    return AUDIOKIT_OK;
}

void SystemImpl::DestroyGroup(GroupImpl* self)
{
    SystemImpl* system = this;
    ScopedKitLock lock(system);
    // Channels and child groups of a released group move to the master.
    for (int i = 0; i < system->channelCount; ++i)
        if (system->channels[i].active && system->channels[i].group == self)
            system->channels[i].group = system->master;
    for (GroupImpl* child : self->children)
    {
        child->parent = system->master;
        child->head->disconnectFrom(self->fader);
        system->master->children.push_back(child);
        Connect(system->master->fader, child->head, nullptr);
    }
    if (self->parent != nullptr)
    {
        KitVector<GroupImpl*>& siblings = self->parent->children;
        siblings.erase(std::find(siblings.begin(), siblings.end(), self));
    }
    // Units added to the group go with it; its fader too.
    while (self->head != self->fader)
    {
        DSPImpl* unit = self->head;
        self->head = Of(unit->inputs[0]->m_Input);
        system->DestroyUnit(unit);
    }
    system->DestroyUnit(self->fader);
    system->groups.erase(std::find(system->groups.begin(), system->groups.end(), self));
    KitDelete(self);
}

AUDIOKIT_RESULT ChannelGroup::addGroup(ChannelGroup* group)
{
    AUDIOKIT_FORCED("ChannelGroup::addGroup");
    GroupImpl* self = Of(this);
    GroupImpl* child = Of(group);
    if (child == nullptr || child == self || child == self->system->master)
        return AUDIOKIT_ERR_INVALID_PARAM;
    for (GroupImpl* g = self; g != nullptr; g = g->parent)
        if (g == child)
            return AUDIOKIT_ERR_INVALID_PARAM;
    ScopedKitLock lock(self->system);
    if (child->parent != nullptr)
    {
        KitVector<GroupImpl*>& siblings = child->parent->children;
        siblings.erase(std::find(siblings.begin(), siblings.end(), child));
        child->head->disconnectFrom(child->parent->fader);
    }
    child->parent = self;
    self->children.push_back(child);
    Connect(self->fader, child->head, nullptr);
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT ChannelGroup::getParentGroup(ChannelGroup** group)
{
    if (group == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    *group = Of(this)->parent;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT ChannelGroup::getNumGroups(int* count)
{
    if (count == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    *count = int(Of(this)->children.size());
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT ChannelGroup::getGroup(int index, ChannelGroup** group)
{
    GroupImpl* self = Of(this);
    if (group == nullptr || index < 0 || size_t(index) >= self->children.size())
        return AUDIOKIT_ERR_INVALID_PARAM;
    *group = self->children[size_t(index)];
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT ChannelGroup::getName(char* name, int namelen)
{
    if (name == nullptr || namelen <= 0)
        return AUDIOKIT_ERR_INVALID_PARAM;
    snprintf(name, size_t(namelen), "%s", Of(this)->name);
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT ChannelGroup::getNumChannels(int* count)
{
    GroupImpl* self = Of(this);
    if (count == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    *count = 0;
    // No slot at or past the active limit is in use.
    const int limit = std::min(self->system->activeLimit, self->system->channelCount);
    for (int i = 0; i < limit; ++i)
        if (self->system->channels[i].active && self->system->channels[i].group == self)
            ++*count;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT ChannelGroup::addDSP(DSP* dsp, DSPConnection** connection)
{
    AUDIOKIT_FORCED("ChannelGroup::addDSP");
    GroupImpl* self = Of(this);
    DSPImpl* unit = Of(dsp);
    if (unit == nullptr || unit->kind != kDSPCustom || !unit->inputs.empty() || !unit->outputs.empty())
        return AUDIOKIT_ERR_INVALID_PARAM;
    ScopedKitLock lock(self->system);
    // The unit goes on top: it takes the head's outputs and reads the head.
    DSPImpl* head = self->head;
    while (!head->outputs.empty())
    {
        DSPImpl* above = Of(head->outputs.back()->m_Output);
        Disconnect(head->outputs.back());
        Connect(above, unit, nullptr);
    }
    Connect(unit, head, connection);
    self->head = unit;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT ChannelGroup::getDSPHead(DSP** dsp)
{
    AUDIOKIT_FORCED("ChannelGroup::getDSPHead");
    if (dsp == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    *dsp = Of(this)->head;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT ChannelGroup::setVolume(float volume)
{
    AUDIOKIT_FORCED("ChannelGroup::setVolume");
    Of(this)->volume = volume;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT ChannelGroup::getVolume(float* volume)
{
    if (volume == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    *volume = Of(this)->volume;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT ChannelGroup::setVolume2(float volume)
{
    CountSetter();
    // NaN fails both comparisons and becomes 0.
    Of(this)->volume2 = volume >= 0.0f ? std::min(volume, 1000.0f) : 0.0f;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT ChannelGroup::setPitch(float pitch)
{
    CountSetter();
    if (!(pitch >= 0.0f) || !std::isfinite(pitch))
        return AUDIOKIT_ERR_INVALID_PARAM;
    Of(this)->pitch = pitch;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT ChannelGroup::getPitch(float* pitch)
{
    if (pitch == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    *pitch = Of(this)->pitch;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT ChannelGroup::getChannel(int index, Channel** channel)
{
    GroupImpl* self = Of(this);
    if (channel == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    *channel = nullptr;
    const int limit = std::min(self->system->activeLimit, self->system->channelCount);
    for (int i = 0; i < limit && index >= 0; ++i)
        if (self->system->channels[i].active && self->system->channels[i].group == self && index-- == 0)
        {
            *channel = &self->system->channels[i];
            return AUDIOKIT_OK;
        }
    return AUDIOKIT_ERR_INVALID_PARAM;
}

AUDIOKIT_RESULT ChannelGroup::getVolume2(float* volume)
{
    if (volume == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    *volume = Of(this)->volume2;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT ChannelGroup::setPaused(bool paused)
{
    Of(this)->paused = paused;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT ChannelGroup::getPaused(bool* paused)
{
    if (paused == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    *paused = Of(this)->paused;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT ChannelGroup::setMute(bool mute)
{
    Of(this)->mute = mute;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT ChannelGroup::stop()
{
    GroupImpl* self = Of(this);
    SystemImpl* system = self->system;
    for (int i = 0; i < system->channelCount; ++i)
    {
        ChannelImpl* c = &system->channels[i];
        for (GroupImpl* g = c->active ? c->group : nullptr; g != nullptr; g = g->parent)
            if (g == self)
            {
                system->EndChannel(c, true);
                break;
            }
    }
    return AUDIOKIT_OK;
}

// ---- Sounds --------------------------------------------------------------

void SystemImpl::ReleaseSound(SoundImpl* sound)
{
    for (SoundImpl* sub : sound->subSounds)
        ReleaseSound(sub);
    sound->subSounds.clear();
    for (int i = 0; i < channelCount; ++i)
        if (channels[i].active && channels[i].sound == sound)
            EndChannel(&channels[i], true);
    // Sub-sounds are listed only under their container.
    auto listed = std::find(sounds.begin(), sounds.end(), sound);
    if (listed != sounds.end())
        sounds.erase(listed);
    KitDelete(sound);
}

AUDIOKIT_RESULT Sound::release()
{
    AUDIOKIT_FORCED("Sound::release");
    SoundImpl* self = Of(this);
    if (self->parent != nullptr)
        return AUDIOKIT_OK;  // a sub-sound goes with its container
    self->system->ReleaseSound(self);
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Sound::getOpenState(AUDIOKIT_OPENSTATE* openstate, unsigned int* percentbuffered, bool* starving,
                                    bool* diskbusy)
{
    AUDIOKIT_FORCED("Sound::getOpenState");
    SoundImpl* self = Of(this);
    if (openstate != nullptr)
        *openstate = self->openState;
    if (percentbuffered != nullptr)
        *percentbuffered = self->openState == AUDIOKIT_OPENSTATE_READY ? 100 : 0;
    if (starving != nullptr)
        *starving = false;
    if (diskbusy != nullptr)
        *diskbusy = false;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Sound::getNumSubSounds(int* count)
{
    AUDIOKIT_FORCED("Sound::getNumSubSounds");
    if (count == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    *count = int(Of(this)->subSounds.size());
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Sound::getSubSound(int index, Sound** subsound)
{
    AUDIOKIT_FORCED("Sound::getSubSound");
    SoundImpl* self = Of(this);
    if (subsound == nullptr || index < 0 || size_t(index) >= self->subSounds.size())
        return AUDIOKIT_ERR_INVALID_PARAM;
    if (self->openState != AUDIOKIT_OPENSTATE_READY)
        return AUDIOKIT_ERR_NOTREADY;
    SoundImpl* sub = self->subSounds[size_t(index)];
    // A non-blocking container hands its sub-sound over one update later.
    if ((self->mode & AUDIOKIT_NONBLOCKING) != 0 && sub->openState == AUDIOKIT_OPENSTATE_LOADING)
        sub->readyAtNextUpdate = true;
    *subsound = sub;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Sound::setUserData(void* userdata)
{
    AUDIOKIT_FORCED("Sound::setUserData");
    Of(this)->userdata = userdata;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Sound::getUserData(void** userdata)
{
    if (userdata == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    *userdata = Of(this)->userdata;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Sound::getMode(AUDIOKIT_MODE* mode)
{
    AUDIOKIT_FORCED("Sound::getMode");
    if (mode == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    *mode = Of(this)->mode;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Sound::setMode(AUDIOKIT_MODE mode)
{
    SoundImpl* self = Of(this);
    self->mode = (self->mode & ~AUDIOKIT_MODE(AUDIOKIT_LOOP_OFF | AUDIOKIT_LOOP_NORMAL | AUDIOKIT_LOOP_BIDI)) |
                 (mode & (AUDIOKIT_LOOP_OFF | AUDIOKIT_LOOP_NORMAL | AUDIOKIT_LOOP_BIDI));
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Sound::getLength(unsigned int* length, AUDIOKIT_TIMEUNIT unit)
{
    AUDIOKIT_FORCED("Sound::getLength");
    SoundImpl* self = Of(this);
    if (length == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    uint64_t frames = self->Frames();
    switch (unit)
    {
        case AUDIOKIT_TIMEUNIT_MS:
            *length = self->decoded.rate > 0 ? unsigned(frames * 1000 / uint64_t(self->decoded.rate)) : 0;
            return AUDIOKIT_OK;
        case AUDIOKIT_TIMEUNIT_PCM:
            *length = unsigned(frames);
            return AUDIOKIT_OK;
        case AUDIOKIT_TIMEUNIT_PCMBYTES:
            *length = unsigned(frames * uint64_t(self->decoded.channels) * 4);
            return AUDIOKIT_OK;
        default:
            return AUDIOKIT_ERR_INVALID_PARAM;
    }
}

AUDIOKIT_RESULT Sound::getFormat(AUDIOKIT_SOUND_TYPE* type, AUDIOKIT_SOUND_FORMAT* format, int* channels, int* bits)
{
    SoundImpl* self = Of(this);
    if (type != nullptr)
        *type = self->decoded.type;
    if (format != nullptr)
        *format = self->format;
    if (channels != nullptr)
        *channels = self->decoded.channels;
    if (bits != nullptr)
        *bits = 32;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Sound::getDefaults(float* frequency, float* volume, float* pan, int* priority)
{
    if (frequency != nullptr)
        *frequency = float(Of(this)->decoded.rate);
    if (volume != nullptr)
        *volume = 1.0f;
    if (pan != nullptr)
        *pan = 0.0f;
    if (priority != nullptr)
        *priority = 128;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Sound::getSystemObject(System** system)
{
    if (system != nullptr)
        *system = Of(this)->system;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Sound::readData(unsigned int firstFrame, float* buffer, unsigned int frames, unsigned int* framesRead)
{
    SoundImpl* self = Of(this);
    size_t total = self->Frames();
    size_t n = firstFrame < total ? std::min<size_t>(frames, total - firstFrame) : 0;
    if (n != 0 && buffer != nullptr)
        memcpy(buffer, self->decoded.samples.data() + size_t(firstFrame) * size_t(self->decoded.channels),
               n * size_t(self->decoded.channels) * sizeof(float));
    if (framesRead != nullptr)
        *framesRead = unsigned(n);
    return AUDIOKIT_OK;
}

// ---- Channels --------------------------------------------------------------

void SystemImpl::EndChannel(ChannelImpl* channel, bool deliver)
{
    AUDIOKIT_CHANNEL_CALLBACK callback = channel->callback;
    {
        ScopedKitLock lock(this);
        channel->ended = true;
    }
    // The end is reported before the slot is reused, on the caller's thread
    // (stop) or inside update (a voice that ran out); the callback may still
    // read and clear the channel's user data.
    channel->callback = nullptr;
    if (deliver && callback != nullptr)
        callback(channel, AUDIOKIT_CHANNEL_CALLBACKTYPE_END, nullptr, nullptr);
    {
        ScopedKitLock lock(this);
        channel->active = false;
        channel->ended = false;
        // The walks over the voices (every mix, every channel count of a
        // group) stop at the highest slot in use: lower it now, not at the
        // next mix, which a system rendered on demand may never run, so that
        // a thousand voices once played do not cost every later walk.
        if (channel - channels + 1 == activeLimit)
            while (activeLimit > 0 && !channels[activeLimit - 1].active)
                --activeLimit;
    }
    channel->userdata = nullptr;
    channel->sound = nullptr;
}

#define AUDIOKIT_CHANNEL_ENTRY(name)        \
    AUDIOKIT_FORCED(name);                  \
    ChannelImpl* self = Of(this);           \
    if (self == nullptr || !self->active)   \
        return AUDIOKIT_ERR_INVALID_HANDLE; \
    ScopedKitLock lock(self->system)

AUDIOKIT_RESULT Channel::stop()
{
    AUDIOKIT_FORCED("Channel::stop");
    ChannelImpl* self = Of(this);
    if (self == nullptr || !self->active)
        return AUDIOKIT_ERR_INVALID_HANDLE;
    if (self->ended && self->callback == nullptr)
        return AUDIOKIT_OK;  // already ending
    self->system->EndChannel(self, true);
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Channel::isPlaying(bool* playing)
{
    AUDIOKIT_CHANNEL_ENTRY("Channel::isPlaying");
    if (playing == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    *playing = !self->ended;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Channel::setPaused(bool paused)
{
    AUDIOKIT_CHANNEL_ENTRY("Channel::setPaused");
    self->paused = paused;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Channel::getPaused(bool* paused)
{
    AUDIOKIT_CHANNEL_ENTRY("Channel::getPaused");
    if (paused == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    *paused = self->paused;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Channel::setVolume(float volume)
{
    AUDIOKIT_CHANNEL_ENTRY("Channel::setVolume");
    self->volume = volume;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Channel::getVolume(float* volume)
{
    AUDIOKIT_CHANNEL_ENTRY("Channel::getVolume");
    if (volume == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    *volume = self->volume;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Channel::setFrequency(float frequency)
{
    AUDIOKIT_CHANNEL_ENTRY("Channel::setFrequency");
    if (!std::isfinite(frequency))
        return AUDIOKIT_ERR_INVALID_PARAM;
    self->frequency = frequency;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Channel::getFrequency(float* frequency)
{
    AUDIOKIT_CHANNEL_ENTRY("Channel::getFrequency");
    if (frequency == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    *frequency = self->frequency;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Channel::setPan(float pan)
{
    AUDIOKIT_CHANNEL_ENTRY("Channel::setPan");
    self->pan = std::clamp(pan, -1.0f, 1.0f);
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Channel::setMute(bool mute)
{
    AUDIOKIT_CHANNEL_ENTRY("Channel::setMute");
    self->mute = mute;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Channel::setPriority(int priority)
{
    AUDIOKIT_CHANNEL_ENTRY("Channel::setPriority");
    if (priority < 0 || priority > 256)
        return AUDIOKIT_ERR_INVALID_PARAM;
    self->priority = priority;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Channel::setMode(AUDIOKIT_MODE mode)
{
    AUDIOKIT_CHANNEL_ENTRY("Channel::setMode");
    const AUDIOKIT_MODE loops = AUDIOKIT_LOOP_OFF | AUDIOKIT_LOOP_NORMAL | AUDIOKIT_LOOP_BIDI;
    if ((mode & loops) != 0)
        self->mode = (self->mode & ~loops) | (mode & loops);
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Channel::setPosition(unsigned int position, AUDIOKIT_TIMEUNIT unit)
{
    AUDIOKIT_CHANNEL_ENTRY("Channel::setPosition");
    if (self->sound == nullptr)
        return AUDIOKIT_OK;
    double frames;
    if (unit == AUDIOKIT_TIMEUNIT_PCM)
        frames = double(position);
    else if (unit == AUDIOKIT_TIMEUNIT_MS)
        frames = double(position) * double(self->sound->decoded.rate) / 1000.0;
    else
        return AUDIOKIT_ERR_INVALID_PARAM;
    if (frames >= double(self->sound->Frames()) && self->sound->Frames() != 0)
        return AUDIOKIT_ERR_INVALID_PARAM;
    self->position = frames;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Channel::getPosition(unsigned int* position, AUDIOKIT_TIMEUNIT unit)
{
    AUDIOKIT_CHANNEL_ENTRY("Channel::getPosition");
    if (position == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    if (unit == AUDIOKIT_TIMEUNIT_PCM)
        *position = unsigned(self->position);
    else if (unit == AUDIOKIT_TIMEUNIT_MS)
        *position = self->sound != nullptr && self->sound->decoded.rate > 0
                        ? unsigned(self->position * 1000.0 / self->sound->decoded.rate)
                        : 0;
    else
        return AUDIOKIT_ERR_INVALID_PARAM;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Channel::setDelay(AUDIOKIT_DELAYTYPE type, unsigned int delayhi, unsigned int delaylo)
{
    AUDIOKIT_CHANNEL_ENTRY("Channel::setDelay");
    if (type < 0 || type >= AUDIOKIT_DELAYTYPE_MAX)
        return AUDIOKIT_ERR_INVALID_PARAM;
    self->delay[type] = (uint64_t(delayhi) << 32) | delaylo;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Channel::getDelay(AUDIOKIT_DELAYTYPE type, unsigned int* delayhi, unsigned int* delaylo)
{
    AUDIOKIT_CHANNEL_ENTRY("Channel::getDelay");
    if (type < 0 || type >= AUDIOKIT_DELAYTYPE_MAX)
        return AUDIOKIT_ERR_INVALID_PARAM;
    if (delayhi != nullptr)
        *delayhi = unsigned(self->delay[type] >> 32);
    if (delaylo != nullptr)
        *delaylo = unsigned(self->delay[type]);
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Channel::setChannelGroup(ChannelGroup* group)
{
    AUDIOKIT_CHANNEL_ENTRY("Channel::setChannelGroup");
    self->group = group != nullptr ? Of(group) : self->system->master;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Channel::getChannelGroup(ChannelGroup** group)
{
    AUDIOKIT_CHANNEL_ENTRY("Channel::getChannelGroup");
    if (group == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    *group = self->group;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Channel::setCallback(AUDIOKIT_CHANNEL_CALLBACK callback)
{
    AUDIOKIT_CHANNEL_ENTRY("Channel::setCallback");
    self->callback = callback;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Channel::setUserData(void* userdata)
{
    AUDIOKIT_CHANNEL_ENTRY("Channel::setUserData");
    self->userdata = userdata;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Channel::getUserData(void** userdata)
{
    AUDIOKIT_FORCED("Channel::getUserData");
    ChannelImpl* self = Of(this);
    // Still answered inside the end callback, when the voice is already gone.
    if (self == nullptr || userdata == nullptr)
        return AUDIOKIT_ERR_INVALID_HANDLE;
    *userdata = self->userdata;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Channel::setReverbProperties(const AUDIOKIT_REVERB_CHANNELPROPERTIES* properties)
{
    AUDIOKIT_CHANNEL_ENTRY("Channel::setReverbProperties");
    if (properties == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    self->reverb = *properties;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Channel::getReverbProperties(AUDIOKIT_REVERB_CHANNELPROPERTIES* properties)
{
    AUDIOKIT_CHANNEL_ENTRY("Channel::getReverbProperties");
    if (properties == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    *properties = self->reverb;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Channel::set3DAttributes(const AUDIOKIT_VECTOR* pos, const AUDIOKIT_VECTOR* vel)
{
    AUDIOKIT_CHANNEL_ENTRY("Channel::set3DAttributes");
    if (pos != nullptr)
        self->position3D = *pos;
    if (vel != nullptr)
        self->velocity3D = *vel;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Channel::set3DConeOrientation(AUDIOKIT_VECTOR* orientation)
{
    AUDIOKIT_CHANNEL_ENTRY("Channel::set3DConeOrientation");
    if (orientation != nullptr)
        self->cone = *orientation;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Channel::set3DConeSettings(float insideconeangle, float outsideconeangle, float outsidevolume)
{
    AUDIOKIT_CHANNEL_ENTRY("Channel::set3DConeSettings");
    self->coneInside = insideconeangle;
    self->coneOutside = outsideconeangle;
    self->coneVolume = outsidevolume;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Channel::set3DDopplerLevel(float level)
{
    AUDIOKIT_CHANNEL_ENTRY("Channel::set3DDopplerLevel");
    self->doppler = level;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Channel::set3DMinMaxDistance(float mindistance, float maxdistance)
{
    AUDIOKIT_CHANNEL_ENTRY("Channel::set3DMinMaxDistance");
    self->minDistance = mindistance;
    self->maxDistance = maxdistance;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Channel::set3DPanLevel(float level)
{
    AUDIOKIT_CHANNEL_ENTRY("Channel::set3DPanLevel");
    if (level < 0.0f || level > 1.0f)
        return AUDIOKIT_ERR_INVALID_PARAM;
    self->panLevel3D = level;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Channel::set3DSpread(float angle)
{
    AUDIOKIT_CHANNEL_ENTRY("Channel::set3DSpread");
    self->spread = angle;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Channel::getCurrentSound(Sound** sound)
{
    AUDIOKIT_CHANNEL_ENTRY("Channel::getCurrentSound");
    if (sound == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    *sound = self->sound;
    return AUDIOKIT_OK;
}

// ---- System ----------------------------------------------------------------

AUDIOKIT_RESULT System::release()
{
    SystemImpl* self = Of(this);
    close();
    KitDelete(self);
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT System::setFileSystem(AUDIOKIT_FILE_OPENCALLBACK useropen, AUDIOKIT_FILE_CLOSECALLBACK userclose,
                                      AUDIOKIT_FILE_READCALLBACK userread, AUDIOKIT_FILE_SEEKCALLBACK userseek, void*,
                                      void*, int)
{
    AUDIOKIT_FORCED("System::setFileSystem");
    SystemImpl* self = Of(this);
    self->fileOpen = useropen;
    self->fileClose = userclose;
    self->fileRead = userread;
    self->fileSeek = userseek;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT System::getNumDrivers(int* numdrivers)
{
    AUDIOKIT_FORCED("System::getNumDrivers");
    if (numdrivers == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    *numdrivers = g_TestDriverCount >= 0 ? g_TestDriverCount : RealDriverCount();
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT System::getDriver(int* driver)
{
    AUDIOKIT_FORCED("System::getDriver");
    if (driver == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    *driver = Of(this)->driver;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT System::setDriver(int driver)
{
    AUDIOKIT_FORCED("System::setDriver");
    SystemImpl* self = Of(this);
    int count = 0;
    getNumDrivers(&count);
    if (driver < 0 || (count > 0 && driver >= count))
        return AUDIOKIT_ERR_INVALID_PARAM;
    self->driver = driver;
    if (self->device != 0)
    {
        self->CloseDevice();
        return self->OpenDevice();
    }
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT System::getDriverCaps(int, AUDIOKIT_CAPS* caps, int* controlpaneloutputrate,
                                      AUDIOKIT_SPEAKERMODE* controlpanelspeakermode)
{
    AUDIOKIT_FORCED("System::getDriverCaps");
    if (caps != nullptr)
        *caps = 0;
    if (controlpaneloutputrate != nullptr)
        *controlpaneloutputrate = g_TestDriverCount >= 0 ? g_TestOutputRate : 48000;
    if (controlpanelspeakermode != nullptr)
        *controlpanelspeakermode = g_TestDriverCount >= 0 ? g_TestSpeakerMode : AUDIOKIT_SPEAKERMODE_STEREO;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT System::setOutput(AUDIOKIT_OUTPUTTYPE output)
{
    AUDIOKIT_FORCED("System::setOutput");
    SystemImpl* self = Of(this);
    if (self->initialised)
        return AUDIOKIT_ERR_INITIALIZED;
    if (output != AUDIOKIT_OUTPUTTYPE_AUTODETECT && output != AUDIOKIT_OUTPUTTYPE_NOSOUND &&
        output != AUDIOKIT_OUTPUTTYPE_SDL)
        return AUDIOKIT_ERR_INVALID_PARAM;
    self->output = output;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT System::getOutput(AUDIOKIT_OUTPUTTYPE* output)
{
    if (output == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    *output = Of(this)->output;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT System::setSpeakerMode(AUDIOKIT_SPEAKERMODE mode)
{
    AUDIOKIT_FORCED("System::setSpeakerMode");
    SystemImpl* self = Of(this);
    if (self->initialised)
        return AUDIOKIT_ERR_INITIALIZED;
    if (mode < AUDIOKIT_SPEAKERMODE_MONO || mode > AUDIOKIT_SPEAKERMODE_SRS5_1_MATRIX)
        return AUDIOKIT_ERR_INVALID_PARAM;
    self->speakerMode = mode;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT System::getSpeakerMode(AUDIOKIT_SPEAKERMODE* mode)
{
    if (mode == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    *mode = Of(this)->speakerMode;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT System::getDSPBufferSize(unsigned int* bufferlength, int* numbuffers)
{
    AUDIOKIT_FORCED("System::getDSPBufferSize");
    SystemImpl* self = Of(this);
    if (bufferlength != nullptr)
        *bufferlength = self->blockLength;
    if (numbuffers != nullptr)
        *numbuffers = self->blockCount;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT System::setDSPBufferSize(unsigned int bufferlength, int numbuffers)
{
    AUDIOKIT_FORCED("System::setDSPBufferSize");
    SystemImpl* self = Of(this);
    if (self->initialised)
        return AUDIOKIT_ERR_INITIALIZED;
    if (bufferlength < 16 || bufferlength > 16384 || numbuffers < 2 || numbuffers > 32)
        return AUDIOKIT_ERR_INVALID_PARAM;
    self->blockLength = bufferlength;
    self->blockCount = numbuffers;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT System::getSoftwareFormat(int* samplerate, AUDIOKIT_SOUND_FORMAT* format, int* numoutputchannels,
                                          int* maxinputchannels, AUDIOKIT_RESAMPLER* resamplemethod, int* bits)
{
    AUDIOKIT_FORCED("System::getSoftwareFormat");
    SystemImpl* self = Of(this);
    if (samplerate != nullptr)
        *samplerate = self->rate;
    if (format != nullptr)
        *format = AUDIOKIT_SOUND_FORMAT_PCMFLOAT;
    if (numoutputchannels != nullptr)
        *numoutputchannels = self->outputChannels;
    if (maxinputchannels != nullptr)
        *maxinputchannels = kMaxSoundChannels;
    if (resamplemethod != nullptr)
        *resamplemethod = AUDIOKIT_RESAMPLER_LINEAR;
    if (bits != nullptr)
        *bits = 32;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT System::setSoftwareFormat(int samplerate, AUDIOKIT_SOUND_FORMAT, int numoutputchannels, int,
                                          AUDIOKIT_RESAMPLER)
{
    AUDIOKIT_FORCED("System::setSoftwareFormat");
    SystemImpl* self = Of(this);
    if (self->initialised)
        return AUDIOKIT_ERR_INITIALIZED;
    if (samplerate < 8000 || samplerate > kMaxSoundRate || numoutputchannels < 0 ||
        numoutputchannels > kMaxSoundChannels)
        return AUDIOKIT_ERR_INVALID_PARAM;
    self->rate = samplerate;
    if (numoutputchannels > 0)
        self->outputChannels = numoutputchannels;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT System::setSoftwareChannels(int numsoftwarechannels)
{
    AUDIOKIT_FORCED("System::setSoftwareChannels");
    SystemImpl* self = Of(this);
    if (self->initialised)
        return AUDIOKIT_ERR_INITIALIZED;
    if (numsoftwarechannels < 0 || numsoftwarechannels > 4095)
        return AUDIOKIT_ERR_INVALID_PARAM;
    self->softwareChannels = numsoftwarechannels;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT SystemImpl::OpenDevice()
{
    SDL_AudioSpec want = {}, have = {};
    want.freq = rate;
    want.format = AUDIO_F32SYS;
    want.channels = Uint8(outputChannels);
    want.samples = Uint16(blockLength);
    want.callback = SDLCallback;
    want.userdata = this;
    const char* name = SDL_GetAudioDeviceName(driver, 0);
    device = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
    if (device == 0)
    {
        KitLog("AudioKit: the output device could not be opened (%s)", SDL_GetError());
        return AUDIOKIT_ERR_OUTPUT_INIT;
    }
    SDL_PauseAudioDevice(device, 0);
    return AUDIOKIT_OK;
}

void SystemImpl::CloseDevice()
{
    if (device != 0)
    {
        SDL_CloseAudioDevice(device);
        device = 0;
    }
}

AUDIOKIT_RESULT System::init(int maxchannels, AUDIOKIT_INITFLAGS, void*)
{
    AUDIOKIT_FORCED("System::init");
    SystemImpl* self = Of(this);
    if (self->initialised)
        return AUDIOKIT_ERR_INITIALIZED;
    if (maxchannels < 1 || maxchannels > 4095)
        return AUDIOKIT_ERR_INVALID_PARAM;
    if (self->outputChannels == 0 || self->speakerMode != AUDIOKIT_SPEAKERMODE_STEREO)
        self->outputChannels = ChannelsForSpeakerMode(self->speakerMode);
    self->channels =
        static_cast<ChannelImpl*>(KitAllocate(sizeof(ChannelImpl) * size_t(maxchannels), AUDIOKIT_MEMORY_NORMAL));
    if (self->channels == nullptr)
        return AUDIOKIT_ERR_MEMORY;
    for (int i = 0; i < maxchannels; ++i)
    {
        new (&self->channels[i]) ChannelImpl();
        self->channels[i].system = self;
    }
    self->channelCount = maxchannels;
    self->audible.reserve(size_t(maxchannels));
    self->soundcard = self->NewUnit(kDSPSoundcard, "Soundcard");
    GroupImpl* master = KitNew<GroupImpl>();
    master->system = self;
    snprintf(master->name, sizeof(master->name), "%s", "master");
    master->fader = master->head = self->NewUnit(kDSPGroupFader, "ChannelGroup");
    master->fader->group = master;
    self->groups.push_back(master);
    self->master = master;
    Connect(self->soundcard, master->fader, nullptr);
    self->dspClock.store(0);
    self->initialised = true;
    bool wantsDevice = self->output != AUDIOKIT_OUTPUTTYPE_NOSOUND && g_TestDriverCount < 0;
    if (wantsDevice)
    {
        AUDIOKIT_RESULT result = self->OpenDevice();
        if (result != AUDIOKIT_OK)
        {
            self->close();
            return result;
        }
    }
    // Without a device nothing is heard; a headless run that wants to know
    // what would have been names a file, and the updates mix in real time.
    const char* capture = self->device == 0 ? getenv("VANTU_AUDIO_CAPTURE") : nullptr;
    if (capture != nullptr && capture[0] != 0)
    {
        self->capture = fopen(capture, "a");
        if (self->capture == nullptr)
            KitLog("AudioKit: the capture file %s could not be opened", capture);
        self->captureLast = g_CaptureClock();
        self->captureOwed = 0.0;
        self->captureUpdates = 0;
        self->captureFrames = 0;
    }
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT System::close()
{
    AUDIOKIT_FORCED("System::close");
    SystemImpl* self = Of(this);
    if (!self->initialised)
        return AUDIOKIT_OK;
    self->CloseDevice();
    if (self->capture != nullptr)
    {
        fclose(self->capture);
        self->capture = nullptr;
    }
    for (int i = 0; i < self->channelCount; ++i)
        if (self->channels[i].active)
            self->EndChannel(&self->channels[i], true);
    while (!self->sounds.empty())
        self->ReleaseSound(self->sounds.back());
    while (self->groups.size() > 1)
        self->DestroyGroup(self->groups.back() != self->master ? self->groups.back() : self->groups.front());
    self->master->head = self->master->fader;
    while (!self->reverbs.empty())
        self->reverbs.back()->release();
    self->reverbUnit = nullptr;
    self->reverbSend.clear();
    self->reverbHeard.clear();
    // Callers' units still alive hear their release, so their state goes too.
    for (DSPImpl* unit : self->units)
        if (unit->description.release != nullptr)
        {
            AUDIOKIT_DSP_RELEASECALLBACK release = unit->description.release;
            unit->description.release = nullptr;
            release(&unit->state);
        }
    while (!self->units.empty())
        self->DestroyUnit(self->units.back());
    KitDelete(self->master);
    self->groups.clear();
    self->master = nullptr;
    self->soundcard = nullptr;
    for (int i = 0; i < self->channelCount; ++i)
        self->channels[i].~ChannelImpl();
    KitFree(self->channels, AUDIOKIT_MEMORY_NORMAL);
    self->channels = nullptr;
    self->channelCount = 0;
    self->audible = KitVector<ChannelImpl*>();
    self->initialised = false;
    self->output = AUDIOKIT_OUTPUTTYPE_AUTODETECT;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT System::update()
{
    AUDIOKIT_FORCED("System::update");
    SystemImpl* self = Of(this);
    if (!self->initialised)
        return AUDIOKIT_ERR_UNINITIALIZED;
    for (SoundImpl* sound : self->sounds)
    {
        KitVector<SoundImpl*> work;
        work.push_back(sound);
        for (SoundImpl* sub : sound->subSounds)
            work.push_back(sub);
        for (SoundImpl* s : work)
            if (s->readyAtNextUpdate)
            {
                s->readyAtNextUpdate = false;
                s->openState = s->failure == AUDIOKIT_OK ? AUDIOKIT_OPENSTATE_READY : AUDIOKIT_OPENSTATE_ERROR;
            }
    }
    if (self->capture != nullptr)
        self->CaptureUpdate();
    // Voices that ran out are reported here, on the caller's thread.
    for (int i = 0; i < self->channelCount; ++i)
    {
        ChannelImpl* channel = &self->channels[i];
        bool ended;
        {
            ScopedKitLock lock(self);
            ended = channel->active && channel->ended;
        }
        if (ended)
            self->EndChannel(channel, true);
    }
    int drivers = 0;
    getNumDrivers(&drivers);
    if (self->reportedDrivers >= 0 && drivers != self->reportedDrivers && self->systemCallback != nullptr)
    {
        self->reportedDrivers = drivers;
        self->systemCallback(self, AUDIOKIT_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED, nullptr, nullptr);
    }
    self->reportedDrivers = drivers;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT System::setStreamBufferSize(unsigned int filebuffersize, AUDIOKIT_TIMEUNIT unit)
{
    AUDIOKIT_FORCED("System::setStreamBufferSize");
    if (filebuffersize == 0 || (unit != AUDIOKIT_TIMEUNIT_RAWBYTES && unit != AUDIOKIT_TIMEUNIT_MS &&
                                unit != AUDIOKIT_TIMEUNIT_PCM && unit != AUDIOKIT_TIMEUNIT_PCMBYTES))
        return AUDIOKIT_ERR_INVALID_PARAM;
    Of(this)->streamBufferSize = filebuffersize;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT System::setCallback(AUDIOKIT_SYSTEM_CALLBACK callback)
{
    AUDIOKIT_FORCED("System::setCallback");
    Of(this)->systemCallback = callback;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT System::set3DRolloffCallback(AUDIOKIT_3D_ROLLOFFCALLBACK callback)
{
    AUDIOKIT_FORCED("System::set3DRolloffCallback");
    Of(this)->rolloffCallback = callback;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT System::set3DSettings(float dopplerscale, float distancefactor, float rolloffscale)
{
    AUDIOKIT_FORCED("System::set3DSettings");
    SystemImpl* self = Of(this);
    self->dopplerScale = dopplerscale;
    self->distanceFactor = distancefactor;
    self->rolloffScale = rolloffscale;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT System::get3DSettings(float* dopplerscale, float* distancefactor, float* rolloffscale)
{
    SystemImpl* self = Of(this);
    if (dopplerscale != nullptr)
        *dopplerscale = self->dopplerScale;
    if (distancefactor != nullptr)
        *distancefactor = self->distanceFactor;
    if (rolloffscale != nullptr)
        *rolloffscale = self->rolloffScale;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT System::set3DListenerAttributes(int listener, const AUDIOKIT_VECTOR* pos, const AUDIOKIT_VECTOR* vel,
                                                const AUDIOKIT_VECTOR* forward, const AUDIOKIT_VECTOR* up)
{
    AUDIOKIT_FORCED("System::set3DListenerAttributes");
    if (listener != 0)
        return AUDIOKIT_ERR_INVALID_PARAM;
    const AUDIOKIT_VECTOR* values[4] = {pos, vel, forward, up};
    for (int i = 0; i < 4; ++i)
        if (values[i] != nullptr)
            Of(this)->listener[i] = *values[i];
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT System::get3DListenerAttributes(int listener, AUDIOKIT_VECTOR* pos, AUDIOKIT_VECTOR* vel,
                                                AUDIOKIT_VECTOR* forward, AUDIOKIT_VECTOR* up)
{
    if (listener != 0)
        return AUDIOKIT_ERR_INVALID_PARAM;
    AUDIOKIT_VECTOR* values[4] = {pos, vel, forward, up};
    for (int i = 0; i < 4; ++i)
        if (values[i] != nullptr)
            *values[i] = Of(this)->listener[i];
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT System::getMasterChannelGroup(ChannelGroup** group)
{
    AUDIOKIT_FORCED("System::getMasterChannelGroup");
    SystemImpl* self = Of(this);
    if (group == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    if (!self->initialised)
        return AUDIOKIT_ERR_UNINITIALIZED;
    *group = self->master;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT System::createChannelGroup(const char* name, ChannelGroup** group)
{
    AUDIOKIT_FORCED("System::createChannelGroup");
    SystemImpl* self = Of(this);
    if (group == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    if (!self->initialised)
        return AUDIOKIT_ERR_UNINITIALIZED;
    GroupImpl* created = KitNew<GroupImpl>();
    created->system = self;
    snprintf(created->name, sizeof(created->name), "%s", name != nullptr ? name : "");
    created->fader = created->head = self->NewUnit(kDSPGroupFader, "ChannelGroup");
    created->fader->group = created;
    ScopedKitLock lock(self);
    self->groups.push_back(created);
    // A new group plays into the master until it is added elsewhere.
    created->parent = self->master;
    self->master->children.push_back(created);
    Connect(self->master->fader, created->head, nullptr);
    *group = created;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT System::getDSPClock(unsigned int* hi, unsigned int* lo)
{
    AUDIOKIT_FORCED("System::getDSPClock");
    uint64_t clock = Of(this)->dspClock.load(std::memory_order_relaxed);
    if (hi != nullptr)
        *hi = unsigned(clock >> 32);
    if (lo != nullptr)
        *lo = unsigned(clock);
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT SystemImpl::LoadFile(const char* name, AUDIOKIT_CREATESOUNDEXINFO* exinfo, FileBytes& bytes)
{
    unsigned int offset = exinfo != nullptr ? exinfo->fileoffset : 0;
    unsigned int wanted = exinfo != nullptr ? exinfo->length : 0;
    if (fileOpen == nullptr)
    {
        FILE* file = fopen(name, "rb");
        if (file == nullptr)
            return AUDIOKIT_ERR_FILE_NOTFOUND;
        fseek(file, 0, SEEK_END);
        long size = ftell(file);
        if (size < 0 || unsigned(size) < offset)
        {
            fclose(file);
            return AUDIOKIT_ERR_FILE_BAD;
        }
        size_t n = wanted != 0 ? std::min<size_t>(wanted, size_t(size) - offset) : size_t(size) - offset;
        bytes.resize(n);
        fseek(file, long(offset), SEEK_SET);
        size_t got = fread(bytes.data(), 1, n, file);
        fclose(file);
        bytes.resize(got);
        return AUDIOKIT_OK;
    }
    // A record's own file callbacks (a download the caller streams from)
    // stand before the system's.
    const bool own =
        exinfo != nullptr && exinfo->useropen != nullptr && exinfo->userread != nullptr && exinfo->userclose != nullptr;
    AUDIOKIT_FILE_OPENCALLBACK open = own ? exinfo->useropen : fileOpen;
    AUDIOKIT_FILE_CLOSECALLBACK close = own ? exinfo->userclose : fileClose;
    AUDIOKIT_FILE_READCALLBACK read = own ? exinfo->userread : fileRead;
    AUDIOKIT_FILE_SEEKCALLBACK seek = own ? exinfo->userseek : fileSeek;
    unsigned int fileSize = 0;
    void* handle = nullptr;
    void* userdata = nullptr;
    AUDIOKIT_RESULT result = open(name, 0, &fileSize, &handle, &userdata);
    if (result != AUDIOKIT_OK)
        return result;
    if (offset > fileSize)
    {
        close(handle, userdata);
        return AUDIOKIT_ERR_FILE_BAD;
    }
    size_t n = wanted != 0 ? std::min<size_t>(wanted, fileSize - offset) : fileSize - offset;
    if (offset != 0)
        result = seek != nullptr ? seek(handle, offset, userdata) : AUDIOKIT_ERR_FILE_COULDNOTSEEK;
    if (result == AUDIOKIT_OK)
    {
        // An estimated size may claim more than the kit will hold, and a
        // download of unknown length claims far more than has arrived: the
        // buffer grows by what each read returns, never by the claim. A
        // short read ends the file, as one whole read would.
        if (n > kMaxFileBytes)
            n = kMaxFileBytes;
        bytes.clear();
        size_t filled = 0;
        while (filled < n && result == AUDIOKIT_OK)
        {
            const size_t chunk = std::min<size_t>(kFileReadChunk, n - filled);
            bytes.resize(filled + chunk);
            unsigned int got = 0;
            result = read(handle, bytes.data() + filled, unsigned(chunk), &got, userdata);
            filled += std::min<size_t>(got, chunk);
            if (got < chunk)
                break;
        }
        bytes.resize(filled);
        if (result == AUDIOKIT_ERR_FILE_EOF)
            result = AUDIOKIT_OK;
    }
    close(handle, userdata);
    return result;
}

namespace
{
// The data types the kit recognises but does not decode: one log line each.
const char* RefusedTypeName(const uint8_t* data, size_t size)
{
    if (size >= 12 && memcmp(data, "RIFF", 4) == 0 && memcmp(data + 8, "WAVE", 4) == 0)
        return "WAV";
    if ((size >= 3 && memcmp(data, "ID3", 3) == 0) || (size >= 2 && data[0] == 0xFF && (data[1] & 0xE0) == 0xE0))
        return "MPEG";
    if ((size >= 17 && memcmp(data, "Extended Module: ", 17) == 0) || (size >= 4 && memcmp(data, "IMPM", 4) == 0) ||
        (size >= 48 && memcmp(data + 44, "SCRM", 4) == 0) || (size >= 1084 && memcmp(data + 1080, "M.K.", 4) == 0))
        return "tracker";
    return nullptr;
}

AUDIOKIT_RESULT DecodeBytes(const uint8_t* data, size_t size, AUDIOKIT_SOUND_TYPE suggested, const char* label,
                            DecodedSound& decoded, KitVector<SoundBankEntryView>& bank)
{
    bool isBank = LooksLikeSoundBank(data, size);
    if (suggested == AUDIOKIT_SOUND_TYPE_SOUNDBANK && !isBank)
        return AUDIOKIT_ERR_FORMAT;
    if (isBank)
        return ParseSoundBank(data, size, bank);
    if (size >= 4 && memcmp(data, "OggS", 4) == 0)
        return DecodeOggVorbis(data, size, decoded);
    const char* refused = RefusedTypeName(data, size);
    if (refused != nullptr)
        KitLog("AudioKit: %s data is not supported (%s)", refused, label);
    else
        KitLog("AudioKit: the data is of no known sound type (%s)", label);
    return AUDIOKIT_ERR_FORMAT;
}
}  // namespace

AUDIOKIT_RESULT System::createSound(const char* name, AUDIOKIT_MODE mode, AUDIOKIT_CREATESOUNDEXINFO* exinfo,
                                    Sound** sound)
{
    AUDIOKIT_FORCED("System::createSound");
    SystemImpl* self = Of(this);
    if (sound == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    *sound = nullptr;
    if (!self->initialised)
        return AUDIOKIT_ERR_UNINITIALIZED;
    if (exinfo != nullptr && exinfo->cbsize != 0 && exinfo->cbsize < 136)
        return AUDIOKIT_ERR_INVALID_PARAM;
    SoundImpl* created = KitNew<SoundImpl>();
    if (created == nullptr)
        return AUDIOKIT_ERR_MEMORY;
    created->system = self;
    created->mode = mode;
    if (exinfo != nullptr)
        created->userdata = exinfo->userdata;
    AUDIOKIT_RESULT result = AUDIOKIT_OK;
    KitVector<SoundBankEntryView> bank;
    FileBytes bytes;
    try
    {
        if ((mode & AUDIOKIT_OPENUSER) != 0)
        {
            if (exinfo == nullptr)
                result = AUDIOKIT_ERR_INVALID_PARAM;
            else if ((mode & AUDIOKIT_CREATESTREAM) != 0 && exinfo->pcmreadcallback != nullptr &&
                     exinfo->length == 0xFFFFFFFFu)
            {
                // An endless user stream: nothing is read until it plays.
                result = DecodeRawPCM(nullptr, 0, exinfo->format, exinfo->numchannels, exinfo->defaultfrequency,
                                      created->decoded);
                created->format = exinfo->format;
                created->userStream = true;
                created->streamRead = exinfo->pcmreadcallback;
                created->streamBlockBytes = exinfo->decodebuffersize != 0 ? exinfo->decodebuffersize : 4096u;
            }
            else
            {
                int bytesPerSample = exinfo->format == AUDIOKIT_SOUND_FORMAT_PCM16  ? 2
                                     : exinfo->format == AUDIOKIT_SOUND_FORMAT_PCM8 ? 1
                                                                                    : 4;
                if (uint64_t(exinfo->length) / unsigned(bytesPerSample) > kMaxDecodedSamples)
                    result = AUDIOKIT_ERR_MEMORY;
                else
                {
                    bytes.assign(exinfo->length, 0);
                    if (exinfo->pcmreadcallback != nullptr && !bytes.empty())
                        result = exinfo->pcmreadcallback(created, bytes.data(), unsigned(bytes.size()));
                    if (result == AUDIOKIT_OK)
                        result = DecodeRawPCM(bytes.data(), bytes.size(), exinfo->format, exinfo->numchannels,
                                              exinfo->defaultfrequency, created->decoded);
                    created->format = exinfo->format;
                }
            }
        }
        else if ((mode & AUDIOKIT_OPENRAW) != 0 || (mode & AUDIOKIT_OPENMEMORY) != 0)
        {
            const uint8_t* data = reinterpret_cast<const uint8_t*>(name);
            size_t size = exinfo != nullptr ? exinfo->length : 0;
            if ((mode & AUDIOKIT_OPENMEMORY) == 0)
            {
                result = self->LoadFile(name, exinfo, bytes);
                data = bytes.data();
                size = bytes.size();
            }
            if (result == AUDIOKIT_OK && data == nullptr)
                result = AUDIOKIT_ERR_INVALID_PARAM;
            if (result == AUDIOKIT_OK && (mode & AUDIOKIT_OPENRAW) != 0)
                result = exinfo == nullptr ? AUDIOKIT_ERR_INVALID_PARAM
                                           : DecodeRawPCM(data, size, exinfo->format, exinfo->numchannels,
                                                          exinfo->defaultfrequency, created->decoded);
            else if (result == AUDIOKIT_OK)
                result = DecodeBytes(data, size, exinfo != nullptr ? exinfo->suggestedsoundtype : 0, "memory",
                                     created->decoded, bank);
        }
        else
        {
            result = name != nullptr ? self->LoadFile(name, exinfo, bytes) : AUDIOKIT_ERR_INVALID_PARAM;
            // A sound read through its own file callbacks names no file: its
            // name argument is the callbacks' object, never text to print.
            const bool ownFile = exinfo != nullptr && exinfo->useropen != nullptr;
            const char* label = exinfo != nullptr && exinfo->displayname != nullptr ? exinfo->displayname
                                : ownFile                                           ? "user file"
                                                                                    : name;
            if (result == AUDIOKIT_OK)
                result = DecodeBytes(bytes.data(), bytes.size(), exinfo != nullptr ? exinfo->suggestedsoundtype : 0,
                                     label, created->decoded, bank);
        }
        for (const SoundBankEntryView& entry : bank)
        {
            if (result != AUDIOKIT_OK)
                break;
            SoundImpl* sub = KitNew<SoundImpl>();
            sub->system = self;
            sub->parent = created;
            sub->mode = mode;
            created->subSounds.push_back(sub);
            result = entry.type == AUDIOKIT_SOUND_TYPE_OGGVORBIS
                         ? DecodeOggVorbis(entry.data, entry.size, sub->decoded)
                         : DecodeRawPCM(entry.data, entry.size, entry.format, entry.channels, entry.rate, sub->decoded);
            if ((mode & AUDIOKIT_NONBLOCKING) != 0)
                sub->openState = AUDIOKIT_OPENSTATE_LOADING;
        }
        if (!bank.empty())
            created->decoded.type = AUDIOKIT_SOUND_TYPE_SOUNDBANK;
    }
    catch (const std::bad_alloc&)
    {
        result = AUDIOKIT_ERR_MEMORY;
    }
    bytes = FileBytes();
    self->sounds.push_back(created);
    if ((mode & AUDIOKIT_NONBLOCKING) != 0 && (mode & AUDIOKIT_OPENUSER) == 0)
    {
        // The load settles at the next update; its failure shows there as
        // the error open state.
        created->openState = AUDIOKIT_OPENSTATE_LOADING;
        created->readyAtNextUpdate = true;
        created->failure = result;
        *sound = created;
        return AUDIOKIT_OK;
    }
    if (result != AUDIOKIT_OK)
    {
        self->ReleaseSound(created);
        return result;
    }
    *sound = created;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT System::createStream(const char* name, AUDIOKIT_MODE mode, AUDIOKIT_CREATESOUNDEXINFO* exinfo,
                                     Sound** sound)
{
    return createSound(name, mode | AUDIOKIT_CREATESTREAM, exinfo, sound);
}

AUDIOKIT_RESULT System::createDSP(const AUDIOKIT_DSP_DESCRIPTION* description, DSP** dsp)
{
    AUDIOKIT_FORCED("System::createDSP");
    SystemImpl* self = Of(this);
    if (description == nullptr || dsp == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    if (!self->initialised)
        return AUDIOKIT_ERR_UNINITIALIZED;
    char name[32];
    memcpy(name, description->name, sizeof(name));
    name[31] = 0;
    DSPImpl* unit;
    {
        ScopedKitLock lock(self);
        unit = self->NewUnit(kDSPCustom, name);
        unit->description = *description;
        unit->read = description->read;
        unit->userdata = description->userdata;
        unit->state.plugindata = description->userdata;
    }
    if (description->create != nullptr)
    {
        const AUDIOKIT_RESULT created = description->create(&unit->state);
        if (created != AUDIOKIT_OK)
        {
            ScopedKitLock lock(self);
            self->DestroyUnit(unit);
            return created;
        }
    }
    *dsp = unit;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT System::createDSPByType(AUDIOKIT_DSP_TYPE type, DSP** dsp)
{
    AUDIOKIT_FORCED("System::createDSPByType");
    SystemImpl* self = Of(this);
    if (dsp == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    *dsp = nullptr;
    const char* name = EffectTypeName(type);
    if (name == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    if (!self->initialised)
        return AUDIOKIT_ERR_UNINITIALIZED;
    EffectState* effect = KitNew<EffectState>();
    if (effect == nullptr)
        return AUDIOKIT_ERR_MEMORY;
    InitEffect(*effect, type);
    ScopedKitLock lock(self);
    DSPImpl* unit = self->NewUnit(kDSPCustom, name);
    unit->effect = effect;
    *dsp = unit;
    return AUDIOKIT_OK;
}

ChannelImpl* SystemImpl::TakeVoice(int channelid)
{
    ChannelImpl* slot = nullptr;
    if (channelid >= 0 && channelid < channelCount)
    {
        slot = &channels[channelid];
        if (slot->active)
            EndChannel(slot, true);
    }
    else
        for (int i = 0; i < channelCount && slot == nullptr; ++i)
            if (!channels[i].active)
                slot = &channels[i];
    if (slot != nullptr)
    {
        ScopedKitLock lock(this);
        *slot = ChannelImpl();
        slot->system = this;
        slot->group = master;
    }
    return slot;
}

void SystemImpl::StartVoice(ChannelImpl* slot)
{
    slot->order = ++playOrder;
    slot->active = true;
    activeLimit = std::max(activeLimit, int(slot - channels) + 1);
}

AUDIOKIT_RESULT System::playSound(int channelid, Sound* sound, bool paused, Channel** channel)
{
    AUDIOKIT_FORCED("System::playSound");
    SystemImpl* self = Of(this);
    SoundImpl* played = Of(sound);
    if (channel != nullptr)
        *channel = nullptr;
    if (played == nullptr || channel == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    if (!self->initialised)
        return AUDIOKIT_ERR_UNINITIALIZED;
    if (played->openState != AUDIOKIT_OPENSTATE_READY)
        return AUDIOKIT_ERR_NOTREADY;
    if (!played->subSounds.empty() && played->Frames() == 0)
        return AUDIOKIT_ERR_INVALID_PARAM;
    // A stream has one read position: playing it again takes its voice.
    if ((played->mode & AUDIOKIT_CREATESTREAM) != 0)
        for (int i = 0; i < self->channelCount; ++i)
            if (self->channels[i].active && self->channels[i].sound == played)
                self->EndChannel(&self->channels[i], true);
    ChannelImpl* slot = self->TakeVoice(channelid);
    if (slot == nullptr)
        return AUDIOKIT_ERR_CHANNEL_ALLOC;
    ScopedKitLock lock(self);
    slot->sound = played;
    slot->frequency = float(played->decoded.rate);
    slot->paused = paused;
    slot->mode = played->mode;
    self->StartVoice(slot);
    *channel = slot;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT System::playDSP(int channelid, DSP* dsp, bool paused, Channel** channel)
{
    AUDIOKIT_FORCED("System::playDSP");
    SystemImpl* self = Of(this);
    if (channel != nullptr)
        *channel = nullptr;
    if (dsp == nullptr || channel == nullptr || Of(dsp)->kind != kDSPCustom)
        return AUDIOKIT_ERR_INVALID_PARAM;
    if (!self->initialised)
        return AUDIOKIT_ERR_UNINITIALIZED;
    ChannelImpl* slot = self->TakeVoice(channelid);
    if (slot == nullptr)
        return AUDIOKIT_ERR_CHANNEL_ALLOC;
    ScopedKitLock lock(self);
    slot->dspSource = Of(dsp);
    slot->frequency = float(self->rate);
    slot->paused = paused;
    self->StartVoice(slot);
    *channel = slot;
    return AUDIOKIT_OK;
}

ReverbImpl* Of(Reverb* r)
{
    return static_cast<ReverbImpl*>(r);
}

AUDIOKIT_RESULT System::createReverb(Reverb** reverb)
{
    AUDIOKIT_FORCED("System::createReverb");
    SystemImpl* self = Of(this);
    if (reverb == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    *reverb = nullptr;
    if (!self->initialised)
        return AUDIOKIT_ERR_UNINITIALIZED;
    ReverbImpl* created = KitNew<ReverbImpl>();
    if (created == nullptr)
        return AUDIOKIT_ERR_MEMORY;
    created->system = self;
    ScopedKitLock lock(self);
    if (self->reverbUnit == nullptr)
    {
        EffectState* effect = KitNew<EffectState>();
        if (effect == nullptr)
        {
            KitDelete(created);
            return AUDIOKIT_ERR_MEMORY;
        }
        InitEffect(*effect, AUDIOKIT_DSP_TYPE_SFXREVERB);
        // The unit carries the wet signal only.
        SetEffectParameter(*effect, 0, -10000.0f);
        self->reverbUnit = self->NewUnit(kDSPCustom, "SFX Reverb");
        self->reverbUnit->effect = effect;
        Connect(self->soundcard, self->reverbUnit, nullptr);
    }
    self->reverbs.push_back(created);
    *reverb = created;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT System::getReverbLevel(float* level)
{
    if (level == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    SystemImpl* self = Of(this);
    ScopedKitLock lock(self);
    self->UpdateReverbUnit();
    *level = self->reverbLevel;
    return AUDIOKIT_OK;
}

void SystemImpl::UpdateReverbUnit()
{
    // Each active reverb weighs 1 inside its minimum distance, falling
    // linearly to 0 at its maximum; the unit takes the weighted mean of
    // their properties and plays at the summed weight (at most 1).
    double total = 0.0;
    double room = 0, roomHF = 0, roomLF = 0, decay = 0, decayHF = 0, reflections = 0, reflectionsDelay = 0, reverb = 0,
           reverbDelay = 0, diffusion = 0, density = 0, hfReference = 0, lfReference = 0;
    for (ReverbImpl* r : reverbs)
    {
        if (!r->active)
            continue;
        const float dx = r->position.x - listener[0].x, dy = r->position.y - listener[0].y,
                    dz = r->position.z - listener[0].z;
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        double w;
        if (d <= r->minDistance)
            w = 1.0;
        else if (d >= r->maxDistance)
            w = 0.0;
        else
            w = double(r->maxDistance - d) / double(r->maxDistance - r->minDistance);
        if (w <= 0.0)
            continue;
        const AUDIOKIT_REVERB_PROPERTIES& p = r->properties;
        total += w;
        room += w * p.Room;
        roomHF += w * p.RoomHF;
        roomLF += w * p.RoomLF;
        decay += w * p.DecayTime;
        decayHF += w * p.DecayHFRatio;
        reflections += w * p.Reflections;
        reflectionsDelay += w * p.ReflectionsDelay;
        reverb += w * p.Reverb;
        reverbDelay += w * p.ReverbDelay;
        diffusion += w * p.Diffusion;
        density += w * p.Density;
        hfReference += w * p.HFReference;
        lfReference += w * p.LFReference;
    }
    reverbLevel = float(std::min(total, 1.0));
    if (reverbUnit == nullptr || reverbUnit->effect == nullptr)
        return;
    EffectState& e = *reverbUnit->effect;
    e.zoneLevel = reverbLevel;
    if (total <= 0.0)
        return;
    // Values outside a parameter's range are refused and keep the last one.
    const double values[] = {room,        roomHF,    decay,   decayHF,     reflections, reflectionsDelay, reverb,
                             reverbDelay, diffusion, density, hfReference, roomLF,      lfReference};
    const int indices[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    for (size_t i = 0; i < sizeof(indices) / sizeof(indices[0]); ++i)
        SetEffectParameter(e, indices[i], float(values[i] / total));
}

AUDIOKIT_RESULT Reverb::release()
{
    ReverbImpl* self = Of(this);
    SystemImpl* system = self->system;
    {
        ScopedKitLock lock(system);
        system->reverbs.erase(std::find(system->reverbs.begin(), system->reverbs.end(), self));
    }
    KitDelete(self);
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Reverb::set3DAttributes(const AUDIOKIT_VECTOR* position, float mindistance, float maxdistance)
{
    ReverbImpl* self = Of(this);
    if (!(mindistance >= 0.0f) || !(maxdistance >= mindistance))
        return AUDIOKIT_ERR_INVALID_PARAM;
    ScopedKitLock lock(self->system);
    if (position != nullptr)
        self->position = *position;
    self->minDistance = mindistance;
    self->maxDistance = maxdistance;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Reverb::get3DAttributes(AUDIOKIT_VECTOR* position, float* mindistance, float* maxdistance)
{
    ReverbImpl* self = Of(this);
    if (position != nullptr)
        *position = self->position;
    if (mindistance != nullptr)
        *mindistance = self->minDistance;
    if (maxdistance != nullptr)
        *maxdistance = self->maxDistance;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Reverb::setProperties(const AUDIOKIT_REVERB_PROPERTIES* properties)
{
    if (properties == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    ReverbImpl* self = Of(this);
    ScopedKitLock lock(self->system);
    self->properties = *properties;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Reverb::getProperties(AUDIOKIT_REVERB_PROPERTIES* properties)
{
    if (properties == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    *properties = Of(this)->properties;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Reverb::setActive(bool active)
{
    ReverbImpl* self = Of(this);
    ScopedKitLock lock(self->system);
    self->active = active;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT Reverb::getActive(bool* active)
{
    if (active == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    *active = Of(this)->active;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT System::getChannelsPlaying(int* channels)
{
    SystemImpl* self = Of(this);
    if (channels == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    *channels = 0;
    for (int i = 0; i < self->channelCount; ++i)
        if (self->channels[i].active && !self->channels[i].ended)
            ++*channels;
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT System::renderFrames(unsigned int frames, float* out)
{
    SystemImpl* self = Of(this);
    if (!self->initialised)
        return AUDIOKIT_ERR_UNINITIALIZED;
    if (!self->Rendering())
        return AUDIOKIT_ERR_UNSUPPORTED;
    self->Mix(out, frames);
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT System::getOutputChannels(int* channels)
{
    if (channels == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    *channels = Of(this)->outputChannels;
    return AUDIOKIT_OK;
}

// ---- The mixer ---------------------------------------------------------------

void SystemImpl::Mix(float* out, unsigned int frames)
{
    unsigned int done = 0;
    while (done < frames)
    {
        unsigned int n = std::min(blockLength, frames - done);
        MixBlock(out != nullptr ? out + size_t(done) * size_t(outputChannels) : nullptr, n);
        done += n;
    }
}

float SystemImpl::EffectiveGroupGain(GroupImpl* group) const
{
    return group->mute ? 0.0f : group->volume;
}

float SystemImpl::TreeProduct(GroupImpl* group, float GroupImpl::*factor) const
{
    float product = 1.0f;
    for (GroupImpl* g = group; g != nullptr; g = g->parent)
        product *= g->*factor;
    return product;
}

bool SystemImpl::GroupPaused(GroupImpl* group) const
{
    for (GroupImpl* g = group; g != nullptr; g = g->parent)
        if (g->paused)
            return true;
    return false;
}

void SystemImpl::MixUserStream(ChannelImpl* channel, float* out, unsigned int first, unsigned int last, float left,
                               float right)
{
    SoundImpl* sound = channel->sound;
    const size_t inChannels = size_t(sound->decoded.channels);
    const double step =
        double(TreeProduct(channel->group, &GroupImpl::pitch)) * double(channel->frequency) / double(rate);
    const int bytesPerSample = sound->format == AUDIOKIT_SOUND_FORMAT_PCM16  ? 2
                               : sound->format == AUDIOKIT_SOUND_FORMAT_PCM8 ? 1
                                                                             : 4;
    FileBytes block;
    double position = channel->position;
    for (unsigned int i = first; i < last; ++i)
    {
        // Frames index and index + 1 must be there; a reader with nothing
        // queued leaves the rest of the block silent and the voice waiting.
        const size_t index = size_t(position);
        while (sound->Frames() < index + 2)
        {
            block.assign(sound->streamBlockBytes - sound->streamBlockBytes % unsigned(bytesPerSample * int(inChannels)),
                         0);
            if (block.empty() || sound->streamRead(sound, block.data(), unsigned(block.size())) != AUDIOKIT_OK)
                break;
            DecodedSound more;
            if (DecodeRawPCM(block.data(), block.size(), sound->format, int(inChannels), sound->decoded.rate, more) !=
                AUDIOKIT_OK)
                break;
            sound->decoded.samples.insert(sound->decoded.samples.end(), more.samples.begin(), more.samples.end());
        }
        if (sound->Frames() <= index)
            break;
        const float* samples = sound->decoded.samples.data();
        const size_t next = index + 1 < sound->Frames() ? index + 1 : index;
        const float frac = float(position - double(index));
        const float* a = samples + index * inChannels;
        const float* b = samples + next * inChannels;
        const float l = a[0] + (b[0] - a[0]) * frac;
        const float r = inChannels > 1 ? a[1] + (b[1] - a[1]) * frac : l;
        if (out != nullptr)
        {
            float* o = out + size_t(i) * size_t(outputChannels);
            if (outputChannels == 1)
                o[0] += 0.5f * (l * left + r * right);
            else
            {
                o[0] += l * left;
                o[1] += r * right;
            }
        }
        position += step;
    }
    // The frames played are dropped; the position stays within what is kept.
    const size_t consumed = std::min(size_t(position), sound->Frames());
    sound->decoded.samples.erase(sound->decoded.samples.begin(),
                                 sound->decoded.samples.begin() + std::ptrdiff_t(consumed * inChannels));
    channel->position = position - double(consumed);
}

namespace
{
constexpr float kSpeedOfSound = 340.0f;

float Dot(const AUDIOKIT_VECTOR& a, const AUDIOKIT_VECTOR& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
}  // namespace

void SystemImpl::Apply3D(ChannelImpl* channel, float& gain, float& left, float& right, double& pitch)
{
    const AUDIOKIT_VECTOR& ear = listener[0];
    const AUDIOKIT_VECTOR offset = {channel->position3D.x - ear.x, channel->position3D.y - ear.y,
                                    channel->position3D.z - ear.z};
    const float distance = std::sqrt(Dot(offset, offset));
    // Attenuation: the caller's rolloff law when it gave one, else the
    // inverse distance law clamped to the minimum and maximum distances.
    float attenuation;
    if (rolloffCallback != nullptr)
        attenuation = rolloffCallback(channel, distance);
    else
    {
        const float d =
            std::clamp(distance, channel->minDistance, std::max(channel->minDistance, channel->maxDistance));
        attenuation = d > 0.0f ? std::min(1.0f, channel->minDistance / d) : 1.0f;
    }
    gain *= std::clamp(attenuation, 0.0f, 1.0f);
    if (distance <= 1e-6f)
        return;
    const AUDIOKIT_VECTOR direction = {offset.x / distance, offset.y / distance, offset.z / distance};

    // Cone: full volume inside half the inside angle, the outside volume past
    // half the outside angle, linear between; no orientation means no cone.
    const float coneLength = std::sqrt(Dot(channel->cone, channel->cone));
    if (coneLength > 1e-6f && channel->coneInside < 360.0f)
    {
        const AUDIOKIT_VECTOR toEar = {-direction.x, -direction.y, -direction.z};
        const float cosine = std::clamp(Dot(channel->cone, toEar) / coneLength, -1.0f, 1.0f);
        const float angle = 2.0f * std::acos(cosine) * (180.0f / float(M_PI));
        const float inside = channel->coneInside, outside = std::max(channel->coneOutside, inside);
        float cone = 1.0f;
        if (angle >= outside)
            cone = channel->coneVolume;
        else if (angle > inside && outside > inside)
            cone = 1.0f + (channel->coneVolume - 1.0f) * (angle - inside) / (outside - inside);
        gain *= cone;
    }

    // Equal-power pan of the direction's share along the listener's right
    // (up x forward), narrowed by the spread (cos of half the spread: 0
    // degrees keeps it, 180 centres it, 360 mirrors it), blended with the
    // centre by the pan level.
    const AUDIOKIT_VECTOR& forward = listener[2];
    const AUDIOKIT_VECTOR& up = listener[3];
    const AUDIOKIT_VECTOR rightAxis = {up.y * forward.z - up.z * forward.y, up.z * forward.x - up.x * forward.z,
                                       up.x * forward.y - up.y * forward.x};
    const float side = std::clamp(Dot(direction, rightAxis), -1.0f, 1.0f);
    const float pan = side * std::cos(channel->spread * 0.5f * float(M_PI) / 180.0f);
    if (pan != 0.0f)
    {
        const float theta = (pan + 1.0f) * float(M_PI) * 0.25f;
        const float level = std::clamp(channel->panLevel3D, 0.0f, 1.0f);
        left *= (1.0f - level) + level * float(M_SQRT2) * std::cos(theta);
        right *= (1.0f - level) + level * float(M_SQRT2) * std::sin(theta);
    }

    // Doppler: speeds along the line from the listener to the voice, scaled
    // by the system's doppler scale and the voice's doppler level.
    const float k = dopplerScale * channel->doppler;
    if (k > 0.0f)
    {
        const float towardVoice = k * Dot(listener[1], direction);
        const float awayFromEar = k * Dot(channel->velocity3D, direction);
        const float numerator = std::max(kSpeedOfSound + towardVoice, 0.0f);
        const float denominator = std::max(kSpeedOfSound + awayFromEar, 1.0f);
        pitch *= double(numerator) / double(denominator);
    }
}

void SystemImpl::MixVoice(ChannelImpl* channel, float* out, unsigned int frames, uint64_t blockStart, float gain)
{
    if (channel->dspSource != nullptr)
    {
        MixUnitVoice(channel, out, frames, blockStart, gain);
        return;
    }
    SoundImpl* sound = channel->sound;
    const int inChannels = sound->decoded.channels;
    const size_t length = sound->Frames();
    if (!sound->userStream && (length == 0 || inChannels == 0))
    {
        channel->ended = true;
        return;
    }
    unsigned int first = 0;
    uint64_t start = channel->delay[AUDIOKIT_DELAYTYPE_DSPCLOCK_START];
    if (start > blockStart)
    {
        if (start >= blockStart + frames)
            return;
        first = unsigned(start - blockStart);
    }
    unsigned int last = frames;
    uint64_t end = channel->delay[AUDIOKIT_DELAYTYPE_DSPCLOCK_END];
    if (end != 0 && end < blockStart + frames)
        last = end > blockStart ? unsigned(end - blockStart) : 0;
    uint64_t pauseAt = channel->delay[AUDIOKIT_DELAYTYPE_DSPCLOCK_PAUSE];
    bool pauseInBlock = pauseAt != 0 && pauseAt < blockStart + frames;
    if (pauseInBlock)
        last = std::min(last, pauseAt > blockStart ? unsigned(pauseAt - blockStart) : 0u);
    float side3DLeft = 1.0f, side3DRight = 1.0f;
    double pitch3D = 1.0;
    if ((channel->mode & AUDIOKIT_3D) != 0)
        Apply3D(channel, gain, side3DLeft, side3DRight, pitch3D);
    if (sound->userStream)
    {
        float left = gain * side3DLeft * std::min(1.0f, 1.0f - channel->pan);
        float right = gain * side3DRight * std::min(1.0f, 1.0f + channel->pan);
        if (channel->mute || out == nullptr)
            left = right = 0.0f;
        MixUserStream(channel, out, first, last, left, right);
        return;
    }
    const bool loop = (channel->mode & AUDIOKIT_LOOP_NORMAL) != 0;
    const double step =
        pitch3D * double(TreeProduct(channel->group, &GroupImpl::pitch)) * double(channel->frequency) / double(rate);
    const float* samples = sound->decoded.samples.data();
    float left = gain * side3DLeft * std::min(1.0f, 1.0f - channel->pan);
    float right = gain * side3DRight * std::min(1.0f, 1.0f + channel->pan);
    if (channel->mute || out == nullptr)
        left = right = 0.0f;
    const int outChannels = outputChannels;
    // A voice sends to the 3D reverbs by its Room level (millibels).
    float* send = nullptr;
    float sendGain = 0.0f;
    if (reverbUnit != nullptr && out != nullptr && channel->reverb.Room > -10000 &&
        reverbSend.size() >= size_t(frames) * size_t(outChannels))
    {
        send = reverbSend.data();
        sendGain =
            std::pow(10.0f, float(channel->reverb.Room) / 2000.0f) * TreeProduct(channel->group, &GroupImpl::volume2);
    }
    double position = channel->position;
    for (unsigned int i = first; i < last; ++i)
    {
        if (position >= double(length))
        {
            if (!loop)
            {
                channel->ended = true;
                break;
            }
            position = std::fmod(position, double(length));
        }
        size_t index = size_t(position);
        float frac = float(position - double(index));
        size_t next = index + 1 < length ? index + 1 : (loop ? 0 : index);
        const float* a = samples + index * size_t(inChannels);
        const float* b = samples + next * size_t(inChannels);
        float l = a[0] + (b[0] - a[0]) * frac;
        float r = inChannels > 1 ? a[1] + (b[1] - a[1]) * frac : l;
        if (out != nullptr)
        {
            float* o = out + size_t(i) * size_t(outChannels);
            if (outChannels == 1)
                o[0] += 0.5f * (l * left + r * right);
            else
            {
                o[0] += l * left;
                o[1] += r * right;
            }
            if (send != nullptr)
            {
                float* s = send + size_t(i) * size_t(outChannels);
                s[0] += l * left * sendGain;
                if (outChannels > 1)
                    s[1] += r * right * sendGain;
            }
        }
        position += step;
    }
    channel->position = position;
    if (!loop && channel->position >= double(length))
        channel->ended = true;
    if (end != 0 && end <= blockStart + frames)
        channel->ended = true;
    if (pauseInBlock)
    {
        channel->paused = true;
        channel->delay[AUDIOKIT_DELAYTYPE_DSPCLOCK_PAUSE] = 0;
    }
}

// Sums a block into another; the two never overlap (a unit's own buffer and
// an input's), which lets the compiler use vector adds.
static void AddInto(float* __restrict sum, const float* __restrict input, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        sum[i] += input[i];
}

static void AddScaledInto(float* __restrict sum, const float* __restrict input, float mix, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        sum[i] += input[i] * mix;
}

const float* SystemImpl::Evaluate(DSPImpl* unit, unsigned int frames)
{
    const size_t count = size_t(frames) * size_t(outputChannels);
    const uint64_t clock = dspClock.load(std::memory_order_relaxed);
    if (unit->mixedAt == clock && unit->resultCount == count && unit->result != nullptr)
        return unit->result;
    unit->mixedAt = clock;
    unit->resultCount = count;
    if (silence.size() != count)
        silence.assign(count, 0.0f);
    if (!unit->active)
        return unit->result = silence.data();

    // The inputs' sum. Silent inputs add nothing, and one sounding input is
    // read where it lies: a unit that passes its signal on copies nothing.
    const float* in = silence.data();
    size_t sounding = 0;
    for (DSPConnection* link : unit->inputs)
    {
        const float* input = Evaluate(Of(link->m_Input), frames);
        const float mix = link->m_Mix.load(std::memory_order_relaxed);
        if (input == silence.data() || mix == 0.0f)
            continue;
        if (sounding == 0 && mix == 1.0f)
            in = input;
        else if (sounding == 0)
        {
            // A scaled input is summed into the unit's own buffer.
            unit->buffer.assign(count, 0.0f);
            AddScaledInto(unit->buffer.data(), input, mix, count);
            in = unit->buffer.data();
        }
        else
        {
            if (in != unit->buffer.data())
            {
                unit->buffer.resize(count);
                memcpy(unit->buffer.data(), in, count * sizeof(float));
                in = unit->buffer.data();
            }
            if (mix == 1.0f)
                AddInto(unit->buffer.data(), input, count);
            else
                AddScaledInto(unit->buffer.data(), input, mix, count);
        }
        ++sounding;
    }

    if (unit->kind == kDSPGroupFader)
    {
        // The voices of this group that won a real voice this block.
        GroupImpl* group = unit->group;
        const float gain = EffectiveGroupGain(group);
        bool voices = false;
        for (ChannelImpl* channel : audible)
            voices = voices || channel->mixGroup == group;
        if (!voices && (gain == 1.0f || in == silence.data()))
            return unit->result = in;
        if (in != unit->buffer.data())
            unit->buffer.assign(in, in + count);
        for (ChannelImpl* channel : audible)
            if (channel->mixGroup == group)
                MixVoice(channel, unit->buffer.data(), frames, clock, channel->volume);
        if (gain != 1.0f)
            for (size_t i = 0; i < count; ++i)
                unit->buffer[i] *= gain;
        return unit->result = unit->buffer.data();
    }
    if (unit == reverbUnit && reverbHeard.size() == count)
        in = reverbHeard.data();
    if (unit->effect != nullptr && !unit->bypass)
    {
        if (in == unit->buffer.data())
        {
            unit->scratch.assign(in, in + count);
            in = unit->scratch.data();
        }
        unit->buffer.resize(count);
        ProcessEffect(*unit->effect, in, unit->buffer.data(), frames, outputChannels, rate);
        return unit->result = unit->buffer.data();
    }
    if (unit->kind == kDSPCustom && unit->read != nullptr && !unit->bypass)
    {
        // The unit reads its input and writes all of its own buffer.
        if (in == unit->buffer.data())
        {
            unit->scratch.assign(in, in + count);
            in = unit->scratch.data();
        }
        unit->buffer.resize(count);
        unit->read(&unit->state, const_cast<float*>(in), unit->buffer.data(), frames, outputChannels, outputChannels);
        return unit->result = unit->buffer.data();
    }
    return unit->result = in;
}

void SystemImpl::MixUnitVoice(ChannelImpl* channel, float* out, unsigned int frames, uint64_t blockStart, float gain)
{
    unsigned int first = 0;
    const uint64_t start = channel->delay[AUDIOKIT_DELAYTYPE_DSPCLOCK_START];
    if (start > blockStart)
    {
        if (start >= blockStart + frames)
            return;
        first = unsigned(start - blockStart);
    }
    float sideLeft = 1.0f, sideRight = 1.0f;
    double pitch = 1.0;
    if ((channel->mode & AUDIOKIT_3D) != 0)
        Apply3D(channel, gain, sideLeft, sideRight, pitch);
    const float* block = Evaluate(channel->dspSource, frames);
    if (out == nullptr || channel->mute)
        return;
    const float left = gain * sideLeft * std::min(1.0f, 1.0f - channel->pan);
    const float right = gain * sideRight * std::min(1.0f, 1.0f + channel->pan);
    const size_t width = size_t(outputChannels);
    for (unsigned int i = first; i < frames; ++i)
        for (size_t c = 0; c < width; ++c)
            out[size_t(i) * width + c] += block[size_t(i) * width + c] * ((c & 1) != 0 ? right : left);
}

void SystemImpl::MixBlock(float* out, unsigned int frames)
{
    const uint64_t blockStart = dspClock.load(std::memory_order_relaxed);
    // Real voices go to the most important playing channels; the rest run on
    // silently as virtual voices.
    audible.clear();
    int lastActive = -1;
    for (int i = 0; i < std::min(activeLimit, channelCount); ++i)
    {
        ChannelImpl* c = &channels[i];
        if (!c->active)
            continue;
        lastActive = i;
        if (!c->ended && !c->paused && !GroupPaused(c->group))
            audible.push_back(c);
    }
    // Slots past the last active one stay free until a voice takes one.
    activeLimit = lastActive + 1;
    if (audible.size() > size_t(softwareChannels))
    {
        // Within a priority the voices the mixer volumes make louder win.
        for (ChannelImpl* c : audible)
            c->audibility = c->volume * TreeProduct(c->group, &GroupImpl::volume2);
        std::stable_sort(audible.begin(), audible.end(),
                         [](const ChannelImpl* a, const ChannelImpl* b)
                         {
                             if (a->priority != b->priority)
                                 return a->priority < b->priority;
                             if (a->audibility != b->audibility)
                                 return a->audibility > b->audibility;
                             return a->order < b->order;
                         });
        for (size_t i = size_t(softwareChannels); i < audible.size(); ++i)
            MixVoice(audible[i], nullptr, frames, blockStart, 0.0f);
        audible.resize(size_t(softwareChannels));
    }
    // A group without units at a gain of one adds nothing to its voices: they
    // go straight into the first ancestor that does (or the master), which
    // spares the group a block of its own and its parent a sum.
    for (ChannelImpl* c : audible)
    {
        GroupImpl* g = c->group;
        while (g->parent != nullptr && g->head == g->fader && !g->mute && g->volume == 1.0f)
            g = g->parent;
        c->mixGroup = g;
    }
    if (reverbUnit != nullptr)
    {
        const size_t count = size_t(frames) * size_t(outputChannels);
        reverbHeard.swap(reverbSend);
        if (reverbHeard.size() != count)
            reverbHeard.assign(count, 0.0f);
        reverbSend.assign(count, 0.0f);
        UpdateReverbUnit();
    }
    const float* mixed = Evaluate(soundcard, frames);
    if (out != nullptr)
        memcpy(out, mixed, size_t(frames) * size_t(outputChannels) * sizeof(float));
    if (capture != nullptr)
        MeterBlock(blockStart, frames);
    dspClock.store(blockStart + frames, std::memory_order_relaxed);
}

namespace
{
// The largest magnitude of a block, and the sum of its squares.
float Peak(const float* samples, size_t count, double* squares)
{
    float peak = 0.0f;
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i)
    {
        peak = std::max(peak, std::fabs(samples[i]));
        sum += double(samples[i]) * double(samples[i]);
    }
    if (squares != nullptr)
        *squares += sum;
    return peak;
}
}  // namespace

// Only units this block evaluated hold its samples: a group nothing pulled
// (a suspended mixer's, one outside the graph) gave silence.
void SystemImpl::MeterBlock(uint64_t blockStart, unsigned int frames)
{
    const size_t count = size_t(frames) * size_t(outputChannels);
    auto evaluated = [&](const DSPImpl* unit)
    { return unit->mixedAt == blockStart && unit->resultCount == count && unit->result != nullptr; };
    for (GroupImpl* group : groups)
    {
        if (evaluated(group->fader))
            group->meterInPeak = std::max(group->meterInPeak, Peak(group->fader->result, count, nullptr));
        if (evaluated(group->head))
            group->meterOutPeak =
                std::max(group->meterOutPeak, Peak(group->head->result, count, &group->meterOutSquares));
    }
    captureFrames += frames;
}

// Mixes what the clock says is due since the last update (at most ten
// seconds: a stalled caller does not owe the rest), then writes one line a
// group that sounded, and always one for the master, so every update is
// there: update number, frames mixed, the group's input peak, output peak
// and output RMS, and its name last (names may hold spaces).
void SystemImpl::CaptureUpdate()
{
    const double now = g_CaptureClock();
    const double due = std::clamp(now - captureLast, 0.0, 10.0) * double(rate) + captureOwed;
    captureLast = now;
    // A clock step meant as a whole number of frames may land a hair below it.
    const double whole = std::floor(due + 1e-6);
    captureOwed = std::max(due - whole, 0.0);
    Mix(nullptr, unsigned(whole));
    const double samples = double(captureFrames) * double(outputChannels);
    for (GroupImpl* group : groups)
    {
        if (group == master || group->meterInPeak > 0.0f || group->meterOutPeak > 0.0f)
            fprintf(capture, "%llu %llu %.6f %.6f %.6f %s\n", (unsigned long long)captureUpdates,
                    (unsigned long long)captureFrames, double(group->meterInPeak), double(group->meterOutPeak),
                    samples > 0.0 ? std::sqrt(group->meterOutSquares / samples) : 0.0, group->name);
        group->meterInPeak = group->meterOutPeak = 0.0f;
        group->meterOutSquares = 0.0;
    }
    fflush(capture);
    ++captureUpdates;
    captureFrames = 0;
}
}  // namespace AudioKit
