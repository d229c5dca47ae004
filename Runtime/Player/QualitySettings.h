#pragma once

#include "Runtime/Managers/GlobalGameManager.h"

// Registered by id, name and base; its data and behaviour belong with the player and asset loading.
class QualitySettings : public GlobalGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(QualitySettings, GlobalGameManager, QualitySettings)

public:
    QualitySettings(MemLabelIdentifier label, ObjectCreationMode mode);
};
