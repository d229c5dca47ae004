#include "Runtime/Animation/AnimationSetBindings.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/AnimationRuntime/ClipConstant.h"
#include "Runtime/AnimationRuntime/ClipSetBuilder.h"
#include "Runtime/AnimationRuntime/ControllerConstant.h"
#include "Runtime/AnimationRuntime/ControllerWorkspace.h"
#include "Runtime/AnimationRuntime/RuntimeMemory.h"
#include "Runtime/Logging/LogAssert.h"

using namespace Kinemot;

namespace
{
constexpr uint16_t kTransformClassID = 4;
constexpr uint16_t kAnimatorClassID = 95;
constexpr uint8_t kHumanoidCustomType = 8;
// The clip curve maps are 16-bit and keep their top value for "none".
constexpr uint64_t kMaximumCurveValues = 65535;

enum BindingState : int32_t
{
    kNotSeen = 0,
    kConstant = 2,
    kVarying = 3,
};
// A binding that feeds no value of the set.
constexpr int32_t kNoValueKind = 10;

struct BindingRecord
{
    int32_t index = -1;
    int8_t kind = kNoValueKind;
    int8_t curveCount = -1;
    int8_t state = kNotSeen;
    float constant[4] = {0, 0, 0, 0};
};

bool IsTransform(const GenericBinding& binding)
{
    return binding.classID == kTransformClassID;
}

uint32_t CurveCountOf(const GenericBinding& binding)
{
    if (!IsTransform(binding))
        return 1;
    return binding.attribute == 2 ? 4 : binding.attribute == 1 || binding.attribute == 3 ? 3 : 1;
}

// The binding order: transforms first, as if their class were -1, by
// attribute, then path; other bindings by class, then object-reference
// flag, custom type, path, script (signed) and attribute.
// The distinct bindings in binding order, and for every clip binding (clips
// in list order, each clip's bindings in curve order) its distinct entry.
struct BindingTable
{
    struct Item
    {
        // The first of its equals, in a clip that outlives the build.
        const GenericBinding* first;
        BindingRecord second;
    };
    std::vector<Item> items;
    std::vector<uint32_t> itemOf;
};

// The binding order as two words per binding, the position breaking ties
// so that each group keeps clip order.
struct SortKey
{
    uint64_t high, low;
    uint32_t index;
};

// The temporaries of a build, kept by the thread between builds: a
// controller's tables are large enough that fresh ones come as fresh
// pages, and every build would fault them in again.
struct BuildScratch
{
    std::vector<const GenericBinding*> all;
    std::vector<SortKey> keys;
    std::vector<SortKey> sortBuffer;
    BindingTable table;
    std::vector<BindingTable::Item*> ordered;
    std::vector<GenericBinding> generic, references;
    std::vector<TransformBinding> transforms;
    std::vector<float> constants;
    std::vector<ClipSetEntry> entries;
    ClipSetLayout layout;

