#pragma once

#include "Runtime/Audio/sound/SoundLists.h"
#include "Runtime/BaseClasses/NamedObject.h"

// Registered by id, name and base; its data and behaviour belong with audio and video textures.
class AudioMixer : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(AudioMixer, NamedObject, AudioMixer)

public:
    AudioMixer(MemLabelIdentifier label, ObjectCreationMode mode);
    void CleanupBeforeDestroy() override;
    // The mixer runtime's frame step; nothing to advance until it lands.
    void Update(float deltaTime);

    // Its place in the audio manager's registry of mixers.
    SoundLink<AudioMixer> m_ManagerLink{this};
};
