#pragma once

#include "Runtime/Audio/sound/SoundLists.h"
#include "Runtime/GameObjects/Behaviour.h"

// Registered by id, name and base; its data and behaviour belong with audio and video textures.
class AudioReverbZone : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(AudioReverbZone, Behaviour, AudioReverbZone)

public:
    AudioReverbZone(MemLabelIdentifier label, ObjectCreationMode mode);
    void CleanupBeforeDestroy() override;

    // Its place in the audio manager's registry of reverb zones.
    SoundLink<AudioReverbZone> m_ManagerLink{this};
};
