/*
 * Converts skeleton poses between parent-relative and global transforms, copies them, and turns a
 * bone's axis towards a reference. The chain conversions work on a node and its parents up to a
 * stop node, in plain and rotation-only forms. Going to global, they recurse upwards first and
 * write on the way back down; going to local, they loop from the node upwards. Both orders read
 * each parent in the form the step needs, even when source and destination are one pose.
 */
#include "Runtime/AnimationRuntime/SkeletonPose.h"

#include "Runtime/AnimationRuntime/Float4Math.h"

namespace Kinemot
{
void SkeletonPoseCopy(const SkeletonPose& source, SkeletonPose& destination)
{
    // The smaller count bounds the copy; extra destination nodes keep their transforms.
    uint32_t count = source.m_Count < destination.m_Count ? source.m_Count : destination.m_Count;
    const xform* from = source.m_X.Get();
    xform* to = destination.m_X.Get();
    for (uint32_t i = 0; i < count; ++i)
        to[i] = from[i];
}

// Scatters a compact pose: source entry i lands on node indexes[i], and destination nodes not
// listed stay as they are.
void SkeletonPoseCopyToIndices(const SkeletonPose& source, SkeletonPose& destination, int32_t count,
                               const int32_t* indexes)
{
    const xform* from = source.m_X.Get();
    xform* to = destination.m_X.Get();
    for (int32_t i = 0; i < count; ++i)
        to[indexes[i]] = from[i];
}

void SkeletonPoseComputeGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global)
{
    const Node* nodes = skeleton.m_Node.Get();
    const xform* in = local.m_X.Get();
    xform* out = global.m_X.Get();
    const uint32_t count = skeleton.m_Count;
    if (count == 0)
        return;
    out[0] = in[0];
    // Parents come first, so node i reads a parent that is already global
    // and its own entry that is still local: in place is exact. A stored
    // skeleton may hold more than one root; each is its own global.
    for (uint32_t i = 1; i < count; ++i)
    {
        const int32_t parent = nodes[i].m_ParentId;
        out[i] = parent < 0 ? in[i] : math::Compose(out[parent], in[i]);
    }
}

// The stop node is converted too, but its parent is not: global must already be right for the
// parent of stop. With parents 0, 1, 2 above node 3 and stop 2, the call reads global 1, then
// writes 2 and 3. If stop is not on the chain, the climb ends at a node without a parent.
void SkeletonPoseComputeGlobalChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global,
                                    int32_t node, int32_t stop)
{
    const Node* nodes = skeleton.m_Node.Get();
    int32_t parent = nodes[node].m_ParentId;
    if (parent == -1)
    {
        global.m_X[node] = local.m_X[node];
        return;
    }
    if (node != stop)
        SkeletonPoseComputeGlobalChain(skeleton, local, global, parent, stop);
    global.m_X[node] = math::Compose(global.m_X[parent], local.m_X[node]);
}

// Writes q alone, so t and s of the global nodes keep their earlier contents and must not be taken
// as converted.
void SkeletonPoseComputeGlobalRotationChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global,
                                            int32_t node, int32_t stop)
{
    const Node* nodes = skeleton.m_Node.Get();
    int32_t parent = nodes[node].m_ParentId;
    if (parent == -1)
    {
        global.m_X[node].q = local.m_X[node].q;
        return;
    }
    if (node != stop)
        SkeletonPoseComputeGlobalRotationChain(skeleton, local, global, parent, stop);
    global.m_X[node].q = math::NormalizeQuat(math::QuatMul(global.m_X[parent].q, local.m_X[node].q));
}

// Converts node up to and including stop, so the global transform of the parent of stop is read as
// well.
void SkeletonPoseComputeLocalChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local,
                                   int32_t node, int32_t stop)
{
    const Node* nodes = skeleton.m_Node.Get();
    // Bottom-up: a parent's global transform is still intact when its child reads it.
    for (;;)
    {
        int32_t parent = nodes[node].m_ParentId;
        if (parent == -1)
        {
            local.m_X[node] = global.m_X[node];
            return;
        }
        local.m_X[node] = math::Relative(global.m_X[parent], global.m_X[node]);
        if (node == stop)
            return;
        node = parent;
    }
}

void SkeletonPoseComputeLocalRotationChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local,
                                           int32_t node, int32_t stop)
{
    const Node* nodes = skeleton.m_Node.Get();
    for (;;)
    {
        int32_t parent = nodes[node].m_ParentId;
        if (parent == -1)
        {
            local.m_X[node].q = global.m_X[node].q;
            return;
        }
        local.m_X[node].q =
            math::NormalizeQuat(math::QuatMul(math::QuatConj(global.m_X[parent].q), global.m_X[node].q));
        if (node == stop)
            return;
        node = parent;
    }
}

float4 SkeletonAlignBoneAxis(const Skeleton& skeleton, const float4& reference, float4& rotation, int32_t node)
{
    int32_t axesId = skeleton.m_Node[node].m_AxesId;
    if (axesId == -1)
        return rotation;
    const float4& post = skeleton.m_AxesArray[axesId].m_PostQ;
    // The bone axis is the X axis after the node's post-rotation. The correcting turn is
    // multiplied on the left, so it acts on the rotated axis and not in the bone's own frame.
    float4 a = math::XAxis(math::NormalizeQuat(math::QuatMul(rotation, post)));
    float4 b = math::XAxis(math::NormalizeQuat(math::QuatMul(reference, post)));
    rotation = math::NormalizeQuat(math::QuatMul(math::FromTo(a, b), rotation));
    return rotation;
}
}  // namespace Kinemot
