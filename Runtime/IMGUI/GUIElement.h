#pragma once

#include "Runtime/GameObjects/Behaviour.h"

// Registered by id, name and base; its data and behaviour belong with the immediate-mode GUI.
class GUIElement : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(GUIElement, Behaviour, GUIElement)

public:
    GUIElement(MemLabelIdentifier label, ObjectCreationMode mode);
};
