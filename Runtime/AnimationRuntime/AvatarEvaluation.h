#pragma once

// The avatar evaluation of one animator after its layers are blended: the
// human pose is retargeted onto the human skeleton (pass 1), solved for IK,
// its twist distributed and moved into the avatar skeleton pose (pass 2),
// and the avatar skeleton pose completed for an animator that has no
// transform hierarchy (pass 3). Passes 1 and 2 do nothing for a generic
// avatar. Nothing here allocates; each call touches one animator's records.

#include <initializer_list>
#include <string>

#include "Runtime/AnimationRuntime/RuntimeMemory.h"

namespace Kinemot
{
// Empty when the avatar's human skeleton holds every bone the humanoid
// passes read (the hips as node 1 under node 0, spine, head, the limbs and
// their twist pairs with their axes, the eyes' axes when there are eyes),
// else what is missing. Checked once when an animator binds the avatar.
std::string CheckHumanoidAvatar(const AvatarConstant& avatar);
// True when the passes treat the animator as humanoid.
bool IsHumanoidEvaluation(const AvatarConstant& avatar, const AvatarWorkspace& workspace);

void AvatarEvaluateHumanPose(const AvatarConstant& avatar, AvatarInput& input, AvatarOutput& output,
                             AvatarMemory& memory, AvatarWorkspace& workspace, const ControllerConstant* controller);
void AvatarEvaluateIK(const AvatarConstant& avatar, AvatarInput& input, AvatarOutput& output, AvatarMemory& memory,
                      AvatarWorkspace& workspace, const ControllerConstant* controller, bool firstPass);
void AvatarRetargetToAvatarSkeleton(const AvatarConstant& avatar, AvatarInput& input, AvatarOutput& output,
                                    AvatarMemory& memory, AvatarWorkspace& workspace,
                                    const ControllerConstant* controller);
// Sets the foot goal (0 left, 1 right) of human pose B to full weight, its
// position moved sideways by the feet spacing.
void ApplyFeetIKGoal(int32_t foot, const AvatarConstant& avatar, const AvatarMemory& memory, AvatarOutput& output);

// Where one avatar node's animated position, rotation and scale sit in the
// value array; -1 where the node keeps its default.
struct SkeletonValueIndex
{
    int32_t m_Position = -1;
    int32_t m_Rotation = -1;
    int32_t m_Scale = -1;
};

// Fills nodes first ... count - 1 of pose from the values (or the default
// pose), skipping the nodes reverseIndexes maps to the human skeleton.
// indexes may be null (every node keeps its default); reverseIndexes may be
// null (no node is human-driven).
void AvatarWriteGenericNodes(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray* values,
                             const SkeletonValueIndex* indexes, SkeletonPose& pose, const int32_t* reverseIndexes,
                             uint32_t firstNode);
}  // namespace Kinemot
