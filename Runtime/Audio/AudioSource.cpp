/*
 * Plays sound for a GameObject through one main channel, fed by a clip or a custom filter, plus a
 * list of one-shot channels. Setters store a value and push it to the live channels through
 * ForEachChannel, while ApplySettingsToChannel sends the whole set to one channel. Play and
 * PlayOneShot build the channel groups, wake the output mixer, configure a new channel and settle
 * its pause state last. Update or FixedUpdate then refreshes position and distance-driven values,
 * and OnChannelEnded drops finished channels. Stored data enters through Transfer, which converts
 * older layouts, and CheckConsistency brings the values into range.
 */
#include "Runtime/Audio/AudioSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioKitCheck.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioLowPassFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioMixerGroup.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Serialize/ObjectPointerTransfer.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Startup/IPhysics.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// Transfer compares stored data against this number: versions 1 and 2 have conversions of their
// own, and data of another version than this one sets m_Upgraded, which CheckConsistency reads.
constexpr int kAudioSourceVersion = 4;
constexpr uint32_t kHideInEditorMeta = 0x800;
const char* const kSource = "Runtime/Audio/AudioSource";

// Tests the exponent bits directly: all ones means infinity or NaN. For example 1.0f is 0x3f800000
// and fails the test, while infinity is 0x7f800000 and passes. The answer does not depend on how
// the compiler treats floating-point comparisons.
bool IsInfiniteOrNaN(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return (bits & 0x7f800000u) == 0x7f800000u;
}

// Both slopes are zero, so the curve runs level through each key added here. ConvertLegacyRolloff
// fills in slopes itself for its middle keys and uses this for the two end keys.
void AddKey(AnimationCurve& curve, float time, float value)
{
    AnimationCurve::KeyframeType key;
    key.time = time;
    key.value = value;
    key.inSlope = 0.0f;
    key.outSlope = 0.0f;
    curve.AddKey(key);
}

// Empty curves get their default keys; a single key is a constant whose
// value must stay in range.
void MakeCurveConsistent(AnimationCurve& curve, float defaultValue, float maximum)
{
    // Curves with two or more keys pass through unchanged; clamping applies to constants alone.
    if (curve.GetKeyCount() == 0)
        AddKey(curve, 0.0f, defaultValue);
    else if (curve.GetKeyCount() == 1)
    {
        // Works on a local copy, so the range handed to Assign does not lie inside the curve being
        // replaced. With a maximum of 1.1, a single key of 1.5 becomes 1.1 and one of -0.2 becomes
        // 0.
        AnimationCurve::KeyframeType key = curve.GetKey(0);
        key.value = std::clamp(key.value, 0.0f, maximum);
        curve.Assign(&key, &key + 1);
    }
}

// Changes the value of the earliest key and keeps its time, its slopes and the other keys. On a
// one-key curve this replaces the constant; an empty curve stays empty.
void SetFirstKeyValue(AnimationCurve& curve, float value)
{
    if (curve.GetKeyCount() == 0)
        return;
    // The keys are copied out first because Assign replaces the storage they would otherwise be
    // read from.
    dynamic_array<AnimationCurve::KeyframeType> keys(kMemTempAlloc);
    keys.assign(&curve.GetKey(0), &curve.GetKey(0) + curve.GetKeyCount());
    keys[0].value = value;
    curve.Assign(keys.begin(), keys.end());
}

// Curves of the second layout ran over distance; later ones over the
// fraction of the maximum distance.
void ScaleCurveToMaxDistance(AnimationCurve& curve, float maxDistance)
{
    // With a maximum distance of 500, a key stored at distance 250 moves to time 0.5. A maximum of
    // zero would divide by zero, so the curve is then left as it is.
    if (maxDistance > 0.0f && curve.GetKeyCount() != 0)
        curve.ScaleTime(1.0f / maxDistance);
}

// A curve's value at t held inside its key range; a single key is a constant.
float EvaluateDistanceCurve(AnimationCurve& curve, float t)
{
    // The distance fraction can exceed 1 when the listener is beyond the maximum distance. For a
    // curve with keys from 0 to 1, t = 1.4 reads the value at 1. An empty curve gives 0.
    const int count = curve.GetKeyCount();
    if (count == 0)
        return 0.0f;
    if (count == 1)
        return curve.GetKey(0).value;
    const std::pair<float, float> range = curve.GetRange();
    return curve.Evaluate(std::clamp(t, range.first, range.second));
}

AUDIOKIT_VECTOR ToKit(const Vector3f& v)
{
    return AUDIOKIT_VECTOR{v.x, v.y, v.z};
}
}  // namespace

int ReverbMixToRoom(float mix)
{
    double room;
    if (mix > 1.0f)
        room = ((double)mix - 1.0) * 10000.0;
    else if (mix > 0.0f)
        room = std::log10((double)mix) * 2000.0;
    else
        room = -10000.0;
    // Mixes like 1.1 or 0.1 are not exact in float: round away the float
    // error before truncating toward zero, so 1.1 gives 1000 and 0.1 -2000.
    return (int)std::trunc(room + (room < 0 ? -1e-3 : 1e-3));
}

// Stored keys are outside input: evaluation needs them sorted by time and
// finite, so keys without a usable time leave (with a warning) and the rest
// are put in order before anything evaluates the curve.
void RepairStoredKeys(AnimationCurve& curve, const char* owner, const char* name, int instanceID)
{
    const int count = curve.GetKeyCount();
    // The first pass only inspects, so a curve whose keys are already finite and in order returns
    // without being copied or reassigned.
    bool sorted = true;
    int unusable = 0;
    for (int i = 0; i < count; ++i)
    {
        const AnimationCurve::KeyframeType& key = curve.GetKey(i);
        // Comparing with a non-finite neighbour can hide a key that is out of order. That does no
        // harm, because any such neighbour makes unusable nonzero and the curve is rebuilt and
        // sorted anyway.
        if (!std::isfinite(key.time) || !std::isfinite(key.value))
            ++unusable;
        else if (i > 0 && key.time < curve.GetKey(i - 1).time)
            sorted = false;
    }
    if (sorted && unusable == 0)
        return;
    dynamic_array<AnimationCurve::KeyframeType> keys(kMemTempAlloc);
    keys.reserve((size_t)count);
    for (int i = 0; i < count; ++i)
    {
        const AnimationCurve::KeyframeType& key = curve.GetKey(i);
        if (std::isfinite(key.time) && std::isfinite(key.value))
            keys.push_back(key);
    }
    // Sorting comes after the non-finite keys are gone, since a NaN time would break the ordering
    // the sort relies on. The stable sort keeps keys that share a time in their stored order.
    // Times 0, 0.5, 0.2 become 0, 0.2, 0.5.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const AnimationCurve::KeyframeType& a, const AnimationCurve::KeyframeType& b)
                     { return a.time < b.time; });
    if (unusable != 0)
        LogMessage(
            Format("%s curve %s: %d key(s) with a non-finite time or value were dropped.", owner, name, unusable), 0,
            kSource, __LINE__, kLogModeWarning, instanceID);
    // If no key was usable this leaves the curve empty, and CheckConsistency gives empty curves
    // their default keys.
    curve.Assign(keys.begin(), keys.end());
}

