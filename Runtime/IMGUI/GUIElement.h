#pragma once

#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/GameObjects/RectTransform.h"

// A screen-space element that a camera's GUI layer draws and hit-tests; its
// layer registration belongs with the immediate-mode GUI.
class GUIElement : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(GUIElement, Behaviour, GUIElement)

public:
    GUIElement(MemLabelIdentifier label, ObjectCreationMode mode);

    // Draws the element for a camera whose pixel rectangle is given; the
    // layer calls it once per camera and frame.
    virtual void Draw(const Rectf& cameraPixelRect);
    // The element's rectangle in screen pixels, y up, for hit tests.
    virtual Rectf GetScreenRect(const Rectf& cameraPixelRect);
};
