#pragma once

#include "Runtime/GameObjects/Behaviour.h"

// Registered by id, name and base; its data and behaviour belong with the UI canvas.
class Canvas : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(Canvas, Behaviour, Canvas)

public:
    Canvas(MemLabelIdentifier label, ObjectCreationMode mode);
};
