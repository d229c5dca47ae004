#include "Runtime/Audio/AudioReverbZone.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

AudioReverbZone::AudioReverbZone(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(AudioReverbZone, "AudioReverbZone")
