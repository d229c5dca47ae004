/*
 * Builds the running form of an audio mixer from its constant data and keeps the kit's groups and
 * units in step with it. Creation makes channel groups, side-chain buffers and effect units, then
 * runs a first update. Each later update blends parameters towards the current snapshot, lays
 * exposed overrides on top and sends the kit just the values that changed. Snapshot changes and
 * overrides merely alter state that the next update picks up. The update also suspends an idle
 * mixer, using a level and a countdown shared with the fader unit, and destruction needs the same
 * constant data again for its counts.
 */
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Files/GUID.h"
#include "Runtime/Logging/LogAssert.h"

using namespace AudioMixerBlob;

namespace
{
const char kRuntimeSource[] = "Runtime/Audio/mixer/audiomixerruntime";
// Serves two purposes: it marks an exposed parameter without an override, and in lastAppliedValues
// it differs from any finite value, which forces the first update to apply everything.
constexpr float kNoOverride = -std::numeric_limits<float>::infinity();
constexpr std::memory_order kRelaxed = std::memory_order_relaxed;
// The rate the suspend countdown is armed with when the kit cannot say.
constexpr int kFallbackSampleRate = 48000;

// Logs a failure and reports it as false, so callers can either branch on the result or carry on.
// Codes outside 0 to 95 are not passed to the string lookup.
bool Check(AUDIOKIT_RESULT result, int line)
{
    if (result == AUDIOKIT_OK)
        return true;
    PrintConsole("AudioKit error in %s line %d: code=%s (%d)\n", kRuntimeSource, line,
                 result >= 0 && result <= 95 ? AudioKit_ErrorString(result) : "Unknown error.", int(result));
    return false;
}
// A macro so that __LINE__ is the line of the failing call and not one inside Check.
#define MIXER_CHECK(call) Check((call), __LINE__)

// An empty array counts as success even if the allocator returns null for it, so a mixer without
// effects or exposed parameters can still be built.
template <class T>
bool MakeArray(Kinemot::memory::Allocator& allocator, T*& array, size_t count)
{
    array = allocator.ConstructArray<T>(count);
    return count == 0 || array != nullptr;
}

// Accepts null, and resets the pointer after freeing. The count must be the one the array was made
// with, unless the element type has nothing to destroy.
template <class T>
void GiveArray(Kinemot::memory::Allocator& allocator, T*& array, size_t count)
{
    if (array == nullptr)
        return;
    for (size_t i = 0; i < count; ++i)
        array[i].~T();
    allocator.Deallocate(array);
    array = nullptr;
}

// Returns the first factory whose name matches, skipping empty slots and those without a
// description. The comparison stops at the size of the name field.
AudioPluginDSPFactory* FindPluginFactory(const char* name)
{
    if (name == nullptr)
        return nullptr;
    int count = 0;
    AudioPluginDSPFactory** factories = GetAudioPluginDSPFactories(&count);
    for (int i = 0; i < count; ++i)
    {
        const AudioPluginDSPDescription* d = factories[i] != nullptr ? factories[i]->GetDescription() : nullptr;
        if (d != nullptr && strncmp(d->definition.name, name, sizeof(d->definition.name)) == 0)
            return factories[i];
    }
    return nullptr;
}

// Type 0 is looked up as a plug-in but names start at 1000: it has none.
const char* PluginName(const AudioMixerConstant& c, int32_t type)
{
    if (type < kMixerEffectFirstPlugin)
        return nullptr;
    // Type numbers map to positions in the name buffer: kMixerEffectFirstPlugin asks for name 0,
    // the next type for name 1.
    return FindMixerName(c.pluginEffectNameBuffer.Get(), c.pluginEffectNameBufferSize,
                         uint32_t(type - kMixerEffectFirstPlugin));
}

// The factory object lasts just for this call, while the definition given to it is an entry of a
// static table.
AudioKit::DSP* CreateBuiltin(MixerBuiltinEffect which, AudioKit::System* system, void* effectData, float* sideChain)
{
    AudioPluginDSPFactory factory(GetMixerBuiltinDefinition(which), false);
    return factory.CreateDSP(system, effectData, sideChain);
}

// Whether the unit of an effect is switched off: only units of kit or
// plug-in effects, and a send whose level reached 0, ever are.
bool WantsBypass(const AudioMixerConstant& c, uint32_t j, float wet)
{
    const EffectConstant& effect = c.effects[j];
    // A send at level 0.5 makes this false, so neither its own bypass flag nor its group's
    // switches it off. For a kit or plug-in effect either flag is enough, whatever the level.
    const bool byLevel = effect.type >= 0 || (wet == 0.0f && effect.type == kMixerEffectSend);
    return byLevel && (wet == 0.0f || c.groups[effect.groupConstantIndex].bypassEffects || effect.bypass);
}

// Reads the state first so that setBypass is called just on a real change. If the read fails, the
// unit is left as it is.
void ApplyBypass(AudioKit::DSP* unit, bool bypass)
{
    bool current = false;
    if (MIXER_CHECK(unit->getBypass(&current)) && current != bypass)
        MIXER_CHECK(unit->setBypass(bypass));
}
}  // namespace

