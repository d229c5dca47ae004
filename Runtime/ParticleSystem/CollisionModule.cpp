/*
 * Bounces particles off planes given by transforms or off world geometry found by ray casts.
 * BuildPlanes fills the plane list in the run state, which Update reads in plane mode. Update
 * first gives each particle a record with a plane and ids, then bounces the particles from their
 * own records in groups of eight, four or one, and last walks the marked ones to trigger
 * sub-emitters, record events and kill. In world mode with a quality other than 0, hits also go
 * into the module's plane cache, where particles without a cast look theirs up. The ray budget and
 * cursor stay in the run state between calls.
 */
#include "Runtime/ParticleSystem/CollisionModule.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Geometry/CollisionSegment.h"
#include "Runtime/Geometry/WorldCollisionCache.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/SimdTargets.h"
#include "Runtime/Math/Vector3Lanes.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSimulation.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystemRunState.h"
#include "Runtime/Startup/IRaycast.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// Stored as a plane's distance to mean that there is no plane. The bounce code asks for a distance
// below this value, so such a record is passed over.
constexpr float kNoCollision = FLT_MAX;

// Picks the widest code that can run here. AVX2 needs both a build that contains it and a CPU that
// reports it, while SSE2 is settled at compile time.
CollisionBounceCode BestCode()
{
#if defined(VANTU_HAS_AVX2_CODE)
    if (CPUHasAVX2())
        return CollisionBounceCode::kAVX2;
#endif
#if defined(__SSE2__)
    return CollisionBounceCode::kSSE2;
#else
    return CollisionBounceCode::kScalar;
#endif
}

// Relaxed order is enough because the value guards no other data. Update reads it once, so a
// change made during an Update applies from the next one.
std::atomic<CollisionBounceCode> g_BounceCode{BestCode()};

// A particle's plane (normal and distance, one group of four floats the
// bounce loads at once) with the collider's and the rigidbody's ids. It is
// the cache's own entry, so that look-ups are written in place.
using CollisionRecord = WorldCollisionCacheEntry;
// The vector code loads sixteen bytes starting at plane.x and takes the fourth float as the
// distance, which holds only with this layout.
static_assert(offsetof(CollisionRecord, plane) == 0 && sizeof(Vector4f) == 16,
              "a record's normal and distance are one group of four floats");

// Limits value to the range from 0 to high. NaN fails the first comparison and becomes 0; a value
// of 2.5 with high 2 becomes 2.
float ClampUnitRange(float value, float high)
{
    return value > 0.0f ? (value < high ? value : high) : 0.0f;
}

// Mirrors a at a plane with the normal n, which must have unit length. For a = (3, -4, 0) and n =
// (0, 1, 0) the dot product is -4, so n * -8 is subtracted and (3, 4, 0) remains.
Vector3f Reflect(const Vector3f& a, const Vector3f& n)
{
    return a - n * (2.0f * Dot(n, a));
}

// Moves the normal and one point of the plane, then works out the distance again. The normal times
// -w lies on the plane only if the normal has unit length. For the plane (0, 1, 0, -2) that point
// is (0, 2, 0); a matrix that shifts by -5 in y takes it to (0, -3, 0), and the new distance is 3.
Vector4f PlaneInSpace(const Matrix4x4f& m, const Vector4f& plane)
{
    const Vector3f normal = RotateByMatrix(m, Vector3f(plane.x, plane.y, plane.z));
    const Vector3f point = TransformByMatrix(m, Vector3f(plane.x, plane.y, plane.z) * -plane.w);
    return Vector4f(normal.x, normal.y, normal.z, -Dot(normal, point));
}

// Update passes a collider id of 0 for planes from transforms and -1 along with kNoCollision. An
// event needs a bounce and a nonzero collider id, so neither kind of record leads to one.
void SetRecord(CollisionRecord& record, const Vector4f& plane, int32_t collider, int32_t rigidbody)
{
    record.plane = plane;
    record.firstInstanceID = collider;
    record.secondInstanceID = rigidbody;
}

Vector3f NormalOf(const CollisionRecord& record)
{
    return Vector3f(record.plane.x, record.plane.y, record.plane.z);
}

#if defined(__SSE2__)
// Three components of four particles.
using FourVectors = Vector3Lanes;

inline FourVectors LoadFour(const Vector3f* v)
{
    return LoadVector3Lanes(v);
}

// The sums must keep this order. Float addition rounds after each step, so another grouping could
// change the last bits, and the result must equal that of the one-particle code.
inline __m128 DotFour(const FourVectors& a, const FourVectors& b)
{
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a.x, b.x), _mm_mul_ps(a.y, b.y)), _mm_mul_ps(a.z, b.z));
}

inline FourVectors Combine(const FourVectors& a, const FourVectors& b, __m128 (*op)(__m128, __m128))
{
    return {op(a.x, b.x), op(a.y, b.y), op(a.z, b.z)};
}

inline FourVectors ScaleFour(const FourVectors& a, __m128 s)
{
    return {_mm_mul_ps(a.x, s), _mm_mul_ps(a.y, s), _mm_mul_ps(a.z, s)};
}

inline __m128 AddPs(__m128 a, __m128 b)
{
    return _mm_add_ps(a, b);
}

inline __m128 SubPs(__m128 a, __m128 b)
{
    return _mm_sub_ps(a, b);
}

// The four vectors laid out one after another.
struct FourStored
{
    // _mm_store_ps requires a 16-byte boundary, which alignas gives each array.
    alignas(16) float x[4];
    alignas(16) float y[4];
    alignas(16) float z[4];

    explicit FourStored(const FourVectors& v)
    {
        _mm_store_ps(x, v.x);
        _mm_store_ps(y, v.y);
        _mm_store_ps(z, v.z);
    }
    Vector3f operator[](int lane) const { return Vector3f(x[lane], y[lane], z[lane]); }
};

