#pragma once

#include "Runtime/Physics/Collider.h"

// A capsule along one axis of the transform (m_Direction 0 X, 1 Y, 2 Z; a
// stored value outside these is taken as Y), m_Height long including both
// caps, around m_Center.
class CapsuleCollider : public Collider
{
    VANTU_DECLARE_OBJECT_CLASS(CapsuleCollider, Collider, CapsuleCollider)

public:
    // The kit's radius and half height of the cylinder part.
    struct Dimensions
    {
        float radius;
        float halfHeight;
    };

    CapsuleCollider(MemLabelIdentifier label, ObjectCreationMode mode);

    void OnAfterLoad(int mode) override;
    void Reset() override;
    void PostReset() override;
    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    AABB GetWorldBounds() const override;
    void CreateShape(Rigidbody* ignore) override;
    void RefitToScale() override;
    void GetShapeWorldPose(Vector3f& position, Quaternionf& rotation) const override;
    void TransformChanged(int mask) override;

    void SetRadius(float radius);
    float GetRadius() const { return m_Radius; }
    void SetHeight(float height);
    float GetHeight() const { return m_Height; }
    void SetCenter(const Vector3f& center);
    const Vector3f& GetCenter() const { return m_Center; }
    int GetDirection() const { return m_Direction; }
    // The axis the capsule lies along: m_Direction, or Y when it is out of range.
    int GetAxis() const { return m_Direction >= 0 && m_Direction <= 2 ? m_Direction : 1; }
    Dimensions GetScaledDimensions(const Vector3f& k) const;

private:
    float m_Radius;
    float m_Height;
    int m_Direction;
    Vector3f m_Center;
};
