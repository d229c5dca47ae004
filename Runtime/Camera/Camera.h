#pragma once

#include "Runtime/GameObjects/Behaviour.h"

// Registered by id, name and base; its data and behaviour belong with cameras, culling and lights.
class Camera : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(Camera, Behaviour, Camera)

public:
    Camera(MemLabelIdentifier label, ObjectCreationMode mode);
};

// The first enabled camera of an active game object tagged "MainCamera", in
// the order of the tagged list, or null.
Camera* FindMainCamera();
