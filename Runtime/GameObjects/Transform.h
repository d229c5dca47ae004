#pragma once

#include <cstdint>
#include <string>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GameObjects/Component.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

// What changed in a transform, carried by its pending mask and by the
// "OnTransformChanged" message.
enum TransformChangeMask
{
    kPositionChanged = 0x01,
    kRotationChanged = 0x02,
    kScaleChanged = 0x08,
    kParentChanged = 0x20,
    // Made by the transform system itself (after-load refresh, layout).
    kChangedByTransformSystem = 0x40,
    kSiblingOrderChanged = 0x80,
};

// Classification of a scale: exactly one of unit, uniform and non-uniform,
// plus a flag for an odd number of negative axes.
enum ScaleKind
{
    kNoScaleTransform = 0,
    kUniformScaleTransform = 1,
    kNonUniformScaleTransform = 2,
    kOddNegativeScaleTransform = 4,
};

// The supported-message bit of a transform whose game object listens to
// "OnTransformChanged".
enum
{
    kSupportsTransformChanged = 8
};

// Moves on with every edit that can change which transform a name path
// below some transform leads to: a father or child list edited, a sibling
// order changed, a game object renamed, a component attached or detached, a
// transform destroyed. Caches of path lookups keep the value they were made
// at and are stale once it moved. Edits happen on the loading thread too.
uint64_t GetTransformPathGeneration();
void ChangeTransformPaths();

// Places a game object in space and in the scene tree: a pose relative to the
// father, the children in sibling order and a cached local-to-world matrix.
class Transform : public Vantu::Component
{
    VANTU_DECLARE_OBJECT_CLASS(Transform, Vantu::Component, Transform)

public:
    typedef dynamic_array<Transform*> TransformList;

    Transform(MemLabelIdentifier label, ObjectCreationMode mode);
    // Frees the child list; nothing is detached (destruction detaches first).
    ~Transform() override;

    void OnAfterLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Change interest with the game object's supported messages.
    uint32_t GetSupportedMessages() override;
    void SupportedMessagesDidChange(uint32_t mask) override;

    // Local pose. The setters compare exactly and dispatch only a change.
    Vector3f GetLocalPosition() const { return m_LocalPosition; }
    Quaternionf GetLocalRotation() const { return m_LocalRotation; }
    Vector3f GetLocalScale() const { return m_LocalScale; }
    void SetLocalPosition(const Vector3f& position);
    void SetLocalRotation(const Quaternionf& rotation);
    // Normalised first; a degenerate rotation becomes the identity.
    void SetLocalRotationSafe(const Quaternionf& rotation);
    void SetLocalEulerAngles(const Vector3f& degrees);
    void SetLocalScale(const Vector3f& scale);
    void SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    // Pose and scale kind without dispatch; the cache is left alone.
    void CopyLocalTRS(const Transform& other);
    int GetLocalScaleKind() const { return m_LocalScaleKind; }

    // World pose, walked up the father chain with quaternions.
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const;
    // Also the combined scale kind, computed without the cache.
    int GetPositionRotationAndKind(Vector3f& position, Quaternionf& rotation) const;
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void SetRotationSafe(const Quaternionf& rotation);
    void SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
    void SetPositionAndRotationWithoutNotification(const Vector3f& position, const Quaternionf& rotation);
    void SetPositionWithoutNotification(const Vector3f& position);
    void SetRotationWithoutNotification(const Quaternionf& rotation);
    // Moves the transform so that the local point lands on the world point.
    void MoveLocalPointTo(const Vector3f& worldPoint, const Vector3f& localPoint);
    Vector3f ComputePositionForLocalPoint(const Vector3f& worldPoint, const Vector3f& localPoint) const;
    Matrix3x3f GetWorldRotationAndScale() const;
    Matrix3x3f GetWorldScale() const;
    Vector3f GetWorldScaleLossy() const;

