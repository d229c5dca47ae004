#pragma once

#include <vector>

#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/GameObjects/RectTransform.h"
#include "Runtime/Math/Vector2.h"

// The base of the screen-space GUI elements a camera's GUI layer draws and
// hit-tests. While enabled on an active game object an element is listed
// for the layers, from the next registry update on.
class GUIElement : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(GUIElement, Behaviour, GUIElement)

public:
    GUIElement(MemLabelIdentifier label, ObjectCreationMode mode);

    // Draws the element for a camera whose pixel rectangle is given; the
    // layer calls it once per camera and frame.
    virtual void Draw(const Rectf& cameraPixelRect);
    // The element's rectangle in pixels inside the camera's rectangle, from
    // its bottom-left corner.
    virtual Rectf GetScreenRect(const Rectf& cameraRect) const;
    // Inclusive of the left and bottom edges, exclusive of the others.
    bool HitTest(const Vector2f& screenPoint, const Rectf& cameraRect) const;

    void AddToManager() override;
    void RemoveFromManager() override;
};

// The listed elements that still exist, by instance id, after the pending
// enables and disables are applied in order.
const std::vector<GUIElement*>& GetActiveGUIElements();
