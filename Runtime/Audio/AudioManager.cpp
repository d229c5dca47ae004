#include "Runtime/Audio/AudioManager.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

AudioManager::AudioManager(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(AudioManager, "AudioManager")
