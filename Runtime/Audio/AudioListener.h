#pragma once

#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Audio/sound/SoundLists.h"

// Registered by id, name and base; its data and behaviour belong with audio and video textures.
class AudioListener : public AudioBehaviour
{
    VANTU_DECLARE_OBJECT_CLASS(AudioListener, AudioBehaviour, AudioListener)

public:
    AudioListener(MemLabelIdentifier label, ObjectCreationMode mode);
    void CleanupBeforeDestroy() override;

    // Its place in the audio manager's registry of listeners.
    SoundLink<AudioListener> m_ManagerLink{this};
};
