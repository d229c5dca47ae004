#pragma once

#include <cstdint>
#include <vector>

class Animator;

// Every enabled, active animator with a controller, in the frame list
// (update modes 0 and 2) or the fixed list (update mode 1). Each list is
// updated in a prepare pass (state machines, layers and root motion, one
// worker job per animator) and a write pass (values back into transforms and
// properties). Main thread only.
class AnimatorManager
{
public:
    virtual ~AnimatorManager() {}

    virtual void FixedPreparePass();
    virtual void FixedWritePass();
    virtual void FramePreparePass();
    virtual void FrameWritePass();

    void AddAnimator(Animator& animator);
    void RemoveAnimator(Animator& animator);
    const std::vector<Animator*>& GetFrameList() const { return m_Frame; }
    const std::vector<Animator*>& GetFixedList() const { return m_Fixed; }

    // unscaledDeltaTime drives the animators of update mode 2.
    static void BatchUpdate(Animator* const* animators, uint32_t count, bool prepare, bool write, float deltaTime,
                            float unscaledDeltaTime);

private:
    std::vector<Animator*> m_Frame;
    std::vector<Animator*> m_Fixed;
};

// Made at the Animator's class initialisation, which also fills the player
// loop's four animator hooks through the module; null otherwise.
AnimatorManager* GetAnimatorManager();
void CreateAnimatorManager();
void DestroyAnimatorManager();

// The player loop's hooks.
void AnimatorFixedUpdateStart();
void AnimatorFixedUpdateEnd();
void AnimatorUpdateStart();
void AnimatorUpdateEnd();
