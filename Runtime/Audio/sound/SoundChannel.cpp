/*
 * Stands between game code and a kit channel that may not exist yet. The setters store their value
 * in m_Buffer; with no channel attached they also mark it as pending, otherwise they pass it
 * straight to the kit. SetAudioKitChannel attaches the channel, hooks up the end callback and
 * replays what is pending, after which volume, pitch and pause are computed from the record's own
 * fields. When the kit reports the end of the channel, the callback deletes the record, and its
 * destructor tells the owning source and empties the shared data behind the SoundChannel handles.
 * The calls that touch the channel are bound to the main thread.
 */
#include "Runtime/Audio/sound/SoundChannel.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Audio/AudioKitCheck.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/ThreadUtility.h"

namespace
{
const char kSource[] = "Runtime/Audio/sound/SoundChannel";
}

#define CHANNEL_CHECK(text, call) AUDIOKIT_CHECK(kSource, text, call)

// Does not return when called from another thread: it logs the signature and aborts the process.
// Code after the check can therefore use the record's fields without a lock.
void AssertMainThread(const char* signature)
{
    if (IsMainThread())
        return;
    LogMessage(Format("Function %s may only be called from main thread!", signature), 0, kSource, __LINE__,
               kLogModeError, 0);
    abort();
}

// Adds the thread check to each access through the handle. The result of Get is passed on without
// a null test, so a caller that may hold an ended channel has to test the handle first.
SoundChannelInstance* SoundChannel::operator->() const
{
    AssertMainThread("SoundChannelInstance *SoundChannel::operator->() const");
    return Get();
}

// The handle refers to the record only through its shared data and does not own it. The record
// lives on when the handle is dropped, and AudioKitChannelCallback deletes it when its channel
// ends.
SoundChannel SoundChannel::Create(const SoundHandle& sound, bool paused)
{
    SoundChannelInstance* record = VANTU_NEW(SoundChannelInstance, kMemAudio, sound, paused);
    return SoundChannel(record->m_SharedData);
}

SoundChannelInstance::SoundChannelInstance(const SoundHandle& sound, bool paused) : m_Sound(sound), m_Paused(paused)
{
    // Zeroed setFlags mean that nothing is pending. The zeros also serve as defaults: a position
    // buffered without a velocity is later sent with velocity (0, 0, 0).
    memset(&m_Buffer, 0, sizeof(m_Buffer));
    // The kit channel is later given the address of m_UserData, and the callback gets back to this
    // record through it, so the record must stay at one address while a channel is attached.
    m_UserData.Set(this);
    m_SharedData = VANTU_NEW(WeakPtr<SoundChannelInstance>::SharedData, kMemAudio, this, kMemAudio);
    // With no manager the record is still usable but is linked into no channel list.
    if (SoundManager* manager = GetSoundManager())
        manager->m_Channels.push_back(m_ManagerLink);
}

// Runs the owner's notification first, while the shared data still leads to this record, then
// leaves the lists, and only then cuts off the handles.
SoundChannelInstance::~SoundChannelInstance()
{
    if (AudioSource* owner = m_Owner)
    {
        // Cleared before the call so that code reached from OnChannelEnded no longer finds an
        // owner on this record and cannot notify it a second time.
        m_Owner = nullptr;
        owner->OnChannelEnded(m_SharedData);
    }
    m_InstanceLink.Unlink();
    m_PendingLink.Unlink();
    m_ManagerLink.Unlink();
    // Clear comes before Release: handles may still hold the shared data, and they must find it
    // empty rather than pointing at freed memory. Release then gives up only the record's own
    // reference.
    WeakPtr<SoundChannelInstance>::SharedData* data = m_SharedData;
    m_SharedData = nullptr;
    data->Clear();
    data->Release();
    m_Sound.Release();
}

// Forms the whole rest of a setter, including its return. The store runs in both cases, so
// m_Buffer keeps the latest value even while a channel is attached. With a channel, the pending
// flags are cleared before the call, so that an older buffered value cannot be replayed over the
// new one. Without one, the setter returns AUDIOKIT_OK, which means stored, not applied. A store
// with several assignments needs parentheses around its commas, or the preprocessor would split it
// into extra arguments.
#define BUFFERED_SETTER(signature, flags, store, text, call) \
    AssertMainThread(signature);                             \
    store;                                                   \
    if (m_AudioKitChannel == nullptr)                        \
    {                                                        \
        Buffer(flags);                                       \
        return AUDIOKIT_OK;                                  \
    }                                                        \
    m_Buffer.setFlags &= ~uint64_t(flags);                   \
    AUDIOKIT_RESULT result = call;                           \
    CHANNEL_CHECK(text, result);                             \
    return result

