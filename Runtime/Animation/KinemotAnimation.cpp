/*
 * Connects the animation module to the rest of the engine. Start-up creates the one
 * KinemotAnimation, publishes it as the animation interface, sets the skinning hook and registers
 * the renderer bindings; clean-up undoes this before the object is deleted. Through the interface,
 * callers map mesh bones to skeleton nodes, register custom bindings with the binding cache and
 * reach an animator's job fence.
 */
#include "Runtime/Animation/KinemotAnimation.h"

#include "Runtime/Animation/AnimatedSkinMatrices.h"
#include "Runtime/Animation/AnimationBindingCache.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/AnimationRuntime/AvatarConstant.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Modules/EngineModuleRegistry.h"
#include "Runtime/Renderers/BlendshapePropertyBinding.h"
#include "Runtime/Renderers/RendererAnimationBindings.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Startup/RegistrationLists.h"

namespace
{
KinemotAnimation* g_Module = nullptr;

// A repeated call keeps the existing module object but sets the hook and registers the bindings
// again. The table is passed through unchanged.
EngineModuleCallbacks* InitializeAnimationModule(EngineModuleCallbacks* table)
{
    if (g_Module == nullptr)
    {
        g_Module = VANTU_NEW(KinemotAnimation, kMemNewDelete);
        SetAnimationInterface(g_Module);
    }
    SkinnedMeshRenderer::AnimatedSkinHook = &ComputeAnimatedSkinMatrices;
    // The renderer classes initialised before this module existed.
    RegisterBlendShapeBinding();
    RegisterRendererAnimationBindings();
    return table;
}

EngineModuleCallbacks* CleanupAnimationModule(EngineModuleCallbacks* table)
{
    SkinnedMeshRenderer::AnimatedSkinHook = nullptr;
    if (g_Module != nullptr)
    {
        ReleaseBlendShapeBinding();
        ReleaseRendererAnimationBindings();
        // The published pointer is cleared before the delete, so nobody can fetch a freed object
        // through it.
        SetAnimationInterface(nullptr);
        VANTU_DELETE(g_Module, kMemNewDelete);
        g_Module = nullptr;
    }
    return table;
}
}  // namespace

// Fills skeletonIndexes, which needs room for count entries, with the node index of each bone
// hash: bones found at nodes 4 and 0 give 4, 0. On false the array may be partly written and must
// not be used.
bool KinemotAnimation::BindSkinnedMeshBones(Animator& animator, const uint32_t* boneHashes, uint32_t count,
                                            uint16_t* skeletonIndexes)
{
    // With transforms the skinned mesh uses them directly.
    if (animator.GetHasTransformHierarchy())
        return false;
    const Kinemot::AvatarConstant* constant = animator.GetAvatarConstantForBinding();
    if (constant == nullptr || constant->m_AvatarSkeleton.IsNull())
        return false;
    // Tested after the avatar, so a mesh without bones still fails when the animator has no
    // skeleton.
    if (count == 0)
        return true;
    const Kinemot::Skeleton* skeleton = constant->m_AvatarSkeleton.Get();
    for (uint32_t i = 0; i < count; ++i)
    {
        int32_t index = Kinemot::FindSkeletonNode(skeleton, boneHashes[i]);
        if (index == -1)
        {
            Avatar* avatar = animator.GetAvatar();
            ErrorStringObject(Format("The input bones do not match the skeleton of the Avatar(%s).\nPlease check if "
                                     "the Avatar is generated in optimized mode, or if the Avatar is valid for the "
                                     "attached SkinnedMeshRenderer.",
                                     avatar != nullptr ? avatar->GetName() : "NULL"),
                              avatar != nullptr ? avatar->GetInstanceID() : 0);
            return false;
        }
        // Validated avatars hold at most 65535 nodes.
        skeletonIndexes[i] = (uint16_t)index;
    }
    return true;
}

// Without a binding cache the registration is dropped silently, so the cache must exist first.
void KinemotAnimation::RegisterAnimationBinding(int32_t classID, int32_t bindingType, IAnimationBinding* binding)
{
    if (AnimationBindingCache* cache = GetAnimationBindingCache())
        cache->RegisterCustomBinding(classID, bindingType, binding);
}

JobFence& KinemotAnimation::GetAnimatorJobFence(Animator& animator)
{
    // A reference to the animator's own fence, valid only as long as the animator.
    return animator.GetJobFence();
}

// Looks up by binding type alone, without the class id given at registration.
IAnimationBinding* GetRegisteredAnimationBinding(int32_t bindingType)
{
    AnimationBindingCache* cache = GetAnimationBindingCache();
    return cache != nullptr ? cache->GetCustomBinding(bindingType) : nullptr;
}

VANTU_MODULE_REGISTRATION(Animation)
{
    AddEngineModuleCallbacks(GetEngineModuleCallbacks(), InitializeAnimationModule, DoNothingEngineModuleCallback,
                             CleanupAnimationModule);
}
