#include "Runtime/Physics2D/Joint2D.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Physics2D/Physics2DWorld.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Strings/StringUtility.h"

Joint2D::Joint2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_EnableCollision(false), m_Joint(nullptr)
{
}

Joint2D::~Joint2D() {}

void Joint2D::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    if (mode == kAfterLoadDefault || (mode & 4) != 0)
        ReCreate(false);
}

void Joint2D::Reset()
{
    Super::Reset();
    m_ConnectedRigidBody = PPtr<Rigidbody2D>();
    m_EnableCollision = false;
}

void Joint2D::CleanupBeforeDestroy()
{
    // The joint's user data names this component: it must not outlive it.
    DestroyJoint(true);
    Super::CleanupBeforeDestroy();
}

void Joint2D::Deactivate(int mode)
{
    DestroyJoint(mode == kDeactivateDestroyingComponent || mode == kDeactivateDestroyingGameObject);
    Super::Deactivate(mode);
}

void Joint2D::AddToManager()
{
    ReCreate(false);
}

void Joint2D::RemoveFromManager()
{
    DestroyJoint(false);
}

void Joint2D::DestroyJoint(bool)
{
    if (m_Joint == nullptr)
        return;
    if (Box2DAdapter::DestroyJoint(m_Joint))
        m_Joint = nullptr;
}

void Joint2D::ForgetJoint(const b2Joint* joint)
{
    if (m_Joint == joint)
        m_Joint = nullptr;
}

void Joint2D::ReCreate(bool forgetState)
{
    DestroyJoint(forgetState);
    Vantu::GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy() && GetEnabled() && m_Joint == nullptr)
        Create();
}

Rigidbody2D* Joint2D::GetConnectedRigidbody2D() const
{
    return m_ConnectedRigidBody;
}

bool Joint2D::CanCreate(bool requireConnected) const
{
    Vantu::GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return false;
    Rigidbody2D* connected = GetConnectedRigidbody2D();
    if (connected == nullptr)
        return !requireConnected;
    Vantu::GameObject* connectedObject = connected->GetGameObject();
    return connectedObject != nullptr && connectedObject->IsActiveInHierarchy();
}

b2Body* Joint2D::GetOwnBody() const
{
    Vantu::GameObject* gameObject = GetGameObject();
    Rigidbody2D* own = gameObject != nullptr
                           ? static_cast<Rigidbody2D*>(gameObject->GetComponentExactClassID(ClassID(Rigidbody2D)))
                           : nullptr;
    if (own == nullptr)
        return nullptr;
    own->CreateBody();
    return own->GetBody();
}

b2Body* Joint2D::GetConnectedBody() const
{
    Rigidbody2D* connected = GetConnectedRigidbody2D();
    if (connected == nullptr)
        return GetStaticGroundBody();
    connected->CreateBody();
    return connected->GetBody();
}

void Joint2D::FinalizeCreateJoint(Box2DAdapter::JointDefinition& definition)
{
    Vantu::GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    b2Body* bodyA = GetOwnBody();
    b2Body* bodyB = GetConnectedBody();
    // Without a rigid body of its own the joint has nothing to hold.
    if (bodyA == nullptr || bodyB == nullptr)
        return;
    if (bodyA == bodyB)
    {
        LogMessage(FormatString("Cannot create 2D joint on '%s' as it connects to itself.\n", gameObject->GetName()), 0,
                   __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
        return;
    }
    definition.owner = this;
    definition.collideConnected = m_EnableCollision;
    m_Joint = Box2DAdapter::CreateJoint(GetBox2DWorld(), bodyA, bodyB, definition);
}

template <class TransferFunction>
void Joint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_EnableCollision, "m_EnableCollision");
    transfer.Align();
    transfer.Transfer(m_ConnectedRigidBody, "m_ConnectedRigidBody");
}

void Joint2D::InitializeClass()
{
    // Renames are looked up by the stored object's own type, so each joint
    // type carries the base's rename too.
    for (const char* type :
         {"Joint2D", "DistanceJoint2D", "SpringJoint2D", "HingeJoint2D", "SliderJoint2D", "WheelJoint2D"})
        RegisterFieldRename(type, "m_CollideConnected", "m_EnableCollision");
}

VANTU_INSTANTIATE_TRANSFER(Joint2D)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(Joint2D)

VANTU_IMPLEMENT_ABSTRACT_OBJECT_CLASS(Joint2D, "Joint2D")
