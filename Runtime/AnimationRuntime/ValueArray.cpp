/*
 * Builds, masks, copies and blends animation values held in six sections: bools, ints, floats,
 * positions, quaternions and scales. The build functions count the types listed in a
 * ValueArrayConstant to size the sections, so a value array and a mask built from one constant
 * line up slot for slot. WeightedValueBlend mixes several inputs in one call, while
 * LayerValueBlend is called once per layer and carries its state between calls in accumulated and
 * pending. The masked copies, the mask pairs and the blends loop over the destination's counts and
 * index the other arguments with them, so those must be at least as long; CopyValues and the
 * parameter mapping compare both sides instead.
 */
#include "Runtime/AnimationRuntime/ValueArray.h"

#include "Runtime/AnimationRuntime/AvatarConstant.h"
#include "Runtime/AnimationRuntime/Float4Math.h"

namespace Kinemot
{
namespace
{
// Number of slots each section needs for one constant. Value arrays and masks are both sized from
// it, which keeps their slots aligned.
struct SectionCounts
{
    uint32_t bools = 0, ints = 0, floats = 0, positions = 0, quaternions = 0, scales = 0;
};

SectionCounts CountSections(const ValueArrayConstant& constant)
{
    // By table rather than by branch: the types of a binding set alternate
    // (a position, a rotation, a scale, ...), which no branch predicts.
    constexpr uint32_t kTypeSlots = 16;
    uint32_t byType[kTypeSlots] = {};
    const ValueConstant* values = constant.m_ValueArray.Get();
    // A type of 16 or more is tallied in slot 0, which keeps the table index in range whatever the
    // data holds.
    for (uint32_t i = 0; i < constant.m_Count; ++i)
        ++byType[values[i].m_Type < kTypeSlots ? values[i].m_Type : 0];
    SectionCounts counts;
    counts.floats = byType[kFloatType];
    counts.ints = byType[kIntType];
    // Triggers are stored as bools, so both types share one section: three bools and two triggers
    // need five slots.
    counts.bools = byType[kBoolType] + byType[kTriggerType];
    counts.positions = byType[kPositionType];
    counts.quaternions = byType[kQuaternionType];
    counts.scales = byType[kScaleType];
    return counts;
}

// Allocates one section and fills it with the initial value. If the allocation fails, the section
// is null and its count is 0, so loops bounded by that count skip it and no error is reported.
template <class T>
void BuildSection(uint32_t& count, OffsetPtr<T>& section, uint32_t wanted, const T& initial,
                  memory::Allocator& allocator)
{
    T* values = allocator.ConstructArray<T>(wanted);
    for (uint32_t i = 0; values != nullptr && i < wanted; ++i)
        values[i] = initial;
    count = values != nullptr ? wanted : 0;
    section.Set(values);
}

// Frees a section's storage but leaves the pointer as it was, so the owner has to be freed or
// given a new section straight afterwards. A null section, as left by a failed allocation, is
// skipped.
template <class T>
void ReleaseSection(OffsetPtr<T>& section, memory::Allocator& allocator)
{
    if (!section.IsNull())
        allocator.Deallocate(section.Get());
}

// Calls op(section of a, section of b, count) for each of the six sections.
template <class A, class B, class Op>
void ForEachSection(A& a, B& b, uint32_t countOf, Op op)
{
    (void)countOf;
    op(a.m_BoolValues, b.m_BoolValues, a.m_BoolCount, b.m_BoolCount);
    op(a.m_IntValues, b.m_IntValues, a.m_IntCount, b.m_IntCount);
    op(a.m_FloatValues, b.m_FloatValues, a.m_FloatCount, b.m_FloatCount);
    op(a.m_PositionValues, b.m_PositionValues, a.m_PositionCount, b.m_PositionCount);
    op(a.m_QuaternionValues, b.m_QuaternionValues, a.m_QuaternionCount, b.m_QuaternionCount);
    op(a.m_ScaleValues, b.m_ScaleValues, a.m_ScaleCount, b.m_ScaleCount);
}

// Calls op(flags, count) for each of the mask's six sections. The flags are bytes in every
// section, so one op with a fixed parameter type serves them all.
template <class Op>
void ForEachMaskSection(ValueArrayMask& mask, Op op)
{
    op(mask.m_BoolValues, mask.m_BoolCount);
    op(mask.m_IntValues, mask.m_IntCount);
    op(mask.m_FloatValues, mask.m_FloatCount);
    op(mask.m_PositionValues, mask.m_PositionCount);
    op(mask.m_QuaternionValues, mask.m_QuaternionCount);
    op(mask.m_ScaleValues, mask.m_ScaleCount);
}

// Replaces each destination flag with op(destination flag, source flag). The loop runs to the
// destination's count and ignores the source's, so the source must have at least as many flags in
// each section.
template <class Op>
void ForEachMaskPair(ValueArrayMask& destination, const ValueArrayMask& source, Op op)
{
    ForEachSection(destination, source, 0,
                   [&](auto& d, const auto& s, uint32_t count, uint32_t)
                   {
                       for (uint32_t i = 0; i < count; ++i)
                           d[i] = op(d[i], s[i]);
                   });
}

// Copies the slots whose flag state equals kWhereSet; any non-zero flag counts as set. With flags
// 1, 0, 1, the true form copies slots 0 and 2 and the false form copies slot 1. Bools are covered
// here too, unlike in the two blends.
template <bool kWhereSet>
void CopyByMask(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask)
{
    auto copy = [](auto& d, const auto& s, const OffsetPtr<uint8_t>& flags, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
            if ((flags[i] != 0) == kWhereSet)
                d[i] = s[i];
    };
    copy(destination.m_BoolValues, source.m_BoolValues, mask.m_BoolValues, destination.m_BoolCount);
    copy(destination.m_IntValues, source.m_IntValues, mask.m_IntValues, destination.m_IntCount);
    copy(destination.m_FloatValues, source.m_FloatValues, mask.m_FloatValues, destination.m_FloatCount);
    copy(destination.m_PositionValues, source.m_PositionValues, mask.m_PositionValues, destination.m_PositionCount);
    copy(destination.m_QuaternionValues, source.m_QuaternionValues, mask.m_QuaternionValues,
         destination.m_QuaternionCount);
    copy(destination.m_ScaleValues, source.m_ScaleValues, mask.m_ScaleValues, destination.m_ScaleCount);
}

// Moves one slot between two arrays in the section of the entry's type.
void CopySlot(uint32_t type, const ValueArray& from, uint32_t fromIndex, ValueArray& to, uint32_t toIndex)
{
    // The indexes are slots within the type's section, not entry numbers. Both are checked against
    // their own array, so a slot that either side lacks is skipped, as is a type with no section.
    switch (type)
    {
        case kFloatType:
            if (fromIndex < from.m_FloatCount && toIndex < to.m_FloatCount)
                to.m_FloatValues[toIndex] = from.m_FloatValues[fromIndex];
            break;
        case kIntType:
            if (fromIndex < from.m_IntCount && toIndex < to.m_IntCount)
                to.m_IntValues[toIndex] = from.m_IntValues[fromIndex];
            break;
        case kBoolType:
        case kTriggerType:
            if (fromIndex < from.m_BoolCount && toIndex < to.m_BoolCount)
                to.m_BoolValues[toIndex] = from.m_BoolValues[fromIndex];
            break;
        case kPositionType:
            if (fromIndex < from.m_PositionCount && toIndex < to.m_PositionCount)
                to.m_PositionValues[toIndex] = from.m_PositionValues[fromIndex];
            break;
        case kQuaternionType:
            if (fromIndex < from.m_QuaternionCount && toIndex < to.m_QuaternionCount)
                to.m_QuaternionValues[toIndex] = from.m_QuaternionValues[fromIndex];
            break;
        case kScaleType:
            if (fromIndex < from.m_ScaleCount && toIndex < to.m_ScaleCount)
                to.m_ScaleValues[toIndex] = from.m_ScaleValues[fromIndex];
            break;
        default:
            break;
    }
}

// Both directions of the parameter feedback walk the parameter entries.
void MapParameters(const ValueArrayConstant& dynamicConstant, const ValueArrayConstant& parameterConstant,
                   const int32_t* valueMap, bool toParameters, const ValueArray& dynamicValues,
                   const ValueArray& parameterValues, ValueArray& destination)
{
    // valueMap needs one element per parameter entry. Element i holds the dynamic entry that
    // parameter i is tied to, or a negative number when there is none.
    for (uint32_t i = 0; i < parameterConstant.m_Count; ++i)
    {
        int32_t j = valueMap[i];
        if (j == -1 || j < 0 || (uint32_t)j >= dynamicConstant.m_Count)
            continue;
        // The map pairs entries, while the data sits at each entry's m_Index within its section.
        // If parameter entry 2 maps to dynamic entry 5, and their m_Index values are 0 and 3, slot
        // 0 is paired with slot 3.
        const ValueConstant& parameter = parameterConstant.m_ValueArray[i];
        const ValueConstant& dynamic = dynamicConstant.m_ValueArray[j];
        // Types must match exactly. A bool paired with a trigger is skipped even though both live
        // in the bool section.
        if (parameter.m_Type != dynamic.m_Type)
            continue;
        if (toParameters)
            CopySlot(parameter.m_Type, dynamicValues, dynamic.m_Index, destination, parameter.m_Index);
        else
            CopySlot(parameter.m_Type, parameterValues, parameter.m_Index, destination, dynamic.m_Index);
    }
}

// Additive mode puts the scaled layer on top of the base; otherwise the base moves towards the
// layer by x. From x = 1 upwards the layer is returned as it is, which avoids rounding and never
// overshoots.
float4 BlendLinear(const float4& base, const float4& layer, float x, bool additive)
{
    if (additive)
        return math::Add(math::Scale(layer, x), base);
    if (x < 1)
        return math::Add(base, math::Scale(math::Sub(layer, base), x));
    return layer;
}

float BlendLinear(float base, float layer, float x, bool additive)
{
    if (additive)
        return x * layer + base;
    if (x < 1)
        return base + x * (layer - base);
    return layer;
}
}  // namespace

// Returns null only when the ValueArray itself can't be allocated; a section that fails is left
// empty instead. The result is released with ReleaseValueArray and the same allocator.
ValueArray* BuildValueArray(const ValueArrayConstant& constant, memory::Allocator& allocator)
{
    ValueArray* values = allocator.Construct<ValueArray>();
    if (values == nullptr)
        return nullptr;
    SectionCounts counts = CountSections(constant);
    // The casts matter: BuildSection deduces its element type from both the section and the
    // initial value, and the two must agree.
    BuildSection(values->m_BoolCount, values->m_BoolValues, counts.bools, (uint8_t)0, allocator);
    BuildSection(values->m_IntCount, values->m_IntValues, counts.ints, (int32_t)0, allocator);
    BuildSection(values->m_FloatCount, values->m_FloatValues, counts.floats, 0.0f, allocator);
    BuildSection(values->m_PositionCount, values->m_PositionValues, counts.positions, float4{0, 0, 0, 0}, allocator);
    // Rotations start at the identity quaternion and scales at one, so a new array holds a neutral
    // pose rather than zeros that are not valid rotations.
    BuildSection(values->m_QuaternionCount, values->m_QuaternionValues, counts.quaternions, float4{0, 0, 0, 1},
                 allocator);
    BuildSection(values->m_ScaleCount, values->m_ScaleValues, counts.scales, float4{1, 1, 1, 1}, allocator);
    return values;
}

void ReleaseValueArray(ValueArray* values, memory::Allocator& allocator)
{
    if (values == nullptr)
        return;
    // The sections go first because their pointers are stored inside the ValueArray, which is
    // freed last.
    ReleaseSection(values->m_BoolValues, allocator);
    ReleaseSection(values->m_IntValues, allocator);
    ReleaseSection(values->m_FloatValues, allocator);
    ReleaseSection(values->m_PositionValues, allocator);
    ReleaseSection(values->m_QuaternionValues, allocator);
    ReleaseSection(values->m_ScaleValues, allocator);
    allocator.Deallocate(values);
}

// Makes one flag byte per value slot, all clear, so nothing is selected until the caller sets
// flags. Failure is handled as in BuildValueArray.
ValueArrayMask* BuildValueArrayMask(const ValueArrayConstant& constant, memory::Allocator& allocator)
{
    ValueArrayMask* mask = allocator.Construct<ValueArrayMask>();
    if (mask == nullptr)
        return nullptr;
    SectionCounts counts = CountSections(constant);
    // Typed as uint8_t so that it matches the section's element type in BuildSection's deduction;
    // a plain 0 would be an int and would not compile.
    const uint8_t zero = 0;
    BuildSection(mask->m_BoolCount, mask->m_BoolValues, counts.bools, zero, allocator);
    BuildSection(mask->m_IntCount, mask->m_IntValues, counts.ints, zero, allocator);
    BuildSection(mask->m_FloatCount, mask->m_FloatValues, counts.floats, zero, allocator);
    BuildSection(mask->m_PositionCount, mask->m_PositionValues, counts.positions, zero, allocator);
    BuildSection(mask->m_QuaternionCount, mask->m_QuaternionValues, counts.quaternions, zero, allocator);
    BuildSection(mask->m_ScaleCount, mask->m_ScaleValues, counts.scales, zero, allocator);
    return mask;
}

void ReleaseValueArrayMask(ValueArrayMask* mask, memory::Allocator& allocator)
{
    if (mask == nullptr)
        return;
    ForEachMaskSection(*mask, [&](OffsetPtr<uint8_t>& section, uint32_t) { ReleaseSection(section, allocator); });
    allocator.Deallocate(mask);
}

// Copies the first count entries into a new constant, which the caller releases with
// ReleaseValueArrayConstant. Entries are copied whole, m_Index included, so they name the same
// slots as in the full constant.
ValueArrayConstant* CopyValueArrayConstantPrefix(const ValueArrayConstant& constant, uint32_t count,
                                                 memory::Allocator& allocator)
{
    ValueArrayConstant* copy = allocator.Construct<ValueArrayConstant>();
    if (copy == nullptr)
        return nullptr;
    // Asking for more than there is yields a full copy: count 10 on a constant with 4 entries
    // gives 4.
    if (count > constant.m_Count)
        count = constant.m_Count;
    ValueConstant* values = allocator.ConstructArray<ValueConstant>(count);
    for (uint32_t i = 0; values != nullptr && i < count; ++i)
        values[i] = constant.m_ValueArray[i];
    copy->m_Count = values != nullptr ? count : 0;
    copy->m_ValueArray.Set(values);
    return copy;
}

void ReleaseValueArrayConstant(ValueArrayConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    ReleaseSection(constant->m_ValueArray, allocator);
    allocator.Deallocate(constant);
}

// Returns the position of the entry in the constant, not its slot in a section; the slot is that
// entry's m_Index. The search is linear, the first match wins when an id is repeated, and -1 means
// no match or no constant.
int32_t FindValueIndex(const ValueArrayConstant* constant, uint32_t id)
{
    if (constant == nullptr)
        return -1;
    for (uint32_t i = 0; i < constant->m_Count; ++i)
        if (constant->m_ValueArray[i].m_ID == id)
            return (int32_t)i;
    return -1;
}

void CopyValues(const ValueArray& source, ValueArray& destination)
{
    ForEachSection(destination, source, 0,
                   [](auto& d, const auto& s, uint32_t dCount, uint32_t sCount)
                   {
                       // The two arrays may differ in size. With 5 destination slots and 3 source
                       // slots, the first 3 are copied and the last 2 keep their values.
                       uint32_t count = dCount < sCount ? dCount : sCount;
                       for (uint32_t i = 0; i < count; ++i)
                           d[i] = s[i];
                   });
}

void MaskSetAll(ValueArrayMask& mask, bool flag)
{
    ForEachMaskSection(mask,
                       [&](OffsetPtr<uint8_t>& section, uint32_t count)
                       {
                           for (uint32_t i = 0; i < count; ++i)
                               section[i] = flag ? 1 : 0;
                       });
}

// Copies flag bytes unchanged, whereas union, intersect and invert always store 0 or 1.
void MaskCopy(ValueArrayMask& destination, const ValueArrayMask& source)
{
    ForEachMaskPair(destination, source, [](uint8_t, uint8_t s) { return s; });
}

void MaskUnion(ValueArrayMask& destination, const ValueArrayMask& source)
{
    ForEachMaskPair(destination, source, [](uint8_t d, uint8_t s) { return (uint8_t)((d | s) != 0 ? 1 : 0); });
}

void MaskIntersect(ValueArrayMask& destination, const ValueArrayMask& source)
{
    ForEachMaskPair(destination, source, [](uint8_t d, uint8_t s) { return (uint8_t)(d != 0 && s != 0 ? 1 : 0); });
}

void MaskInvert(ValueArrayMask& mask)
{
    ForEachMaskSection(mask,
                       [](OffsetPtr<uint8_t>& section, uint32_t count)
                       {
                           // Tests for zero instead of flipping bits, so a flag of 2 turns into 0
                           // and not into another non-zero byte that would still count as set.
                           for (uint32_t i = 0; i < count; ++i)
                               section[i] = section[i] != 0 ? 0 : 1;
                       });
}

// Together with CopyWhereUnmasked this splits the slots in two: given the same mask, each slot is
// copied by exactly one of them.
void CopyWhereMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask)
{
    CopyByMask<true>(source, destination, mask);
}

void CopyWhereUnmasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask)
{
    CopyByMask<false>(source, destination, mask);
}

// Writes the weighted sum of the inputs into the masked slots and leaves the others alone. Bools
// are not blended and keep their destination values. At least one input is needed once a float or
// int slot is masked, because inputs[0] is then read whatever count says.
void WeightedValueBlend(const ValueArray* defaults, ValueArray& destination, const ValueArray* const* inputs,
                        const float* weights, uint32_t count, const ValueArrayMask& mask)
{
    float total = 0;
    for (uint32_t j = 0; j < count; ++j)
        total += weights[j];
    // Defaults fill whatever weight the inputs leave unused. With weights 0.5 and 0.25, rest is
    // 0.25; inputs 4 and 8 with default 2 then give 2 + 2 + 0.5 = 4.5. When the total is 1 or more
    // the defaults are left out, and the sum is not scaled back down.
    const bool addDefaults = defaults != nullptr && total < 1;
    const float rest = 1 - total;

    auto blendLinear = [&](auto& out, auto member, const OffsetPtr<uint8_t>& flags, uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i)
        {
            if (flags[i] == 0)
                continue;
            // Multiplying by zero gives a start value of the section's own element type, so the
            // lambda need not name it.
            auto sum = (inputs[0]->*member)[i] * 0.0f;
            for (uint32_t j = 0; j < count; ++j)
                sum = sum + (inputs[j]->*member)[i] * weights[j];
            if (addDefaults)
                sum = sum + (defaults->*member)[i] * rest;
            out[i] = sum;
        }
    };
    blendLinear(destination.m_FloatValues, &ValueArray::m_FloatValues, mask.m_FloatValues, destination.m_FloatCount);
    for (uint32_t i = 0; i < destination.m_PositionCount; ++i)
    {
        if (mask.m_PositionValues[i] == 0)
            continue;
        float4 sum{0, 0, 0, 0};
        for (uint32_t j = 0; j < count; ++j)
            sum = math::Add(sum, math::Scale(inputs[j]->m_PositionValues[i], weights[j]));
        if (addDefaults)
            sum = math::Add(sum, math::Scale(defaults->m_PositionValues[i], rest));
        destination.m_PositionValues[i] = sum;
    }
    for (uint32_t i = 0; i < destination.m_ScaleCount; ++i)
    {
        if (mask.m_ScaleValues[i] == 0)
            continue;
        float4 sum{0, 0, 0, 0};
        for (uint32_t j = 0; j < count; ++j)
            sum = math::Add(sum, math::Scale(inputs[j]->m_ScaleValues[i], weights[j]));
        if (addDefaults)
            sum = math::Add(sum, math::Scale(defaults->m_ScaleValues[i], rest));
        destination.m_ScaleValues[i] = sum;
    }
    for (uint32_t i = 0; i < destination.m_QuaternionCount; ++i)
    {
        if (mask.m_QuaternionValues[i] == 0)
            continue;
        float4 sum{0, 0, 0, 0};
        auto accumulate = [&](const float4& q, float w)
        {
            float4 term = math::Scale(q, w);
            // q and -q are the same rotation, but adding opposite signs would cancel them out.
            // Each term is therefore turned to the side of the running sum. The first term meets a
            // zero sum, so its dot product is 0 and it keeps its sign.
            if (math::Dot(q, sum) < 0)
                term = math::Scale(term, -1);
            sum = math::Add(sum, term);
        };
        for (uint32_t j = 0; j < count; ++j)
            accumulate(inputs[j]->m_QuaternionValues[i], weights[j]);
        // The defaults come last and go through the same sign test, so they line up with the
        // inputs rather than the other way round.
        if (addDefaults)
            accumulate(defaults->m_QuaternionValues[i], rest);
        // A weighted sum of unit quaternions is generally not of unit length, so it has to be
        // normalized before it is used as a rotation.
        destination.m_QuaternionValues[i] = math::NormalizeQuat(sum);
    }
    for (uint32_t i = 0; i < destination.m_IntCount; ++i)
    {
        if (mask.m_IntValues[i] == 0)
            continue;
        // Integers can't be mixed, so the input with the largest weight supplies the value. The
        // comparison is strict, so on a tie the earlier input wins: weights 0.4, 0.4, 0.2 pick
        // input 0. Defaults take no part, even when the total is below 1.
        uint32_t best = 0;
        for (uint32_t j = 1; j < count; ++j)
            if (weights[j] > weights[best])
                best = j;
        destination.m_IntValues[i] = inputs[best]->m_IntValues[i];
    }
}

