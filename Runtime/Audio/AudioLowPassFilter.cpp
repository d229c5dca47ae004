#include "Runtime/Audio/AudioLowPassFilter.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

AudioLowPassFilter::AudioLowPassFilter(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(AudioLowPassFilter, "AudioLowPassFilter")
