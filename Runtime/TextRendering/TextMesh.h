#pragma once

#include "Runtime/GameObjects/Component.h"

// Registered by id, name and base; its data and behaviour belong with text rendering.
class TextMesh : public Vantu::Component
{
    VANTU_DECLARE_OBJECT_CLASS(TextMesh, Vantu::Component, TextMesh)

public:
    TextMesh(MemLabelIdentifier label, ObjectCreationMode mode);
};
