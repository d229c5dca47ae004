#pragma once

#include "Runtime/GameObjects/Behaviour.h"

// Registered by id, name and base; its data and behaviour belong with the UI canvas.
class CanvasGroup : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(CanvasGroup, Behaviour, CanvasGroup)

public:
    CanvasGroup(MemLabelIdentifier label, ObjectCreationMode mode);
};