// Either pointer may be null, which leaves that half of the buffer and its flag alone. With a
// channel attached, both pointers go to the kit as given, null included.
AUDIOKIT_RESULT SoundChannelInstance::set3DAttributes(const AUDIOKIT_VECTOR* pos, const AUDIOKIT_VECTOR* vel)
{
    // For example, a position with a null velocity gives just kSetPosition, and a later Apply
    // sends it together with whatever velocity is stored.
    uint64_t flags = (pos != nullptr ? uint64_t(kSetPosition) : 0u) | (vel != nullptr ? uint64_t(kSetVelocity) : 0u);
    BUFFERED_SETTER(
        "AUDIOKIT_RESULT SoundChannelInstance::set3DAttributes(const AUDIOKIT_VECTOR*, const AUDIOKIT_VECTOR*)", flags,
        if (pos != nullptr) m_Buffer.position = *pos;
        if (vel != nullptr) m_Buffer.velocity = *vel, "m_AudioKitChannel->set3DAttributes(pos, vel)",
        m_AudioKitChannel->set3DAttributes(pos, vel));
}

// A null orientation stores nothing and asks for no flag; with a channel attached it is still
// forwarded.
AUDIOKIT_RESULT SoundChannelInstance::set3DConeOrientation(AUDIOKIT_VECTOR* orientation)
{
    BUFFERED_SETTER("AUDIOKIT_RESULT SoundChannelInstance::set3DConeOrientation(AUDIOKIT_VECTOR*)",
                    orientation != nullptr ? uint64_t(kSetConeOrientation) : 0u,
                    if (orientation != nullptr) m_Buffer.coneOrientation = *orientation,
                    "m_AudioKitChannel->set3DConeOrientation(orientation)",
                    m_AudioKitChannel->set3DConeOrientation(orientation));
}

AUDIOKIT_RESULT SoundChannelInstance::set3DConeSettings(float insideconeangle, float outsideconeangle,
                                                        float outsidevolume)
{
    // The three values share one kit call, so their flags are set and cleared together.
    BUFFERED_SETTER("AUDIOKIT_RESULT SoundChannelInstance::set3DConeSettings(float, float, float)",
                    kSetConeInsideAngle | kSetConeOutsideAngle | kSetConeOutsideVolume,
                    (m_Buffer.coneInsideAngle = insideconeangle, m_Buffer.coneOutsideAngle = outsideconeangle,
                     m_Buffer.coneOutsideVolume = outsidevolume),
                    "m_AudioKitChannel->set3DConeSettings(insideconeangle, outsideconeangle, outsidevolume)",
                    m_AudioKitChannel->set3DConeSettings(insideconeangle, outsideconeangle, outsidevolume));
}

AUDIOKIT_RESULT SoundChannelInstance::set3DDopplerLevel(float dopplerlevel)
{
    BUFFERED_SETTER("AUDIOKIT_RESULT SoundChannelInstance::set3DDopplerLevel(float)", kSetDoppler,
                    m_Buffer.dopplerLevel = dopplerlevel, "m_AudioKitChannel->set3DDopplerLevel(dopplerlevel)",
                    m_AudioKitChannel->set3DDopplerLevel(dopplerlevel));
}

AUDIOKIT_RESULT SoundChannelInstance::set3DMinMaxDistance(float minDist, float maxDist)
{
    BUFFERED_SETTER("AUDIOKIT_RESULT SoundChannelInstance::set3DMinMaxDistance(float, float)",
                    kSetMinDistance | kSetMaxDistance, (m_Buffer.minDistance = minDist, m_Buffer.maxDistance = maxDist),
                    "m_AudioKitChannel->set3DMinMaxDistance(minDist, maxDist)",
                    m_AudioKitChannel->set3DMinMaxDistance(minDist, maxDist));
}

