#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/MemoryLabels.h"

// Key of a curve: its time, then value, inSlope and outSlope. An inSlope or
// outSlope of +infinity makes the segment on that side a step.
template <class T>
struct KeyframeTpl
{
    float time;
    T value;
    T inSlope;
    T outSlope;

    KeyframeTpl() = default;
    KeyframeTpl(float inTime, const T& inValue) : time(inTime), value(inValue), inSlope(), outSlope() {}

    static const char* GetTypeString() requires std::is_same_v<T, float> { return "Keyframe"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

typedef KeyframeTpl<float> Keyframe;

// What happens to a curve before its first and after its last key. Stored
// data keeps these values; anything else behaves as repeat.
enum AnimationCurveWrapMode
{
    kCurveWrapPingPong = 0,
    kCurveWrapRepeat = 1,
    kCurveWrapClamp = 2,
};

// A curve of cubic Hermite segments between keys sorted by time. Each curve
// keeps the cubic of the segment it evaluated last, so evaluating it again and
// again within one segment (per particle, per frame) costs one polynomial.
// Evaluation therefore writes to the curve: one curve is not evaluated on two
// threads at once.
template <class T>
class AnimationCurveTpl
{
public:
    typedef KeyframeTpl<T> KeyframeType;
    static constexpr int kComponents = (int)(sizeof(T) / sizeof(float));

    // The cubic of one segment, valid over [time, timeEnd); coefficients per
    // component in the order c3, c2, c1, c0 of c0 + s(c1 + s(c2 + s c3)) in
    // the segment's normalised time s = (t - time) x inverseLength. Held in
    // double: keys far apart in time or value (1e38) overflow a float's
    // cubic in absolute time even where every value on the curve is finite.
    struct Cache
    {
        int index;
        float time;
        float timeEnd;
        double inverseLength;
        double coeff[4][kComponents];
    };

    explicit AnimationCurveTpl(MemLabelIdentifier label = kMemAnimation);

    // Value at time with the pre- and post-infinity wrap modes.
    T Evaluate(float time) requires std::is_same_v<T, float>;
    // Value at time holding the end keys' values outside the key range.
    T EvaluateClamp(float time);

    // (first key time, last key time); (+infinity, -infinity) when empty.
    std::pair<float, float> GetRange() const;
    void InvalidateCache();

    // Inserts the key by time and returns its position; a key with exactly
    // that time already there makes it insert nothing and return -1.
    int AddKey(const KeyframeType& key) requires std::is_same_v<T, float>;
    // Removes the keys at positions [first, end).
    void RemoveKeys(int first, int end) requires std::is_same_v<T, float>;
    // Stretches the curve in time: times times factor, slopes divided by it.
    void ScaleTime(float factor) requires std::is_same_v<T, float>;

    // Replaces the keys; they must be sorted by time.
    void Assign(const KeyframeType* first, const KeyframeType* last);
    int GetKeyCount() const { return (int)m_Curve.size(); }
    const KeyframeType& GetKey(int index) const { return m_Curve[(size_t)index]; }

    int GetPreInfinity() const { return m_PreInfinity; }
    int GetPostInfinity() const { return m_PostInfinity; }
    void SetPreInfinity(int mode);
    void SetPostInfinity(int mode);

    static const char* GetTypeString() requires std::is_same_v<T, float> { return "AnimationCurve"; }
    // Reading replaces the keys and the modes and invalidates both caches.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    Cache m_EvaluationCache;
    Cache m_ClampCache;
    dynamic_array<KeyframeType> m_Curve;
    int m_PreInfinity;
    int m_PostInfinity;
};

typedef AnimationCurveTpl<float> AnimationCurve;
typedef AnimationCurveTpl<Quaternionf> QuaternionCurve;
typedef AnimationCurveTpl<Vector3f> Vector3Curve;

extern template class AnimationCurveTpl<float>;
// The rotation and vector curves are instantiated member by member in the
// source file (they lack the float-only members), so their inline members
// are instantiated where they are used.
