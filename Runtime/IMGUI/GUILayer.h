#pragma once

#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Math/Vector3.h"

class GUIElement;

// The camera component that draws the listed GUI elements after its
// camera's scene and answers which one lies under a screen point.
class GUILayer : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(GUILayer, Behaviour, GUILayer)

public:
    GUILayer(MemLabelIdentifier label, ObjectCreationMode mode);

    // The elements on the layers the camera sees, lower world z first
    // (behind), each drawn in the camera's pixel rectangle.
    void Render();
    // The element under the screen point (pixels) with the greatest world z
    // among those on the camera's layers (never layer 2); null without a
    // camera or outside its viewport.
    GUIElement* HitTest(const Vector3f& screenPosition) const;

    // Publishes the GUI layers' drawing to the cameras.
    static void InitializeClass();
    static void CleanupClass();
};
