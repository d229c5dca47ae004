#pragma once

// Connects an animator's evaluated values to its own game objects: one bound
// value per transform, float and object-reference binding of the
// controller's set, the default of every value, and the writes that put
// evaluated values back each frame through precomputed targets.

#include <cstdint>
#include <vector>

#include "Runtime/Animation/AnimationBindingCache.h"

struct Quaternionf;
class Transform;
struct AnimationSetBindings;
namespace Kinemot
{
struct float4;
struct AvatarConstant;
struct SkeletonPose;
struct ControllerConstant;
struct ValueArray;
struct ValueArrayConstant;
struct EvaluationConstant;
namespace memory
{
class Allocator;
}
}  // namespace Kinemot

struct AnimatorGenericBindings
{
    // Kind: the transform attribute (1 position, 2 rotation, 3 scale);
    // target: the transform, or none when the path matched none.
    std::vector<BoundValue> transformValues;
    std::vector<BoundValue> genericValues;
    std::vector<BoundValue> objectValues;
    // Bits 1 and 2 when a transform is bound, 8 as well for a bound scale.
    int32_t changeMask = 0;
    bool hasRectTransform = false;
    // The set's values less the dropped constant transform bindings: the
    // set's own when none were dropped, else a copy of its first values.
    const Kinemot::ValueArrayConstant* valueConstant = nullptr;
    // The copy, which the bindings free.
    Kinemot::ValueArrayConstant* ownValueConstant = nullptr;
    // Owned by the layout.
    Kinemot::ValueArray* defaultValues = nullptr;
    // What the animator evaluates against: the values above with their
    // defaults, per avatar skeleton node its value slots, per controller
    // layer whether root motion passes its mask.
    Kinemot::EvaluationConstant* layout = nullptr;
    // Trimming was asked for and dropped every constant transform binding.
    bool allConstantsTrimmed = false;
    int32_t rootPositionIndex = -1;
    int32_t rootRotationIndex = -1;
    int32_t rootScaleIndex = -1;
    Kinemot::memory::Allocator* allocator = nullptr;
};

// Which transform each avatar skeleton node drives, for an animator with a
// transform hierarchy: the first human bone with all its ancestors, and
// every further human bone by itself.
// For an animator without a hierarchy, the direct children of its root that
// stay in the scene instead: each follows the pose of a skeleton node.
struct ExposedTransform
{
    Transform* transform;
    int32_t nodeIndex;
    int32_t followedNode;
};

struct AvatarBindings
{
    std::vector<Transform*> nodeTransforms;
    // 3 when some node transform is bound.
    int32_t changeMask = 0;
    std::vector<ExposedTransform> exposedTransforms;
};

// The CRC-32 of the names from below the root down to the transform, joined
// by "/"; the root itself has 0.
uint32_t ComputeTransformPathHash(const Transform& root, const Transform& transform);

// Binds the set against the hierarchy below and including root. With
// trimming, constant transform curves equal (within 0.00001) to what their
// transforms hold are dropped from the end. Null without a set. avatar may
// be null.
AnimatorGenericBindings* CreateAnimatorGenericBindings(const AnimationSetBindings& set, Transform& root,
                                                       const Kinemot::AvatarConstant* avatar,
                                                       const Kinemot::ControllerConstant* controller, bool trimming,
                                                       Kinemot::memory::Allocator& allocator);
// For an animator whose hierarchy was optimised away: transform values go
// to the skeleton pose only, trimming compares with the avatar's pose, and
// properties bind on the exposed transforms of their skeleton node.
AnimatorGenericBindings* CreateOptimizedAnimatorGenericBindings(const AnimationSetBindings& set, Transform& root,
                                                                const Kinemot::AvatarConstant* avatar,
                                                                const Kinemot::ControllerConstant* controller,
                                                                bool trimming, Kinemot::memory::Allocator& allocator);
void DestroyAnimatorGenericBindings(AnimatorGenericBindings* bindings);

// Per frame, in the animator's pose job: the transforms below its root,
// stored straight into their fields (through the setters, which keep only a
// noticeable change, when a rectangle transform is among them); pending
// flags are raised and the notifications wait for SendPendingTransformChanges.
void WriteTransformValues(const AnimatorGenericBindings& bindings, const Kinemot::ValueArray& values,
                          const Transform* skip);
bool HasRootTransformValues(const AnimatorGenericBindings& bindings, bool rootMotionApplied);
void WriteRootTransformValues(const AnimatorGenericBindings& bindings, const Kinemot::ValueArray& values,
                              Transform& root, bool rootMotionApplied);
void SendPendingTransformChanges(Transform& transform);
// Main thread. A target whose values changed hears OnAfterLoad(16) once per
// run of changes.
void WriteFloatValues(const AnimatorGenericBindings& bindings, const Kinemot::ValueArray& values);
void WriteObjectValues(const AnimatorGenericBindings& bindings, const Kinemot::ValueArray& values);

AvatarBindings* CreateAvatarBindings(Transform& root, const Kinemot::AvatarConstant& avatar);
// Without a hierarchy: the root's direct children named among the avatar's
// skeleton names, each following its own node, or the root bone of its
// skinned mesh when that is a node.
AvatarBindings* CreateOptimizedAvatarBindings(Transform& root, const Kinemot::AvatarConstant& avatar);
void DestroyAvatarBindings(AvatarBindings* bindings);
// Main thread: each exposed transform takes the world position and unit
// rotation of its followed node in the global pose.
void WriteExposedTransforms(const AvatarBindings& bindings, const Kinemot::SkeletonPose& globalPose);
// In the pose job: every bound node but the first takes the pose's
// translation and unit rotation; scale is left alone.
void WriteHumanPose(const AvatarBindings& bindings, const Kinemot::SkeletonPose& localPose);

// A stored rotation as a unit quaternion; a zero-length or non-finite one
// is the identity.
Quaternionf NormalizedPoseRotation(const Kinemot::float4& q);