// Approximates 2^x by a quadratic for the fraction and an exact power of two for the whole part.
// For 1.5 the parts are 1 and 0.5, giving 1.4206 * 2 = 2.841, where the exact value is 2.828. At a
// fraction near 1 the quadratic approaches 2, so neighbouring pieces join up.
float MixerFastExp2(float x)
{
    // Written as a negated comparison so that NaN also ends up at -127 and does not reach the
    // conversion to int.
    if (!(x >= -127.0f))
        x = -127.0f;
    const float i = std::floor(x);
    const float f = x - i;
    return std::ldexp(1.0f + 0.6822701f * f + 0.31772992f * f * f, int(i));
}

namespace
{
// The decibel multiplier as the 32-bit float 0x4054ABF7.
float DecibelMultiplier()
{
    const uint32_t bits = 0x4054ABF7u;
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}
}  // namespace

// -80 dB and below give exactly 0, not just a small number. WantsBypass relies on that, since it
// compares the level with 0. At the other end 0 dB gives exactly 1.
float MixerDecibelsToLinear(float decibels)
{
    if (decibels <= -80.0f)
        return 0.0f;
    return MixerFastExp2(decibels * 0.05f * DecibelMultiplier());
}

// Uses 0.1 where the amplitude version uses 0.05, and has no cut-off: -80 dB gives a small
// positive power here.
float MixerDecibelsToPower(float decibels)
{
    return MixerFastExp2(decibels * 0.1f * DecibelMultiplier());
}

// Blends from a to b at progress e by the given shape. With a = 0, b = 10 and e = 0.25, shapes 0
// to 3 give 2.5, 1.5625, 0.625 and 5. Shape 4 jumps to b as soon as progress leaves 0, and shape 5
// holds a until progress reaches 1. An unknown shape yields 0, not a.
float MixerTransitionValue(uint32_t shape, float a, float b, float e)
{
    const float clamped = std::fmax(e, 0.0f);
    switch (shape)
    {
        case 0:
            return a + e * (b - a);
        case 1:
            return a + (3.0f * clamped * clamped - 2.0f * clamped * clamped * clamped) * (b - a);
        case 2:
            return a + e * e * (b - a);
        case 3:
            return a + std::sqrt(clamped) * (b - a);
        case 4:
            return e > 1e-9f ? b : a;
        case 5:
            return e < 1.0f ? a : b;
        default:
            return 0.0f;
    }
}

