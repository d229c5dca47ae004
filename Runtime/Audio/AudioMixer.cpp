#include "Runtime/Audio/AudioMixer.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/ClassRegistration.h"

AudioMixer::AudioMixer(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

void AudioMixer::CleanupBeforeDestroy()
{
    if (AudioManager* manager = GetAudioManagerIfPresent())
        manager->RemoveMixer(this);
    Super::CleanupBeforeDestroy();
}

void AudioMixer::Update(float) {}

VANTU_IMPLEMENT_OBJECT_CLASS(AudioMixer, "AudioMixer")