// The energy loss and kill test taken with the bounce (see Update).
struct LossAndKill
{
    // Points at the first particle of the group, not at the start of the whole array. The reduced
    // lifetimes are written back through it.
    float* lifetime;
    const float* startLifetime;
    float energyLoss;
    // Holds the square of the speed, so it can be compared with a squared length without taking a
    // root.
    float killSpeed;
    // When set, a bounce off a nonzero collider id stays marked even if the particle lives on,
    // because its event still has to be recorded.
    bool events;
};

// A world-collision bounce of four particles at once, lane by lane the same
// operations in the same order as the one-particle code in Update, so the
// results are the same bits (the build has no fused multiply-add). Writes
// only the particles that bounce and returns their lanes as bits; with
// settle, also takes their energy loss and sets marked to the lanes that
// still need an event or a kill.
int BounceFourInWorld(const CollisionRecord* records, bool directHits, Vector3f* position, Vector3f* velocity,
                      const Vector3f* animated, float dt, float keep, float lose, Vector3f* contacts, Vector3f* before,
                      const LossAndKill* settle, int& marked)
{
    // Set before the early return, so that a group without a bounce reports no marked lane either.
    marked = 0;
    // Each record's normal and distance are one group of four floats.
    __m128 r0 = _mm_loadu_ps(&records[0].plane.x), r1 = _mm_loadu_ps(&records[1].plane.x),
           r2 = _mm_loadu_ps(&records[2].plane.x), r3 = _mm_loadu_ps(&records[3].plane.x);
    // Turns four records into columns: r0, r1 and r2 become the x, y and z of the normals and r3
    // the distances, with lane k belonging to record k.
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    const FourVectors n = {r0, r1, r2};
    const __m128 distance = r3;
    // Each lane has all bits set or none, the same form as a comparison result, so it can be
    // combined with the masks below.
    const __m128 direct = _mm_castsi128_ps(_mm_set1_epi32(directHits ? -1 : 0));
    const FourVectors p = LoadFour(position);
    const FourVectors an = LoadFour(animated);
    // The bounce acts on the whole velocity, the particle's own plus the animated one. Only the
    // own part is stored, so turned takes the animated part off again.
    const FourVectors v = Combine(LoadFour(velocity), an, AddPs);
    const FourVectors e = ScaleFour(v, _mm_set1_ps(dt));
    const __m128 h = DotFour(n, e);
    const FourVectors pe = Combine(p, e, SubPs);
    const __m128 signBit = _mm_set1_ps(-0.0f);
    // f is the fraction of the step e, counted from its start pe, at which the plane is crossed.
    // For the plane y = 0 and a step from y = 1 to y = -1, h is -2 and f is -(0 + 1) / -2 = 0.5.
    // Flipping the sign bit negates exactly as the scalar minus does, also for zero.
    const __m128 f = _mm_div_ps(_mm_xor_ps(_mm_add_ps(distance, DotFour(n, pe)), signBit), h);
    const __m128 zero = _mm_setzero_ps();
    // True where the step gives no crossing from the front: it runs along the plane or with its
    // normal, or the crossing lies before the step's start or past its end.
    const __m128 away =
        _mm_or_ps(_mm_cmpge_ps(h, zero), _mm_or_ps(_mm_cmplt_ps(f, zero), _mm_cmpgt_ps(f, _mm_set1_ps(1.0f))));
    // Clearing the sign bit gives the absolute value. Where h is 0 the division yields infinity or
    // NaN, and both fail this comparison, so the lane stays out even with direct hits.
    const __m128 finite = _mm_cmplt_ps(_mm_andnot_ps(signBit, f), _mm_set1_ps(INFINITY));
    const __m128 recorded = _mm_cmplt_ps(distance, _mm_set1_ps(kNoCollision));
    // The andnot against all ones inverts away. Direct hits do without that test but still need a
    // recorded plane and a finite f.
    const __m128 bounce = _mm_and_ps(_mm_and_ps(recorded, finite),
                                     _mm_or_ps(direct, _mm_andnot_ps(away, _mm_castsi128_ps(_mm_set1_epi32(-1)))));
    const int lanes = _mm_movemask_ps(bounce);
    if (lanes == 0)
        return 0;
    // The crossing point, shifted a little along the normal so that it lies to the front of the
    // plane.
    const FourVectors contact =
        Combine(Combine(pe, ScaleFour(e, f), AddPs), ScaleFour(n, _mm_set1_ps(0.00001f)), AddPs);
    const __m128 two = _mm_set1_ps(2.0f), keepFour = _mm_set1_ps(keep), loseFour = _mm_set1_ps(lose);
    // Reflect(a, n) * keep, then less lose times its part along n.
    const FourVectors a = Combine(p, contact, SubPs);
    // The part of the step beyond the contact is mirrored and scaled by keep, and moved then
    // subtracts lose times its share along the normal. With the normal (0, 1, 0), keep 0.8 and
    // lose 0.5, a remainder of (1, -1, 0) becomes (0.8, 0.8, 0) and then (0.8, 0.4, 0).
    const FourVectors r = ScaleFour(Combine(a, ScaleFour(n, _mm_mul_ps(two, DotFour(n, a))), SubPs), keepFour);
    const FourVectors moved =
        Combine(Combine(contact, r, AddPs), ScaleFour(n, _mm_mul_ps(loseFour, DotFour(n, r))), SubPs);
    const FourVectors w = ScaleFour(Combine(v, ScaleFour(n, _mm_mul_ps(two, DotFour(n, v))), SubPs), keepFour);
    const FourVectors turned = Combine(Combine(w, ScaleFour(n, _mm_mul_ps(loseFour, DotFour(n, w))), SubPs), an, SubPs);
    if (settle != nullptr)
    {
        // The particles with an event to record or to kill stay marked.
        const __m128 life = _mm_loadu_ps(settle->lifetime);
        const __m128 lost =
            _mm_sub_ps(life, _mm_mul_ps(_mm_set1_ps(settle->energyLoss), _mm_loadu_ps(settle->startLifetime)));
        // Writes all four lifetimes, but lanes without a bounce get back the value just read. With
        // a lifetime of 2, a start lifetime of 4 and an energy loss of 0.25, a bouncing particle
        // is left with 1.
        _mm_storeu_ps(settle->lifetime, _mm_or_ps(_mm_and_ps(bounce, lost), _mm_andnot_ps(bounce, life)));
        // The kill test looks at the whole speed, so the animated velocity removed in turned is
        // added back first.
        const FourVectors after = Combine(turned, an, AddPs);
        __m128 mark =
            _mm_or_ps(_mm_cmplt_ps(lost, zero), _mm_cmplt_ps(DotFour(after, after), _mm_set1_ps(settle->killSpeed)));
        // Comparing the ids with zero and flipping every bit marks the lanes whose collider id is
        // not zero.
        if (settle->events)
            mark = _mm_or_ps(mark,
                             _mm_castsi128_ps(_mm_xor_si128(
                                 _mm_cmpeq_epi32(_mm_setr_epi32(records[0].firstInstanceID, records[1].firstInstanceID,
                                                                records[2].firstInstanceID, records[3].firstInstanceID),
                                                 _mm_setzero_si128()),
                                 _mm_set1_epi32(-1))));
        // A lane that did not bounce may still pass the tests for a low lifetime or speed. Masking
        // with bounce keeps it unmarked, as this module acts only on collisions.
        marked = _mm_movemask_ps(_mm_and_ps(mark, bounce));
    }
    // Storing whole vectors overwrites every lane, so this short way is open only when all four
    // particles bounce.
    if (lanes == 0xF)
    {
        StoreVector3Lanes(position, moved);
        StoreVector3Lanes(velocity, turned);
        if (contacts != nullptr)
        {
            StoreVector3Lanes(contacts, contact);
            StoreVector3Lanes(before, v);
        }
        return lanes;
    }
    // In a mixed group the results are laid out in memory and only the bouncing lanes are copied,
    // which leaves the other particles as they were.
    const FourStored movedLanes(moved), turnedLanes(turned);
    for (int lane = 0; lane < 4; lane++)
    {
        if ((lanes & (1 << lane)) == 0)
            continue;
        position[lane] = movedLanes[lane];
        velocity[lane] = turnedLanes[lane];
    }
    if (contacts != nullptr)
    {
        const FourStored contactLanes(contact), beforeLanes(v);
        for (int lane = 0; lane < 4; lane++)
        {
            if ((lanes & (1 << lane)) == 0)
                continue;
            contacts[lane] = contactLanes[lane];
            before[lane] = beforeLanes[lane];
        }
    }
    return lanes;
}