// Returns null for a missing system, invalid constant data, or a failed array or group; a failed
// effect unit is merely logged and its slot stays empty. The result keeps a pointer to c, which
// therefore has to outlive it.
AudioMixerMemory* CreateAudioMixerMemory(const AudioMixerConstant& c, AudioKit::System* system,
                                         Kinemot::memory::Allocator& allocator, int requested, bool suspend)
{
    if (system == nullptr || ValidateAudioMixerConstant(c) != nullptr)
        return nullptr;
    // A negative request means the first snapshot and one past the end the last: with 3 snapshots,
    // 7 becomes 2.
    const int start = requested >= 0 ? std::min(requested, int(c.snapshotCount) - 1) : 0;
    // The first snapshot's count sizes the per-parameter arrays, and UpdateAudioMixer reads that
    // many values from whichever snapshot is current, so the snapshots have to agree on it.
    const uint32_t n = c.snapshots[0].valueCount;
    const uint32_t groups = c.groupCount;
    const uint32_t effects = c.effectCount;

    AudioMixerMemory* m = allocator.Construct<AudioMixerMemory>();
    if (m == nullptr)
        return nullptr;
    m->constant = &c;
    m->parameterCount = n;
    bool ok = MakeArray(allocator, m->embeddedFaders, groups) && MakeArray(allocator, m->vuFaders, groups) &&
              MakeArray(allocator, m->channelGroups, groups) && MakeArray(allocator, m->vuFaderUnits, groups) &&
              MakeArray(allocator, m->effects, effects) && MakeArray(allocator, m->muted, groups) &&
              MakeArray(allocator, m->startValues, n) && MakeArray(allocator, m->currentValues, n) &&
              MakeArray(allocator, m->lastAppliedValues, n) && MakeArray(allocator, m->changed, n) &&
              MakeArray(allocator, m->exposedOverrides, c.exposedParameterCount);
    if (ok)
    {
        // Cleared before any kit object is made, so that a failure halfway leaves null in the
        // slots not reached and DestroyAudioMixerMemory skips them.
        for (uint32_t g = 0; g < groups; ++g)
            m->channelGroups[g] = nullptr, m->vuFaderUnits[g] = nullptr, m->muted[g] = 0;
        ok = MIXER_CHECK(system->createChannelGroup("MuteGroup", &m->muteGroup)) && m->muteGroup != nullptr;
    }
    // Muted for good: GetGroupChannelGroupByGUID hands this group out in place of a muted one.
    if (ok)
        MIXER_CHECK(m->muteGroup->setMute(true));

    int sampleRate = kFallbackSampleRate;
    int outputChannels = 8;
    AUDIOKIT_SOUND_FORMAT format = AUDIOKIT_SOUND_FORMAT_NONE;
    int maxInput = 0;
    AUDIOKIT_RESAMPLER resampler = AUDIOKIT_RESAMPLER_LINEAR;
    int bits = 0;
    if (!MIXER_CHECK(system->getSoftwareFormat(&sampleRate, &format, &outputChannels, &maxInput, &resampler, &bits)))
    {
        // Set again because the failed call may have written to them.
        sampleRate = kFallbackSampleRate;
        outputChannels = 8;
    }
    // If the length stays 0, no side-chain buffer is handed out below, and sends then create no
    // unit.
    unsigned int bufferLength = 0;
    int bufferCount = 0;
    MIXER_CHECK(system->getDSPBufferSize(&bufferLength, &bufferCount));

    // The names are read in one pass: the buffer holds them in group order.
    const char* names = c.groupNameBuffer.Get();
    // For a buffer of "Master", 0, "Music", 0 the first group takes offset 0 and the second offset
    // 7. A last name without a terminator is dropped, and the groups from there on get an empty
    // name.
    uint32_t nameAt = 0;
    for (uint32_t g = 0; ok && g < groups; ++g)
    {
        // Each group starts with its VU fader in charge of the gain; an embedded fader found among
        // the effects takes that over below.
        m->vuFaders[g].flags.store(kMixerFaderGainActive, kRelaxed);
        const char* name = nullptr;
        if (names != nullptr && nameAt < c.groupNameBufferSize)
        {
            const void* end = memchr(names + nameAt, 0, c.groupNameBufferSize - nameAt);
            if (end != nullptr)
            {
                name = names + nameAt;
                nameAt = uint32_t(static_cast<const char*>(end) - names) + 1;
            }
            else
                nameAt = c.groupNameBufferSize;
        }
        ok = MIXER_CHECK(system->createChannelGroup(name != nullptr ? name : "", &m->channelGroups[g])) &&
             m->channelGroups[g] != nullptr;
    }
    if (!ok)
    {
        DestroyAudioMixerMemory(m, c, system, allocator);
        return nullptr;
    }
    // Group 0 is the root of the tree. It starts below the mute group, and RouteMixerOutput later
    // adds it to the real output.
    MIXER_CHECK(m->muteGroup->addGroup(m->channelGroups[0]));
    // A separate loop, so that each parent's channel group exists whatever order the groups are
    // stored in.
    for (uint32_t g = 1; g < groups; ++g)
        MIXER_CHECK(m->channelGroups[c.groups[g].parentConstantIndex]->addGroup(m->channelGroups[g]));

    // One side-chain buffer per effect that receives sends, in effect order;
    // plug-in targets past the stored buffer count get none.
    const size_t bufferFloats = size_t(bufferLength) * size_t(outputChannels > 0 ? outputChannels : 0);
    const uint32_t buffers = std::min(c.numSideChainBuffers, effects);
    // One allocation is shared out in equal slices: with 1024 frames and 2 channels a slice is
    // 2048 floats and the second target starts at offset 2048.
    if (!MakeArray(allocator, m->sideChainMemory, size_t(buffers) * bufferFloats))
    {
        DestroyAudioMixerMemory(m, c, system, allocator);
        return nullptr;
    }
    uint32_t nextBuffer = 0;
    // Has to finish before units are created, because a send copies its target's buffer pointer
    // and the target may come later in the effect list.
    for (uint32_t j = 0; j < effects; ++j)
    {
        const int32_t t = c.effects[j].type;
        bool target = t == kMixerEffectDuckVolume || t == kMixerEffectReceive;
        if (t == 0 || t >= kMixerEffectFirstPlugin)
        {
            AudioPluginDSPFactory* factory = FindPluginFactory(PluginName(c, t));
            target = factory != nullptr && factory->GetDescription() != nullptr &&
                     (factory->GetDescription()->definition.flags & kAudioPluginFlagSideChainTarget) != 0;
        }
        if (target && nextBuffer < buffers && bufferFloats != 0)
            m->effects[j].sideChainBuffer = m->sideChainMemory + size_t(nextBuffer++) * bufferFloats;
    }

    for (uint32_t j = 0; j < effects; ++j)
    {
        const EffectConstant& effect = c.effects[j];
        AudioMixerEffectMemory& record = m->effects[j];
        AudioKit::ChannelGroup* group = m->channelGroups[effect.groupConstantIndex];
        const int32_t t = effect.type;
        // The kit's own type number, or 0 for a plug-in: 5 stays 5, while 0 and 1003 both become
        // 0. A negative type that is not one of the four handled next becomes 1.
        const int W = t < 0 ? 1 : (t > 999 ? 0 : t);
        AudioKit::DSP* unit = nullptr;
        if (t == kMixerEffectDuckVolume || t == kMixerEffectReceive || t == kMixerEffectSend ||
            t == kMixerEffectEmbeddedFader)
        {
            if (t == kMixerEffectSend)
            {
                // A send without a target that takes sends makes no unit and
                // says nothing.
                const uint32_t to = effect.sendTargetEffectIndex;
                if (to == kNoIndex || m->effects[to].sideChainBuffer == nullptr)
                    continue;
                record.sideChainBuffer = m->effects[to].sideChainBuffer;
                // The send gets its effect record as data and reads wetLevel from it in each
                // block, so the record must not move while the unit exists.
                unit = CreateBuiltin(kMixerBuiltinSend, system, &record, record.sideChainBuffer);
            }
            else if (t == kMixerEffectEmbeddedFader)
            {
                MixerGroupFader& fader = m->embeddedFaders[effect.groupConstantIndex];
                unit = CreateBuiltin(kMixerBuiltinEmbeddedFader, system, &fader, nullptr);
                // The time constant is 0.3 s in samples, 14400 at 48000 Hz.
                fader.levelCoefficient = PerStepFraction(0.99f, 0.3f * float(sampleRate));
                fader.flags.fetch_or(kMixerFaderGainActive, kRelaxed);
                // Hands the gain over to the embedded fader. Leaving both flags set would create a
                // VU unit too and apply the volume twice.
                m->vuFaders[effect.groupConstantIndex].flags.fetch_and(~kMixerFaderGainActive, kRelaxed);
            }
            else
                unit = CreateBuiltin(t == kMixerEffectDuckVolume ? kMixerBuiltinDuckVolume : kMixerBuiltinReceive,
                                     system, &record, record.sideChainBuffer);
            if (unit != nullptr)
            {
                // Stays bypassed until the whole graph is wired up; the loops near the end of this
                // function lift it.
                MIXER_CHECK(unit->setBypass(true));
                MIXER_CHECK(group->addDSP(unit, nullptr));
            }
        }
        else if (W != 0)
        {
            if (MIXER_CHECK(system->createDSPByType(AUDIOKIT_DSP_TYPE(W), &unit)) && unit != nullptr)
                MIXER_CHECK(group->addDSP(unit, nullptr));
            else
            {
                // Drops whatever the failed call may have left, so that the record ends up with
                // null and later code skips this effect.
                unit = nullptr;
                ErrorString("Could not initialise internal audio effect");
            }
        }
        else
        {
            const char* name = PluginName(c, t);
            AudioPluginDSPFactory* factory = FindPluginFactory(name);
            if (factory == nullptr)
            {
                ErrorString(
                    Format("Audio effect %s could not be found. Check that the project contains the correct "
                           "native audio plugin libraries and that the importer settings are set up correctly.",
                           name != nullptr ? name : ""));
                continue;
            }
            unit = factory->CreateDSP(system, nullptr, record.sideChainBuffer);
            if (unit != nullptr)
                MIXER_CHECK(group->addDSP(unit, nullptr));
            else
            {
                ErrorString(
                    Format("Audio effect %s could not be found. Check that the project contains the correct "
                           "native audio plugin libraries and that the importer settings are set up correctly.",
                           factory->GetDescription()->definition.name));
                continue;
            }
        }
        record.unit = unit;
        if (unit == nullptr)
            ErrorString(
                Format("AudioMixer: Instantiation of DSP effect of type %d failed. The target platform does "
                       "not seem to support it.\n",
                       W));
    }

    // Groups whose embedded fader took the gain are skipped. The others get a unit that works
    // directly on their record in vuFaders, so that array must outlive the units.
    for (uint32_t g = 0; g < groups; ++g)
    {
        if ((m->vuFaders[g].flags.load(kRelaxed) & kMixerFaderGainActive) == 0)
            continue;
        AudioKit::DSP* unit = CreateBuiltin(kMixerBuiltinVUFader, system, &m->vuFaders[g], nullptr);
        m->vuFaderUnits[g] = unit;
        if (unit != nullptr)
        {
            MIXER_CHECK(unit->setBypass(true));
            MIXER_CHECK(m->channelGroups[g]->addDSP(unit, nullptr));
        }
    }

    // Gives an effect with a wet mix parameter a dry path around it, from the unit feeding it
    // straight to the unit it feeds. This runs after the units have been added, since the
    // neighbours it asks for depend on the finished chain.
    for (uint32_t j = 0; j < effects; ++j)
    {
        AudioMixerEffectMemory& record = m->effects[j];
        const int32_t t = c.effects[j].type;
        record.wetConnection = record.dryConnection = nullptr;
        // An effect without a wet mix parameter keeps this level of 1, so WantsBypass does not see
        // it as silent.
        record.wetLevel.store(record.unit != nullptr ? 1.0f : 0.0f, kRelaxed);
        if (record.unit == nullptr || c.effects[j].wetMixLevelIndex == kNoIndex || t == kMixerEffectDuckVolume ||
            t == kMixerEffectReceive || t == kMixerEffectSend)
            continue;
        AudioKit::DSP* in = nullptr;
        AudioKit::DSP* out = nullptr;
        if (MIXER_CHECK(record.unit->getInput(0, &in, nullptr)) &&
            MIXER_CHECK(record.unit->getOutput(0, &out, &record.wetConnection)) && in != nullptr && out != nullptr)
            MIXER_CHECK(out->addInput(in, &record.dryConnection));
    }

    // Start values come from snapshot 0 even if another one was requested. With progress at 1 the
    // first update goes straight to the requested snapshot, so no blend from them is heard.
    m->currentSnapshot = start;
    for (uint32_t i = 0; i < n; ++i)
    {
        m->lastAppliedValues[i] = kNoOverride;
        m->startValues[i] = c.snapshots[0].values[i];
        m->currentValues[i] = m->startValues[i];
        m->changed[i] = 0;
    }
    for (uint32_t k = 0; k < c.exposedParameterCount; ++k)
        m->exposedOverrides[k] = kNoOverride;
    m->progress = 1.0f;
    m->duration = 0.0f;

    // The graph is complete, so each unit may run now. The update below can switch some of them
    // off again.
    for (uint32_t j = 0; j < effects; ++j)
        if (m->effects[j].unit != nullptr)
            MIXER_CHECK(m->effects[j].unit->setBypass(false));
    for (uint32_t g = 0; g < groups; ++g)
        if (m->vuFaderUnits[g] != nullptr)
            MIXER_CHECK(m->vuFaderUnits[g]->setBypass(false));
    // Without this flag on the root's VU fader the update does not suspend the mixer on its own.
    if (suspend)
        m->vuFaders[0].flags.fetch_or(kMixerFaderTracksLevel, kRelaxed);
    // Applies each value, as none equals the marker in lastAppliedValues. The large threshold lets
    // a mixer that tracks its level suspend right away when nothing is playing, since its
    // countdown starts at 0.
    UpdateAudioMixer(c, *m, system, 0.0f, 10000.0f);
    return m;
}

