#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/AudioKit/AudioKit.h"

// The binary interface every audio effect that is not a kit built-in is
// written against (native plug-ins, the mixer's own effects, the master
// clock unit), and the adapter that turns a definition into kit units. The
// records are shared with separately compiled code: their layouts are fixed.

struct AudioPluginEffectState;
struct DSPClockBlock;

typedef int (*AudioPluginCallback)(AudioPluginEffectState* state);
typedef int (*AudioPluginProcessCallback)(AudioPluginEffectState* state, float* inbuffer, float* outbuffer,
                                          unsigned int length, int inchannels, int outchannels);
typedef int (*AudioPluginSetPositionCallback)(AudioPluginEffectState* state, unsigned int position);
typedef int (*AudioPluginSetFloatParameterCallback)(AudioPluginEffectState* state, int index, float value);
typedef int (*AudioPluginGetFloatParameterCallback)(AudioPluginEffectState* state, int index, float* value,
                                                    char* valuestr);
typedef int (*AudioPluginGetFloatBufferCallback)(AudioPluginEffectState* state, const char* name, float* buffer,
                                                 int numsamples);

struct AudioPluginParameterDefinition
{
    char name[16];
    char unit[16];
    const char* description;
    float min;
    float max;
    float defaultval;
    float displayscale;
    float displayexponent;
    uint32_t reserved;
};

constexpr uint64_t kAudioPluginFlagSideChainTarget = 1;

struct AudioPluginDefinition
{
    uint32_t structsize;
    uint32_t paramstructsize;
    uint32_t apiversion;
    uint32_t pluginversion;
    uint32_t channels;
    uint32_t numparameters;
    uint64_t flags;
    char name[32];
    AudioPluginCallback create;
    AudioPluginCallback release;
    AudioPluginCallback reset;
    AudioPluginProcessCallback process;
    AudioPluginSetPositionCallback setposition;
    AudioPluginParameterDefinition* paramdefs;
    AudioPluginSetFloatParameterCallback setfloatparameter;
    AudioPluginGetFloatParameterCallback getfloatparameter;
    AudioPluginGetFloatBufferCallback getfloatbuffer;
};

struct AudioPluginDSPDescription;

// What every callback receives. The first 64 bytes are the effect's.
struct AudioPluginEffectState
{
    uint32_t structsize;
    uint32_t samplerate;
    uint64_t currdsptick;
    uint64_t prevdsptick;
    float* sidechainbuffer;
    void* effectdata;
    uint32_t flags;
    uint32_t reserved1;
    DSPClockBlock* clock;
    uint64_t reserved2;
    // Engine-private from here.
    AudioPluginEffectState* previous;
    AudioPluginEffectState* next;
    AudioPluginDSPDescription* description;
    AudioKit::DSP* dsp;
};

constexpr uint32_t kAudioPluginStateMuted = 4;
constexpr uint32_t kAudioPluginStateSideChainTarget = 8;

// The layouts separately compiled effects rely on, byte for byte.
static_assert(sizeof(AudioPluginParameterDefinition) == 64);
static_assert(offsetof(AudioPluginParameterDefinition, unit) == 16);
static_assert(offsetof(AudioPluginParameterDefinition, description) == 32);
static_assert(offsetof(AudioPluginParameterDefinition, min) == 40);
static_assert(offsetof(AudioPluginParameterDefinition, max) == 44);
static_assert(offsetof(AudioPluginParameterDefinition, defaultval) == 48);
static_assert(offsetof(AudioPluginParameterDefinition, displayscale) == 52);
static_assert(offsetof(AudioPluginParameterDefinition, displayexponent) == 56);
static_assert(sizeof(AudioPluginDefinition) == 136);
static_assert(offsetof(AudioPluginDefinition, paramstructsize) == 4);
static_assert(offsetof(AudioPluginDefinition, numparameters) == 20);
static_assert(offsetof(AudioPluginDefinition, flags) == 24);
static_assert(offsetof(AudioPluginDefinition, name) == 32);
static_assert(offsetof(AudioPluginDefinition, create) == 64);
static_assert(offsetof(AudioPluginDefinition, release) == 72);
static_assert(offsetof(AudioPluginDefinition, reset) == 80);
static_assert(offsetof(AudioPluginDefinition, process) == 88);
static_assert(offsetof(AudioPluginDefinition, setposition) == 96);
static_assert(offsetof(AudioPluginDefinition, paramdefs) == 104);
static_assert(offsetof(AudioPluginDefinition, setfloatparameter) == 112);
static_assert(offsetof(AudioPluginDefinition, getfloatparameter) == 120);
static_assert(offsetof(AudioPluginDefinition, getfloatbuffer) == 128);
static_assert(sizeof(AudioPluginEffectState) == 96);
static_assert(offsetof(AudioPluginEffectState, samplerate) == 4);
static_assert(offsetof(AudioPluginEffectState, currdsptick) == 8);
static_assert(offsetof(AudioPluginEffectState, prevdsptick) == 16);
static_assert(offsetof(AudioPluginEffectState, sidechainbuffer) == 24);
static_assert(offsetof(AudioPluginEffectState, effectdata) == 32);
static_assert(offsetof(AudioPluginEffectState, flags) == 40);
static_assert(offsetof(AudioPluginEffectState, clock) == 48);
static_assert(offsetof(AudioPluginEffectState, previous) == 64);
static_assert(offsetof(AudioPluginEffectState, description) == 80);
static_assert(offsetof(AudioPluginEffectState, dsp) == 88);

