// Blending the playing states of a legacy Animation component into its bound
// properties: weights by layer, the cached and the full blend, the additive
// pass and the change messages.

#include <algorithm>
#include <cmath>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
// Used on the raw weight of a state and on normalised weights alike. The comparisons are strict,
// so a weight of exactly 0.0001 counts as nothing.
constexpr float kWeightEpsilon = 1e-4f;
// Added to the change mask of transforms that animate physics.
constexpr int kTransformChangedByAnimationForPhysics = 0x10;

// Scratch storage for one sample: on the stack below 2000 bytes (alignment
// slack included), from the temporary allocator above.
class SampleScratch
{
public:
    // Requests up to 1984 bytes stay inline, since 1984 + 15 is below 2000. BlendGeneric needs 12
    // bytes per state with 4-byte floats and ints, so 165 states (1980 bytes) fit and 166 (1992)
    // go to the allocator. The inline storage is not cleared, so users write an entry before they
    // read it.
    explicit SampleScratch(size_t bytes)
    {
        if (bytes + 15 < sizeof(m_Inline))
            m_Data = m_Inline;
        else
        {
            m_Data = static_cast<unsigned char*>(AllocateWithLabel(bytes, 16, kMemTempAlloc, 0, "", __LINE__));
            m_OnHeap = true;
        }
    }
    ~SampleScratch()
    {
        if (m_OnHeap)
            FreeWithLabel(m_Data, kMemTempAlloc);
    }
    // A copy would point into the inline buffer of the source, or free the same block twice.
    SampleScratch(const SampleScratch&) = delete;
    SampleScratch& operator=(const SampleScratch&) = delete;
    template <class T>
    T* At(size_t offset)
    {
        // The offset is in bytes. The caller keeps it aligned for T and within the size it asked
        // for.
        return reinterpret_cast<T*>(m_Data + offset);
    }

private:
    alignas(16) unsigned char m_Inline[2000];
    unsigned char* m_Data;
    bool m_OnHeap = false;
};

// Weights by layer group: a higher layer takes weight first, a layer whose
// weights pass 1 is scaled down to 1, and the included weights end up
// summing to 1. groupSums and groupOf hold count entries each.
template <class Included>
void CalculateWeights(AnimationState* const* states, int count, Included included, float* weights, float* groupSums,
                      int* groupOf)
{
    // groups is the index of the last group opened, not a count, so -1 means that no state was
    // included and the loop over groups does not run.
    int groups = -1;
    int lastLayer = 0;
    for (int i = 0; i < count; ++i)
    {
        if (!included(i))
        {
            // -1 marks a state that takes no part. The weight loop below and BlendGeneric both
            // test for it.
            groupOf[i] = -1;
            continue;
        }
        const int layer = states[i]->GetLayer();
        // A group is a run of neighbours with the same layer, so the states must be ordered by
        // layer with the highest first. An excluded state does not end a run, because lastLayer
        // follows included states alone.
        if (groups < 0 || layer != lastLayer)
        {
            groupSums[++groups] = 0.0f;
            lastLayer = layer;
        }
        groupOf[i] = groups;
        groupSums[groups] += states[i]->GetWeight();
    }
    // Each group gets a factor and leaves the rest to the groups below. Take weight 0.25 on the
    // upper layer and 1 and 1 on the lower: the upper factor is 1 and 0.75 remains, the lower
    // factor is 0.75 / 2 = 0.375, and the weights come out as 0.25, 0.375 and 0.375.
    float remaining = 1.0f;
    for (int g = 0; g <= groups; ++g)
    {
        const float sum = groupSums[g];
        groupSums[g] = remaining / std::max(sum, 1.0f);
        remaining = std::max(remaining - remaining * sum, 0.0f);
    }
    float total = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        weights[i] = groupOf[i] >= 0 ? groupSums[groupOf[i]] * states[i]->GetWeight() : 0.0f;
        total += weights[i];
    }
    // Weight that no layer claimed is spread over the states that did contribute. A lone state at
    // 0.5 has a total of 0.5, is scaled by 2 and plays in full. A total near zero gives zeros
    // instead of a division by almost nothing.
    const float scale = total > kWeightEpsilon ? 1.0f / total : 0.0f;
    for (int i = 0; i < count; ++i)
        weights[i] *= scale;
}