// Maps a level from 0 to 1 onto a falling cutoff frequency: 0 gives 22000, 0.5 gives 11005 and 1
// gives 10. A higher level therefore means a duller sound. The input is not clamped here.
float LowpassLevelToCutoff(float level)
{
    return 22000.0f - 21990.0f * level;
}

AudioSource::AudioSource(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
    // Starts as fully 3D, with full reverb mix and no spread. The custom rolloff curve gets no key
    // here; CheckConsistency adds its two default keys when it finds the curve empty.
    AddKey(m_PanLevelCustomCurve, 0.0f, 1.0f);
    AddKey(m_ReverbZoneMixCustomCurve, 0.0f, 1.0f);
    AddKey(m_SpreadCustomCurve, 0.0f, 0.0f);
}

AudioSource::~AudioSource()
{
    // Both links come off their lists first, so that neither list keeps pointing at a source that
    // is going away.
    m_ScheduledLink.Unlink();
    m_PlayingLink.Unlink();
    // The loop ends because deleting a OneShot also takes its link off m_OneShots; front() then
    // returns the next one.
    while (!m_OneShots.empty())
    {
        OneShot* shot = m_OneShots.front();
        // The channel record can outlive this source, so its back pointer is cleared. Otherwise it
        // would refer to freed memory.
        if (SoundChannelInstance* channel = shot->channel.GetInstance())
            channel->m_Owner = nullptr;
        VANTU_DELETE(shot, kMemAudio);
    }
    if (SoundChannelInstance* channel = m_Channel.GetInstance())
        channel->m_Owner = nullptr;
}

// Calls the function for each live channel, passing false for the main one and true for one-shots;
// handles whose record is gone are skipped. The next link is read after the call, so the function
// must not end a channel, because that frees the node being visited. Stop walks the list itself
// for that reason.
template <class Function>
void AudioSource::ForEachChannel(Function function)
{
    if (SoundChannelInstance* channel = m_Channel.GetInstance())
        function(*channel, false);
    for (SoundLink<OneShot>* link = m_OneShots.First(); link != nullptr; link = m_OneShots.Next(link))
        if (SoundChannelInstance* channel = link->object->channel.GetInstance())
            function(*channel, true);
}

// ---- Settings ------------------------------------------------------------

void AudioSource::SetVolume(float volume)
{
    m_Volume = std::clamp(volume, 0.0f, 1.0f);
    ForEachChannel(
        [this](SoundChannelInstance& channel, bool)
        {
            // One-shots receive the same source volume. Their own scale sits apart in
            // m_OneShotVolumeScale, so changing the source volume does not overwrite it.
            channel.m_SourceVolume = m_Volume;
            channel.UpdateVolume();
        });
}

// Refuses a pitch rather than correcting it when it is not finite, or when it is negative and the
// clip cannot play backwards; the old pitch then stays in force. Legacy streams are the one case
// that is clamped.
void AudioSource::SetPitch(float pitch)
{
    if (IsInfiniteOrNaN(pitch))
    {
        LogMessage(std::isnan(pitch) ? "Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!"
                                     : "Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!",
                   0, kSource, __LINE__, kLogModeWarning, GetInstanceID());
        return;
    }
    AudioClip* clip = GetAudioClip();
    // Backward playback needs the samples in memory in uncompressed form. A clip passes if its
    // compression format is 0 or if it is decompressed on load. With no clip assigned, a negative
    // pitch is accepted.
    if (pitch < 0.0f && clip != nullptr && clip->GetCompressionFormat() != 0 &&
        clip->m_LoadType != SampleClip::kDecompressOnLoad)
    {
        LogMessage(
            "Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is only supported "
            "for AudioClips which are stored in an uncompressed format or will be decompressed at load time.",
            0, kSource, __LINE__, kLogModeWarning, GetInstanceID());
        return;
    }
    // Streamed legacy data cannot run backwards, so -1 becomes 0 here, and 5 becomes 3.
    if (clip != nullptr && clip->GetLegacyData() != nullptr && clip->GetLegacyData()->stream != nullptr)
        pitch = std::clamp(pitch, 0.0f, 3.0f);
    m_Pitch = pitch;
    ForEachChannel(
        [this](SoundChannelInstance& channel, bool)
        {
            channel.m_Pitch = m_Pitch;
            channel.UpdatePitch();
        });
}

void AudioSource::SetPriority(int priority)
{
    m_Priority = std::clamp(priority, 0, 256);
    ForEachChannel([this](SoundChannelInstance& channel, bool) { channel.setPriority(m_Priority); });
}

void AudioSource::SetMinDistance(float distance)
{
    // The kit takes both distances in one call, so changing either sends the pair.
    m_MinDistance = std::max(distance, 0.0f);
    ForEachChannel([this](SoundChannelInstance& channel, bool)
                   { channel.set3DMinMaxDistance(m_MinDistance, m_MaxDistance); });
}

void AudioSource::SetMaxDistance(float distance)
{
    // The maximum is raised to the current minimum, so the order of the setters matters. With a
    // minimum of 10, SetMaxDistance(5) stores 10; to lower both, set the minimum first.
    m_MaxDistance = std::max(distance, m_MinDistance);
    ForEachChannel([this](SoundChannelInstance& channel, bool)
                   { channel.set3DMinMaxDistance(m_MinDistance, m_MaxDistance); });
}

void AudioSource::SetPan(float pan)
{
    m_Pan2D = std::clamp(pan, -1.0f, 1.0f);
    ForEachChannel([this](SoundChannelInstance& channel, bool) { channel.setPan(m_Pan2D); });
}

void AudioSource::SetDopplerLevel(float level)
{
    m_DopplerLevel = std::clamp(level, 0.0f, 5.0f);
    ForEachChannel([this](SoundChannelInstance& channel, bool) { channel.set3DDopplerLevel(m_DopplerLevel); });
}

void AudioSource::SetLoop(bool loop)
{
    m_Loop = loop;
    // A one-shot plays its clip once whatever the source's loop says.
    ForEachChannel([this](SoundChannelInstance& channel, bool oneShot) { channel.SetLoop(!oneShot && m_Loop); });
}

void AudioSource::SetMute(bool mute)
{
    m_Mute = mute;
    ForEachChannel([this](SoundChannelInstance& channel, bool) { channel.setMute(m_Mute); });
}

void AudioSource::SetConeInsideAngle(float angle)
{
    m_ConeInsideAngle = angle;
    ForEachChannel([this](SoundChannelInstance& channel, bool)
                   { channel.set3DConeSettings(m_ConeInsideAngle, m_ConeOutsideAngle, m_ConeOutsideVolume); });
}

void AudioSource::SetConeOutsideAngle(float angle)
{
    m_ConeOutsideAngle = angle;
    // Passing the inside angle its own value re-sends all three cone settings, which the kit takes
    // together. SetConeOutsideVolume uses the same route.
    SetConeInsideAngle(m_ConeInsideAngle);
}

