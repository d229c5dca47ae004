#include "Runtime/Audio/AudioClip.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

AudioClip::AudioClip(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(AudioClip, "AudioClip")
