/*
 * Runs the mixer's built-in units as plug-in callbacks over interleaved float blocks, and hands
 * out the static definitions that describe them to the adapter. Faders scale a block and can track
 * its level; sends add their input to a side-chain buffer, which a receive mixes into its own
 * signal and the ducking compressor uses to drive its detector. A fader's target gain and a send's
 * level are read once at the start of a block. The compressor keeps its parameters in a block of
 * its own, which its create callback has to allocate before a parameter can be stored.
 */
#include "Runtime/Audio/mixer/AudioMixerEffects.h"

#include <cmath>
#include <cstring>

#include "Runtime/Memory/MemoryManager.h"

namespace
{
constexpr std::memory_order kRelaxed = std::memory_order_relaxed;

// Zeroing the struct and copying at most size - 1 characters leaves name and unit terminated even
// when they are cut short. The description is kept as a pointer, so its text must outlive the
// definition, as the string literals below do.
AudioPluginParameterDefinition MakeParameter(const char* name, const char* unit, const char* description, float min,
                                             float max, float defaultValue, float scale, float exponent)
{
    AudioPluginParameterDefinition p;
    memset(&p, 0, sizeof(p));
    strncpy(p.name, name, sizeof(p.name) - 1);
    strncpy(p.unit, unit, sizeof(p.unit) - 1);
    p.description = description;
    p.min = min;
    p.max = max;
    p.defaultval = defaultValue;
    p.displayscale = scale;
    p.displayexponent = exponent;
    return p;
}

// Entries stand in the order of DuckVolumeParameter, whose values index the matching slots of
// DuckVolumeState::parameters.
AudioPluginParameterDefinition g_DuckParameters[kDuckParameterCount] = {
    MakeParameter("Threshold", "dB", "Sidechain threshold above which ducking is applied", -80, 0, -10, 1, 1),
    MakeParameter("Ratio", "%", "Ducking ratio", 0.2f, 10, 2, 1, 1),
    MakeParameter("Attack Time", "s", "Attack time for sidechain level detector", 0, 10, 0.1f, 1, 3),
    MakeParameter("Release Time", "s", "Release time for sidechain level detector", 0, 10, 0.3f, 1, 3),
    MakeParameter("Make-up Gain", "dB", "Make-up gain", -80, 40, 0, 1, 1),
    MakeParameter("Knee", "dB", "Sharpness of compression curve knee", 0, 50, 10, 1, 1),
    MakeParameter("Sidechain Mix", "%",
                  "Sidechain/source mix. If set to 100% the compressor detects level entirely from sidechain signal.",
                  0, 1, 1, 100, 1),
};

AudioPluginDefinition MakeDefinition(const char* name, uint64_t flags, AudioPluginProcessCallback process)
{
    AudioPluginDefinition d;
    memset(&d, 0, sizeof(d));
    d.structsize = sizeof(AudioPluginDefinition);
    d.paramstructsize = sizeof(AudioPluginParameterDefinition);
    d.flags = flags;
    strncpy(d.name, name, sizeof(d.name) - 1);
    d.process = process;
    return d;
}

// The shared base leaves every callback except process null. The duck fills in the others because
// it owns allocated state and has parameters.
AudioPluginDefinition MakeDuckDefinition()
{
    AudioPluginDefinition d = MakeDefinition("Duck Volume", kAudioPluginFlagSideChainTarget, DuckVolumeProcess);
    d.numparameters = kDuckParameterCount;
    d.paramdefs = g_DuckParameters;
    d.create = DuckVolumeCreate;
    d.release = DuckVolumeRelease;
    d.setfloatparameter = DuckVolumeSetFloatParameter;
    d.getfloatbuffer = DuckVolumeGetFloatBuffer;
    return d;
}

// Indexed directly by MixerBuiltinEffect, so the order here must follow that enum. The two faders
// differ in name alone.
const AudioPluginDefinition g_Definitions[kMixerBuiltinCount] = {
    MakeDefinition("EmbeddedFader", 0, ProcessMixerFader),
    MakeDefinition("VUFader", 0, ProcessMixerFader),
    MakeDefinition("Send", 0, ProcessMixerSend),
    MakeDefinition("Receive", kAudioPluginFlagSideChainTarget, ProcessMixerReceive),
    MakeDuckDefinition(),
};

// Block loops four samples a step over buffers that do not overlap, so the
// compiler can use vector instructions at the build's optimisation level.
void Scale(float* __restrict out, const float* __restrict in, float gain, size_t count)
{
    size_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        out[i] = gain * in[i];
        out[i + 1] = gain * in[i + 1];
        out[i + 2] = gain * in[i + 2];
        out[i + 3] = gain * in[i + 3];
    }
    // Takes the up to three samples left over: with count 10 the loop above handles 0 to 7 and
    // this one 8 and 9.
    for (; i < count; ++i)
        out[i] = gain * in[i];
}