void AudioSource::SetConeOutsideVolume(float volume)
{
    m_ConeOutsideVolume = std::clamp(volume, 0.0f, 1.0f);
    SetConeInsideAngle(m_ConeInsideAngle);
}

AudioClip* AudioSource::GetAudioClip() const
{
    return m_AudioClip;
}

void AudioSource::SetAudioClip(AudioClip* clip)
{
    // Clips are compared by instance ID, with 0 for none, so assigning the clip already in place
    // does not interrupt playback.
    const int id = clip != nullptr ? clip->GetInstanceID() : 0;
    if (id == m_AudioClip.GetInstanceID())
        return;
    // Stopping has to come before the swap: OnChannelEnded releases the play count of whichever
    // clip m_AudioClip holds at that moment. With the order reversed, the new clip would lose a
    // count taken for the old one.
    Stop(true);
    m_AudioClip = clip;
}

void AudioSource::ApplySettingsToChannel(SoundChannelInstance& channel, bool oneShot)
{
    // The stored values are already in range: they go out as they are, in
    // the setters' order.
    channel.set3DConeSettings(m_ConeInsideAngle, m_ConeOutsideAngle, m_ConeOutsideVolume);
    channel.set3DDopplerLevel(m_DopplerLevel);
    channel.m_Pitch = m_Pitch;
    channel.UpdatePitch();
    channel.setPriority(m_Priority);
    channel.set3DMinMaxDistance(m_MinDistance, m_MaxDistance);
    channel.setPan(m_Pan2D);
    channel.m_SourceVolume = m_Volume;
    channel.UpdateVolume();
    channel.SetLoop(!oneShot && m_Loop);
    channel.setMute(m_Mute);
}

// Sends the complete stored state again: the group routing once for the source, then the settings
// of each channel. It serves loading, starting the main channel and resuming it.
void AudioSource::ApplyChannelSettings()
{
    ApplyOutputRouting();
    ForEachChannel([this](SoundChannelInstance& channel, bool oneShot) { ApplySettingsToChannel(channel, oneShot); });
}

// ---- Consistency, reset, loading ------------------------------------------

void AudioSource::CheckConsistency()
{
    Super::CheckConsistency();
    m_Volume = std::clamp(m_Volume, 0.0f, 1.0f);
    m_Priority = std::clamp(m_Priority, 0, 256);
    m_Pitch = std::clamp(m_Pitch, -3.0f, 3.0f);
    m_DopplerLevel = std::clamp(m_DopplerLevel, 0.0f, 5.0f);
    m_MinDistance = std::max(m_MinDistance, 0.0f);
    // The minimum is fixed first because the maximum builds on it. The small gap keeps the two
    // apart when the minimum is low, but float rounding swallows it at larger values: 500 +
    // 0.000001 is still 500. Code that divides by the difference therefore has to check for zero.
    m_MaxDistance = std::max(m_MaxDistance, m_MinDistance + 0.000001f);

    // An empty rolloff curve needs two keys, full gain at the source and silence at the maximum
    // distance, whereas MakeCurveConsistent would add only one. Its branch here handles the case
    // of a single key.
    if (m_RolloffCustomCurve.GetKeyCount() == 0)
    {
        AddKey(m_RolloffCustomCurve, 0.0f, 1.0f);
        AddKey(m_RolloffCustomCurve, 1.0f, 0.0f);
    }
    else
        MakeCurveConsistent(m_RolloffCustomCurve, 1.0f, 1.0f);
    // An empty pan curve becomes the constant 0, which is 2D, while the constructor starts a
    // source at 1. Reset empties the curves before calling this, so a reset source ends up with 0.
    MakeCurveConsistent(m_PanLevelCustomCurve, 0.0f, 1.0f);
    MakeCurveConsistent(m_SpreadCustomCurve, 0.0f, 1.0f);
    // The mix may go slightly above 1, up to 1.1, which ReverbMixToRoom turns into a room level of
    // 1000.
    MakeCurveConsistent(m_ReverbZoneMixCustomCurve, 1.0f, 1.1f);

    // Data from before sources had a 3D switch of their own: a clip that was
    // not 3D keeps sounding 2D.
    AudioClip* clip = GetAudioClip();
    // Runs after the curves are made consistent, so each has at least one key. Only a constant pan
    // level is replaced; a curve with several keys is kept as stored.
    if (m_Upgraded && clip != nullptr && m_PanLevelCustomCurve.GetKeyCount() == 1 && !clip->m_Legacy3D)
    {
        SetFirstKeyValue(m_PanLevelCustomCurve, 0.0f);
        SetFirstKeyValue(m_ReverbZoneMixCustomCurve, 0.0f);
    }
}

void AudioSource::Reset()
{
    Super::Reset();
    m_Pitch = 1.0f;
    m_Volume = 1.0f;
    m_Priority = 128;
    m_Loop = m_Mute = m_BypassEffects = m_BypassListenerEffects = m_BypassReverbZones = false;
    m_Pan2D = 0.0f;
    m_DopplerLevel = 1.0f;
    m_MinDistance = 1.0f;
    m_MaxDistance = 500.0f;
    m_ConeInsideAngle = m_ConeOutsideAngle = 360.0f;
    m_ConeOutsideVolume = 1.0f;
    m_RolloffMode = kRolloffLogarithmic;
    m_PlayOnAwake = true;
    // Emptying the curves is enough, because the CheckConsistency call that follows gives each one
    // its default keys.
    for (AnimationCurve* curve :
         {&m_RolloffCustomCurve, &m_PanLevelCustomCurve, &m_SpreadCustomCurve, &m_ReverbZoneMixCustomCurve})
        curve->RemoveKeys(0, curve->GetKeyCount());
    CheckConsistency();
}

void AudioSource::OnAfterLoad(int mode)
{
    // An inactive or disabled source sends nothing now; Play applies the settings when it starts a
    // channel.
    if (GetEnabled() && GetGameObject() != nullptr && GetGameObject()->IsActiveInHierarchy())
        ApplyChannelSettings();
    // Velocity can be derived from the movement since m_LastPosition, so it has to start at the
    // real position. A source loaded at 100 units from a stale origin would otherwise seem to move
    // at 5000 units per second over a 0.02 second frame.
    if ((mode & 0xd) != 0 && GetGameObject() != nullptr)
        if (Transform* transform = GetGameObject()->GetTransform())
            m_LastPosition = transform->GetPosition();
    Super::OnAfterLoad(mode);
}

