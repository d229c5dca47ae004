// The fixed step of the physics manager: the kit's step, the write-back of
// simulated poses, interpolation between steps, and the delivery of the
// contact and trigger reports the step buffered.

#include <algorithm>
#include <cmath>
#include <string>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PhysicsStepRecords.h"
#include "Runtime/Physics/WheelCollider.h"

namespace
{
Vector3f ToVector(const PhysicsKitVec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

Quaternionf ToQuaternion(const PhysicsKitQuat& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

Transform* TransformOfBody(const Rigidbody& body)
{
    Vantu::GameObject* gameObject = body.GetGameObject();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

// The lists are rings with the manager's head as the end mark, so an empty list is a head that
// points at itself and the loop body does not run. The next link is read before the action, which
// lets an action unlink or free the owner it was given. It must not free the owner after that one,
// whose link is already held.
template <class T, class Action>
void ForEachLinked(PhysicsListLink<T>& head, Action action)
{
    for (PhysicsListLink<T>* link = head.next; link != &head;)
    {
        T& owner = *link->owner;
        link = link->next;
        action(owner);
    }
}
}  // namespace

PhysicsListLink<RigidbodyInterpolationEntry>& PhysicsManager::GetInterpolationList()
{
    return m_Lists->interpolation;
}

void PhysicsManager::ReleaseStepRecords()
{
    // Bodies still linked keep unlinked nodes, not pointers into freed heads.
    for (PhysicsListLink<Rigidbody>& head : m_Lists->depth)
        while (head.IsLinked())
            head.next->Unlink();
    while (m_Lists->interpolation.IsLinked())
        m_Lists->interpolation.next->Unlink();
    // The heads go after their lists are emptied, and m_Lists stays null from here on.
    // AddRigidbody and Interpolate's walk read it unchecked, so bodies must not be linked again
    // until new lists exist.
    VANTU_DELETE(m_Lists, kMemPhysics);
    m_Lists = nullptr;
    // ProcessReports normally empties this array. Records buffered by a step whose reports were
    // not delivered are still owned here and are freed unsent.
    for (ContactRecord* record : m_ContactRecords)
        VANTU_DELETE(record, kMemPhysics);
    m_ContactRecords.clear();
}

// Sorts a body into the list of its hierarchy depth, which gives the step its write-back order:
// lists run from index 0 upwards, so a parent's transform is written before its child's. The other
// way round, the parent's move would drag the child off the pose it had just been given.
void PhysicsManager::AddRigidbody(PhysicsListLink<Rigidbody>& link, int depth)
{
    // The last list takes all greater depths too. Bodies that share it are not ordered by
    // hierarchy, hence the warning, which is already given for a depth equal to the last index.
    if (depth >= kDepthListCount - 1)
    {
        ErrorString("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange");
        depth = kDepthListCount - 1;
    }
    link.LinkFront(m_Lists->depth[std::max(0, depth)]);
}

// ---- the step ----

void PhysicsManager::AddDeferredColliderMessage(Collider& collider, const char* message)
{
    // Removing first keeps one message per collider, the newest. The text is held by pointer until
    // the next fixed step prints it, so it must live at least that long, as a literal does. The
    // collider is held by pointer too and has to be withdrawn with RemoveDeferredColliderMessage
    // if it goes away sooner.
    RemoveDeferredColliderMessage(collider);
    m_DeferredColliderMessages.insert(m_DeferredColliderMessages.begin(), {&collider, message});
}

void PhysicsManager::RemoveDeferredColliderMessage(Collider& collider)
{
    auto& list = m_DeferredColliderMessages;
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->first == &collider)
        {
            list.erase(it);
            return;
        }
}

void PhysicsManager::PrintDeferredColliderMessages()
{
    std::vector<std::pair<Collider*, const char*>> messages;
    // The swap empties the member before anything is logged. A message added while this loop runs
    // goes into the fresh list and waits for the next fixed step, and the loop's own iteration is
    // not disturbed.
    messages.swap(m_DeferredColliderMessages);
    for (const auto& [collider, text] : messages)
    {
        std::string line = std::string(text) + " " + GetHierarchyPathText(collider);
        if (collider->IsDerivedFromClassID(ClassID(MeshCollider)))
            if (Mesh* mesh = static_cast<MeshCollider*>(collider)->GetSharedMesh())
                line += std::string(", Mesh asset path \"\" Mesh name \"") + mesh->GetName() + "\"";
        ErrorStringObject(line.c_str(), collider->GetInstanceID());
    }
}

// The order matters: start poses are saved, wheels push, the kit steps, poses are written to the
// transforms, and the reports go out last so that handlers see the finished state of the step.
void PhysicsManager::FixedUpdate(float deltaTime)
{
    PrintDeferredColliderMessages();
    PhysicsKitScene* scene = GetPhysicsScene();
    // The negated comparison also turns away a NaN delta. Deferred messages have been printed by
    // then, even with no scene or a zero step.
    if (scene == nullptr || !(deltaTime > 0.0f))
        return;
    ForEachLinked(m_Lists->interpolation,
                  [](RigidbodyInterpolationEntry& entry)
                  {
                      // A skip set by a teleport lasts until here. From this step on the saved
                      // start pose lies after the jump, so blending is right again.
                      entry.skip = 0;
                      if (entry.body->GetInterpolation() == 1 && entry.body->GetActor() != nullptr)
                      {
                          // This is the pose before simulate, the start point for the blend in
                          // Interpolate. Mode 1 alone needs it, since the other mode projects
                          // forward from the current pose.
                          const PhysicsKitTransform pose = entry.body->GetActor()->getGlobalPose();
                          entry.previousPosition = ToVector(pose.p);
                          entry.previousRotation = ToQuaternion(pose.q);
                      }
                  });
    // The kit's step runs to its end on this thread: nothing is left to wait
    // for, so the main thread never spins here.
    // The wheels push their bodies before the step integrates them.
    UpdateVehicles(*scene, deltaTime);
    scene->simulate(deltaTime);
    scene->fetchResults(true);
    m_SimulatedTime += deltaTime;

    // With messages on, Rigidbody::OnTransformChanged would take the write-back for a move by the
    // user and set the same pose on an awake dynamic actor again, with its interpolation entry
    // marked to skip.
    SetTransformMessageEnabled(false);
    for (PhysicsListLink<Rigidbody>& head : m_Lists->depth)
        ForEachLinked(head,
                      [](Rigidbody& body)
                      {
                          PhysicsKitRigidDynamic* actor = body.GetActor();
                          // A sleeping body has not moved, so its transform is left as it is.
                          if (actor == nullptr || actor->isSleeping())
                              return;
                          // This has to come before the pose is read: ApplyConstraints may move
                          // the actor back on frozen axes, and it compares against the transform,
                          // which still holds the pose from before this write-back.
                          if (body.GetConstraints() != 0)
                              body.ApplyConstraints();
                          Vantu::GameObject* gameObject = body.GetGameObject();
                          // A transform-driven body got its pose from the transform, so writing
                          // the actor's pose back would overrule the side that leads.
                          if ((body.GetStateBits() & Rigidbody::kTransformDriven) == 0)
                              if (Transform* transform = TransformOfBody(body))
                              {
                                  const PhysicsKitTransform pose = actor->getGlobalPose();
                                  transform->SetPositionAndRotation(ToVector(pose.p), ToQuaternion(pose.q));
                              }
                          if (gameObject != nullptr && gameObject->WillHandleMessage(kOnDidVelocityChange))
                          {
                              // The message is given the address of this local, so a receiver may
                              // use the velocity during the send but must not keep the pointer.
                              Vector3f velocity = ToVector(actor->getLinearVelocity());
                              MessageData data;
                              data.SetData(&velocity, MessageIdentifier::kVelocityParameter);
                              gameObject->SendMessageAny(kOnDidVelocityChange, data);
                          }
                      });
    SetTransformMessageEnabled(true);
    // Transform messages are on again by now, so a handler that moves an awake dynamic body
    // reaches its actor through OnTransformChanged.
    ProcessReports();
}

// Puts the simulated pose back over the blended one that Interpolate left in the transform. It
// does so without notification, because the actor already has this pose and needs no answer.
void PhysicsManager::ResetInterpolatedTransforms()
{
    ForEachLinked(m_Lists->interpolation,
                  [](RigidbodyInterpolationEntry& entry)
                  {
                      PhysicsKitRigidDynamic* actor = entry.body->GetActor();
                      Transform* transform = TransformOfBody(*entry.body);
                      if (actor == nullptr || actor->isSleeping() || transform == nullptr)
                          return;
                      const PhysicsKitTransform pose = actor->getGlobalPose();
                      transform->SetPositionAndRotationWithoutNotification(ToVector(pose.p), ToQuaternion(pose.q));
                  });
}

void PhysicsManager::Interpolate(float late, float fixedDeltaTime)
{
    if (!m_RigidbodyClassPresent)
        return;
    SetTransformMessageEnabled(false);
    m_RigidbodyTransformChangedDelivered = false;
    // The share of the step that has passed, kept within 0 and 1: 0.005 late in a step of 0.02
    // gives 0.25. With no step length it is 1, which shows the current pose.
    const float t = fixedDeltaTime > 0.0f ? std::max(0.0f, std::min(1.0f, late / fixedDeltaTime)) : 1.0f;
    ForEachLinked(m_Lists->interpolation,
                  [&](RigidbodyInterpolationEntry& entry)
                  {
                      Rigidbody& body = *entry.body;
                      PhysicsKitRigidDynamic* actor = body.GetActor();
                      Transform* transform = TransformOfBody(body);
                      // A set skip means the body was placed by hand since the last step. Blending
                      // from the older start pose would draw it sliding across the jump.
                      if (entry.skip != 0 || actor == nullptr || actor->isSleeping() || transform == nullptr)
                          return;
                      const PhysicsKitTransform pose = actor->getGlobalPose();
                      const Vector3f p = ToVector(pose.p);
                      const Quaternionf q = ToQuaternion(pose.q);
                      if (body.GetInterpolation() == 1)
                      {
                          // Mode 1 shows the body between its last two poses: from x = 1 to x = 2
                          // with t = 0.25 it stands at 1.25. The picture trails the simulation but
                          // does not overshoot it.
                          transform->SetPositionAndRotation(p * t + entry.previousPosition * (1.0f - t),
                                                            QuaternionSlerp(entry.previousRotation, q, t));
                          return;
                      }
                      const Vector3f w = ToVector(actor->getAngularVelocity());
                      const float s = Magnitude(w);
                      Quaternionf rotation = q;
                      // The axis below is w divided by its length, so a body that hardly turns
                      // keeps its rotation instead of dividing by almost zero.
                      if (s > 1e-5f)
                      {
                          // A quaternion holds half the angle. Turning at 2 radians a second and
                          // 0.01 seconds late gives a half of 0.01, for a turn of 0.02 radians.
                          const float half = late * s * 0.5f;
                          const Vector3f axis = w / s * std::sin(half);
                          Quaternionf d(axis.x, axis.y, axis.z, std::cos(half));
                          const float length = Magnitude(d);
                          d = length < 1e-5f ? Quaternionf(0.0f, 0.0f, 0.0f, 1.0f) : d / length;
                          // The turn stands on the left because the angular velocity is in world
                          // space; on the right it would turn about the body's own axes.
                          rotation = d * q;
                      }
                      // Extrapolation uses late itself and not the clamped t, so with 10 units a
                      // second and 0.005 seconds late the body is drawn 0.05 ahead.
                      transform->SetPositionAndRotation(p + ToVector(actor->getLinearVelocity()) * late, rotation);
                  });
    m_RigidbodyTransformChangedDelivered = true;
    SetTransformMessageEnabled(true);
}

// ---- reports ----

void PhysicsManager::onContact(const PhysicsKitContactPairHeader& header, const PhysicsKitContactPair* pairs,
                               uint32_t count)
{
    // With an actor gone, the user data read below could no longer be followed to a body, so the
    // whole report is dropped. The same goes for single pairs with a removed shape.
    if ((header.flags & (eREMOVED_ACTOR_0 | eREMOVED_ACTOR_1)) != 0)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        const PhysicsKitContactPair& pair = pairs[i];
        if ((pair.flags & (eREMOVED_SHAPE_0 | eREMOVED_SHAPE_1)) != 0)
            continue;
        // The contact data is copied into a record because the messages go out later.
        // m_ContactRecords owns the record until ProcessReports or ReleaseStepRecords frees it.
        ContactRecord* record = VANTU_NEW(ContactRecord, kMemPhysics);
        PhysicsCollision& collision = record->collision;
        collision = PhysicsCollision{};
        collision.pairEventFlags = (int32_t)pair.events;
        PhysicsKitRigidActor* actors[2] = {pair.shapes[0]->getActor(), pair.shapes[1]->getActor()};
        Vector3f velocity[2];
        for (int side = 0; side < 2; ++side)
        {
            // The casts rely on what was stored as user data: Rigidbody::CreateActor puts the body
            // there, and shapes must carry their Collider.
            collision.rigidbody[side] = static_cast<Rigidbody*>(actors[side]->userData);
            collision.collider[side] = static_cast<Collider*>(pair.shapes[side]->userData);
            velocity[side] = actors[side]->isRigidDynamic()
                                 ? ToVector(static_cast<PhysicsKitRigidDynamic*>(actors[side])->getLinearVelocity())
                                 : Vector3f(0.0f, 0.0f, 0.0f);
        }
        PhysicsKitContactPoint buffer[16];
        Vector3f impulse(0.0f, 0.0f, 0.0f);
        for (uint32_t start = 0; start < pair.pointCount;)
        {
            // Points are fetched in batches of up to 16, so 20 points take two rounds, 16 and then
            // 4. An empty batch ends the loop, which would otherwise not advance.
            const uint32_t got = pair.extractContacts(buffer, 16, start);
            if (got == 0)
                break;
            for (uint32_t k = 0; k < got; ++k)
            {
                const PhysicsKitContactPoint& point = buffer[k];
                PhysicsContact contact{};
                contact.collider[0] = collision.collider[0];
                contact.collider[1] = collision.collider[1];
                contact.point[0] = point.position.x;
                contact.point[1] = point.position.y;
                contact.point[2] = point.position.z;
                contact.normal[0] = point.normal.x;
                contact.normal[1] = point.normal.y;
                contact.normal[2] = point.normal.z;
                contact.separation = point.separation;
                record->points.push_back(contact);
                // Impulses are summed when the pair says it has them. Two points with normal (0,
                // 1, 0) and impulses 2 and 3 give a total of (0, 5, 0).
                if ((pair.flags & eINTERNAL_HAS_IMPULSES) != 0)
                    impulse = impulse + ToVector(point.normal) * point.impulse;
            }
            start += got;
        }
        for (int axis = 0; axis < 3; ++axis)
        {
            collision.totalImpulse[axis] = impulse[axis];
            collision.relativeVelocity[axis] = velocity[0][axis] - velocity[1][axis];
        }
        m_ContactRecords.push_back(record);
    }
}

void PhysicsManager::onTrigger(const PhysicsKitTriggerPair* pairs, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const PhysicsKitTriggerPair& pair = pairs[i];
        if ((pair.flags & (eREMOVED_SHAPE_TRIGGER | eREMOVED_SHAPE_OTHER)) != 0)
        {
            // A removed shape ends the stay without an exit message. The key is the pair in the
            // order trigger, other, as ProcessReports stores it.
            m_TriggerStays.erase({pair.triggerShape, pair.otherShape});
            continue;
        }
        m_TriggerRecords.push_back({pair.status, static_cast<Collider*>(pair.triggerShape->userData),
                                    static_cast<Collider*>(pair.otherShape->userData)});
    }
}