    // Points and directions between local and world space (no cache).
    Vector3f TransformPoint(const Vector3f& point) const;
    Vector3f InverseTransformPoint(const Vector3f& point) const;
    Vector3f TransformDirection(const Vector3f& direction) const;
    Vector3f InverseTransformDirection(const Vector3f& direction) const;

    // Matrices. The local-to-world matrix is cached per transform.
    int GetLocalToWorldMatrixAndKind(Matrix4x4f& matrix) const;
    // The cached matrix in place, or null while it is stale (the call above
    // then computes it): loops over many transforms read it without a copy.
    const Matrix4x4f* GetCachedLocalToWorldMatrix() const
    {
        return m_HasCachedWorldMatrix ? &m_CachedWorldMatrix : nullptr;
    }
    // What GetLocalToWorldMatrixAndKind returns with the cached matrix.
    int GetCachedScaleKind() const { return m_CachedScaleKind; }
    // Asks the memory for what the two above read, ahead of a loop over
    // many transforms reaching this one.
    void PrefetchCachedLocalToWorldMatrix() const
    {
        // The flag and the matrix span up to three lines: the matrix's first
        // line is apart from both ends for three of the four alignments.
        __builtin_prefetch(&m_HasCachedWorldMatrix);
        __builtin_prefetch(&m_CachedWorldMatrix);
        __builtin_prefetch(reinterpret_cast<const char*>(&m_CachedWorldMatrix + 1) - 1);
    }
    Matrix4x4f GetLocalToWorldMatrix() const;
    Matrix4x4f GetWorldToLocalMatrix() const;
    Matrix4x4f GetWorldRigidMatrix() const;
    Matrix4x4f GetInverseWorldRigidMatrix() const;
    int GetWorldScaleMatrix(Matrix4x4f& matrix) const;

    // The names other subsystems know these operations by.
    Matrix4x4f GetPositionRotationMatrix() const { return GetInverseWorldRigidMatrix(); }
    Matrix4x4f GetInversePositionRotationMatrix() const { return GetWorldRigidMatrix(); }
    Matrix4x4f GetLocalMatrix() const { return GetWorldToLocalMatrix(); }
    int GetLocalToWorldMatrixNoScale(Matrix4x4f& matrix) const { return GetWorldScaleMatrix(matrix); }
    Matrix3x3f GetWorldToLocalRigidMatrix() const { return GetWorldScale(); }
    Vector3f GetWorldToLocalRigidRows() const { return GetWorldScaleLossy(); }

    // Hierarchy.
    Transform* GetParent() const { return m_Father; }
    int GetChildrenCount() const { return (int)m_Children.size(); }
    Transform& GetChild(int index) const { return *m_Children[(size_t)index]; }
    const TransformList& GetChildren() const { return m_Children; }
    // True when other is this transform or one of its ancestors.
    bool IsChildOf(const Transform& other) const;
    Transform& GetRoot();
    int GetDepth() const;

    // Change notification.
    void SendTransformChanged(int mask);
    void SendPendingTransformChanges();
    void SetLocalPositionDeferred(const Vector3f& position);
    void SetLocalRotationDeferred(const Quaternionf& rotation);
    void SetLocalScaleDeferred(const Vector3f& scale);
    // For bulk writers that store the pose themselves and flush afterwards.
    void AddPendingChanges(int mask) { m_PendingChanges |= (uint8_t)mask; }
    // The local pose in place, for writers that animate many transforms and
    // send one change message per animated subtree afterwards; a writer of
    // the scale re-classifies it.
    Vector3f& GetLocalPositionStorage() { return m_LocalPosition; }
    Quaternionf& GetLocalRotationStorage() { return m_LocalRotation; }
    Vector3f& GetLocalScaleStorage() { return m_LocalScale; }
    void RefreshScaleKind() { UpdateScaleKind(); }
    int GetPendingChanges() const { return m_PendingChanges; }
    int GetChangeInterest() const { return m_ChangeInterest; }
    void InvalidateWorldMatrices();
    void SendBeforeParentChanged();
    void BroadcastMessageAny(const MessageIdentifier& message, MessageData& data);

