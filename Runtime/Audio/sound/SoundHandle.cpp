/*
 * Takes a sound from opening its bank to its release and starts voices on it. Handles are counted
 * through a shared block, and when the last one goes, a loaded instance is queued with the
 * SoundManager, which destroys it from its Update. UpdateLoadState moves an instance along its
 * load states, and CreateChannel plays at once, leaves a record pending for the manager, or
 * refuses with an empty channel. Duplicates made so that a sound can play several times over are
 * joined in a ring and can be unloaded together.
 */
#include "Runtime/Audio/sound/SoundHandle.h"

#include "Runtime/Audio/AudioKitCheck.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
const char kSource[] = "Runtime/Audio/sound/SoundManager";
}

SoundHandle::SoundHandle(Instance* instance) : m_Handle(instance != nullptr ? instance->m_SharedData : nullptr) {}

SoundHandle& SoundHandle::operator=(const SoundHandle& other)
{
    // The old instance is looked up before the assignment and checked after it, when this handle's
    // reference is gone: with one handle left the count drops from 2 to 1. The raw pointer stays
    // usable, since the count governs the shared block and not the instance's memory.
    Instance* before = m_Handle.Get();
    m_Handle = other.m_Handle;
    if (before != nullptr && before != m_Handle.Get())
        before->ReleaseIfNotReferenced();
    return *this;
}

SoundHandle::~SoundHandle()
{
    Release();
}

void SoundHandle::Release()
{
    Instance* instance = m_Handle.Get();
    // Emptied before the check, or this handle's own reference would still be counted.
    m_Handle = SoundWeakHandle<Instance>();
    if (instance != nullptr)
        instance->ReleaseIfNotReferenced();
}

SoundHandle::LoadState SoundHandle::GetLoadState() const
{
    Instance* instance = m_Handle.Get();
    return instance != nullptr ? instance->GetLoadState() : kLoadStateNone;
}

SoundHandleAPI* SoundHandle::operator->() const
{
    AssertMainThread("SoundHandleAPI *SoundHandle::operator->() const");
    return m_Handle.Get();
}

SoundChannel SoundHandle::CreateChannel(bool paused)
{
    Instance* instance = m_Handle.Get();
    if (instance == nullptr || instance->m_LoadState == kLoadStateFailed)
        return SoundChannel();
    // Passing *this lets the instance point this handle at a duplicate, so after the call it may
    // name a different instance from before.
    return instance->CreateChannel(*this, paused);
}

SoundHandle::LoadState SoundHandleAPI::GetLoadState() const
{
    return static_cast<const SoundHandle::Instance*>(this)->m_LoadState;
}

float SoundHandleAPI::GetLengthMS() const
{
    const SoundHandle::Instance* instance = static_cast<const SoundHandle::Instance*>(this);
    // A length of 0 can therefore also mean that the sound has not finished loading.
    if (instance->m_LoadState != SoundHandle::kLoadStateLoaded || instance->m_Sound == nullptr)
        return 0.0f;
    unsigned int length = 0;
    AUDIOKIT_CHECK(kSource, "instance->m_Sound->getLength(&length, AUDIOKIT_TIMEUNIT_MS)",
                   instance->m_Sound->getLength(&length, AUDIOKIT_TIMEUNIT_MS));
    return float(length);
}

AudioKit::Sound* SoundHandleAPI::GetAudioKitSound() const
{
    return static_cast<const SoundHandle::Instance*>(this)->m_Sound;
}

SoundHandle::Instance::Instance()
{
    m_UserData.Set(this);
    // The instance holds a reference of its own, which is why a count of 1 stands for no handles.
    m_SharedData = VANTU_NEW(WeakPtr<Instance>::SharedData, kMemAudio, this, kMemAudio);
}

void SoundHandle::Instance::ClearSharedData()
{
    if (m_SharedData == nullptr)
        return;
    WeakPtr<Instance>::SharedData* data = m_SharedData;
    // Set to null first and tested on entry, so Dispose and the destructor can both call this and
    // the reference is released once. Handles still held elsewhere keep the block, which yields
    // null from here on.
    m_SharedData = nullptr;
    data->Clear();
    data->Release();
}

void SoundHandle::Instance::InsertDuplicateAfterThis(Instance* duplicate)
{
    duplicate->LeaveDuplicateRing();
    duplicate->m_DuplicatePrevious = this;
    duplicate->m_DuplicateNext = m_DuplicateNext;
    // Must run before m_DuplicateNext is overwritten, as it needs the old successor. With A alone
    // in its ring, inserting B sets both of B's neighbours to A, then A's previous and next to B.
    m_DuplicateNext->m_DuplicatePrevious = duplicate;
    m_DuplicateNext = duplicate;
}