AUDIOKIT_RESULT SoundChannelInstance::set3DPanLevel(float panlevel)
{
    BUFFERED_SETTER("AUDIOKIT_RESULT SoundChannelInstance::set3DPanLevel(float)", kSetPanLevel3D,
                    m_Buffer.panLevel3D = panlevel, "m_AudioKitChannel->set3DPanLevel(clamp(panlevel, 0.0f, 1.0f))",
                    m_AudioKitChannel->set3DPanLevel(std::clamp(panlevel, 0.0f, 1.0f)));
}

AUDIOKIT_RESULT SoundChannelInstance::set3DSpread(float spread)
{
    BUFFERED_SETTER("AUDIOKIT_RESULT SoundChannelInstance::set3DSpread(float)", kSetSpread, m_Buffer.spread = spread,
                    "m_AudioKitChannel->set3DSpread(spread)", m_AudioKitChannel->set3DSpread(spread));
}

// Only the pointer is buffered, so a group set before the channel exists must still be alive when
// Apply hands it over.
AUDIOKIT_RESULT SoundChannelInstance::setChannelGroup(AudioKit::ChannelGroup* group)
{
    BUFFERED_SETTER("AUDIOKIT_RESULT SoundChannelInstance::setChannelGroup(AudioKit::ChannelGroup*)", kSetChannelGroup,
                    m_Buffer.channelGroup = group, "m_AudioKitChannel->setChannelGroup(group)",
                    m_AudioKitChannel->setChannelGroup(group));
}

AUDIOKIT_RESULT SoundChannelInstance::setDelay(AUDIOKIT_DELAYTYPE delaytype, unsigned int delayhi, unsigned int delaylo)
{
    // Must come before the macro: the type is used as an array index and as a shift count, and a
    // value out of range would write outside delayHigh and delayLow.
    if (delaytype < 0 || delaytype >= AUDIOKIT_DELAYTYPE_MAX)
        return AUDIOKIT_ERR_INVALID_PARAM;
    // Each delay type has its own pair of flag bits, found by shifting the first bit of each row.
    // Type 2, for example, uses kSetDelayHighFirst << 2 and kSetDelayLowFirst << 2, so delays of
    // different types can be pending side by side.
    BUFFERED_SETTER("AUDIOKIT_RESULT SoundChannelInstance::setDelay(AUDIOKIT_DELAYTYPE, unsigned int, unsigned int)",
                    (kSetDelayHighFirst << delaytype) | (kSetDelayLowFirst << delaytype),
                    (m_Buffer.delayHigh[delaytype] = delayhi, m_Buffer.delayLow[delaytype] = delaylo),
                    "m_AudioKitChannel->setDelay(delaytype, delayhi, delaylo)",
                    m_AudioKitChannel->setDelay(delaytype, delayhi, delaylo));
}

AUDIOKIT_RESULT SoundChannelInstance::setMute(bool mute)
{
    BUFFERED_SETTER("AUDIOKIT_RESULT SoundChannelInstance::setMute(bool)", kSetMute, m_Buffer.mute = mute,
                    "m_AudioKitChannel->setMute(mute)", m_AudioKitChannel->setMute(mute));
}

AUDIOKIT_RESULT SoundChannelInstance::setPan(float pan)
{
    BUFFERED_SETTER("AUDIOKIT_RESULT SoundChannelInstance::setPan(float)", kSetPan, m_Buffer.pan = pan,
                    "m_AudioKitChannel->setPan(pan)", m_AudioKitChannel->setPan(pan));
}

AUDIOKIT_RESULT SoundChannelInstance::setPriority(int priority)
{
    BUFFERED_SETTER("AUDIOKIT_RESULT SoundChannelInstance::setPriority(int)", kSetPriority,
                    m_Buffer.priority = priority, "m_AudioKitChannel->setPriority(priority)",
                    m_AudioKitChannel->setPriority(priority));
}

// The properties are copied into the buffer, so the caller's struct need not outlive the call.
// Null stores nothing and asks for no flag.
AUDIOKIT_RESULT SoundChannelInstance::setReverbProperties(const AUDIOKIT_REVERB_CHANNELPROPERTIES* reverbproperties)
{
    BUFFERED_SETTER(
        "AUDIOKIT_RESULT SoundChannelInstance::setReverbProperties(const AUDIOKIT_REVERB_CHANNELPROPERTIES*)",
        reverbproperties != nullptr ? uint64_t(kSetReverbProperties) : 0u,
        if (reverbproperties != nullptr) m_Buffer.reverbProperties = *reverbproperties,
        "m_AudioKitChannel->setReverbProperties(reverbproperties)",
        m_AudioKitChannel->setReverbProperties(reverbproperties));
}

