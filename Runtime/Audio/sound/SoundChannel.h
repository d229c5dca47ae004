/*
 * Declares the record behind one voice and the weak handle through which callers reach it. The
 * setters share a parameter buffer whose flag bits tell which values are waiting, so a voice can
 * be set up before it has a channel. Through its embedded links a record can sit on several lists
 * at once, such as its sound's channels and that sound's pending channels. It also holds a handle
 * to its sound, which counts as a reference while the record lives.
 */
#pragma once

#include <cstdint>

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/sound/SoundHandle.h"

class AudioSource;

class SoundChannelSharedDefs
{
};

// The engine's record of one voice: it exists before the kit has given it a
// channel and while the voice plays. Every property set without a channel is
// buffered and applied once, in a fixed order, when one is bound.
class SoundChannelInstance : public SoundChannelSharedDefs
{
public:
    // A field means something only while its bit in setFlags is set. The struct gives its fields
    // no default values, so test the bit before reading one.
    struct ParameterBuffer
    {
        AUDIOKIT_VECTOR position;
        AUDIOKIT_VECTOR velocity;
        AUDIOKIT_VECTOR coneOrientation;
        float coneInsideAngle, coneOutsideAngle, coneOutsideVolume;
        float dopplerLevel;
        float minDistance, maxDistance;
        float panLevel3D;
        float spread;
        AUDIOKIT_CHANNEL_CALLBACK callback;
        AudioKit::ChannelGroup* channelGroup;
        uint32_t delayHigh[AUDIOKIT_DELAYTYPE_MAX];
        uint32_t delayLow[AUDIOKIT_DELAYTYPE_MAX];
        float pan;
        uint32_t positionPCM;
        uint32_t positionMS;
        int32_t priority;
        AUDIOKIT_REVERB_CHANNELPROPERTIES reverbProperties;
        uint8_t mute;
        uint8_t loop;
        uint64_t setFlags;

        void Apply(AudioKit::Channel* channel);
    };
    enum BufferedValue : uint64_t
    {
        kSetPosition = 1ull << 0,
        kSetVelocity = 1ull << 1,
        kSetConeOrientation = 1ull << 2,
        kSetConeInsideAngle = 1ull << 3,
        kSetConeOutsideAngle = 1ull << 4,
        kSetConeOutsideVolume = 1ull << 5,
        kSetDoppler = 1ull << 6,
        kSetMinDistance = 1ull << 7,
        kSetMaxDistance = 1ull << 8,
        kSetPanLevel3D = 1ull << 9,
        kSetSpread = 1ull << 10,
        kSetCallback = 1ull << 11,
        kSetChannelGroup = 1ull << 12,
        // Delay type n takes bit 13 + n for its high word and bit 17 + n for its low word: type 2
        // uses bits 15 and 19. AUDIOKIT_DELAYTYPE_MAX must therefore stay at 4 or less, or the
        // high bits run into the low ones and the low ones into kSetPan at bit 21.
        kSetDelayHighFirst = 1ull << 13,  // four bits, one per delay type
        kSetDelayLowFirst = 1ull << 17,   // four bits, one per delay type
        kSetPan = 1ull << 21,
        kSetPositionPCM = 1ull << 22,
        kSetPositionMS = 1ull << 23,
        kSetPriority = 1ull << 24,
        kSetReverbProperties = 1ull << 25,
        kSetMute = 1ull << 26,
        kSetLoop = 1ull << 27,
        kSomethingBuffered = 1ull << 63,
    };

    SoundChannelInstance(const SoundHandle& sound, bool paused);
    virtual ~SoundChannelInstance();