    // Editing the tree.
    bool SetParent(Transform* newFather, bool keepWorldPose = true);
    // Detaches a transform whose game object is being destroyed; its own
    // father link stays.
    void RemoveFromParent(bool sendMessages);
    void SetSiblingIndex(int index, bool notify);
    void SetAsFirstSibling() { SetSiblingIndex(0, true); }
    void SetAsLastSibling() { SetSiblingIndex(2147483647, true); }
    // The index of the child, -1 when it is not listed.
    int FindChildEntry(const Transform* child) const;
    // Erases every entry of the child; true when there was one.
    bool RemoveChild(const Transform* child);

    // Path lookup.
    Transform* FindRelativeTransformWithPath(const char* path, bool onlyActive);
    static Transform* FindTransformWithAbsolutePath(const char* path);
    std::string GetPathRelativeTo(const Transform* ancestor) const;

    // Cloning builds the links of a new hierarchy itself: the child list is
    // sized for the source's children, each child is appended and its father
    // set, nothing is sent. Once the hierarchy is linked, and before anything
    // walks or looks up a path in it, the cloning notes the new links and
    // paths once (NoteClonedLinks) rather than once per link.
    void ReserveClonedChildren(int count) { m_Children.reserve((size_t)count); }
    void AttachClonedChild(Transform& child);
    static void NoteClonedLinks();
    // A transform that survives the destruction of its father (its game object
    // was busy being activated) leaves it completely.
    void ClearFatherLink()
    {
        m_Father = nullptr;  // a cut link: earlier cycle checks stay true
        ChangeTransformPaths();
    }

    // Merges this transform into another one of the same game object: links,
    // change interest and, when asked, the local pose.
    void MergeTransformInto(Transform& target, bool withPose);

protected:
    // Rect transforms keep their rectangle across a re-parenting that keeps
    // the world pose, and take a merged position as anchored position.
    virtual void CaptureWorldRect() {}
    virtual void RestoreWorldRect() {}
    virtual void SetAnchoredPosition(const Vector2f&) {}
    void SetChangeInterest(uint8_t interest) { m_ChangeInterest = interest; }
    // A rect transform places itself: it stores and dispatches on its own.
    void StoreLocalPosition(const Vector3f& position) { m_LocalPosition = position; }

private:
    void UpdateScaleKind();
    void RelinkParent(Transform* newFather);
    void SetLocalScaleForWorldMatrix(const Matrix3x3f& worldRotationAndScale);
    void ComputeAncestorMatrix() const;
    void BreakParentCycle();
    // Father links set anywhere make every earlier cycle check stale; links
    // cut (a father set to none) leave them true.
    static void NoteFatherLinked();
    Transform* FindRelativeTransformWithPathImpl(const char* path, bool onlyActive);

    Quaternionf m_LocalRotation;
    Vector3f m_LocalPosition;
    Vector3f m_LocalScale;
    uint8_t m_LocalScaleKind;
    mutable uint8_t m_CachedScaleKind;
    // What a dispatch reads and writes of a transform lies next to the child
    // list, which any walk of the tree reads anyway.
    uint8_t m_ChangeInterest;
    uint8_t m_PendingChanges;
    mutable bool m_HasCachedWorldMatrix;
    TransformList m_Children;
    Transform* m_Father;
    mutable Matrix4x4f m_CachedWorldMatrix;
    // The father-link generation in which the chain above this transform was
    // found to end, and the last cycle check that passed it: each check of a
    // load stops at a chain already checked, so a hierarchy costs one walk.
    uint64_t m_AcyclicGeneration = 0;
    uint64_t m_CycleWalk = 0;
};

// The combined kind of a chain: OR of the local kinds, the negative flag by
// parity over the chain, non-uniform wins over uniform.
inline int CombineScaleKinds(int orOfKinds, int negativeParity)
{
    int kind = (orOfKinds & (kUniformScaleTransform | kNonUniformScaleTransform)) | negativeParity;
    if ((kind & kNonUniformScaleTransform) != 0)
        kind &= ~kUniformScaleTransform;
    return kind;
}
