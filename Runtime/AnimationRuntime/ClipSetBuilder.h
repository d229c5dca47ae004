#pragma once

// The clip set of one controller and the evaluation constant around it:
// which clip each clip record plays, which dynamic value each clip curve
// drives, the values every evaluation can write (the controller's
// parameters first, then every value a clip animates) with their defaults,
// the per-layer value masks and the tables the layer pass reads. Until the
// animation classes build these from their assets, tests, benchmarks and
// tools describe them here.

#include <cstdint>
#include <vector>

#include "Runtime/AnimationRuntime/ControllerWorkspace.h"
#include "Runtime/AnimationRuntime/ValueArray.h"

namespace Kinemot
{
struct SkeletonMask;
// One value a clip animates, in the clip's curve order: a position or a
// scale takes three curves, a rotation four, anything else one.
struct ClipValueBinding
{
    uint32_t id = 0;
    uint32_t type = kFloatType;
    // With a laid-out set: the value's slot within its type, -1 for curves
    // that feed no value. Otherwise unused: the value is found by id and type.
    int32_t slot = -1;
};

// A set whose values its caller has laid out: the dynamic values in order
// (each m_Index its slot within its type), the dynamic value each controller
// parameter feeds (-1 for none), and per layer one flag per dynamic value.
struct ClipSetLayout
{
    std::vector<ValueConstant> values;
    std::vector<int32_t> parameterValues;
    std::vector<std::vector<uint8_t>> layerMasks;
};

struct ClipSetEntry
{
    // Null for a clip that is missing.
    const ClipMuscleConstant* clip = nullptr;
    std::vector<ClipValueBinding> values;
    // What an integer value's curve indexes.
    std::vector<int32_t> objectReferences;
    // How many of the clip's curves the animator samples each frame, -1 for
    // all: curves past it are constant and read from the clip as they are.
    int64_t evaluatedCurves = -1;
};

struct EvaluationConstant
{
    const ValueArrayConstant* m_DynamicValueConstant = nullptr;
    ValueArray* m_DefaultValues = nullptr;
    // Per avatar skeleton node its position, rotation and scale slots.
    uint32_t m_NodeCount = 0;
    SkeletonValueIndexes* m_NodeValueIndexes = nullptr;
    // Per layer: 1 when the layer's skeleton mask lets root motion through.
    uint32_t m_LayerCount = 0;
    uint8_t* m_RootMotionThroughMask = nullptr;
    const AvatarConstant* m_AvatarConstant = nullptr;
    const ControllerConstant* m_ControllerConstant = nullptr;
    const AnimationSet* m_AnimationSet = nullptr;
};

// The id of the avatar's root-motion bone, 0 (the root) without one.
uint32_t RootMotionBoneID(const AvatarConstant* avatar);
// A layer passes root motion without a mask, or when the first element of
// its mask on the root-motion bone has weight.
bool LayerPassesRootMotion(const SkeletonMask* mask, uint32_t rootMotionBone);

// Clip record i plays entries[i]. A clip whose tables are damaged, or whose
// values need more curves than it has, is reported and left out: its
// record plays nothing. Null when the allocator runs out.
// Without a layout the controller's parameters come first, then every value
// a playable clip drives, and every layer passes every value.
AnimationSet* BuildClipSet(const ControllerConstant& controller, const std::vector<ClipSetEntry>& entries,
                           memory::Allocator& allocator, const ClipSetLayout* layout = nullptr);
// The avatar's transform values are the dynamic values whose id is a
// node's id; their defaults come from the avatar's default pose.
EvaluationConstant* BuildEvaluationConstant(const ControllerConstant& controller, const AvatarConstant& avatar,
                                            const AnimationSet& set, memory::Allocator& allocator);
void ReleaseEvaluationConstant(EvaluationConstant* constant, memory::Allocator& allocator);
}  // namespace Kinemot