#if defined(VANTU_HAS_AVX2_CODE)
// BounceFourInWorld eight particles at a time for CPUs with AVX2 (checked at
// run time; the rest of the build stays at its own level). Lane by lane the
// same operations in the same order, and AVX2 alone brings no fused
// multiply-add, so the results are the same bits.

struct EightVectors
{
    // Lane k of each register belongs to particle k, with 0 to 3 in the low half and 4 to 7 in the
    // high half. HalfOf and JoinHalves rely on this split.
    __m256 x, y, z;
};

VANTU_AVX2_FUNCTION inline __m256 JoinHalves(__m128 low, __m128 high)
{
    // The cast leaves the upper half undefined; the insert then fills it, so no undefined lane
    // gets out.
    return _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1);
}

VANTU_AVX2_FUNCTION inline EightVectors LoadEight(const Vector3f* v)
{
    const FourVectors low = LoadVector3Lanes(v), high = LoadVector3Lanes(v + 4);
    return {JoinHalves(low.x, high.x), JoinHalves(low.y, high.y), JoinHalves(low.z, high.z)};
}

VANTU_AVX2_FUNCTION inline FourVectors HalfOf(const EightVectors& v, bool high)
{
    if (high)
        return {_mm256_extractf128_ps(v.x, 1), _mm256_extractf128_ps(v.y, 1), _mm256_extractf128_ps(v.z, 1)};
    return {_mm256_castps256_ps128(v.x), _mm256_castps256_ps128(v.y), _mm256_castps256_ps128(v.z)};
}

VANTU_AVX2_FUNCTION inline void StoreEight(Vector3f* v, const EightVectors& s)
{
    StoreVector3Lanes(v, HalfOf(s, false));
    StoreVector3Lanes(v + 4, HalfOf(s, true));
}

VANTU_AVX2_FUNCTION inline __m256 DotEight(const EightVectors& a, const EightVectors& b)
{
    return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(a.x, b.x), _mm256_mul_ps(a.y, b.y)), _mm256_mul_ps(a.z, b.z));
}

VANTU_AVX2_FUNCTION inline EightVectors AddEight(const EightVectors& a, const EightVectors& b)
{
    return {_mm256_add_ps(a.x, b.x), _mm256_add_ps(a.y, b.y), _mm256_add_ps(a.z, b.z)};
}

VANTU_AVX2_FUNCTION inline EightVectors SubEight(const EightVectors& a, const EightVectors& b)
{
    return {_mm256_sub_ps(a.x, b.x), _mm256_sub_ps(a.y, b.y), _mm256_sub_ps(a.z, b.z)};
}

VANTU_AVX2_FUNCTION inline EightVectors ScaleEight(const EightVectors& a, __m256 s)
{
    return {_mm256_mul_ps(a.x, s), _mm256_mul_ps(a.y, s), _mm256_mul_ps(a.z, s)};
}

// One record's group of four floats: record k in the low half, k + 4 in the high.
VANTU_AVX2_FUNCTION inline __m256 RecordPair(const CollisionRecord* records, int k)
{
    return JoinHalves(_mm_loadu_ps(&records[k].plane.x), _mm_loadu_ps(&records[k + 4].plane.x));
}

