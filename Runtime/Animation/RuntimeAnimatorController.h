#pragma once

#include <string>
#include <vector>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectUserList.h"
#include "Runtime/BaseClasses/PPtr.h"

class AnimationClip;
class ScriptBehaviour;
struct AnimationSetBindings;
struct AnimatorBehaviourDescription;
namespace Kinemot
{
struct ControllerConstant;
}

// What an animator asks of the controller it plays, whichever kind it is,
// and the two lists through which changes travel: the controller's users
// (animators and override controllers) and the clips it plays.
class RuntimeAnimatorController : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(RuntimeAnimatorController, NamedObject, RuntimeAnimatorController)

public:
    RuntimeAnimatorController(MemLabelIdentifier label, ObjectCreationMode mode);
    ~RuntimeAnimatorController() override;

    void CleanupBeforeDestroy() override;

    // Null when the controller has nothing to evaluate.
    virtual const Kinemot::ControllerConstant* GetControllerConstant() = 0;
    // The set shared by every animator of the controller; null when none can be built.
    virtual const AnimationSetBindings* GetAnimationSetBindings() = 0;
    // The clips the set is built from, in clip-index order.
    virtual const std::vector<PPtr<AnimationClip>>& GetAnimationClips() = 0;
    // "" for a hash the controller has no name for.
    virtual std::string GetNameFromHash(uint32_t hash) = 0;
    virtual const std::vector<PPtr<ScriptBehaviour>>& GetStateMachineBehaviours() = 0;
    virtual const AnimatorBehaviourDescription& GetStateMachineBehaviourVectorDescription() = 0;
    virtual bool IsMultiThreadedStateMachine() const = 0;
    // Links every played clip that resolves, both ways, so that its changes
    // reach the controller.
    virtual void UpdateClipDependencies();
    virtual std::vector<PPtr<AnimationClip>> CopyAnimationClips() = 0;

    ObjectUserList& GetUsers() { return m_Users; }
    ObjectUserList& GetClipDependencies() { return m_ClipDependencies; }
    // "OnDidModifyAnimatorController" to every user.
    void NotifyUsers();

private:
    ObjectUserList m_Users;
    ObjectUserList m_ClipDependencies;
};
