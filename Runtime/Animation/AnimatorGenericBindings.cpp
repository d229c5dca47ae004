#include "Runtime/Animation/AnimatorGenericBindings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/AnimationRuntime/AvatarConstant.h"
#include "Runtime/AnimationRuntime/CRC32.h"
#include "Runtime/AnimationRuntime/ControllerConstant.h"
#include "Runtime/AnimationRuntime/ControllerWorkspace.h"
#include "Runtime/AnimationRuntime/ValueArray.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Memory/MemoryManager.h"

using namespace Kinemot;

namespace
{
constexpr uint32_t kInitialCRCState = 0xFFFFFFFFu;
constexpr float kTrimTolerance = 0.00001f;
// The after-load mode that tells a component its animated properties changed.
constexpr int kAnimatedPropertiesChanged = 16;

struct HierarchyEntry
{
    uint32_t pathHash;
    Transform* transform;
};

uint32_t ExtendPathState(uint32_t state, const Transform& transform)
{
    if (state != kInitialCRCState)
        state = UpdateCRC32(state, "/", 1);
    const Vantu::GameObject* gameObject = transform.GetGameObject();
    const char* name = gameObject != nullptr ? gameObject->GetName() : "";
    return UpdateCRC32(state, name, std::strlen(name));
}

// Depth first, a transform before its children, with an explicit stack: the
// scene, not the code, sets the depth.
std::vector<HierarchyEntry> WalkHierarchy(Transform& root)
{
    std::vector<HierarchyEntry> entries;
    struct Pending
    {
        Transform* transform;
        uint32_t state;
    };
    std::vector<Pending> stack = {{&root, kInitialCRCState}};
    while (!stack.empty())
    {
        Pending current = stack.back();
        stack.pop_back();
        entries.push_back(HierarchyEntry{~current.state, current.transform});
        for (int i = current.transform->GetChildrenCount(); i-- > 0;)
        {
            Transform& child = current.transform->GetChild(i);
            stack.push_back(Pending{&child, ExtendPathState(current.state, child)});
        }
    }
    // The root's own path is empty: hash 0.
    entries[0].pathHash = 0;
    return entries;
}

// The walk's entries ordered by path for FindTransform; among equal paths
// the first in walk order stays first.
std::vector<HierarchyEntry> WalkHierarchyByPath(Transform& root)
{
    std::vector<HierarchyEntry> entries = WalkHierarchy(root);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const HierarchyEntry& a, const HierarchyEntry& b) { return a.pathHash < b.pathHash; });
    return entries;
}

// entries come from WalkHierarchyByPath.
Transform* FindTransform(const std::vector<HierarchyEntry>& entries, uint32_t pathHash)
{
    auto found = std::lower_bound(entries.begin(), entries.end(), pathHash,
                                  [](const HierarchyEntry& entry, uint32_t hash) { return entry.pathHash < hash; });
    return found != entries.end() && found->pathHash == pathHash ? found->transform : nullptr;
}

void CurrentValues(const Transform& transform, uint32_t attribute, float out[4])
{
    if (attribute == 1)
    {
        Vector3f p = transform.GetLocalPosition();
        out[0] = p.x, out[1] = p.y, out[2] = p.z;
    }
    else if (attribute == 2)
    {
        Quaternionf q = transform.GetLocalRotation();
        out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
    }
    else
    {
        Vector3f s = transform.GetLocalScale();
        out[0] = s.x, out[1] = s.y, out[2] = s.z;
    }
}

// The number of transform bindings kept: a constant binding that differs
// from its target keeps every binding before it.
uint64_t TrimmedTransformCount(const AnimationSetBindings& set, const std::vector<HierarchyEntry>& entries)
{
    uint64_t kept = set.varyingTransformBindingCount;
    uint64_t constant = 0;
    for (uint64_t i = set.varyingTransformBindingCount; i < set.transformBindingCount; ++i)
    {
        const TransformBinding& binding = set.transformBindings[i];
        const uint32_t count = binding.attribute == 2 ? 4 : 3;
        const float* expected = set.constantValues + constant;
        constant += count;
        const Transform* target = FindTransform(entries, binding.path);
        if (target == nullptr)
            continue;
        float current[4] = {0, 0, 0, 0};
        CurrentValues(*target, binding.attribute, current);
        for (uint32_t c = 0; c < count; ++c)
            if (!(std::fabs(current[c] - expected[c]) <= kTrimTolerance))
            {
                kept = i + 1;
                break;
            }
    }
    return kept;
}