VANTU_AVX2_FUNCTION int BounceEightInWorld(const CollisionRecord* records, bool directHits, Vector3f* position,
                                           Vector3f* velocity, const Vector3f* animated, float dt, float keep,
                                           float lose, Vector3f* contacts, Vector3f* before, const LossAndKill* settle,
                                           int& marked)
{
    marked = 0;
    // The four-by-four transpose in each half: lane k is record k.
    const __m256 r0 = RecordPair(records, 0), r1 = RecordPair(records, 1), r2 = RecordPair(records, 2),
                 r3 = RecordPair(records, 3);
    // Unpack and shuffle work within each 128-bit half, which is why RecordPair puts records k and
    // k + 4 into one register. In the low half t0 holds x0 x1 y0 y1 and t1 holds x2 x3 y2 y3, from
    // which the shuffles take x0 x1 x2 x3 and y0 y1 y2 y3.
    const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpacklo_ps(r2, r3);
    const __m256 t2 = _mm256_unpackhi_ps(r0, r1), t3 = _mm256_unpackhi_ps(r2, r3);
    const EightVectors n = {_mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0)),
                            _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2)),
                            _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0))};
    const __m256 distance = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 direct = _mm256_castsi256_ps(_mm256_set1_epi32(directHits ? -1 : 0));
    const EightVectors p = LoadEight(position);
    const EightVectors an = LoadEight(animated);
    const EightVectors v = AddEight(LoadEight(velocity), an);
    const EightVectors e = ScaleEight(v, _mm256_set1_ps(dt));
    const __m256 h = DotEight(n, e);
    const EightVectors pe = SubEight(p, e);
    const __m256 signBit = _mm256_set1_ps(-0.0f);
    const __m256 f = _mm256_div_ps(_mm256_xor_ps(_mm256_add_ps(distance, DotEight(n, pe)), signBit), h);
    const __m256 zero = _mm256_setzero_ps();
    // These ordered comparisons are false for NaN, like their SSE2 counterparts in the four-lane
    // code. A NaN in f is therefore not caught here but by finite.
    const __m256 away = _mm256_or_ps(
        _mm256_cmp_ps(h, zero, _CMP_GE_OQ),
        _mm256_or_ps(_mm256_cmp_ps(f, zero, _CMP_LT_OQ), _mm256_cmp_ps(f, _mm256_set1_ps(1.0f), _CMP_GT_OQ)));
    const __m256 finite = _mm256_cmp_ps(_mm256_andnot_ps(signBit, f), _mm256_set1_ps(INFINITY), _CMP_LT_OQ);
    const __m256 recorded = _mm256_cmp_ps(distance, _mm256_set1_ps(kNoCollision), _CMP_LT_OQ);
    const __m256 bounce =
        _mm256_and_ps(_mm256_and_ps(recorded, finite),
                      _mm256_or_ps(direct, _mm256_andnot_ps(away, _mm256_castsi256_ps(_mm256_set1_epi32(-1)))));
    const int lanes = _mm256_movemask_ps(bounce);
    if (lanes == 0)
        return 0;
    const EightVectors contact = AddEight(AddEight(pe, ScaleEight(e, f)), ScaleEight(n, _mm256_set1_ps(0.00001f)));
    const __m256 two = _mm256_set1_ps(2.0f), keepEight = _mm256_set1_ps(keep), loseEight = _mm256_set1_ps(lose);
    const EightVectors a = SubEight(p, contact);
    const EightVectors r = ScaleEight(SubEight(a, ScaleEight(n, _mm256_mul_ps(two, DotEight(n, a)))), keepEight);
    const EightVectors moved = SubEight(AddEight(contact, r), ScaleEight(n, _mm256_mul_ps(loseEight, DotEight(n, r))));
    const EightVectors w = ScaleEight(SubEight(v, ScaleEight(n, _mm256_mul_ps(two, DotEight(n, v)))), keepEight);
    const EightVectors turned = SubEight(SubEight(w, ScaleEight(n, _mm256_mul_ps(loseEight, DotEight(n, w)))), an);
    if (settle != nullptr)
    {
        const __m256 life = _mm256_loadu_ps(settle->lifetime);
        const __m256 lost = _mm256_sub_ps(
            life, _mm256_mul_ps(_mm256_set1_ps(settle->energyLoss), _mm256_loadu_ps(settle->startLifetime)));
        // blendv chooses by the sign bit of each lane. The lanes of bounce are all ones or all
        // zeros, so this selects the same values as the and/andnot pair in the four-lane code.
        _mm256_storeu_ps(settle->lifetime, _mm256_blendv_ps(life, lost, bounce));
        const EightVectors after = AddEight(turned, an);
        __m256 mark =
            _mm256_or_ps(_mm256_cmp_ps(lost, zero, _CMP_LT_OQ),
                         _mm256_cmp_ps(DotEight(after, after), _mm256_set1_ps(settle->killSpeed), _CMP_LT_OQ));
        if (settle->events)
            mark = _mm256_or_ps(
                mark, _mm256_castsi256_ps(_mm256_xor_si256(
                          _mm256_cmpeq_epi32(_mm256_setr_epi32(records[0].firstInstanceID, records[1].firstInstanceID,
                                                               records[2].firstInstanceID, records[3].firstInstanceID,
                                                               records[4].firstInstanceID, records[5].firstInstanceID,
                                                               records[6].firstInstanceID, records[7].firstInstanceID),
                                             _mm256_setzero_si256()),
                          _mm256_set1_epi32(-1))));
        marked = _mm256_movemask_ps(_mm256_and_ps(mark, bounce));
    }
    if (lanes == 0xFF)
    {
        StoreEight(position, moved);
        StoreEight(velocity, turned);
        if (contacts != nullptr)
        {
            StoreEight(contacts, contact);
            StoreEight(before, v);
        }
        return lanes;
    }
    // Writes a mixed group one half at a time. For lanes = 0x30 the low half is 0 and is skipped;
    // the high half is 3, so particles 4 and 5 are written.
    for (int half = 0; half < 2; half++)
    {
        const int halfLanes = (lanes >> (4 * half)) & 0xF;
        if (halfLanes == 0)
            continue;
        const FourStored movedLanes(HalfOf(moved, half != 0)), turnedLanes(HalfOf(turned, half != 0));
        const FourStored contactLanes(HalfOf(contact, half != 0)), beforeLanes(HalfOf(v, half != 0));
        for (int lane = 0; lane < 4; lane++)
        {
            if ((halfLanes & (1 << lane)) == 0)
                continue;
            const int k = 4 * half + lane;
            position[k] = movedLanes[lane];
            velocity[k] = turnedLanes[lane];
            if (contacts != nullptr)
            {
                contacts[k] = contactLanes[lane];
                before[k] = beforeLanes[lane];
            }
        }
    }
    return lanes;
}
#endif
#endif
}  // namespace

