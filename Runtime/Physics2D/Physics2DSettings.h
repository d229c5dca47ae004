#pragma once

#include "Runtime/Managers/GlobalGameManager.h"

// Registered by id, name and base; its data and behaviour belong with 2D physics.
class Physics2DSettings : public GlobalGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(Physics2DSettings, GlobalGameManager, Physics2DSettings)

public:
    Physics2DSettings(MemLabelIdentifier label, ObjectCreationMode mode);
};