// Up to four objects hear of a pair: the trigger's own, the one with the other collider's body (or
// the other collider's own if it has none), the other collider's own if that differs and it is a
// trigger too, and the one with the trigger's body if that differs. Receivers on the trigger's
// side are given the other collider, and those on the other side the trigger.
void PhysicsManager::SendPairMessage(Collider& trigger, Collider& other, const MessageIdentifier& message)
{
    // Every receiver is named before the first delivery: a handler may
    // deactivate what a later one names.
    Vantu::GameObject* first = trigger.GetGameObject();
    Rigidbody* otherBody = other.GetAttachedRigidbody();
    Vantu::GameObject* second = otherBody != nullptr ? otherBody->GetGameObject() : other.GetGameObject();
    Vantu::GameObject* third =
        second != other.GetGameObject() && other.GetIsTrigger() ? other.GetGameObject() : nullptr;
    Rigidbody* triggerBody = trigger.GetAttachedRigidbody();
    Vantu::GameObject* fourth =
        triggerBody != nullptr && triggerBody->GetGameObject() != first ? triggerBody->GetGameObject() : nullptr;
    const int ids[4] = {first != nullptr ? first->GetInstanceID() : 0, second != nullptr ? second->GetInstanceID() : 0,
                        third != nullptr ? third->GetInstanceID() : 0, fourth != nullptr ? fourth->GetInstanceID() : 0};
    Collider* arguments[4] = {&other, &trigger, &trigger, &other};
    for (int i = 0; i < 4; ++i)
    {
        // Ids are looked up again before the send, so an object destroyed by an earlier handler is
        // passed over. Id 0 marks a place without a receiver.
        Object* receiver = ids[i] != 0 ? Object::IDToPointer(ids[i]) : nullptr;
        if (receiver == nullptr)
            continue;
        MessageData data;
        data.SetData<Object*>(arguments[i], ClassID(Collider));
        static_cast<Vantu::GameObject*>(receiver)->SendMessageAny(message, data);
    }
}