// Needed beside Scale because passing the same buffer as out and in would break the __restrict
// promise made there.
void ScaleInPlace(float* __restrict block, float gain, size_t count)
{
    size_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        block[i] *= gain;
        block[i + 1] *= gain;
        block[i + 2] *= gain;
        block[i + 3] *= gain;
    }
    for (; i < count; ++i)
        block[i] *= gain;
}

// out = in, sum += level * in.
void CopyAndSend(float* __restrict out, const float* __restrict in, float* __restrict sum, float level, size_t count)
{
    size_t i = 0;
    for (; i + 4 <= count; i += 4)
        for (size_t k = 0; k < 4; ++k)
        {
            out[i + k] = in[i + k];
            sum[i + k] += level * in[i + k];
        }
    for (; i < count; ++i)
    {
        out[i] = in[i];
        sum[i] += level * in[i];
    }
}

void Accumulate(float* __restrict sum, const float* __restrict in, float level, size_t count)
{
    size_t i = 0;
    for (; i + 4 <= count; i += 4)
        for (size_t k = 0; k < 4; ++k)
            sum[i + k] += level * in[i + k];
    for (; i < count; ++i)
        sum[i] += level * in[i];
}

void AddInto(float* __restrict out, const float* __restrict in, const float* __restrict add, size_t count)
{
    size_t i = 0;
    for (; i + 4 <= count; i += 4)
        for (size_t k = 0; k < 4; ++k)
            out[i + k] = in[i + k] + add[i + k];
    for (; i < count; ++i)
        out[i] = in[i] + add[i];
}

// The detector's 99 % point as the 32-bit float it has always been.
float NinetyNinePercentBase()
{
    const uint32_t bits = 0x3C23D700u;
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

// Share of the remaining distance a one-pole filter covers per sample so that about 1 % is left
// after the given time. For 0.1 s at 96000 samples per second the product is 9600 and the result
// about 0.00048. A time of 0 gives 1, which follows the input at once and avoids dividing by zero.
float DetectorCoefficient(float seconds, float samplesPerSecond)
{
    const float product = seconds * samplesPerSecond;
    return product > 0.0f ? 1.0f - std::pow(NinetyNinePercentBase(), 1.0f / product) : 1.0f;
}
}  // namespace

// The index is not checked, so kMixerBuiltinCount itself must not be passed.
const AudioPluginDefinition& GetMixerBuiltinDefinition(MixerBuiltinEffect which)
{
    return g_Definitions[which];
}

