#pragma once

#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Math/Vector2.h"

// A rectangle: the lower-left corner and the size.
struct Rectf
{
    float x, y, width, height;

    friend bool operator==(const Rectf& a, const Rectf& b)
    {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    }
    friend bool operator!=(const Rectf& a, const Rectf& b) { return !(a == b); }
};

namespace UI
{
// The transform of user-interface objects: a rectangle placed inside the
// father's rectangle by two anchors, a pivot, an anchored position and a size
// delta. It derives its local x and y and a cached rectangle from them, keeps
// both in step when the father's rectangle or its own properties change, and
// turns position changes made from outside back into an anchored position.
// Every comparison is exact and only changed values are stored, so a layout
// already in step sends nothing.
class RectTransform : public Transform
{
    VANTU_DECLARE_OBJECT_CLASS(RectTransform, Transform, RectTransform)

public:
    // Bits of UpdateRect.
    enum
    {
        kLocalPositionChanged = 1,
        kRectChanged = 2,
    };

    RectTransform(MemLabelIdentifier label, ObjectCreationMode mode);

    void OnAfterLoad(int mode) override;
    void Reset() override;
    void PostReset() override;
    void SupportedMessagesDidChange(uint32_t mask) override;
    void Deactivate(int mode) override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The rectangle in local space, relative to the pivot; laid out first
    // when it was never computed (all zero).
    Rectf GetRect();
    // Lays this rect transform out in its father: local x and y, rectangle.
    int UpdateRect();
    // UpdateRect, and when the rectangle changed the children are laid out and
    // "OnRectTransformDimensionsChange" is sent.
    void UpdateRectTransform();
    // Lays out the rect transforms among the children; the deepest changed
    // rectangles are announced first.
    void UpdateChildRects();
    // The own rectangle in the father's local space; a father that is no rect
    // transform counts as a zero rectangle.
    Rectf GetRectInParentSpace();
    Vector3f GetPivotPositionInParent();
    // The handler of "OnTransformChanged".
    void OnTransformChanged(int mask);
    // Lets script code re-apply the properties it drives.
    void SendReapplyDrivenProperties();

    // Which object drives the properties; kept by the canvas, not here.
    void SetDrivingObject(Object*) {}
    Object* GetDrivingObject() const { return nullptr; }
    void SetDrivenPropertyMask(int) {}

    Vector2f GetAnchorMin() const { return m_AnchorMin; }
    Vector2f GetAnchorMax() const { return m_AnchorMax; }
    Vector2f GetAnchoredPosition() const { return m_AnchoredPosition; }
    Vector2f GetSizeDelta() const { return m_SizeDelta; }
    Vector2f GetPivot() const { return m_Pivot; }
    // Each stores a value that is not approximately the stored one and lays
    // the rect transform out.
    void SetAnchorMin(const Vector2f& value);
    void SetAnchorMax(const Vector2f& value);
    void SetAnchoredPosition(const Vector2f& value) override;
    void SetSizeDelta(const Vector2f& value);
    void SetPivot(const Vector2f& value);

protected:
    void CaptureWorldRect() override;
    void RestoreWorldRect() override;

private:
    void SetProperty(Vector2f& property, const Vector2f& value);

    Rectf m_Rect;
    Vector2f m_AnchorMin;
    Vector2f m_AnchorMax;
    Vector2f m_AnchoredPosition;
    Vector2f m_SizeDelta;
    Vector2f m_Pivot;
    // Remembered across a re-parenting that keeps the world pose.
    Rectf m_CapturedRect;
    Vector3f m_CapturedWorldPosition;
};
}  // namespace UI