void ResetTarget(std::vector<BoundValue>& values, Object* destroyed)
{
    for (BoundValue& value : values)
        if (value.targetObject == destroyed)
            value = BoundValue();
}

void OnTargetEvent(void* userData, Object* sender, int eventType)
{
    if (eventType != kWillDestroyObjectEvent)
        return;
    AnimatorGenericBindings& bindings = *static_cast<AnimatorGenericBindings*>(userData);
    // A transform record keeps its attribute: the records after it count
    // their value slots by it.
    for (BoundValue& value : bindings.transformValues)
        if (value.targetObject == sender)
            value.targetObject = nullptr;
    ResetTarget(bindings.genericValues, sender);
    ResetTarget(bindings.objectValues, sender);
}

void Listen(AnimatorGenericBindings& bindings, const std::vector<BoundValue>& values)
{
    for (const BoundValue& value : values)
        if (value.targetObject != nullptr && !value.targetObject->HasEvent(OnTargetEvent, &bindings))
            value.targetObject->AddEvent(OnTargetEvent, &bindings);
}

void StopListening(AnimatorGenericBindings& bindings, const std::vector<BoundValue>& values)
{
    for (const BoundValue& value : values)
        if (value.targetObject != nullptr)
            value.targetObject->RemoveEvent(OnTargetEvent, &bindings);
}

// Through the transform's own setters, which store only a noticeable change.
void WriteTransform(Transform& transform, int32_t attribute, const ValueArray& values, uint32_t index)
{
    if (attribute == 1)
    {
        const float4& p = values.m_PositionValues[index];
        transform.SetLocalPositionDeferred(Vector3f(p.x, p.y, p.z));
    }
    else if (attribute == 2)
        transform.SetLocalRotationDeferred(NormalizedPoseRotation(values.m_QuaternionValues[index]));
    else if (attribute == 3)
    {
        const float4& s = values.m_ScaleValues[index];
        transform.SetLocalScaleDeferred(Vector3f(s.x, s.y, s.z));
    }
}

// Straight into the fields: the notification follows from the pending flag
// whether or not the value moved, and the job skips the comparisons.
void StoreTransform(Transform& transform, int32_t attribute, const ValueArray& values, uint32_t index)
{
    if (attribute == 1)
    {
        const float4& p = values.m_PositionValues[index];
        transform.GetLocalPositionStorage() = Vector3f(p.x, p.y, p.z);
        transform.AddPendingChanges(kPositionChanged);
    }
    else if (attribute == 2)
    {
        transform.GetLocalRotationStorage() = NormalizedPoseRotation(values.m_QuaternionValues[index]);
        transform.AddPendingChanges(kRotationChanged);
    }
    else if (attribute == 3)
    {
        const float4& s = values.m_ScaleValues[index];
        transform.GetLocalScaleStorage() = Vector3f(s.x, s.y, s.z);
        transform.RefreshScaleKind();
        transform.AddPendingChanges(kScaleChanged);
    }
}

void WriteRootTransform(const AnimatorGenericBindings& bindings, Transform& transform, int32_t attribute,
                        const ValueArray& values, uint32_t index)
{
    if (bindings.hasRectTransform)
        WriteTransform(transform, attribute, values, index);
    else
        StoreTransform(transform, attribute, values, index);
}

void OnNodeTransformEvent(void* userData, Object* sender, int eventType)
{
    if (eventType != kWillDestroyObjectEvent)
        return;
    for (Transform*& transform : static_cast<AvatarBindings*>(userData)->nodeTransforms)
        if (transform == sender)
            transform = nullptr;
}

// Sends OnAfterLoad once per run of changed writes to one target.
class ChangeGroup
{
public:
    void Changed(Object* target)
    {
        if (target != m_Last && m_Last != nullptr)
            m_Last->OnAfterLoad(kAnimatedPropertiesChanged);
        m_Last = target;
    }
    ~ChangeGroup()
    {
        if (m_Last != nullptr)
            m_Last->OnAfterLoad(kAnimatedPropertiesChanged);
    }

private:
    Object* m_Last = nullptr;
};
}  // namespace

