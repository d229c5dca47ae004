#include "Runtime/Audio/AudioListener.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

AudioListener::AudioListener(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(AudioListener, "AudioListener")