void SoundHandle::Instance::LeaveDuplicateRing()
{
    m_DuplicatePrevious->m_DuplicateNext = m_DuplicateNext;
    m_DuplicateNext->m_DuplicatePrevious = m_DuplicatePrevious;
    m_DuplicatePrevious = m_DuplicateNext = this;
}

SoundHandle::Instance::~Instance()
{
    SoundLoopWatchdog watchdog(__LINE__);
    while (!m_Channels.empty())
    {
        watchdog.Check();
        SoundChannelInstance* record = m_Channels.front();
        if (record->m_AudioKitChannel == nullptr)
        {
            // Nothing will end a record without a channel: it goes with us.
            record->m_InstanceLink.Unlink();
            VANTU_DELETE(record, kMemAudio);
        }
        else
        {
            // Stop may take the record off the list, so afterwards the pointer is only compared,
            // and used again just when the record is still at the front.
            record->Stop();
            // A channel that will not stop must not hold the loop.
            if (!m_Channels.empty() && m_Channels.front() == record)
                record->m_InstanceLink.Unlink();
        }
    }
    ClearSharedData();
    LeaveDuplicateRing();
    // One release covers both pointers. With a bank, m_Sound is a sub-sound got from it and is not
    // released separately; a bank without sub-sounds was moved to m_Sound by UpdateLoadState and
    // takes the second branch.
    if (m_SoundBank != nullptr)
        AUDIOKIT_CHECK(kSource, "m_SoundBank->release()", m_SoundBank->release());
    else if (m_Sound != nullptr)
        AUDIOKIT_CHECK(kSource, "m_Sound->release()", m_Sound->release());
    m_ListLink.Unlink();
}

// Takes at most one step per call, so it is called again until the state is loaded or failed. When
// getOpenState itself returns an error the state stays as it is, and the next call asks again.
void SoundHandle::Instance::UpdateLoadState()
{
    if (m_LoadState == kLoadStateOpeningBank)
    {
        AUDIOKIT_OPENSTATE state;
        if (m_SoundBank == nullptr || m_SoundBank->getOpenState(&state, nullptr, nullptr, nullptr) != AUDIOKIT_OK)
            return;
        if (state == AUDIOKIT_OPENSTATE_READY)
        {
            AUDIOKIT_CHECK(kSource, "m_SoundBank->setUserData(&m_UserData)", m_SoundBank->setUserData(&m_UserData));
            int numSubSounds = 0;
            AUDIOKIT_CHECK(kSource, "m_SoundBank->getNumSubSounds(&numSubSounds)",
                           m_SoundBank->getNumSubSounds(&numSubSounds));
            if (numSubSounds < 1)
            {
                // The bank is itself the sound to play and m_SubSoundIndex is ignored. The pointer
                // is moved, not copied, so that the destructor releases it once.
                m_Sound = m_SoundBank;
                m_SoundBank = nullptr;
                m_LoadState = kLoadStateLoaded;
            }
            else if (m_SubSoundIndex >= 0 && m_SubSoundIndex < numSubSounds &&
                     m_SoundBank->getSubSound(m_SubSoundIndex, &m_Sound) == AUDIOKIT_OK)
                m_LoadState = kLoadStateFetchingSubSound;
            else
            {
                // A stored index outside the bank fails the load: left opening,
                // the sound would never play and teardown would wait on it.
                m_Sound = nullptr;
                LogMessage(Format("Cannot load sub-sound %d of resource %s: its sound bank holds %d sounds",
                                  m_SubSoundIndex, m_Resource.m_Source.c_str(), numSubSounds),
                           0, kSource, __LINE__, kLogModeError, m_ClipInstanceID);
                m_LoadState = kLoadStateFailed;
            }
        }
        else if (state == AUDIOKIT_OPENSTATE_ERROR)
            m_LoadState = kLoadStateFailed;
    }
    else if (m_LoadState == kLoadStateFetchingSubSound)
    {
        AUDIOKIT_OPENSTATE state;
        if (m_Sound->getOpenState(&state, nullptr, nullptr, nullptr) != AUDIOKIT_OK)
            return;
        if (state == AUDIOKIT_OPENSTATE_READY)
        {
            // The sub-sound is a kit object of its own, so it is given the user data separately
            // from the bank.
            AUDIOKIT_CHECK(kSource, "m_Sound->setUserData(&m_UserData)", m_Sound->setUserData(&m_UserData));
            m_LoadState = kLoadStateLoaded;
        }
        else if (state == AUDIOKIT_OPENSTATE_ERROR)
            m_LoadState = kLoadStateFailed;
    }
}

void SoundHandle::Instance::ReleaseIfNotReferenced()
{
    // The 1 is the instance's own reference. An instance that is still loading is not disposed
    // here, and one that went through Dispose has no block left to count.
    if (m_SharedData != nullptr && m_SharedData->GetRefCount() == 1 && m_LoadState >= kLoadStateLoaded)
        if (SoundManager* manager = GetSoundManager())
            manager->DisposeSound(this);
}

