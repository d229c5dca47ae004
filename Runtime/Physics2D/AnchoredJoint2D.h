#pragma once

#include "Runtime/Math/Vector2.h"
#include "Runtime/Physics2D/Joint2D.h"

// A joint fixed at one point on each body: the anchor in the joint's own
// game object's unscaled frame, the connected anchor in the connected body's
// (a world point when there is none).
class AnchoredJoint2D : public Joint2D
{
    VANTU_DECLARE_OBJECT_CLASS(AnchoredJoint2D, Joint2D, AnchoredJoint2D)

public:
    AnchoredJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);

    void CheckConsistency() override;
    void Reset() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    Vector2f GetAnchor() const { return m_Anchor; }
    Vector2f GetConnectedAnchor() const { return m_ConnectedAnchor; }
    void SetAnchor(Vector2f anchor);
    void SetConnectedAnchor(Vector2f anchor);

protected:
    // Both anchors scaled by their transforms' lossy world scale.
    void FillLocalAnchors(Box2DAdapter::JointDefinition& definition) const;
    void ResetInvalidAnchors();
    // The rest angle of a hinge or slider: the saved one, else the bodies'
    // angle difference now.
    float GetReferenceAngle(bool hasSaved, float saved) const;
    // Before the joint goes: the rest angle is kept, or dropped when the
    // state is forgotten.
    void SaveReferenceAngle(bool forgetState, bool& hasSaved, float& saved) const;

    Vector2f m_Anchor;
    Vector2f m_ConnectedAnchor;
};
