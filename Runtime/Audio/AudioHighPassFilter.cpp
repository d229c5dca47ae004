#include "Runtime/Audio/AudioHighPassFilter.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

AudioHighPassFilter::AudioHighPassFilter(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(AudioHighPassFilter, "AudioHighPassFilter")
