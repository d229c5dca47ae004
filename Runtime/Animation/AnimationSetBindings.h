#pragma once

// Everything the clips of one controller animate, built once and shared by
// every animator that plays the controller: the distinct bindings, which of
// the transform curves never change, and the runtime's clip set over them.

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"

class AnimationClip;
struct GenericBinding;

namespace Kinemot
{
struct AnimationSet;
struct ControllerConstant;
namespace memory
{
class Allocator;
}
}  // namespace Kinemot

struct TransformBinding
{
    uint32_t path;
    // 1 position, 2 rotation, 3 scale.
    uint32_t attribute;
};

struct AnimationSetBindings
{
    uint64_t genericBindingCount = 0;
    GenericBinding* genericBindings = nullptr;
    uint64_t objectReferenceBindingCount = 0;
    GenericBinding* objectReferenceBindings = nullptr;
    // The transform bindings before this index vary; the rest are constant.
    uint64_t varyingTransformBindingCount = 0;
    uint64_t transformBindingCount = 0;
    TransformBinding* transformBindings = nullptr;
    // The constant transform bindings' values in their order: three floats
    // for a position or a scale, four for a rotation.
    uint64_t constantValueCount = 0;
    float* constantValues = nullptr;
    Kinemot::AnimationSet* animationSet = nullptr;
};

// Null without a controller, and (reported) when a clip holds 65535 or more
// curve values: the set's curve maps are 16-bit.
AnimationSetBindings* BuildAnimationSetBindings(const Kinemot::ControllerConstant* controller,
                                                const std::vector<PPtr<AnimationClip>>& clips,
                                                Kinemot::memory::Allocator& allocator);
void DestroyAnimationSetBindings(AnimationSetBindings* bindings, Kinemot::memory::Allocator& allocator);