uint32_t ComputeTransformPathHash(const Transform& root, const Transform& transform)
{
    if (&root == &transform)
        return 0;
    std::vector<const Transform*> chain;
    for (const Transform* t = &transform; t != nullptr && t != &root; t = t->GetParent())
        chain.push_back(t);
    uint32_t state = kInitialCRCState;
    for (size_t i = chain.size(); i-- > 0;)
        state = ExtendPathState(state, *chain[i]);
    return ~state;
}

AnimatorGenericBindings* CreateAnimatorGenericBindings(const AnimationSetBindings& set, Transform& root,
                                                       const ControllerConstant* controller, bool trimming,
                                                       memory::Allocator& allocator)
{
    if (set.animationSet == nullptr || set.animationSet->m_DynamicValueConstant == nullptr)
        return nullptr;
    const std::vector<HierarchyEntry> entries = WalkHierarchyByPath(root);
    AnimatorGenericBindings* bindings = VANTU_NEW(AnimatorGenericBindings, kMemAnimation);
    bindings->allocator = &allocator;

    const uint64_t kept = trimming ? TrimmedTransformCount(set, entries) : set.transformBindingCount;
    bindings->allConstantsTrimmed = trimming && kept == set.varyingTransformBindingCount;
    int32_t counters[4] = {0, 0, 0, 0};
    bindings->transformValues.resize(kept);
    for (uint64_t i = 0; i < kept; ++i)
    {
        const TransformBinding& binding = set.transformBindings[i];
        const uint32_t attribute = binding.attribute <= 3 ? binding.attribute : 0;
        const int32_t index = counters[attribute]++;
        Transform* target = FindTransform(entries, binding.path);
        BoundValue& value = bindings->transformValues[i];
        value.kind = (int32_t)binding.attribute;
        value.targetObject = target;
        if (target == nullptr)
            continue;
        bindings->hasRectTransform = bindings->hasRectTransform || target->IsDerivedFromClassID(ClassID(RectTransform));
        if (target == &root)
        {
            if (attribute == 1)
                bindings->rootPositionIndex = index;
            else if (attribute == 2)
                bindings->rootRotationIndex = index;
            else if (attribute == 3)
                bindings->rootScaleIndex = index;
        }
        bindings->changeMask |= kPositionChanged | kRotationChanged;
        if (attribute == 3)
            bindings->changeMask |= kScaleChanged;
    }

    AnimationBindingCache* cache = GetAnimationBindingCache();
    bindings->genericValues.resize(set.genericBindingCount);
    bindings->objectValues.resize(set.objectReferenceBindingCount);
    for (uint64_t i = 0; cache != nullptr && i < set.genericBindingCount; ++i)
        if (Transform* target = FindTransform(entries, set.genericBindings[i].path))
            cache->BindFloatValue(set.genericBindings[i], *target, bindings->genericValues[i]);
    for (uint64_t i = 0; cache != nullptr && i < set.objectReferenceBindingCount; ++i)
        if (Transform* target = FindTransform(entries, set.objectReferenceBindings[i].path))
            cache->BindObjectValue(set.objectReferenceBindings[i], *target, bindings->objectValues[i]);

    // The value layout: the dropped constant bindings are the set's last values.
    const ValueArrayConstant& full = *set.animationSet->m_DynamicValueConstant;
    const uint32_t dropped = (uint32_t)(set.transformBindingCount - kept);
    const uint32_t count = full.m_Count - dropped;
    bindings->valueConstant = allocator.Construct<ValueArrayConstant>();
    ValueConstant* copied = allocator.ConstructArray<ValueConstant>(count);
    for (uint32_t i = 0; i < count; ++i)
        copied[i] = full.m_ValueArray[i];
    bindings->valueConstant->m_Count = count;
    bindings->valueConstant->m_ValueArray.Set(copied);
    bindings->defaultValues = BuildValueArray(*bindings->valueConstant, allocator);

    Listen(*bindings, bindings->transformValues);
    Listen(*bindings, bindings->genericValues);
    Listen(*bindings, bindings->objectValues);

    ValueArray& defaults = *bindings->defaultValues;
    int32_t slots[4] = {0, 0, 0, 0};
    for (const BoundValue& value : bindings->transformValues)
    {
        const int32_t attribute = value.kind >= 1 && value.kind <= 3 ? value.kind : 0;
        const int32_t index = slots[attribute]++;
        const Transform* target = static_cast<const Transform*>(value.targetObject);
        if (target == nullptr)
            continue;
        if (attribute == 1)
        {
            Vector3f p = target->GetLocalPosition();
            defaults.m_PositionValues[index] = float4{p.x, p.y, p.z, 0};
        }
        else if (attribute == 2)
        {
            Quaternionf q = target->GetLocalRotation();
            defaults.m_QuaternionValues[index] = float4{q.x, q.y, q.z, q.w};
        }
        else if (attribute == 3)
        {
            Vector3f s = target->GetLocalScale();
            defaults.m_ScaleValues[index] = float4{s.x, s.y, s.z, 1};
        }
    }
    for (size_t i = 0; i < bindings->genericValues.size() && i < defaults.m_FloatCount; ++i)
        if (bindings->genericValues[i].kind != kUnboundValue)
            defaults.m_FloatValues[i] = ReadFloatValue(bindings->genericValues[i]);
    for (size_t i = 0; i < bindings->objectValues.size() && i < defaults.m_IntCount; ++i)
        if (bindings->objectValues[i].kind != kUnboundValue)
            defaults.m_IntValues[i] = ReadObjectValue(bindings->objectValues[i]);
    if (controller != nullptr && !controller->m_Values.IsNull() && !controller->m_DefaultValues.IsNull() &&
        set.animationSet->m_ValueMap != nullptr)
        ValuesFromParameters(*controller->m_Values, *controller->m_DefaultValues, *bindings->valueConstant, defaults,
                             set.animationSet->m_ValueMap);
    return bindings;
}

