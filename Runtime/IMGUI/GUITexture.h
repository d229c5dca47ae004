#pragma once

#include "Runtime/IMGUI/GUIElement.h"

// Registered by id, name and base; its data and behaviour belong with the immediate-mode GUI.
class GUITexture : public GUIElement
{
    VANTU_DECLARE_OBJECT_CLASS(GUITexture, GUIElement, GUITexture)

public:
    GUITexture(MemLabelIdentifier label, ObjectCreationMode mode);
};