// The order inside matters: blend, redo special shapes, apply overrides, push changes, then
// remember what was applied. The threshold is compared with the fader's level, which is a power
// and not decibels.
void UpdateAudioMixer(const AudioMixerConstant& c, AudioMixerMemory& m, AudioKit::System*, float dt, float threshold)
{
    // A duration of 0 or less completes the transition at once and keeps the division below away
    // from zero. Otherwise a dt of 0.5 s in a 2 s transition adds 0.25.
    if (m.duration <= 0.0f)
        m.progress = 1.0f;
    else
        m.progress += dt / m.duration;
    m.progress = std::fmin(m.progress, 1.0f);

    const SnapshotConstant& snapshot = c.snapshots[m.currentSnapshot];
    const float* target = snapshot.values.Get();
    const uint64_t n = m.parameterCount;
    const float e = m.progress;
    float* current = m.currentValues;
    const float* start = m.startValues;
    const float* last = m.lastAppliedValues;
    uint8_t* changed = m.changed;
    // Shape 0 for every parameter, then whether each changed; the few listed
    // with other shapes and the overrides are redone below. Two plain passes
    // over arrays that never overlap: the compiler vectorises both.
    {
        // Equal ends take the target itself, which avoids rounding. It also avoids subtracting
        // equal infinities, whose NaN would count as changed in each update.
        float* __restrict out = current;
        const float* __restrict from = start;
        const float* __restrict to = target;
        for (uint64_t i = 0; i < n; ++i)
            out[i] = from[i] == to[i] ? to[i] : from[i] + e * (to[i] - from[i]);
        uint8_t* __restrict flags = changed;
        const float* __restrict applied = last;
        for (uint64_t i = 0; i < n; ++i)
            flags[i] = out[i] != applied[i];
    }
    const uint32_t* transitionIndices = snapshot.transitionIndices.Get();
    const uint32_t* transitionTypes = snapshot.transitionTypes.Get();
    // The changed flag has to be worked out again here, because the pass above compared the linear
    // result.
    for (uint32_t k = 0; k < snapshot.transitionCount; ++k)
    {
        const uint32_t i = transitionIndices[k];
        const float a = start[i];
        const float b = target[i];
        current[i] = a == b ? b : MixerTransitionValue(transitionTypes[k], a, b, e);
        changed[i] = current[i] != last[i];
    }
    // Runs last so that an override beats the snapshot whatever the transition is doing. If two
    // exposed entries name the same parameter, the later one wins.
    for (uint32_t k = 0; k < c.exposedParameterCount; ++k)
        if (m.exposedOverrides[k] != kNoOverride)
        {
            const uint32_t i = c.exposedParameterIndices[k];
            current[i] = m.exposedOverrides[k];
            changed[i] = current[i] != last[i];
        }

    for (uint32_t g = 0; g < c.groupCount; ++g)
    {
        const GroupConstant& group = c.groups[g];
        if (m.changed[group.volumeIndex])
        {
            const float v = MixerDecibelsToLinear(current[group.volumeIndex]);
            bool faded = false;
            // After creation exactly one of the two has its gain active, so the volume reaches one
            // fader unit. That unit ramps to it over its next block.
            for (MixerGroupFader* fader : {&m.embeddedFaders[g], &m.vuFaders[g]})
                if ((fader->flags.load(kRelaxed) & kMixerFaderGainActive) != 0)
                {
                    fader->targetGain.store(v, kRelaxed);
                    faded = true;
                }
            if (faded)
                MIXER_CHECK(m.channelGroups[g]->setVolume2(v));
        }
        if (m.changed[group.pitchIndex])
            m.channelGroups[g]->setPitch(current[group.pitchIndex]);
    }

    for (uint32_t j = 0; j < c.effectCount; ++j)
    {
        const EffectConstant& effect = c.effects[j];
        AudioMixerEffectMemory& record = m.effects[j];
        if (record.unit == nullptr)
            continue;
        if (effect.wetMixLevelIndex != kNoIndex && m.changed[effect.wetMixLevelIndex])
        {
            const float w = MixerDecibelsToLinear(current[effect.wetMixLevelIndex]);
            record.wetLevel.store(w, kRelaxed);
            if (record.wetConnection != nullptr)
            {
                // Wet and dry shares add up to one for an effect with no dry path before it: a
                // level of 0.25 leaves 0.75 dry.
                MIXER_CHECK(record.wetConnection->setMix(w));
                if (record.dryConnection != nullptr)
                {
                    // After an effect that has its own dry path the dry share
                    // is what that effect's wet path leaves, 1 - its level, so
                    // that each pair of paths sums to one.
                    float G = 1.0f;
                    // With the previous effect at level 0.25 and this one at 0.5, the dry share is
                    // 0.5 * 0.75 = 0.375.
                    if (effect.prevEffectIndex != kNoIndex &&
                        m.effects[effect.prevEffectIndex].dryConnection != nullptr)
                        G = 1.0f - m.effects[effect.prevEffectIndex].wetLevel.load(kRelaxed);
                    MIXER_CHECK(record.dryConnection->setMix((1.0f - w) * G));
                }
            }
            // Checked here just when the level changes. Changes to the bypass flags are applied by
            // RefreshEffectBypass.
            ApplyBypass(record.unit, WantsBypass(c, j, w));
        }
        for (uint32_t k = 0; k < effect.parameterCount; ++k)
        {
            // The position in the effect's list is the unit's own parameter number, while the
            // stored index picks the mixer value.
            const uint32_t i = effect.parameterIndices[k];
            if (m.changed[i])
                MIXER_CHECK(record.unit->setParameter(int(k), current[i]));
        }
    }

    // Recorded even if a call above failed, so a failed value is logged once and not sent again
    // until it changes.
    memcpy(m.lastAppliedValues, current, size_t(n) * sizeof(float));

    // A playing channel keeps the mixer awake. Otherwise it is suspended when the level is below
    // the threshold and the countdown has run down to exactly 0. Storing -1 then keeps this branch
    // from running again in each update until the countdown is armed anew.
    if (IsAnyChannelPlaying(m.channelGroups[0]))
        SetMixerSuspended(m, false);
    else
    {
        MixerGroupFader& master = m.vuFaders[0];
        if ((master.flags.load(kRelaxed) & kMixerFaderTracksLevel) != 0 && master.level < threshold &&
            master.suspendCountdown.load(kRelaxed) == 0)
        {
            master.suspendCountdown.store(-1, kRelaxed);
            SetMixerSuspended(m, true);
        }
    }
}