void DestroyAnimatorGenericBindings(AnimatorGenericBindings* bindings)
{
    if (bindings == nullptr)
        return;
    StopListening(*bindings, bindings->transformValues);
    StopListening(*bindings, bindings->genericValues);
    StopListening(*bindings, bindings->objectValues);
    ReleaseValueArray(bindings->defaultValues, *bindings->allocator);
    ReleaseValueArrayConstant(bindings->valueConstant, *bindings->allocator);
    VANTU_DELETE(bindings, kMemAnimation);
}

void WriteTransformValues(const AnimatorGenericBindings& bindings, const ValueArray& values, const Transform* skip)
{
    uint32_t counters[4] = {0, 0, 0, 0};
    // A rectangle transform lays itself out from what it holds: it takes
    // every write through its setters, so one of them sends the whole
    // animator down that path.
    const bool direct = !bindings.hasRectTransform;
    for (const BoundValue& value : bindings.transformValues)
    {
        const int32_t attribute = value.kind >= 1 && value.kind <= 3 ? value.kind : 0;
        const uint32_t index = counters[attribute]++;
        Transform* target = static_cast<Transform*>(value.targetObject);
        if (target == nullptr || target == skip || attribute == 0)
            continue;
        if (direct)
            StoreTransform(*target, attribute, values, index);
        else
            WriteTransform(*target, attribute, values, index);
    }
}

bool HasRootTransformValues(const AnimatorGenericBindings& bindings, bool rootMotionApplied)
{
    return (!rootMotionApplied && (bindings.rootPositionIndex != -1 || bindings.rootRotationIndex != -1)) ||
           bindings.rootScaleIndex != -1;
}

void WriteRootTransformValues(const AnimatorGenericBindings& bindings, const ValueArray& values, Transform& root,
                              bool rootMotionApplied)
{
    if (!rootMotionApplied)
    {
        if (bindings.rootPositionIndex != -1)
            WriteRootTransform(bindings, root, 1, values, (uint32_t)bindings.rootPositionIndex);
        if (bindings.rootRotationIndex != -1)
            WriteRootTransform(bindings, root, 2, values, (uint32_t)bindings.rootRotationIndex);
    }
    if (bindings.rootScaleIndex != -1)
        WriteRootTransform(bindings, root, 3, values, (uint32_t)bindings.rootScaleIndex);
    SendPendingTransformChanges(root);
}

