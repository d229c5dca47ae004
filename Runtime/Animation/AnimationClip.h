#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/AnimationRuntime/Blob.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/AnimationCurve.h"

class ScriptAsset;
namespace Vantu
{
class Component;
}
using Vantu::Component;
struct CompressedAnimationCurve;
namespace Kinemot
{
struct ClipMuscleConstant;
}

// A node of the intrusive list through which legacy animation states follow
// the clip they play; the list head lives in the clip.
struct AnimationClipStateLink
{
    AnimationClipStateLink() : m_Previous(this), m_Next(this) {}
    AnimationClipStateLink(const AnimationClipStateLink&) = delete;
    AnimationClipStateLink& operator=(const AnimationClipStateLink&) = delete;
    ~AnimationClipStateLink() { Unlink(); }

    bool IsLinked() const { return m_Next != this; }
    // Puts node right behind this one, taking it out of any list first.
    void InsertAfter(AnimationClipStateLink& node);
    void Unlink();

    AnimationClipStateLink* m_Previous;
    AnimationClipStateLink* m_Next;
};

// How a curve binds to a property of the animated hierarchy.
struct GenericBinding
{
    uint32_t path = 0;
    uint32_t attribute = 0;
    PPtr<Object> script;
    uint16_t classID = 0;
    uint8_t customType = 0;
    uint8_t isPPtrCurve = 0;

    static const char* GetTypeString() { return "GenericBinding"; }
    static constexpr uint64_t kMinStoredBytes = 24;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(path, "path");
        transfer.Transfer(attribute, "attribute");
        transfer.Transfer(script, "script");
        transfer.Transfer(classID, "classID");
        transfer.Transfer(customType, "customType");
        transfer.Transfer(isPPtrCurve, "isPPtrCurve");
    }
};

struct AnimationClipBindingConstant
{
    std::vector<GenericBinding> genericBindings;
    std::vector<PPtr<Object>> pptrCurveMapping;

    static const char* GetTypeString() { return "AnimationClipBindingConstant"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(genericBindings, "genericBindings");
        transfer.Transfer(pptrCurveMapping, "pptrCurveMapping");
    }
};

// The asset every kind of playback reads: editable curves, sample rate,
// wrap mode, bounds, events, and for the animator a muscle-clip blob with
// the bindings of its curves. The blob lives in the clip's own allocator and
// goes only with it.
class AnimationClip : public Motion
{
    VANTU_DECLARE_OBJECT_CLASS(AnimationClip, Motion, AnimationClip)

public:
    struct QuaternionCurve
    {
        QuaternionCurve() = default;
        ::QuaternionCurve curve;
        std::string path;
        // The legacy binding key of the curve, 0 until first computed.
        uint32_t bindingHash = 0;
        static const char* GetTypeString() { return "QuaternionCurve"; }
        static constexpr uint64_t kMinStoredBytes = 16;
        template <class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };
    struct Vector3Curve
    {
        Vector3Curve() = default;
        ::Vector3Curve curve;
        std::string path;
        // The legacy binding key of the curve, 0 until first computed.
        uint32_t bindingHash = 0;
        static const char* GetTypeString() { return "Vector3Curve"; }
        static constexpr uint64_t kMinStoredBytes = 16;
        template <class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };
    struct FloatCurve
    {
        FloatCurve() = default;
        AnimationCurve curve;
        std::string attribute;
        std::string path;
        int classID = 0;
        PPtr<ScriptAsset> script;
        // The legacy binding key of the curve, 0 until first computed.
        uint32_t bindingHash = 0;
        static const char* GetTypeString() { return "FloatCurve"; }
        static constexpr uint64_t kMinStoredBytes = 36;
        template <class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };
    struct PPtrKeyframe
    {
        PPtrKeyframe() = default;
        float time = 0;
        PPtr<Object> value;
        static const char* GetTypeString() { return "PPtrKeyframe"; }
        static constexpr uint64_t kMinStoredBytes = 16;
        template <class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };
    struct PPtrCurve
    {
        PPtrCurve() = default;
        std::vector<PPtrKeyframe> curve;
        std::string attribute;
        std::string path;
        int classID = 0;
        PPtr<ScriptAsset> script;
        static const char* GetTypeString() { return "PPtrCurve"; }
        static constexpr uint64_t kMinStoredBytes = 28;
        template <class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };

    // Told of a clip (or none, when the clip goes away) and its list of
    // legacy states; one process-wide hook.
    typedef void (*LegacyStateHook)(AnimationClip* clip, AnimationClipStateLink& states);
    static void SetLegacyStateHook(LegacyStateHook hook);

