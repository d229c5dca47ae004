#include <cstring>

#include "Runtime/Audio/AudioPluginInterface.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
// The unit's state with a copy of its definition: the factory may go before
// the unit does.
struct PluginInstance
{
    AudioPluginDefinition definition;
    AudioPluginState state;
};

AUDIOKIT_RESULT ReadThroughPlugin(AUDIOKIT_DSP_STATE* dspState, float* in, float* out, unsigned int length,
                                  int inchannels, int outchannels)
{
    PluginInstance* instance = static_cast<PluginInstance*>(dspState->plugindata);
    if (instance->definition.process == nullptr)
    {
        memcpy(out, in, size_t(length) * size_t(inchannels) * sizeof(float));
        return AUDIOKIT_OK;
    }
    return instance->definition.process(&instance->state, in, out, length, inchannels, outchannels);
}
}  // namespace

AudioPluginDSPFactory::AudioPluginDSPFactory(const AudioPluginDefinition& definition) : m_Definition(definition) {}

AUDIOKIT_RESULT AudioPluginDSPFactory::CreateDSP(AudioKit::System* system, void* effectData, float* sidechainBuffer,
                                                 AudioKit::DSP** dsp) const
{
    PluginInstance* instance = VANTU_NEW(PluginInstance, kMemAudio);
    instance->definition = m_Definition;
    instance->state = AudioPluginState{sizeof(AudioPluginState), 0, effectData, &instance->definition, sidechainBuffer};
    AUDIOKIT_DSP_DESCRIPTION description = {};
    memcpy(description.name, m_Definition.name, sizeof(description.name) - 1);
    description.channels = int(m_Definition.channels);
    description.read = ReadThroughPlugin;
    description.userdata = instance;
    AUDIOKIT_RESULT result = system->createDSP(&description, dsp);
    if (result != AUDIOKIT_OK)
    {
        VANTU_DELETE(instance, kMemAudio);
        return result;
    }
    (*dsp)->setUserData(instance);
    if (m_Definition.create != nullptr)
        m_Definition.create(&instance->state);
    return AUDIOKIT_OK;
}

void AudioPluginDSPFactory::ReleaseDSP(AudioKit::DSP* dsp)
{
    if (dsp == nullptr)
        return;
    void* userdata = nullptr;
    dsp->getUserData(&userdata);
    PluginInstance* instance = static_cast<PluginInstance*>(userdata);
    if (instance != nullptr && instance->definition.release != nullptr)
        instance->definition.release(&instance->state);
    dsp->release();
    if (instance != nullptr)
        VANTU_DELETE(instance, kMemAudio);
}
