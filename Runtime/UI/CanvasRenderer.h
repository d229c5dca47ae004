#pragma once

#include "Runtime/GameObjects/Component.h"

// Registered by id, name and base; its data and behaviour belong with the UI canvas.
class CanvasRenderer : public Vantu::Component
{
    VANTU_DECLARE_OBJECT_CLASS(CanvasRenderer, Vantu::Component, CanvasRenderer)

public:
    CanvasRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
};
