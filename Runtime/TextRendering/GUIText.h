#pragma once

#include "Runtime/IMGUI/GUIElement.h"

// Registered by id, name and base; its data and behaviour belong with text rendering.
class GUIText : public GUIElement
{
    VANTU_DECLARE_OBJECT_CLASS(GUIText, GUIElement, GUIText)

public:
    GUIText(MemLabelIdentifier label, ObjectCreationMode mode);
};
