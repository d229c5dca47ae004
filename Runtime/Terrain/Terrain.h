#pragma once

#include "Runtime/GameObjects/Behaviour.h"

// Registered by id, name and base; its data and behaviour belong with terrain, trees and wind.
class Terrain : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(Terrain, Behaviour, Terrain)

public:
    Terrain(MemLabelIdentifier label, ObjectCreationMode mode);
};
