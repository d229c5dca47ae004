// Change notification: the dispatch of a change mask through a subtree, the
// deferred setters with their pending bits, and the hierarchy messages.

#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GameObjects/TransformHierarchyWalk.h"

namespace
{
// Compared with squared lengths, so it stands for a difference of 1e-5: a step of 6e-6 squares to
// 3.6e-11 and counts as no change.
const float kDeferredEpsilonSquared = 1e-10f;

// Kept out of the walk's loop: most transforms have no listener.
__attribute__((noinline)) void SendChangeMessages(Transform& transform, int mask, bool interested)
{
    Vantu::GameObject* gameObject = transform.GetGameObject();
    if (gameObject == nullptr)
        return;
    if (interested)
    {
        MessageData data;
        data.SetData<int>(mask, MessageIdentifier::kIntParameter);
        gameObject->SendMessageAny(kOnTransformChanged, data);
    }
    // Independent of interest: a transform without a listener still gets here when its mask
    // carries the parent bit.
    if ((mask & (kParentChanged | kSiblingOrderChanged)) != 0)
    {
        // Comes before the message, so its handlers run after the activation has been refreshed
        // for the new place in the tree.
        gameObject->RefreshActivation();
        MessageData data;
        gameObject->SendMessageAny(kOnTransformParentChanged, data);
    }
}

void SendToGameObject(Transform& transform, const MessageIdentifier& message, MessageData& data)
{
    if (Vantu::GameObject* gameObject = transform.GetGameObject())
        gameObject->SendMessageAny(message, data);
}
}  // namespace

// Walks down from this transform, merging each one's pending bits with the mask handed down by its
// father. A scale change (0x08) at the top reaches a child as 0x09, and a child with a pending
// rotation (0x02) then reports 0x0B. Calling it with 0 flushes what is pending.
void Transform::SendTransformChanged(int mask)
{
    TransformHierarchy::WalkSubtree(
        *this, mask,
        [](Transform& t, int incoming) -> int
        {
            int pending = t.m_PendingChanges;
            int changes = pending | incoming;
            // Stores only when something changes: a subtree
            // that is dispatched again stays clean in the caches.
            if ((pending | (int)t.m_HasCachedWorldMatrix) != 0)
            {
                // Both are cleared before any message goes out: a handler that reads this matrix
                // gets it recomputed, and bits it adds to this transform stay pending instead of
                // being wiped.
                t.m_PendingChanges = 0;
                t.m_HasCachedWorldMatrix = false;
            }
            // Descendants move with their ancestor.
            int forChildren = changes | kPositionChanged;
            if (__builtin_expect(t.m_ChangeInterest != 0 || (changes & kParentChanged) != 0, 0))
            {
                SendChangeMessages(t, changes, t.m_ChangeInterest != 0);
                return forChildren | TransformHierarchy::kWalkCalledOut;
            }
            return forChildren;
        });
}

// Dispatches once from the topmost pending transform of each branch. With 0x01 pending on a child
// and 0x02 on its own child, the single dispatch gives the lower one 0x03.
void Transform::SendPendingTransformChanges()
{
    TransformHierarchy::WalkSubtree(*this, 0,
                                    [](Transform& t, int) -> int
                                    {
                                        if (t.m_PendingChanges == 0)
                                            return 0;
                                        // The dispatch covers the whole subtree.
                                        t.SendTransformChanged(0);
                                        // Pending bits further down were merged and cleared by
                                        // that dispatch, so descending would only repeat the walk.
                                        return TransformHierarchy::kWalkSkipChildren |
                                               TransformHierarchy::kWalkCalledOut;
                                    });
}

// Drops the caches without sending messages; pending bits stay for a later dispatch.
void Transform::InvalidateWorldMatrices()
{
    TransformHierarchy::WalkSubtree(*this, 0,
                                    [](Transform& t, int) -> int
                                    {
                                        t.m_HasCachedWorldMatrix = false;
                                        return 0;
                                    });
}

void Transform::SendBeforeParentChanged()
{
    TransformHierarchy::WalkSubtree(*this, 0,
                                    [](Transform& t, int) -> int
                                    {
                                        MessageData data;
                                        SendToGameObject(t, kOnBeforeTransformParentChanged, data);
                                        return TransformHierarchy::kWalkCalledOut;
                                    });
}

void Transform::BroadcastMessageAny(const MessageIdentifier& message, MessageData& data)
{
    TransformHierarchy::WalkSubtree(*this, 0,
                                    [&](Transform& t, int) -> int
                                    {
                                        SendToGameObject(t, message, data);
                                        return TransformHierarchy::kWalkCalledOut;
                                    });
}

// Writes the pose and marks it, but the cached world matrix stays in use until the pending changes
// are sent. Skipped steps leave the stored value alone, so slow drift adds up against it: two
// steps of 6e-6 differ by 1.2e-5 and are stored.
void Transform::SetLocalPositionDeferred(const Vector3f& position)
{
    if (SqrMagnitude(position - m_LocalPosition) <= kDeferredEpsilonSquared)
        return;
    m_LocalPosition = position;
    m_PendingChanges |= kPositionChanged;
}

void Transform::SetLocalRotationDeferred(const Quaternionf& rotation)
{
    Quaternionf difference = rotation - m_LocalRotation;
    if (Dot(difference, difference) <= kDeferredEpsilonSquared)
        return;
    // q and -q are the same rotation.
    Quaternionf sum = rotation + m_LocalRotation;
    // For a stored q and an incoming -q of unit length the difference squares to 4 and passes the
    // first test; the sum is 0 and stops it here.
    if (Dot(sum, sum) <= kDeferredEpsilonSquared)
        return;
    m_LocalRotation = rotation;
    m_PendingChanges |= kRotationChanged;
}

void Transform::SetLocalScaleDeferred(const Vector3f& scale)
{
    if (SqrMagnitude(scale - m_LocalScale) <= kDeferredEpsilonSquared)
        return;
    m_LocalScale = scale;
    // Must follow the store, since the kind is derived from the stored scale.
    UpdateScaleKind();
    m_PendingChanges |= kScaleChanged;
}