    void Clear()
    {
        all.clear();
        keys.clear();
        table.items.clear();
        table.itemOf.clear();
        ordered.clear();
        generic.clear();
        references.clear();
        transforms.clear();
        constants.clear();
        layout.values.clear();
        layout.parameterValues.clear();
        // The entries and the masks keep their inner storage for the next build.
    }
};

// One 128-bit comparison per step.
bool KeyLess(const SortKey& a, const SortKey& b)
{
    const unsigned __int128 left = (unsigned __int128)a.high << 64 | a.low;
    const unsigned __int128 right = (unsigned __int128)b.high << 64 | b.low;
    return left < right;
}

// A stable merge sort through the caller's buffer: short runs by insertion,
// then merges of doubling width, a merge of two runs already in order
// being a copy.
void StableSortKeys(std::vector<SortKey>& keys, std::vector<SortKey>& buffer)
{
    constexpr size_t kRun = 16;
    const size_t n = keys.size();
    buffer.resize(n);
    for (size_t start = 0; start < n; start += kRun)
    {
        const size_t end = std::min(start + kRun, n);
        for (size_t i = start + 1; i < end; ++i)
        {
            const SortKey key = keys[i];
            size_t j = i;
            for (; j > start && KeyLess(key, keys[j - 1]); --j)
                keys[j] = keys[j - 1];
            keys[j] = key;
        }
    }
    SortKey* from = keys.data();
    SortKey* to = buffer.data();
    for (size_t width = kRun; width < n; width *= 2)
    {
        for (size_t low = 0; low < n; low += 2 * width)
        {
            const size_t middle = std::min(low + width, n);
            const size_t high = std::min(low + 2 * width, n);
            size_t i = low, j = middle, k = low;
            if (middle < high && KeyLess(from[middle], from[middle - 1]))
                while (i < middle && j < high)
                {
                    // The right one only when strictly less: equals keep their order.
                    if (KeyLess(from[j], from[i]))
                        to[k++] = from[j++];
                    else
                        to[k++] = from[i++];
                }
            std::copy(from + i, from + middle, to + k);
            k += middle - i;
            std::copy(from + j, from + high, to + k);
        }
        std::swap(from, to);
    }
    if (from != keys.data())
        std::copy(from, from + n, keys.data());
}

BuildScratch& ThreadScratch()
{
    thread_local BuildScratch t_Scratch;
    t_Scratch.Clear();
    return t_Scratch;
}

template <class T>
T* CopyToArray(const std::vector<T>& items, memory::Allocator& allocator, bool& failed)
{
    T* array = allocator.ConstructArray<T>(items.size());
    if (array == nullptr)
    {
        failed = failed || !items.empty();
        return nullptr;
    }
    for (size_t i = 0; i < items.size(); ++i)
        array[i] = items[i];
    return array;
}

// Every clip's bindings with their constancy: a transform curve stays
// constant while every clip that has it stores the same bits for it. One
// stable sort groups equal bindings and keeps each group in clip order.
void CollectBindings(const std::vector<const ClipMuscleConstant*>& muscles, const std::vector<AnimationClip*>& clips,
                     BuildScratch& scratch)
{
    BindingTable& table = scratch.table;
    std::vector<const GenericBinding*>& all = scratch.all;
    for (size_t i = 0; i < clips.size(); ++i)
        if (muscles[i] != nullptr)
            for (const GenericBinding& binding : clips[i]->m_CurveBindings.genericBindings)
                all.push_back(&binding);
    std::vector<SortKey>& keys = scratch.keys;
    keys.resize(all.size());
    bool sorted = true;
    for (uint32_t i = 0; i < keys.size(); ++i)
    {
        const GenericBinding& b = *all[i];
        if (IsTransform(b))
            keys[i] = SortKey{b.attribute, (uint64_t)b.path << 32, i};
        else
            keys[i] = SortKey{
                ((uint64_t)b.classID + 1) << 41 | (uint64_t)b.isPPtrCurve << 40 | (uint64_t)b.customType << 32 | b.path,
                (uint64_t)((uint32_t)b.script.GetInstanceID() ^ 0x80000000u) << 32 | b.attribute, i};
        sorted = sorted && (i == 0 || keys[i - 1].high < keys[i].high ||
                            (keys[i - 1].high == keys[i].high && keys[i - 1].low <= keys[i].low));
    }
    if (!sorted)
        StableSortKeys(keys, scratch.sortBuffer);
    table.items.reserve(all.size());
    table.itemOf.assign(all.size(), 0);
    for (size_t i = 0; i < keys.size(); ++i)
    {
        if (i == 0 || keys[i - 1].high != keys[i].high || keys[i - 1].low != keys[i].low)
            table.items.push_back(BindingTable::Item{all[keys[i].index], BindingRecord()});
        table.itemOf[keys[i].index] = (uint32_t)(table.items.size() - 1);
    }

    // The constancy, walking the clips in order as their curves come.
    size_t position = 0;
    for (size_t i = 0; i < clips.size(); ++i)
    {
        if (muscles[i] == nullptr)
            continue;
        const Clip& curves = *muscles[i]->m_Clip;
        const uint64_t sampled = (uint64_t)curves.m_StreamedClip.curveCount + curves.m_DenseClip.m_CurveCount;
        const uint64_t constantCount = curves.m_ConstantClip.data.m_Count;
        uint64_t k = 0;
        for (const GenericBinding& binding : clips[i]->m_CurveBindings.genericBindings)
        {
            const uint32_t n = CurveCountOf(binding);
            BindingRecord& record = table.items[table.itemOf[position++]].second;
            const uint64_t start = k - sampled;
            if (k < sampled || !IsTransform(binding) || start + n > constantCount)
                record.state = kVarying;
            else if (record.state == kNotSeen)
            {
                for (uint32_t c = 0; c < n; ++c)
                    record.constant[c] = curves.m_ConstantClip.data[(uint32_t)(start + c)];
                record.state = kConstant;
            }
            else if (record.state == kConstant)
            {
                // Bit patterns: the sign of zero and NaN payloads count.
                if (std::memcmp(record.constant, &curves.m_ConstantClip.data[(uint32_t)start], n * sizeof(float)) != 0)
                    record.state = kVarying;
            }
            k += n;
        }
    }
}

void Classify(GenericBinding const& binding, BindingRecord& record, int32_t counts[4])
{
    // counts: position, rotation, scale, float; object references count apart.
    record.curveCount = 1;
    record.kind = kNoValueKind;
    record.index = -1;
    if (IsTransform(binding))
    {
        if (binding.attribute == 3)
        {
            record.kind = kScaleType;
            record.index = counts[2]++;
            record.curveCount = 3;
        }
        else if (binding.attribute == 2)
        {
            record.kind = kQuaternionType;
            record.index = counts[1]++;
            record.curveCount = 4;
        }
        else if (binding.attribute == 1)
        {
            record.kind = kPositionType;
            record.index = counts[0]++;
            record.curveCount = 3;
        }
        return;
    }
    if (binding.isPPtrCurve != 0)
        return;
    // Humanoid curves, which the runtime reads through the clip's own index table.
    if (binding.classID == kAnimatorClassID && binding.customType == kHumanoidCustomType)
        return;
    record.kind = kFloatType;
    record.index = counts[3]++;
}

// Which values a layer's skeleton mask lets through: all with an empty mask,
// every float, else those on a weighted path (or on no path).
void LayerFlags(const SkeletonMask* mask, const std::vector<ValueConstant>& values, std::vector<uint8_t>& flags)
{
    flags.assign(values.size(), 1);
    if (mask == nullptr || mask->m_Data.m_Count == 0)
        return;
    for (size_t v = 0; v < values.size(); ++v)
    {
        if (values[v].m_Type == kFloatType)
            continue;
        bool on = false;
        for (uint32_t k = 0; !on && k < mask->m_Data.m_Count; ++k)
            on = mask->m_Data[k].m_Weight > 0 && (values[v].m_ID == 0 || values[v].m_ID == mask->m_Data[k].m_PathHash);
        flags[v] = on ? 1 : 0;
    }
}
}  // namespace

