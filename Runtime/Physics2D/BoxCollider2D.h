#pragma once

#include "Runtime/Physics2D/Collider2D.h"

// A rectangle of a full width and height around the collider's offset; the
// box follows the full rotation, scale and shear of its transform relative to
// the body.
class BoxCollider2D : public Collider2D
{
    VANTU_DECLARE_OBJECT_CLASS(BoxCollider2D, Collider2D, BoxCollider2D)

public:
    BoxCollider2D(MemLabelIdentifier label, ObjectCreationMode mode);

    void CheckConsistency() override;
    void Reset() override;
    // Fits to the bounds of a renderer on the same game object.
    void PostReset() override;
    void Create(Rigidbody2D* leaveOut) override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    Vector2f GetSize() const { return m_Size; }
    void SetSize(Vector2f size) { m_Size = size; }

private:
    Vector2f m_Size;
};