void SendPendingTransformChanges(Transform& transform)
{
    transform.SendPendingTransformChanges();
}

void WriteFloatValues(const AnimatorGenericBindings& bindings, const ValueArray& values)
{
    ChangeGroup group;
    for (size_t i = 0; i < bindings.genericValues.size() && i < values.m_FloatCount; ++i)
    {
        const BoundValue& value = bindings.genericValues[i];
        if (value.kind == kUnboundValue || !WriteFloatValue(value, values.m_FloatValues[i]))
            continue;
        if (value.targetObject->IsDerivedFromClassID(ClassID(RectTransform)))
            static_cast<Transform*>(value.targetObject)->AddPendingChanges(kPositionChanged);
        group.Changed(value.targetObject);
    }
}

void WriteObjectValues(const AnimatorGenericBindings& bindings, const ValueArray& values)
{
    ChangeGroup group;
    for (size_t i = 0; i < bindings.objectValues.size() && i < values.m_IntCount; ++i)
    {
        const BoundValue& value = bindings.objectValues[i];
        if (value.kind != kUnboundValue && WriteObjectValue(value, values.m_IntValues[i]))
            group.Changed(value.targetObject);
    }
}

AvatarBindings* CreateAvatarBindings(Transform& root, const AvatarConstant& avatar)
{
    AvatarBindings* bindings = VANTU_NEW(AvatarBindings, kMemAnimation);
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    const uint32_t nodes = skeleton != nullptr ? skeleton->m_Count : 0;
    bindings->nodeTransforms.assign(nodes, nullptr);
    std::vector<uint8_t> wanted(nodes, 0);
    for (uint32_t i = 0; i < avatar.m_HumanSkeletonIndexCount; ++i)
    {
        int32_t node = avatar.m_HumanSkeletonIndexArray[i];
        if (node < 0 || (uint32_t)node >= nodes)
            continue;
        if (i > 0)
        {
            wanted[(size_t)node] = 1;
            continue;
        }
        // Bounded by the node count: a damaged parent chain cannot loop forever.
        for (uint32_t steps = 0; node >= 0 && (uint32_t)node < nodes && steps <= nodes; ++steps)
        {
            wanted[(size_t)node] = 1;
            node = skeleton->m_Node[(size_t)node].m_ParentId;
        }
    }
    for (const HierarchyEntry& entry : WalkHierarchy(root))
    {
        const int32_t node = nodes > 0 ? FindSkeletonNode(skeleton, entry.pathHash) : -1;
        if (node < 0 || wanted[(size_t)node] == 0 || bindings->nodeTransforms[(size_t)node] != nullptr)
            continue;
        bindings->nodeTransforms[(size_t)node] = entry.transform;
        bindings->changeMask = kPositionChanged | kRotationChanged;
        if (!entry.transform->HasEvent(OnNodeTransformEvent, bindings))
            entry.transform->AddEvent(OnNodeTransformEvent, bindings);
    }
    return bindings;
}

void DestroyAvatarBindings(AvatarBindings* bindings)
{
    if (bindings == nullptr)
        return;
    for (Transform* transform : bindings->nodeTransforms)
        if (transform != nullptr)
            transform->RemoveEvent(OnNodeTransformEvent, bindings);
    VANTU_DELETE(bindings, kMemAnimation);
}

void WriteHumanPose(const AvatarBindings& bindings, const SkeletonPose& localPose)
{
    const size_t count = std::min<size_t>(bindings.nodeTransforms.size(), localPose.m_Count);
    for (size_t i = 1; i < count; ++i)
    {
        Transform* transform = bindings.nodeTransforms[i];
        if (transform == nullptr)
            continue;
        const xform& x = localPose.m_X[i];
        transform->GetLocalPositionStorage() = Vector3f(x.t.x, x.t.y, x.t.z);
        transform->GetLocalRotationStorage() = NormalizedPoseRotation(x.q);
        transform->AddPendingChanges(kPositionChanged | kRotationChanged);
    }
}

Quaternionf NormalizedPoseRotation(const Kinemot::float4& q)
{
    float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // A zero or broken rotation value turns into no rotation, never NaN.
    if (!(length > 0) || !std::isfinite(length))
        return Quaternionf(0, 0, 0, 1);
    return Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
}
