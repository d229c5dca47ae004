#pragma once

#include "Runtime/GameObjects/Behaviour.h"

// Registered by id, name and base; its data and behaviour belong with the immediate-mode GUI.
class GUILayer : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(GUILayer, Behaviour, GUILayer)

public:
    GUILayer(MemLabelIdentifier label, ObjectCreationMode mode);

    // Publishes the GUI layers' drawing to the cameras.
    static void InitializeClass();
    static void CleanupClass();
};
