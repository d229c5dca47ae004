/*
 * Ties the value slots of an animation set to the transforms, properties and object references
 * below an animator's root, and writes evaluated values back to them. A bind hashes the path of
 * each transform in the hierarchy, looks up the paths the bindings name, and fills an evaluation
 * layout whose defaults come from the bound targets or the avatar's pose. Slots follow from order:
 * the n-th binding of an attribute owns the n-th value of that attribute, so binding and writing
 * have to count alike. Bound targets are listened to, and one that is destroyed is cleared from
 * the records. Avatar bindings do the same job for skeleton nodes and exposed transforms.
 */
#include "Runtime/Animation/AnimatorGenericBindings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/AnimationRuntime/AvatarConstant.h"
#include "Runtime/AnimationRuntime/CRC32.h"
#include "Runtime/AnimationRuntime/ClipSetBuilder.h"
#include "Runtime/AnimationRuntime/ControllerConstant.h"
#include "Runtime/AnimationRuntime/ControllerWorkspace.h"
#include "Runtime/AnimationRuntime/ValueArray.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"

using namespace Kinemot;

namespace
{
// The start value of a CRC-32. ExtendPathState also reads it as the sign that no name has been
// hashed yet; a finished hash is the complement of the running state.
constexpr uint32_t kInitialCRCState = 0xFFFFFFFFu;
// The largest difference per component at which a constant still counts as what its target already
// holds: against a constant 1, a current value of 1.000005 passes and 1.0001 does not.
constexpr float kTrimTolerance = 0.00001f;
const char* const kBindingsOutOfMemory = "The animator could not allocate its bindings";
// The after-load mode that tells a component its animated properties changed.
constexpr int kAnimatedPropertiesChanged = 16;

struct HierarchyEntry
{
    uint32_t pathHash;
    // Kept with the path: a class never changes while the entry is current.
    bool isRectTransform;
    // Null marks an empty slot of PathTable; entries made by the walk have a transform.
    Transform* transform;
};

// Adds one name to a running path hash, with a slash before it unless it is the first. From the
// root, "Hips" and then "Spine" hash as "Hips/Spine". The state stays uncomplemented so that the
// children can carry on from it.
uint32_t ExtendPathState(uint32_t state, const Transform& transform)
{
    const Vantu::GameObject* gameObject = transform.GetGameObject();
    const char* name = gameObject != nullptr ? gameObject->GetName() : "";
    return UpdateCRC32(state != kInitialCRCState ? UpdateCRC32(state, "/") : state, name);
}

// Depth first, a transform before its children, with an explicit stack: the
// scene, not the code, sets the depth.
void WalkHierarchy(Transform& root, std::vector<HierarchyEntry>& entries)
{
    entries.clear();
    struct Pending
    {
        Transform* transform;
        uint32_t state;
    };
    // The root begins with the untouched start value, which keeps its own name out of the paths
    // below it: renaming the animator's object breaks no binding.
    std::vector<Pending> stack = {{&root, kInitialCRCState}};
    while (!stack.empty())
    {
        Pending current = stack.back();
        stack.pop_back();
        entries.push_back(HierarchyEntry{
            ~current.state, current.transform->IsDerivedFromClassID(ClassID(RectTransform)), current.transform});
        // Pushed last to first, so the stack hands the children back first to last. That order
        // matters: of two siblings with the same name, the table keeps the one walked first.
        for (int i = current.transform->GetChildrenCount(); i-- > 0;)
        {
            Transform& child = current.transform->GetChild(i);
            stack.push_back(Pending{&child, ExtendPathState(current.state, child)});
        }
    }
    // The root's own path is empty: hash 0.
    entries[0].pathHash = 0;
}

// The walk's transforms by path: open addressing over the path hashes
// (CRCs, already well mixed), the first in walk order kept for each path.
class PathTable
{
public:
    void Build(const std::vector<HierarchyEntry>& entries)
    {
        // A power of two, so that the mask works as the modulo, and at least twice the entry
        // count, so that a probe meets an empty slot. With 20 entries the size goes 16, 32, 64 and
        // the mask is 63.
        size_t size = 16;
        while (size < entries.size() * 2)
            size *= 2;
        m_Mask = size - 1;
        // Also empties the table when a cached entry is built again for a changed hierarchy.
        m_Slots.assign(size, HierarchyEntry{0, false, nullptr});
        for (const HierarchyEntry& entry : entries)
        {
            // Starts at the slot the low bits name and moves on while another path holds it. In a
            // table of 16, the hashes 0x13 and 0x23 both start at slot 3, and the second ends up
            // in slot 4.
            size_t i = entry.pathHash & m_Mask;
            while (m_Slots[i].transform != nullptr && m_Slots[i].pathHash != entry.pathHash)
                i = (i + 1) & m_Mask;
            if (m_Slots[i].transform == nullptr)
                m_Slots[i] = entry;
        }
    }
    // The empty slot that ends the probe when no transform has the path.
    const HierarchyEntry& Find(uint32_t pathHash) const
    {
        // The loop has no bound of its own: it ends because Build leaves at least half of the
        // slots empty. Build must therefore have run first; a table without slots cannot be
        // searched.
        for (size_t i = pathHash & m_Mask;; i = (i + 1) & m_Mask)
        {
            const HierarchyEntry& slot = m_Slots[i];
            if (slot.transform == nullptr || slot.pathHash == pathHash)
                return slot;
        }
    }

private:
    std::vector<HierarchyEntry> m_Slots;
    size_t m_Mask = 0;
};

// One walked hierarchy. The root and the generation are the key of a cached entry; a lease that
// walks for itself leaves them at their defaults.
struct HierarchyPaths
{
    Transform* root = nullptr;
    uint64_t generation = 0;
    std::vector<HierarchyEntry> walk;
    PathTable table;
};

// The paths of the hierarchies bound last on this thread: animators of one
// rig bind again and again (every controller change) while the rig's names
// and shape stay. An entry is good only at the path generation it was made
// at, which every rename, re-parenting, child list edit and destruction
// moves on, so no entry can hand out a transform that left its path.
// Valid until the next call on the same thread: only HierarchyPathsLease calls it.
const HierarchyPaths& CachedHierarchyPaths(Transform& root)
{
    constexpr size_t kCachedRoots = 8;
    // Kept per thread, so binds on different threads share no entry and need no lock.
    thread_local HierarchyPaths t_Cache[kCachedRoots];
    thread_local size_t t_Next = 0;
    // Read before the walk: an edit meanwhile leaves the entry stale rather
    // than marked current.
    const uint64_t generation = GetTransformPathGeneration();
    HierarchyPaths* slot = nullptr;
    for (HierarchyPaths& paths : t_Cache)
        if (paths.root == &root)
        {
            if (paths.generation == generation)
                return paths;
            // A stale entry of the same root is built again in place, so one root does not take up
            // several slots.
            slot = &paths;
        }
    if (slot == nullptr)
    {
        // Slots are handed out in rotation, whatever their last use: after eight different roots,
        // the ninth replaces the first.
        slot = &t_Cache[t_Next];
        t_Next = (t_Next + 1) % kCachedRoots;
    }
    HierarchyPaths& paths = *slot;
    paths.root = &root;
    paths.generation = generation;
    WalkHierarchy(root, paths.walk);
    paths.table.Build(paths.walk);
    return paths;
}

// The paths of a hierarchy for one bind. A bind started from within
// another (a binding's own code may bind) walks for itself rather than
// rebuild an entry the outer bind still reads.
class HierarchyPathsLease
{
public:
    // Counts the leases open on this thread. The outermost one finds the count at 0 and reads the
    // cache; a nested one finds it above 0 and fills m_Own.
    explicit HierarchyPathsLease(Transform& root)
    {
        if (t_Leases++ == 0)
            m_Paths = &CachedHierarchyPaths(root);
        else
        {
            WalkHierarchy(root, m_Own.walk);
            m_Own.table.Build(m_Own.walk);
            m_Paths = &m_Own;
        }
    }
    // The count belongs to the thread, so a lease has to end on the thread that opened it.
    ~HierarchyPathsLease() { --t_Leases; }
    // A copy would lower the count twice for one opening, and its m_Paths could point into the
    // m_Own of another lease.
    HierarchyPathsLease(const HierarchyPathsLease&) = delete;
    HierarchyPathsLease& operator=(const HierarchyPathsLease&) = delete;
    const HierarchyPaths& Get() const { return *m_Paths; }

private:
    static thread_local int t_Leases;
    HierarchyPaths m_Own;
    const HierarchyPaths* m_Paths = nullptr;
};

thread_local int HierarchyPathsLease::t_Leases = 0;

// Null when the hierarchy has no transform at the path, since the empty slot that ends the probe
// has a null transform.
Transform* FindTransform(const PathTable& table, uint32_t pathHash)
{
    return table.Find(pathHash).transform;
}

// Whatever is not 1 or 2 is read as scale, so the caller has to rule out other attributes first.
// The fourth component is written for rotations alone.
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

// The index is the slot within the attribute's own array, not the binding's place in the set. An
// attribute outside 1 to 3 has no slot here and stores nothing.
void StoreTransformDefault(const Transform& target, uint32_t attribute, int32_t index, ValueArray& defaults)
{
    if (attribute == 1)
    {
        Vector3f p = target.GetLocalPosition();
        defaults.m_PositionValues[index] = float4{p.x, p.y, p.z, 0};
    }
    else if (attribute == 2)
    {
        Quaternionf q = target.GetLocalRotation();
        defaults.m_QuaternionValues[index] = float4{q.x, q.y, q.z, q.w};
    }
    else if (attribute == 3)
    {
        Vector3f s = target.GetLocalScale();
        defaults.m_ScaleValues[index] = float4{s.x, s.y, s.z, 1};
    }
}

// The whole record can go, unlike a transform's: float and object values are matched to their
// slots by their place in the list, so the records after it need nothing from this one.
void ResetTarget(std::vector<BoundValue>& values, Object* destroyed)
{
    for (BoundValue& value : values)
        if (value.targetObject == destroyed)
            value = BoundValue();
}

// The bindings are the listener's user data, so they have to stay alive while a target still holds
// the registration. One object can stand in several records and in more than one list, which is
// why each search runs to its end.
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

// Several records often share a target, such as the position and rotation of one transform. The
// HasEvent test keeps it to one registration per bindings object.
void Listen(AnimatorGenericBindings& bindings, const std::vector<BoundValue>& values)
{
    for (const BoundValue& value : values)
        if (value.targetObject != nullptr && !value.targetObject->HasEvent(OnTargetEvent, &bindings))
            value.targetObject->AddEvent(OnTargetEvent, &bindings);
}

// Records whose target was destroyed are passed over: OnTargetEvent has set them to null.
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
        // The store itself tells no one. This flag is what a later send of the pending changes
        // goes by.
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
        // The direct store goes past the setter, so what the transform derives from its scale is
        // refreshed here, after the new value is in place.
        transform.RefreshScaleKind();
        transform.AddPendingChanges(kScaleChanged);
    }
}