// Samples the old rolloff formula into m_RolloffCustomCurve, with key times in distance units; the
// caller scales them to fractions of the maximum distance afterwards. The source volume is part of
// the sampled gain, so m_Volume must be read before this runs.
void AudioSource::ConvertLegacyRolloff(float rolloffFactor, float minVolume, float maxVolume)
{
    const float volume = m_Volume;
    auto gain = [&](float d)
    {
        // The gain equals the volume at distance 1. With volume 1 and a factor of 0.1, distance 11
        // gives a divisor of 2 and a gain of 0.5. With a factor of 2, distance 0 gives a divisor
        // of -1, and the plain volume is used instead.
        const float divisor = (d - 1.0f) * rolloffFactor + 1.0f;
        float g = divisor > 0.0f ? volume / divisor : volume;
        // The lower limit is applied last, so it wins if the stored limits cross.
        g = std::min(g, maxVolume);
        return std::max(g, minVolume);
    };
    const float maxDistance = m_MaxDistance;
    m_RolloffCustomCurve.RemoveKeys(0, m_RolloffCustomCurve.GetKeyCount());
    AddKey(m_RolloffCustomCurve, 0.0f, gain(0.0f));
    // Spacing doubles from 0.1, which puts most keys near the source, where the gain changes
    // fastest. A maximum distance of 500 gives 13 keys here, from 0.1 to 409.6, plus one at each
    // end.
    for (float d = 0.1f; d < maxDistance; d *= 2.0f)
    {
        // The slopes are measured separately over a tenth of the distance on either side. Where
        // the gain runs into a volume limit, the two sides differ and the bend is kept.
        const float step = d / 10.0f;
        AnimationCurve::KeyframeType key;
        key.time = d;
        key.value = gain(d);
        key.inSlope = (gain(d) - gain(d - step)) / step;
        key.outSlope = (gain(d + step) - gain(d)) / step;
        m_RolloffCustomCurve.AddKey(key);
    }
    AddKey(m_RolloffCustomCurve, maxDistance, gain(maxDistance));
}

// One body serves the different transfer kinds. Remapping visits only the two object references,
// reading also repairs the curves, and SafeReadTransfer alone converts older versions. The order
// of fields and Align calls belongs to the stored layout, so a change to it needs a matching
// change of version handling.
template <class TransferFunction>
void AudioSource::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (ObjectPointerTransferDetail::kIsRemapping<TransferFunction>)
    {
        transfer.Transfer(m_OutputAudioMixerGroup, "OutputAudioMixerGroup");
        transfer.Transfer(m_AudioClip, "m_audioClip");
        return;
    }
    else
    {
        transfer.SetVersion(kAudioSourceVersion);
        if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        {
            // Remembered for CheckConsistency, which decides from the clip whether an upgraded
            // source should sound 2D.
            if (!transfer.IsCurrentVersion())
                m_Upgraded = true;
            if (transfer.IsVersion(1))
            {
                // These three values have no member of their own. They live on only in the rolloff
                // curve built from them below.
                float minVolume = 0.0f, maxVolume = 1.0f, rolloffFactor = 0.1f;
                transfer.Transfer(m_AudioClip, "m_audioClip");
                transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
                transfer.Transfer(m_Volume, "m_Volume");
                transfer.Transfer(m_Pitch, "m_Pitch");
                transfer.Transfer(minVolume, "m_MinVolume");
                transfer.Transfer(maxVolume, "m_MaxVolume");
                transfer.Transfer(rolloffFactor, "m_RolloffFactor");
                transfer.Transfer(m_Loop, "Loop");
                // Comes after m_Volume has been read, because the curve is sampled from it. This
                // branch does not read a maximum distance, so the conversion and the scaling both
                // use the value the object already holds.
                ConvertLegacyRolloff(rolloffFactor, minVolume, maxVolume);
                m_RolloffMode = kRolloffCustom;
                ScaleCurveToMaxDistance(m_RolloffCustomCurve, m_MaxDistance);
                return;
            }
        }
        transfer.Transfer(m_OutputAudioMixerGroup, "OutputAudioMixerGroup");
        transfer.Transfer(m_AudioClip, "m_audioClip");
        transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake", kHideInEditorMeta);
        // Follows a run of bools so that the next value starts at an aligned position; the later
        // Align calls do the same.
        transfer.Align();
        transfer.Transfer(m_Volume, "m_Volume");
        transfer.Transfer(m_Pitch, "m_Pitch");
        transfer.Transfer(m_Loop, "Loop");
        transfer.Transfer(m_Mute, "Mute");
        transfer.Align();
        transfer.Transfer(m_Priority, "Priority");
        transfer.Transfer(m_DopplerLevel, "DopplerLevel");
        transfer.Transfer(m_MinDistance, "MinDistance");
        transfer.Transfer(m_MaxDistance, "MaxDistance");
        transfer.Transfer(m_Pan2D, "Pan2D");
        transfer.Transfer(m_RolloffMode, "rolloffMode");
        transfer.Transfer(m_BypassEffects, "BypassEffects");
        transfer.Transfer(m_BypassListenerEffects, "BypassListenerEffects");
        transfer.Transfer(m_BypassReverbZones, "BypassReverbZones");
        transfer.Align();
        transfer.Transfer(m_RolloffCustomCurve, "rolloffCustomCurve");
        transfer.Transfer(m_PanLevelCustomCurve, "panLevelCustomCurve");
        transfer.Transfer(m_SpreadCustomCurve, "spreadCustomCurve");
        transfer.Transfer(m_ReverbZoneMixCustomCurve, "reverbZoneMixCustomCurve");
        if constexpr (ObjectPointerTransferDetail::kIsReading<TransferFunction>)
        {
            // Repair comes before the version 2 scaling and before anything evaluates the curves,
            // so both work on finite, ordered keys.
            RepairStoredKeys(m_RolloffCustomCurve, "AudioSource", "rolloffCustomCurve", GetInstanceID());
            RepairStoredKeys(m_PanLevelCustomCurve, "AudioSource", "panLevelCustomCurve", GetInstanceID());
            RepairStoredKeys(m_SpreadCustomCurve, "AudioSource", "spreadCustomCurve", GetInstanceID());
            RepairStoredKeys(m_ReverbZoneMixCustomCurve, "AudioSource", "reverbZoneMixCustomCurve", GetInstanceID());
        }
        if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        {
            // Scaling depends on m_MaxDistance, which has been read above by now. The reverb mix
            // curve is left with its stored times.
            if (transfer.IsVersion(2))
            {
                ScaleCurveToMaxDistance(m_RolloffCustomCurve, m_MaxDistance);
                ScaleCurveToMaxDistance(m_PanLevelCustomCurve, m_MaxDistance);
                ScaleCurveToMaxDistance(m_SpreadCustomCurve, m_MaxDistance);
            }
        }
    }
}

// ---- Rolloff, pause, stop ------------------------------------------------

float AudioSource::GetRolloffGain(float distance)
{
    const float minDistance = m_MinDistance;
    const float maxDistance = m_MaxDistance;
    float gain = 1.0f;
    switch (m_RolloffMode)
    {
        case kRolloffLogarithmic:
        {
            AudioManager* manager = GetAudioManagerIfPresent();
            const float scale = manager != nullptr ? manager->m_RolloffScale : 1.0f;
            // The global scale stretches only the part beyond the minimum distance. With minimum
            // 1, distance 5 and scale 2, the distance becomes 9 and the gain 1/9 instead of 1/5.
            if (minDistance < distance && scale != 1.0f)
                distance = minDistance + scale * (distance - minDistance);
            // Inside the minimum distance the quotient exceeds 1 and the final clamp brings it
            // back to full gain. The lower bound on the divisor covers a source exactly at the
            // listener.
            gain = minDistance / std::max(distance, 1e-6f);
            break;
        }
        case kRolloffLinear:
            // Halfway between the two distances gives 0.5, and beyond the maximum the negative
            // result is clamped to 0. If the distances coincide, the gain stays at 1 rather than
            // dividing by zero.
            if (maxDistance - minDistance > 0.0f)
                gain = (maxDistance - distance) / (maxDistance - minDistance);
            break;
        case kRolloffCustom:
            // The curve runs over the fraction of the maximum distance, so distance 250 of 500
            // reads it at 0.5.
            if (maxDistance > 0.0f)
                gain = m_RolloffCustomCurve.Evaluate(distance / maxDistance);
            break;
        default:
            break;
    }
    return std::clamp(gain, 0.0f, 1.0f);
}

