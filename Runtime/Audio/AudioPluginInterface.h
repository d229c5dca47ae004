#pragma once

#include <cstdint>

#include "Platform/AudioKit/AudioKit.h"

// The effect interface every audio effect that is not a kit built-in is
// written against. This is its least form: a process-only definition, no
// parameters and no registry.

struct AudioPluginState;
typedef int (*AudioPluginCallback)(AudioPluginState* state);
typedef int (*AudioPluginProcessCallback)(AudioPluginState* state, float* inbuffer, float* outbuffer,
                                          unsigned int length, int inchannels, int outchannels);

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
    void* setposition;
    void* paramdefs;
    void* setfloatparameter;
    void* getfloatparameter;
    void* getfloatbuffer;
};
static_assert(sizeof(AudioPluginDefinition) == 136, "the definition record is 136 bytes");

struct AudioPluginState
{
    uint32_t structsize;
    uint32_t flags;
    void* effectdata;
    const AudioPluginDefinition* definition;
    float* sidechainbuffer;
};

// Makes kit DSP units that run a definition's callbacks.
class AudioPluginDSPFactory
{
public:
    explicit AudioPluginDSPFactory(const AudioPluginDefinition& definition);
    AUDIOKIT_RESULT CreateDSP(AudioKit::System* system, void* effectData, float* sidechainBuffer,
                              AudioKit::DSP** dsp) const;
    // Releases a unit made here together with its state.
    static void ReleaseDSP(AudioKit::DSP* dsp);

private:
    const AudioPluginDefinition& m_Definition;
};
