#pragma once

#include "Runtime/Physics2D/Collider2D.h"

// A circle around the collider's offset. It stays a circle under any scale:
// only the larger absolute scale of x and y counts.
class CircleCollider2D : public Collider2D
{
    VANTU_DECLARE_OBJECT_CLASS(CircleCollider2D, Collider2D, CircleCollider2D)

public:
    CircleCollider2D(MemLabelIdentifier label, ObjectCreationMode mode);

    void CheckConsistency() override;
    void Reset() override;
    // Fits to the bounds of a renderer on the same game object.
    void PostReset() override;
    void Create(Rigidbody2D* leaveOut) override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius) { m_Radius = radius; }

private:
    float m_Radius;
};
