/*
 * Runs the kit's effects over blocks of interleaved float samples: resonant filters, echo,
 * soft-clip distortion, chorus and reverb. One table of types gives each effect its parameter
 * ranges and initial values, which InitEffect and SetEffectParameter write into an EffectState and
 * mark dirty. ProcessEffect then calls Prepare when the state is dirty or the format has changed,
 * which turns parameters into coefficients, delay lengths and buffers, and passes the block to the
 * routine for the type. Filter memory, line positions and the chorus phase live in the EffectState
 * between blocks, so each playing effect needs its own state and its blocks must arrive in order.
 * InitEffect has to come before the first block.
 */
#include "Platform/AudioKit/AudioKitEffects.h"

#include <algorithm>
#include <cmath>

namespace AudioKit
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

// Index order is the parameter index of each type.
const EffectParameter kLowpass[] = {{10.0f, 22000.0f, 5000.0f}, {1.0f, 10.0f, 1.0f}};
// Cutoff in Hz, then the resonance Q, in the order Prepare hands them to DesignBiquad.
const EffectParameter kHighpass[] = {{10.0f, 22000.0f, 5000.0f}, {1.0f, 10.0f, 1.0f}};
// Delay (ms), decay ratio, maximum channels, dry mix, wet mix.
const EffectParameter kEcho[] = {
    {10.0f, 5000.0f, 500.0f}, {0.0f, 1.0f, 0.5f}, {0.0f, 16.0f, 0.0f}, {0.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 1.0f}};
const EffectParameter kDistortion[] = {{0.0f, 1.0f, 0.5f}};
// Dry mix, three wet taps, delay (ms), rate (Hz), depth, feedback.
const EffectParameter kChorus[] = {{0.0f, 1.0f, 0.5f},    {0.0f, 1.0f, 0.5f},  {0.0f, 1.0f, 0.5f},  {0.0f, 1.0f, 0.5f},
                                   {0.1f, 100.0f, 40.0f}, {0.0f, 20.0f, 0.8f}, {0.0f, 1.0f, 0.03f}, {0.0f, 1.0f, 0.0f}};
// Dry level, room, room HF (mB), decay time (s), decay HF ratio, reflections
// level (mB), reflections delay (s), reverb level (mB), reverb delay (s),
// diffusion, density (%), HF reference (Hz), room LF (mB), LF reference (Hz).
const EffectParameter kReverb[] = {
    {-10000.0f, 0.0f, 0.0f}, {-10000.0f, 0.0f, -10000.0f},    {-10000.0f, 0.0f, 0.0f}, {0.1f, 20.0f, 1.0f},
    {0.1f, 2.0f, 0.5f},      {-10000.0f, 1000.0f, -10000.0f}, {0.0f, 0.3f, 0.02f},     {-10000.0f, 2000.0f, 0.0f},
    {0.0f, 0.1f, 0.04f},     {0.0f, 100.0f, 100.0f},          {0.0f, 100.0f, 100.0f},  {20.0f, 20000.0f, 5000.0f},
    {-10000.0f, 0.0f, 0.0f}, {20.0f, 1000.0f, 250.0f}};

// count must equal the length of the parameters table, because index checks and initialisation
// rely on it, and must not pass kMaxEffectParameters, the size of the array in EffectState.
struct TypeEntry
{
    AUDIOKIT_DSP_TYPE type;
    const char* name;
    const EffectParameter* parameters;
    int count;
};
const TypeEntry kTypes[] = {
    {AUDIOKIT_DSP_TYPE_LOWPASS, "Lowpass", kLowpass, 2}, {AUDIOKIT_DSP_TYPE_HIGHPASS, "Highpass", kHighpass, 2},
    {AUDIOKIT_DSP_TYPE_ECHO, "Echo", kEcho, 5},          {AUDIOKIT_DSP_TYPE_DISTORTION, "Distortion", kDistortion, 1},
    {AUDIOKIT_DSP_TYPE_CHORUS, "Chorus", kChorus, 8},    {AUDIOKIT_DSP_TYPE_SFXREVERB, "SFX Reverb", kReverb, 14},
};

// Null means the kit does not make the type; each caller turns that into its own answer, such as a
// null name, a count of 0 or an error.
const TypeEntry* Find(AUDIOKIT_DSP_TYPE type)
{
    for (const TypeEntry& entry : kTypes)
        if (entry.type == type)
            return &entry;
    return nullptr;
}

