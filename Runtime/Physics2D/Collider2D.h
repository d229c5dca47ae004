#pragma once

#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/stl_allocator.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Physics2D/Box2DAdapter.h"

class b2Body;
class b2Fixture;
class Effector2D;
class PhysicsMaterial2D;
class Rigidbody2D;

// The base of the 2D shape components. It decides which body a collider's
// fixtures go on (the nearest rigid body on the object or up its hierarchy,
// else the world's static ground body), owns those fixtures and rebuilds them
// when the collider moves relative to its body. Shape classes only build
// their shapes.
class Collider2D : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(Collider2D, Behaviour, Collider2D)

public:
    Collider2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Collider2D() override;

    void OnAfterLoad(int mode) override;
    void Reset() override;
    void CleanupBeforeDestroy() override;
    void Deactivate(int mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Each shape class builds its shapes in the space of the body that takes
    // them and hands them to CreateFixtures; the left-out rigid body is not
    // considered as a carrier.
    virtual void Create(Rigidbody2D* leaveOut) = 0;

    // One fixture per shape on the body, with the collider's material,
    // trigger flag and this collider as owner.
    void CreateFixtures(const Matrix4x4f& shapeMatrix, const Box2DAdapter::ShapeDefinition* shapes, int shapeCount,
                        b2Body* body);
    // The body the fixtures belong on and the matrix from the collider's
    // local space into that body's space.
    b2Body* GetBodyAndMatrix(Rigidbody2D* leaveOut, Matrix4x4f& matrix) const;
    void RecreateCollider(bool keepContacts, Rigidbody2D* leaveOut);
    void DestroyFixtures(bool keepContacts);

    // Null on the ground body or without fixtures.
    Rigidbody2D* GetAttachedRigidbody() const;
    b2Body* GetBody() const;
    bool OverlapPoint(Vector2f worldPoint) const;

    void TransformChanged(int mask);
    void LayersChanged();

    PPtr<PhysicsMaterial2D> GetMaterial() const { return m_Material; }
    void SetMaterial(PPtr<PhysicsMaterial2D> material) { m_Material = material; }
    Vector2f GetOffset() const { return m_Offset; }
    void SetOffset(Vector2f offset) { m_Offset = offset; }
    bool GetIsTrigger() const { return m_IsTrigger; }
    void SetIsTrigger(bool trigger) { m_IsTrigger = trigger; }
    bool GetUsedByEffector() const { return m_UsedByEffector; }
    void SetUsedByEffector(bool used) { m_UsedByEffector = used; }
    Effector2D* GetEffector() const { return m_Effector; }
    int GetFixtureCount() const { return (int)m_Fixtures.size(); }
    b2Fixture* GetFixture(int index) const { return m_Fixtures[(size_t)index]; }
    const Matrix4x4f& GetShapeMatrix() const { return m_ShapeMatrix; }

    static void InitializeClass();

protected:
    bool IsGameObjectActive() const;

    PPtr<PhysicsMaterial2D> m_Material;
    bool m_IsTrigger;
    bool m_UsedByEffector;
    Vector2f m_Offset;

private:
    void SetEffectorFromGameObject();
    // The rigid body whose body the fixtures are on gets its mass again.
    static void UpdateBodyMass(b2Body* body);

    std::vector<b2Fixture*, stl_allocator<b2Fixture*, kMemPhysics2D>> m_Fixtures;
    Matrix4x4f m_ShapeMatrix;
    Vector3f m_BodyScale;
    Effector2D* m_Effector;
};

// The rigid body of the game object or of its nearest ancestor, skipping the
// left-out one and those whose game object is inactive; whether it has a
// body does not matter.
Rigidbody2D* FindRigidbody2DInParents(Vantu::GameObject* gameObject, Rigidbody2D* leaveOut);