AUDIOKIT_RESULT SoundChannelInstance::SetLoop(bool loop)
{
    BUFFERED_SETTER("AUDIOKIT_RESULT SoundChannelInstance::SetLoop(bool)", kSetLoop, m_Buffer.loop = loop,
                    "m_AudioKitChannel->setMode(loop ? AUDIOKIT_LOOP_NORMAL : AUDIOKIT_LOOP_OFF)",
                    m_AudioKitChannel->setMode(loop ? AUDIOKIT_LOOP_NORMAL : AUDIOKIT_LOOP_OFF));
}

// Written out instead of using BUFFERED_SETTER because AUDIOKIT_ERR_NOTREADY is not treated as a
// failure here. If the kit answers that to a request for sample 48000, the 48000 stays in
// m_Buffer, its flag is set again, and Update retries it. AUDIOKIT_OK therefore means that the
// position was accepted, not that playback has already moved.
AUDIOKIT_RESULT SoundChannelInstance::SetPositionPCM(unsigned int samples)
{
    AssertMainThread("AUDIOKIT_RESULT SoundChannelInstance::SetPositionPCM(unsigned int)");
    m_Buffer.positionPCM = samples;
    if (m_AudioKitChannel == nullptr)
    {
        Buffer(kSetPositionPCM);
        return AUDIOKIT_OK;
    }
    // Drops any older pending request first; the flag comes back below only if the kit is not
    // ready.
    m_Buffer.setFlags &= ~uint64_t(kSetPositionPCM);
    AUDIOKIT_RESULT result = m_AudioKitChannel->setPosition(samples, AUDIOKIT_TIMEUNIT_PCM);
    if (result == AUDIOKIT_ERR_NOTREADY)
    {
        // A stream still filling takes the position at a later update.
        Buffer(kSetPositionPCM);
        return AUDIOKIT_OK;
    }
    CHANNEL_CHECK("result", result);
    return result;
}

// Answers from m_Buffer and never asks the kit, so it returns what setDelay last stored for that
// type, or zeros if nothing was. Either output pointer may be null.
AUDIOKIT_RESULT SoundChannelInstance::getDelay(AUDIOKIT_DELAYTYPE delaytype, unsigned int* delayhi,
                                               unsigned int* delaylo)
{
    AssertMainThread(
        "AUDIOKIT_RESULT SoundChannelInstance::getDelay(AUDIOKIT_DELAYTYPE, unsigned int*, unsigned int*)");
    if (delaytype < 0 || delaytype >= AUDIOKIT_DELAYTYPE_MAX)
        return AUDIOKIT_ERR_INVALID_PARAM;
    if (delayhi != nullptr)
        *delayhi = m_Buffer.delayHigh[delaytype];
    if (delaylo != nullptr)
        *delaylo = m_Buffer.delayLow[delaytype];
    return AUDIOKIT_OK;
}

// The pointer must not be null. A record without a channel reports false with AUDIOKIT_OK, even if
// it is still waiting to be started.
AUDIOKIT_RESULT SoundChannelInstance::isPlaying(bool* playing)
{
    AssertMainThread("AUDIOKIT_RESULT SoundChannelInstance::isPlaying(bool*)");
    *playing = false;
    if (m_AudioKitChannel == nullptr)
        return AUDIOKIT_OK;
    AUDIOKIT_RESULT result = m_AudioKitChannel->isPlaying(playing);
    CHANNEL_CHECK("m_AudioKitChannel->isPlaying(playing)", result);
    return result;
}

// The output is first filled from m_Buffer, which is the whole answer when there is no channel.
// With one, the kit call receives the struct already filled in that way. The pointer must not be
// null.
AUDIOKIT_RESULT SoundChannelInstance::getReverbProperties(AUDIOKIT_REVERB_CHANNELPROPERTIES* reverbproperties)
{
    AssertMainThread("AUDIOKIT_RESULT SoundChannelInstance::getReverbProperties(AUDIOKIT_REVERB_CHANNELPROPERTIES*)");
    *reverbproperties = m_Buffer.reverbProperties;
    if (m_AudioKitChannel == nullptr)
        return AUDIOKIT_OK;
    AUDIOKIT_RESULT result = m_AudioKitChannel->getReverbProperties(reverbproperties);
    CHANNEL_CHECK("m_AudioKitChannel->getReverbProperties(reverbproperties)", result);
    return result;
}

