#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "Runtime/Containers/stl_allocator.h"
#include "Runtime/Physics2D/Physics2DList.h"
#include "Runtime/Startup/IPhysics2D.h"

class Collider2D;
class Effector2D;
class Rigidbody2D;

// The 2D module object: it steps the world once per fixed step and writes the
// bodies' poses into their transforms, parents before children, and moves
// the interpolating bodies once per frame. The rigid bodies sit in 64 lists
// by transform depth so that the write-back needs no sorting.
class Physics2DManager final : public IPhysics2D
{
public:
    enum
    {
        kDepthListCount = 64,
    };

    Physics2DManager();
    ~Physics2DManager() override;

    // One fixed step with the time manager's fixed time step.
    void FixedUpdate() override;
    // The frame's pose update with the time manager's clock.
    void DynamicUpdate() override;
    // The managed "Collision2D" from the script runtime's converter.
    ScriptingObject* ConvertCollision2DToScript(const PhysicsCollision2D& collision) override;
    bool Raycast(const Vector3f& origin, const Vector3f& direction, int layerMask, RaycastHit2D& hit,
                 float maximumDistance) override;
    Vantu::GameObject* GetHitTarget(const RaycastHit2D& hit) override;
    // The fixed step and the pose update with their times given.
    void Step(float timeStep);
    void Interpolate(float elapsedSinceStep, float timeStep);

    // Files the rigid body under its transform's depth (moving it when it is
    // filed elsewhere), or takes it out of every list.
    void AddRigidbody(Rigidbody2D& body);
    void RemoveRigidbody(Rigidbody2D& body);
    // A transform was added to or removed from the body's game object.
    void TransformReplaced(Rigidbody2D& body);
    bool IsInDepthList(const Rigidbody2D& body, int depth) const;
    bool IsInterpolating(const Rigidbody2D& body) const;

    // Effectors that act every fixed step, while enabled and active.
    void AddEffector(Effector2D& effector);
    void RemoveEffector(Effector2D& effector);
    bool HasEffector(Effector2D& effector) const;

    bool IsCollisionIgnored(const Collider2D* a, const Collider2D* b) const;
    void RemoveIgnoredPairs(const Collider2D& collider);

    // Switches "OnTransformChanged" for every 2D collider class; while it is
    // off the manager is writing poses.
    void SetTransformMessageEnabled(bool enabled);
    bool IsTransformMessageEnabled() const { return m_TransformMessagesEnabled; }

private:
    static uint64_t PairKey(const Collider2D& a, const Collider2D& b);
    void WriteBackPoses(bool rebuildInterpolation);

    std::unordered_set<uint64_t, std::hash<uint64_t>, std::equal_to<uint64_t>, stl_allocator<uint64_t, kMemPhysics2D>>
        m_IgnoredPairs;
    Physics2DList<Rigidbody2D> m_DepthLists[kDepthListCount];
    Physics2DList<Rigidbody2D> m_InterpolationList;
    Physics2DList<Effector2D> m_Effectors;
    std::vector<int32_t, stl_allocator<int32_t, kMemPhysics2D>> m_ColliderClassIDs;
    bool m_TransformMessagesEnabled = true;
    bool m_ListsChanged = true;
};