AnimationSetBindings* BuildAnimationSetBindings(const ControllerConstant* controller,
                                                const std::vector<PPtr<AnimationClip>>& clipList,
                                                memory::Allocator& allocator)
{
    if (controller == nullptr)
        return nullptr;
    std::vector<AnimationClip*> clips(clipList.size(), nullptr);
    std::vector<const ClipMuscleConstant*> muscles(clipList.size(), nullptr);
    BuildScratch& scratch = ThreadScratch();
    std::vector<ClipSetEntry>& entries = scratch.entries;
    entries.resize(clipList.size());
    for (ClipSetEntry& entry : entries)
    {
        entry.clip = nullptr;
        entry.values.clear();
        entry.objectReferences.clear();
        entry.evaluatedCurves = -1;
    }
    for (size_t i = 0; i < clipList.size(); ++i)
    {
        clips[i] = clipList[i];
        muscles[i] = clips[i] != nullptr ? clips[i]->GetMuscleClip() : nullptr;
        if (muscles[i] == nullptr)
            continue;
        entries[i].clip = muscles[i];
        for (const PPtr<Object>& reference : clips[i]->m_CurveBindings.pptrCurveMapping)
            entries[i].objectReferences.push_back(reference.GetInstanceID());
    }

    CollectBindings(muscles, clips, scratch);
    BindingTable& map = scratch.table;

    // Varying bindings first, so that the constant transform bindings end the list.
    std::vector<BindingTable::Item*>& ordered = scratch.ordered;
    ordered.reserve(map.items.size());
    for (int32_t state : {(int32_t)kVarying, (int32_t)kConstant})
        for (BindingTable::Item& item : map.items)
            if (item.second.state == state)
                ordered.push_back(&item);

    int32_t counts[4] = {0, 0, 0, 0};
    int32_t objectReferences = 0;
    std::vector<GenericBinding>& generic = scratch.generic;
    std::vector<GenericBinding>& references = scratch.references;
    std::vector<TransformBinding>& transforms = scratch.transforms;
    std::vector<float>& constants = scratch.constants;
    uint64_t varyingTransforms = 0;
    for (BindingTable::Item* item : ordered)
    {
        const GenericBinding& binding = *item->first;
        BindingRecord& record = item->second;
        Classify(binding, record, counts);
        if (IsTransform(binding))
        {
            transforms.push_back(TransformBinding{binding.path, binding.attribute});
            if (record.state == kVarying)
                varyingTransforms = transforms.size();
            else
                constants.insert(constants.end(), record.constant, record.constant + record.curveCount);
        }
        else if (binding.isPPtrCurve != 0)
        {
            record.kind = kIntType;
            record.index = objectReferences++;
            references.push_back(binding);
        }
        else if (record.kind == kFloatType)
            generic.push_back(binding);
    }

    // Each clip's curve values, in its curve order, with the slot each feeds.
    size_t position = 0;
    for (size_t i = 0; i < clips.size(); ++i)
    {
        if (muscles[i] == nullptr)
            continue;
        uint64_t k = 0;
        uint64_t sampled = 0;
        entries[i].values.reserve(clips[i]->m_CurveBindings.genericBindings.size());
        for (const GenericBinding& binding : clips[i]->m_CurveBindings.genericBindings)
        {
            const BindingRecord& record = map.items[map.itemOf[position++]].second;
            ClipValueBinding value;
            value.id = IsTransform(binding) ? binding.path : binding.attribute;
            value.type = record.kind == kNoValueKind ? (uint32_t)kFloatType : (uint32_t)record.kind;
            value.slot = record.kind == kNoValueKind ? -1 : record.index;
            // A transform binding of another attribute still takes its one curve.
            if (record.kind == kNoValueKind && record.curveCount != 1)
                value.type = record.curveCount == 4 ? (uint32_t)kQuaternionType : (uint32_t)kPositionType;
            entries[i].values.push_back(value);
            k += (uint64_t)record.curveCount;
            if (record.state == kVarying)
                sampled = k;
        }
        // The constant curves past the last varying one are never sampled;
        // the humanoid and root-motion curves always are.
        for (int32_t index : muscles[i]->m_IndexArray)
            sampled = std::max<uint64_t>(sampled, (uint64_t)((int64_t)index + 1));
        entries[i].evaluatedCurves = (int64_t)sampled;
        if (k >= kMaximumCurveValues)
        {
            ErrorString(
                Format("The animation clip '%s' animates %llu curve values; a controller's clips hold fewer "
                       "than 65535 each, so the controller plays nothing.",
                       clips[i]->GetName(), (unsigned long long)k));
            return nullptr;
        }
    }

    ClipSetLayout& layout = scratch.layout;
    layout.values.reserve(generic.size() + references.size() + transforms.size());
    for (size_t i = 0; i < generic.size(); ++i)
        layout.values.push_back(ValueConstant{generic[i].attribute, 0, kFloatType, (uint32_t)i});
    for (size_t i = 0; i < references.size(); ++i)
        layout.values.push_back(ValueConstant{references[i].attribute, 0, kIntType, (uint32_t)i});
    for (BindingTable::Item* item : ordered)
        if (IsTransform(*item->first))
            layout.values.push_back(ValueConstant{item->first->path, 0,
                                                  item->second.kind == kNoValueKind ? 10u : (uint32_t)item->second.kind,
                                                  item->second.index < 0 ? 0u : (uint32_t)item->second.index});
    layout.layerMasks.resize(controller->m_LayerArray.m_Count);
    for (uint32_t layer = 0; layer < controller->m_LayerArray.m_Count; ++layer)
        LayerFlags(controller->m_LayerArray[layer]->m_SkeletonMask.Get(), layout.values, layout.layerMasks[layer]);
    const ValueArrayConstant* parameters = controller->m_Values.Get();
    const uint32_t parameterCount = parameters != nullptr ? parameters->m_Count : 0;
    layout.parameterValues.assign(parameterCount, -1);
    for (size_t i = 0; i < generic.size(); ++i)
    {
        if (generic[i].classID != kAnimatorClassID)
            continue;
        for (uint32_t p = 0; p < parameterCount; ++p)
            if (parameters->m_ValueArray[p].m_ID == generic[i].attribute)
            {
                layout.parameterValues[p] = (int32_t)i;
                break;
            }
    }

    AnimationSet* set = BuildClipSet(*controller, entries, allocator, &layout);
    AnimationSetBindings* result = set != nullptr ? allocator.Construct<AnimationSetBindings>() : nullptr;
    if (result == nullptr)
    {
        ReleaseAnimationSet(set, allocator);
        return nullptr;
    }
    bool failed = false;
    result->genericBindingCount = generic.size();
    result->genericBindings = CopyToArray(generic, allocator, failed);
    result->objectReferenceBindingCount = references.size();
    result->objectReferenceBindings = CopyToArray(references, allocator, failed);
    result->varyingTransformBindingCount = varyingTransforms;
    result->transformBindingCount = transforms.size();
    result->transformBindings = CopyToArray(transforms, allocator, failed);
    result->constantValueCount = constants.size();
    result->constantValues = CopyToArray(constants, allocator, failed);
    result->animationSet = set;
    if (failed)
    {
        DestroyAnimationSetBindings(result, allocator);
        ErrorString("Out of memory while building a controller's animation set");
        return nullptr;
    }
    return result;
}

void DestroyAnimationSetBindings(AnimationSetBindings* bindings, memory::Allocator& allocator)
{
    if (bindings == nullptr)
        return;
    ReleaseRecord(bindings->genericBindings, allocator);
    ReleaseRecord(bindings->objectReferenceBindings, allocator);
    ReleaseRecord(bindings->transformBindings, allocator);
    ReleaseRecord(bindings->constantValues, allocator);
    ReleaseAnimationSet(bindings->animationSet, allocator);
    allocator.Deallocate(bindings);
}