// 2000 millibels are a factor of ten in amplitude: 0 gives 1, -2000 gives 0.1, and the tables'
// floor of -10000 gives 0.00001, very quiet but not zero.
float MillibelsToGain(float millibels)
{
    return std::pow(10.0f, millibels / 2000.0f);
}

// The cookbook resonant biquad: w0 = 2 pi f / rate, alpha = sin(w0) / 2Q.
void DesignBiquad(Biquad& filter, bool highpass, float cutoff, float q, int rate)
{
    // The cutoff must stay below half the sample rate, where the design breaks down. At 32000 Hz a
    // setting of 22000 is held to 15680.
    const double f = std::min(double(cutoff), 0.49 * rate);
    const double w0 = 2.0 * kPi * f / rate;
    const double cosw = std::cos(w0);
    const double alpha = std::sin(w0) / (2.0 * double(q));
    const double a0 = 1.0 + alpha;
    // The outer feed-forward coefficient. With the middle one at twice this value, a lowpass
    // passes a constant signal at gain 1; with it at minus twice, the three sum to 0 and a
    // highpass blocks it.
    const double side = highpass ? (1.0 + cosw) / 2.0 : (1.0 - cosw) / 2.0;
    filter.b0 = float(side / a0);
    filter.b1 = float((highpass ? -2.0 * side : 2.0 * side) / a0);
    filter.b2 = float(side / a0);
    filter.a1 = float(-2.0 * cosw / a0);
    filter.a2 = float((1.0 - alpha) / a0);
}

// Filters each channel with shared coefficients and its own two state values, which are written
// back at the end so the next block continues without a click.
void RunBiquad(Biquad& filter, const float* in, float* out, unsigned int frames, int channels)
{
    const float b0 = filter.b0, b1 = filter.b1, b2 = filter.b2, a1 = filter.a1, a2 = filter.a2;
    if (channels == 2)
    {
        // Stereo, the usual case: both channels in one pass over the frames.
        float l1 = filter.z1[0], l2 = filter.z2[0], r1 = filter.z1[1], r2 = filter.z2[1];
        for (unsigned int i = 0; i < frames; ++i)
        {
            const float xl = in[2 * size_t(i)], xr = in[2 * size_t(i) + 1];
            const float yl = b0 * xl + l1, yr = b0 * xr + r1;
            // Order matters: l1 takes the old l2 before l2 is replaced, and both need the output
            // of this frame. The right channel works the same way.
            l1 = b1 * xl - a1 * yl + l2;
            r1 = b1 * xr - a1 * yr + r2;
            l2 = b2 * xl - a2 * yl;
            r2 = b2 * xr - a2 * yr;
            out[2 * size_t(i)] = yl;
            out[2 * size_t(i) + 1] = yr;
        }
        filter.z1[0] = l1;
        filter.z2[0] = l2;
        filter.z1[1] = r1;
        filter.z2[1] = r2;
        return;
    }
    for (int c = 0; c < channels && c < kMaxEffectChannels; ++c)
    {
        // Transposed direct form II, one channel at a time so the state stays in registers.
        float z1 = filter.z1[c], z2 = filter.z2[c];
        for (unsigned int i = 0; i < frames; ++i)
        {
            const float x = in[size_t(i) * size_t(channels) + size_t(c)];
            const float y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            out[size_t(i) * size_t(channels) + size_t(c)] = y;
        }
        filter.z1[c] = z1;
        filter.z2[c] = z2;
    }
    // There is state for kMaxEffectChannels channels; further ones are copied through unfiltered,
    // so out is still completely written.
    for (int c = kMaxEffectChannels; c < channels; ++c)
        for (unsigned int i = 0; i < frames; ++i)
            out[size_t(i) * size_t(channels) + size_t(c)] = in[size_t(i) * size_t(channels) + size_t(c)];
}