// The curve tables are untyped, and the kind of the bound record is what makes the cast right:
// position and scale records hold Vector3Curve, rotation records QuaternionCurve, the float kinds
// AnimationCurve. The const is dropped because the curves are evaluated through mutable
// references.
Vector3Curve& VectorCurveOf(const void* curve)
{
    return *static_cast<Vector3Curve*>(const_cast<void*>(curve));
}
QuaternionCurve& RotationCurveOf(const void* curve)
{
    return *static_cast<QuaternionCurve*>(const_cast<void*>(curve));
}
AnimationCurve& FloatCurveOf(const void* curve)
{
    return *static_cast<AnimationCurve*>(const_cast<void*>(curve));
}

// Decides which states the cached and the full blend take in. Additive states are left out here
// and picked up by BlendAdditive.
bool IsPlayingBlend(const AnimationState& state)
{
    return state.GetClip() != nullptr && state.GetEnabled() && state.GetWeight() > kWeightEpsilon &&
           state.GetBlendMode() == AnimationState::kBlend;
}

// Sums of rotations keep to the hemisphere of the first one that
// contributes; a sum that cancels out keeps the transform where it is.
struct RotationSum
{
    Quaternionf sum{0.0f, 0.0f, 0.0f, 0.0f};
    Quaternionf first{0.0f, 0.0f, 0.0f, 0.0f};
    bool any = false;

    void Add(Quaternionf q, float weight)
    {
        // q and -q are the same rotation but cancel in a sum. With (0,0,0,1) first, an equal share
        // of (0,0,0,-1) would bring the sum to zero; flipped, it adds up to the identity.
        if (!any)
        {
            first = q;
            any = true;
        }
        else if (Dot(q, first) < 0.0f)
            q = -q;
        sum = sum + q * weight;
    }
    void Store(Quaternionf& target) const
    {
        // Weighted quaternions do not sum to unit length, so the result is normalised. An empty
        // sum has length 0 and leaves target alone as well.
        const float length = Magnitude(sum);
        if (length >= 1e-5f)
            target = sum / length;
    }
};

void StoreVector(const BoundCurve& record, const Vector3f& value)
{
    *static_cast<Vector3f*>(record.target) = value;
    // The scale was written through a raw pointer, so the transform has to refresh what it derives
    // from it. This needs targetObject to be the Transform that owns target.
    if (record.GetKind() == kBindTransformScale)
        static_cast<Transform*>(record.targetObject)->RefreshScaleKind();
}

// Objects whose fields were written directly hear of it once per run of
// records on the same object.
class FieldWriteNotifier
{
public:
    // The call for an object is held back until a record of another object arrives. Writes to A,
    // A, B, A give OnAfterLoad on A, B and A again.
    void Wrote(const BoundCurve& record)
    {
        const uint32_t kind = record.GetKind();
        if (kind != kBindFloat && kind != kBindFloatToBool)
            return;
        if (m_Pending != nullptr && m_Pending != record.targetObject)
            m_Pending->OnAfterLoad(0);
        m_Pending = record.targetObject;
    }
    // The last run has no successor to trigger its call, so it is sent when the blend leaves
    // scope.
    ~FieldWriteNotifier()
    {
        if (m_Pending != nullptr)
            m_Pending->OnAfterLoad(0);
    }

private:
    Object* m_Pending = nullptr;
};
}  // namespace

