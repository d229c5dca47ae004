#pragma once

#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Math/Vector2.h"

class GUIElement;

// Draws its camera's GUI elements and answers which one lies under a point.
class GUILayer : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(GUILayer, Behaviour, GUILayer)

public:
    GUILayer(MemLabelIdentifier label, ObjectCreationMode mode);

    // The element under a screen point (pixels) among those on the layers the
    // camera of this layer's game object sees, the one with the greatest
    // world z when several overlap; null without a camera or outside its
    // pixel rectangle.
    GUIElement* HitTest(const Vector2f& screenPosition) const;

    // Publishes the GUI layers' drawing to the cameras.
    static void InitializeClass();
    static void CleanupClass();
};
