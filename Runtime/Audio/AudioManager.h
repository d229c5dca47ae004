#pragma once

#include "Runtime/Managers/GlobalGameManager.h"

// Registered by id, name and base; its data and behaviour belong with audio and video textures.
class AudioManager : public GlobalGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(AudioManager, GlobalGameManager, AudioManager)

public:
    AudioManager(MemLabelIdentifier label, ObjectCreationMode mode);
};
