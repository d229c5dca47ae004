#include "Runtime/Animation/AnimatedSkinMatrices.h"

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorGenericBindings.h"
#include "Runtime/AnimationRuntime/AvatarConstant.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/VectorKernels.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mesh/SharedMeshData.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Threads/ThreadUtility.h"

namespace
{
Vector3f ToVector3(const Kinemot::float4& v)
{
    return Vector3f(v.x, v.y, v.z);
}

const Kinemot::xform* NodeOf(const Kinemot::SkeletonPose& pose, int64_t index)
{
    return index >= 0 && index < int64_t(pose.m_Count) ? &pose.m_X.Get()[index] : nullptr;
}

// The scale of the root stays out: bind poses are authored relative to an
// unscaled root.
Matrix4x4f RootInverse(const Kinemot::xform* root)
{
    Matrix4x4f matrix;
    if (root == nullptr)
        return matrix.SetIdentity();
    const Quaternionf conjugate = Conjugate(NormalizedPoseRotation(root->q));
    const Vector3f translation = RotateVector(conjugate, -ToVector3(root->t));
    return matrix.SetTRS(translation, conjugate, Vector3f(1, 1, 1));
}
}  // namespace

void WriteAnimatedSkinMatrices(const Kinemot::SkeletonPose* pose, const AnimatedSkinMatricesJob& job)
{
    if (pose == nullptr)
    {
        for (int32_t i = 0; i < job.boneCount; ++i)
            job.output[i].SetIdentity();
        return;
    }
    for (int32_t i = 0; i < job.boneCount; ++i)
    {
        const Kinemot::xform* node = NodeOf(*pose, job.boneIndices[i]);
        if (node == nullptr)
            job.output[i].SetIdentity();
        else
            job.output[i].SetTRS(ToVector3(node->t), NormalizedPoseRotation(node->q), ToVector3(node->s));
    }
    if (job.meshData == nullptr || job.boneCount < 1)
        return;
    const dynamic_array<Matrix4x4f>& bindPoses = job.meshData->GetBindPoses();
    // A mesh with fewer bind poses than bones leaves the rest global rather
    // than reading past its array.
    const int32_t count = bindPoses.size() < size_t(job.boneCount) ? int32_t(bindPoses.size()) : job.boneCount;
    MultiplyBaseMatrixArrays4x4(RootInverse(NodeOf(*pose, job.rootIndex)), job.output, bindPoses.data(), job.output,
                                count);
}

void ComputeAnimatedSkinMatrices(AnimatedSkinMatricesJob* job)
{
    if (job == nullptr)
        return;
    // Work scheduled on the animator's output finishes before its pose is
    // read; a job runs the hook only after that fence (it depends on it).
    if (job->animator != nullptr && IsMainThread())
        SyncJobFence(job->animator->GetJobFence());
    Kinemot::SkeletonPose* temporary = nullptr;
    const Kinemot::SkeletonPose* pose =
        job->animator != nullptr ? job->animator->BuildSkeletonPose(temporary) : nullptr;
    if (pose == nullptr)
        ErrorString("no animated pose. thread failure.");
    WriteAnimatedSkinMatrices(pose, *job);
    if (temporary != nullptr)
        Animator::FreeTemporaryPose(temporary);
    if (job->meshData != nullptr)
        job->meshData->Release(kMemVertexData);
    VANTU_FREE(kMemTempJobAlloc, job);
}