// Changes no unit itself; the next update does the blending. Asking for the snapshot already
// current replaces just the duration, and progress carries on from where it was.
void TransitionToSnapshot(AudioMixerMemory& m, int index, float duration)
{
    // An index outside the snapshots takes the nearest one, as a start does.
    const int last = int(m.constant->snapshotCount) - 1;
    index = index < 0 ? 0 : std::min(index, last);
    if (index != m.currentSnapshot)
    {
        // Starts from the values as they are now, overrides included, so interrupting a blend
        // halfway causes no jump back to the old snapshot.
        memcpy(m.startValues, m.currentValues, size_t(m.parameterCount) * sizeof(float));
        m.progress = 0.0f;
        m.currentSnapshot = index;
    }
    m.duration = duration;
}

// Compares hashes, not text, so two names with the same hash cannot be told apart and the first
// snapshot wins. Returns -1 when there is none.
int FindSnapshotByName(const AudioMixerConstant& c, const char* name)
{
    const uint32_t hash = MixerNameHash(name);
    for (uint32_t i = 0; i < c.snapshotCount; ++i)
        if (c.snapshots[i].nameHash == hash)
            return int(i);
    return -1;
}

// Mixer data without a GUID table gives -1, the same as an unknown GUID.
int FindGroupByGUID(const AudioMixerConstant& c, const GUID& guid)
{
    for (uint32_t i = 0; i < c.groupCount && !c.groupGUIDs.IsNull(); ++i)
    {
        const MixerGUID& g = c.groupGUIDs[i];
        if (g.data[0] == guid.data[0] && g.data[1] == guid.data[1] && g.data[2] == guid.data[2] &&
            g.data[3] == guid.data[3])
            return int(i);
    }
    return -1;
}

