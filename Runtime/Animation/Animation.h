#pragma once

#include <string>
#include <vector>

#include "Runtime/Animation/BoundCurve.h"
#include "Runtime/Animation/LegacyAnimationManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GameObjects/Behaviour.h"

class AnimationClip;
struct AnimationClipStateLink;
class AnimationState;
class Renderer;
class Transform;

// The legacy animation component: plays its clips on the hierarchy below its
// game object through one AnimationState per clip, cross-fading them by name,
// advancing them once per frame (or per fixed step) and blending their curves
// by weight and layer into the bound properties.
class Animation : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(Animation, Behaviour, Animation)

public:
    enum PlayMode
    {
        kStopSameLayer = 0,
        kPlayQueued = 1,
        kStopAll = 4,
    };
    enum CullingType
    {
        kAlwaysAnimate = 0,
        kBasedOnRenderers = 1,
    };
    enum DirtyBits
    {
        kRebuildBindings = 1,
        kResortStates = 2,
    };
    static constexpr int kMaxCachedStates = 32;

    struct QueuedAnimation
    {
        int mode;
        float fadeLength;
        AnimationState* state;
    };

    Animation(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Animation() override;

    // Installs the clip hook, makes the update lists and registers the
    // older field names; the clean-up undoes it.
    static void InitializeClass();
    static void CleanupClass();
    // The clip's hook: a reload refreshes the states that play the clip, an
    // unload leaves them without clip; either way they rebind.
    static void OnLegacyClipChanged(AnimationClip* clip, AnimationClipStateLink& states);

    void CleanupBeforeDestroy() override;
    void OnAfterLoad(int mode) override;
    void Deactivate(int mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Playback.
    void CrossFade(const std::string& name, float fadeLength, int mode);
    void CrossFadeState(AnimationState& target, int mode, bool stopQueued, float fadeLength);
    void Play(AnimationState& state, int mode);
    bool PlayDefaultClip(int mode);
    AnimationState* QueueCrossFade(AnimationState& state, bool playNow, int mode, float fadeLength);
    void StopAll();

    // States.
    void BuildAnimationStates();
    AnimationState* GetState(const std::string& name);
    AnimationState* GetStateWithClip(const AnimationClip* clip);
    int GetStateCount();
    AnimationState* GetStateAtIndex(int index);
    const std::vector<AnimationState*>& GetStates() const { return m_States; }
    const std::vector<QueuedAnimation>& GetQueue() const { return m_Queue; }
    // Adds a layer whose states share one normalised time.
    void AddSynchronizedLayer(int layer);

    // The per-update step and the sample it leads to.
    void UpdateAnimation(double now);
    void SampleInternal();
    void RebuildBindings();
    void ValidateBoundCurves();

    // Culling.
    void SetVisibleRenderers(bool visible);
    void RecomputeVisible();
    void CollectCullingRenderers();
    void ClearCullingRenderers();
    bool IsVisible() const { return m_Visible; }
    const std::vector<Renderer*>& GetCullingRenderers() const { return m_CullingRenderers; }

    // Settings.
    int GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int mode) { m_WrapMode = mode; }
    bool GetPlayAutomatically() const { return m_PlayAutomatically; }
    void SetPlayAutomatically(bool play) { m_PlayAutomatically = play; }
    bool GetAnimatePhysics() const { return m_AnimatePhysics; }
    void SetAnimatePhysics(bool animatePhysics);
    int GetCullingType() const { return m_CullingType; }
    void SetCullingType(int type);
    AnimationClip* GetClip() const;
    void SetClip(AnimationClip* clip);
    const std::vector<PPtr<AnimationClip>>& GetClips() const { return m_Animations; }
    // Replaces the clip list; the states are made afresh from it.
    void SetClips(const std::vector<PPtr<AnimationClip>>& clips);

    // Bindings, as the last rebuild left them.
    const dynamic_array<BoundCurve>& GetBoundCurves() const { return m_BoundCurves; }
    const std::vector<Transform*>& GetAffectedTransforms() const { return m_AffectedTransforms; }
    int GetTransformChangeMask() const { return m_TransformChangeMask; }
    int GetDirtyFlags() const { return m_DirtyFlags; }
    bool IsInUpdateList() const { return m_Node.IsInList(); }
    LegacyAnimationNode& GetManagerNode() { return m_Node; }
    // A bound object is being destroyed: the next sample rebuilds.
    void OnBoundTargetDestroyed(Object* target);

private:
    void DestroyStates();
    void DestroyState(size_t index);
    void ClearBoundCurves();
    void SortStates();
    bool ProcessQueue();
    bool RefreshActiveStateCache();
    void BlendOptimized();
    void BlendGeneric();
    void BlendAdditive();
    void SendTransformChanges();
    bool IsStateInList(const AnimationState& state) const;
    void ReportNotAttached(const AnimationState& state);
    static void OnRendererEvent(void* userData, Object* sender, int eventType);

    int m_WrapMode;
    bool m_PlayAutomatically;
    bool m_AnimatePhysics;
    bool m_Visible;
    int m_CullingType;
    std::vector<Transform*> m_AffectedTransforms;
    int m_TransformChangeMask;
    std::vector<Renderer*> m_CullingRenderers;
    dynamic_array<BoundCurve> m_BoundCurves;
    std::vector<AnimationState*> m_States;
    AnimationState* m_ActiveStates[kMaxCachedStates];
    int m_ActiveStateCount;
    int m_DirtyFlags;
    LegacyAnimationNode m_Node;
    std::vector<int> m_SynchronizedLayers;
    PPtr<AnimationClip> m_Animation;
    std::vector<PPtr<AnimationClip>> m_Animations;
    std::vector<QueuedAnimation> m_Queue;
    // Nonzero while states are updated: destroying a state then would free
    // a record the walk still reads, so it is only marked.
    int m_UpdateDepth;
    // The distinct objects the bindings write to, each told to report its
    // destruction.
    std::vector<Object*> m_WatchedTargets;
    bool m_BoundTargetLost;
};