// Blends one layer over the result so far, in the slots that layerMask selects. A set pending flag
// means no layer has written the slot yet, so its base is the default and whatever accumulated
// holds is ignored. Call it in layer order with the same accumulated and pending. Slots still
// pending at the end were never written. Bools are left untouched.
void LayerValueBlend(const ValueArray& defaults, const ValueArray& layer, const ValueArrayMask& layerMask,
                     bool additive, ValueArray& accumulated, ValueArrayMask& pending, float x)
{
    for (uint32_t i = 0; i < accumulated.m_FloatCount; ++i)
    {
        if (layerMask.m_FloatValues[i] == 0)
            continue;
        // With default 1, a first layer of 5 at x = 0.5 gives 3 and clears pending. A second layer
        // of 7 at 0.5 then starts from 3 and gives 5.
        float base = pending.m_FloatValues[i] != 0 ? defaults.m_FloatValues[i] : accumulated.m_FloatValues[i];
        accumulated.m_FloatValues[i] = BlendLinear(base, layer.m_FloatValues[i], x, additive);
        pending.m_FloatValues[i] = 0;
    }
    // Positions and scales follow the float rule. Additive scales are also added to the base, not
    // multiplied with it.
    auto blendVectors = [&](OffsetPtr<float4>& out, const OffsetPtr<float4>& def, const OffsetPtr<float4>& in,
                            const OffsetPtr<uint8_t>& flags, OffsetPtr<uint8_t>& pend, uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i)
        {
            if (flags[i] == 0)
                continue;
            float4 base = pend[i] != 0 ? def[i] : out[i];
            out[i] = BlendLinear(base, in[i], x, additive);
            pend[i] = 0;
        }
    };
    blendVectors(accumulated.m_PositionValues, defaults.m_PositionValues, layer.m_PositionValues,
                 layerMask.m_PositionValues, pending.m_PositionValues, accumulated.m_PositionCount);
    blendVectors(accumulated.m_ScaleValues, defaults.m_ScaleValues, layer.m_ScaleValues, layerMask.m_ScaleValues,
                 pending.m_ScaleValues, accumulated.m_ScaleCount);
    for (uint32_t i = 0; i < accumulated.m_QuaternionCount; ++i)
    {
        if (layerMask.m_QuaternionValues[i] == 0)
            continue;
        float4 base =
            pending.m_QuaternionValues[i] != 0 ? defaults.m_QuaternionValues[i] : accumulated.m_QuaternionValues[i];
        float4 q = layer.m_QuaternionValues[i];
        float4 result;
        if (additive)
        {
            // Weakens the rotation by shrinking x, y and z while keeping w, then normalizing. For
            // (0.6, 0, 0, 0.8) at x = 0.5 this gives (0.3, 0, 0, 0.8), about (0.351, 0, 0, 0.936)
            // after normalizing.
            float4 scaled = math::NormalizeQuat(float4{q.x * x, q.y * x, q.z * x, q.w});
            // Quaternion products depend on order; swapping the operands would apply the layer's
            // rotation on the other side of the base.
            result = math::QuatMul(base, scaled);
        }
        else if (x < 1)
        {
            // Flipping the sign makes the blend take the shorter way round. It must come before
            // the subtraction below, which works on the raw components.
            if (math::Dot(q, base) < 0)
                q = math::Scale(q, -1);
            result = math::NormalizeQuat(math::Add(base, math::Scale(math::Sub(q, base), x)));
        }
        else
            result = q;
        // With x at 1 or above in normal mode, the layer's quaternion arrives here as given,
        // neither flipped nor normalized.
        accumulated.m_QuaternionValues[i] = result;
        pending.m_QuaternionValues[i] = 0;
    }
    for (uint32_t i = 0; i < accumulated.m_IntCount; ++i)
    {
        if (layerMask.m_IntValues[i] == 0)
            continue;
        int32_t base = pending.m_IntValues[i] != 0 ? defaults.m_IntValues[i] : accumulated.m_IntValues[i];
        // Integers switch instead of blending, in additive mode too: the layer wins only above
        // 0.5, and exactly 0.5 keeps the base. The slot is written and its pending flag cleared
        // either way, so a weak first layer still stores the default.
        accumulated.m_IntValues[i] = x > 0.5f ? layer.m_IntValues[i] : base;
        pending.m_IntValues[i] = 0;
    }
}

