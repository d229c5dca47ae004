#include "Runtime/Audio/AudioMixer.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

AudioMixer::AudioMixer(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(AudioMixer, "AudioMixer")