void WriteRootTransform(const AnimatorGenericBindings& bindings, Transform& transform, int32_t attribute,
                        const ValueArray& values, uint32_t index)
{
    // The same choice as in WriteTransformValues: one rectangle transform among the bound targets
    // sends the root through the setters too, even when the root is a plain transform.
    if (bindings.hasRectTransform)
        WriteTransform(transform, attribute, values, index);
    else
        StoreTransform(transform, attribute, values, index);
}

// Entries are set to null and not erased, because a place in nodeTransforms is the node's index
// and removing one would shift the nodes after it.
void OnNodeTransformEvent(void* userData, Object* sender, int eventType)
{
    if (eventType != kWillDestroyObjectEvent)
        return;
    AvatarBindings& bindings = *static_cast<AvatarBindings*>(userData);
    for (Transform*& transform : bindings.nodeTransforms)
        if (transform == sender)
            transform = nullptr;
    for (ExposedTransform& exposed : bindings.exposedTransforms)
        if (exposed.transform == sender)
            exposed.transform = nullptr;
}

// Sends OnAfterLoad once per run of changed writes to one target.
class ChangeGroup
{
public:
    void Changed(Object* target)
    {
        // The notice goes out when the target changes, so the writes to one object should lie side
        // by side. Changes to A, A, B, A give three calls: A, B and A again.
        if (target != m_Last && m_Last != nullptr)
            m_Last->OnAfterLoad(kAnimatedPropertiesChanged);
        m_Last = target;
    }
    // The last run has no later change to end it, so the group's end sends its notice. A group
    // without changes sends nothing.
    ~ChangeGroup()
    {
        if (m_Last != nullptr)
            m_Last->OnAfterLoad(kAnimatedPropertiesChanged);
    }

private:
    Object* m_Last = nullptr;
};
}  // namespace

