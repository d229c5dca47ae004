#include "Runtime/Audio/AudioFilter.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

AudioFilter::AudioFilter(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_ABSTRACT_OBJECT_CLASS(AudioFilter, "AudioFilter")
