#pragma once

#include "Runtime/Physics/Collider.h"

// Registered by id, name and base; its data and behaviour belong with 3D physics.
class CharacterController : public Collider
{
    VANTU_DECLARE_OBJECT_CLASS(CharacterController, Collider, CharacterController)

public:
    CharacterController(MemLabelIdentifier label, ObjectCreationMode mode);
};