// Lines sized once per format for the longest setting of the type.
void Prepare(EffectState& e, int channels, int rate)
{
    // Separates a new format from a mere parameter change. Buffers are cleared and positions reset
    // just for the former, so moving a parameter does not cut off a sounding echo or reverb tail.
    const bool format = e.rate != rate || e.channels != channels;
    e.rate = rate;
    e.channels = channels;
    const float* p = e.parameters;
    switch (e.type)
    {
        case AUDIOKIT_DSP_TYPE_LOWPASS:
        case AUDIOKIT_DSP_TYPE_HIGHPASS:
            DesignBiquad(e.filter, e.type == AUDIOKIT_DSP_TYPE_HIGHPASS, p[0], p[1], rate);
            break;
        case AUDIOKIT_DSP_TYPE_ECHO:
            if (format)
            {
                // Five seconds is the longest delay in kEcho. The extra frame keeps the longest
                // delay shorter than the line: at 48000 Hz the line has 240001 frames and the
                // delay reaches at most 240000.
                e.lineFrames = size_t(std::ceil(5.0 * rate)) + 1;
                e.line.assign(e.lineFrames * size_t(channels), 0.0f);
                e.position = 0;
            }
            // 500 ms at 48000 Hz is 24000 frames. A delay of 0 or of the full line would read the
            // slot about to be overwritten, hence the range from 1 to lineFrames - 1.
            e.delayFrames = std::clamp<size_t>(size_t(std::lround(double(p[0]) * rate / 1000.0)), 1, e.lineFrames - 1);
            break;
        case AUDIOKIT_DSP_TYPE_CHORUS:
            if (format)
            {
                // The longest base delay, 100 ms, swung by the full depth of 1 reaches 200 ms. The
                // spare frames leave room for the second sample that ReadFractional blends in.
                e.lineFrames = size_t(std::ceil(0.2 * rate)) + 4;
                e.line.assign(e.lineFrames * size_t(channels), 0.0f);
                e.position = 0;
            }
            break;
        case AUDIOKIT_DSP_TYPE_SFXREVERB:
        {
            // Mutually prime line lengths (ms at full density), shortened
            // to half as the density falls to 0.
            static const double kLineMs[4] = {29.7, 37.1, 41.1, 43.7};
            const double density = 0.5 + 0.5 * double(p[10]) / 100.0;
            if (format)
            {
                // Buffers get their full-density size even when the density is lower, so a later
                // density change alters only reverbLength and needs no allocation. They hold one
                // mono sample per slot.
                for (int l = 0; l < 4; ++l)
                {
                    e.reverbLines[l].assign(size_t(std::ceil(kLineMs[l] / 1000.0 * rate)) + 1, 0.0f);
                    e.reverbPosition[l] = 0;
                }
                e.preDelay.assign((size_t(std::ceil(0.1 * rate)) + 1) * size_t(channels), 0.0f);
                e.preDelayPosition = 0;
            }
            for (int l = 0; l < 4; ++l)
            {
                // At 48000 Hz the first line is 1425 frames at density 100 and 712 at density 0.
                e.reverbLength[l] = std::max<size_t>(1, size_t(kLineMs[l] * density / 1000.0 * rate));
                e.reverbLength[l] = std::min(e.reverbLength[l], e.reverbLines[l].size());
                // A lower density may have shortened the line to less than the current position,
                // so the position is folded back into range before it is used as an index.
                e.reverbPosition[l] %= e.reverbLength[l];
                // 60 dB down after the decay time: g = 10^(-3 L / (rate T)).
                e.reverbGain[l] = float(std::pow(10.0, -3.0 * double(e.reverbLength[l]) / (rate * double(p[3]))));
            }
            // Kept one below the buffer's frame count, so a read never wraps onto the slot being
            // written: 0.1 s at 48000 Hz is 4800 frames in a buffer of 4801.
            e.preDelayFrames = std::min(size_t(std::lround(double(p[8]) * rate)), e.preDelay.size() / channels - 1);
            break;
        }
        default:
            break;
    }
    e.dirty = false;
}

void RunEcho(EffectState& e, const float* in, float* out, unsigned int frames, int channels)
{
    const float decay = e.parameters[1], dry = e.parameters[3], wet = e.parameters[4];
    const size_t n = e.lineFrames, d = e.delayFrames;
    for (unsigned int i = 0; i < frames; ++i)
    {
        // Adding n first keeps the unsigned subtraction from going below zero: position 0 with n =
        // 240001 and d = 24000 reads slot 216001.
        const size_t read = (e.position + n - d) % n;
        for (int c = 0; c < channels; ++c)
        {
            const float x = in[size_t(i) * size_t(channels) + size_t(c)];
            const float delayed = e.line[read * size_t(channels) + size_t(c)];
            // Stores the input plus the decayed echo, before the dry and wet mix, so those levels
            // do not affect the repeats. With decay 0.5 a single 1.0 comes back as 1.0, 0.5, 0.25
            // and so on, each d frames apart.
            e.line[e.position * size_t(channels) + size_t(c)] = x + decay * delayed;
            out[size_t(i) * size_t(channels) + size_t(c)] = dry * x + wet * delayed;
        }
        e.position = (e.position + 1) % n;
    }
}