// Returns true when m_ActiveStates and the masks of the records are fit for BlendOptimized, and
// false when more states play than the cache can hold.
bool Animation::RefreshActiveStateCache()
{
    bool changed = false;
    int count = 0;
    size_t i = 0;
    for (; i < m_States.size() && count < kMaxCachedStates; ++i)
    {
        AnimationState* state = m_States[i];
        if (!IsPlayingBlend(*state))
            continue;
        // The comparison goes slot by slot, so the same states in another order also count as a
        // change. The bits of the masks refer to slots.
        if (m_ActiveStates[count] != state)
        {
            changed = true;
            m_ActiveStates[count] = state;
        }
        ++count;
    }
    // Goes on from where the first loop stopped. When that loop reached the end of the list,
    // nothing is left to look at.
    for (; i < m_States.size(); ++i)
    {
        if (IsPlayingBlend(*m_States[i]))
        {
            // More blend states than the cache holds: the full blend runs,
            // and the next refresh recomputes the masks.
            m_ActiveStateCount = -1;
            return false;
        }
    }
    // The count is tested too, because a state that drops off the end changes no slot: going from
    // A, B to A leaves slot 0 as it was.
    if (!changed && count == m_ActiveStateCount)
        return true;
    m_ActiveStateCount = count;
    for (size_t r = 0; r < m_BoundCurves.size(); ++r)
    {
        // Bit k says that cached state k has a curve for this record, so states 0 and 2 give the
        // mask 5. Curve tables run parallel to m_BoundCurves, and kMaxCachedStates must not exceed
        // the 32 bits of the mask.
        uint32_t mask = 0;
        for (int k = 0; k < count; ++k)
        {
            const void** curves = m_ActiveStates[k]->GetCurves();
            if (curves != nullptr && curves[r] != nullptr)
                mask |= 1u << k;
        }
        m_BoundCurves[r].activeStateMask = mask;
    }
    return true;
}

// Needs a preceding RefreshActiveStateCache that returned true, since count and masks are taken
// from it as they are.
void Animation::BlendOptimized()
{
    const int count = m_ActiveStateCount;
    float weights[kMaxCachedStates];
    float groupSums[kMaxCachedStates];
    int groupOf[kMaxCachedStates];
    uint32_t weightsMask = 0;
    FieldWriteNotifier notifier;
    // A write may deactivate this component's game object, which clears the
    // records: the size is read afresh for every record.
    for (size_t r = 0; r < m_BoundCurves.size(); ++r)
    {
        const BoundCurve& record = m_BoundCurves[r];
        const uint32_t mask = record.activeStateMask;
        const uint32_t kind = record.GetKind();
        if (mask == 0 || kind == kUnbound)
            continue;
        // Weights depend on which states take part, so records in a row with the same mask share
        // one calculation. The initial 0 cannot match, as records with an empty mask were skipped
        // above.
        if (mask != weightsMask)
        {
            CalculateWeights(
                m_ActiveStates, count, [mask](int k) { return ((mask >> k) & 1u) != 0; }, weights, groupSums, groupOf);
            weightsMask = mask;
        }
        if (kind == kBindTransformPosition || kind == kBindTransformScale)
        {
            // No check for a missing contribution is needed as long as the cache is current: a
            // state in the mask weighs more than kWeightEpsilon, so the normalised weights sum to
            // 1.
            Vector3f value(0.0f, 0.0f, 0.0f);
            for (int k = 0; k < count; ++k)
                if (((mask >> k) & 1u) != 0 && weights[k] != 0.0f)
                    value = value + VectorCurveOf(m_ActiveStates[k]->GetCurves()[r])
                                            .EvaluateClamp(m_ActiveStates[k]->GetWrappedTime()) *
                                        weights[k];
            StoreVector(record, value);
        }
        else if (kind == kBindTransformRotation)
        {
            RotationSum sum;
            for (int k = 0; k < count; ++k)
                if (((mask >> k) & 1u) != 0 && weights[k] != 0.0f)
                    sum.Add(RotationCurveOf(m_ActiveStates[k]->GetCurves()[r])
                                .EvaluateClamp(m_ActiveStates[k]->GetWrappedTime()),
                            weights[k]);
            sum.Store(*static_cast<Quaternionf*>(record.target));
        }
        else
        {
            float value = 0.0f;
            for (int k = 0; k < count; ++k)
                if (((mask >> k) & 1u) != 0)
                    value += weights[k] * FloatCurveOf(m_ActiveStates[k]->GetCurves()[r])
                                              .EvaluateClamp(m_ActiveStates[k]->GetWrappedTime());
            record.SetFloatValue(value);
            notifier.Wrote(record);
        }
    }
}

