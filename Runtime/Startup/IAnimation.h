#pragma once

#include <cstdint>

class Animator;
class IAnimationBinding;
struct JobFence;

// The animation module's interface, as renderers reach it: bone binding of
// skinned meshes, custom binding registration and the animator's job fence.
// The module publishes it at start-up; without it there is none.
class IAnimation
{
public:
    virtual ~IAnimation() {}
    // Fills one avatar-skeleton index per bone hash; false when the animator
    // cannot bind or a bone is missing (reported).
    virtual bool BindSkinnedMeshBones(Animator& animator, const uint32_t* boneHashes, uint32_t count,
                                      uint16_t* skeletonIndexes) = 0;
    virtual void RegisterAnimationBinding(int32_t classID, int32_t bindingType, IAnimationBinding* binding) = 0;
    virtual JobFence& GetAnimatorJobFence(Animator& animator) = 0;
};