CollisionBounceCode BestCollisionBounceCode()
{
    return BestCode();
}

// Codes are ranked by their integer values. One that ranks above the best for this machine is
// refused with false and the current choice stays, since the CPU might not have its instructions.
bool UseCollisionBounceCode(CollisionBounceCode code)
{
    if (int(code) > int(BestCode()))
        return false;
    g_BounceCode.store(code, std::memory_order_relaxed);
    return true;
}

// With dampen 0 and bounce 1, Update works with keep 1 and lose 0, which is a mirror bounce
// without loss. The module owns the plane cache allocated here until the destructor deletes it.
CollisionModule::CollisionModule()
    : ParticleSystemModule(false),
      type(kCollisionPlanes),
      dampen(0.0f),
      bounce(1.0f),
      energyLossOnCollision(0.0f),
      minKillSpeed(0.0f),
      particleRadius(0.01f),
      collidesWith(0xFFFFFFFFu),
      quality(0),
      voxelSize(0.5f),
      collisionMessages(false),
      m_PlaneCache(VANTU_NEW(WorldCollisionCache, kMemParticles))
{
}

CollisionModule::~CollisionModule()
{
    // Must name the same memory label as the allocation in the constructor.
    VANTU_DELETE(m_PlaneCache, kMemParticles);
}

// Brings the fields into the ranges the bounce is built on. A dampen of at most 1 keeps the factor
// keep from going negative. A bounce of up to 2 lets lose fall to -1, which doubles the part of
// the motion along the normal.
void CollisionModule::CheckConsistency()
{
    dampen = ClampUnitRange(dampen, 1.0f);
    bounce = ClampUnitRange(bounce, 2.0f);
    energyLossOnCollision = ClampUnitRange(energyLossOnCollision, 1.0f);
    // Written as a negated comparison so that NaN is replaced by the minimum as well.
    if (!(particleRadius >= 0.01f))
        particleRadius = 0.01f;
}

// Rebuilds the run state's plane list from the transforms. Update reads only this list in plane
// mode, so a transform that moves later has no effect until the next call. Unset references are
// skipped and the rest keep their order, which matters because Update takes the first plane that a
// particle touches.
void CollisionModule::BuildPlanes(const ParticleSystemMainSettings& settings, ParticleSystemRunState& state) const
{
    dynamic_array<Vector4f>& planes = state.collisionPlanes;
    planes.clear();
    const PPtr<Transform>* references[kMaxPlanes] = {&plane0, &plane1, &plane2, &plane3, &plane4, &plane5};
    for (const PPtr<Transform>* reference : references)
    {
        Transform* transform = *reference;
        if (transform == nullptr)
            continue;
        Vector3f position;
        Quaternionf rotation;
        transform->GetPositionAndRotation(position, rotation);
        // The plane faces along the transform's own y axis and passes through its position.
        Vector3f n = RotateVector(rotation, Vector3f(0.0f, 1.0f, 0.0f));
        // A system that moves with its transform keeps its particles in the emitter's space, so
        // the planes have to be brought into that space to be compared with them.
        if (settings.moveWithTransform)
        {
            n = RotateByMatrix(state.emitterInverseMatrix, n);
            position = TransformByMatrix(state.emitterInverseMatrix, position);
        }
        const float length = Magnitude(n);
        // A length of zero or NaN gives no direction to divide by, so this plane is left out.
        if (!(length > 0.0f))
            continue;
        // Normal and distance are divided by the same length, so that the test in Update yields
        // true distances to compare with the particle radius. For n = (0, 2, 0) and position (0,
        // 3, 0) the plane is (0, 1, 0, -3).
        planes.push_back(Vector4f(n.x / length, n.y / length, n.z / length, -Dot(n, position) / length));
    }
}

// After this, an Update in plane mode finds nothing to collide with and returns before the bounce,
// until BuildPlanes fills the list again.
void CollisionModule::FreePlanes(ParticleSystemRunState& state)
{
    state.collisionPlanes.clear();
    state.collisionPlanes.shrink_to_fit();
}

