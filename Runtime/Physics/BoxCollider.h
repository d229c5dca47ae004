#pragma once

#include "Runtime/Physics/Collider.h"

// A box of full edge lengths m_Size around m_Center, both in the transform's
// local space, scaled by the transform's world scale.
class BoxCollider : public Collider
{
    VANTU_DECLARE_OBJECT_CLASS(BoxCollider, Collider, BoxCollider)

public:
    BoxCollider(MemLabelIdentifier label, ObjectCreationMode mode);

    void OnAfterLoad(int mode) override;
    void Reset() override;
    void PostReset() override;
    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CreateShape(Rigidbody* ignore) override;
    void RefitToScale() override;
    void GetShapeWorldPose(Vector3f& position, Quaternionf& rotation) const override;
    void TransformChanged(int mask) override;

    void SetSize(const Vector3f& size);
    const Vector3f& GetSize() const { return m_Size; }
    void SetCenter(const Vector3f& center);
    const Vector3f& GetCenter() const { return m_Center; }
    // Each axis |scale x k x size / 2|, at least the float epsilon.
    Vector3f GetScaledHalfExtents(const Vector3f& k) const;

private:
    Vector3f m_Center;
    Vector3f m_Size;
};
