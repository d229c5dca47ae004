/*
 * Turns a controller and a list of clip entries into an animation set, then builds the evaluation
 * constant around that set. BuildClipSet checks the entries, settles the dynamic values and their
 * slots per type, and records for the playable clips which curve feeds which slot.
 * BuildEvaluationConstant needs the finished set, because it takes the dynamic values and the
 * value map from it. Later allocation failures are noted in a flag and the half-built result is
 * released at the end. Clips, controller and avatar are pointed to, not copied, so they must
 * outlive the results that use them.
 */
#include "Runtime/AnimationRuntime/ClipSetBuilder.h"

#include <string>

#include "Runtime/AnimationRuntime/ClipConstant.h"
#include "Runtime/AnimationRuntime/ClipMotion.h"
#include "Runtime/AnimationRuntime/ClipSampling.h"
#include "Runtime/AnimationRuntime/NamedIds.h"
#include "Runtime/Logging/LogAssert.h"

namespace Kinemot
{
namespace
{
// The name constant is passed to GetNamedId, and the id that comes back is looked up among the
// float values.
enum
{
    kGravityWeightName = 43,
    // Clip curve indexes are stored in 16 bits, the top value marking none.
    kMaximumBoundCurve = 65534,
};

// CheckEntry adds these widths up and BuildClipSet steps through a clip's curves by them, so a
// change here moves the first curve of the bindings that follow.
uint32_t CurvesOf(uint32_t type)
{
    switch (type)
    {
        case kPositionType:
        case kScaleType:
            return 3;
        case kQuaternionType:
            return 4;
        default:
            return 1;
    }
}

// Id and type must both match, because one node id can stand for a position, a rotation and a
// scale at once. The first match wins, and -1 means there is none.
int32_t FindValue(const std::vector<ValueConstant>& values, uint32_t id, uint32_t type)
{
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i].m_ID == id && values[i].m_Type == type)
            return (int32_t)i;
    return -1;
}

// An empty section is a null pointer and no failure. When the allocation itself fails the flag is
// raised and null comes back too, so callers test the pointer before they write through it.
uint16_t* BuildCurveSection(uint32_t count, memory::Allocator& allocator, bool& failed)
{
    if (count == 0)
        return nullptr;
    uint16_t* curves = static_cast<uint16_t*>(allocator.Allocate(sizeof(uint16_t) * count, alignof(uint16_t)));
    if (curves == nullptr)
        failed = true;
    for (uint32_t i = 0; curves != nullptr && i < count; ++i)
        curves[i] = kNoClipCurve;
    return curves;
}

// Starts from a cleared mask, so a value without a flag stays off. Bool and trigger values fall to
// the default case and their flags have no effect here.
void SetLayerMask(ValueArrayMask& mask, const std::vector<ValueConstant>& values, const std::vector<uint8_t>& flags)
{
    MaskSetAll(mask, false);
    for (size_t i = 0; i < values.size() && i < flags.size(); ++i)
    {
        const ValueConstant& value = values[i];
        uint8_t* section = nullptr;
        uint32_t count = 0;
        switch (value.m_Type)
        {
            case kFloatType:
                section = mask.m_FloatValues.Get();
                count = mask.m_FloatCount;
                break;
            case kIntType:
                section = mask.m_IntValues.Get();
                count = mask.m_IntCount;
                break;
            case kPositionType:
                section = mask.m_PositionValues.Get();
                count = mask.m_PositionCount;
                break;
            case kQuaternionType:
                section = mask.m_QuaternionValues.Get();
                count = mask.m_QuaternionCount;
                break;
            case kScaleType:
                section = mask.m_ScaleValues.Get();
                count = mask.m_ScaleCount;
                break;
            default:
                break;
        }
        // Values are numbered within their type, so the slot is checked against that type's own
        // count and not against the length of the value list.
        if (section != nullptr && value.m_Index < count)
            section[value.m_Index] = flags[i] != 0 ? 1 : 0;
    }
}

