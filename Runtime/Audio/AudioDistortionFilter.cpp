#include "Runtime/Audio/AudioDistortionFilter.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

AudioDistortionFilter::AudioDistortionFilter(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(AudioDistortionFilter, "AudioDistortionFilter")
