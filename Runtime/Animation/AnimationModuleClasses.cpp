// The classes of the module, registered when the module is linked.

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/BaseClasses/ClassRegistration.h"

// Registers the module's eight animation classes, each entry pairing a class ID with the function
// that registers the class record and, where the class has them, setup and cleanup callbacks.
VANTU_MODULE_CLASS_LIST(Animation)
{
    // A class added to the module needs its header included above and an entry here; null marks a
    // callback the class does not have.
    RegisterClassCallbacks(ClassID(AnimationClip), &AnimationClip::RegisterClassRecord, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(Avatar), &Avatar::RegisterClassRecord, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(AnimatorController), &AnimatorController::RegisterClassRecord, nullptr, nullptr,
                           nullptr);
    RegisterClassCallbacks(ClassID(RuntimeAnimatorController), &RuntimeAnimatorController::RegisterClassRecord, nullptr,
                           nullptr, nullptr);
    // Animator and Animation are the two entries with both an initialize and a cleanup function,
    // so a change to one's class-wide setup has its counterpart in the last argument.
    RegisterClassCallbacks(ClassID(Animator), &Animator::RegisterClassRecord, &Animator::InitializeClass, nullptr,
                           &Animator::CleanupClass);
    RegisterClassCallbacks(ClassID(Animation), &Animation::RegisterClassRecord, &Animation::InitializeClass, nullptr,
                           &Animation::CleanupClass);
    RegisterClassCallbacks(ClassID(Motion), &Motion::RegisterClassRecord, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(AnimatorOverrideController), &AnimatorOverrideController::RegisterClassRecord,
                           nullptr, nullptr, nullptr);
}
