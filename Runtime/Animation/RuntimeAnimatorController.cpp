/*
 * Sits between clips and the users of a controller: clip links are rebuilt on request, and changes
 * go out to users as one message.
 */
#include "Runtime/Animation/RuntimeAnimatorController.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"

RuntimeAnimatorController::RuntimeAnimatorController(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_Users(this), m_ClipDependencies(this)
{
}

RuntimeAnimatorController::~RuntimeAnimatorController()
{
    m_Users.Clear();
    m_ClipDependencies.Clear();
}

void RuntimeAnimatorController::NotifyUsers()
{
    m_Users.SendMessageNoData(kOnDidModifyAnimatorController);
}

void RuntimeAnimatorController::CleanupBeforeDestroy()
{
    // Users hear of the end while they are still linked.
    NotifyUsers();
    m_Users.Clear();
    m_ClipDependencies.Clear();
    Super::CleanupBeforeDestroy();
}

// Old links go first, so a clip no longer played stops reaching this controller and repeated calls
// do not pile up links. References that resolve to null are skipped.
void RuntimeAnimatorController::UpdateClipDependencies()
{
    m_ClipDependencies.Clear();
    for (const PPtr<AnimationClip>& reference : CopyAnimationClips())
        if (AnimationClip* clip = reference)
            clip->AddDependent(m_ClipDependencies);
}

VANTU_IMPLEMENT_ABSTRACT_OBJECT_CLASS(RuntimeAnimatorController, "RuntimeAnimatorController")
