#pragma once

#include "Runtime/GameObjects/Component.h"

// Registered by id, name and base; its data and behaviour belong with cameras, culling and lights.
class OcclusionArea : public Vantu::Component
{
    VANTU_DECLARE_OBJECT_CLASS(OcclusionArea, Vantu::Component, OcclusionArea)

public:
    OcclusionArea(MemLabelIdentifier label, ObjectCreationMode mode);
};
