#pragma once

// Builds and releases every runtime record of one animator in the order its
// evaluation relies on: the avatar's records when it binds its avatar, the
// controller's when it binds its controller, and all of them, in reverse
// dependency order, when it unbinds. A binding that runs out of memory
// reports it and leaves nothing behind.

#include "Runtime/AnimationRuntime/ControllerWorkspace.h"

namespace Kinemot
{
struct AnimatorRecords
{
    const AvatarConstant* m_AvatarConstant = nullptr;
    AvatarConstant* m_OwnedAvatarConstant = nullptr;
    AvatarInput* m_AvatarInput = nullptr;
    AvatarOutput* m_AvatarOutput = nullptr;
    AvatarMemory* m_AvatarMemory = nullptr;
    AvatarWorkspace* m_AvatarWorkspace = nullptr;
    const ControllerConstant* m_ControllerConstant = nullptr;
    const AnimationSet* m_AnimationSet = nullptr;
    AnimationSetMemory* m_AnimationSetMemory = nullptr;
    // Set when the avatar memory came from a stored blob that holds the
    // controller memory too.
    bool m_AvatarMemoryRestored = false;
};

// avatar may be null: the animator then plays on an empty avatar of its own.
bool BindAvatarRecords(AnimatorRecords& records, const AvatarConstant* avatar, bool hasTransformHierarchy,
                       const xform& avatarX, memory::Allocator& allocator);
// Needs the avatar's records. defaultValues (of the dynamic constant) may be
// null.
bool BindControllerRecords(AnimatorRecords& records, const ControllerConstant& controller,
                           const AnimationSet& animationSet, const ValueArrayConstant& dynamicConstant,
                           const ValueArray* defaultValues, bool useBindingCounts, memory::Allocator& allocator);
void UnbindRecords(AnimatorRecords& records, memory::Allocator& allocator);
}  // namespace Kinemot
