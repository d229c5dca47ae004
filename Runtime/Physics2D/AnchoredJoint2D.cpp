/*
 * Keeps two anchor points for a joint and turns them into the values a Box2D joint is built from.
 * The setters store the raw point and rebuild the live joint, while scale is applied in
 * FillLocalAnchors at build time, so the stored anchors stay unscaled. The rest angle is carried
 * over a rebuild: SaveReferenceAngle has to read it while the old joint still exists, and
 * GetReferenceAngle hands it on to the next one.
 */
#include "Runtime/Physics2D/AnchoredJoint2D.h"

#include <cmath>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace
{
// One bad component clears both, so (NaN, 3) becomes (0, 0) and not (0, 3).
void ResetIfNotFinite(Vector2f& value)
{
    if (!std::isfinite(value.x) || !std::isfinite(value.y))
        value = Vector2f(0.0f, 0.0f);
}

Vector2f WorldScale2D(const Vantu::GameObject* gameObject)
{
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform == nullptr)
        return Vector2f(1.0f, 1.0f);
    const Vector3f scale = transform->GetWorldScaleLossy();
    return Vector2f(scale.x, scale.y);
}
}  // namespace

AnchoredJoint2D::AnchoredJoint2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_Anchor(0.0f, 0.0f), m_ConnectedAnchor(0.0f, 0.0f)
{
}

void AnchoredJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    ResetInvalidAnchors();
}

void AnchoredJoint2D::ResetInvalidAnchors()
{
    ResetIfNotFinite(m_Anchor);
    ResetIfNotFinite(m_ConnectedAnchor);
}

void AnchoredJoint2D::Reset()
{
    Super::Reset();
    m_Anchor = Vector2f(0.0f, 0.0f);
    m_ConnectedAnchor = Vector2f(0.0f, 0.0f);
}

void AnchoredJoint2D::SetAnchor(Vector2f anchor)
{
    m_Anchor = anchor;
    // With no live joint the new value just waits in the field until one is built.
    if (m_Joint != nullptr)
        ReCreate(false);
}

void AnchoredJoint2D::SetConnectedAnchor(Vector2f anchor)
{
    m_ConnectedAnchor = anchor;
    if (m_Joint != nullptr)
        ReCreate(false);
}

void AnchoredJoint2D::FillLocalAnchors(Box2DAdapter::JointDefinition& definition) const
{
    const Vector2f own = WorldScale2D(GetGameObject());
    Rigidbody2D* connected = GetConnectedRigidbody2D();
    const Vector2f other = connected != nullptr ? WorldScale2D(connected->GetGameObject()) : Vector2f(1.0f, 1.0f);
    // Anchor (0.5, 1) under scale (2, 3) gives (1, 3). A negative scale mirrors the point.
    definition.localAnchorA = Vector2f(m_Anchor.x * own.x, m_Anchor.y * own.y);
    definition.localAnchorB = Vector2f(m_ConnectedAnchor.x * other.x, m_ConnectedAnchor.y * other.y);
}

float AnchoredJoint2D::GetReferenceAngle(bool hasSaved, float saved) const
{
    if (hasSaved)
        return saved;
    Vector2f position;
    float own = 0.0f;
    float connected = 0.0f;
    // A missing body counts as angle 0. With own at 0.2 and connected at 0.5 radians the result is
    // 0.3.
    if (b2Body* body = GetOwnBody())
        Box2DAdapter::GetPose(body, position, own);
    if (b2Body* body = GetConnectedBody())
        Box2DAdapter::GetPose(body, position, connected);
    return connected - own;
}

// When nothing is forgotten and no joint exists, both outputs keep what an earlier call stored.
void AnchoredJoint2D::SaveReferenceAngle(bool forgetState, bool& hasSaved, float& saved) const
{
    if (forgetState)
    {
        hasSaved = false;
        saved = 0.0f;
    }
    else if (m_Joint != nullptr)
    {
        saved = Box2DAdapter::GetReferenceAngle(m_Joint);
        hasSaved = true;
    }
}

template <class TransferFunction>
void AnchoredJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    Vector2fField anchor{m_Anchor};
    transfer.Transfer(anchor, "m_Anchor");
    Vector2fField connectedAnchor{m_ConnectedAnchor};
    transfer.Transfer(connectedAnchor, "m_ConnectedAnchor");
}

VANTU_INSTANTIATE_TRANSFER(AnchoredJoint2D)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(AnchoredJoint2D)

VANTU_IMPLEMENT_ABSTRACT_OBJECT_CLASS(AnchoredJoint2D, "AnchoredJoint2D")
