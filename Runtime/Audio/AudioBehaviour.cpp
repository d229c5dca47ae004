/*
 * Hands construction on to the base and registers the class as abstract.
 */
#include "Runtime/Audio/AudioBehaviour.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

AudioBehaviour::AudioBehaviour(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_ABSTRACT_OBJECT_CLASS(AudioBehaviour, "AudioBehaviour")
