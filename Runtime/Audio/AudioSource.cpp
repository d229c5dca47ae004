#include "Runtime/Audio/AudioSource.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

AudioSource::AudioSource(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(AudioSource, "AudioSource")