    AUDIOKIT_RESULT set3DAttributes(const AUDIOKIT_VECTOR* pos, const AUDIOKIT_VECTOR* vel);
    AUDIOKIT_RESULT set3DConeOrientation(AUDIOKIT_VECTOR* orientation);
    AUDIOKIT_RESULT set3DConeSettings(float insideconeangle, float outsideconeangle, float outsidevolume);
    AUDIOKIT_RESULT set3DDopplerLevel(float dopplerlevel);
    AUDIOKIT_RESULT set3DMinMaxDistance(float minDist, float maxDist);
    AUDIOKIT_RESULT set3DPanLevel(float panlevel);
    AUDIOKIT_RESULT set3DSpread(float spread);
    AUDIOKIT_RESULT setChannelGroup(AudioKit::ChannelGroup* group);
    AUDIOKIT_RESULT setDelay(AUDIOKIT_DELAYTYPE delaytype, unsigned int delayhi, unsigned int delaylo);
    AUDIOKIT_RESULT setMute(bool mute);
    AUDIOKIT_RESULT setPan(float pan);
    AUDIOKIT_RESULT setPriority(int priority);
    AUDIOKIT_RESULT setReverbProperties(const AUDIOKIT_REVERB_CHANNELPROPERTIES* reverbproperties);
    AUDIOKIT_RESULT SetLoop(bool loop);
    AUDIOKIT_RESULT SetPositionPCM(unsigned int samples);
    AUDIOKIT_RESULT getDelay(AUDIOKIT_DELAYTYPE delaytype, unsigned int* delayhi, unsigned int* delaylo);
    AUDIOKIT_RESULT isPlaying(bool* playing);
    AUDIOKIT_RESULT getReverbProperties(AUDIOKIT_REVERB_CHANNELPROPERTIES* reverbproperties);

    void SetAudioKitChannel(AudioKit::Channel* audiokitchannel);
    void ApplyBufferedParameters();
    void UpdateVolume();
    void UpdatePitch();
    void UpdatePauseState();
    void Stop();
    void Update();
    static AUDIOKIT_RESULT AudioKitChannelCallback(AudioKit::Channel* channel, AUDIOKIT_CHANNEL_CALLBACKTYPE type,
                                                   void* commanddata1, void* commanddata2);

    AudioKit::Channel* GetAudioKitChannel() const { return m_AudioKitChannel; }
    const ParameterBuffer& GetParameterBuffer() const { return m_Buffer; }
    WeakPtr<SoundChannelInstance>::SharedData* GetSharedData() const { return m_SharedData; }
    bool IsPending() const { return m_PendingLink.IsInList(); }

    ParameterBuffer m_Buffer;
    SoundUserDataGeneric m_UserData;
    // Null while the voice has no channel. The destructor of SoundHandle::Instance deletes such a
    // record itself instead of stopping it.
    AudioKit::Channel* m_AudioKitChannel = nullptr;
    // Adds one to the sound's reference count, so ReleaseIfNotReferenced does not find the count
    // at 1 and dispose the sound while this record lives.
    SoundHandle m_Sound;
    // A link can be in one list at a time, so each list the record may join needs a link of its
    // own. The links take themselves out when the record is deleted, so a loop can delete the
    // front record and find a new front.
    SoundLink<SoundChannelInstance> m_InstanceLink{this};
    SoundLink<SoundChannelInstance> m_PendingLink{this};
    SoundLink<SoundChannelInstance> m_ManagerLink{this};
    float m_SourceVolume = 1.0f;
    float m_OneShotVolumeScale = 1.0f;
    float m_Pitch = 1.0f;
    float m_BaseFrequency = 1.0f;
    bool m_Paused = false;
    // Read by SoundManager::PlayPendingChannels, which deletes such a record instead of playing
    // it.
    bool m_StoppedWhilePending = false;
    AudioSource* m_Owner = nullptr;
    uint32_t m_Flags = 0;
    WeakPtr<SoundChannelInstance>::SharedData* m_SharedData = nullptr;

private:
    // Marks values as waiting but does not store them: the caller writes the fields itself. Bits
    // are ORed in, so earlier ones stay; Buffer(kSetPan) sets bits 21 and 63.
    void Buffer(uint64_t flags) { m_Buffer.setFlags |= flags | kSomethingBuffered; }
};

enum SoundChannelFlags
{
    kSoundChannelOneShot = 1 << 0,
};

// A weak handle to a channel record: null once the record is gone.
class SoundChannel : public SoundWeakHandle<SoundChannelInstance>
{
public:
    SoundChannel() = default;
    explicit SoundChannel(SharedData* data) : SoundWeakHandle(data) {}
    SoundChannelInstance* operator->() const;
    SoundChannelInstance* GetInstance() const { return Get(); }
    static SoundChannel Create(const SoundHandle& sound, bool paused);
};

template <>
inline const char* SoundUserDataGeneric::GetUserDataString<SoundChannelInstance>()
{
    return "static const char *SoundUserDataGeneric::GetUserDataString() [T = SoundChannelInstance]";
}

// Logs "Function %s may only be called from main thread!" and stops the
// program when the caller is not the main thread.
void AssertMainThread(const char* signature);