// Takes one of three paths: a constant gain, a linear ramp from currentGain to the target, or a
// plain copy when the gain is inactive or within 0.001 of 1. Level tracking then reads out, so it
// measures the signal after the gain.
int ProcessMixerFader(AudioPluginEffectState* state, float* in, float* out, unsigned int frames, int inChannels, int)
{
    MixerGroupFader& r = *static_cast<MixerGroupFader*>(state->effectdata);
    const size_t width = inChannels > 0 ? size_t(inChannels) : 0;
    const uint32_t flags = r.flags.load(kRelaxed);
    const float target = r.targetGain.load(kRelaxed);
    if ((flags & kMixerFaderGainActive) != 0 && std::fabs(target - 1.0f) >= 0.001f && frames != 0 &&
        target == r.currentGain)
    {
        // At rest: one gain for the whole block.
        const size_t count = size_t(frames) * width;
        if (in == out)
            ScaleInPlace(out, target, count);
        else
            Scale(out, in, target, count);
    }
    else if ((flags & kMixerFaderGainActive) != 0 && std::fabs(target - 1.0f) >= 0.001f && frames != 0)
    {
        float g = r.currentGain;
        // The step is per frame, so all channels of a frame share one gain. Going from 1 to 0.5
        // over 500 frames, the step is -0.001: the first frame still gets 1 and the last 0.501.
        const float step = (target - r.currentGain) / float(frames);
        for (unsigned int f = 0; f < frames; ++f)
        {
            for (size_t c = 0; c < width; ++c)
                out[f * width + c] = g * in[f * width + c];
            g += step;
        }
        // The ramp ends on the target: the sum of the steps may miss it by
        // rounding, which would keep every later block ramping.
        r.currentGain = target;
    }
    else if (in != out)
        memmove(out, in, size_t(frames) * width * sizeof(float));
    if ((flags & kMixerFaderTracksLevel) != 0)
    {
        for (unsigned int f = 0; f < frames; ++f)
        {
            // Uses the loudest channel of the frame and squares it, so level is a power: a peak of
            // 0.5 pulls it towards 0.25. The tiny constant added keeps silence from decaying into
            // denormal floats.
            float m = 0.0f;
            for (size_t c = 0; c < width; ++c)
                m = std::fmax(m, std::fabs(out[f * width + c]));
            r.level += (m * m - r.level) * r.levelCoefficient + 1e-16f;
        }
        // Values of 0 and below are left alone, which preserves the -1 that UpdateAudioMixer
        // stores when it suspends the mixer.
        const int32_t countdown = r.suspendCountdown.load(kRelaxed);
        if (countdown >= 1)
        {
            // Subtracting in 64 bits keeps the sign right, and the result stops at 0: 100 left
            // with a block of 256 frames stores 0, not -156.
            const int64_t left = int64_t(countdown) - int64_t(frames);
            r.suspendCountdown.store(left > 0 ? int32_t(left) : 0, kRelaxed);
        }
    }
    return 0;
}

// The signal itself passes unchanged; the side chain is added to, not overwritten, so several
// sends can share one target. In place, out already holds the signal and just the sum is needed.
int ProcessMixerSend(AudioPluginEffectState* state, float* in, float* out, unsigned int frames, int inChannels, int)
{
    const AudioMixerEffectMemory& record = *static_cast<const AudioMixerEffectMemory*>(state->effectdata);
    const float level = record.wetLevel.load(kRelaxed);
    float* sideChain = state->sidechainbuffer;
    const size_t count = size_t(frames) * size_t(inChannels > 0 ? inChannels : 0);
    if (sideChain != nullptr && in != out)
        CopyAndSend(out, in, sideChain, level, count);
    else if (sideChain != nullptr)
        Accumulate(sideChain, in, level, count);
    else if (in != out)
        memmove(out, in, count * sizeof(float));
    return 0;
}

// Adds the collected side chain at full level. Without a buffer the unit is a pass-through.
int ProcessMixerReceive(AudioPluginEffectState* state, float* in, float* out, unsigned int frames, int inChannels, int)
{
    const float* sideChain = state->sidechainbuffer;
    const size_t count = size_t(frames) * size_t(inChannels > 0 ? inChannels : 0);
    if (sideChain != nullptr && in != out)
        AddInto(out, in, sideChain, count);
    else if (sideChain != nullptr)
        Accumulate(out, sideChain, 1.0f, count);
    else if (in != out)
        memmove(out, in, count * sizeof(float));
    return 0;
}

// Points effectdata at a zeroed block, so the envelope starts at 0 and each parameter stays 0
// until DuckVolumeSetFloatParameter writes it. The defaults in g_DuckParameters are not applied
// here.
int DuckVolumeCreate(AudioPluginEffectState* state)
{
    void* block = VANTU_MALLOC(kMemAudio, sizeof(DuckVolumeState));
    memset(block, 0, sizeof(DuckVolumeState));
    state->effectdata = block;
    return 0;
}

// Clearing the pointer matters: the other duck callbacks test it for null and then ignore the call
// or pass the audio through.
int DuckVolumeRelease(AudioPluginEffectState* state)
{
    VANTU_FREE(kMemAudio, state->effectdata);
    state->effectdata = nullptr;
    return 0;
}

