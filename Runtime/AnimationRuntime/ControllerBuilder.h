#pragma once

// Makes controller constants from plain descriptions, for the code that
// needs a controller without reading one: tests, benchmarks and tools. The
// blob lands in the allocator given (a chained allocator releases it as a
// whole). Every controller made here passes ValidateControllerConstant.

#include <cstdint>
#include <vector>

#include "Runtime/AnimationRuntime/ControllerConstant.h"

namespace Kinemot
{
struct AnimationSet;

struct ParameterDescription
{
    uint32_t id = 0;
    uint32_t type = kFloatType;
    // The default value: a float, an int or a bool (non-zero) by type.
    float value = 0;
};

struct ConditionDescription
{
    uint32_t mode = kConditionIf;
    uint32_t eventID = 0;
    float threshold = 0;
};

struct TransitionDescription
{
    uint32_t destination = 0;
    std::vector<ConditionDescription> conditions;
    float duration = 0;
    float offset = 0;
    float exitTime = 0;
    bool hasExitTime = false;
    int32_t interruptionSource = kInterruptionNone;
    bool orderedInterruption = false;
    bool canTransitionToSelf = true;
    uint32_t fullPathID = 0;
    uint32_t id = 0;
};

struct SelectorTransitionDescription
{
    uint32_t destination = 0;
    std::vector<ConditionDescription> conditions;
};

struct SelectorDescription
{
    uint32_t fullPathID = 0;
    bool isEntry = true;
    std::vector<SelectorTransitionDescription> transitions;
};

struct BlendNodeDescription
{
    uint32_t blendType = kBlend1D;
    uint32_t eventID = 0;
    uint32_t eventYID = 0;
    std::vector<uint32_t> children;
    // 1D: one threshold per child. 2D: two coordinates per child; the
    // magnitudes, pair vectors and neighbour lists are derived from them.
    // Direct: one parameter id per child.
    std::vector<float> thresholds;
    std::vector<float> positions;
    std::vector<uint32_t> directEventIDs;
    bool normalizedBlendValues = false;
    uint32_t clipID = kNoIndex;
    float duration = 1;
    float cycleOffset = 0;
    bool mirror = false;
};

struct BlendTreeDescription
{
    std::vector<BlendNodeDescription> nodes;
};

struct MotionSetDescription
{
    int32_t blendTree = -1;
    std::vector<uint32_t> clipIDs;
    uint32_t indexOffset = 0;
};

struct StateDescription
{
    uint32_t nameID = 0;
    uint32_t pathID = 0;
    uint32_t fullPathID = 0;
    uint32_t tagID = 0;
    float speed = 1;
    float cycleOffset = 0;
    bool ikOnFeet = false;
    bool writeDefaultValues = true;
    bool loop = true;
    bool mirror = false;
    std::vector<TransitionDescription> transitions;
    std::vector<MotionSetDescription> motionSets;
    std::vector<BlendTreeDescription> blendTrees;
};

struct StateMachineDescription
{
    std::vector<StateDescription> states;
    std::vector<TransitionDescription> anyStateTransitions;
    std::vector<SelectorDescription> selectors;
    uint32_t defaultState = 0;
    uint32_t motionSetCount = 1;
};

struct LayerDescription
{
    uint32_t stateMachineIndex = 0;
    uint32_t motionSetIndex = 0;
    float defaultWeight = 1;
    int32_t blendingMode = 0;
    bool ikPass = false;
    bool syncedLayerAffectsTiming = false;
    // Every body part, root and hand: a layer without a mask moves them all.
    HumanPoseMask bodyMask{0xffffffffu, (1u << 27) - 1u};
};

struct ControllerDescription
{
    std::vector<ParameterDescription> parameters;
    std::vector<StateMachineDescription> stateMachines;
    std::vector<LayerDescription> layers;
};

struct BehaviourRangeDescription
{
    uint32_t stateID = 0;
    int32_t layerIndex = 0;
    std::vector<uint32_t> behaviourIndices;
};

// A tree of one leaf node playing clipID.
BlendTreeDescription SingleClipTree(uint32_t clipID, float duration = 1);
// A controller of a given size, for fuzz seeds and benchmarks: one layer per
// state machine, the states spread over them, each with transitionsPerState
// conditional transitions, and blendTrees of the states playing a tree of
// three clips (1D and freeform 2D by turns) instead of one clip.
ControllerDescription SizedControllerDescription(uint32_t layers, uint32_t states, uint32_t transitionsPerState,
                                                 uint32_t blendTrees);

// Null, with the reason logged, when the description makes no valid
// controller or the allocator runs out.
ControllerConstant* BuildControllerConstant(const ControllerDescription& description, memory::Allocator& allocator);
StateMachineBehaviourVectorDescription* BuildBehaviourDescription(const std::vector<BehaviourRangeDescription>& ranges,
                                                                  memory::Allocator& allocator);
// A clip set for the controller with one clip of each given length (from 0
// to the length) and no curves; clip record i holds clip i. The clip
// constants live in clipAllocator, the set itself in setAllocator.
AnimationSet* BuildClipSetForLengths(const ControllerConstant& controller, const std::vector<float>& lengths,
                                     memory::Allocator& clipAllocator, memory::Allocator& setAllocator);
}  // namespace Kinemot