// Gives one transform the hash WalkHierarchy would give it, without walking the hierarchy. The
// chain is collected from the transform upwards and hashed from its far end, so the names come in
// path order. For a transform that is not below root, the climb ends at the topmost parent and the
// hash covers the whole path from there.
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

namespace
{
// The avatar skeleton's nodes by id, built once per bind: the first node of
// each id, found by binary search.
class NodeIndex
{
public:
    // Without a skeleton the index is empty and Find answers -1 for any id.
    explicit NodeIndex(const Skeleton* skeleton)
        : NodeIndex(skeleton != nullptr ? skeleton->m_ID.Get() : nullptr, skeleton != nullptr ? skeleton->m_Count : 0)
    {
    }
    NodeIndex(const uint32_t* ids, uint32_t count)
    {
        count = ids != nullptr ? count : 0;
        m_Nodes.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
            m_Nodes.push_back(Item{ids[i], (int32_t)i});
        // Stable, so equal ids keep their node order and the binary search lands on the lowest
        // node. The ids 7, 3, 7 sort to nodes 1, 0, 2, and Find(7) gives node 0.
        std::stable_sort(m_Nodes.begin(), m_Nodes.end(), [](const Item& a, const Item& b) { return a.id < b.id; });
    }
    int32_t Find(uint32_t id) const
    {
        auto found = std::lower_bound(m_Nodes.begin(), m_Nodes.end(), id,
                                      [](const Item& item, uint32_t key) { return item.id < key; });
        return found != m_Nodes.end() && found->id == id ? found->node : -1;
    }

private:
    struct Item
    {
        uint32_t id;
        int32_t node;
    };
    std::vector<Item> m_Nodes;
};

// The pose at the node of the binding's path, for trimming without a
// hierarchy; false when the path is no node.
bool PoseValues(const AvatarConstant* avatar, const NodeIndex& nodes, uint32_t path, uint32_t attribute, float out[4])
{
    // The node comes from the skeleton while the values come from the pose, which may hold fewer
    // nodes, so the index is checked against the pose as well.
    const SkeletonPose* pose = avatar != nullptr ? avatar->m_AvatarSkeletonPose.Get() : nullptr;
    const int32_t node = nodes.Find(path);
    if (pose == nullptr || node < 0 || (uint32_t)node >= pose->m_Count)
        return false;
    const xform& x = pose->m_X[(size_t)node];
    const float4& v = attribute == 1 ? x.t : attribute == 2 ? x.q : x.s;
    // Four components are filled for every attribute; the caller compares three of them for a
    // position or a scale.
    out[0] = v.x, out[1] = v.y, out[2] = v.z, out[3] = v.w;
    return true;
}

// The number of transform bindings kept: a constant binding that differs
// from its target keeps every binding before it.
uint64_t KeptTransformCount(const AnimationSetBindings& set, const PathTable& entries, const AvatarConstant* avatar,
                            const NodeIndex& nodes, bool hierarchy)
{
    // Slots are counted in binding order, so constants can be dropped from the end but not from
    // the middle. With 10 varying bindings and constants at 10 to 13, of which only 11 differs
    // from its target, the result is 12: binding 10 stays although it is equal, and 12 and 13 go.
    uint64_t kept = set.varyingTransformBindingCount;
    uint64_t constant = 0;
    for (uint64_t i = set.varyingTransformBindingCount; i < set.transformBindingCount; ++i)
    {
        const TransformBinding& binding = set.transformBindings[i];
        const uint32_t count = binding.attribute == 2 ? 4 : binding.attribute == 1 || binding.attribute == 3 ? 3 : 1;
        const float* expected = set.constantValues + constant;
        // Moved on before any of the exits below, so that a binding passed over still uses up its
        // floats and the next one reads from the right place.
        constant += count;
        if (constant > set.constantValueCount || binding.attribute < 1 || binding.attribute > 3)
        {
            // Without enough stored values or a known attribute there is nothing to compare, so
            // the binding is kept.
            kept = i + 1;
            continue;
        }
        float current[4] = {0, 0, 0, 0};
        if (hierarchy)
        {
            const Transform* target = FindTransform(entries, binding.path);
            // A constant whose path leads nowhere changes nothing in the scene, so it does not
            // hold the tail back.
            if (target == nullptr)
                continue;
            CurrentValues(*target, binding.attribute, current);
        }
        else if (!PoseValues(avatar, nodes, binding.path, binding.attribute, current))
            continue;
        // The comparison is written as a negated "within tolerance", so a NaN on either side
        // counts as a difference and keeps the binding.
        for (uint32_t c = 0; c < count; ++c)
            if (!(std::fabs(current[c] - expected[c]) <= kTrimTolerance))
            {
                kept = i + 1;
                break;
            }
    }
    return kept;
}

// Which layers let root motion through: those without a skeleton mask, and
// those whose mask weights the root-motion bone (the root without one).
uint8_t* LayerRootMotionFlags(const ControllerConstant* controller, const AvatarConstant* avatar,
                              memory::Allocator& allocator, uint32_t& count)
{
    // The count is set back to 0 when the allocation fails, so the caller does not store a layer
    // count without flags behind it.
    count = controller != nullptr ? controller->m_LayerArray.m_Count : 0;
    uint8_t* flags = count > 0 ? allocator.ConstructArray<uint8_t>(count) : nullptr;
    if (flags == nullptr)
    {
        count = 0;
        return nullptr;
    }
    const uint32_t bone = RootMotionBoneID(avatar);
    for (uint32_t i = 0; i < count; ++i)
        flags[i] = LayerPassesRootMotion(controller->m_LayerArray[i]->m_SkeletonMask.Get(), bone) ? 1 : 0;
    return flags;
}

// Builds the bindings for both kinds of animator. With a hierarchy, transforms are found by path
// and get a record each. Without one, transform values are only mapped to skeleton nodes, and the
// transforms that are left serve the float and object bindings. Null is returned when the set has
// no value layout or memory runs out.
AnimatorGenericBindings* CreateBindings(const AnimationSetBindings& set, Transform& root, const AvatarConstant* avatar,
                                        const ControllerConstant* controller, bool trimming,
                                        memory::Allocator& allocator, bool hierarchy)
{
    if (set.animationSet == nullptr || set.animationSet->m_DynamicValueConstant == nullptr)
        return nullptr;
    const Skeleton* skeleton = avatar != nullptr ? avatar->m_AvatarSkeleton.Get() : nullptr;
    const uint32_t nodeCount = skeleton != nullptr ? skeleton->m_Count : 0;
    const NodeIndex nodes(skeleton);
    // Has to live to the end of the function: the walk and the table below are references into it,
    // and the binding code called further down may start a bind of its own.
    const HierarchyPathsLease lease(root);
    const HierarchyPaths& paths = lease.Get();
    const std::vector<HierarchyEntry>& walk = paths.walk;
    const PathTable& entries = paths.table;
    // Without a hierarchy the transforms left are the exposed ones, found
    // by the position of their path among the avatar's name ids.
    std::vector<Transform*> exposedByNode;
    if (!hierarchy)
    {
        exposedByNode.assign(nodeCount, nullptr);
        const NodeIndex names(avatar != nullptr ? avatar->m_SkeletonNameIDArray.Get() : nullptr,
                              avatar != nullptr ? avatar->m_SkeletonNameIDCount : 0);
        for (const HierarchyEntry& entry : walk)
        {
            const int32_t n = names.Find(entry.pathHash);
            // The first transform in walk order keeps the node. A place in the name id array is
            // used as a node index, hence the check against the node count.
            if (n >= 0 && (uint32_t)n < nodeCount && exposedByNode[(size_t)n] == nullptr)
                exposedByNode[(size_t)n] = entry.transform;
        }
    }
    // Finds the object for float and object bindings. Null means that the path has no transform,
    // and the binding's record then stays as resize left it.
    auto bindingTarget = [&](uint32_t path) -> Transform*
    {
        if (hierarchy)
            return FindTransform(entries, path);
        const int32_t node = nodes.Find(path);
        return node >= 0 ? exposedByNode[(size_t)node] : nullptr;
    };

    AnimatorGenericBindings* bindings = VANTU_NEW(AnimatorGenericBindings, kMemAnimation);
    bindings->allocator = &allocator;
    const uint64_t kept =
        trimming ? KeptTransformCount(set, entries, avatar, nodes, hierarchy) : set.transformBindingCount;
    // Stays false with trimming off, even when the set has no constant bindings.
    bindings->allConstantsTrimmed = trimming && kept == set.varyingTransformBindingCount;

    // The value layout: the dropped constant bindings are the set's last values.
    const ValueArrayConstant& full = *set.animationSet->m_DynamicValueConstant;
    // Each transform binding stands for one entry of the value layout. With 12 transform bindings,
    // 10 of them kept, and 30 entries in the full layout, 2 are dropped and 28 remain.
    const uint32_t dropped = (uint32_t)(set.transformBindingCount - kept);
    const uint32_t count = full.m_Count >= dropped ? full.m_Count - dropped : 0;
    // The set outlives its animators' bindings (the layout points at it
    // too), so an untrimmed binding reads the set's values in place.
    const bool shared = dropped == 0;
    ValueArrayConstant* own = shared ? nullptr : allocator.Construct<ValueArrayConstant>();
    ValueConstant* copied = shared ? nullptr : allocator.ConstructArray<ValueConstant>(count);
    bindings->valueConstant = shared ? &full : own;
    // Null when the set's layout is shared, which tells the destruction that there is no layout of
    // its own to release.
    bindings->ownValueConstant = own;
    EvaluationConstant* layout = allocator.Construct<EvaluationConstant>();
    bindings->layout = layout;
    if (bindings->valueConstant == nullptr || layout == nullptr)
    {
        // The copied values are not yet attached to the layout, so destroying the bindings would
        // not reach them.
        if (copied != nullptr)
            allocator.Deallocate(copied);
        ErrorString(kBindingsOutOfMemory);
        DestroyAnimatorGenericBindings(bindings);
        return nullptr;
    }
    if (own != nullptr)
    {
        for (uint32_t i = 0; copied != nullptr && i < count; ++i)
            copied[i] = full.m_ValueArray[i];
        // A failed copy leaves an empty layout for now; the check after binding turns it into a
        // failed bind.
        own->m_Count = copied != nullptr ? count : 0;
        own->m_ValueArray.Set(copied);
    }
    layout->m_DynamicValueConstant = bindings->valueConstant;
    // Built from the trimmed layout, so the value arrays have no room for the dropped constants.
    layout->m_DefaultValues = BuildValueArray(*bindings->valueConstant, allocator);
    bindings->defaultValues = layout->m_DefaultValues;
    layout->m_AvatarConstant = avatar;
    layout->m_ControllerConstant = controller;
    layout->m_AnimationSet = set.animationSet;
    if (nodeCount > 0)
    {
        layout->m_NodeValueIndexes = allocator.ConstructArray<SkeletonValueIndexes>(nodeCount);
        layout->m_NodeCount = nodeCount;
        for (uint32_t n = 0; n < nodeCount; ++n)
            layout->m_NodeValueIndexes[n] = SkeletonValueIndexes{-1, -1, -1};
    }
    layout->m_RootMotionThroughMask = LayerRootMotionFlags(controller, avatar, allocator, layout->m_LayerCount);

    // Transform bindings, with one running slot counter per attribute.
    int32_t counters[4] = {0, 0, 0, 0};
    if (hierarchy)
        bindings->transformValues.resize(kept);
    for (uint64_t i = 0; i < kept; ++i)
    {
        const TransformBinding& binding = set.transformBindings[i];
        // Unknown attributes share counter 0 and so do not disturb the slots of the others. The
        // attributes 1, 2, 1 get the slots 0, 0 and 1. WriteTransformValues repeats this count and
        // has to change along with it.
        const uint32_t attribute = binding.attribute <= 3 ? binding.attribute : 0;
        const int32_t index = counters[attribute]++;
        const HierarchyEntry* entry = hierarchy ? &entries.Find(binding.path) : nullptr;
        Transform* target = entry != nullptr ? entry->transform : nullptr;
        // The node map: the node of the matched transform's own path, or
        // without a hierarchy the node of the binding's path.
        const int32_t node = hierarchy && target == nullptr ? -1 : nodes.Find(binding.path);
        if (node >= 0 && attribute != 0)
        {
            SkeletonValueIndexes& slots = layout->m_NodeValueIndexes[(size_t)node];
            (attribute == 1 ? slots.position : attribute == 2 ? slots.rotation : slots.scale) = index;
        }
        // The records stay empty without a hierarchy, so WriteTransformValues has nothing to write
        // for such an animator.
        if (!hierarchy)
            continue;
        BoundValue& value = bindings->transformValues[i];
        value.kind = (int32_t)binding.attribute;
        // Stored even when null: the record keeps its kind, which the count of the later slots
        // depends on.
        value.targetObject = target;
        if (target == nullptr)
            continue;
        bindings->hasRectTransform = bindings->hasRectTransform || entry->isRectTransform;
        // The root's slots are remembered because WriteRootTransformValues writes the root on its
        // own, depending on root motion.
        if (target == &root)
        {
            if (attribute == 1)
                bindings->rootPositionIndex = index;
            else if (attribute == 2)
                bindings->rootRotationIndex = index;
            else if (attribute == 3)
                bindings->rootScaleIndex = index;
        }
        // Any bound transform asks for both position and rotation; scale is added only when a
        // scale is bound.
        bindings->changeMask |= kPositionChanged | kRotationChanged;
        if (attribute == 3)
            bindings->changeMask |= kScaleChanged;
        // Listening and the default while the transform is at hand: a rig's
        // transforms lie apart in memory, and each visit costs a miss.
        if (!target->HasEvent(OnTargetEvent, bindings))
            target->AddEvent(OnTargetEvent, bindings);
        // What the transform holds at bind time becomes its default value.
        if (layout->m_DefaultValues != nullptr)
            StoreTransformDefault(*target, attribute, index, *layout->m_DefaultValues);
    }

    AnimationBindingCache* cache = GetAnimationBindingCache();
    // Sized to the full binding lists, bound or not, because the place in the list is also the
    // value's slot.
    bindings->genericValues.resize(set.genericBindingCount);
    bindings->objectValues.resize(set.objectReferenceBindingCount);
    for (uint64_t i = 0; cache != nullptr && i < set.genericBindingCount; ++i)
        if (Transform* target = bindingTarget(set.genericBindings[i].path))
            cache->BindFloatValue(set.genericBindings[i], *target, bindings->genericValues[i]);
    for (uint64_t i = 0; cache != nullptr && i < set.objectReferenceBindingCount; ++i)
        if (Transform* target = bindingTarget(set.objectReferenceBindings[i].path))
            cache->BindObjectValue(set.objectReferenceBindings[i], *target, bindings->objectValues[i]);

    // Registered after the cache has filled in the targets. The transforms were registered in
    // their own loop, and a target found in both is not added twice.
    Listen(*bindings, bindings->genericValues);
    Listen(*bindings, bindings->objectValues);

    // Checked after the listeners are in place, so the way out is the full destruction, which
    // removes them again before the memory goes.
    if (layout->m_DefaultValues == nullptr || (!shared && count > 0 && copied == nullptr) ||
        (nodeCount > 0 && layout->m_NodeValueIndexes == nullptr))
    {
        ErrorString(kBindingsOutOfMemory);
        DestroyAnimatorGenericBindings(bindings);
        return nullptr;
    }
    ValueArray& defaults = *layout->m_DefaultValues;
    const SkeletonPose* pose = avatar != nullptr ? avatar->m_AvatarSkeletonPose.Get() : nullptr;
    // Without transforms to read, the defaults come from the avatar's pose, used only when it has
    // one entry per skeleton node.
    if (!hierarchy && nodeCount > 0 && pose != nullptr && pose->m_Count == nodeCount)
        ValuesFromSkeletonPose(*skeleton, *pose, layout->m_NodeValueIndexes, defaults);
    // The property's present value is its default. Both counts bound the loop, and an unbound
    // record leaves its slot as it was built.
    for (size_t i = 0; i < bindings->genericValues.size() && i < defaults.m_FloatCount; ++i)
        if (bindings->genericValues[i].kind != kUnboundValue)
            defaults.m_FloatValues[i] = ReadFloatValue(bindings->genericValues[i]);
    for (size_t i = 0; i < bindings->objectValues.size() && i < defaults.m_IntCount; ++i)
        if (bindings->objectValues[i].kind != kUnboundValue)
            defaults.m_IntValues[i] = ReadObjectValue(bindings->objectValues[i]);
    // The controller's parameter defaults go in last, through the set's value map, after the
    // values read from bound properties.
    if (controller != nullptr && !controller->m_Values.IsNull() && !controller->m_DefaultValues.IsNull() &&
        set.animationSet->m_ValueMap != nullptr)
        ValuesFromParameters(*controller->m_Values, *controller->m_DefaultValues, *bindings->valueConstant, defaults,
                             set.animationSet->m_ValueMap);
    return bindings;
}
}  // namespace

