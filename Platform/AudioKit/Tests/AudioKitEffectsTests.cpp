/*
 * Runs the effect processors directly, without a System or an output. A test prepares an
 * EffectState with InitEffect, sets parameters by index, and passes interleaved stereo through
 * ProcessEffect, which keeps its history in that state between calls. The filters are judged by
 * the power they let through, the delay effects and the reverb by their answer to one impulse, and
 * the distortion by exact values. The last test covers how parameters are refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Platform/AudioKit/AudioKitEffects.h"

namespace
{
using namespace AudioKit;

constexpr int kRate = 48000;

// A stereo sine through one effect; the RMS of the second half (past the
// filter's settling) relative to the input's.
float GainDecibels(AUDIOKIT_DSP_TYPE type, float cutoff, float frequency)
{
    EffectState effect;
    InitEffect(effect, type);
    EXPECT_EQ(AUDIOKIT_OK, SetEffectParameter(effect, 0, cutoff));
    const unsigned int frames = kRate / 2;
    std::vector<float> in(size_t(frames) * 2), out(in.size());
    for (unsigned int i = 0; i < frames; ++i)
        in[2 * i] = in[2 * i + 1] = std::sin(2.0f * 3.14159265f * frequency * float(i) / kRate);
    // Blocks of the mixer's size, so state carries from block to block.
    for (unsigned int first = 0; first < frames; first += 1024)
    {
        // 24000 frames make 23 full blocks and a last one of 448, so the size must be cut to what
        // is left.
        const unsigned int n = std::min(1024u, frames - first);
        ProcessEffect(effect, &in[size_t(first) * 2], &out[size_t(first) * 2], n, 2, kRate);
    }
    double inPower = 0, outPower = 0;
    // The index counts samples, not frames: it starts at 24000 of 48000, which is frame 12000, a
    // quarter of a second in.
    for (size_t i = in.size() / 2; i < in.size(); ++i)
    {
        inPower += double(in[i]) * in[i];
        outPower += double(out[i]) * out[i];
    }
    // These are powers, so the factor is 10, not 20: an output with a hundredth of the input's
    // power gives -20 dB.
    return float(10.0 * std::log10(outPower / inPower));
}

// Sends a single 1.0 in both channels at frame 0 and returns the whole stereo response from one
// ProcessEffect call. The caller sets the parameters first; frame i of the left channel is at
// out[2 * i].
std::vector<float> ImpulseResponse(EffectState& effect, unsigned int frames)
{
    std::vector<float> in(size_t(frames) * 2, 0.0f), out(in.size());
    in[0] = in[1] = 1.0f;
    ProcessEffect(effect, in.data(), out.data(), frames, 2, kRate);
    return out;
}
}  // namespace

TEST(AudioKitEffects, LowAndHighPassAt1kHzPassTheirBandAndCutTheOther)
{
    EXPECT_NEAR(0.0f, GainDecibels(AUDIOKIT_DSP_TYPE_LOWPASS, 1000.0f, 200.0f), 0.5f);
    EXPECT_LE(GainDecibels(AUDIOKIT_DSP_TYPE_LOWPASS, 1000.0f, 8000.0f), -20.0f);
    EXPECT_NEAR(0.0f, GainDecibels(AUDIOKIT_DSP_TYPE_HIGHPASS, 1000.0f, 8000.0f), 0.5f);
    EXPECT_LE(GainDecibels(AUDIOKIT_DSP_TYPE_HIGHPASS, 1000.0f, 125.0f), -20.0f);
}

TEST(AudioKitEffects, EchoOfAnImpulseArrivesAtExactlyTheDelayAndDecays)
{
    EffectState echo;
    InitEffect(echo, AUDIOKIT_DSP_TYPE_ECHO);
    ASSERT_EQ(AUDIOKIT_OK, SetEffectParameter(echo, 0, 10.0f));  // 480 frames
    ASSERT_EQ(AUDIOKIT_OK, SetEffectParameter(echo, 3, 0.25f));  // dry
    ASSERT_EQ(AUDIOKIT_OK, SetEffectParameter(echo, 4, 0.5f));   // wet
    std::vector<float> out = ImpulseResponse(echo, 1000);
    EXPECT_FLOAT_EQ(0.25f, out[0]);
    // Only two repeats fit in 1000 frames, at 480 and 960; the next would fall at 1440. Every
    // other frame must be exactly zero, so a repeat smeared over neighbouring frames fails.
    for (unsigned int i = 1; i < 1000; ++i)
    {
        if (i != 480 && i != 960)
        {
            ASSERT_EQ(0.0f, out[2 * i]) << i;
        }
    }
    EXPECT_FLOAT_EQ(0.5f, out[2 * 480]);
    EXPECT_FLOAT_EQ(0.5f, out[2 * 480 + 1]);
    EXPECT_FLOAT_EQ(0.25f, out[2 * 960]);  // decay ratio 0.5 once more
}

TEST(AudioKitEffects, DistortionSoftClipsByItsLaw)
{
    EffectState distortion;
    InitEffect(distortion, AUDIOKIT_DSP_TYPE_DISTORTION);  // level 0.5: k = 2
    // The law is (1 + k)x / (1 + k|x|). With k = 2, 0.5 gives 1.5 / 2 = 0.75, 0.1 gives 0.3 / 1.2
    // = 0.25, and -1 stays at -1. The four values go in as two stereo frames.
    const float in[4] = {0.0f, 0.5f, -1.0f, 0.1f};
    float out[4];
    ProcessEffect(distortion, in, out, 2, 2, kRate);
    EXPECT_EQ(0.0f, out[0]);
    EXPECT_FLOAT_EQ(3.0f * 0.5f / 2.0f, out[1]);
    EXPECT_FLOAT_EQ(-1.0f, out[2]);
    EXPECT_FLOAT_EQ(3.0f * 0.1f / 1.2f, out[3]);
}

TEST(AudioKitEffects, ChorusWithoutDepthIsTheDryMixPlusTheTapsAtTheDelay)
{
    EffectState chorus;
    InitEffect(chorus, AUDIOKIT_DSP_TYPE_CHORUS);
    ASSERT_EQ(AUDIOKIT_OK, SetEffectParameter(chorus, 4, 10.0f));  // 480 frames
    // With no depth nothing moves the taps, so all three land on frame 480 and add up to 1.5;
    // frame 470 would show one that still wandered.
    ASSERT_EQ(AUDIOKIT_OK, SetEffectParameter(chorus, 6, 0.0f));
    std::vector<float> out = ImpulseResponse(chorus, 600);
    EXPECT_FLOAT_EQ(0.5f, out[0]);
    EXPECT_NEAR(1.5f, out[2 * 480], 1e-5f);  // three taps of 0.5
    EXPECT_NEAR(0.0f, out[2 * 470], 1e-6f);
}

TEST(AudioKitEffects, ReverbTailFallsSixtyDecibelsOverTheDecayTime)
{
    EffectState reverb;
    InitEffect(reverb, AUDIOKIT_DSP_TYPE_SFXREVERB);
    ASSERT_EQ(AUDIOKIT_OK, SetEffectParameter(reverb, 1, 0.0f));       // room
    ASSERT_EQ(AUDIOKIT_OK, SetEffectParameter(reverb, 0, -10000.0f));  // dry off
    ASSERT_EQ(AUDIOKIT_OK, SetEffectParameter(reverb, 3, 0.5f));       // decay time
    std::vector<float> out = ImpulseResponse(reverb, kRate);
    auto energy = [&](size_t from, size_t to)
    {
        double sum = 0;
        for (size_t i = from; i < to; ++i)
            sum += double(out[2 * i]) * out[2 * i];
        return sum;
    };
    const double early = energy(2400, 4800);                 // 50..100 ms
    // Both windows are 2400 frames long and lie one decay time (24000 frames) apart, so the energy
    // ratio should be near one millionth, which is -60 dB.
    const double late = energy(2400 + 24000, 4800 + 24000);  // 0.5 s later
    ASSERT_GT(early, 0.0);
    EXPECT_NEAR(-60.0, 10.0 * std::log10(late / early), 6.0);
}

TEST(AudioKitEffects, ParametersOutsideTheirRangeOrPastTheCountAreRefusedAndKept)
{
    struct Case
    {
        AUDIOKIT_DSP_TYPE type;
        int index;
        float value;
        AUDIOKIT_RESULT result;
        float kept;
    };
    // For a refused value, kept is the default that InitEffect left behind. NAN has a row because
    // it compares false with both ends of a range, so a test for "too low or too high" alone would
    // let it in.
    const Case cases[] = {
        {AUDIOKIT_DSP_TYPE_LOWPASS, 0, 5.0f, AUDIOKIT_ERR_INVALID_PARAM, 5000.0f},
        {AUDIOKIT_DSP_TYPE_LOWPASS, 1, 10.0f, AUDIOKIT_OK, 10.0f},
        {AUDIOKIT_DSP_TYPE_LOWPASS, 2, 1.0f, AUDIOKIT_ERR_INVALID_PARAM, 0.0f},
        {AUDIOKIT_DSP_TYPE_ECHO, 0, 6000.0f, AUDIOKIT_ERR_INVALID_PARAM, 500.0f},
        {AUDIOKIT_DSP_TYPE_CHORUS, 5, 25.0f, AUDIOKIT_ERR_INVALID_PARAM, 0.8f},
        {AUDIOKIT_DSP_TYPE_SFXREVERB, 6, 0.5f, AUDIOKIT_ERR_INVALID_PARAM, 0.02f},
        {AUDIOKIT_DSP_TYPE_SFXREVERB, 6, NAN, AUDIOKIT_ERR_INVALID_PARAM, 0.02f},
        {AUDIOKIT_DSP_TYPE_DISTORTION, -1, 0.5f, AUDIOKIT_ERR_INVALID_PARAM, 0.0f},
    };
    for (const Case& c : cases)
    {
        EffectState effect;
        InitEffect(effect, c.type);
        EXPECT_EQ(c.result, SetEffectParameter(effect, c.index, c.value)) << c.type << "/" << c.index;
        // The rows with index 2 and -1 name no parameter, so they are judged by the result alone
        // and the array is not read for them.
        if (c.index >= 0 && c.index < EffectParameterCount(c.type))
        {
            EXPECT_FLOAT_EQ(c.kept, effect.parameters[c.index]) << c.type << "/" << c.index;
        }
    }
}