// A bad index or a missing block is ignored, and 0 is still returned. The value is stored without
// clamping to the table's range.
int DuckVolumeSetFloatParameter(AudioPluginEffectState* state, int index, float value)
{
    if (index >= 0 && index < kDuckParameterCount && state->effectdata != nullptr)
        static_cast<DuckVolumeState*>(state->effectdata)->parameters[index] = value;
    return 0;
}

// Reports the meters in decibels whatever name is asked for. The envelope is a power, hence the
// factor 10, and the gain an amplitude, hence 20: 0.01 reads as -20 dB and a gain of 0.5 as about
// -6 dB.
int DuckVolumeGetFloatBuffer(AudioPluginEffectState* state, const char*, float* buffer, int count)
{
    const DuckVolumeState* d = static_cast<const DuckVolumeState*>(state->effectdata);
    if (d == nullptr || buffer == nullptr)
        return 0;
    if (count > 0)
        buffer[0] = 10.0f * std::log10(d->envelope);
    if (count > 1)
        buffer[1] = 20.0f * std::log10(d->currentGain);
    return 0;
}

int DuckVolumeProcess(AudioPluginEffectState* state, float* in, float* out, unsigned int frames, int inChannels, int)
{
    DuckVolumeState* d = static_cast<DuckVolumeState*>(state->effectdata);
    const size_t count = size_t(frames) * size_t(inChannels > 0 ? inChannels : 0);
    if (d == nullptr)
    {
        if (in != out)
            memmove(out, in, count * sizeof(float));
        return 0;
    }
    const float* p = d->parameters;
    // The loop below steps the detector once per interleaved sample, not once per frame, so the
    // rate is multiplied by the channel count: 48000 Hz in stereo gives 96000.
    const float perSecond = float(state->samplerate) * float(inChannels);
    const float attack = DetectorCoefficient(p[kDuckAttackTime], perSecond);
    const float release = DetectorCoefficient(p[kDuckReleaseTime], perSecond);
    const float knee = p[kDuckKnee];
    const float makeup = std::pow(10.0f, 0.05f * p[kDuckMakeupGain]);
    // The threshold is inverted once here so that the loop can multiply instead of divide. A
    // threshold of -10 dB gives 10, and level is then 1 exactly at the threshold.
    const float thresholdInverse = std::pow(10.0f, -0.1f * p[kDuckThreshold]);
    const float kneeLow = std::pow(10.0f, -0.1f * knee);
    const float kneeHigh = 1.0f / kneeLow;
    // Halved because level is a power and gain an amplitude. Ratio 2 gives -0.25: at 20 dB over
    // the threshold level is 100 and the gain 100^-0.25, about 0.316 or -10 dB, so half of the
    // excess remains.
    const float e = (1.0f / p[kDuckRatio] - 1.0f) * 0.5f;
    // Scaled so that the knee meets the straight part: with knee 10 and ratio 2 it is -0.000625,
    // and at the upper edge w is 20, giving 10^-0.25, the same as kneeHigh^e. A knee of 0 divides
    // by 1 instead.
    const float kneeCoefficient = e * 0.025f / (knee > 0.0f ? knee : 1.0f);
    const float mix = p[kDuckSidechainMix];
    const float* sideChain = state->sidechainbuffer;
    float envelope = d->envelope;
    float gain = d->currentGain;
    for (size_t i = 0; i < count; ++i)
    {
        const float x = in[i];
        const float s = sideChain != nullptr ? sideChain[i] : 0.0f;
        // Mix 0 listens to the input and mix 1 to the side chain. With no side chain s is 0, so at
        // mix 1 the detector hears silence.
        const float detector = x + (s - x) * mix;
        const float power = detector * detector + 1e-11f;
        // Attack applies while the power is above the envelope and release while it falls. The
        // constant added to power also keeps the envelope positive for the logarithm below.
        envelope += (power - envelope) * (power > envelope ? attack : release) + 1e-16f;
        const float level = thresholdInverse * envelope;
        if (level < kneeLow)
            gain = makeup;
        else if (level >= kneeHigh)
            gain = makeup * std::pow(level, e);
        else
        {
            const float w = 10.0f * std::log10(level) + knee;
            gain = makeup * std::pow(10.0f, kneeCoefficient * w * w);
        }
        out[i] = x * gain;
    }
    d->envelope = envelope;
    d->currentGain = gain;
    return 0;
}
