/*
 * Evaluates keyframed curves as cubic Hermite segments and edits their keys. An evaluation first
 * tries the segment cached by the previous one; on a miss it maps the time into the key range,
 * finds the two keys around it, builds their cubic in the cache and computes the value from that.
 * Evaluate and EvaluateClamp keep separate caches because they can differ outside the keys. A
 * cache hit is decided by time alone, so each method that changes keys or wrap modes must
 * invalidate both caches.
 */
#include "Runtime/Math/AnimationCurve.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace
{
// Serves both as the slope value that marks a step and as the open end of a cached interval.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// A cubic between finite keys may still overshoot past a float's range.
float ToFiniteFloat(double value)
{
    // The clamp comes before the cast because converting a double outside float's range is
    // undefined. 1e39 becomes about 3.4e38.
    constexpr double kLargest = std::numeric_limits<float>::max();
    return float(std::clamp(value, -kLargest, kLargest));
}

// Views a value as consecutive floats, so T must consist of floats only; kComponents is derived
// from its size on the same assumption.
template <class T>
float* Components(T& value)
{
    return reinterpret_cast<float*>(&value);
}

template <class T>
const float* Components(const T& value)
{
    return reinterpret_cast<const float*>(&value);
}

// Index of the first key whose time is greater than time.
template <class T>
int FindFirstKeyAfter(const KeyframeTpl<T>* keys, int count, float time)
{
    // Keys before low are at or before time, and keys from high on are after it. With keys at 0,
    // 1, 2 and time 1, low moves to 2 and the result is 2, so a time exactly on a key selects the
    // segment starting there. The result is count when no key is later.
    int low = 0;
    int high = count;
    while (low < high)
    {
        int middle = low + (high - low) / 2;
        if (time < keys[middle].time)
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

// The segment holding time, trying the three keys around the previous segment
// before a binary search. Unsorted keys give some segment, never one outside
// the keys.
template <class T>
void FindSegment(const KeyframeTpl<T>* keys, int count, float time, int hint, int& lhs, int& rhs)
{
    // A negative hint skips straight to the binary search.
    if (hint >= 0 && hint < count)
    {
        // Moving forward, the first later key closes the segment. With hint 4 and a time between
        // keys 5 and 6, key 5 fails the test, key 6 passes, and the segment is 5 to 6.
        if (time > keys[hint].time)
        {
            for (int j = 0; j < 3; j++)
            {
                int next = hint + j + 1;
                if (next < count && time < keys[next].time)
                {
                    lhs = hint + j;
                    rhs = std::min(next, count - 1);
                    return;
                }
            }
        }
        else
        {
            // Moving back, the first key at or before time opens the segment. On the last key both
            // indices become that key, which BuildSegmentCache has to cope with.
            for (int j = 0; j < 3; j++)
            {
                int i = hint - j;
                if (i >= 0 && time >= keys[i].time)
                {
                    lhs = i;
                    rhs = std::min(i + 1, count - 1);
                    return;
                }
            }
        }
    }

    // Before the first key both indices are 0; at or after the last key both are count - 1.
    int upper = FindFirstKeyAfter(keys, count, time);
    lhs = std::max(upper - 1, 0);
    rhs = std::min(upper, count - 1);
}

// The inverted interval makes CacheHit fail for every time, and index 0 remains a usable hint for
// FindSegment.
template <class Cache>
void InvalidateSegmentCache(Cache& cache)
{
    cache.index = 0;
    cache.time = kInfinity;
    cache.timeEnd = -kInfinity;
    cache.inverseLength = 0.0;
    for (auto& coefficients : cache.coeff)
        std::fill(std::begin(coefficients), std::end(coefficients), 0.0);
}

// The interval is half open, so a time on a key belongs to the segment that starts there. NaN
// fails both comparisons and misses.
template <class Cache>
bool CacheHit(const Cache& cache, float time)
{
    return cache.time <= time && time < cache.timeEnd;
}

// Evaluates the cubic in nested form, in double, and narrows only the result. The time must be in
// the same shifted time line as cache.time.
template <class T, class Cache>
T EvaluateCache(const Cache& cache, float time)
{
    T result;
    float* out = Components(result);
    const double s = (double(time) - double(cache.time)) * cache.inverseLength;
    for (int c = 0; c < AnimationCurveTpl<T>::kComponents; c++)
        out[c] = ToFiniteFloat(cache.coeff[3][c] +
                               s * (cache.coeff[2][c] + s * (cache.coeff[1][c] + s * cache.coeff[0][c])));
    return result;
}

// With only the last coefficient set and inverseLength 0, EvaluateCache returns value for any
// finite time in [start, end).
template <class T, class Cache>
void SetConstantCache(Cache& cache, int index, float start, float end, const T& value)
{
    cache.index = index;
    cache.time = start;
    cache.timeEnd = end;
    cache.inverseLength = 0.0;
    const float* v = Components(value);
    for (int c = 0; c < AnimationCurveTpl<T>::kComponents; c++)
    {
        cache.coeff[0][c] = 0.0;
        cache.coeff[1][c] = 0.0;
        cache.coeff[2][c] = 0.0;
        cache.coeff[3][c] = v[c];
    }
}

// timeOffset moves only the interval in which the cache is valid. The coefficients work in
// normalised time, so they are the same for each repetition of the segment.
template <class T, class Cache>
void BuildSegmentCache(const KeyframeTpl<T>* keys, int lhsIndex, int rhsIndex, float timeOffset, Cache& cache)
{
    const KeyframeTpl<T>& lhs = keys[lhsIndex];
    const KeyframeTpl<T>& rhs = keys[rhsIndex];
    cache.index = lhsIndex;
    cache.time = lhs.time + timeOffset;
    cache.timeEnd = rhs.time + timeOffset;

    const int components = AnimationCurveTpl<T>::kComponents;
    const float* lhsValue = Components(lhs.value);
    const float* rhsValue = Components(rhs.value);
    const float* outSlope = Components(lhs.outSlope);
    const float* inSlope = Components(rhs.inSlope);

    // A quaternion stepped in any component steps as a whole: stepping only
    // some of its components would leave a meaningless rotation.
    bool wholeStep = false;
    if constexpr (std::is_same_v<T, Quaternionf>)
    {
        for (int c = 0; c < components; c++)
            wholeStep = wholeStep || outSlope[c] == kInfinity || inSlope[c] == kInfinity;
    }

    // The lower limit avoids division by zero when both keys share a time or are the same key.
    // There s is 0 at the key's time, which gives the left key's value.
    const double dx = std::max(double(rhs.time) - double(lhs.time), 0.0001);
    cache.inverseLength = 1.0 / dx;
    for (int c = 0; c < components; c++)
    {
        // An infinite slope would turn the coefficients into infinities or NaN. The left value is
        // held instead, and the jump comes at the right key, where the next segment takes over.
        if (wholeStep || outSlope[c] == kInfinity || inSlope[c] == kInfinity)
        {
            cache.coeff[0][c] = 0.0;
            cache.coeff[1][c] = 0.0;
            cache.coeff[2][c] = 0.0;
            cache.coeff[3][c] = lhsValue[c];
            continue;
        }
        // Slopes are scaled by dx because s runs from 0 to 1. Keys (0, 0) and (2, 4) with slopes 2
        // give dy = 4 and m1 = m2 = 4, so the coefficients are 0, 0, 4, 0: a straight line that
        // reaches 2 at time 1.
        const double dy = double(rhsValue[c]) - double(lhsValue[c]);
        const double m1 = dx * outSlope[c];
        const double m2 = dx * inSlope[c];
        cache.coeff[0][c] = m1 + m2 - 2.0 * dy;
        cache.coeff[1][c] = 3.0 * dy - 2.0 * m1 - m2;
        cache.coeff[2][c] = m1;
        cache.coeff[3][c] = lhsValue[c];
    }
}

// Repeats [first, last) over the whole time line. A curve whose keys all share
// one time has nothing to repeat and stays at its first key.
// Worked in double and clamped to the key range: a time far outside a short
// curve (1e30 over 1e-30) would otherwise make the quotient infinite.
float RepeatTime(float time, float first, float last)
{
    const double length = double(last) - double(first);
    // Written as a negation so that a NaN length also returns the first key's time.
    if (!(length > 0.0))
        return first;
    // floor rounds down for negative offsets too, so times before the first key wrap correctly.
    // For keys from 1 to 3 and time 0, the offset is -1, floor gives -1 and the result is 2. A
    // time equal to last wraps to first.
    const double offset = double(time) - double(first);
    const double wrapped = first + (offset - length * std::floor(offset / length));
    return std::clamp(float(wrapped), first, last);
}

// One period is there and back, twice the length. For keys from 0 to 2 and time 3, the offset in
// the period is 3, its distance from the turning point is 1, and the result is 2 - 1 = 1.
float PingPongTime(float time, float first, float last)
{
    const double length = double(last) - double(first);
    if (!(length > 0.0))
        return first;
    const double doubled = 2.0 * length;
    const double offset = double(time) - double(first);
    const double wrapped = first + length - std::fabs((offset - doubled * std::floor(offset / doubled)) - length);
    return std::clamp(float(wrapped), first, last);
}

// Callers pass only times outside the key range: clamping sends everything not before first to
// last. Unknown modes repeat.
float WrapTime(int mode, float time, float first, float last)
{
    switch (mode)
    {
        case kCurveWrapClamp:
            return time < first ? first : last;
        case kCurveWrapPingPong:
            return PingPongTime(time, first, last);
        default:
            return RepeatTime(time, first, last);
    }
}

// Evaluation without the cache, for the wrap modes the cache cannot hold.
float EvaluateUncached(const Keyframe* keys, int count, float time, int preInfinity, int postInfinity)
{
    if (count == 1)
        return keys[0].value;

    float first = keys[0].time;
    float last = keys[count - 1].time;
    // A time exactly on the last key is not wrapped, so it gives that key's value here, whereas
    // the cached repeat in Evaluate goes back to the first key.
    float wrapped = time;
    if (time < first)
        wrapped = WrapTime(preInfinity, time, first, last);
    else if (time > last)
        wrapped = WrapTime(postInfinity, time, first, last);

    int lhsIndex, rhsIndex;
    FindSegment(keys, count, wrapped, -1, lhsIndex, rhsIndex);
    const Keyframe& lhs = keys[lhsIndex];
    const Keyframe& rhs = keys[rhsIndex];

    const double dx = double(rhs.time) - double(lhs.time);
    // dx is 0 when both indices are the same key, as on the last one. Returning early also keeps
    // infinite slopes out of the products below.
    if (dx == 0.0 || lhs.outSlope == kInfinity || rhs.inSlope == kInfinity)
        return lhs.value;

    // Uses the Hermite basis weights directly, giving the same curve as the coefficients of
    // BuildSegmentCache. At s = 0.5 both values weigh 0.5 and the slopes weigh 0.125 and -0.125,
    // each times dx.
    const double s = (double(wrapped) - double(lhs.time)) / dx;
    const double s2 = s * s;
    const double s3 = s2 * s;
    return ToFiniteFloat(lhs.value * (2.0 * s3 - 3.0 * s2 + 1.0) + dx * lhs.outSlope * (s3 - 2.0 * s2 + s) +
                         rhs.value * (3.0 * s2 - 2.0 * s3) + dx * rhs.inSlope * (s3 - s2));
}
}  // namespace

template <class T>
AnimationCurveTpl<T>::AnimationCurveTpl(MemLabelIdentifier label)
    : m_Curve(label), m_PreInfinity(kCurveWrapClamp), m_PostInfinity(kCurveWrapClamp)
{
    // The cache struct has no initialisers, so without this the first CacheHit would read
    // indeterminate values.
    InvalidateCache();
}

template <class T>
void AnimationCurveTpl<T>::InvalidateCache()
{
    InvalidateSegmentCache(m_EvaluationCache);
    InvalidateSegmentCache(m_ClampCache);
}

template <class T>
std::pair<float, float> AnimationCurveTpl<T>::GetRange() const
{
    // The inverted pair leaves another range unchanged when the two are merged by minimum and
    // maximum.
    if (m_Curve.size() == 0)
        return std::make_pair(kInfinity, -kInfinity);
    return std::make_pair(m_Curve[0].time, m_Curve[m_Curve.size() - 1].time);
}

// The order matters: the key counts 0 and 1 are settled before the cache is consulted, and the
// wrap modes are looked at only after a miss.
template <class T>
T AnimationCurveTpl<T>::Evaluate(float time) requires std::is_same_v<T, float>
{
    const int count = (int)m_Curve.size();
    if (count == 0)
        return 0.0f;
    const KeyframeType* keys = m_Curve.data();
    if (count == 1)
        return keys[0].value;
    if (CacheHit(m_EvaluationCache, time))
        return EvaluateCache<T>(m_EvaluationCache, time);

    const float first = keys[0].time;
    const float last = keys[count - 1].time;
    int lhs, rhs;
    // The last key's time already counts as outside. A repeating curve over 0 to 2 therefore gives
    // at time 2 the value it has at time 0.
    if (time >= last || time < first)
    {
        const bool after = time >= last;
        const int mode = after ? m_PostInfinity : m_PreInfinity;
        if (mode == kCurveWrapClamp)
        {
            // After the curve, one cached constant covers all later times. Before it, the constant
            // reaches from 1000 below the requested time up to the first key, so a still earlier
            // time misses and sets it again.
            if (after)
                SetConstantCache(m_EvaluationCache, count - 1, last, kInfinity, keys[count - 1].value);
            else
                SetConstantCache(m_EvaluationCache, 0, time - 1000.0f, first, keys[0].value);
            return EvaluateCache<T>(m_EvaluationCache, time);
        }
        // Ping-pong plays every second lap backwards, which a segment shifted only in time cannot
        // represent.
        if (mode != kCurveWrapRepeat)
            return EvaluateUncached(keys, count, time, m_PreInfinity, m_PostInfinity);

        float wrapped = RepeatTime(time, first, last);
        if (after)
            wrapped = std::clamp(wrapped, first, last);
        FindSegment(keys, count, wrapped, m_EvaluationCache.index, lhs, rhs);
        // The segment is cached shifted to the repetition that holds the
        // time, unless that shift lies beyond a float's range.
        constexpr double kLargest = std::numeric_limits<float>::max();
        // For a curve over 0 to 2 with a key at 1, time 5.5 wraps to 1.5 and the offset is 4. The
        // segment 1 to 2 is cached as 5 to 6, so 5.7 hits the cache.
        const double offset = double(time) - double(wrapped);
        if (std::fabs(keys[lhs].time + offset) > kLargest || std::fabs(keys[rhs].time + offset) > kLargest)
        {
            // The segment is cached at its own place, so it must be evaluated at the wrapped time,
            // not at the requested one.
            BuildSegmentCache(keys, lhs, rhs, 0.0f, m_EvaluationCache);
            return EvaluateCache<T>(m_EvaluationCache, wrapped);
        }
        BuildSegmentCache(keys, lhs, rhs, time - wrapped, m_EvaluationCache);
        return EvaluateCache<T>(m_EvaluationCache, time);
    }

    FindSegment(keys, count, time, m_EvaluationCache.index, lhs, rhs);
    BuildSegmentCache(keys, lhs, rhs, 0.0f, m_EvaluationCache);
    return EvaluateCache<T>(m_EvaluationCache, time);
}

// Ignores both wrap modes, which is why its segments live in a cache of their own.
template <class T>
T AnimationCurveTpl<T>::EvaluateClamp(float time)
{
    const int count = (int)m_Curve.size();
    if (count == 0)
        return T();
    const KeyframeType* keys = m_Curve.data();
    if (count == 1)
        return keys[0].value;
    if (CacheHit(m_ClampCache, time))
        return EvaluateCache<T>(m_ClampCache, time);

    const float first = keys[0].time;
    const float last = keys[count - 1].time;
    // A time equal to last passes on to FindSegment, which returns the last key twice. The
    // interval built from it is empty, so it never produces a later hit.
    if (time > last)
    {
        SetConstantCache(m_ClampCache, count - 1, last, kInfinity, keys[count - 1].value);
        return keys[count - 1].value;
    }
    if (time < first)
    {
        SetConstantCache(m_ClampCache, 0, time - 1000.0f, first, keys[0].value);
        return keys[0].value;
    }

    int lhs, rhs;
    FindSegment(keys, count, time, m_ClampCache.index, lhs, rhs);
    BuildSegmentCache(keys, lhs, rhs, 0.0f, m_ClampCache);
    return EvaluateCache<T>(m_ClampCache, time);
}

template <class T>
int AnimationCurveTpl<T>::AddKey(const KeyframeType& key) requires std::is_same_v<T, float>
{
    InvalidateCache();
    // Finds the first key not earlier than the new one, so inserting there keeps the order the
    // searches need. With keys at 0, 1 and 3, a key at 2 goes to position 2.
    KeyframeType* position =
        std::lower_bound(m_Curve.begin(), m_Curve.end(), key,
                         [](const KeyframeType& a, const KeyframeType& b) { return a.time < b.time; });
    if (position != m_Curve.end() && position->time == key.time)
        return -1;
    KeyframeType* inserted = m_Curve.insert(position, &key, &key + 1);
    return (int)(inserted - m_Curve.begin());
}

template <class T>
void AnimationCurveTpl<T>::RemoveKeys(int first, int end) requires std::is_same_v<T, float>
{
    // Positions outside the keys are cut to them rather than trusted.
    const int count = (int)m_Curve.size();
    // first is cut before end because it is end's lower limit. With 5 keys, first 3 and end 1, end
    // becomes 3 and nothing is erased.
    first = std::clamp(first, 0, count);
    end = std::clamp(end, first, count);
    m_Curve.erase(m_Curve.begin() + first, m_Curve.begin() + end);
    InvalidateCache();
}

// Dividing the slopes keeps dx times slope unchanged, and so the shape of each segment. The factor
// must be positive: the searches need ascending times.
template <class T>
void AnimationCurveTpl<T>::ScaleTime(float factor) requires std::is_same_v<T, float>
{
    for (KeyframeType& key : m_Curve)
    {
        key.time *= factor;
        key.inSlope /= factor;
        key.outSlope /= factor;
    }
    InvalidateCache();
}

template <class T>
void AnimationCurveTpl<T>::Assign(const KeyframeType* first, const KeyframeType* last)
{
    // The keys are taken in the order given, without sorting or checking.
    m_Curve.assign(first, last);
    InvalidateCache();
}

// A cached constant beyond the keys belongs to the old mode.
template <class T>
void AnimationCurveTpl<T>::SetPreInfinity(int mode)
{
    m_PreInfinity = mode;
    InvalidateCache();
}

template <class T>
void AnimationCurveTpl<T>::SetPostInfinity(int mode)
{
    m_PostInfinity = mode;
    InvalidateCache();
}

// The member definitions are in this source file, so a further curve kind needs its own
// instantiation here before others can link to it.
template class AnimationCurveTpl<float>;
// The other curve kinds lack the float-only members; member by member, since
// some compilers instantiate constrained members in a whole-class one.
#define INSTANTIATE_SHARED_CURVE_MEMBERS(T)                                               \
    template AnimationCurveTpl<T>::AnimationCurveTpl(MemLabelIdentifier);                 \
    template void AnimationCurveTpl<T>::InvalidateCache();                                \
    template std::pair<float, float> AnimationCurveTpl<T>::GetRange() const;              \
    template T AnimationCurveTpl<T>::EvaluateClamp(float);                                \
    template void AnimationCurveTpl<T>::Assign(const KeyframeType*, const KeyframeType*); \
    template void AnimationCurveTpl<T>::SetPreInfinity(int);                              \
    template void AnimationCurveTpl<T>::SetPostInfinity(int);
INSTANTIATE_SHARED_CURVE_MEMBERS(Quaternionf)
INSTANTIATE_SHARED_CURVE_MEMBERS(Vector3f)