// Handles the particles from first on. Their positions must already include this step's motion of
// velocity plus animated velocity times dt, because the world mode steps back from them to find
// where each one started. The call may kill particles, which reorders the arrays, so indices held
// by the caller may name other particles afterwards.
void CollisionModule::Update(ParticleSystem& system, const ParticleSystemMainSettings& settings,
                             ParticleSystemRunState& state, ParticleArrays& particles, size_t first, float dt)
{
    const size_t count = particles.GetCount();
    if (first >= count)
        return;
    particles.SetCollisionEvents(collisionMessages);
    const bool local = settings.moveWithTransform;
    dynamic_array<CollisionRecord> records(kMemParticles);
    // The entries have no values yet. Each branch below has to write the record of every particle
    // from first on before the bounce reads it; the ones before first are not read.
    records.resize_uninitialized(count);
    // Each particle's record starts as no collision where its query is made.
    const Vector4f none(0.0f, 0.0f, 0.0f, kNoCollision);

    bool respond = false;
    // Quality 0 casts every particle's own step, so each of its hits is
    // crossed; other hits are only planes near the step.
    const bool directHits = type != kCollisionPlanes && quality == 0;
    if (type == kCollisionPlanes)
    {
        const dynamic_array<Vector4f>& planes = state.collisionPlanes;
        for (size_t i = first; i < count; i++)
        {
            const Vector3f& p = particles.position[i];
            SetRecord(records[i], none, -1, -1);
            // The first plane within the particle's radius wins and ends the search, so the list
            // order decides when several are touched. Particles behind a plane have a negative
            // distance and count as touching.
            for (const Vector4f& plane : planes)
            {
                if (plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w <= particleRadius)
                {
                    SetRecord(records[i], plane, 0, 0);
                    respond = true;
                    break;
                }
            }
        }
    }
    else
    {
        IRaycast* raycast = GetModuleInterface<IRaycast>();
        // Without the raycast interface no particle is changed, and the budget and cursor stay as
        // they were.
        if (raycast == nullptr)
            return;
        const size_t budget = state.rayBudget > 0 ? (size_t)state.rayBudget : 0;
        // Goes on where the last Update stopped, or from first once the cursor has passed the end.
        // With 100 particles, first at 0 and a budget of 40 each time, the casts cover 0 to 39, 40
        // to 79, then 80 to 99; the cursor is then 120, so the next Update begins at 0 again.
        const size_t start = state.collisionCursor < count ? std::max(state.collisionCursor, first) : first;
        const size_t directFirst = quality == 0 ? first : start;
        const size_t directEnd = quality == 0 ? count : std::min(count, start + budget);
        const size_t direct = directEnd - directFirst;
        const bool cached = quality != 0;

        // Where each particle started this step and where it went, in world space.
        auto motionOf = [&](size_t i, Vector3f& from, Vector3f& motion)
        {
            motion = (particles.velocity[i] + particles.animatedVelocity[i]) * dt;
            // The position lies at the end of the step, so the start is found by taking the motion
            // off again.
            from = particles.position[i] - motion;
            if (local)
            {
                from = TransformByMatrix(state.emitterMatrix, from);
                motion = RotateByMatrix(state.emitterMatrix, motion);
            }
        };

        if (direct > 0)
        {
            dynamic_array<CollisionSegment> segments(kMemParticles);
            segments.resize_uninitialized(direct);
            for (size_t i = directFirst; i < directEnd; i++)
            {
                CollisionSegment& segment = segments[i - directFirst];
                Vector3f motion;
                motionOf(i, segment.start, motion);
                segment.end = segment.start + motion;
                if (cached)
                {
                    const float length = Magnitude(motion);
                    // For the cache the ray has a length of four voxels in the direction of
                    // motion, 2 units with a voxelSize of 0.5, whatever the particle's speed. The
                    // plane it finds can then serve other particles through the look-up. A
                    // particle at rest gets a segment of no length.
                    segment.end = length > 0.0f ? segment.start + motion * (4.0f * voxelSize / length) : segment.start;
                }
                // Keeps the particle's index with its segment. Hits name a segment, and segment 0
                // is particle directFirst, not particle 0.
                segment.userWord = (uint32_t)i;
                // Written before the cast because there may be fewer hits than segments, and a
                // particle without a hit must read as having no collision.
                SetRecord(records[i], none, -1, -1);
            }
            dynamic_array<SegmentHit> hits(kMemParticles);
            hits.resize_uninitialized(direct);
            const size_t found = raycast->BatchIntersect(segments.data(), direct, hits.data(), collidesWith, cached);
            // The second bound keeps the reads inside the hits array, whatever count the cast
            // returns. Hits whose segment index is outside the batch are passed over.
            for (size_t h = 0; h < found && h < direct; h++)
            {
                const SegmentHit& hit = hits[h];
                if (hit.segmentIndex < 0 || (size_t)hit.segmentIndex >= direct)
                    continue;
                const CollisionSegment& segment = segments[(size_t)hit.segmentIndex];
                // The plane through the hit point: a point of (0, 2, 0) with the normal (0, 1, 0)
                // gives the distance -2.
                const Vector4f world(hit.normal.x, hit.normal.y, hit.normal.z, -Dot(hit.point, hit.normal));
                // The cache is given the world-space plane, before any change to emitter space.
                // The look-up below counts on that and converts what it finds.
                if (cached)
                    StoreWorldCollision(*m_PlaneCache, segment.start, voxelSize, segment.end - segment.start, world,
                                        hit.colliderInstanceID, hit.rigidbodyInstanceID);
                const Vector4f plane = local ? PlaneInSpace(state.emitterInverseMatrix, world) : world;
                SetRecord(records[segment.userWord], plane, hit.colliderInstanceID, hit.rigidbodyInstanceID);
            }
        }
        bool lookedUp = false;
        if (cached)
        {
            // The particles outside this step's direct casts, by their keys, a
            // run at a time: the table's buckets are requested ahead of
            // their look-ups, so their memory waits overlap instead of
            // following each other, and the entries land in the records.
            constexpr size_t kBlock = 256;
            Vector3f froms[kBlock], motions[kBlock];
            uint64_t keys[kBlock];
            bool found[kBlock];
            size_t i = first;
            while (i < count)
            {
                // Jumps over the particles that were cast directly, since their records are
                // already filled. With first at 0, 1000 particles and casts for 300 to 399, the
                // runs are 0 to 255, 256 to 299, 400 to 655, 656 to 911 and 912 to 999.
                if (i == directFirst)
                    i = directEnd;
                if (i >= count)
                    break;
                // A run ends where the direct casts begin.
                const size_t end = std::min({count, i + kBlock, directFirst > i ? directFirst : count});
                const size_t filled = end - i;
                size_t b = 0;
#if defined(__SSE2__)
                // Four at once (the same operations as motionOf, lane by lane).
                if (!local)
                    for (; b + 4 <= filled; b += 4)
                    {
                        // In world space motionOf comes down to these sums and products. Particles
                        // in emitter space also need the matrix, so they all go through the single
                        // loop below.
                        const Vector3Lanes v = Combine(LoadFour(particles.velocity.data() + i + b),
                                                       LoadFour(particles.animatedVelocity.data() + i + b), AddPs);
                        const Vector3Lanes motion = ScaleFour(v, _mm_set1_ps(dt));
                        StoreVector3Lanes(motions + b, motion);
                        StoreVector3Lanes(froms + b,
                                          Combine(LoadFour(particles.position.data() + i + b), motion, SubPs));
                    }
#endif
                for (; b < filled; b++)
                    motionOf(i + b, froms[b], motions[b]);
                WorldCollisionKeys(froms, motions, filled, voxelSize, keys);
                // The entries are written straight into this run's records. A particle without a
                // match gets its record reset below, so nothing left there can pass for a plane.
                LookupWorldCollisions(*m_PlaneCache, keys, filled, &records[i], found);
                for (b = 0; b < filled; b++)
                {
                    CollisionRecord& record = records[i + b];
                    if (!found[b])
                        SetRecord(record, none, -1, -1);
                    else if (local)
                        record.plane = PlaneInSpace(state.emitterInverseMatrix, record.plane);
                }
                lookedUp = true;
                i = end;
            }
        }
        state.collisionCursor = start + budget;
        // Direct casts use up the budget in every quality. Quality 0 casts for all particles even
        // if that is more than the budget, and the remainder is then 0 rather than negative.
        state.rayBudget = budget > direct ? (int)(budget - direct) : 0;
        // This is true even if no cast or look-up found a plane; the bounce then passes over every
        // record.
        respond = direct > 0 || lookedUp;
    }
    if (!respond)
        return;

    // keep scales the whole bounce and lose takes from its part along the normal. A velocity of
    // (0, -10, 0) against the normal (0, 1, 0), with dampen 0.2 and bounce 0.5, becomes (0, 8, 0)
    // through keep and (0, 4, 0) through lose.
    const float keep = 1.0f - dampen;
    const float lose = 1.0f - bounce;
    const bool events = particles.UsesCollisionEvents();
    // First every particle's bounce, which depends on nothing but its own
    // record, in one loop without calls; then, in the particles' order,
    // what may kill, emit or record events (a killed particle's place takes
    // the last one, with its bounce already made).
    const bool planes = type == kCollisionPlanes;
    dynamic_array<uint8_t> bounced(kMemParticles);
    bounced.resize_uninitialized(count);
    dynamic_array<Vector3f> contacts(kMemParticles);
    dynamic_array<Vector3f> before(kMemParticles);
    // Only events need the contact point and the earlier velocity. Without them both arrays stay
    // empty, and the group functions get null pointers in their place.
    if (events)
    {
        contacts.resize_uninitialized(count);
        before.resize_uninitialized(count);
    }
    Vector3f* position = particles.position.data();
    Vector3f* velocity = particles.velocity.data();
    const Vector3f* animated = particles.animatedVelocity.data();
    // Collision sub-emitters have to be triggered between the bounce and the energy loss. If there
    // are any, loss and kill test wait for the last loop, and the group functions get a null
    // settle.
    const bool collisionEmitters = !system.GetRunState().subEmitterRecords[kSubEmitterCollision].empty();
    // Squared to match the squared speeds it is compared with. A minKillSpeed of 0 kills nothing
    // by speed, since no squared length is below 0.
    const float killSpeed = minKillSpeed * minKillSpeed;
    float* lifetime = particles.lifetime.data();
    const float* startLifetime = particles.startLifetime.data();
    size_t i = first;
#if defined(__SSE2__)
    const CollisionBounceCode code = g_BounceCode.load(std::memory_order_relaxed);
#if defined(VANTU_HAS_AVX2_CODE)
    // Each loop goes on where the wider one stopped: 15 particles take one group of eight, one of
    // four and three single steps. Plane mode uses only the single steps, because the group
    // functions know nothing of the particle radius.
    if (!planes && code == CollisionBounceCode::kAVX2)
        for (; i + 8 <= count; i += 8)
        {
            const LossAndKill settle = {lifetime + i, startLifetime + i, energyLossOnCollision, killSpeed, events};
            int marked = 0;
            const int lanes =
                BounceEightInWorld(&records[i], directHits, position + i, velocity + i, animated + i, dt, keep, lose,
                                   events ? &contacts[i] : nullptr, events ? &before[i] : nullptr,
                                   collisionEmitters ? nullptr : &settle, marked);
            // With collision sub-emitters each bounced particle needs a visit in the last loop;
            // without them only those with an event to record or to kill do.
            const int kept = collisionEmitters ? lanes : marked;
            for (int lane = 0; lane < 8; lane++)
                bounced[i + size_t(lane)] = uint8_t((kept >> lane) & 1);
        }
#endif
    if (!planes && code != CollisionBounceCode::kScalar)
        for (; i + 4 <= count; i += 4)
        {
            const LossAndKill settle = {lifetime + i, startLifetime + i, energyLossOnCollision, killSpeed, events};
            int marked = 0;
            const int lanes =
                BounceFourInWorld(&records[i], directHits, position + i, velocity + i, animated + i, dt, keep, lose,
                                  events ? &contacts[i] : nullptr, events ? &before[i] : nullptr,
                                  collisionEmitters ? nullptr : &settle, marked);
            const int kept = collisionEmitters ? lanes : marked;
            for (int lane = 0; lane < 4; lane++)
                bounced[i + size_t(lane)] = uint8_t((kept >> lane) & 1);
        }
    // Without collision sub-emitters, the particles before this index have already had their
    // energy loss in the group functions. The loop that takes it for the rest starts here, so that
    // no particle pays twice.
    const size_t settledEnd = i;
#else
    const size_t settledEnd = first;
#endif
    for (; i < count; i++)
    {
        const CollisionRecord& record = records[i];
        bounced[i] = 0;
        // The negated test skips records without a plane and also a distance of NaN.
        if (!(record.plane.w < kNoCollision))
            continue;
        const Vector3f n = NormalOf(record);
        const Vector3f p = position[i];
        const Vector3f v = velocity[i] + animated[i];
        Vector3f contact;
        if (planes)
        {
            const float s = record.plane.w + Dot(n, p);
            const float h = Dot(n, v);
            // A particle moving exactly along the plane is left alone, as the division by h below
            // would have no result.
            if (s > particleRadius || h == 0.0f)
                continue;
            // Moves the centre along its velocity to where it is one radius from the plane. For
            // the plane y = 0, a radius of 0.5, y = -0.5 and a velocity of -2, s is -0.5 and the
            // factor is -(-1) / -2 = -0.5, which puts the contact at y = 0.5.
            contact = p + v * (-(s - particleRadius) / h);
        }
        else
        {
            const Vector3f e = v * dt;
            const float h = Dot(n, e);
            const float f = -(record.plane.w + Dot(n, p - e)) / h;
            // A direct hit needs no test, but a step that never approached
            // the plane gives no crossing point to move back to.
            if ((!directHits && (h >= 0.0f || f < 0.0f || f > 1.0f)) || !std::isfinite(f))
                continue;
            contact = p - e + e * f + n * 0.00001f;
        }
        const Vector3f r = Reflect(p - contact, n) * keep;
        position[i] = contact + r - n * (lose * Dot(n, r));
        const Vector3f w = Reflect(v, n) * keep;
        velocity[i] = w - n * (lose * Dot(n, w)) - animated[i];
        bounced[i] = 1;
        if (events)
        {
            contacts[i] = contact;
            before[i] = v;
        }
    }
    if (!collisionEmitters)
    {
        // Nothing runs between a bounce and its energy loss: the loss is
        // taken here, and only particles with an event or to kill stay marked.
        for (size_t k = settledEnd; k < count; k++)
        {
            if (!bounced[k])
                continue;
            // The single steps and plane mode take the loss here, as settle does for the groups.
            // The flag is then narrowed from bounced to still needing a visit.
            lifetime[k] -= energyLossOnCollision * startLifetime[k];
            const Vector3f after = velocity[k] + animated[k];
            bounced[k] =
                (events && records[k].firstInstanceID != 0) || lifetime[k] < 0.0f || Dot(after, after) < killSpeed;
        }
    }
    // Kills lower the particle count, so it is read again on each pass. The bound by count keeps i
    // inside the arrays made above.
    for (size_t i = first; i < particles.GetCount() && i < count;)
    {
        if (!bounced[i])
        {
            i++;
#if defined(__SSE2__)
            // Most particles need nothing here: sixteen unmarked ones at a time.
            const size_t end = std::min(particles.GetCount(), count);
            // The first condition keeps the sixteen-byte load below end. A mask of 0xFFFF means
            // that all sixteen flags are 0; any set flag ends the skipping, and the outer loop
            // then goes on one by one.
            while (i + 16 <= end &&
                   _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&bounced[i])),
                                                    _mm_setzero_si128())) == 0xFFFF)
                i += 16;