// The result is a position among the exposed parameters, as SetExposedParameter expects, and not
// an index into the parameter values.
int FindExposedParameter(const AudioMixerConstant& c, const char* name)
{
    const uint32_t hash = MixerNameHash(name);
    for (uint32_t k = 0; k < c.exposedParameterCount; ++k)
        if (c.exposedParameterNames[k] == hash)
            return int(k);
    return -1;
}

// Answers with the mute group while the group is muted, so the result can change after
// SetGroupMuted and should not be kept. An unknown GUID gives null.
AudioKit::ChannelGroup* GetGroupChannelGroupByGUID(const AudioMixerConstant& c, AudioMixerMemory& m, const GUID& guid)
{
    const int index = FindGroupByGUID(c, guid);
    if (index < 0)
        return nullptr;
    return m.muted[index] ? m.muteGroup : m.channelGroups[index];
}

// A null parent leaves the current routing alone.
void RouteMixerOutput(AudioMixerMemory& m, AudioKit::ChannelGroup* parent)
{
    if (parent != nullptr)
        MIXER_CHECK(parent->addGroup(m.channelGroups[0]));
}

// The index is not checked, so a -1 from FindGroupByGUID must be filtered out first. Child groups
// are not touched; the flag covers this group alone.
void SetGroupMuted(const AudioMixerConstant& c, AudioMixerMemory& m, int group, bool muted)
{
    m.muted[group] = muted;
    for (uint32_t j = 0; j < c.effectCount; ++j)
    {
        const EffectConstant& effect = c.effects[j];
        // Only plug-in units carry the adapter's state.
        if (effect.groupConstantIndex != uint32_t(group) || effect.type < kMixerEffectFirstPlugin ||
            m.effects[j].unit == nullptr)
            continue;
        void* data = nullptr;
        if (!MIXER_CHECK(m.effects[j].unit->getUserData(&data)) || data == nullptr)
            continue;
        AudioPluginEffectState* state = static_cast<AudioPluginEffectState*>(data);
        // Sets or clears a single bit, leaving the adapter's other state flags as they were.
        if (muted)
            state->flags |= kAudioPluginStateMuted;
        else
            state->flags &= ~kAudioPluginStateMuted;
    }
}