// For animators whose transforms exist: trimming compares the constants with the scene's current
// values, and the defaults are read from it.
AnimatorGenericBindings* CreateAnimatorGenericBindings(const AnimationSetBindings& set, Transform& root,
                                                       const AvatarConstant* avatar,
                                                       const ControllerConstant* controller, bool trimming,
                                                       memory::Allocator& allocator)
{
    return CreateBindings(set, root, avatar, controller, trimming, allocator, true);
}

// For animators without a transform hierarchy: trimming and the transform defaults go by the
// avatar's skeleton pose instead.
AnimatorGenericBindings* CreateOptimizedAnimatorGenericBindings(const AnimationSetBindings& set, Transform& root,
                                                                const AvatarConstant* avatar,
                                                                const ControllerConstant* controller, bool trimming,
                                                                memory::Allocator& allocator)
{
    return CreateBindings(set, root, avatar, controller, trimming, allocator, false);
}

// Accepts null and also bindings whose creation stopped halfway. The listeners go first, since
// each holds a pointer to the bindings. The allocator given at creation must still be alive.
void DestroyAnimatorGenericBindings(AnimatorGenericBindings* bindings)
{
    if (bindings == nullptr)
        return;
    StopListening(*bindings, bindings->transformValues);
    StopListening(*bindings, bindings->genericValues);
    StopListening(*bindings, bindings->objectValues);
    // The layout owns the defaults, the node map and the layer flags.
    ReleaseEvaluationConstant(bindings->layout, *bindings->allocator);
    ReleaseValueArrayConstant(bindings->ownValueConstant, *bindings->allocator);
    VANTU_DELETE(bindings, kMemAnimation);
}

