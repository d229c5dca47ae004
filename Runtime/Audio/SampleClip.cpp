/*
 * Turns a clip's stored settings into an AudioKit open mode, obtains a sound handle from the sound
 * manager and creates channels from it. A clip may load only if it is marked for preloading or
 * LoadAudioData has set its run-time flag; GetLoadSoundMode and LoadSound both test this.
 * CreateChannel loads on demand when the handle is empty. LoadAudioData and UnloadAudioData form a
 * pair that also moves the clip in and out of the list of modified clips.
 */
#include "Runtime/Audio/SampleClip.h"

#include "Runtime/Audio/AudioKitCheck.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace
{
const char kSource[] = "Runtime/Audio/AudioClip";
}

// Holds the clips whose audio was loaded by LoadAudioData. They leave on unload, on cleanup and on
// ReloadAfterReset.
SoundList<SampleClip>& GetModifiedClips()
{
    static SoundList<SampleClip> clips;
    return clips;
}

SampleClip::SampleClip(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

SampleClip::~SampleClip() {}

void SampleClip::CleanupBeforeDestroy()
{
    m_ModifiedLink.Unlink();
    Super::CleanupBeforeDestroy();
}

SoundHandle::LoadState SampleClip::GetLoadState() const
{
    return m_Sound.GetLoadState();
}

// The outputs count only when the answer is true: an early false leaves them untouched, while an
// unknown load type returns false after both were written.
bool SampleClip::GetLoadSoundMode(AUDIOKIT_MODE& mode, uint32_t& handleFlags) const
{
    if ((!m_PreloadAudioData && !m_LoadedAtRunTime) || m_Resource.m_Source.empty())
        return false;
    const AUDIOKIT_MODE base =
        AUDIOKIT_LOOP_NORMAL | AUDIOKIT_3D |
        (m_CompressionFormat == 4 || m_CompressionFormat == 5 ? AUDIOKIT_HARDWARE : AUDIOKIT_SOFTWARE);
    if (m_IsTrackerFormat)
    {
        // Tracker clips don't get the non-blocking flag even when background loading is set, which
        // is why LoadSound reports that they will block.
        mode = base | AUDIOKIT_ACCURATETIME;
        handleFlags = m_LoadType == kCompressedInMemory ? uint32_t(kSoundHandleOneSoundPerChannel) : 0u;
    }
    else
    {
        mode = base | (m_LoadInBackground ? AUDIOKIT_NONBLOCKING : 0u);
        handleFlags = 0;
    }
    int loadType = m_LoadType;
    // Compressed clips with more than two channels can't stay compressed in memory here and are
    // streamed instead. With 6 channels and a non-zero format, kCompressedInMemory becomes
    // kStreaming, which also sets one sound per channel; a stereo clip keeps its load type.
    if (m_Channels > 2 && m_CompressionFormat != 0 && loadType == kCompressedInMemory)
        loadType = kStreaming;
    switch (loadType)
    {
        case kStreaming:
            mode |= AUDIOKIT_CREATESTREAM;
            handleFlags = kSoundHandleOneSoundPerChannel;
            return true;
        case kCompressedInMemory:
            mode |= AUDIOKIT_CREATECOMPRESSEDSAMPLE;
            return true;
        case kDecompressOnLoad:
            mode |= AUDIOKIT_CREATESAMPLE;
            return true;
        default:
            return false;
    }
}

void SampleClip::LoadSound()
{
    if ((!m_PreloadAudioData && !m_LoadedAtRunTime) || m_Resource.m_Source.empty())
        return;
    // The tracker warning comes before the load type is looked at: a clip
    // whose load type is unknown still says it would have blocked.
    if (m_IsTrackerFormat && m_LoadInBackground)
        LogMessage(
            "At present background loading of tracked music files is not supported and will therefore block "
            "the system. Consider changing the load type of the AudioClip such that it is loaded when the "
            "scene is initialized.",
            0, kSource, __LINE__, kLogModeError, GetInstanceID());
    AUDIOKIT_MODE mode = 0;
    uint32_t handleFlags = 0;
    if (!GetLoadSoundMode(mode, handleFlags))
        return;
    SoundManager* sounds = GetSoundManager();
    if (sounds == nullptr)
        return;
    m_Sound = sounds->GetHandle(m_Resource, m_SubsoundIndex, mode, handleFlags, GetInstanceID(), false);
    // The back pointer lets code that holds only the sound instance find its clip; it is skipped
    // when the manager returned an empty handle.
    if (SoundHandle::Instance* instance = m_Sound.GetInstance())
        instance->m_Clip = this;
}

// True means the request was taken, not that the sound is ready or that loading succeeded. Clips
// that preload or were already loaded this way get false, which also keeps the link from being
// added twice.
bool SampleClip::LoadAudioData()
{
    if (m_LoadedAtRunTime || m_PreloadAudioData)
        return false;
    // Must be set before LoadSound, which returns at once while both flags are false.
    m_LoadedAtRunTime = true;
    LoadSound();
    GetModifiedClips().push_back(m_ModifiedLink);
    return true;
}

bool SampleClip::UnloadAudioData()
{
    if (m_PreloadAudioData)
    {
        LogMessage("Currently only clips that are not pre-loaded can be unloaded via UnloadAudioData().", 0, kSource,
                   __LINE__, kLogModeError, GetInstanceID());
        return false;
    }
    if (!m_LoadedAtRunTime)
        return false;
    const SoundHandle::LoadState state = m_Sound.GetLoadState();
    // Warns only for a handle that has an instance still on its way; loaded and failed sounds are
    // released silently.
    if (m_Sound.GetInstance() != nullptr && state != SoundHandle::kLoadStateLoaded &&
        state != SoundHandle::kLoadStateFailed)
        LogMessage(
            "Dynamically unloading a sound that hasn't finished loading yet. If you see this message a lot, "
            "some scripts may be doing too many dynamic load/unload operations which will negatively affect "
            "performance.",
            0, kSource, __LINE__, kLogModeWarning, GetInstanceID());
    // With the flag cleared, a later CreateChannel can't load the sound again until LoadAudioData
    // is called.
    m_LoadedAtRunTime = false;
    m_ModifiedLink.Unlink();
    m_Sound.Release();
    return true;
}

SoundChannel SampleClip::CreateChannel(bool paused, uint64_t startTick)
{
    if (m_Sound.GetInstance() == nullptr)
        LoadSound();
    SoundChannel channel = m_Sound.CreateChannel(paused);
    // A start tick of 0 means no scheduled start. Other values are split into two 32-bit halves
    // for AudioKit: 0x100000002 is passed as high 1 and low 2.
    if (SoundChannelInstance* record = channel.GetInstance(); record != nullptr && startTick != 0)
        AUDIOKIT_CHECK(kSource,
                       "channel->setDelay (AUDIOKIT_DELAYTYPE_DSPCLOCK_START, Vantu_HiWord(startTime), "
                       "Vantu_LoWord(startTime))",
                       record->setDelay(AUDIOKIT_DELAYTYPE_DSPCLOCK_START, unsigned(startTick >> 32),
                                        unsigned(startTick & 0xFFFFFFFFu)));
    return channel;
}

// Unlike UnloadAudioData this keeps the flags, so the next CreateChannel may load the sound again.
void SampleClip::ReleaseSound()
{
    m_Sound.Release();
}

// Only persistent clips are read again from disk; others just leave the modified list.
void SampleClip::ReloadAfterReset()
{
    m_ModifiedLink.Unlink();
    if (PersistentManager* persistent = GetPersistentManager(); persistent != nullptr && IsPersistent())
        persistent->ReloadFromDisk(this);
}

template <class TransferFunction>
void SampleClip::Transfer(TransferFunction& transfer)
{
    // The name is all the levels below store.
    transfer.Transfer(m_Name, "m_Name");
    transfer.Align();
}

VANTU_INSTANTIATE_TRANSFER(SampleClip)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(SampleClip)
VANTU_IMPLEMENT_OBJECT_CLASS(SampleClip, "SampleClip")
