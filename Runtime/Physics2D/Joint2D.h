#pragma once

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Physics2D/Box2DAdapter.h"

class b2Body;
class b2Joint;
class Rigidbody2D;

// The base of the 2D joints. It owns one library joint between the rigid
// body of its own game object and the connected one (or the world's static
// ground body), makes it when the component goes live and makes it again
// whenever a setting or a body changes; the joint types only fill their part
// of the definition. Joints cannot break.
class Joint2D : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(Joint2D, Behaviour, Joint2D)

public:
    Joint2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Joint2D() override;

    void OnAfterLoad(int mode) override;
    void Reset() override;
    void CleanupBeforeDestroy() override;
    void Deactivate(int mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Each joint type builds its definition and hands it to FinalizeCreateJoint.
    virtual void Create() = 0;
    // forgetState drops what a joint keeps across re-creation (the rest
    // angle of hinges and sliders).
    virtual void DestroyJoint(bool forgetState);
    void ReCreate(bool forgetState);
    // The library freed the joint with one of its bodies.
    void ForgetJoint(const b2Joint* joint);

    b2Joint* GetJoint() const { return m_Joint; }
    PPtr<Rigidbody2D> GetConnectedRigidBody() const { return m_ConnectedRigidBody; }
    void SetConnectedRigidBody(PPtr<Rigidbody2D> body) { m_ConnectedRigidBody = body; }
    bool GetEnableCollision() const { return m_EnableCollision; }
    void SetEnableCollision(bool enable) { m_EnableCollision = enable; }

    static void InitializeClass();

protected:
    // Own game object active, and a connected rigid body that resolves has an
    // active game object; requireConnected also wants one to resolve.
    bool CanCreate(bool requireConnected) const;
    // The connected rigid body, when the reference resolves.
    Rigidbody2D* GetConnectedRigidbody2D() const;
    // The own rigid body's library body, made first when it has none.
    b2Body* GetOwnBody() const;
    // The connected rigid body's, or the static ground body.
    b2Body* GetConnectedBody() const;
    void FinalizeCreateJoint(Box2DAdapter::JointDefinition& definition);

    PPtr<Rigidbody2D> m_ConnectedRigidBody;
    bool m_EnableCollision;
    b2Joint* m_Joint;
};