void Animation::BlendGeneric()
{
    const int count = int(m_States.size());
    // One block holds three arrays of count entries in a row: weights, group sums, group indices.
    // The offsets below must match this order and size.
    SampleScratch scratch(size_t(count) * (2 * sizeof(float) + sizeof(int)));
    float* weights = scratch.At<float>(0);
    float* groupSums = scratch.At<float>(size_t(count) * sizeof(float));
    int* groupOf = scratch.At<int>(size_t(count) * 2 * sizeof(float));
    AnimationState* const* states = m_States.data();
    FieldWriteNotifier notifier;
    for (size_t r = 0; r < m_BoundCurves.size(); ++r)
    {
        const BoundCurve& record = m_BoundCurves[r];
        const uint32_t kind = record.GetKind();
        if (kind == kUnbound)
            continue;
        // There is no cached mask on this path, so the states are tested afresh for each record. A
        // state may have no curve table at all, hence the null test before indexing.
        auto hasCurve = [states, r](int k)
        {
            const void** curves = states[k]->GetCurves();
            return IsPlayingBlend(*states[k]) && curves != nullptr && curves[r] != nullptr;
        };
        CalculateWeights(states, count, hasCurve, weights, groupSums, groupOf);
        bool contributed = false;
        if (kind == kBindTransformPosition || kind == kBindTransformScale)
        {
            Vector3f value(0.0f, 0.0f, 0.0f);
            for (int k = 0; k < count; ++k)
            {
                // States without a group may have no curve to evaluate. The weight test also
                // spares the sampling of states that a full upper layer has left with nothing.
                if (groupOf[k] < 0 || weights[k] <= kWeightEpsilon)
                    continue;
                value = value + VectorCurveOf(states[k]->GetCurves()[r]).EvaluateClamp(states[k]->GetWrappedTime()) *
                                    weights[k];
                contributed = true;
            }
            // Without a contributor the property keeps its present value; writing the sum would
            // collapse it to zero.
            if (contributed)
                StoreVector(record, value);
        }
        else if (kind == kBindTransformRotation)
        {
            RotationSum sum;
            for (int k = 0; k < count; ++k)
                if (groupOf[k] >= 0 && weights[k] > kWeightEpsilon)
                    sum.Add(RotationCurveOf(states[k]->GetCurves()[r]).EvaluateClamp(states[k]->GetWrappedTime()),
                            weights[k]);
            if (sum.any)
                sum.Store(*static_cast<Quaternionf*>(record.target));
        }
        else
        {
            float value = 0.0f;
            for (int k = 0; k < count; ++k)
            {
                if (groupOf[k] < 0 || weights[k] <= kWeightEpsilon)
                    continue;
                value +=
                    weights[k] * FloatCurveOf(states[k]->GetCurves()[r]).EvaluateClamp(states[k]->GetWrappedTime());
                contributed = true;
            }
            if (contributed)
            {
                record.SetFloatValue(value);
                notifier.Wrote(record);
            }
        }
    }
}