// Uses the stored level, so it can run between updates after a bypass flag changed. It is also
// where effects without a wet mix parameter get their bypass applied.
void RefreshEffectBypass(const AudioMixerConstant& c, AudioMixerMemory& m)
{
    for (uint32_t j = 0; j < c.effectCount; ++j)
        if (m.effects[j].unit != nullptr)
            ApplyBypass(m.effects[j].unit, WantsBypass(c, j, m.effects[j].wetLevel.load(kRelaxed)));
}

// Switches the root group's head unit on or off, and the whole mixer with it.
void SetMixerSuspended(AudioMixerMemory& m, bool suspend)
{
    AudioKit::DSP* head = nullptr;
    if (!MIXER_CHECK(m.channelGroups[0]->getDSPHead(&head)) || head == nullptr)
        return;
    // Read before setActive, so the countdown is re-armed when the mixer was already running, not
    // on the call that wakes it.
    bool active = false;
    MIXER_CHECK(head->getActive(&active));
    if (active && !suspend)
    {
        int rate = 0;
        AudioKit::System* system = nullptr;
        AUDIOKIT_SOUND_FORMAT format = AUDIOKIT_SOUND_FORMAT_NONE;
        int channels = 0, maxInput = 0, bits = 0;
        AUDIOKIT_RESAMPLER resampler = AUDIOKIT_RESAMPLER_LINEAR;
        if (!MIXER_CHECK(head->getSystemObject(&system)) || system == nullptr ||
            !MIXER_CHECK(system->getSoftwareFormat(&rate, &format, &channels, &maxInput, &resampler, &bits)) ||
            rate <= 0)
            rate = kFallbackSampleRate;
        // A rate in samples per second makes this one second of audio: at 48000 Hz and 1024 frames
        // a block, it lasts 47 blocks after the last re-arming.
        m.vuFaders[0].suspendCountdown.store(rate, kRelaxed);
    }
    MIXER_CHECK(head->setActive(!suspend));
}