// Null when the clip can play with these bindings, else why not.
const char* CheckEntry(const ClipSetEntry& entry)
{
    // The tables are checked before the curve count is read from them. The entry's clip must not
    // be null, which BuildClipSet sees to before it calls.
    if (const char* error = ValidateClipMuscleConstant(*entry.clip))
        return error;
    // Summed in 64 bits so that a long list cannot wrap. A position, a rotation and a float need 3
    // + 4 + 1 = 8 curves.
    uint64_t curves = 0;
    for (const ClipValueBinding& value : entry.values)
        curves += CurvesOf(value.type);
    uint32_t available = entry.clip->m_Clip->GetCurveCount();
    if (curves > available)
        return "its values need more curves than it has";
    // A clip with 65535 curves still passes, since its last index is 65534 and the value above
    // that marks no curve.
    if (available > kMaximumBoundCurve + 1u)
        return "it has more curves than a clip set can bind";
    // The signed comparison lets -1, which stands for all curves, through.
    if (entry.evaluatedCurves > (int64_t)available)
        return "it samples more curves than it has";
    return nullptr;
}
}  // namespace

// A missing avatar, a missing skeleton and a bone index outside the skeleton all give 0, so the
// caller needs no checks of its own.
uint32_t RootMotionBoneID(const AvatarConstant* avatar)
{
    const Skeleton* skeleton = avatar != nullptr ? avatar->m_AvatarSkeleton.Get() : nullptr;
    const int32_t bone = avatar != nullptr ? avatar->m_RootMotionBoneIndex : -1;
    return skeleton != nullptr && bone >= 0 && (uint32_t)bone < skeleton->m_Count ? skeleton->m_ID[(size_t)bone] : 0;
}

bool LayerPassesRootMotion(const SkeletonMask* mask, uint32_t rootMotionBone)
{
    if (mask == nullptr || mask->m_Data.m_Count == 0)
        return true;
    // The first element with the bone's hash decides, and later duplicates are not looked at. A
    // mask that has elements but none for the bone blocks root motion.
    for (uint32_t k = 0; k < mask->m_Data.m_Count; ++k)
        if (mask->m_Data[k].m_PathHash == rootMotionBone)
            return mask->m_Data[k].m_Weight > 0;
    return false;
}