#endif
            continue;
        }
        if (collisionEmitters)
        {
            // At this point the particle has its new position and velocity but still its lifetime
            // from before the loss, so the order of these two lines matters.
            TriggerSubEmitters(system, particles, i, kSubEmitterCollision);
            particles.lifetime[i] -= energyLossOnCollision * particles.startLifetime[i];
        }
        const CollisionRecord& record = records[i];
        if (events && record.firstInstanceID != 0)
        {
            Vector3f point = contacts[i];
            Vector3f normal = NormalOf(record);
            Vector3f velocityBefore = before[i];
            // Events carry world-space values, so a contact worked out in emitter space is
            // converted here. The velocity is the one from before the bounce, with the animated
            // part included.
            if (local)
            {
                point = TransformByMatrix(state.emitterMatrix, point);
                normal = RotateByMatrix(state.emitterMatrix, normal);
                velocityBefore = RotateByMatrix(state.emitterMatrix, velocityBefore);
            }
            ParticleCollisionEvent event;
            for (int a = 0; a < 3; a++)
            {
                event.point[a] = point[a];
                event.normal[a] = normal[a];
                event.velocity[a] = velocityBefore[a];
            }
            event.colliderInstanceID = record.firstInstanceID;
            event.otherInstanceID = record.secondInstanceID;
            particles.GetCurrentCollisionEvents().push_back(event);
        }
        const Vector3f after = particles.velocity[i] + particles.animatedVelocity[i];
        // The test is made again even where it has already marked the particle, because a flag may
        // also stand for an event alone, and such a particle must live on.
        if (particles.lifetime[i] < 0.0f || Dot(after, after) < killSpeed)
        {
            const size_t last = particles.GetCount() - 1;
            // The last particle takes the place of the killed one, so its entries are moved along
            // while last still names it. The index does not advance, so that the moved particle
            // gets its own turn: with 5 particles and a kill at 1, entry 4 goes to 1 and index 1
            // is looked at again with 4 left.
            records[i] = records[last];
            bounced[i] = bounced[last];
            if (events)
            {
                contacts[i] = contacts[last];
                before[i] = before[last];
            }
            KillParticle(system, particles, i);
            continue;
        }
        i++;
    }
    if (events)
    {
        // One run per collider, so that the message walk sends each pair once.
        dynamic_array<ParticleCollisionEvent>& list = particles.GetCurrentCollisionEvents();
        // The stable sort keeps the events of one collider in the order in which they were
        // recorded.
        std::stable_sort(list.begin(), list.end(),
                         [](const ParticleCollisionEvent& a, const ParticleCollisionEvent& b)
                         { return a.colliderInstanceID < b.colliderInstanceID; });
    }
}
