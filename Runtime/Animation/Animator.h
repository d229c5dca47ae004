#pragma once

#include "Runtime/BaseClasses/ObjectUserList.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Jobs/JobScheduler.h"

class Avatar;
namespace Kinemot
{
struct AvatarConstant;
struct SkeletonPose;
}  // namespace Kinemot

// Its evaluation belongs with the animation runtime; what stands here is
// what the avatar and the module bridge rely on: the link into its avatar's
// user list, the binding state and the job fence.
class Animator : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(Animator, Behaviour, Animator)

public:
    Animator(MemLabelIdentifier label, ObjectCreationMode mode);

    // Registers the message handlers and the field renames and builds the
    // runtime's name tables; the clean-up frees the trait names.
    static void InitializeClass();
    static void CleanupClass();

    void CleanupBeforeDestroy() override;

    void SetAvatar(Avatar* avatar);
    Avatar* GetAvatar() const;
    bool GetHasTransformHierarchy() const { return m_HasTransformHierarchy; }
    void SetHasTransformHierarchy(bool has) { m_HasTransformHierarchy = has; }

    // Links into the avatar's user list; the binding ends when the avatar
    // changes or goes away.
    void Bind();
    void Unbind();
    bool IsBound() const { return m_Bound; }
    // Binds first when not bound; null without an avatar.
    const Kinemot::AvatarConstant* GetAvatarConstantForBinding();

    // The global-space pose of an animator without transforms: null while
    // it has no evaluated output. A pose made for the call comes back in
    // temporary as well and is freed with FreeTemporaryPose.
    const Kinemot::SkeletonPose* BuildSkeletonPose(Kinemot::SkeletonPose*& temporary);
    static void FreeTemporaryPose(Kinemot::SkeletonPose* pose);

    JobFence& GetJobFence() { return m_JobFence; }
    ObjectUserNode& GetAvatarUserNode() { return m_AvatarNode; }
    ObjectUserNode& GetControllerUserNode() { return m_ControllerNode; }

private:
    PPtr<Avatar> m_Avatar;
    bool m_HasTransformHierarchy;
    bool m_Bound;
    ObjectUserNode m_AvatarNode;
    ObjectUserNode m_ControllerNode;
    JobFence m_JobFence;
};
