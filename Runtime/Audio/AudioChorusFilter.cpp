#include "Runtime/Audio/AudioChorusFilter.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

AudioChorusFilter::AudioChorusFilter(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(AudioChorusFilter, "AudioChorusFilter")
