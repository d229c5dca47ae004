/*
 * Advances the 2D world and carries its results into the transforms. Step saves the last poses,
 * lets the effectors push, steps Box2D, writes the new poses back and then reports collisions;
 * Interpolate runs per frame in between and places the interpolating bodies from the poses that
 * Step saved. Bodies are filed by transform depth, and the interpolation list is rebuilt from
 * those lists when m_ListsChanged is set. Both writers switch off the colliders' transform message
 * around their work and must switch it on again before returning.
 */
#include "Runtime/Physics2D/Physics2DManager.h"

#include <cmath>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Modules/EngineModuleRegistry.h"
#include "Runtime/Physics2D/Box2DAdapter.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Effector2D.h"
#include "Runtime/Physics2D/Physics2DQueries.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Physics2DValues.h"
#include "Runtime/Physics2D/Physics2DWorld.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Startup/PhysicsCollision.h"
#include "Runtime/Startup/RegistrationLists.h"

namespace
{
// Used only when there is no time manager; 0.02 seconds makes 50 steps a second.
const float kDefaultFixedTimeStep = 0.02f;

bool IsFinitePose(Vector2f position, float angle)
{
    return std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(angle);
}

// The transform keeps any tilt about x and y; only its turn about z follows
// the body.
Quaternionf ComposeRotation(float angle, const Quaternionf& current)
{
    // Only the difference in turn is applied, in radians: a body at 0.8 with its transform at 0.5
    // adds a turn of 0.3 on the left of the current rotation.
    return RotationAboutZ(angle - RotationAngle2D(current)) * current;
}

// Both writers run with the 2D physics classes deaf to the transform's change
// message (the colliders switched off, the body's own handler ignoring what
// physics writes). With nothing else to tell, a transform without children
// or pending changes only drops its cached matrix: the dispatch would reach
// no one.
void WritePose(Rigidbody2D& body, Transform& transform, const Vector3f& position, const Quaternionf& rotation)
{
    Rigidbody2D::InterpolationRecord& record = body.GetInterpolation();
    if (!record.othersTakeTransformChange && transform.GetChildrenCount() == 0 && transform.GetPendingChanges() == 0)
    {
        transform.SetPositionAndRotationWithoutNotification(position, rotation);
        transform.InvalidateWorldMatrices();
    }
    else
    {
        // The flag is raised just for this one call, so that a change made by anything else is not
        // taken for a physics write.
        record.writtenByPhysics = true;
        transform.SetPositionAndRotation(position, rotation);
        record.writtenByPhysics = false;
    }
    // Recorded on both paths. WriteBackPoses copies this into current, while Interpolate does not,
    // so in-between poses never become the base of the next interpolation.
    record.lastWritten.position = position;
    record.lastWritten.rotation = rotation;
}

// The bodies, their transforms and their simulation bodies lie apart in
// memory: while one body is written, the parts of the next are asked for and
// the list node after it. The list's root has no owner.
inline void PrefetchAhead(const Physics2DListNode<Rigidbody2D>& node)
{
    // The node must be in a list, since its next link is followed unchecked. At the end of the
    // list that link is the root, whose own next is valid too.
    const Physics2DListNode<Rigidbody2D>* ahead = node.next;
    __builtin_prefetch(ahead->next);
    if (const Rigidbody2D* body = ahead->owner)
    {
        __builtin_prefetch(body->GetBody());
        if (const Transform* transform = body->GetInterpolation().transform)
        {
            __builtin_prefetch(transform);
            // One prefetch brings in one cache line, so the part of the transform 64 bytes further
            // on is asked for separately.
            __builtin_prefetch(reinterpret_cast<const char*>(transform) + 64);
        }
    }
}

Transform* GetBodyTransform(const Rigidbody2D& body)
{
    Vantu::GameObject* gameObject = body.GetGameObject();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

// Owned by the two module callbacks below: created by the first, deleted by the second, null
// outside that span.
Physics2DManager* g_Module = nullptr;

EngineModuleCallbacks* InitializePhysics2DModule(EngineModuleCallbacks* table)
{
    // A repeated initialization keeps the existing manager, so the lists that bodies are linked
    // into stay valid.
    if (g_Module == nullptr)
    {
        g_Module = VANTU_NEW(Physics2DManager, kMemPhysics2D);
        SetPhysics2DInterface(g_Module);
    }
    return table;
}

EngineModuleCallbacks* CleanupPhysics2DModule(EngineModuleCallbacks* table)
{
    if (g_Module != nullptr)
    {
        // The interface is cleared only if it still points at this manager, and before the delete,
        // so it is never left pointing at freed memory.
        if (GetPhysics2DInterface() == g_Module)
            SetPhysics2DInterface(nullptr);
        VANTU_DELETE(g_Module, kMemPhysics2D);
        g_Module = nullptr;
    }
    return table;
}
}  // namespace

Physics2DManager::Physics2DManager()
{
    // The IDs are gathered once and reused by SetTransformMessageEnabled several times per step
    // and frame. A collider class registered after this constructor ran would not be in the list.
    std::vector<int> classIDs;
    Object::FindAllDerivedClasses(ClassID(Collider2D), &classIDs, true);
    m_ColliderClassIDs.assign(classIDs.begin(), classIDs.end());
}

Physics2DManager::~Physics2DManager()
{
    // The nodes live in the bodies, so they are unlinked here and none keeps a link to a root that
    // is about to vanish. The effector list does the same in its own destructor.
    for (Physics2DList<Rigidbody2D>& list : m_DepthLists)
        list.Clear();
    m_InterpolationList.Clear();
}

void Physics2DManager::FixedUpdate()
{
    TimeManager* time = GetTimeManagerPtr();
    Step(time != nullptr ? time->GetFixedDeltaTime() : kDefaultFixedTimeStep);
}

void Physics2DManager::DynamicUpdate()
{
    TimeManager* time = GetTimeManagerPtr();
    if (time == nullptr)
        return;
    // How far the frame's clock has run past the last fixed step. With 0.005 elapsed and a fixed
    // step of 0.02, Interpolate works with a ratio of 0.25.
    const float elapsed = (float)time->GetCurTime() - (float)time->GetFixedCurTime();
    Interpolate(elapsed, time->GetFixedDeltaTime());
}

void Physics2DManager::AddEffector(Effector2D& effector)
{
    m_Effectors.PushBack(effector.GetEffectorNode());
}

void Physics2DManager::RemoveEffector(Effector2D& effector)
{
    // Needs no check for membership: unlinking a node that is in no list does nothing.
    effector.GetEffectorNode().Unlink();
}

bool Physics2DManager::HasEffector(Effector2D& effector) const
{
    return m_Effectors.Contains(effector.GetEffectorNode());
}

void Physics2DManager::Step(float timeStep)
{
    b2World* world = GetBox2DWorld();
    // Box2D locks its world while it is stepping, so a call that arrives from inside a step is
    // dropped and not nested.
    if (world == nullptr || Box2DAdapter::IsLocked(world))
        return;

    // Runs before the world moves: the pose written by the last step becomes the start of the next
    // interpolation. The list used is the one left by the last write-back.
    for (Physics2DList<Rigidbody2D>::Node* node = m_InterpolationList.First(); node != nullptr;
         node = m_InterpolationList.Next(*node))
    {
        Rigidbody2D& body = *node->owner;
        if (!Box2DAdapter::IsEnabled(body.GetBody()))
            continue;
        Rigidbody2D::InterpolationRecord& record = body.GetInterpolation();
        // A body whose mode was switched off after the list was built is still in it; dropping its
        // previous pose keeps a stale one from being used if the mode returns.
        if (body.GetInterpolate() != Rigidbody2D::kNoInterpolation)
        {
            record.previous = record.current;
            record.hasPreviousPose = true;
        }
        else
            record.hasPreviousPose = false;
    }

    // The effectors push before the step; one that empties its list or
    // leaves the list during its turn is passed over safely.
    for (Physics2DList<Effector2D>::Node* node = m_Effectors.First(); node != nullptr;)
    {
        // Fetched before the effector's turn, because unlinking sets the node's own links to null.
        Physics2DList<Effector2D>::Node* next = m_Effectors.Next(*node);
        if (!node->owner->GetContacts().empty())
            node->owner->FixedStep(timeStep);
        node = next;
    }

    Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    // Without settings the solver runs 8 velocity and 3 position iterations.
    Box2DAdapter::Step(world, timeStep, settings != nullptr ? settings->GetVelocityIterations() : 8,
                       settings != nullptr ? settings->GetPositionIterations() : 3);
    GetCollisionListener2D().RunSensorPass(world);

    SetTransformMessageEnabled(false);
    // Cleared first: a list change made by a receiver of the write-back's
    // change messages is taken up by the next step.
    const bool rebuild = m_ListsChanged;
    m_ListsChanged = false;
    // WriteBackPoses appends the interpolating bodies again in depth order, so the list has to
    // start empty.
    if (rebuild)
        m_InterpolationList.Clear();
    WriteBackPoses(rebuild);
    // Switched on before collisions are reported, so a receiver that moves a transform does notify
    // the colliders.
    SetTransformMessageEnabled(true);

    // While contacts are delivered, receivers may not destroy objects immediately.
    const bool wasForbidden = IsImmediateDestroyForbidden();
    SetImmediateDestroyForbidden(true);
    GetCollisionListener2D().ReportCollisions();
    // Restores the earlier state and not simply false, so a ban set by the caller outlives this
    // step.
    SetImmediateDestroyForbidden(wasForbidden);
}

ScriptingObject* Physics2DManager::ConvertCollision2DToScript(const PhysicsCollision2D& collision)
{
    // Gives null when no script runtime has registered a converter.
    IScriptCollisionConverter* scripts = GetModuleInterface<IScriptCollisionConverter>();
    return scripts != nullptr ? scripts->ConvertCollision2D(collision) : nullptr;
}

bool Physics2DManager::Raycast(const Vector3f& origin, const Vector3f& direction, int layerMask, RaycastHit2D& hit,
                               float maximumDistance)
{
    RaycastHits2D results;
    // The hits come ordered along the ray's z direction, so the first is the one the ray meets
    // first. On a miss the caller's hit is not written.
    if (Physics2DRaycastRay(origin, direction, layerMask, results, maximumDistance) == 0)
        return false;
    hit = results.front();
    return true;
}

Vantu::GameObject* Physics2DManager::GetHitTarget(const RaycastHit2D& hit)
{
    if (hit.m_Collider == nullptr)
        return nullptr;
    // A collider attached to a body answers with the body's game object, which may differ from the
    // one the collider sits on.
    Rigidbody2D* body = hit.m_Collider->GetAttachedRigidbody();
    return body != nullptr ? body->GetGameObject() : hit.m_Collider->GetGameObject();
}

void Physics2DManager::WriteBackPoses(bool rebuildInterpolation)
{
    // Depth rises from list to list, so a parent is placed before its children. The other way
    // round, the parent's move would carry along a child that had already been placed.
    for (Physics2DList<Rigidbody2D>& list : m_DepthLists)
    {
        for (Physics2DList<Rigidbody2D>::Node* node = list.First(); node != nullptr;)
        {
            // Taken before the body is written, because a receiver of the change message may
            // unlink this node.
            Physics2DList<Rigidbody2D>::Node* next = list.Next(*node);
            // After a program has made and freed many objects, a body, its
            // transform and its simulation body seldom share a page with the
            // next body's: those of the next one are asked for now.
            PrefetchAhead(*node);
            Rigidbody2D& body = *node->owner;
            // The transform is taken for every listed body when the lists are
            // rebuilt; a transform added or removed on a game object rebuilds
            // them.
            if (rebuildInterpolation)
                body.GetInterpolation().transform = GetBodyTransform(body);
            b2Body* physicsBody = body.GetBody();
            // A disabled body has its transform pointer refreshed above but is neither written nor
            // put into the rebuilt interpolation list.
            if (!Box2DAdapter::IsEnabled(physicsBody))
            {
                node = next;
                continue;
            }
            body.RestoreAfterAnimatedStep();
            if (rebuildInterpolation)
            {
                if (body.GetInterpolate() != Rigidbody2D::kNoInterpolation)
                    m_InterpolationList.PushBack(body.GetInterpolation().node);
                body.RefreshTransformChangeTakers();
            }
            Transform* transform = body.GetInterpolation().transform;
            // A sleeping body has not moved, so its transform and its recorded current pose stand.
            // It has already been through the list rebuild above, which therefore does not depend
            // on being awake.
            if (!Box2DAdapter::IsAwake(physicsBody) || transform == nullptr)
            {
                node = next;
                continue;
            }
            Vector2f position;
            float angle;
            Box2DAdapter::GetPose(physicsBody, position, angle);
            // A NaN or infinite value would spread through the transform hierarchy, so the body is
            // reset and its pose read again before use.
            if (!IsFinitePose(position, angle))
            {
                body.ResetInvalidPose();
                Box2DAdapter::GetPose(physicsBody, position, angle);
            }
            Vector3f worldPosition;
            Quaternionf worldRotation;
            transform->GetPositionAndRotation(worldPosition, worldRotation);
            // The simulation has no z, so the transform's own depth is carried over.
            const Vector3f newPosition(position.x, position.y, worldPosition.z);
            const Quaternionf newRotation = ComposeRotation(angle, worldRotation);
            WritePose(body, *transform, newPosition, newRotation);
            // The next Step moves this into previous, which gives interpolation its two end
            // points.
            body.GetInterpolation().current = body.GetInterpolation().lastWritten;
            node = next;
        }
    }
}

void Physics2DManager::Interpolate(float elapsed, float timeStep)
{
    if (m_InterpolationList.IsEmpty())
        return;
    MessageHandlerTable& messages = GetMessageHandlerTable();
    SetTransformMessageEnabled(false);
    // The rigid body class is silenced here in addition to the colliders, so bodies do not hear of
    // poses that lie between steps. Both switches are turned back on after the loop.
    messages.SetMessageSupported(ClassID(Rigidbody2D), kOnTransformChanged, false);

    // A zero or negative time step gives a ratio of 1, which shows the current pose.
    const float ratio = timeStep > 0.0f ? elapsed / timeStep : 1.0f;
    for (Physics2DList<Rigidbody2D>::Node* node = m_InterpolationList.First(); node != nullptr;
         node = m_InterpolationList.Next(*node))
    {
        PrefetchAhead(*node);
        Rigidbody2D& body = *node->owner;
        // A body newly put in the list has no previous pose until the next Step has passed over
        // it, and keeps its written-back pose until then.
        const Rigidbody2D::InterpolationRecord& record = body.GetInterpolation();
        // The component's own flags first: they sit beside the node.
        if (body.GetInterpolate() == Rigidbody2D::kNoInterpolation || !record.hasPreviousPose ||
            record.transform == nullptr || !Box2DAdapter::IsEnabledAndAwake(body.GetBody()))
            continue;
        Transform* transform = record.transform;
        Vector3f position;
        Quaternionf rotation;
        // Extrapolation starts at the current pose and runs ahead by the unclamped elapsed time:
        // 0.01 seconds at a velocity of 3 adds 0.03.
        if (body.GetInterpolate() == Rigidbody2D::kExtrapolate)
        {
            const Vector2f velocity = body.GetVelocity();
            position = record.current.position;
            position.x += elapsed * velocity.x;
            position.y += elapsed * velocity.y;
            const float angularVelocity = body.GetAngularVelocityDegrees() * kDegreesToRadians2D;
            // Below this rate in radians per second the turn is negligible and the multiplication
            // is skipped.
            rotation = std::fabs(angularVelocity) > 0.00001f
                           ? RotationAboutZ(angularVelocity * elapsed) * record.current.rotation
                           : record.current.rotation;
        }
        else
        {
            // Clamped to 0..1, so a late frame holds the current pose and does not overshoot. With
            // x going from 1 to 2 and t at 0.25 the result is 1.25.
            const float t = ratio < 0.0f ? 0.0f : (ratio < 1.0f ? ratio : 1.0f);
            position = record.current.position * t + record.previous.position * (1.0f - t);
            rotation = QuaternionSlerp(record.previous.rotation, record.current.rotation, t);
        }
        WritePose(body, *transform, position, rotation);
    }

    messages.SetMessageSupported(ClassID(Rigidbody2D), kOnTransformChanged, true);
    SetTransformMessageEnabled(true);
}

void Physics2DManager::AddRigidbody(Rigidbody2D& body)
{
    Transform* transform = GetBodyTransform(body);
    int depth = transform != nullptr ? transform->GetDepth() : 0;
    // Everything at depth 63 or deeper shares the last list, in the order it was added; depth 70
    // goes to list 63. A body without a transform is filed at depth 0.
    if (depth >= kDepthListCount)
        depth = kDepthListCount - 1;
    // PushBack unlinks the node first, so adding a body again moves it and cannot list it twice.
    m_DepthLists[depth].PushBack(body.GetDepthNode());
    m_ListsChanged = true;
}

void Physics2DManager::RemoveRigidbody(Rigidbody2D& body)
{
    body.GetDepthNode().Unlink();
    body.GetInterpolation().node.Unlink();
    // Cleared along with the links, so that no later pass can reach the transform through this
    // record.
    body.GetInterpolation().transform = nullptr;
    m_ListsChanged = true;
}

void Physics2DManager::TransformReplaced(Rigidbody2D& body)
{
    // The old transform may be gone already: until the lists are rebuilt,
    // neither writer may reach it.
    body.GetInterpolation().transform = nullptr;
    m_ListsChanged = true;
}

bool Physics2DManager::IsInDepthList(const Rigidbody2D& body, int depth) const
{
    // The range is tested first because depth indexes the array; an impossible depth simply
    // answers false.
    return depth >= 0 && depth < kDepthListCount && m_DepthLists[depth].Contains(body.GetDepthNode());
}

bool Physics2DManager::IsInterpolating(const Rigidbody2D& body) const
{
    return m_InterpolationList.Contains(body.GetInterpolation().node);
}

uint64_t Physics2DManager::PairKey(const Collider2D& a, const Collider2D& b)
{
    uint32_t first = (uint32_t)a.GetInstanceID();
    uint32_t second = (uint32_t)b.GetInstanceID();
    // Ordering the IDs makes (a, b) and (b, a) share one key. IDs 7 and 3 both ways give 3 in the
    // high half and 7 in the low half.
    if (a.GetInstanceID() > b.GetInstanceID())
        std::swap(first, second);
    return ((uint64_t)first << 32) | second;
}

bool Physics2DManager::IsCollisionIgnored(const Collider2D* a, const Collider2D* b) const
{
    // Asked for every candidate pair of every step; most worlds ignore none.
    if (m_IgnoredPairs.empty() || a == nullptr || b == nullptr || a == b)
        return false;
    return m_IgnoredPairs.count(PairKey(*a, *b)) != 0;
}

void Physics2DManager::RemoveIgnoredPairs(const Collider2D& collider)
{
    // The collider may be in either half of a key, so the whole set is scanned. erase returns the
    // following element, which keeps the loop valid while removing.
    const uint32_t id = (uint32_t)collider.GetInstanceID();
    for (auto it = m_IgnoredPairs.begin(); it != m_IgnoredPairs.end();)
    {
        if ((uint32_t)(*it >> 32) == id || (uint32_t)*it == id)
            it = m_IgnoredPairs.erase(it);
        else
            ++it;
    }
}

// The state is not counted: one call with true ends any number of earlier calls with false, so the
// writers must not be nested.
void Physics2DManager::SetTransformMessageEnabled(bool enabled)
{
    MessageHandlerTable& messages = GetMessageHandlerTable();
    for (int32_t classID : m_ColliderClassIDs)
        messages.SetMessageSupported(classID, kOnTransformChanged, enabled);
    m_TransformMessagesEnabled = enabled;
}

VANTU_MODULE_REGISTRATION(Physics2D)
{
    // The middle callback does nothing; the manager's lifetime hangs on the first and the last.
    AddEngineModuleCallbacks(GetEngineModuleCallbacks(), InitializePhysics2DModule, DoNothingEngineModuleCallback,
                             CleanupPhysics2DModule);
}