void SoundHandle::Instance::Dispose()
{
    // This extra reference holds the count at 2 or more, so a record that drops its handle during
    // the loop cannot make ReleaseIfNotReferenced queue the instance halfway through.
    SoundHandle self(this);
    SoundLoopWatchdog watchdog(__LINE__);
    for (SoundLink<SoundChannelInstance>* link = m_Channels.First(); link != nullptr;)
    {
        watchdog.Check();
        SoundLink<SoundChannelInstance>* next = m_Channels.Next(link);
        link->object->Stop();
        link = next;
    }
    // The handle held above keeps the block alive until it goes.
    ClearSharedData();
    LeaveDuplicateRing();
    if (SoundManager* manager = GetSoundManager())
        manager->DisposeSound(this);
}

// A record that is kept goes on m_Channels whether it plays or waits, so that Dispose and the
// destructor find it. Those the manager still has to play are on m_PendingChannels as well.
SoundChannel SoundHandle::Instance::CreateChannel(SoundHandle& handle, bool paused)
{
    AssertMainThread("SoundChannel SoundHandle::Instance::CreateChannel(SoundHandle&, bool)");
    if (m_LoadState == kLoadStateFailed)
        return SoundChannel();
    if (m_Disposed)
    {
        LogMessage("Error: Trying to play disposed sound!\n", 0, kSource, __LINE__, kLogModeError, m_ClipInstanceID);
        return SoundChannel();
    }
    SoundManager* manager = GetSoundManager();
    if (manager == nullptr)
        return SoundChannel();
    if ((m_Flags & kSoundHandleOneSoundPerChannel) != 0 && !m_Channels.empty())
    {
        // The last argument forces a new instance; without it a shareable sound could be returned
        // as its own duplicate.
        SoundHandle duplicate =
            manager->GetHandle(m_Resource, m_SubSoundIndex, m_Mode, m_Flags, m_ClipInstanceID, true);
        Instance* other = duplicate.GetInstance();
        if (other == nullptr)
            return SoundChannel();
        InsertDuplicateAfterThis(other);
        if (other->m_LoadState == kLoadStateFailed)
        {
            other->Dispose();
            return SoundChannel();
        }
        // The caller's handle is redirected before the record is made, so the record refers to the
        // duplicate that will play it. The call below does not duplicate again, as the new
        // instance has no channels yet.
        handle = duplicate;
        if (other->m_LoadState == kLoadStateLoaded)
            return other->CreateChannel(handle, paused);
        SoundChannel channel = SoundChannel::Create(handle, paused);
        other->m_PendingChannels.push_back(channel->m_PendingLink);
        other->m_Channels.push_back(channel->m_InstanceLink);
        return channel;
    }
    if (m_LoadState == kLoadStateLoaded)
    {
        SoundChannel channel = SoundChannel::Create(handle, paused);
        SoundChannelInstance* record = channel.GetInstance();
        AudioKit::Channel* audiokitChannel = nullptr;
        AUDIOKIT_RESULT result =
            manager->GetAudioKitSystem()->playSound(AUDIOKIT_CHANNEL_FREE, m_Sound, paused, &audiokitChannel);
        if (result == AUDIOKIT_OK && audiokitChannel != nullptr)
        {
            m_Channels.push_back(record->m_InstanceLink);
            record->SetAudioKitChannel(audiokitChannel);
            return channel;
        }
        if (result == AUDIOKIT_ERR_NOTREADY)
        {
            LogMessage(Format("Streaming system overload -- deferring playback. AudioKit Error: %s",
                              AudioKit_ErrorString(result)),
                       0, kSource, __LINE__, kLogModeWarning, m_ClipInstanceID);
            m_PendingChannels.push_back(record->m_PendingLink);
            m_Channels.push_back(record->m_InstanceLink);
            return channel;
        }
        if (result == AUDIOKIT_ERR_CHANNEL_ALLOC)
            LogMessage("Ran out of virtual channels. Sound will not be played.", 0, kSource, __LINE__, kLogModeWarning,
                       m_ClipInstanceID);
        else
            LogMessage(Format("Sound could not be played. AudioKit Error: %s", AudioKit_ErrorString(result)), 0,
                       kSource, __LINE__, kLogModeError, m_ClipInstanceID);
        // Refused: the record would never get a channel, so it goes now.
        VANTU_DELETE(record, kMemAudio);
        return SoundChannel();
    }
    // Still loading: the caller gets a working channel and can set properties on it, which stay
    // buffered until the manager plays the record.
    SoundChannel channel = SoundChannel::Create(handle, paused);
    m_PendingChannels.push_back(channel->m_PendingLink);
    m_Channels.push_back(channel->m_InstanceLink);
    return channel;
}
