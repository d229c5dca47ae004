#pragma once

#include "Runtime/GameObjects/Component.h"

// Registered by id, name and base; its data and behaviour belong with the renderer components.
class Renderer : public Vantu::Component
{
    VANTU_DECLARE_OBJECT_CLASS(Renderer, Vantu::Component, Renderer)

public:
    Renderer(MemLabelIdentifier label, ObjectCreationMode mode);

    // Publishes the renderers' services to the cameras.
    static void InitializeClass();
    static void CleanupClass();
};