// Searches the group and all groups below it, stopping at the first playing channel. Errors on
// channels are passed over without a log entry, and a null group gives false.
bool IsAnyChannelPlaying(AudioKit::ChannelGroup* group)
{
    // An explicit list of groups still to look at: a deep tree costs no
    // stack.
    std::vector<AudioKit::ChannelGroup*> pending;
    if (group != nullptr)
        pending.push_back(group);
    while (!pending.empty())
    {
        AudioKit::ChannelGroup* at = pending.back();
        pending.pop_back();
        int channels = 0;
        if (at->getNumChannels(&channels) == AUDIOKIT_OK)
            for (int i = 0; i < channels; ++i)
            {
                AudioKit::Channel* channel = nullptr;
                bool playing = false;
                if (at->getChannel(i, &channel) == AUDIOKIT_OK && channel != nullptr &&
                    channel->isPlaying(&playing) == AUDIOKIT_OK && playing)
                    return true;
            }
        int children = 0;
        if (!MIXER_CHECK(at->getNumGroups(&children)))
            continue;
        // Pushed in reverse so that the first child is taken off the list first and groups are
        // visited in their natural order.
        for (int i = children; i-- > 0;)
        {
            AudioKit::ChannelGroup* child = nullptr;
            if (MIXER_CHECK(at->getGroup(i, &child)) && child != nullptr)
                pending.push_back(child);
        }
    }
    return false;
}

// An index outside the range, such as the -1 of a failed lookup, is ignored. The value takes
// effect at the next update and holds through snapshot changes until cleared. Passing minus
// infinity is the same as clearing.
void SetExposedParameter(AudioMixerMemory& m, int index, float value)
{
    if (index >= 0 && uint32_t(index) < m.constant->exposedParameterCount)
        m.exposedOverrides[index] = value;
}

// The next update returns the parameter to the snapshot's blended value at once, without a fade.
void ClearExposedParameter(AudioMixerMemory& m, int index)
{
    SetExposedParameter(m, index, kNoOverride);
}

void ClearAllExposedParameters(const AudioMixerConstant& c, AudioMixerMemory& m)
{
    for (uint32_t k = 0; k < c.exposedParameterCount; ++k)
        m.exposedOverrides[k] = kNoOverride;
}

// Also cleans up after a creation that failed halfway, hence the null tests. The constant must be
// the one used for creation, because its counts drive the loops and the freeing.
void DestroyAudioMixerMemory(AudioMixerMemory* m, const AudioMixerConstant& c, AudioKit::System* system,
                             Kinemot::memory::Allocator& allocator)
{
    if (m == nullptr)
        return;
    // Units go first and memory last: fader records, effect records and side-chain buffers were
    // handed to units as raw pointers, so they must stay valid until the units are released and
    // the kit has been updated.
    for (uint32_t j = 0; m->effects != nullptr && j < c.effectCount; ++j)
        if (m->effects[j].unit != nullptr)
            MIXER_CHECK(m->effects[j].unit->release());
    for (uint32_t g = 0; g < c.groupCount; ++g)
    {
        if (m->vuFaderUnits != nullptr && m->vuFaderUnits[g] != nullptr)
            MIXER_CHECK(m->vuFaderUnits[g]->release());
        if (m->channelGroups != nullptr && m->channelGroups[g] != nullptr)
            MIXER_CHECK(m->channelGroups[g]->release());
    }
    if (m->muteGroup != nullptr)
        MIXER_CHECK(m->muteGroup->release());
    if (system != nullptr)
        MIXER_CHECK(system->update());
    const size_t groups = c.groupCount;
    const size_t n = size_t(m->parameterCount);
    GiveArray(allocator, m->muted, groups);
    GiveArray(allocator, m->embeddedFaders, groups);
    GiveArray(allocator, m->vuFaders, groups);
    GiveArray(allocator, m->channelGroups, groups);
    GiveArray(allocator, m->vuFaderUnits, groups);
    GiveArray(allocator, m->effects, c.effectCount);
    GiveArray(allocator, m->startValues, n);
    GiveArray(allocator, m->currentValues, n);
    GiveArray(allocator, m->lastAppliedValues, n);
    GiveArray(allocator, m->changed, n);
    GiveArray(allocator, m->exposedOverrides, c.exposedParameterCount);
    // A count of 0 is enough here, as floats need no destructor and Deallocate takes just the
    // pointer.
    GiveArray(allocator, m->sideChainMemory, 0);
    // The object came from the allocator, so its destructor is called by hand before the memory
    // goes back.
    m->~AudioMixerMemory();
    allocator.Deallocate(m);
}
