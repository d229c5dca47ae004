// The internal calls behind the scripting API's animation clips, legacy
// animations and their states, and the animator.

#include <string>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationScripting.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/AnimationRuntime/StateMachineBehaviourMessages.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingSupport.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"

// An animation state is wrapped through a tracked reference kept under the handle that the state
// itself carries, whereas clips and controllers go through ScriptingWrapperFor. Null maps to null,
// so the result of a lookup can be passed straight in.
ScriptingObject* GetAnimationStateScriptingObject(AnimationState* state)
{
    if (state == nullptr)
        return nullptr;
    return GetOrCreateTrackedScriptingObject(GetScriptingManager().GetCommonClasses().animationState, state,
                                             state->GetScriptingHandle());
}

namespace
{
// The native state behind a managed one; null after raising "GetRef" for a
// null or dead one.
AnimationState* StateReceiver(ScriptingObject* self)
{
    // This is the way back from GetAnimationStateScriptingObject. The cast checks no type, so self
    // has to be the managed side of an AnimationState.
    AnimationState* state = static_cast<AnimationState*>(GetTrackedReferencePtr(self));
    // The null pointer is still returned after the raise, so callers test the result before they
    // touch the state.
    if (state == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    return state;
}
}  // namespace

static float AnimationClip_get_length(ScriptingObject* self)
{
    // GetLength measures in two ways: a clip that is not legacy and has a muscle clip gives stop
    // time minus start time, the rest give the end of their key range.
    AnimationClip* clip = ScriptingReceiver<AnimationClip>(self);
    return clip != nullptr ? clip->GetLength() : 0.0f;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.AnimationClip::get_length", AnimationClip_get_length)

static ScriptingObject* Animation_get_clip(ScriptingObject* self)
{
    Animation* animation = ScriptingReceiver<Animation>(self);
    return animation != nullptr ? ScriptingWrapperFor(animation->GetClip()) : nullptr;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Animation::get_clip", Animation_get_clip)

static void Animation_CrossFade(ScriptingObject* self, ScriptingString* name, float fadeLength, int mode)
{
    // The name is converted to UTF-8 once the receiver is known to exist, so a missing component
    // costs no conversion.
    if (Animation* animation = ScriptingReceiver<Animation>(self))
        animation->CrossFade(ScriptingStringToUTF8(name), fadeLength, mode);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Animation::CrossFade", Animation_CrossFade)

static ScriptingObject* Animation_GetState(ScriptingObject* self, ScriptingString* name)
{
    Animation* animation = ScriptingReceiver<Animation>(self);
    // When GetState yields null the script gets null and nothing is raised here, unlike the lookup
    // by index below, which raises for an index out of range.
    return animation != nullptr ? GetAnimationStateScriptingObject(animation->GetState(ScriptingStringToUTF8(name)))
                                : nullptr;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Animation::GetState", Animation_GetState)

static ScriptingObject* Animation_GetStateAtIndex(ScriptingObject* self, int index)
{
    Animation* animation = ScriptingReceiver<Animation>(self);
    if (animation == nullptr)
        return nullptr;
    // The range is tested before the lookup. With three states, 0 to 2 pass, while -1 and 3 raise.
    if (index < 0 || index >= animation->GetStateCount())
    {
        RaiseVantuException("Animation State out of bounds!");
        return nullptr;
    }
    return GetAnimationStateScriptingObject(animation->GetStateAtIndex(index));
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Animation::GetStateAtIndex", Animation_GetStateAtIndex)

static int Animation_GetStateCount(ScriptingObject* self)
{
    // A missing receiver counts as zero states, so a loop bounded by this count does not run.
    Animation* animation = ScriptingReceiver<Animation>(self);
    return animation != nullptr ? animation->GetStateCount() : 0;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Animation::GetStateCount", Animation_GetStateCount)

static ScriptingObject* AnimationState_get_clip(ScriptingObject* self)
{
    // States are resolved by StateReceiver instead of ScriptingReceiver, because their managed
    // objects hold a tracked reference.
    AnimationState* state = StateReceiver(self);
    return state != nullptr ? ScriptingWrapperFor(state->GetClip()) : nullptr;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.AnimationState::get_clip", AnimationState_get_clip)

static void AnimationState_set_speed(ScriptingObject* self, float speed)
{
    // The speed goes on unclamped: zero and negative values reach the state as given.
    if (AnimationState* state = StateReceiver(self))
        state->SetSpeed(speed);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.AnimationState::set_speed", AnimationState_set_speed)

static void AnimationState_set_layer(ScriptingObject* self, int layer)
{
    // CalculateWeights groups neighbouring states of equal layer, so a layer acts through the
    // order of the states as well as through its number.
    if (AnimationState* state = StateReceiver(self))
        state->SetLayer(layer);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.AnimationState::set_layer", AnimationState_set_layer)

static void AnimationState_AddMixingTransform(ScriptingObject* self, ScriptingObject* mix, uint8_t recursive)
{
    // The state is resolved before the mixing transform. If both are missing, the error concerns
    // the state and mix is not looked at.
    AnimationState* state = StateReceiver(self);
    if (state == nullptr)
        return;
    // The managed bool arrives as a byte, and a nonzero byte counts as true.
    if (Transform* transform = ScriptingReceiver<Transform>(mix))
        state->AddMixingTransform(transform, recursive != 0);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.AnimationState::AddMixingTransform", AnimationState_AddMixingTransform)

// Scripts hash names every frame: short ones are converted on the stack.
static int Animator_StringToHash(ScriptingString* name)
{
    // A null name hashes to 0 without an exception.
    if (name == nullptr)
        return 0;
    const int32_t kStackUnits = 128;
    // The length is counted in UTF-16 units. A name of 128 units still uses the stack buffer, and
    // one of 129 goes through a std::string.
    if (ScriptingStringLength(name) > kStackUnits)
        return Animator::StringToHash(ScriptingStringToUTF8(name));
    // Three bytes per unit is the worst case of UTF-8: a single unit needs at most 3 bytes, and a
    // surrogate pair needs 4 for its two units. So 128 units fit in 384 bytes, with no room set
    // aside for a terminator.
    char utf8[kStackUnits * 3];
    // The write returns the number of bytes, which is passed as the length because the buffer need
    // not end in a zero. Both arguments are evaluated before the call, so the hash sees the filled
    // buffer.
    return Animator::StringToHash(utf8, ScriptingStringWriteUTF8(name, utf8));
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Animator::StringToHash", Animator_StringToHash)

static void Animator_SetBoolString(ScriptingObject* self, ScriptingString* name, uint8_t value)
{
    // Comparing with zero turns the byte of the managed bool into a real one before it reaches the
    // animator.
    if (Animator* animator = ScriptingReceiver<Animator>(self))
        animator->SetBool(ScriptingStringToUTF8(name), value != 0);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Animator::SetBoolString", Animator_SetBoolString)

static void Animator_SetIntegerString(ScriptingObject* self, ScriptingString* name, int value)
{
    if (Animator* animator = ScriptingReceiver<Animator>(self))
        animator->SetInteger(ScriptingStringToUTF8(name), value);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Animator::SetIntegerString", Animator_SetIntegerString)

static int Animator_GetIntegerString(ScriptingObject* self, ScriptingString* name)
{
    // The result of GetInteger is not looked at. Starting from zero means that a missing receiver,
    // or a lookup that leaves value alone, reads as 0.
    int32_t value = 0;
    if (Animator* animator = ScriptingReceiver<Animator>(self))
        animator->GetInteger(ScriptingStringToUTF8(name), value);
    return value;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Animator::GetIntegerString", Animator_GetIntegerString)

static void Animator_SetTriggerString(ScriptingObject* self, ScriptingString* name)
{
    if (Animator* animator = ScriptingReceiver<Animator>(self))
        animator->SetTrigger(ScriptingStringToUTF8(name));
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Animator::SetTriggerString", Animator_SetTriggerString)

static void Animator_ResetTriggerString(ScriptingObject* self, ScriptingString* name)
{
    if (Animator* animator = ScriptingReceiver<Animator>(self))
        animator->ResetTrigger(ScriptingStringToUTF8(name));
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Animator::ResetTriggerString", Animator_ResetTriggerString)

static Kinemot::AnimatorStateInfo Animator_GetCurrentAnimatorStateInfo(ScriptingObject* self, int layer)
{
    // Zeroed from the start, so a missing receiver yields an empty record and not stack contents.
    Kinemot::AnimatorStateInfo info{};
    if (Animator* animator = ScriptingReceiver<Animator>(self))
    {
        // A call that fails may have filled some fields already, so the record is cleared again
        // and the script sees either a full answer or zeros.
        if (!animator->GetStateInfo(layer, 0, info))
            info = Kinemot::AnimatorStateInfo{};
    }
    return info;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Animator::GetCurrentAnimatorStateInfo", Animator_GetCurrentAnimatorStateInfo)

static bool Animator_IsInTransition(ScriptingObject* self, int layer)
{
    Animator* animator = ScriptingReceiver<Animator>(self);
    // A missing receiver reports that no transition is running.
    return animator != nullptr && animator->IsInTransition(layer);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Animator::IsInTransition", Animator_IsInTransition)

static float Animator_get_speed(ScriptingObject* self)
{
    Animator* animator = ScriptingReceiver<Animator>(self);
    // The fallback is 0, which a script cannot tell from an animator whose speed was set to 0.
    return animator != nullptr ? animator->GetSpeed() : 0.0f;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Animator::get_speed", Animator_get_speed)

static void Animator_set_speed(ScriptingObject* self, float speed)
{
    if (Animator* animator = ScriptingReceiver<Animator>(self))
        animator->SetSpeed(speed);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Animator::set_speed", Animator_set_speed)

static ScriptingObject* Animator_get_runtimeAnimatorController(ScriptingObject* self)
{
    Animator* animator = ScriptingReceiver<Animator>(self);
    return animator != nullptr ? ScriptingWrapperFor(animator->GetController()) : nullptr;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Animator::get_runtimeAnimatorController",
                             Animator_get_runtimeAnimatorController)