// Keeps no state and treats samples one by one, so it needs a total count rather than channels.
// Level 0 changes nothing; level 0.5 gives k = 2, which lifts 0.5 to 0.75 and leaves 1.0 at 1.0.
// The cap at 0.999 keeps the divisor of k above zero.
void RunDistortion(EffectState& e, const float* in, float* out, size_t count)
{
    // Soft clip: y = (1 + k) x / (1 + k |x|), k = 2 level / (1 - level).
    const float level = std::min(e.parameters[0], 0.999f);
    const float k = 2.0f * level / (1.0f - level);
    for (size_t i = 0; i < count; ++i)
        out[i] = (1.0f + k) * in[i] / (1.0f + k * std::fabs(in[i]));
}

// Reads between two stored frames by linear interpolation, so a sweeping delay moves smoothly.
// With position 0, a delay of 10.25 and 9604 frames, wrapped is 9593.75: a quarter of frame 9593
// plus three quarters of 9594. The delay must be at least 1, or the blend would take in the slot
// not yet written, and less than lineFrames, since one wrap is all it does.
float ReadFractional(const EffectState& e, double delayFrames, int channel)
{
    const double at = double(e.position) - delayFrames;
    const double wrapped = at < 0.0 ? at + double(e.lineFrames) : at;
    const size_t i0 = size_t(wrapped) % e.lineFrames;
    const size_t i1 = (i0 + 1) % e.lineFrames;
    const float frac = float(wrapped - std::floor(wrapped));
    const size_t ch = size_t(e.channels);
    return e.line[i0 * ch + size_t(channel)] * (1.0f - frac) + e.line[i1 * ch + size_t(channel)] * frac;
}

void RunChorus(EffectState& e, const float* in, float* out, unsigned int frames, int channels)
{
    const float* p = e.parameters;
    // At 48000 Hz, 40 ms is 1920 frames, and the initial depth of 0.03 swings each tap by about 58
    // frames either way.
    const double baseFrames = double(p[4]) / 1000.0 * e.rate;
    const double step = 2.0 * kPi * double(p[5]) / e.rate;
    for (unsigned int i = 0; i < frames; ++i)
    {
        // Three taps whose delays swing by depth around the base delay, a
        // quarter period apart.
        double taps[3];
        for (int t = 0; t < 3; ++t)
            taps[t] = std::clamp(baseFrames * (1.0 + double(p[6]) * std::sin(e.phase + t * kPi / 2.0)), 1.0,
                                 double(e.lineFrames - 2));
        // The taps are worked out once per frame and shared, so all channels sweep together.
        for (int c = 0; c < channels; ++c)
        {
            const float x = in[size_t(i) * size_t(channels) + size_t(c)];
            const float t0 = ReadFractional(e, taps[0], c);
            const float wetSum =
                p[1] * t0 + p[2] * ReadFractional(e, taps[1], c) + p[3] * ReadFractional(e, taps[2], c);
            // Written after the three reads. Only the first tap feeds back, while all three are
            // heard.
            e.line[e.position * size_t(channels) + size_t(c)] = x + p[7] * t0;
            out[size_t(i) * size_t(channels) + size_t(c)] = p[0] * x + wetSum;
        }
        e.position = (e.position + 1) % e.lineFrames;
        e.phase += step;
        // The sine repeats every 2 pi, so taking one turn off is inaudible and keeps phase from
        // growing and losing precision.
        if (e.phase > 2.0 * kPi)
            e.phase -= 2.0 * kPi;
    }
}