// Works in a fixed order: check the clips, collect the values, number their slots, store them in
// the set, then build the layer masks and the curve sections that are sized by those slots.
AnimationSet* BuildClipSet(const ControllerConstant& controller, const std::vector<ClipSetEntry>& entries,
                           memory::Allocator& allocator, const ClipSetLayout* layout)
{
    AnimationSet* set = BuildAnimationSet(controller, (uint32_t)entries.size(), allocator);
    if (set == nullptr)
        return nullptr;
    // The loop over the clip records below indexes entries and playable by record number, so a set
    // with another record count is treated as a failure.
    bool failed = set->m_ClipCount != entries.size();

    std::vector<bool> playable(entries.size(), false);
    for (size_t i = 0; i < entries.size(); ++i)
    {
        // A missing clip is skipped without a message, while a clip that fails the check is
        // reported. Both leave playable[i] false.
        if (entries[i].clip == nullptr)
            continue;
        if (const char* error = CheckEntry(entries[i]))
            ErrorString(std::string("The clip ") + std::to_string(i) + " cannot be played: " + error);
        else
            playable[i] = true;
    }

    // The dynamic values: the controller's parameters first, so that the
    // value map is the identity over them, then every value a clip drives.
    // A laid-out set's values are read where they are.
    std::vector<ValueConstant> collected;
    if (layout == nullptr)
    {
        if (const ValueArrayConstant* parameters = controller.m_Values.Get())
            for (uint32_t i = 0; i < parameters->m_Count; ++i)
            {
                ValueConstant value = parameters->m_ValueArray[i];
                value.m_Index = 0;
                collected.push_back(value);
            }
        // Two clips that drive the same id and type share one dynamic value, and a clip that
        // drives a parameter reuses the parameter's entry. Bools and triggers are never added from
        // a clip.
        for (size_t i = 0; i < entries.size(); ++i)
            for (const ClipValueBinding& binding : playable[i] ? entries[i].values : std::vector<ClipValueBinding>())
                if (binding.type != kBoolType && binding.type != kTriggerType &&
                    FindValue(collected, binding.id, binding.type) < 0)
                {
                    ValueConstant value;
                    value.m_ID = binding.id;
                    value.m_Type = binding.type;
                    collected.push_back(value);
                }
    }
    const std::vector<ValueConstant>& values = layout != nullptr ? layout->values : collected;
    // Counts slots per type, with triggers counted in the bool section. Without a layout, values
    // are numbered as they come: float, int, float get slots 0, 0 and 1. With a layout the slots
    // are given, so a section's size is its highest slot plus one: slots 0 and 2 make a size of 3.
    uint32_t sectionCounts[16] = {};
    if (layout == nullptr)
        for (ValueConstant& value : collected)
        {
            uint32_t section = value.m_Type == kTriggerType ? (uint32_t)kBoolType : value.m_Type;
            value.m_Index = section < 16 ? sectionCounts[section]++ : 0;
        }
    else
        for (const ValueConstant& value : values)
        {
            uint32_t section = value.m_Type == kTriggerType ? (uint32_t)kBoolType : value.m_Type;
            if (section < 16 && value.m_Index >= sectionCounts[section])
                sectionCounts[section] = value.m_Index + 1;
        }
    ValueArrayConstant* dynamic = allocator.Construct<ValueArrayConstant>();
    ValueConstant* stored = dynamic != nullptr ? allocator.ConstructArray<ValueConstant>(values.size()) : nullptr;
    if (dynamic == nullptr || (stored == nullptr && !values.empty()))
    {
        // The value array is not yet attached to the set, so it is released on its own. The stored
        // array is always null at this point.
        ReleaseValueArrayConstant(dynamic, allocator);
        ReleaseAnimationSet(set, allocator);
        ErrorString("Out of memory while building a clip set");
        return nullptr;
    }
    for (size_t i = 0; i < values.size(); ++i)
        stored[i] = values[i];
    dynamic->m_Count = (uint32_t)values.size();
    dynamic->m_ValueArray.Set(stored);
    // From here the array hangs on the set, and the failure path at the end releases the set
    // alone.
    set->m_DynamicValueConstant = dynamic;
    // Without a layout parameter i is dynamic value i, because the parameters were collected
    // first. With one, parameters past the end of its table feed nothing.
    for (uint32_t i = 0; i < set->m_ValueMapSize; ++i)
        set->m_ValueMap[i] = layout == nullptr                    ? (int32_t)i
                             : i < layout->parameterValues.size() ? layout->parameterValues[i]
                                                                  : -1;

    // Layers that the layout gives no flags for pass all values, as they do without a layout.
    for (uint32_t layer = 0; layer < set->m_LayerCount; ++layer)
    {
        set->m_LayerMasks[layer] = BuildValueArrayMask(*dynamic, allocator);
        if (set->m_LayerMasks[layer] == nullptr)
            failed = true;
        else if (layout == nullptr || layer >= layout->layerMasks.size())
            MaskSetAll(*set->m_LayerMasks[layer], true);
        else
            SetLayerMask(*set->m_LayerMasks[layer], values, layout->layerMasks[layer]);
    }
    int32_t gravity = FindValue(values, GetNamedId(kGravityWeightName), kFloatType);
    // Stores the slot among the floats and not the place in the value list: a value at place 5
    // that is the third float gives 2.
    set->m_GravityWeightIndex = gravity < 0 ? -1 : (int32_t)values[(size_t)gravity].m_Index;
    set->m_ObjectReferenceEntrySize = (int32_t)sizeof(int32_t);

    for (uint32_t i = 0; i < set->m_ClipCount; ++i)
    {
        AnimationSetClip& record = set->m_Clips[i];
        // The index is written before the playable check, so a record that plays nothing still
        // carries its number.
        record.m_ClipIndex = (int32_t)i;
        if (!playable[i])
            continue;
        const ClipSetEntry& entry = entries[i];
        record.m_Clip = entry.clip;
        const Clip& curves = *entry.clip->m_Clip;
        record.m_BindingCount = entry.evaluatedCurves >= 0 ? (uint32_t)entry.evaluatedCurves : curves.GetCurveCount();
        record.m_HasRootMotion = HasMotionCurves(*entry.clip) || HasRootCurves(*entry.clip);
        set->m_HasRootMotion = set->m_HasRootMotion || record.m_HasRootMotion;
        ClipBindings& bindings = record.m_CurveBindings;
        bindings.m_EvaluatedCurves = record.m_BindingCount;
        // Constant curves are numbered after the streamed and dense ones. With 10 streamed and 5
        // dense curves, curve 17 is constant 2. The constant values are read in place from the
        // clip's own data.
        bindings.m_FixedCurves = curves.m_StreamedClip.curveCount + curves.m_DenseClip.m_CurveCount;
        bindings.m_ConstantValues = curves.m_ConstantClip.data.m_Data.Get();
        bindings.m_ConstantCount = curves.m_ConstantClip.data.m_Count;
        // The sections cover the values of the whole set, not just this clip's, and the slots this
        // clip does not drive keep the mark for no curve.
        bindings.m_PositionCurves = BuildCurveSection(sectionCounts[kPositionType], allocator, failed);
        bindings.m_RotationCurves = BuildCurveSection(sectionCounts[kQuaternionType], allocator, failed);
        bindings.m_ScaleCurves = BuildCurveSection(sectionCounts[kScaleType], allocator, failed);
        bindings.m_FloatCurves = BuildCurveSection(sectionCounts[kFloatType], allocator, failed);
        bindings.m_IntCurves = BuildCurveSection(sectionCounts[kIntType], allocator, failed);
        if (!entry.objectReferences.empty())
        {
            bindings.m_ObjectReferences = allocator.ConstructArray<int32_t>(entry.objectReferences.size());
            failed = failed || bindings.m_ObjectReferences == nullptr;
            for (size_t k = 0; bindings.m_ObjectReferences != nullptr && k < entry.objectReferences.size(); ++k)
                bindings.m_ObjectReferences[k] = entry.objectReferences[k];
            bindings.m_ObjectReferenceCount =
                bindings.m_ObjectReferences != nullptr ? (uint32_t)entry.objectReferences.size() : 0;
        }
        uint32_t curve = 0;
        for (const ClipValueBinding& binding : entry.values)
        {
            // With a layout the binding already holds the slot within its type. Otherwise the
            // search gives a place in the value list, whose m_Index is the slot.
            int32_t found = layout != nullptr ? binding.slot : FindValue(values, binding.id, binding.type);
            if (found >= 0)
            {
                uint32_t slot = layout != nullptr ? (uint32_t)found : values[(size_t)found].m_Index;
                uint16_t* section = nullptr;
                if (binding.type == kPositionType)
                    section = bindings.m_PositionCurves;
                else if (binding.type == kQuaternionType)
                    section = bindings.m_RotationCurves;
                else if (binding.type == kScaleType)
                    section = bindings.m_ScaleCurves;
                else if (binding.type == kFloatType)
                    section = bindings.m_FloatCurves;
                else if (binding.type == kIntType)
                    section = bindings.m_IntCurves;
                // The cast cannot cut the index off, because CheckEntry held the clip to 65535
                // curves. If two bindings name the same slot, the later one stays.
                if (section != nullptr)
                    section[slot] = (uint16_t)curve;
            }
            // Advances even when the binding feeds no value, or the curves after it would shift. A
            // position, a rotation and a float start at curves 0, 3 and 7.
            curve += CurvesOf(binding.type);
        }
    }
    if (failed)
    {
        ReleaseAnimationSet(set, allocator);
        ErrorString("Out of memory while building a clip set");
        return nullptr;
    }
    return set;
}