void AudioSource::UpdatePauseState()
{
    AudioManager* manager = GetAudioManagerIfPresent();
    const bool paused = manager != nullptr && manager->IsAudioPaused(false);
    if (manager != nullptr)
    {
        // Zero in m_PauseStartTicks means that no pause is being timed. Only the first call during
        // a pause records the clock; later calls keep that start.
        if (paused && m_PauseStartTicks == 0)
            m_PauseStartTicks = manager->GetDSPClock();
        else if (!paused && m_PauseStartTicks != 0)
        {
            // A scheduled start is moved by the length of the pause, so the remaining wait is
            // preserved. With a start at 96000 and a pause from 48000 to 72000, the new start is
            // 120000.
            if (m_HasScheduledStartDelay)
                ShiftScheduledDelays(manager->GetDSPClock() - m_PauseStartTicks);
            m_PauseStartTicks = 0;
        }
    }
    ForEachChannel(
        [this, paused](SoundChannelInstance& channel, bool)
        {
            // There are two independent reasons to be silent, the source's own hold and the
            // manager's global pause. A channel runs only when neither applies.
            channel.m_Paused = m_Held || paused;
            channel.UpdatePauseState();
        });
}

void AudioSource::ShiftScheduledDelays(uint64_t delta)
{
    SoundChannelInstance* channel = m_Channel.GetInstance();
    if (channel == nullptr || !m_HasScheduledStartDelay)
        return;
    // The kit hands over the 64-bit clock as two 32-bit halves. They are joined before adding so
    // that a carry reaches the upper half: a low half of 0xffffffff plus 1 becomes 0, and the high
    // half grows by one.
    unsigned int hi = 0, lo = 0;
    channel->getDelay(AUDIOKIT_DELAYTYPE_DSPCLOCK_START, &hi, &lo);
    const uint64_t start = ((uint64_t(hi) << 32) | lo) + delta;
    channel->setDelay(AUDIOKIT_DELAYTYPE_DSPCLOCK_START, (unsigned int)(start >> 32), (unsigned int)start);
}

// Ends the main channel and, if asked, the one-shots. Filter units are detached and the source
// leaves the manager only when no one-shot remains, because a one-shot still playing needs both.
void AudioSource::Stop(bool stopOneShots)
{
    m_HasScheduledStartDelay = false;
    if (SoundChannelInstance* channel = m_Channel.GetInstance())
        channel->Stop();
    m_Channel = SoundChannel();
    if (stopOneShots)
    {
        // Stopping a channel destroys its record, which frees that node only:
        // take the next link first.
        for (SoundLink<OneShot>* link = m_OneShots.First(); link != nullptr;)
        {
            SoundLink<OneShot>* next = m_OneShots.Next(link);
            if (SoundChannelInstance* instance = link->object->channel.GetInstance())
                instance->Stop();
            link = next;
        }
    }
    // A filter played as a sound source is tied to this object from both sides, so the unit is
    // removed and both pointers are cleared. Afterwards AttachFilterDSPs treats it as an ordinary
    // filter again.
    if (m_PlayingDSP != nullptr)
    {
        AUDIOKIT_CHECK(kSource, "m_PlayingDSP->remove()", m_PlayingDSP->remove());
        if (AudioCustomFilter* filter = GetCustomFilterOfDSP(m_PlayingDSP))
            filter->m_PlayingSource = nullptr;
        m_PlayingDSP = nullptr;
    }
    if (m_OneShots.empty())
    {
        std::vector<AudioKit::DSP*> dsps;
        // Passing false lists the units that already exist, rather than creating some just to
        // remove them.
        GetFilterDSPs(dsps, false);
        for (AudioKit::DSP* dsp : dsps)
            AUDIOKIT_CHECK(kSource, "dsp->remove()", dsp->remove());
        if (AudioManager* manager = GetAudioManagerIfPresent())
            manager->RemoveSource(this);
    }
}

// ---- Playback ----------------------------------------------------------

bool AudioSource::IsActiveAndEnabled() const
{
    return GetEnabled() && GetGameObject() != nullptr && GetGameObject()->IsActiveInHierarchy();
}

