#pragma once

#include "Runtime/Startup/IAnimation.h"

// The animation module's one implementation of IAnimation, published
// through SetAnimationInterface when the module starts.
class KinemotAnimation : public IAnimation
{
public:
    bool BindSkinnedMeshBones(Animator& animator, const uint32_t* boneHashes, uint32_t count,
                              uint16_t* skeletonIndexes) override;
    void RegisterAnimationBinding(int32_t classID, int32_t bindingType, IAnimationBinding* binding) override;
    JobFence& GetAnimatorJobFence(Animator& animator) override;
};

// The custom binding registered for a binding type; null when none.
IAnimationBinding* GetRegisteredAnimationBinding(int32_t bindingType);
