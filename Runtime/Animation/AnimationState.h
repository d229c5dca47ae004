#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "Runtime/Animation/AnimationClip.h"

class Transform;
struct AnimationEvent;
class AnimationState;
namespace Vantu
{
class Component;
}

// The node an animation state links into its clip's list of legacy states;
// it knows its state, so the clip's hook can reach the states from the list.
struct AnimationStateClipLink : AnimationClipStateLink
{
    explicit AnimationStateClipLink(AnimationState& owner) : m_Owner(&owner) {}
    AnimationState* m_Owner;
};

// Delivers one clip event of a legacy state to the scripts of the animated
// game object. The default calls FireAnimationEvent; tests put their own in.
typedef void (*LegacyEventDispatch)(AnimationEvent& event, Vantu::Component& receiver, AnimationState& state);
void SetLegacyEventDispatch(LegacyEventDispatch dispatch);

// The playback record of one clip in a legacy Animation component: its clock
// (unwrapped and wrapped time, speed, wrap mode), its weight and fade, its
// layer and blend mode, the cursor into the clip's events, the mixing
// transforms, and the curve of its clip for each of the component's bound
// records.
class AnimationState
{
public:
    enum Flag : uint16_t
    {
        kFading = 1 << 0,
        kEnabled = 1 << 1,
        kStopWhenFaded = 1 << 2,
        kDestroyWhenStopped = 1 << 3,
        kOwnsCurves = 1 << 4,
        kAutoFadeOutStarted = 1 << 5,
        kPendingDelete = 1 << 6,
        kClipHasEvents = 1 << 7,
        kIsCopy = 1 << 8,
    };
    enum EventCursorState
    {
        kCursorValid = 0,
        kCursorReseek = 1,
        kCursorReseekFoundNone = 2,
        kCursorPausedOnEvent = 3,
    };
    enum DirtyBits
    {
        kRebuildBindings = 1,
        kResortStates = 2,
    };
    enum BlendMode
    {
        kBlend = 0,
        kAdditive = 1,
    };

    AnimationState();
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    void Init(const std::string& name, AnimationClip* clip, int wrapMode, bool isCopy, double now);
    // Clears the clip, the name, the mixing map and an owned curve array,
    // and leaves the clip's list.
    void Destroy();

    void SetEnabled(bool enabled);
    bool GetEnabled() const { return HasFlag(kEnabled); }
    void SetTime(float time);
    double GetTime() const { return m_Time; }
    float GetWrappedTime() const { return m_WrappedTime; }
    void SetSpeed(float speed);
    float GetSpeed() const { return m_Speed; }
    float GetEffectiveSpeed() const { return m_EffectiveSpeed; }
    // Layer synchronisation drives the clock at another speed than the user's.
    void SetEffectiveSpeed(float speed) { m_EffectiveSpeed = speed; }
    void SetWrapMode(int mode);
    int GetWrapMode() const { return m_WrapMode; }
    void SetLayer(int layer)
    {
        m_Layer = layer;
        m_DirtyMask |= kResortStates;
    }
    int GetLayer() const { return m_Layer; }
    void SetBlendMode(int mode) { m_BlendMode = mode; }
    int GetBlendMode() const { return m_BlendMode; }
    float GetWeight() const { return m_Weight; }
    void SetWeight(float weight) { m_Weight = weight; }
    float GetStopTime() const { return m_StopTime; }
    float GetFadeSpeed() const { return m_FadeSpeed; }
    float GetFadeTarget() const { return m_FadeTarget; }
    float GetFadeOutLength() const { return m_FadeOutLength; }

    void SetupFade(bool stopWhenFaded, float target, float length);
    void SetWeightImmediate(bool stopWhenFaded, float weight);
    void SetFadeOutLength(float length) { m_FadeOutLength = length; }
    void Stop();
    // Advances the clock, fires the events and the fades; true when the
    // state stopped in this call.
    bool UpdateAnimationState(Vantu::Component& component, double now);

    void AddMixingTransform(Transform* transform, bool recursive);
    bool ShouldMixTransform(Transform& transform) const;
    const std::map<int, bool>& GetMixingTransforms() const { return m_MixingTransforms; }

    void AllocateCurves(int count);
    void ReleaseCurves();
    void ShareCurvesOf(AnimationState& source);
    const void** GetCurves() const { return m_Curves; }
    void SetCurve(int index, const void* curve) { m_Curves[index] = curve; }

    void PrepareStopSample();
    void RestoreAfterStopSample();

    // The clip's hook: reloaded (clip set) or going away (none).
    void OnClipReloaded();
    void OnClipUnloaded();

    AnimationClip* GetClip() const { return m_Clip; }
    const std::string& GetName() const { return m_Name; }
    const std::string& GetParentName() const { return m_ParentName; }
    void SetParentName(const std::string& name) { m_ParentName = name; }
    float GetRangeStart() const { return m_RangeStart; }
    float GetRangeStop() const { return m_RangeStop; }
    int GetDirtyMask() const { return m_DirtyMask; }
    void ClearDirtyMask() { m_DirtyMask = 0; }
    int GetEventIndex() const { return m_EventIndex; }
    int GetEventCursorState() const { return (m_Flags >> kCursorShift) & 3; }
    bool HasFlag(uint16_t flag) const { return (m_Flags & flag) != 0; }
    void SetFlag(uint16_t flag, bool on) { m_Flags = on ? uint16_t(m_Flags | flag) : uint16_t(m_Flags & ~flag); }
    bool IsFading() const { return HasFlag(kFading); }
    // The strong handle on the state's managed object, 0 while it has none.
    uint32_t& GetScriptingHandle() { return m_ScriptingHandle; }

private:
    static constexpr int kCursorShift = 9;
    void SetCursorState(int state)
    {
        m_Flags = uint16_t((m_Flags & ~(3u << kCursorShift)) | (unsigned(state) << kCursorShift));
    }
    void RecomputeStopTime();
    void CacheClipRange();
    bool UpdateBlend(bool snap, float dt);
    bool UpdateFading(float dt);
    // One event window; true when a handler's change aborted it.
    bool FireEvents(Vantu::Component& component, bool forward, float limit);
    // The half-cycle a ping-pong time lies in.
    int PingPongCycle(double time) const;
    double UnwrappedTimeOf(float clipTime) const;

    uint32_t m_ScriptingHandle;
    const void** m_Curves;
    float m_Weight;
    float m_WrappedTime;
    double m_Time;
    double m_LastUpdateTime;
    int m_Layer;
    float m_Speed;
    float m_EffectiveSpeed;
    float m_StopTime;
    float m_FadeOutLength;
    float m_FadeTarget;
    uint16_t m_Flags;
    int m_EventIndex;
    int m_DirtyMask;
    int m_WrapMode;
    int m_BlendMode;
    float m_FadeSpeed;
    float m_WrappedTimeAtStop;
    float m_SavedWeight;
    float m_RangeStart;
    float m_RangeStop;
    AnimationClip* m_Clip;
    AnimationStateClipLink m_ClipLink;
    std::string m_Name;
    std::string m_ParentName;
    std::map<int, bool> m_MixingTransforms;
    // An unknown wrap mode is reported once until the mode changes.
    bool m_ReportedUnknownWrapMode;
};

// Reaches the state of each node of a clip's legacy-state list.
template <class Visit>
void ForEachLegacyState(AnimationClipStateLink& head, Visit&& visit)
{
    for (AnimationClipStateLink* node = head.m_Next; node != &head;)
    {
        AnimationClipStateLink* next = node->m_Next;
        visit(*static_cast<AnimationStateClipLink*>(node)->m_Owner);
        node = next;
    }
}