Vector3f AudioSource::GetWorldPosition() const
{
    Transform* transform = GetGameObject() != nullptr ? GetGameObject()->GetTransform() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

// Starts the main channel after the given delay, or resumes it if it is paused, in which case the
// delay is not used. Without working audio it returns silently, while a disabled source logs a
// warning.
void AudioSource::Play(double delay)
{
    AudioManager* manager = GetAudioManagerIfPresent();
    if (manager == nullptr || manager->m_DisableAudio || manager->GetAudioKitSystem() == nullptr)
        return;
    if (!IsActiveAndEnabled())
    {
        LogMessage("Can not play a disabled audio source", 0, kSource, __LINE__, kLogModeWarning, GetInstanceID());
        return;
    }
    // The groups have to exist before a channel can be routed into m_DryGroup.
    CreateChannelGroups();
    WakeOutputMixer();
    AudioClip* clip = GetAudioClip();
    if (SoundChannelInstance* channel = m_Channel.GetInstance())
    {
        channel->setChannelGroup(m_DryGroup);
        if (channel->m_Paused)
        {
            // A paused main channel resumes where it stood.
            ApplyChannelSettings();
            m_Held = false;
            UpdatePauseState();
            return;
        }
        // A running main channel restarts from the beginning, while one-shots of this source keep
        // playing.
        Stop(false);
    }
    if (clip != nullptr)
    {
        m_Channel = clip->CreateChannel(true, 0);
        SoundChannelInstance* created = m_Channel.GetInstance();
        if (created == nullptr)
            return;
        // Counted only once a channel really exists. OnChannelEnded releases the count, using
        // m_Owner to find its way back to this source being set here.
        clip->m_PlayCount.fetch_add(1, std::memory_order_relaxed);
        created->m_Owner = this;
    }
    else
        PlayFilterDSP();
    // Creation can fail, and a source without a clip may have no playable filter. The handle is
    // therefore looked up again before it is used.
    SoundChannelInstance* channel = m_Channel.GetInstance();
    if (channel == nullptr)
        return;
    channel->setChannelGroup(m_DryGroup);
    AttachFilterDSPs();
    ApplyChannelSettings();
    // Position and distance values are set before the pause state is settled, so the channel does
    // not start with stale ones.
    UpdateChannel3D(channel);
    channel->SetPositionPCM(m_StartPositionSamples);
    manager->ScheduleSource(this, delay);
    // Comes last on purpose: routing, settings, start position and schedule are all in place
    // before UpdatePauseState lets the channel run.
    m_Held = false;
    UpdatePauseState();
}

// Plays a custom filter as the sound itself when the source has no clip. Play has already checked
// the manager and the kit system, and this relies on it. On failure m_Channel stays empty, which
// Play tests for.
void AudioSource::PlayFilterDSP()
{
    std::vector<AudioKit::DSP*> dsps;
    if (!GetFilterDSPs(dsps, true))
        return;
    // Only the first filter unit in component order is considered. If that one is not a custom
    // filter, nothing plays, even if a custom filter follows it.
    AudioKit::DSP* dsp = dsps.front();
    AudioCustomFilter* filter = GetCustomFilterOfDSP(dsp);
    Vantu::GameObject* gameObject = GetGameObject();
    if (filter == nullptr)
    {
        LogMessage(Format("Only custom filters can be played. Please add a custom filter or an audioclip to the "
                          "audiosource (%s).",
                          gameObject != nullptr ? gameObject->GetName() : ""),
                   0, kSource, __LINE__, kLogModeWarning, GetInstanceID());
        return;
    }
    // A filter already serving a listener cannot also be played by a source.
    if (filter->m_OwningListener != nullptr)
    {
        LogMessage(kSharedScriptFilterWarning, 0, kSource, __LINE__, kLogModeWarning, GetInstanceID());
        return;
    }
    AudioManager* manager = GetAudioManagerIfPresent();
    AudioKit::System* system = manager->GetAudioKitSystem();
    filter->m_PlayingSource = this;
    // Besides recording what Stop must undo, this makes AttachFilterDSPs skip the unit, so that it
    // is not also added to the wet group as an effect.
    m_PlayingDSP = dsp;
    // The unit may still sit in a group from earlier use, so it is taken out before being played
    // on a channel.
    AUDIOKIT_CHECK(kSource, "m_PlayingDSP->remove()", m_PlayingDSP->remove());
    AudioKit::Channel* audioKitChannel = nullptr;
    const AUDIOKIT_RESULT result = system->playDSP(AUDIOKIT_CHANNEL_FREE, dsp, true, &audioKitChannel);
    if (result == AUDIOKIT_ERR_CHANNEL_ALLOC)
    {
        LogMessage("Ran out of virtual channels. Sound will not be played.", 0, kSource, __LINE__, kLogModeWarning,
                   GetInstanceID());
        return;
    }
    if (result != AUDIOKIT_OK)
    {
        LogMessage(Format("Sound could not be played. AudioKit Error: %s", AudioKit_ErrorString(result)), 0, kSource,
                   __LINE__, kLogModeError, GetInstanceID());
        return;
    }
    // A generating filter has no end of its own, so the channel is set to loop.
    AUDIOKIT_CHECK(kSource, "audioKitChannel->setMode (mode)",
                   audioKitChannel->setMode(AUDIOKIT_SOFTWARE | AUDIOKIT_3D | AUDIOKIT_LOOP_NORMAL));
    int samplerate = 0;
    AUDIOKIT_CHECK(
        kSource, "GetAudioManager().GetAudioKitSystem()->getSoftwareFormat(&samplerate, NULL, NULL, NULL, NULL, NULL)",
        system->getSoftwareFormat(&samplerate, nullptr, nullptr, nullptr, nullptr, nullptr));
    // Running the channel at the mixer's output rate means that the filter's samples need no pitch
    // change.
    AUDIOKIT_CHECK(kSource, "audioKitChannel->setFrequency(samplerate)",
                   audioKitChannel->setFrequency(float(samplerate)));
    // The record has an empty sound handle because no clip stands behind it, so no play count is
    // taken either.
    m_Channel = SoundChannel::Create(SoundHandle(), true);
    if (SoundChannelInstance* record = m_Channel.GetInstance())
    {
        record->SetAudioKitChannel(audioKitChannel);
        record->m_Owner = this;
    }
}

// Refills the list with the filter units of the GameObject in component order and tells whether
// there are any. Both the choice in PlayFilterDSP and the processing order in AttachFilterDSPs
// depend on that order.
bool AudioSource::GetFilterDSPs(std::vector<AudioKit::DSP*>& dsps, bool create)
{
    dsps.clear();
    if (Vantu::GameObject* gameObject = GetGameObject())
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
            if (AudioKit::DSP* dsp = GetComponentFilterDSP(gameObject->GetComponentPtrAtIndex(i), create))
                dsps.push_back(dsp);
    return !dsps.empty();
}

void AudioSource::AttachFilterDSPs()
{
    // No wet group exists until the source first plays or after Cleanup, so there is nothing to
    // attach to.
    if (m_WetGroup == nullptr)
        return;
    std::vector<AudioKit::DSP*> dsps;
    GetFilterDSPs(dsps, true);
    // The kit puts each added unit on top of the group, nearer the output:
    // adding in component order makes the first component process first.
    for (AudioKit::DSP* dsp : dsps)
    {
        if (dsp == m_PlayingDSP)
            continue;
        // Removing before adding makes repeated calls harmless: a unit already in the group is not
        // added twice, and the order follows the current components.
        AUDIOKIT_CHECK(kSource, "dsp->remove()", dsp->remove());
        AUDIOKIT_CHECK(kSource, "m_wetGroup->addDSP(dsp, 0)", m_WetGroup->addDSP(dsp, nullptr));
    }
}

// A component added to the GameObject may be a filter, so the units are attached again at once. If
// the source has not played yet, the missing wet group turns the call into a no-op.
void AudioSource::InitializeClass()
{
    RegisterMessageHandler(
        ClassID(AudioSource), kOnDidAddComponent,
        [](Object* receiver, int, MessageData&) { static_cast<AudioSource*>(receiver)->AttachFilterDSPs(); },
        ClassID(Component));
}

// Plays a clip alongside whatever the source is already playing. Each call gets its own OneShot
// node, so sounds can overlap, and m_AudioClip is left alone. OnChannelEnded frees the node and
// releases the clip's play count.
void AudioSource::PlayOneShot(AudioClip& clip, float volumeScale)
{
    AudioManager* manager = GetAudioManagerIfPresent();
    if (manager == nullptr || manager->m_DisableAudio || manager->GetAudioKitSystem() == nullptr)
        return;
    if (!IsActiveAndEnabled())
    {
        LogMessage("Can not play a disabled audio source", 0, kSource, __LINE__, kLogModeWarning, GetInstanceID());
        return;
    }
    CreateChannelGroups();
    WakeOutputMixer();
    SoundChannel channel = clip.CreateChannel(true, 0);
    SoundChannelInstance* record = channel.GetInstance();
    if (record == nullptr)
        return;
    OneShot* shot = VANTU_NEW(OneShot, kMemAudio);
    shot->owner = this;
    shot->clip = &clip;
    shot->channel = channel;
    clip.m_PlayCount.fetch_add(1, std::memory_order_relaxed);
    // The flag and the scale are set before UpdateVolume, so that the volume is worked out with
    // both in place.
    record->m_Flags |= kSoundChannelOneShot;
    record->m_OneShotVolumeScale = volumeScale;
    record->UpdateVolume();
    record->SetLoop(false);
    record->m_Owner = this;
    AttachFilterDSPs();
    if (m_DryGroup != nullptr)
        record->setChannelGroup(m_DryGroup);
    const AUDIOKIT_VECTOR position = ToKit(GetWorldPosition());
    // The first placement uses zero velocity; Update3D supplies a real one on later updates.
    const AUDIOKIT_VECTOR still = {0.0f, 0.0f, 0.0f};
    record->set3DAttributes(&position, &still);
    m_OneShots.push_back(shot->link);
    // Every other channel already carries the current settings.
    ApplyOutputRouting();
    ApplySettingsToChannel(*record, true);
    manager->AddPlayingSource(this);
    // The hold belongs to the source and not to a single channel, so clearing it also lets a held
    // main channel go on.
    m_Held = false;
    UpdatePauseState();
}

// Called with the shared data of a channel that has ended, which is compared with the handles held
// here. The main channel and the one-shots each release the play count of their own clip. A filter
// played without a clip has none to release.
void AudioSource::OnChannelEnded(void* sharedData)
{
    AudioManager* manager = GetAudioManagerIfPresent();
    if (m_Channel.GetSharedData() == sharedData)
    {
        if (AudioClip* clip = GetAudioClip())
            clip->ReleasePlayCount();
        // The handle is cleared and the source leaves the schedule, so a finished channel is not
        // mistaken for one still waiting to start.
        m_Channel = SoundChannel();
        m_HasScheduledStartDelay = false;
        if (manager != nullptr)
            manager->RemoveScheduledSource(this);
        return;
    }
    for (SoundLink<OneShot>* link = m_OneShots.First(); link != nullptr;)
    {
        // The next link is taken first because deleting the shot frees the node being visited.
        SoundLink<OneShot>* next = m_OneShots.Next(link);
        OneShot* shot = link->object;
        if (shot->channel.GetSharedData() == sharedData)
        {
            if (AudioClip* clip = shot->clip)
                clip->ReleasePlayCount();
            VANTU_DELETE(shot, kMemAudio);
        }
        link = next;
    }
}

// The velocity mode is looked up once and then kept. It decides whether Update or FixedUpdate
// moves the channels, so a source is refreshed by one of them and not by both.
void AudioSource::Update()
{
    if (m_VelocitySource == kVelocityUnknown)
        m_VelocitySource = GetVelocityUpdateMode(GetGameObject());
    if (m_VelocitySource == kVelocityFromPosition)
        Update3D();
}

void AudioSource::FixedUpdate()
{
    if (m_VelocitySource == kVelocityUnknown)
        m_VelocitySource = GetVelocityUpdateMode(GetGameObject());
    if (m_VelocitySource == kVelocityFromRigidbody)
        Update3D();
}

void AudioSource::AddToManager()
{
    // Automatic start is limited to the running game, so sources stay silent while a scene is
    // merely being edited.
    if (m_PlayOnAwake && IsRuntimePlaying())
        Play(0.0);
}

void AudioSource::RemoveFromManager()
{
    Stop(true);
    Cleanup();
}

void AudioSource::Update3D()
{
    if (!IsActiveAndEnabled())
        return;
    for (SoundLink<OneShot>* link = m_OneShots.First(); link != nullptr; link = m_OneShots.Next(link))
        UpdateChannel3D(link->object->channel.GetInstance());
    UpdateChannel3D(m_Channel.GetInstance());
}

bool AudioSource::UpdateChannel3D(SoundChannelInstance* channel)
{
    if (channel == nullptr)
        return false;
    // The call serves to detect a handle the kit no longer knows; whether the channel is playing
    // makes no difference here.
    bool playing = false;
    if (channel->isPlaying(&playing) == AUDIOKIT_ERR_INVALID_HANDLE)
        return false;
    Vantu::GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f velocity(0.0f, 0.0f, 0.0f);
    bool haveVelocity = false;
    // A rigidbody's own velocity is preferred. It is missing when there is no body or no physics
    // module, or when the query fails.
    if (gameObject != nullptr)
        if (Rigidbody* body =
                static_cast<Rigidbody*>(static_cast<void*>(gameObject->GetComponentExactClassID(CLASS_Rigidbody))))
            if (IPhysics* physics = GetPhysicsInterface())
                haveVelocity = physics->GetRigidbodyVelocity(*body, velocity);
    if (!haveVelocity)
    {
        // Without a body, velocity is the movement since m_LastPosition over the frame time: 0.5
        // units in 0.02 seconds gives 25 units per second. Without a time manager it is zero.
        const TimeManager* time = GetTimeManagerPtr();
        const float inverseDelta = time != nullptr ? time->GetInvDeltaTime() : 0.0f;
        velocity = (position - m_LastPosition) * inverseDelta;
    }
    Vector3f cone = transform != nullptr ? QuaternionToEuler(transform->GetRotation()) : Vector3f(0, 0, 0);
    const float length = std::sqrt(cone.x * cone.x + cone.y * cone.y + cone.z * cone.z);
    cone = length > 0.00001f ? cone * (1.0f / length) : Vector3f(0.0f, 0.0f, 0.0f);
    AUDIOKIT_VECTOR orientation = ToKit(cone);
    channel->set3DConeOrientation(&orientation);
    const AUDIOKIT_VECTOR kitPosition = ToKit(position);
    const AUDIOKIT_VECTOR kitVelocity = ToKit(velocity);
    channel->set3DAttributes(&kitPosition, &kitVelocity);

    AudioManager* manager = GetAudioManagerIfPresent();
    AudioListener* listener = manager != nullptr ? manager->GetListener() : nullptr;
    // Everything below depends on the distance to the listener. Without one, pan level, reverb,
    // spread and cutoff keep their last values.
    if (listener != nullptr && listener->GetGameObject() != nullptr && listener->GetGameObject()->GetTransform())
    {
        const Vector3f ear = listener->GetGameObject()->GetTransform()->GetPosition();
        const Vector3f offset = position - ear;
        const float distance = std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
        // The fraction is not limited to 1 here; EvaluateDistanceCurve holds it inside the key
        // range. A maximum distance of zero counts as being at the source.
        const float t = m_MaxDistance > 0.0f ? distance / m_MaxDistance : 0.0f;
        channel->set3DPanLevel(EvaluateDistanceCurve(m_PanLevelCustomCurve, t));
        const float mix = m_BypassReverbZones ? 0.0f : EvaluateDistanceCurve(m_ReverbZoneMixCustomCurve, t);
        AUDIOKIT_REVERB_CHANNELPROPERTIES reverb = {};
        // The current properties are read first so that only the room level changes and the other
        // fields go back as they were.
        channel->getReverbProperties(&reverb);
        reverb.Room = ReverbMixToRoom(mix);
        channel->setReverbProperties(&reverb);
        // The curve holds a fraction of a full circle, so 0.25 becomes 90 degrees. A filter played
        // without a clip gets no spread.
        if (GetAudioClip() != nullptr)
            channel->set3DSpread(EvaluateDistanceCurve(m_SpreadCustomCurve, t) * 360.0f);
        UpdateLowpassByDistance(t);
    }
    m_LastPosition = position;
    return true;
}

void AudioSource::UpdateLowpassByDistance(float t)
{
    Vantu::GameObject* gameObject = GetGameObject();
    AudioLowPassFilter* filter =
        gameObject != nullptr
            ? static_cast<AudioLowPassFilter*>(gameObject->GetComponentDerivedFrom(ClassID(AudioLowPassFilter)))
            : nullptr;
    // With no key or a single one, the level does not vary with distance, and the filter keeps its
    // own cutoff.
    if (filter == nullptr || filter->lowpassLevelCustomCurve.GetKeyCount() <= 1)
        return;
    filter->m_CutoffFrequency = LowpassLevelToCutoff(EvaluateDistanceCurve(filter->lowpassLevelCustomCurve, t));
    filter->Update();
}

// Creates each group only if it is missing, so repeated plays reuse them until Cleanup. Channels
// play into the dry group, and filter units sit on the wet group. Routing is applied on every call
// because the output may have changed since.
void AudioSource::CreateChannelGroups()
{
    AudioManager* manager = GetAudioManagerIfPresent();
    AudioKit::System* system = manager != nullptr ? manager->GetAudioKitSystem() : nullptr;
    if (system == nullptr)
        return;
    if (m_DryGroup == nullptr)
        AUDIOKIT_CHECK(kSource,
                       "GetAudioManager().GetAudioKitSystem()->createChannelGroup(\"ASrcDryGroup\", &m_dryGroup)",
                       system->createChannelGroup("ASrcDryGroup", &m_DryGroup));
    if (m_WetGroup == nullptr)
        AUDIOKIT_CHECK(kSource,
                       "GetAudioManager().GetAudioKitSystem()->createChannelGroup(\"ASrcWetGroup\", &m_wetGroup)",
                       system->createChannelGroup("ASrcWetGroup", &m_WetGroup));
    ApplyOutputRouting();
}

AudioMixerGroup* AudioSource::GetOutputAudioMixerGroup() const
{
    return m_OutputAudioMixerGroup;
}

void AudioSource::SetOutputAudioMixerGroup(AudioMixerGroup* group)
{
    m_OutputAudioMixerGroup = group;
    ApplyOutputRouting();
}

void AudioSource::WakeOutputMixer()
{
    // A mixer suspended while nothing played must run before this source does.
    if (AudioMixerGroup* group = m_OutputAudioMixerGroup)
        if (AudioMixer* mixer = group->m_AudioMixer)
            mixer->WakeOutputChain();
}

void AudioSource::ApplyOutputRouting()
{
    AudioManager* manager = GetAudioManagerIfPresent();
    if (m_DryGroup == nullptr || m_WetGroup == nullptr || manager == nullptr)
        return;
    // The assigned mixer group takes precedence as the output. Only if it yields no channel group
    // does m_BypassListenerEffects choose between the manager's two groups.
    AudioKit::ChannelGroup* parent = nullptr;
    if (AudioMixerGroup* group = m_OutputAudioMixerGroup)
        if (AudioMixer* mixer = group->m_AudioMixer)
            parent = mixer->GetGroupChannelGroup(group->m_GroupID);
    if (parent == nullptr)
        parent = m_BypassListenerEffects ? manager->GetChannelGroup_NoFX_UseVolume()
                                         : manager->GetChannelGroup_FX_UseVolume();
    if (parent == nullptr)
        return;
    AudioKit::ChannelGroup* current = nullptr;
    AUDIOKIT_CHECK(kSource, "m_dryGroup->getParentGroup(&parentGroup)", m_DryGroup->getParentGroup(&current));
    // Bypassing connects the dry group straight to the output, past the wet group that carries the
    // filters. Otherwise the path is dry, wet, output. Current parents are compared first, so an
    // unchanged route is not rebuilt.
    if (m_BypassEffects)
    {
        if (current != parent)
            AUDIOKIT_CHECK(kSource, "newParentGroup->addGroup(m_dryGroup)", parent->addGroup(m_DryGroup));
    }
    else
    {
        if (current != m_WetGroup)
            AUDIOKIT_CHECK(kSource, "m_wetGroup->addGroup(m_dryGroup)", m_WetGroup->addGroup(m_DryGroup));
        current = nullptr;
        AUDIOKIT_CHECK(kSource, "m_wetGroup->getParentGroup(&parentGroup)", m_WetGroup->getParentGroup(&current));
        if (current != parent)
            AUDIOKIT_CHECK(kSource, "newParentGroup->addGroup(m_wetGroup)", parent->addGroup(m_WetGroup));
    }
    if (Vantu::GameObject* gameObject = GetGameObject())
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Object* component = gameObject->GetComponentPtrAtIndex(i);
            // Built-in filters are also switched on or off at the unit itself, in step with the
            // routing above.
            if (component != nullptr && component->IsDerivedFromClassID(ClassID(AudioFilter)))
                if (AudioKit::DSP* dsp = static_cast<AudioFilter*>(component)->GetOrCreateDSP())
                    dsp->setActive(!m_BypassEffects);
        }
}