// Writes the bound transforms' local values and leaves the sending of the changes to a later step.
// The skip parameter leaves out one transform, such as a root that is written separately; null
// skips none.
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
        // Counted before the tests below, so a destroyed or skipped target still uses up its slot.
        // Moved after them, each later value of that attribute would go to the wrong transform.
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

// Once root motion has been applied, the root's position and rotation are not taken from the
// curves, so they count only without it. Scale counts either way.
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
    // Unlike WriteTransformValues, this sends the root's changes itself, in one go after the last
    // of its writes.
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
        // A write that reports no change ends here, so its target gets no notice.
        if (value.kind == kUnboundValue || !WriteFloatValue(value, values.m_FloatValues[i]))
            continue;
        // A float value can move a rectangle transform, so its position is marked as changed as
        // well as its target being notified.
        if (value.targetObject->IsDerivedFromClassID(ClassID(RectTransform)))
            static_cast<Transform*>(value.targetObject)->AddPendingChanges(kPositionChanged);
        group.Changed(value.targetObject);
    }
}

// Works like WriteFloatValues, but reads the integer slots: an object reference travels through
// the value arrays as an integer, the form ReadObjectValue gives for the defaults.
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
    // Marks the skeleton nodes the human pose drives, so that the walk below binds no others.
    std::vector<uint8_t> wanted(nodes, 0);
    for (uint32_t i = 0; i < avatar.m_HumanSkeletonIndexCount; ++i)
    {
        int32_t node = avatar.m_HumanSkeletonIndexArray[i];
        if (node < 0 || (uint32_t)node >= nodes)
            continue;
        // Entries after the first mark just their own node. The first also marks its chain of
        // parents, so the nodes between it and the skeleton's root are bound too.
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
    const HierarchyPathsLease lease(root);
    for (const HierarchyEntry& entry : lease.Get().walk)
    {
        const int32_t node = nodes > 0 ? FindSkeletonNode(skeleton, entry.pathHash) : -1;
        // The first transform in walk order keeps its node; later ones with the same path are
        // passed over.
        if (node < 0 || wanted[(size_t)node] == 0 || bindings->nodeTransforms[(size_t)node] != nullptr)
            continue;
        bindings->nodeTransforms[(size_t)node] = entry.transform;
        // Scale is left out because WriteHumanPose stores positions and rotations only.
        bindings->changeMask = kPositionChanged | kRotationChanged;
        if (!entry.transform->HasEvent(OnNodeTransformEvent, bindings))
            entry.transform->AddEvent(OnNodeTransformEvent, bindings);
    }
    return bindings;
}

