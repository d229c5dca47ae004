#include "Runtime/LegacyParticles/WorldParticleCollider.h"

#include <cmath>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/StoredBitField.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Geometry/RaycastHit.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Startup/IRaycast.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// Refuses immediate destruction for its lifetime, as it was before after.
class ImmediateDestroyRefusal
{
public:
    ImmediateDestroyRefusal() : m_Previous(IsImmediateDestroyForbidden()) { SetImmediateDestroyForbidden(true); }
    ~ImmediateDestroyRefusal() { SetImmediateDestroyForbidden(m_Previous); }
    ImmediateDestroyRefusal(const ImmediateDestroyRefusal&) = delete;
    ImmediateDestroyRefusal& operator=(const ImmediateDestroyRefusal&) = delete;

private:
    bool m_Previous;
};

void SendCollision(int receiverID, int argumentID)
{
    Object* receiver = Object::IDToPointer(receiverID);
    Object* argument = Object::IDToPointer(argumentID);
    if (receiver == nullptr || argument == nullptr)
        return;
    MessageData data;
    data.SetData(argument, ClassID(GameObject));
    static_cast<Vantu::GameObject*>(receiver)->SendMessageAny(kOnParticleCollision, data);
}
}  // namespace

WorldParticleCollider::WorldParticleCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

void WorldParticleCollider::Reset()
{
    Super::Reset();
    m_BounceFactor = 0.5f;
    m_CollisionEnergyLoss = 0.0f;
    m_CollidesWith = 0xFFFFFFFFu;
    m_SendCollisionMessage = false;
    m_MinKillVelocity = 0.0f;
}

template <class TransferFunction>
void WorldParticleCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_BounceFactor, "m_BounceFactor");
    transfer.Transfer(m_CollisionEnergyLoss, "m_CollisionEnergyLoss");
    StoredBitField collidesWith{m_CollidesWith};
    transfer.Transfer(collidesWith, "m_CollidesWith");
    transfer.Transfer(m_SendCollisionMessage, "m_SendCollisionMessage");
    transfer.Align();
    transfer.Transfer(m_MinKillVelocity, "m_MinKillVelocity");
}

void WorldParticleCollider::Update(ParticleArray& particles, LegacyEmitterState& state, float dt)
{
    IRaycast* raycast = GetRaycastInterface();
    Vantu::GameObject* own = GetGameObject();
    if (raycast == nullptr || own == nullptr)
        return;
    const bool world = state.useWorldSpace;
    Vector3f translation(0.0f, 0.0f, 0.0f);
    Quaternionf rotation = Quaternionf::Identity();
    if (!world)
        if (const Transform* transform = own->GetTransform())
            transform->GetPositionAndRotation(translation, rotation);
    const Quaternionf inverse = Conjugate(rotation);
    const float killSpeedSquared = m_MinKillVelocity * m_MinKillVelocity;

    // The game objects hit, in hit order, told after the pass.
    dynamic_array<int> hitObjects(kMemTempAlloc);
    for (size_t i = 0; i < particles.size();)
    {
        Particle& p = particles[i];
        const Vector3f step = p.velocity * dt;
        const float length = Magnitude(step);
        if (length < 0.00001f)
        {
            i++;
            continue;
        }
        Vector3f position = p.position, worldStep = step, velocity = p.velocity;
        if (!world)
        {
            position = RotateVector(rotation, position) + translation;
            worldStep = RotateVector(rotation, step);
            velocity = RotateVector(rotation, velocity);
        }
        RaycastHit hit;
        if (!raycast->Raycast(position - worldStep, worldStep * (1.0f / length), m_CollidesWith, hit,
                              p.size * 0.5f + length))
        {
            i++;
            continue;
        }
        Vector3f bounced = velocity * m_BounceFactor;
        bounced = bounced - hit.normal * (2.0f * Dot(hit.normal, bounced));
        position = hit.point + hit.normal * (p.size * 0.51f);
        if (world)
        {
            p.position = position;
            p.velocity = bounced;
        }
        else
        {
            p.position = RotateVector(inverse, position - translation);
            p.velocity = RotateVector(inverse, bounced);
        }
        if (m_SendCollisionMessage && hit.collider != nullptr)
            if (Vantu::GameObject* other = hit.collider->GetGameObject())
                hitObjects.push_back(other->GetInstanceID());
        p.energy -= m_CollisionEnergyLoss;
        if (p.energy <= 0.0f || SqrMagnitude(p.velocity) < killSpeedSquared)
        {
            particles.erase(particles.begin() + i);
            continue;
        }
        state.GrowBounds(p.position);
        i++;
    }

    if (hitObjects.empty())
        return;
    const int ownID = own->GetInstanceID();
    ImmediateDestroyRefusal refusal;
    for (int otherID : hitObjects)
    {
        SendCollision(ownID, otherID);
        SendCollision(otherID, ownID);
    }
}

VANTU_INSTANTIATE_TRANSFER(WorldParticleCollider)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(WorldParticleCollider)

VANTU_IMPLEMENT_OBJECT_CLASS(WorldParticleCollider, "WorldParticleCollider")
