/*
 * Defines the counted handle to a sound and the instance behind it. A handle reaches its instance
 * through a shared block that can be cleared, so it may outlive the sound and then yields null.
 * The handle's arrow offers a few queries, while loading, playback and disposal work on the
 * instance itself, together with the SoundManager.
 */
#pragma once

#include <cstdint>
#include <string>

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/sound/SoundLists.h"
#include "Runtime/Audio/sound/SoundUserData.h"
#include "Runtime/Files/StreamedResource.h"
#include "Runtime/Utilities/WeakPtr.h"

class SoundChannelInstance;
class SoundChannel;
class SampleClip;

// Where a clip's sound data lives: a file, an offset and a size in it, the
// record clips store.
using SoundResource = StreamedResource;

// Weak handles share one counted block with their object; the object clears
// it when it goes, and every handle then yields null.
template <class T>
class SoundWeakHandle
{
public:
    typedef typename WeakPtr<T>::SharedData SharedData;
    SoundWeakHandle() = default;
    explicit SoundWeakHandle(SharedData* data) : m_Data(data)
    {
        if (m_Data != nullptr)
            m_Data->AddRef();
    }
    SoundWeakHandle(const SoundWeakHandle& other) : SoundWeakHandle(other.m_Data) {}
    SoundWeakHandle& operator=(const SoundWeakHandle& other)
    {
        if (other.m_Data != nullptr)
            other.m_Data->AddRef();
        Drop();
        m_Data = other.m_Data;
        return *this;
    }
    ~SoundWeakHandle() { Drop(); }
    T* Get() const { return m_Data != nullptr ? m_Data->get() : nullptr; }
    SharedData* GetSharedData() const { return m_Data; }
    bool IsNull() const { return Get() == nullptr; }

protected:
    void Drop()
    {
        if (m_Data != nullptr)
        {
            SharedData* data = m_Data;
            m_Data = nullptr;
            data->Release();
        }
    }
    SharedData* m_Data = nullptr;
};

class SoundHandleAPI;

// Weak in that it does not own the instance's memory, yet its references decide when a sound is
// given up: releasing or replacing the last one has a loaded instance disposed.
class SoundHandle
{
public:
    // The order matters: tests for >= kLoadStateLoaded mean that loading has ended, well or badly,
    // so a new loading state must be placed below it.
    enum LoadState
    {
        kLoadStateNone = 0,
        kLoadStateOpeningBank = 1,
        kLoadStateFetchingSubSound = 2,
        kLoadStateLoaded = 3,
        kLoadStateFailed = 4,
    };
    class Instance;

    SoundHandle() = default;
    explicit SoundHandle(Instance* instance);
    SoundHandle(const SoundHandle& other) = default;
    SoundHandle& operator=(const SoundHandle& other);
    ~SoundHandle();

    SoundHandleAPI* operator->() const;
    Instance* GetInstance() const { return m_Handle.Get(); }
    bool IsNull() const { return m_Handle.IsNull(); }
    SoundChannel CreateChannel(bool paused);
    void Release();
    // The instance's load state; none for an empty handle.
    LoadState GetLoadState() const;

private:
    SoundWeakHandle<Instance> m_Handle;
};

// What a handle's arrow answers.
class SoundHandleAPI
{
public:
    SoundHandle::LoadState GetLoadState() const;
    float GetLengthMS() const;
    AudioKit::Sound* GetAudioKitSound() const;
};

class SoundHandle::Instance : public SoundHandleAPI
{
public:
    Instance();
    ~Instance();

    void UpdateLoadState();
    SoundChannel CreateChannel(SoundHandle& handle, bool paused);
    void ReleaseIfNotReferenced();
    void Dispose();

    SoundLink<Instance> m_ListLink{this};
    // Its address is handed to the kit as user data, so the instance must stay where it was
    // allocated.
    SoundUserDataGeneric m_UserData;
    int m_SubSoundIndex = -1;
    SoundList<SoundChannelInstance> m_Channels;
    AudioKit::Sound* m_SoundBank = nullptr;
    AudioKit::Sound* m_Sound = nullptr;
    LoadState m_LoadState = kLoadStateNone;
    AUDIOKIT_MODE m_Mode = 0;
    int m_ClipInstanceID = 0;
    SampleClip* m_Clip = nullptr;
    uint32_t m_Flags = 0;
    SoundResource m_Resource;
    SoundList<SoundChannelInstance> m_PendingChannels;
    // Both start as a ring of one, so neither is null and the ring code can follow them without a
    // test.
    Instance* m_DuplicatePrevious = this;
    Instance* m_DuplicateNext = this;
    // Set by SoundManager::DisposeSound. It keeps a second call from queueing the instance again
    // and CreateChannel from playing it.
    bool m_Disposed = false;
    WeakPtr<Instance>::SharedData* m_SharedData = nullptr;

    void InsertDuplicateAfterThis(Instance* duplicate);
    void LeaveDuplicateRing();
    void ClearSharedData();
};

enum SoundHandleFlags
{
    kSoundHandleShareable = 1 << 0,
    kSoundHandleOneSoundPerChannel = 1 << 1,
};

template <>
inline const char* SoundUserDataGeneric::GetUserDataString<SoundHandle::Instance>()
{
    return "static const char *SoundUserDataGeneric::GetUserDataString() [T = SoundHandle::Instance]";
}