// Null only detaches: the buffered values stay, and later setters go back to buffering. For a real
// channel the order matters, since the callback needs the user data to find the record, and the
// replay needs the base frequency.
void SoundChannelInstance::SetAudioKitChannel(AudioKit::Channel* audiokitchannel)
{
    AssertMainThread("void SoundChannelInstance::SetAudioKitChannel(AudioKit::Channel*)");
    m_AudioKitChannel = audiokitchannel;
    if (audiokitchannel == nullptr)
        return;
    CHANNEL_CHECK("audiokitchannel->setUserData(&m_UserData)", audiokitchannel->setUserData(&m_UserData));
    CHANNEL_CHECK("audiokitchannel->setCallback(AudioKitChannelCallback)",
                  audiokitchannel->setCallback(AudioKitChannelCallback));
    // Read before the replay, because UpdatePitch multiplies by m_BaseFrequency and would
    // otherwise set a wrong frequency.
    CHANNEL_CHECK("audiokitchannel->getFrequency(&m_BaseFrequency)", audiokitchannel->getFrequency(&m_BaseFrequency));
    ApplyBufferedParameters();
}

// Sends each pending value to the channel once and clears its flag. kSomethingBuffered is a
// summary bit that lets the common case, nothing pending, leave after a single test.
void SoundChannelInstance::ParameterBuffer::Apply(AudioKit::Channel* channel)
{
    if ((setFlags & kSomethingBuffered) == 0)
        return;
    setFlags &= ~kSomethingBuffered;
    // True if at least one of the given flags was set, and clears them all. Values that share a
    // kit call are thus sent once: with only kSetMinDistance pending, the distance call still runs
    // a single time, using both stored distances.
    auto take = [this](uint64_t flags)
    {
        bool set = (setFlags & flags) != 0;
        setFlags &= ~flags;
        return set;
    };
    if (take(kSetMute))
        CHANNEL_CHECK("channel->setMute(mute)", channel->setMute(mute != 0));
    if (take(kSetCallback))
        CHANNEL_CHECK("channel->setCallback(callback)", channel->setCallback(callback));
    if (take(kSetLoop))
        channel->setMode(loop != 0 ? AUDIOKIT_LOOP_NORMAL : AUDIOKIT_LOOP_OFF);
    if (take(kSetPositionPCM))
        CHANNEL_CHECK("channel->setPosition(position_pcm, AUDIOKIT_TIMEUNIT_PCM)",
                      channel->setPosition(positionPCM, AUDIOKIT_TIMEUNIT_PCM));
    // If both kinds of position are pending, both are sent, and the one in milliseconds takes
    // effect last.
    if (take(kSetPositionMS))
        CHANNEL_CHECK("channel->setPosition(position_ms, AUDIOKIT_TIMEUNIT_MS)",
                      channel->setPosition(positionMS, AUDIOKIT_TIMEUNIT_MS));
    if (take(kSetChannelGroup))
        CHANNEL_CHECK("channel->setChannelGroup(group)", channel->setChannelGroup(channelGroup));
    if (take(kSetPriority))
        CHANNEL_CHECK("channel->setPriority(priority)", channel->setPriority(priority));
    if (take(kSetReverbProperties))
        CHANNEL_CHECK("channel->setReverbProperties(&reverbproperties)",
                      channel->setReverbProperties(&reverbProperties));
    static const char* const kDelayTexts[AUDIOKIT_DELAYTYPE_MAX] = {
        nullptr,
        "channel->setDelay(AUDIOKIT_DELAYTYPE_DSPCLOCK_START, delayhi[AUDIOKIT_DELAYTYPE_DSPCLOCK_START], "
        "delaylo[AUDIOKIT_DELAYTYPE_DSPCLOCK_START])",
        "channel->setDelay(AUDIOKIT_DELAYTYPE_DSPCLOCK_END, delayhi[AUDIOKIT_DELAYTYPE_DSPCLOCK_END], "
        "delaylo[AUDIOKIT_DELAYTYPE_DSPCLOCK_END])",
        "channel->setDelay(AUDIOKIT_DELAYTYPE_DSPCLOCK_PAUSE, delayhi[AUDIOKIT_DELAYTYPE_DSPCLOCK_PAUSE], "
        "delaylo[AUDIOKIT_DELAYTYPE_DSPCLOCK_PAUSE])",
    };
    // Testing the high bit is enough because setDelay marks the high and low bits together; both
    // are cleared here so that neither half is left pending.
    for (int type = AUDIOKIT_DELAYTYPE_DSPCLOCK_START; type <= AUDIOKIT_DELAYTYPE_DSPCLOCK_PAUSE; ++type)
        if ((setFlags & (kSetDelayHighFirst << type)) != 0)
        {
            setFlags &= ~((kSetDelayHighFirst << type) | (kSetDelayLowFirst << type));
            CHANNEL_CHECK(kDelayTexts[type],
                          channel->setDelay(AUDIOKIT_DELAYTYPE(type), delayHigh[type], delayLow[type]));
        }
    if (take(kSetPan))
        CHANNEL_CHECK("channel->setPan(pan)", channel->setPan(pan));
    // Tests the position alone instead of using take on both flags, which would also consume a
    // lone velocity. With only kSetVelocity pending, this block is skipped and the flag survives
    // to the end of the function; once a position is buffered too, both go out in one call.
    if ((setFlags & kSetPosition) != 0)
    {
        setFlags &= ~uint64_t(kSetPosition | kSetVelocity);
        CHANNEL_CHECK("channel->set3DAttributes(&pos, &vel)", channel->set3DAttributes(&position, &velocity));
    }
    if (take(kSetConeOrientation))
        CHANNEL_CHECK("channel->set3DConeOrientation(&orientation)", channel->set3DConeOrientation(&coneOrientation));
    if (take(kSetConeInsideAngle | kSetConeOutsideAngle | kSetConeOutsideVolume))
        CHANNEL_CHECK("channel->set3DConeSettings(insideconeangle, outsideconeangle, outsidevolume)",
                      channel->set3DConeSettings(coneInsideAngle, coneOutsideAngle, coneOutsideVolume));
    if (take(kSetDoppler))
        CHANNEL_CHECK("channel->set3DDopplerLevel(dopplerlevel)", channel->set3DDopplerLevel(dopplerLevel));
    if (take(kSetMinDistance | kSetMaxDistance))
        CHANNEL_CHECK("channel->set3DMinMaxDistance(minDist, maxDist)",
                      channel->set3DMinMaxDistance(minDistance, maxDistance));
    if (take(kSetPanLevel3D))
        CHANNEL_CHECK("channel->set3DPanLevel(panlevel)", channel->set3DPanLevel(panLevel3D));
    if (take(kSetSpread))
        CHANNEL_CHECK("channel->set3DSpread(spread)", channel->set3DSpread(spread));
    // A velocity without a position waits for one: keep the summary bit.
    if ((setFlags & kSetVelocity) != 0)
        setFlags |= kSomethingBuffered;
}

