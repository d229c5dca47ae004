#include "Runtime/Audio/AudioReverbFilter.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

AudioReverbFilter::AudioReverbFilter(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(AudioReverbFilter, "AudioReverbFilter")
