#include "Runtime/Audio/AudioMixerSnapshot.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

AudioMixerSnapshot::AudioMixerSnapshot(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(AudioMixerSnapshot, "AudioMixerSnapshot")