// Volume, pitch and pause have no part in the buffer's replay; they are worked out afresh from the
// record's fields. Pause comes last, so a channel handed over paused does not start before its
// other settings are in place.
void SoundChannelInstance::ApplyBufferedParameters()
{
    AssertMainThread("void SoundChannelInstance::ApplyBufferedParameters()");
    if (m_AudioKitChannel == nullptr)
        return;
    m_Buffer.Apply(m_AudioKitChannel);
    UpdateVolume();
    UpdatePitch();
    UpdatePauseState();
}

void SoundChannelInstance::UpdateVolume()
{
    AssertMainThread("void SoundChannelInstance::UpdateVolume()");
    if (m_AudioKitChannel == nullptr)
        return;
    float mixVolume = m_SourceVolume;
    if ((m_Flags & kSoundChannelOneShot) != 0)
        mixVolume *= m_OneShotVolumeScale;
    CHANNEL_CHECK("m_AudioKitChannel->setVolume(mixVolume)", m_AudioKitChannel->setVolume(mixVolume));
}

// Scales the frequency read when the channel was attached, not the current one, so repeated calls
// do not compound. A pitch of 1.5 on a base of 44100 gives 66150 each time.
void SoundChannelInstance::UpdatePitch()
{
    AssertMainThread("void SoundChannelInstance::UpdatePitch()");
    if (m_AudioKitChannel == nullptr)
        return;
    CHANNEL_CHECK("m_AudioKitChannel->setFrequency(m_Pitch * m_BaseFrequency)",
                  m_AudioKitChannel->setFrequency(m_Pitch * m_BaseFrequency));
}