void AudioSource::Cleanup()
{
    // Channels stop before the units and groups they run through are released.
    Stop(true);
    if (Vantu::GameObject* gameObject = GetGameObject())
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Object* component = gameObject->GetComponentPtrAtIndex(i);
            if (component == nullptr)
                continue;
            // The two kinds of filter release their units differently. The lookup for custom
            // filters passes false so that cleaning up does not create a unit first.
            if (component->IsDerivedFromClassID(ClassID(AudioFilter)))
                static_cast<AudioFilter*>(component)->ReleaseDSP();
            else if (AudioCustomFilter* filter = GetCustomFilterOfDSP(GetComponentFilterDSP(component, false)))
                filter->Release();
        }
    if (m_DryGroup != nullptr)
        AUDIOKIT_CHECK(kSource, "m_dryGroup->release()", m_DryGroup->release());
    if (m_WetGroup != nullptr)
        AUDIOKIT_CHECK(kSource, "m_wetGroup->release()", m_WetGroup->release());
    // Null pointers tell CreateChannelGroups to build new groups if the source plays again.
    m_DryGroup = m_WetGroup = nullptr;
}

void AudioSource::CleanupBeforeDestroy()
{
    // The manager must forget this source before it is destroyed, or it would keep a dangling
    // pointer.
    if (AudioManager* manager = GetAudioManagerIfPresent())
        manager->RemoveSource(this);
    Super::CleanupBeforeDestroy();
}

// Transfer is a template defined in this source file, so its instantiations have to be produced
// here for other code to link against.
VANTU_INSTANTIATE_TRANSFER(AudioSource)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(AudioSource)
VANTU_IMPLEMENT_OBJECT_CLASS(AudioSource, "AudioSource")