// Binds the root's direct children, the transforms that follow a bone when the skeleton itself has
// no transforms. Deeper transforms are not looked at.
AvatarBindings* CreateOptimizedAvatarBindings(Transform& root, const AvatarConstant& avatar)
{
    AvatarBindings* bindings = VANTU_NEW(AvatarBindings, kMemAnimation);
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    const NodeIndex names(avatar.m_SkeletonNameIDArray.Get(), avatar.m_SkeletonNameIDCount);
    const NodeIndex nodes(skeleton);
    for (int i = 0; i < root.GetChildrenCount(); ++i)
    {
        Transform& child = root.GetChild(i);
        const int32_t index = names.Find(ComputeTransformPathHash(root, child));
        // A child follows the node of its own path unless its skinned mesh names a root bone the
        // skeleton knows. That also binds a child whose own path is no node: its index is then -1
        // while the followed node is valid.
        int32_t followed = index;
        // A skinned mesh follows its root bone wherever it hangs.
        const Vantu::GameObject* gameObject = child.GetGameObject();
        const SkinnedMeshRenderer* skin = gameObject != nullptr
                                              ? static_cast<const SkinnedMeshRenderer*>(
                                                    gameObject->GetComponentDerivedFrom(ClassID(SkinnedMeshRenderer)))
                                              : nullptr;
        const Mesh* mesh = skin != nullptr ? skin->GetMesh() : nullptr;
        if (mesh != nullptr && mesh->GetRootBoneNameHash() != 0)
        {
            const int32_t bone = nodes.Find(mesh->GetRootBoneNameHash());
            if (bone >= 0)
                followed = bone;
        }
        if (followed == -1)
            continue;
        bindings->exposedTransforms.push_back(ExposedTransform{&child, index, followed});
        if (!child.HasEvent(OnNodeTransformEvent, bindings))
            child.AddEvent(OnNodeTransformEvent, bindings);
    }
    return bindings;
}

