#pragma once

#include "Runtime/Physics/Collider.h"

// A sphere of m_Radius around m_Center, scaled by the largest axis of the
// transform's world scale.
class SphereCollider : public Collider
{
    VANTU_DECLARE_OBJECT_CLASS(SphereCollider, Collider, SphereCollider)

public:
    SphereCollider(MemLabelIdentifier label, ObjectCreationMode mode);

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
    void SetCenter(const Vector3f& center);
    const Vector3f& GetCenter() const { return m_Center; }
    // |radius| times the largest |scale x k| axis, at least 1e-5.
    float GetScaledRadius(const Vector3f& k) const;

private:
    float m_Radius;
    Vector3f m_Center;
};
