#include "Runtime/Audio/AudioReverbZone.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/ClassRegistration.h"

AudioReverbZone::AudioReverbZone(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

void AudioReverbZone::CleanupBeforeDestroy()
{
    if (AudioManager* manager = GetAudioManagerIfPresent())
        manager->RemoveReverbZone(this);
    Super::CleanupBeforeDestroy();
}

VANTU_IMPLEMENT_OBJECT_CLASS(AudioReverbZone, "AudioReverbZone")