// The kit description built from a definition, with the definition's and
// its parameter table's own copies; alive while its factory or any unit
// made from it holds a reference.
struct AudioPluginDSPDescription
{
    AUDIOKIT_DSP_DESCRIPTION kit;
    AudioPluginDefinition definition;
    int32_t references;
};

// Whether a definition can be read at all: its structure and
// parameter-definition sizes must be the ones of this interface.
bool IsUsableAudioPluginDefinition(const AudioPluginDefinition& definition);
AudioPluginDSPDescription* BuildAudioPluginDSPDescription(const AudioPluginDefinition& definition);
void ReleaseAudioPluginDSPDescription(AudioPluginDSPDescription* description);

// Makes kit units that run a definition's callbacks.
class AudioPluginDSPFactory
{
public:
    // With an instance list the factory releases every unit it made when it goes.
    AudioPluginDSPFactory(const AudioPluginDefinition& definition, bool withInstanceList);
    ~AudioPluginDSPFactory();
    AudioPluginDSPFactory(const AudioPluginDSPFactory&) = delete;
    AudioPluginDSPFactory& operator=(const AudioPluginDSPFactory&) = delete;
    // Null when the kit refuses the unit (or the definition was refused).
    AudioKit::DSP* CreateDSP(AudioKit::System* system, void* effectData, float* sidechainBuffer);
    // Releases a unit made here; its state goes with it.
    static void ReleaseDSP(AudioKit::DSP* dsp);
    const AudioPluginDSPDescription* GetDescription() const { return m_Description; }
    int GetInstanceCount() const;

    AudioPluginDSPDescription* m_Description = nullptr;
    bool m_Seen = false;
    AudioPluginEffectState* m_Instances = nullptr;
};

// The player's registry of statically linked native plug-ins, handed to the
// audio module at start: the number of plug-ins, and plug-in i's effect
// definitions (an array of definition pointers through the out argument,
// the count as the answer).
typedef int (*NativePluginCountFunction)();
typedef int (*NativePluginEffectsFunction)(int index, void* definitions);
void SetNativePluginRegistry(NativePluginCountFunction count, NativePluginEffectsFunction effects);
// Refreshes the factories from the registry and gives them (null with a count of 0).
AudioPluginDSPFactory** GetAudioPluginDSPFactories(int* count);

// The adapter's kit callbacks.
AUDIOKIT_RESULT AudioPluginDSPCreateCallback(AUDIOKIT_DSP_STATE* state);
AUDIOKIT_RESULT AudioPluginDSPReleaseCallback(AUDIOKIT_DSP_STATE* state);
AUDIOKIT_RESULT AudioPluginDSPResetCallback(AUDIOKIT_DSP_STATE* state);
AUDIOKIT_RESULT AudioPluginDSPReadCallback(AUDIOKIT_DSP_STATE* state, float* inbuffer, float* outbuffer,
                                           unsigned int length, int inchannels, int outchannels);
AUDIOKIT_RESULT AudioPluginDSPSetPositionCallback(AUDIOKIT_DSP_STATE* state, unsigned int position);
AUDIOKIT_RESULT AudioPluginDSPSetParameterCallback(AUDIOKIT_DSP_STATE* state, int index, float value);
AUDIOKIT_RESULT AudioPluginDSPGetParameterCallback(AUDIOKIT_DSP_STATE* state, int index, float* value, char* valuestr);
