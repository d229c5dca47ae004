#pragma once

#include <vector>

#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/GameObjects/RectTransform.h"
#include "Runtime/Math/Vector2.h"

// The base of the screen-space GUI elements a camera's GUI layer draws and
// hit-tests. While enabled on an active game object an element is listed
// for the layers.
class GUIElement : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(GUIElement, Behaviour, GUIElement)

public:
    GUIElement(MemLabelIdentifier label, ObjectCreationMode mode);

    // Draws the element for a camera whose pixel rectangle is given; the
    // layer calls it once per camera and frame.
    virtual void Draw(const Rectf& cameraPixelRect);
    // The element's rectangle in screen pixels for a camera's pixel
    // rectangle: by default its transform's position x and y place its centre
    // and its scale x and y give its size, both as fractions of the viewport.
    virtual Rectf GetScreenRect(const Rectf& cameraRect) const;
    // Inclusive of the lower edges, exclusive of the upper ones.
    bool HitTest(const Vector2f& screenPoint, const Rectf& cameraRect) const;

    void AddToManager() override;
    void RemoveFromManager() override;
};

// The listed elements, in the order they were enabled.
const std::vector<GUIElement*>& GetActiveGUIElements();
