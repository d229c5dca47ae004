#pragma once

#include "Runtime/GameObjects/Component.h"

// Registered by id, name and base; its data and behaviour belong with cameras, culling and lights.
class OcclusionPortal : public Vantu::Component
{
    VANTU_DECLARE_OBJECT_CLASS(OcclusionPortal, Vantu::Component, OcclusionPortal)

public:
    OcclusionPortal(MemLabelIdentifier label, ObjectCreationMode mode);
};