void ParametersFromValues(const ValueArrayConstant& dynamicConstant, const ValueArray& dynamicValues,
                          const ValueArrayConstant& parameterConstant, ValueArray& parameterValues,
                          const int32_t* valueMap)
{
    // parameterValues is passed twice because MapParameters takes both sources; in this direction
    // it reads only dynamicValues and writes the last argument.
    MapParameters(dynamicConstant, parameterConstant, valueMap, true, dynamicValues, parameterValues, parameterValues);
}

void ValuesFromParameters(const ValueArrayConstant& parameterConstant, const ValueArray& parameterValues,
                          const ValueArrayConstant& dynamicConstant, ValueArray& dynamicValues, const int32_t* valueMap)
{
    // The reverse direction uses the same map, still indexed by parameter entry, so one valueMap
    // serves both functions.
    MapParameters(dynamicConstant, parameterConstant, valueMap, false, dynamicValues, parameterValues, dynamicValues);
}

// Writes the pose's translations, rotations and scales into the slots named by indexes, which
// needs one element per skeleton node. An index of -1 means the node has no such value. Any other
// index is used directly as a slot, so it must be below the count of its section in values.
void ValuesFromSkeletonPose(const Skeleton& skeleton, const SkeletonPose& pose, const SkeletonValueIndexes* indexes,
                            ValueArray& values)
{
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
    {
        const xform& x = pose.m_X[i];
        if (indexes[i].position != -1)
            values.m_PositionValues[indexes[i].position] = x.t;
        if (indexes[i].rotation != -1)
            values.m_QuaternionValues[indexes[i].rotation] = x.q;
        if (indexes[i].scale != -1)
            values.m_ScaleValues[indexes[i].scale] = x.s;
    }
}
}  // namespace Kinemot
