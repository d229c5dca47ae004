#include "tools/DataFolderWriter/SoundContent.h"

#include <algorithm>
#include <cmath>

#include "Platform/AudioKit/AudioKitOggEncoder.h"
#include "Runtime/Audio/AudioClip.h"
#include "tools/DataFolderWriter/ContentReading.h"

namespace ContentWriter
{
namespace
{
constexpr int kRate = 22050;
// The longest clip a description may ask for: the writer holds it whole.
constexpr float kMaxSeconds = 30.0f;
constexpr float kTwoPi = 6.2831853f;

// Noise from a fixed sequence: the same clip on every build.
struct Noise
{
    uint32_t state;
    float Next()
    {
        state = state * 1664525u + 1013904223u;
        return (float)(state >> 8) / 8388608.0f - 1.0f;
    }
};

// A one-pole low-pass filter: coefficient near 1 keeps only the low end.
struct LowPass
{
    float k, y = 0.0f;
    float operator()(float x) { return y += (1.0f - k) * (x - y); }
};
}  // namespace

std::vector<float> SynthesiseSound(const std::string& kind, float seconds, int rate, uint32_t seed)
{
    const size_t count = (size_t)std::max(1.0f, seconds * (float)rate);
    std::vector<float> out(count, 0.0f);
    Noise noise{seed * 2654435761u + 1u};
    const float dt = 1.0f / (float)rate;
    if (kind == "footstep")
    {
        // A soft crunch: low-passed noise with a quick attack and decay.
        LowPass soft{0.85f};
        for (size_t i = 0; i < count; ++i)
        {
            const float t = (float)i * dt;
            out[i] = soft(noise.Next()) * std::min(1.0f, t / 0.005f) * std::exp(-t / 0.035f) * 2.0f;
        }
    }
    else if (kind == "shot")
    {
        // A sharp crack of bright noise over a falling low thump.
        for (size_t i = 0; i < count; ++i)
        {
            const float t = (float)i * dt;
            const float thump = std::sin(kTwoPi * (90.0f - 40.0f * t) * t) * std::exp(-t / 0.12f);
            out[i] = 0.7f * noise.Next() * std::exp(-t / 0.04f) + 0.6f * thump;
        }
    }
    else if (kind == "hit")
    {
        // A dull thud: a low sine and a click.
        for (size_t i = 0; i < count; ++i)
        {
            const float t = (float)i * dt;
            out[i] = 0.8f * std::sin(kTwoPi * 140.0f * t) * std::exp(-t / 0.05f) +
                     0.3f * noise.Next() * std::exp(-t / 0.008f);
        }
    }
    else if (kind == "pickup")
    {
        // A rising two-note chirp.
        float phase = 0.0f;
        for (size_t i = 0; i < count; ++i)
        {
            const float t = (float)i * dt, f = t < seconds * 0.5f ? 660.0f : 990.0f;
            phase += kTwoPi * f * dt;
            out[i] = 0.5f * std::sin(phase) * std::exp(-std::fmod(t, seconds * 0.5f) / 0.08f);
        }
    }
    else if (kind == "craft")
    {
        // Knocks of a tool on wood, four to a second.
        LowPass body{0.7f};
        for (size_t i = 0; i < count; ++i)
        {
            const float t = (float)i * dt, since = std::fmod(t, 0.25f);
            out[i] = 1.5f * body(noise.Next()) * std::exp(-since / 0.02f) +
                     0.4f * std::sin(kTwoPi * 320.0f * since) * std::exp(-since / 0.03f);
        }
    }
    else if (kind == "animal")
    {
        // A low call: a buzzing tone whose pitch rises and falls once.
        float phase = 0.0f;
        for (size_t i = 0; i < count; ++i)
        {
            const float t = (float)i * dt, u = t / seconds;
            phase += kTwoPi * (150.0f + 60.0f * std::sin(3.14159265f * u) + 4.0f * std::sin(kTwoPi * 6.0f * t)) * dt;
            const float tone = std::sin(phase) + 0.5f * std::sin(2.0f * phase) + 0.25f * std::sin(3.0f * phase);
            out[i] = 0.35f * tone * std::sin(3.14159265f * u);
        }
    }
    else if (kind == "wind")
    {
        // Deep noise swelling and easing twice over the clip, which loops:
        // it starts and ends quiet.
        LowPass deep{0.97f};
        for (size_t i = 0; i < count; ++i)
        {
            const float u = (float)i / (float)count;
            out[i] = 4.0f * deep(noise.Next()) * (0.55f - 0.45f * std::cos(kTwoPi * 2.0f * u));
        }
    }
    else
    {
        out.clear();
    }
    for (float& sample : out)
        sample = std::clamp(sample, -1.0f, 1.0f);
    return out;
}

// The clip loads whole into memory as the level loads; its data is an Ogg
// Vorbis file of its own beside the level files.
MadeAsset MakeSoundAsset(const AssetContext& context)
{
    const json& entry = context.entry;
    const std::string& file = context.file;
    const std::string& where = context.where;
    CheckKeys(entry, {"name", "sound", "length", "seed"}, file, where);
    const std::string name = GetString(entry, "name", file, where);
    const std::string kind = GetString(entry, "sound", file, where);
    const float seconds = entry.contains("length") ? GetNumber(entry["length"], file, where, "length") : 0.5f;
    if (!(seconds > 0.0f && seconds <= kMaxSeconds))
        Fail(file, where, "the field 'length' must be above 0 and at most 30 seconds");
    const uint32_t seed = (uint32_t)GetCount(entry, "seed", 1, 1, 65535, file, where);
    const std::vector<float> samples = SynthesiseSound(kind, seconds, kRate, seed);
    if (samples.empty())
        Fail(file, where, "unknown sound " + Quoted(kind) + " (footstep, shot, hit, pickup, craft, animal, wind)");
    std::vector<uint8_t> ogg = AudioKit::EncodeOggVorbis(samples.data(), samples.size(), 1, kRate, 0.5f);
    if (ogg.empty())
        Fail(file, where, "the sound could not be encoded");
    for (char c : name)
        if (!std::isalnum((unsigned char)c) && c != '-' && c != '_')
            Fail(file, where, "a sound's name must be letters, digits, '-' and '_': it names its file");

    AudioClip* clip =
        static_cast<AudioClip*>(Object::Produce(ClassID(AudioClip), 0, kMemBaseObject, kCreateObjectDefault));
    clip->Reset();
    clip->m_Frequency = kRate;
    clip->m_Channels = 1;
    clip->m_BitsPerSample = 16;
    clip->m_Length = (float)samples.size() / (float)kRate;
    clip->m_LoadType = SampleClip::kDecompressOnLoad;
    clip->m_PreloadAudioData = true;
    clip->m_CompressionFormat = 1;
    const std::string path = "Sounds/" + name + ".ogg";
    clip->m_Resource.m_Source = path;
    clip->m_Resource.m_Offset = 0;
    clip->m_Resource.m_Size = ogg.size();
    MadeAsset made;
    made.asset = clip;
    made.dataFiles.emplace_back(path, std::move(ogg));
    return made;
}
}  // namespace ContentWriter