void PhysicsManager::ProcessReports()
{
    // The records and the stay map hold plain collider pointers through the whole delivery, so
    // immediate destruction stays forbidden until the last report is out.
    SetImmediateDestroyForbidden(true);
    for (const TriggerRecord& record : m_TriggerRecords)
    {
        PhysicsKitShape* a = record.trigger != nullptr ? record.trigger->GetShape() : nullptr;
        PhysicsKitShape* b = record.other != nullptr ? record.other->GetShape() : nullptr;
        // An earlier handler may have taken a collider's shape away; its report is then dropped. A
        // lost touch dropped here leaves its stay entry to the shape check in the stay loop.
        if (a == nullptr || b == nullptr)
            continue;
        if (record.status == eNOTIFY_TOUCH_LOST)
        {
            // Erased before the exit message, so that the stay loop below cannot report a pair
            // that has just parted.
            m_TriggerStays.erase({a, b});
            SendPairMessage(*record.trigger, *record.other, kOnTriggerExit);
        }
        else if (record.status == eNOTIFY_TOUCH_FOUND)
        {
            // A pair entered now is already in the map when the stay loop runs, so it gets its
            // first stay message in the same step as its enter message.
            m_TriggerStays.emplace(std::make_pair(a, b), std::make_pair(record.trigger, record.other));
            SendPairMessage(*record.trigger, *record.other, kOnTriggerEnter);
        }
    }
    m_TriggerRecords.clear();
    for (auto it = m_TriggerStays.begin(); it != m_TriggerStays.end();)
    {
        Collider* trigger = it->second.first;
        Collider* other = it->second.second;
        // If a collider's shape was rebuilt or removed, the shapes in the key are no longer its
        // own, and the stay ends silently.
        if (trigger->GetShape() != it->first.first || other->GetShape() != it->first.second)
        {
            it = m_TriggerStays.erase(it);
            continue;
        }
        // A handler may change the map and invalidate the iterator. The walk goes on from a copy
        // of the key, at the first entry after it, whether or not the entry still exists.
        const auto key = it->first;
        SendPairMessage(*trigger, *other, kOnTriggerStay);
        it = m_TriggerStays.upper_bound(key);
    }
    for (ContactRecord* record : m_ContactRecords)
    {
        PhysicsCollision& collision = record->collision;
        const size_t count = record->points.size();
        for (size_t i = 0; i < count; ++i)
        {
            // The links are made here because the array has stopped growing. Pointers taken while
            // points were still being added would dangle once it was reallocated.
            record->points[i].next = i + 1 < count ? &record->points[i + 1] : nullptr;
            record->points[i].previous = i > 0 ? &record->points[i - 1] : nullptr;
        }
        collision.firstContact = count > 0 ? record->points.data() : nullptr;
        collision.contactCount = (int32_t)count;
        const int events = collision.pairEventFlags;
        // The events are bits, so one record can send more than one message, in the order enter,
        // exit, stay.
        if ((events & eNOTIFY_TOUCH_FOUND) != 0)
            SendCollisionMessage(kOnCollisionEnter, collision);
        if ((events & eNOTIFY_TOUCH_LOST) != 0)
            SendCollisionMessage(kOnCollisionExit, collision);
        if ((events & eNOTIFY_TOUCH_PERSISTS) != 0)
            SendCollisionMessage(kOnCollisionStay, collision);
    }
    // Freed in a loop of its own after the last message. The collision's contact pointers lead
    // into the record and are good during delivery only.
    for (ContactRecord* record : m_ContactRecords)
        VANTU_DELETE(record, kMemPhysics);
    m_ContactRecords.clear();
    if (!m_BrokenJoints.empty())
    {
        std::vector<int> broken;
        // Swapped out first, so a joint that breaks while these are handled is kept for the next
        // delivery.
        broken.swap(m_BrokenJoints);
        ProcessBrokenJoints(broken);
    }
    SetImmediateDestroyForbidden(false);
}

// Notes instance ids and not pointers, since a joint may be gone by the time ProcessReports
// handles the break. Constraints without a Joint behind them are passed over.
void PhysicsManager::onConstraintBreak(PhysicsKitConstraintInfo* constraints, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (Joint* joint = static_cast<Joint*>(constraints[i].constraint->getJoint().userData))
            m_BrokenJoints.push_back(joint->GetInstanceID());
}
