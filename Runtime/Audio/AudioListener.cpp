#include "Runtime/Audio/AudioListener.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/ClassRegistration.h"

AudioListener::AudioListener(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

void AudioListener::CleanupBeforeDestroy()
{
    if (AudioManager* manager = GetAudioManagerIfPresent())
        manager->RemoveListener(this);
    Super::CleanupBeforeDestroy();
}

VANTU_IMPLEMENT_OBJECT_CLASS(AudioListener, "AudioListener")
