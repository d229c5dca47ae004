#pragma once

#include "Runtime/GameObjects/Component.h"

// Registered by id, name and base; its data and behaviour belong with mesh data.
class MeshFilter : public Vantu::Component
{
    VANTU_DECLARE_OBJECT_CLASS(MeshFilter, Vantu::Component, MeshFilter)

public:
    MeshFilter(MemLabelIdentifier label, ObjectCreationMode mode);
};
