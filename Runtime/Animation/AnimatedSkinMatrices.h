#pragma once

struct AnimatedSkinMatricesJob;
namespace Kinemot
{
struct SkeletonPose;
}

// The skinned mesh renderer's hook, installed by the module: writes the
// job's bone matrices from its animator's pose, then releases the mesh data
// reference and frees the job. Safe on a worker when scheduled after the
// animator's job fence; on the main thread it waits for the fence itself.
void ComputeAnimatedSkinMatrices(AnimatedSkinMatricesJob* job);

// The matrices of one job from a global-space pose. An index outside the
// skeleton gives that bone (or the root) the identity. Without a pose every
// output is the identity and the bind poses are not applied: there is no
// root to make them relative to.
void WriteAnimatedSkinMatrices(const Kinemot::SkeletonPose* pose, const AnimatedSkinMatricesJob& job);