// Takes the pose in global space and sets world position and rotation; the scale in the pose is
// not used.
void WriteExposedTransforms(const AvatarBindings& bindings, const SkeletonPose& globalPose)
{
    for (const ExposedTransform& exposed : bindings.exposedTransforms)
    {
        // Leaves out a transform destroyed since the bind, and a node outside the pose it is
        // given.
        if (exposed.transform == nullptr || exposed.followedNode < 0 ||
            (uint32_t)exposed.followedNode >= globalPose.m_Count)
            continue;
        const xform& x = globalPose.m_X[(size_t)exposed.followedNode];
        exposed.transform->SetPositionAndRotation(Vector3f(x.t.x, x.t.y, x.t.z), NormalizedPoseRotation(x.q));
    }
}

// Each transform still alive loses its listener before the memory goes, since the event holds a
// pointer to these bindings. Destroyed ones were set to null by OnNodeTransformEvent.
void DestroyAvatarBindings(AvatarBindings* bindings)
{
    if (bindings == nullptr)
        return;
    for (Transform* transform : bindings->nodeTransforms)
        if (transform != nullptr)
            transform->RemoveEvent(OnNodeTransformEvent, bindings);
    for (const ExposedTransform& exposed : bindings->exposedTransforms)
        if (exposed.transform != nullptr)
            exposed.transform->RemoveEvent(OnNodeTransformEvent, bindings);
    VANTU_DELETE(bindings, kMemAnimation);
}