void RunReverb(EffectState& e, const float* in, float* out, unsigned int frames, int channels)
{
    const float* p = e.parameters;
    const float dry = MillibelsToGain(p[0]);
    // Millibels add where gains multiply, so room and reverb level are summed first. At the
    // initial values, -10000 and 0, the reverb is practically silent. zoneLevel is read here for
    // every block and needs no dirty flag.
    const float wet = MillibelsToGain(p[1] + p[7]) * e.zoneLevel;
    const size_t preFrames = e.preDelay.size() / size_t(channels);
    for (unsigned int i = 0; i < frames; ++i)
    {
        // The mono sum enters after the reverb delay.
        float mono = 0.0f;
        for (int c = 0; c < channels; ++c)
            mono += in[size_t(i) * size_t(channels) + size_t(c)];
        mono /= float(channels);
        const size_t read = (e.preDelayPosition + preFrames - e.preDelayFrames) % preFrames;
        // With no delay, read equals the current position, which still holds the oldest sample
        // because mono is stored a line later; the fresh value is used instead.
        const float entering = e.preDelayFrames == 0 ? mono : e.preDelay[read];
        e.preDelay[e.preDelayPosition] = mono;
        e.preDelayPosition = (e.preDelayPosition + 1) % preFrames;
        float s[4];
        for (int l = 0; l < 4; ++l)
            s[l] = e.reverbLines[l][e.reverbPosition[l]];
        // Householder feedback: each line gets the others' mean back, which
        // mixes every line into every other at equal energy.
        const float half = 0.5f * (s[0] + s[1] + s[2] + s[3]);
        for (int l = 0; l < 4; ++l)
        {
            e.reverbLines[l][e.reverbPosition[l]] = e.reverbGain[l] * (s[l] - half) + entering;
            e.reverbPosition[l] = (e.reverbPosition[l] + 1) % e.reverbLength[l];
        }
        // Different line pairs feed even and odd channels, so the mono input spreads into a stereo
        // tail, while the dry part stays in its own channel.
        const float left = 0.5f * (s[0] + s[2]) * wet;
        const float right = 0.5f * (s[1] + s[3]) * wet;
        for (int c = 0; c < channels; ++c)
            out[size_t(i) * size_t(channels) + size_t(c)] =
                dry * in[size_t(i) * size_t(channels) + size_t(c)] + ((c & 1) != 0 ? right : left);
    }
}
}  // namespace

const char* EffectTypeName(AUDIOKIT_DSP_TYPE type)
{
    const TypeEntry* entry = Find(type);
    return entry != nullptr ? entry->name : nullptr;
}

int EffectParameterCount(AUDIOKIT_DSP_TYPE type)
{
    const TypeEntry* entry = Find(type);
    return entry != nullptr ? entry->count : 0;
}

const EffectParameter* EffectParameters(AUDIOKIT_DSP_TYPE type)
{
    const TypeEntry* entry = Find(type);
    return entry != nullptr ? entry->parameters : nullptr;
}

// A type missing from the table gets no parameter values and is still stored; ProcessEffect then
// copies its input through.
void InitEffect(EffectState& effect, AUDIOKIT_DSP_TYPE type)
{
    effect.type = type;
    const TypeEntry* entry = Find(type);
    for (int i = 0; entry != nullptr && i < entry->count; ++i)
        effect.parameters[i] = entry->parameters[i].initial;
    effect.dirty = true;
}

AUDIOKIT_RESULT SetEffectParameter(EffectState& effect, int index, float value)
{
    const TypeEntry* entry = Find(effect.type);
    if (entry == nullptr || index < 0 || index >= entry->count)
        return AUDIOKIT_ERR_INVALID_PARAM;
    const EffectParameter& range = entry->parameters[index];
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    if (!(value >= range.minimum && value <= range.maximum))
        return AUDIOKIT_ERR_INVALID_PARAM;
    effect.parameters[index] = value;
    // Nothing is computed here: several changes between two blocks cost a single Prepare.
    effect.dirty = true;
    return AUDIOKIT_OK;
}

void ProcessEffect(EffectState& effect, const float* in, float* out, unsigned int frames, int channels, int rate)
{
    // Returns without touching out, so the caller cannot count on it being filled in this case.
    if (channels <= 0 || rate <= 0)
        return;
    // Must run before the dispatch, since the routines below index lines by the sizes and lengths
    // set there. The first block always gets here with dirty set.
    if (effect.dirty || effect.rate != rate || effect.channels != channels)
        Prepare(effect, channels, rate);
    switch (effect.type)
    {
        case AUDIOKIT_DSP_TYPE_LOWPASS:
        case AUDIOKIT_DSP_TYPE_HIGHPASS:
            RunBiquad(effect.filter, in, out, frames, channels);
            break;
        case AUDIOKIT_DSP_TYPE_ECHO:
            RunEcho(effect, in, out, frames, channels);
            break;
        case AUDIOKIT_DSP_TYPE_DISTORTION:
            RunDistortion(effect, in, out, size_t(frames) * size_t(channels));
            break;
        case AUDIOKIT_DSP_TYPE_CHORUS:
            RunChorus(effect, in, out, frames, channels);
            break;
        case AUDIOKIT_DSP_TYPE_SFXREVERB:
            RunReverb(effect, in, out, frames, channels);
            break;
        default:
            std::copy(in, in + size_t(frames) * size_t(channels), out);
            break;
    }
}
}  // namespace AudioKit