    AnimationClip(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AnimationClip() override;

    void CleanupBeforeDestroy() override;
    void OnAfterLoad(int mode) override;
    void SetName(const char* name) override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    float GetDuration() override;
    float GetAverageAngularSpeed() override;
    Vector3f GetAverageSpeed() override;
    float GetEffectiveSpeed() override;
    bool IsLooping() override;
    bool HasHumanoidCurves() override;
    bool IsLegacy() override { return m_Legacy; }
    std::vector<PPtr<AnimationClip>> GetAnimationClips();

    // (start, stop) in seconds, computed on first demand after each load.
    std::pair<float, float> GetRange();
    float GetLength();
    bool HasAnimationEvents() const { return !m_Events.empty(); }
    // Dispatches the events between two clip times to the receiver's scripts.
    void FireAnimationEvents(Component& receiver, const Kinemot::AnimatorStateInfo* stateInfo,
                             const AnimatorClipInfo* clipInfo, float from, float to, bool inclusiveStart, bool reverse);
    // None without a blob or with a stored size of 0.
    const Kinemot::ClipMuscleConstant* GetMuscleClip() const;
    const Kinemot::ClipMuscleConstant* GetMuscleClipBlob() const { return m_MuscleClip; }
    // For tools that build a blob: it must live in GetAllocator().
    void SetMuscleClip(Kinemot::ClipMuscleConstant* constant, uint32_t size)
    {
        m_MuscleClip = constant;
        m_MuscleClipSize = size;
    }
    Kinemot::memory::ChainedAllocator& GetAllocator() { return m_Allocator; }

    void CompressRotationCurves(std::vector<CompressedAnimationCurve>& compressed);
    void DecompressRotationCurves(const std::vector<CompressedAnimationCurve>& compressed);

    AnimationClipStateLink& GetLegacyStates() { return m_LegacyStates; }

    float m_SampleRate;
    bool m_Compressed;
    bool m_UseHighQualityCurve;
    int m_WrapMode;
    std::vector<QuaternionCurve> m_RotationCurves;
    std::vector<Vector3Curve> m_PositionCurves;
    std::vector<Vector3Curve> m_ScaleCurves;
    std::vector<FloatCurve> m_FloatCurves;
    std::vector<PPtrCurve> m_PPtrCurves;
    std::vector<AnimationEvent> m_Events;
    bool m_Legacy;
    uint32_t m_MuscleClipSize;
    AnimationClipBindingConstant m_CurveBindings;
    AABB m_Bounds;

private:
    // Makes an empty blob when the clip has none, reserving at most reserve bytes.
    void EnsureMuscleClip(uint64_t reserve);
    void DeriveBindingsFromValues();

    Kinemot::memory::ChainedAllocator m_Allocator;
    AnimationClipStateLink m_LegacyStates;
    Kinemot::ClipMuscleConstant* m_MuscleClip;
    std::pair<float, float> m_Range;
};

// Calls the event's function on the scripts of the component's game object;
// false when the game object is not active in the hierarchy.
bool FireAnimationEvent(AnimationEvent& event, Component& component, AnimationState* state,
                        const Kinemot::AnimatorStateInfo* stateInfo, const AnimatorClipInfo* clipInfo);

// The events a playback step passes, in dispatch order, by index. The list
// and each event's time are read afresh after every call, since a handler
// may change them.
template <class Dispatch>
void WalkAnimationEventWindow(const std::vector<AnimationEvent>& events, float from, float to, bool inclusiveStart,
                              bool reverse, Dispatch&& dispatch)
{
    if (from == to)
        return;
    if (!reverse && from < to)
    {
        for (size_t i = 0; i < events.size(); ++i)
        {
            const float t = events[i].time;
            if ((inclusiveStart ? from <= t : from < t) && t <= to)
                dispatch(i);
            if (i >= events.size() || !(events[i].time < to))
                break;
        }
    }
    else if (!reverse)
    {
        for (size_t i = 0; i < events.size(); ++i)
            if (events[i].time > from)
                dispatch(i);
        for (size_t i = 0; i < events.size(); ++i)
            if (events[i].time < to)
                dispatch(i);
    }
    else if (to < from)
    {
        for (size_t i = events.size(); i-- > 0;)
        {
            if (events.empty())
                break;
            if (i >= events.size())
                i = events.size() - 1;
            const float t = events[i].time;
            if (to <= t && (inclusiveStart ? t <= from : t < from))
                dispatch(i);
            if (i >= events.size() || !(events[i].time > to))
                break;
        }
    }
    else
    {
        for (size_t i = events.size(); i-- > 0;)
            if (i < events.size() && events[i].time < from)
                dispatch(i);
        for (size_t i = events.size(); i-- > 0;)
            if (i < events.size() && events[i].time > to)
                dispatch(i);
    }
}