// The defaults are laid down in two passes, the controller's parameters first and the avatar's
// pose second.
EvaluationConstant* BuildEvaluationConstant(const ControllerConstant& controller, const AvatarConstant& avatar,
                                            const AnimationSet& set, memory::Allocator& allocator)
{
    EvaluationConstant* constant = allocator.Construct<EvaluationConstant>();
    if (constant == nullptr || set.m_DynamicValueConstant == nullptr)
    {
        ReleaseEvaluationConstant(constant, allocator);
        return nullptr;
    }
    const ValueArrayConstant& dynamic = *set.m_DynamicValueConstant;
    constant->m_DynamicValueConstant = &dynamic;
    constant->m_AvatarConstant = &avatar;
    constant->m_ControllerConstant = &controller;
    constant->m_AnimationSet = &set;
    constant->m_DefaultValues = BuildValueArray(dynamic, allocator);
    bool failed = constant->m_DefaultValues == nullptr;
    if (!failed && !controller.m_Values.IsNull() && !controller.m_DefaultValues.IsNull())
        ValuesFromParameters(*controller.m_Values, *controller.m_DefaultValues, dynamic, *constant->m_DefaultValues,
                             set.m_ValueMap);

    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    uint32_t nodes = skeleton != nullptr ? skeleton->m_Count : 0;
    if (nodes > 0)
    {
        constant->m_NodeValueIndexes = allocator.ConstructArray<SkeletonValueIndexes>(nodes);
        failed = failed || constant->m_NodeValueIndexes == nullptr;
        constant->m_NodeCount = constant->m_NodeValueIndexes != nullptr ? nodes : 0;
        // The default pose is preferred, and the avatar's skeleton pose stands in when there is
        // none.
        const SkeletonPose* pose =
            !avatar.m_DefaultPose.IsNull() ? avatar.m_DefaultPose.Get() : avatar.m_AvatarSkeletonPose.Get();
        for (uint32_t n = 0; n < constant->m_NodeCount; ++n)
        {
            SkeletonValueIndexes& indexes = constant->m_NodeValueIndexes[n];
            indexes = {-1, -1, -1};
            uint32_t id = skeleton->m_ID[n];
            // The search does not stop at a match, because one node id can have a value of each of
            // the three types. A type without a value keeps -1.
            for (uint32_t v = 0; v < dynamic.m_Count; ++v)
            {
                const ValueConstant& value = dynamic.m_ValueArray[v];
                if (value.m_ID != id)
                    continue;
                int32_t slot = (int32_t)value.m_Index;
                if (value.m_Type == kPositionType)
                    indexes.position = slot;
                else if (value.m_Type == kQuaternionType)
                    indexes.rotation = slot;
                else if (value.m_Type == kScaleType)
                    indexes.scale = slot;
            }
        }
        // A pose with another node count than the skeleton is left out, and the transform defaults
        // stay as BuildValueArray made them.
        if (!failed && pose != nullptr && pose->m_Count == nodes)
            ValuesFromSkeletonPose(*skeleton, *pose, constant->m_NodeValueIndexes, *constant->m_DefaultValues);
    }

    uint32_t layers = controller.m_LayerArray.m_Count;
    constant->m_RootMotionThroughMask = allocator.ConstructArray<uint8_t>(layers);
    // Without layers a null flag array is no failure.
    failed = failed || (layers > 0 && constant->m_RootMotionThroughMask == nullptr);
    constant->m_LayerCount = constant->m_RootMotionThroughMask != nullptr ? layers : 0;
    const uint32_t bone = RootMotionBoneID(&avatar);
    for (uint32_t i = 0; i < constant->m_LayerCount; ++i)
        constant->m_RootMotionThroughMask[i] =
            LayerPassesRootMotion(controller.m_LayerArray[i]->m_SkeletonMask.Get(), bone) ? 1 : 0;
    if (failed)
    {
        ReleaseEvaluationConstant(constant, allocator);
        ErrorString("Out of memory while building an evaluation constant");
        return nullptr;
    }
    return constant;
}

// Frees the three arrays the constant owns. The dynamic values, avatar, controller and set belong
// to others and stay. It also serves for a constant that was only partly filled.
void ReleaseEvaluationConstant(EvaluationConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    ReleaseValueArray(constant->m_DefaultValues, allocator);
    ReleaseRecord(constant->m_NodeValueIndexes, allocator);
    ReleaseRecord(constant->m_RootMotionThroughMask, allocator);
    allocator.Deallocate(constant);
}
}  // namespace Kinemot
