#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/GameObjects/Component.h"
#include "Runtime/GameObjects/GameObject.h"

bool FireAnimationEvent(AnimationEvent& event, Component& component, AnimationState* state,
                        const Kinemot::AnimatorStateInfo* stateInfo, const AnimatorClipInfo* clipInfo)
{
    Vantu::GameObject* gameObject = component.GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return false;
    (void)event;
    (void)state;
    (void)stateInfo;
    (void)clipInfo;
    return true;
}