// Adds to what the targets hold at the moment, so it has to run after the normal blend of the same
// sample, which overwrites them.
void Animation::BlendAdditive()
{
    const size_t stateCount = m_States.size();
    // The additive states are collected once, with missing curve tables filtered out, so the loops
    // below can index the tables directly.
    SampleScratch scratch(stateCount * sizeof(AnimationState*));
    AnimationState** additive = scratch.At<AnimationState*>(0);
    size_t count = 0;
    for (AnimationState* state : m_States)
        if (state->GetBlendMode() == AnimationState::kAdditive && state->GetClip() != nullptr && state->GetEnabled() &&
            state->GetWeight() > kWeightEpsilon && state->GetCurves() != nullptr)
            additive[count++] = state;
    if (count == 0)
        return;
    for (size_t r = 0; r < m_BoundCurves.size(); ++r)
    {
        const BoundCurve& record = m_BoundCurves[r];
        const uint32_t kind = record.GetKind();
        // The range test relies on rotation lying between position and scale in the enumeration.
        // Float properties get no additive part.
        if (kind < kBindTransformPosition || kind > kBindTransformScale)
            continue;
        bool contributed = false;
        if (kind == kBindTransformRotation)
        {
            Quaternionf rotation = *static_cast<Quaternionf*>(record.target);
            for (size_t k = 0; k < count; ++k)
            {
                const void* curve = additive[k]->GetCurves()[r];
                if (curve == nullptr)
                    continue;
                QuaternionCurve& rotations = RotationCurveOf(curve);
                // A weight above 1 adds no more than the full difference.
                const float w = std::clamp(additive[k]->GetWeight(), 0.0f, 1.0f);
                // The difference is taken against the first key, which serves as the reference
                // pose, so a curve in the table needs at least one key.
                Quaternionf d =
                    Conjugate(rotations.GetKey(0).value) * rotations.EvaluateClamp(additive[k]->GetWrappedTime());
                // Takes the shorter way round, and keeps the blend with the identity below from
                // passing through zero.
                if (d.w < 0.0f)
                    d = -d;
                // Blends from the identity towards d by w. At w = 0 this is the identity. A half
                // turn d = (1,0,0,0) at w = 0.5 gives (0.5,0,0,0.5), which normalises to a quarter
                // turn.
                Quaternionf partial(w * d.x, w * d.y, w * d.z, 1.0f + w * (d.w - 1.0f));
                partial = partial / Magnitude(partial);
                // Multiplying on the right applies each difference in the space already rotated,
                // so the order of the states matters.
                rotation = rotation * partial;
                contributed = true;
            }
            if (contributed)
            {
                // Normalising once at the end removes the drift of the products. A rotation that
                // has collapsed becomes the identity instead of being divided by almost zero.
                const float length = Magnitude(rotation);
                *static_cast<Quaternionf*>(record.target) =
                    length < 1e-5f ? Quaternionf(0.0f, 0.0f, 0.0f, 1.0f) : rotation / length;
            }
        }
        else
        {
            Vector3f value = *static_cast<Vector3f*>(record.target);
            for (size_t k = 0; k < count; ++k)
            {
                const void* curve = additive[k]->GetCurves()[r];
                if (curve == nullptr)
                    continue;
                Vector3Curve& vectors = VectorCurveOf(curve);
                const float w = std::clamp(additive[k]->GetWeight(), 0.0f, 1.0f);
                // If the first key is 1, the current value 1.5 and the weight 0.5, then 0.25 is
                // added. Scale is treated the same way: differences are added, not multiplied.
                value = value + (vectors.EvaluateClamp(additive[k]->GetWrappedTime()) - vectors.GetKey(0).value) * w;
                contributed = true;
            }
            if (contributed)
                StoreVector(record, value);
        }
    }
}

// The blends write positions, rotations and scales through raw pointers, so the transforms learn
// of it here, once the writes are done.
void Animation::SendTransformChanges()
{
    const int mask = m_TransformChangeMask | (m_AnimatePhysics ? kTransformChangedByAnimationForPhysics : 0);
    for (size_t i = 0; i < m_AffectedTransforms.size(); ++i)
        m_AffectedTransforms[i]->SendTransformChanged(mask);
}