// m_Paused is the lasting state. A pause chosen before the channel exists stays there and is
// pushed when one is attached.
void SoundChannelInstance::UpdatePauseState()
{
    AssertMainThread("void SoundChannelInstance::UpdatePauseState()");
    if (m_AudioKitChannel == nullptr)
        return;
    CHANNEL_CHECK("m_AudioKitChannel->setPaused(paused)", m_AudioKitChannel->setPaused(m_Paused));
}

// A record still in the pending list may have no channel to stop, so the request is remembered in
// m_StoppedWhilePending. With neither a pending link nor a channel, the call does nothing.
void SoundChannelInstance::Stop()
{
    AssertMainThread("void SoundChannelInstance::Stop()");
    if (m_PendingLink.IsInList())
        m_StoppedWhilePending = true;
    // Keep this as the last step: if the kit raises the end callback from inside stop(), the
    // record has been deleted by the time the call returns, and no member may be touched after it.
    if (m_AudioKitChannel != nullptr)
        CHANNEL_CHECK("m_AudioKitChannel->stop()", m_AudioKitChannel->stop());
}

// Retries the positions the kit has not taken yet, such as those SetPositionPCM put back for a
// stream that was not ready. A flag is cleared only on AUDIOKIT_OK; any other result leaves it set
// for the next call, without logging.
void SoundChannelInstance::Update()
{
    AssertMainThread("void SoundChannelInstance::Update()");
    if (m_AudioKitChannel == nullptr)
        return;
    if ((m_Buffer.setFlags & kSetPositionPCM) != 0 &&
        m_AudioKitChannel->setPosition(m_Buffer.positionPCM, AUDIOKIT_TIMEUNIT_PCM) == AUDIOKIT_OK)
        m_Buffer.setFlags &= ~uint64_t(kSetPositionPCM);
    if ((m_Buffer.setFlags & kSetPositionMS) != 0 &&
        m_AudioKitChannel->setPosition(m_Buffer.positionMS, AUDIOKIT_TIMEUNIT_MS) == AUDIOKIT_OK)
        m_Buffer.setFlags &= ~uint64_t(kSetPositionMS);
}

// Static, so it finds its record through the user data installed by SetAudioKitChannel. Only the
// end event is acted on; other events, or a channel without user data, change nothing. The kit
// must raise it on the main thread, or the process aborts.
AUDIOKIT_RESULT SoundChannelInstance::AudioKitChannelCallback(AudioKit::Channel* audiokitchannel,
                                                              AUDIOKIT_CHANNEL_CALLBACKTYPE type, void*, void*)
{
    AssertMainThread(
        "static AUDIOKIT_RESULT SoundChannelInstance::AudioKitChannelCallback(AudioKit::Channel*, "
        "AUDIOKIT_CHANNEL_CALLBACKTYPE, void*, void*)");
    SoundUserDataGeneric* userData = nullptr;
    CHANNEL_CHECK("audiokitchannel->getUserData ((void**)&userData)",
                  audiokitchannel->getUserData(reinterpret_cast<void**>(&userData)));
    SoundChannelInstance* record = userData != nullptr ? userData->Get<SoundChannelInstance>() : nullptr;
    if (record != nullptr && type == AUDIOKIT_CHANNEL_CALLBACKTYPE_END)
    {
        // The user data points into the record that is about to be freed, so the channel must let
        // go of it first.
        CHANNEL_CHECK("audiokitchannel->setUserData(NULL)", audiokitchannel->setUserData(nullptr));
        // Cleared before the delete because the destructor calls the owner: if that code reaches
        // this record, setters only buffer and Stop does not touch the ended channel.
        record->m_AudioKitChannel = nullptr;
        // The record deletes itself here, so raw pointers to it are invalid from now on, while
        // handles find their shared data emptied by the destructor.
        VANTU_DELETE(record, kMemAudio);
    }
    return AUDIOKIT_OK;
}
