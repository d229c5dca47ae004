#include "Runtime/Audio/AudioEchoFilter.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

AudioEchoFilter::AudioEchoFilter(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(AudioEchoFilter, "AudioEchoFilter")