void WriteHumanPose(const AvatarBindings& bindings, const SkeletonPose& localPose)
{
    const size_t count = std::min<size_t>(bindings.nodeTransforms.size(), localPose.m_Count);
    // Starts at 1: node 0 is left alone even when a transform is bound to it. The smaller of the
    // two counts keeps both arrays in range.
    for (size_t i = 1; i < count; ++i)
    {
        Transform* transform = bindings.nodeTransforms[i];
        if (transform == nullptr)
            continue;
        const xform& x = localPose.m_X[i];
        transform->GetLocalPositionStorage() = Vector3f(x.t.x, x.t.y, x.t.z);
        transform->GetLocalRotationStorage() = NormalizedPoseRotation(x.q);
        // The direct stores above send nothing, so both changes are flagged here for the later
        // send.
        transform->AddPendingChanges(kPositionChanged | kRotationChanged);
    }
}

Quaternionf NormalizedPoseRotation(const Kinemot::float4& q)
{
    // Squares that overflow give an infinite length and a NaN component gives a NaN length; the
    // test below catches both.
    float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // A zero or broken rotation value turns into no rotation, never NaN.
    if (!(length > 0) || !std::isfinite(length))
        return Quaternionf(0, 0, 0, 1);
    // For example (0, 3, 0, 4) has length 5 and becomes (0, 0.6, 0, 0.8).
    return Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
}
