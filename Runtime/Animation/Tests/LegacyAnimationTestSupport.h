/*
 * A fixture for tests of legacy animation that builds clips, a small hierarchy and a controllable
 * clock. A test makes a clip, adds curves and events to it, then hands it to MakeRig, which
 * returns an active Animation component. The Add functions share m_ClipLength, set by the latest
 * MakeClip, so a clip's curves should be added before a clip of another length is made. SetUp
 * installs global state (clip hook, time manager, play mode), and TearDown restores the play mode
 * and removes the event dispatch function.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/Tests/SceneTestSupport.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Managers/TimeManager.h"

// Legacy clips and rigs built in memory: a clip gets curves that hold one
// value (so blends come out exact) or run from one value to another, and
// its time range is computed the way a loaded clip's is.
class LegacyAnimationTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    void SetUp() override
    {
        // Other tests put their own clip hook in.
        AnimationClip::SetLegacyStateHook(&Animation::OnLegacyClipChanged);
        m_Time = MakeLiveObject<TimeManager>();
        SetManagerSlot(kTimeManagerSlot, m_Time);
        LoadTimeSettings(*m_Time, 0.02f, 1000.0f, 1.0f);
        m_Time->Update();
        // Play mode is global, so the earlier value is kept for TearDown.
        m_PreviousPlaying = IsRuntimePlaying();
        SetIsRuntimePlaying(true);
    }
    void TearDown() override
    {
        // A dispatch function set by one test would otherwise receive the events of the next.
        SetLegacyEventDispatch(nullptr);
        SetIsRuntimePlaying(m_PreviousPlaying);
    }

    // Moves the time manager's clock on by seconds; returns its time.
    double Advance(double seconds)
    {
        m_Clock.Advance(seconds);
        m_Time->Update();
        return m_Time->GetCurTime();
    }

    // The length is only noted here; it reaches the clip through the last key of curves added
    // later.
    AnimationClip& MakeClip(const char* name, float length = 1.0f, bool legacy = true, int wrapMode = 0)
    {
        AnimationClip& clip = m_Scene.MakeObject<AnimationClip>();
        clip.SetName(name);
        clip.m_Legacy = legacy;
        clip.m_WrapMode = wrapMode;
        m_Lengths.push_back(length);
        m_ClipLength = length;
        clip.OnAfterLoad(0);
        return clip;
    }
    // Two keys, at 0 and at length. The global Vector3Curve is the bare curve, while the one
    // nested in AnimationClip is a record that pairs a curve with a path.
    static ::Vector3Curve VectorCurve(float length, const Vector3f& from, const Vector3f& to)
    {
        ::Vector3Curve curve;
        KeyframeTpl<Vector3f> keys[2] = {KeyframeTpl<Vector3f>(0.0f, from), KeyframeTpl<Vector3f>(length, to)};
        curve.Assign(keys, keys + 2);
        return curve;
    }
    void AddPosition(AnimationClip& clip, const char* path, const Vector3f& from, const Vector3f& to)
    {
        AnimationClip::Vector3Curve record;
        record.path = path;
        record.curve = VectorCurve(m_ClipLength, from, to);
        clip.m_PositionCurves.push_back(record);
        // Run again after each change to the clip's data, because this is what works out its time
        // range; without it the new curve would not count.
        clip.OnAfterLoad(0);
    }
    // Equal keys at both ends: the value holds while the curve still spans the whole clip.
    void AddPosition(AnimationClip& clip, const char* path, const Vector3f& value)
    {
        AddPosition(clip, path, value, value);
    }
    void AddScale(AnimationClip& clip, const char* path, const Vector3f& from, const Vector3f& to)
    {
        AnimationClip::Vector3Curve record;
        record.path = path;
        record.curve = VectorCurve(m_ClipLength, from, to);
        clip.m_ScaleCurves.push_back(record);
        clip.OnAfterLoad(0);
    }
    void AddRotation(AnimationClip& clip, const char* path, const Quaternionf& from, const Quaternionf& to)
    {
        AnimationClip::QuaternionCurve record;
        record.path = path;
        KeyframeTpl<Quaternionf> keys[2] = {KeyframeTpl<Quaternionf>(0.0f, from),
                                            KeyframeTpl<Quaternionf>(m_ClipLength, to)};
        record.curve.Assign(keys, keys + 2);
        clip.m_RotationCurves.push_back(record);
        clip.OnAfterLoad(0);
    }
    // A float curve finds its target by path, class ID and attribute name together, where the
    // other curves need just a path.
    void AddFloat(AnimationClip& clip, const char* path, int classID, const char* attribute, float from, float to)
    {
        AnimationClip::FloatCurve record;
        record.path = path;
        record.classID = classID;
        record.attribute = attribute;
        Keyframe keys[2] = {Keyframe(0.0f, from), Keyframe(m_ClipLength, to)};
        record.curve.Assign(keys, keys + 2);
        clip.m_FloatCurves.push_back(record);
        clip.OnAfterLoad(0);
    }
    // Appends the events in the order given without sorting, and a second call adds to the first.
    void AddEvents(AnimationClip& clip, std::initializer_list<std::pair<float, const char*>> events)
    {
        for (const auto& [time, name] : events)
        {
            AnimationEvent event;
            event.time = time;
            event.functionName = name;
            clip.m_Events.push_back(event);
        }
        clip.OnAfterLoad(0);
    }

    // The rig: Root(Hips(Spine(Head),Leg)); the component on the root.
    Animation& MakeRig(std::initializer_list<AnimationClip*> clips, const char* tree = "Root(Hips(Spine(Head),Leg))")
    {
        Vantu::GameObject& root = m_Scene.Build(tree);
        Animation& animation = m_Scene.Add<Animation>(root);
        // Before activation, so that the component has its clips when it awakens.
        animation.SetClips(ClipList(clips));
        // Activation awakens the component as adding it to a live scene does.
        root.SetActive(true);
        return animation;
    }
    Transform& T(const char* name) { return m_Scene.T(name); }
    static std::vector<PPtr<AnimationClip>> ClipList(const std::vector<AnimationClip*>& clips)
    {
        std::vector<PPtr<AnimationClip>> list(clips.size());
        for (size_t i = 0; i < clips.size(); ++i)
            list[i] = clips[i];
        return list;
    }

    // Members are destroyed in reverse order, so the scene and its objects go before the clock and
    // this manager table scope.
    ManagerTableScope m_Managers;
    ManualRealClock m_Clock;
    TimeManager* m_Time = nullptr;
    bool m_PreviousPlaying = true;
    TestScene m_Scene;
    std::vector<float> m_Lengths;
    float m_ClipLength = 1.0f;
};
