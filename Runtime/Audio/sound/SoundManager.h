#pragma once

#include <cstdint>

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Audio/sound/SoundHandle.h"

class SampleClip;

// Owns every kit sound the engine opens, polls non-blocking loads, starts
// channels asked for before their sound loaded, and releases sounds nobody
// references. Main thread only.
class SoundManager
{
public:
    explicit SoundManager(AudioKit::System* system);
    ~SoundManager();
    AudioKit::System* GetAudioKitSystem() const { return m_System; }

    SoundHandle GetHandle(const SoundResource& resource, int subSoundIndex, AUDIOKIT_MODE mode, uint32_t flags,
                          int clipInstanceID, bool forceNew);
    AUDIOKIT_RESULT createSound(const char* name, AUDIOKIT_MODE mode, AUDIOKIT_CREATESOUNDEXINFO* exinfo,
                                SoundHandle& handle, uint32_t flags, int clipInstanceID);
    SoundHandle GetHandleFromAudioKitSound(AudioKit::Sound* sound, uint32_t flags, int clipInstanceID);

    void Update();
    void UpdateChannels();
    void DisposeSound(SoundHandle::Instance* instance);
    void DynamicUnload(SoundHandle::Instance* instance);
    void FlushDisposedSounds();
    bool AwaitLoading(SoundHandle::Instance* instance);
    void OnExitPlayMode();
    static void OnExitPlayModeStatic();

    // Destroys an instance at once (a failed open).
    void DestroyInstance(SoundHandle::Instance* instance);

    SoundList<SoundChannelInstance> m_Channels;
    SoundList<SoundHandle::Instance> m_Loading;
    SoundList<SoundHandle::Instance> m_Loaded;
    SoundList<SoundHandle::Instance> m_Disposed;

private:
    AudioKit::System* m_System;
    void PlayPendingChannels(SoundHandle::Instance* instance, bool* allStopped);
};

// The sound layer while one exists (the audio manager's open system).
SoundManager* GetSoundManager();

// Prints and logs "Stuck in loop at %s line %d" and ends the process with
// exit status 1 once a sound-layer loop has run longer than 15 s.
class SoundLoopWatchdog
{
public:
    SoundLoopWatchdog(int line);
    void Check();

private:
    double m_Start;
    int m_Line;
};
// How long a loop may run; tests shorten it to see the watchdog fire.
void SetSoundLoopWatchdogLimit(double seconds);
