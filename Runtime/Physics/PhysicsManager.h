#pragma once

#include "Runtime/Managers/GlobalGameManager.h"

// Registered by id, name and base; its data and behaviour belong with 3D physics.
class PhysicsManager : public GlobalGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(PhysicsManager, GlobalGameManager, PhysicsManager)

public:
    PhysicsManager(MemLabelIdentifier label, ObjectCreationMode mode);
};
