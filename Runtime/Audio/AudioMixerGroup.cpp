#include "Runtime/Audio/AudioMixerGroup.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

AudioMixerGroup::AudioMixerGroup(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(AudioMixerGroup, "AudioMixerGroup")
