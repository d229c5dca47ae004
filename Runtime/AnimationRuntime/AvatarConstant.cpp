/*
 * Holds the avatar's static data: how it is read and written, built in memory, upgraded from older
 * stored versions, checked and released. Skeletons refer to one another through index arrays in
 * which -1 means that there is no matching node, and these maps are made by comparing node ids.
 * Transfer moves the members through whichever transfer function it is given, and the safe read
 * then migrates older data. ValidateAvatarConstant checks the indexes and array sizes that later
 * code relies on, and reports the first problem as a text, or null when it finds none.
 */
#include "Runtime/AnimationRuntime/AvatarConstant.h"

#include <cstddef>
#include <cstring>

#include "Runtime/AnimationRuntime/BlobTransfer.h"

namespace Kinemot
{
// The byte reads copy these records' stored words straight in: their stored
// members must lie back to back from the start.
static_assert(sizeof(xform) == xform::kStoredSize && offsetof(xform, s) == 32);
static_assert(sizeof(Node) == Node::kStoredSize && offsetof(Node, m_AxesId) == 4);
// For Axes, Handle and Collider only the end of the last member is compared, so these types may
// have tail padding in memory. xform and Node must match their stored size exactly.
static_assert(offsetof(Axes, m_Type) + 4 == Axes::kStoredSize && offsetof(Axes, m_Limit) == 48);
static_assert(offsetof(Handle, m_ID) + 4 == Handle::kStoredSize);
static_assert(offsetof(Collider, m_MaxLimitZ) + 4 == Collider::kStoredSize);
namespace
{
// Turns the relative weights into fractions of the whole body. The weights add up to about 82.5,
// so the first bone gets 12 / 82.5, about 0.145, and the bones with weight 0 stay at 0.
struct DefaultMasses
{
    float values[kHumanBoneCount];
    DefaultMasses()
    {
        static const float kWeights[kHumanBoneCount] = {12,   10, 10, 4,    4,    0.8f, 0.8f, 2.5f, 24,   1, 4, 0.5f,
                                                        0.5f, 2,  2,  1.5f, 1.5f, 0.5f, 0.5f, 0.2f, 0.2f, 0, 0, 0};
        // Summed in 32-bit floats in bone order, as the data tools do.
        float sum = 0;
        for (float weight : kWeights)
            sum += weight;
        for (int i = 0; i < kHumanBoneCount; ++i)
            values[i] = kWeights[i] / sum;
    }
};

// Reads one of the two arrays that share a skeleton's node count.
template <class TransferFunction, class E>
void TransferSharedCountArray(TransferFunction& transfer, BlobTransferContext& context, uint32_t& shared, bool& counted,
                              OffsetPtr<E>& elements, const char* name)
{
    // The count goes through a local copy so that reading the second array cannot overwrite the
    // first count before the two are compared. If 5 nodes and then 4 ids are read, the second call
    // sees counted set and 4 != 5, and marks the data as damaged. When writing, the shared count
    // is left untouched.
    uint32_t count = shared;
    TransferBlobArray(transfer, context, count, elements, name);
    if constexpr (kIsByteRead<TransferFunction> || kIsSafeRead<TransferFunction>)
    {
        // Valid data stores one count twice; unequal copies would let one
        // array be indexed beyond its end.
        if (counted && count != shared)
            context.MarkDamaged("a skeleton's node and id counts differ");
        counted = true;
        shared = count;
    }
}

// -1 is the accepted value for "none". With a count of 3, the values -1, 0 and 2 pass while 3 and
// -2 fail. With a count of 0 only -1 passes.
bool IndexInRange(int32_t index, uint32_t count)
{
    return index == -1 || (index >= 0 && (uint32_t)index < count);
}

uint32_t NodeCount(const OffsetPtr<Skeleton>& skeleton)
{
    return skeleton.IsNull() ? 0 : skeleton->m_Count;
}

// Returns null when there is no problem, and an absent skeleton counts as valid. The arrays are
// tested for presence before the loop reads from them.
const char* ValidateSkeleton(const Skeleton* skeleton)
{
    if (skeleton == nullptr)
        return nullptr;
    if (skeleton->m_Count > kMaximumSkeletonNodes)
        return "a skeleton has more than 65535 nodes";
    if (skeleton->m_Count > 0 && (skeleton->m_Node.IsNull() || skeleton->m_ID.IsNull()))
        return "a skeleton's node and id counts differ";
    if (skeleton->m_AxesCount > 0 && skeleton->m_AxesArray.IsNull())
        return "a skeleton's axes are missing";
    const Node* nodes = skeleton->m_Node.Get();
    for (uint32_t i = 0; i < skeleton->m_Count; ++i)
    {
        // Parents have to come first, so node 0 can only be a root and node 3 may name 0, 1, 2 or
        // -1. This rules out cycles and lets a single forward pass finish each parent before its
        // children.
        if (nodes[i].m_ParentId != -1 && (nodes[i].m_ParentId < 0 || (uint32_t)nodes[i].m_ParentId >= i))
            return "a node's parent does not come before it";
        if (!IndexInRange(nodes[i].m_AxesId, skeleton->m_AxesCount))
            return "a node's axes index is out of range";
    }
    return nullptr;
}

// An optional pose may be empty; otherwise it has one transform per node.
const char* ValidatePose(const SkeletonPose* pose, const Skeleton* skeleton, bool optional = false)
{
    // A missing skeleton or pose counts as zero entries. A null pose is therefore accepted for an
    // empty skeleton, and for any skeleton when the pose is optional.
    uint32_t nodes = skeleton != nullptr ? skeleton->m_Count : 0;
    uint32_t count = pose != nullptr ? pose->m_Count : 0;
    if ((count != nodes && !(optional && count == 0)) || (count > 0 && pose->m_X.IsNull()))
        return "a pose does not have one transform per node";
    return nullptr;
}

// range is the node count of the skeleton that the entries point into, while count is the length
// of the array itself. The two usually belong to different skeletons.
const char* ValidateIndexArray(const OffsetPtr<int32_t>& indexes, uint32_t count, uint32_t range)
{
    if (count > 0 && indexes.IsNull())
        return "an index array is missing";
    for (uint32_t i = 0; i < count; ++i)
        if (!IndexInRange(indexes[i], range))
            return "an index array names a missing node";
    return nullptr;
}

// A human may lack a hand, so null is valid.
const char* ValidateHand(const Hand* hand, uint32_t nodes)
{
    if (hand == nullptr)
        return nullptr;
    for (int32_t index : hand->m_HandBoneIndex)
        if (!IndexInRange(index, nodes))
            return "a hand bone names a missing node";
    return nullptr;
}

const char* ValidateHuman(const Human& human)
{
    const Skeleton* skeleton = human.m_Skeleton.Get();
    // The skeleton is checked first because its node count is the limit for the pose, the bone
    // indexes and the hands below.
    if (const char* problem = ValidateSkeleton(skeleton))
        return problem;
    if (const char* problem = ValidatePose(human.m_SkeletonPose.Get(), skeleton))
        return problem;
    uint32_t nodes = skeleton != nullptr ? skeleton->m_Count : 0;
    for (int i = 0; i < kHumanBoneCount; ++i)
    {
        if (!IndexInRange(human.m_HumanBoneIndex[i], nodes))
            return "a human bone names a missing node";
        if (!IndexInRange(human.m_ColliderIndex[i], human.m_ColliderCount))
            return "a collider index is out of range";
    }
    if (const char* problem = ValidateHand(human.m_LeftHand.Get(), nodes))
        return problem;
    if (const char* problem = ValidateHand(human.m_RightHand.Get(), nodes))
        return problem;
    if ((human.m_HandlesCount > 0 && human.m_Handles.IsNull()) ||
        (human.m_ColliderCount > 0 && human.m_ColliderArray.IsNull()))
        return "an array of the human is missing";
    // The cast turns an all-ones parent index into -1, which passes as "no bone". The arrays were
    // tested for null just above, so the handles can be read here.
    for (uint32_t i = 0; i < human.m_HandlesCount; ++i)
        if (!IndexInRange((int32_t)human.m_Handles[i].m_ParentHumanIndex, kHumanBoneCount))
            return "a handle names a missing human bone";
    return nullptr;
}

// Migrations of data stored before version 3, after the members were read.
void MigrateAvatarConstant(AvatarConstant& avatar, int storedVersionAtMost1, int storedVersionAtMost2,
                           memory::Allocator& allocator)
{
    Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    uint32_t nodes = skeleton != nullptr ? skeleton->m_Count : 0;
    // Such data gets its root-motion skeleton here, as a full copy of the avatar skeleton together
    // with its pose.
    if (storedVersionAtMost1 && avatar.m_RootMotionBoneIndex != -1 && skeleton != nullptr)
    {
        Skeleton* rootSkeleton = CreateSkeleton(nodes, skeleton->m_AxesCount, allocator);
        if (rootSkeleton != nullptr)
            CopySkeleton(*skeleton, *rootSkeleton);
        avatar.m_RootMotionSkeleton.Set(rootSkeleton);
        SkeletonPose* rootPose = CreateSkeletonPose(nodes, allocator);
        const SkeletonPose* pose = avatar.m_AvatarSkeletonPose.Get();
        if (rootPose != nullptr && pose != nullptr)
        {
            // The smaller count is used because the stored pose may be shorter than the skeleton,
            // and a pose whose transforms could not be allocated has a count of 0.
            uint32_t copied = pose->m_Count < rootPose->m_Count ? pose->m_Count : rootPose->m_Count;
            for (uint32_t i = 0; i < copied; ++i)
                rootPose->m_X[i] = pose->m_X[i];
        }
        avatar.m_RootMotionSkeletonPose.Set(rootPose);
        // The copy has the same nodes in the same order, so its map to the avatar skeleton is the
        // identity: 0, 1, 2 and so on.
        int32_t* indexes = allocator.ConstructArray<int32_t>(nodes);
        for (uint32_t i = 0; indexes != nullptr && i < nodes; ++i)
            indexes[i] = (int32_t)i;
        avatar.m_RootMotionSkeletonIndexArray.Set(indexes);
        avatar.m_RootMotionSkeletonIndexCount = indexes != nullptr ? nodes : 0;
    }
    // Builds the avatar-to-human map by inverting the stored human-to-avatar map. With 3 avatar
    // nodes and a forward map of {2, 0}, the result is {1, -1, 0}.
    if (storedVersionAtMost2 && avatar.HasHumanSkeleton())
    {
        int32_t* reverse = allocator.ConstructArray<int32_t>(nodes);
        for (uint32_t k = 0; reverse != nullptr && k < nodes; ++k)
            reverse[k] = -1;
        const uint32_t humanNodes = avatar.m_Human->m_Skeleton->m_Count;
        const int32_t* forward = avatar.m_HumanSkeletonIndexArray.Get();
        // Both limits are needed, because the stored index array may be shorter or longer than the
        // human skeleton.
        for (uint32_t i = 0;
             reverse != nullptr && forward != nullptr && i < humanNodes && i < avatar.m_HumanSkeletonIndexCount; ++i)
        {
            int32_t j = forward[i];
            // The entries come from stored data, so each one is range checked before it is used as
            // an index to write through.
            if (j >= 0 && (uint32_t)j < nodes)
                reverse[j] = (int32_t)i;
        }
        avatar.m_HumanSkeletonReverseIndexArray.Set(reverse);
        // The count is set along with the pointer and stays 0 when the allocation failed, so it
        // never promises entries that do not exist.
        avatar.m_HumanSkeletonReverseIndexCount = reverse != nullptr ? nodes : 0;
    }
}
}  // namespace

const float* GetDefaultHumanBoneMasses()
{
    // A function-local static is built on the first call, and C++ makes that initialisation happen
    // once even when several threads arrive together.
    static const DefaultMasses s_Masses;
    return s_Masses.values;
}

// -1 marks a bone without a node. Zero would name the skeleton's first node.
Hand::Hand()
{
    for (int32_t& index : m_HandBoneIndex)
        index = -1;
}

// No bone has a node or a collider until one is assigned, while the masses start from the
// normalised defaults.
Human::Human()
{
    const float* masses = GetDefaultHumanBoneMasses();
    for (int i = 0; i < kHumanBoneCount; ++i)
    {
        m_HumanBoneIndex[i] = -1;
        m_HumanBoneMass[i] = masses[i];
        m_ColliderIndex[i] = -1;
    }
}

// A human whose skeleton is missing or has no nodes counts as having none, so a caller that gets
// true may dereference both pointers.
bool AvatarConstant::HasHumanSkeleton() const
{
    return !m_Human.IsNull() && !m_Human->m_Skeleton.IsNull() && m_Human->m_Skeleton->m_Count > 0;
}

template <class TransferFunction>
void Skeleton::Transfer(TransferFunction& transfer, BlobTransferContext& context)
{
    // Starts false so that the node array sets m_Count and the id array is then compared with it.
    bool counted = false;
    TransferSharedCountArray(transfer, context, m_Count, counted, m_Node, "m_Node");
    TransferSharedCountArray(transfer, context, m_Count, counted, m_ID, "m_ID");
    TransferBlobArray(transfer, context, m_AxesCount, m_AxesArray, "m_AxesArray");
}

template <class TransferFunction>
void SkeletonPose::Transfer(TransferFunction& transfer, BlobTransferContext& context)
{
    TransferBlobArray(transfer, context, m_Count, m_X, "m_X");
}

template <class TransferFunction>
void Hand::Transfer(TransferFunction& transfer, BlobTransferContext& context)
{
    TransferStaticArray(transfer, context, m_HandBoneIndex, "m_HandBoneIndex");
}

template <class TransferFunction>
void Human::Transfer(TransferFunction& transfer, BlobTransferContext& context)
{
    // Once the context is marked damaged, a byte read stops before taking further members.
    if constexpr (kIsByteRead<TransferFunction>)
        if (context.IsDamaged())
            return;
    // A byte read takes the members in exactly this sequence, so moving, adding or removing a line
    // changes the stored layout.
    transfer.Transfer(m_RootX, "m_RootX");
    TransferOffsetPtr(transfer, context, m_Skeleton, "m_Skeleton");
    TransferOffsetPtr(transfer, context, m_SkeletonPose, "m_SkeletonPose");
    TransferOffsetPtr(transfer, context, m_LeftHand, "m_LeftHand");
    TransferOffsetPtr(transfer, context, m_RightHand, "m_RightHand");
    TransferBlobArray(transfer, context, m_HandlesCount, m_Handles, "m_Handles");
    TransferBlobArray(transfer, context, m_ColliderCount, m_ColliderArray, "m_ColliderArray");
    TransferStaticArray(transfer, context, m_HumanBoneIndex, "m_HumanBoneIndex");
    TransferStaticArray(transfer, context, m_HumanBoneMass, "m_HumanBoneMass");
    TransferStaticArray(transfer, context, m_ColliderIndex, "m_ColliderIndex");
    transfer.Transfer(m_Scale, "m_Scale");
    transfer.Transfer(m_ArmTwist, "m_ArmTwist");
    transfer.Transfer(m_ForeArmTwist, "m_ForeArmTwist");
    transfer.Transfer(m_UpperLegTwist, "m_UpperLegTwist");
    transfer.Transfer(m_LegTwist, "m_LegTwist");
    transfer.Transfer(m_ArmStretch, "m_ArmStretch");
    transfer.Transfer(m_LegStretch, "m_LegStretch");
    transfer.Transfer(m_FeetSpacing, "m_FeetSpacing");
    transfer.Transfer(m_HasLeftHand, "m_HasLeftHand");
    transfer.Transfer(m_HasRightHand, "m_HasRightHand");
    // The flags before this are smaller than a word, so the position is aligned again before
    // whatever is stored next.
    transfer.Align();
}

template <class TransferFunction>
void AvatarConstant::Transfer(TransferFunction& transfer, BlobTransferContext& context)
{
    // Only these two kinds of transfer deal with a version. Data whose version is too low is
    // brought up to date at the end of this function.
    if constexpr (kIsTypeTree<TransferFunction> || kIsSafeRead<TransferFunction>)
        transfer.SetVersion(kVersion);
    TransferOffsetPtr(transfer, context, m_AvatarSkeleton, "m_AvatarSkeleton");
    TransferOffsetPtr(transfer, context, m_AvatarSkeletonPose, "m_AvatarSkeletonPose");
    TransferOffsetPtr(transfer, context, m_DefaultPose, "m_DefaultPose");
    TransferBlobArray(transfer, context, m_SkeletonNameIDCount, m_SkeletonNameIDArray, "m_SkeletonNameIDArray");
    TransferOffsetPtr(transfer, context, m_Human, "m_Human");
    TransferBlobArray(transfer, context, m_HumanSkeletonIndexCount, m_HumanSkeletonIndexArray,
                      "m_HumanSkeletonIndexArray");
    TransferBlobArray(transfer, context, m_HumanSkeletonReverseIndexCount, m_HumanSkeletonReverseIndexArray,
                      "m_HumanSkeletonReverseIndexArray");
    // The arrays and pointers above can mark the context damaged, so this is tested again before
    // the plain members are read.
    if constexpr (kIsByteRead<TransferFunction>)
        if (context.IsDamaged())
            return;
    transfer.Transfer(m_RootMotionBoneIndex, "m_RootMotionBoneIndex");
    transfer.Transfer(m_RootMotionBoneX, "m_RootMotionBoneX");
    TransferOffsetPtr(transfer, context, m_RootMotionSkeleton, "m_RootMotionSkeleton");
    TransferOffsetPtr(transfer, context, m_RootMotionSkeletonPose, "m_RootMotionSkeletonPose");
    TransferBlobArray(transfer, context, m_RootMotionSkeletonIndexCount, m_RootMotionSkeletonIndexArray,
                      "m_RootMotionSkeletonIndexArray");
    transfer.Align();
    // Has to be the last step, because the migration derives the new members from the skeleton,
    // pose and human that were just read. The new arrays come from the context's allocator, like
    // the rest of the read.
    if constexpr (kIsSafeRead<TransferFunction>)
        MigrateAvatarConstant(*this, transfer.IsVersionAtMost(1), transfer.IsVersionAtMost(2), context.allocator);
}

// The Transfer bodies are templates defined in this source file, so other source files can link
// only to the forms that are instantiated here.
KINEMOT_INSTANTIATE_BLOB_TRANSFER(AvatarConstant)
KINEMOT_INSTANTIATE_BLOB_TRANSFER(Skeleton)
KINEMOT_INSTANTIATE_BLOB_TRANSFER(SkeletonPose)
KINEMOT_INSTANTIATE_BLOB_TRANSFER(Human)

Skeleton* CreateSkeleton(uint32_t nodeCount, uint32_t axesCount, memory::Allocator& allocator)
{
    Skeleton* skeleton = allocator.Construct<Skeleton>();
    if (skeleton == nullptr)
        return nullptr;
    Node* nodes = allocator.ConstructArray<Node>(nodeCount);
    uint32_t* ids = allocator.ConstructArray<uint32_t>(nodeCount);
    // If either array could not be allocated the count becomes 0, so it never exceeds the storage
    // behind it. The caller still receives a skeleton in that case and has to look at the counts,
    // or at its allocator, to notice the failure.
    skeleton->m_Count = nodes != nullptr && ids != nullptr ? nodeCount : 0;
    skeleton->m_Node.Set(nodes);
    skeleton->m_ID.Set(ids);
    Axes* axes = allocator.ConstructArray<Axes>(axesCount);
    skeleton->m_AxesCount = axes != nullptr ? axesCount : 0;
    skeleton->m_AxesArray.Set(axes);
    return skeleton;
}

// The destination must already own node, id and axes arrays at least as long as the source's.
// Nothing is allocated here, and its counts are overwritten with the source's.
void CopySkeleton(const Skeleton& source, Skeleton& destination)
{
    destination.m_Count = source.m_Count;
    for (uint32_t i = 0; i < source.m_Count; ++i)
    {
        destination.m_Node[i] = source.m_Node[i];
        destination.m_ID[i] = source.m_ID[i];
    }
    destination.m_AxesCount = source.m_AxesCount;
    for (uint32_t i = 0; i < source.m_AxesCount; ++i)
        destination.m_AxesArray[i] = source.m_AxesArray[i];
}

SkeletonPose* CreateSkeletonPose(uint32_t count, memory::Allocator& allocator)
{
    SkeletonPose* pose = allocator.Construct<SkeletonPose>();
    if (pose == nullptr)
        return nullptr;
    xform* transforms = allocator.ConstructArray<xform>(count);
    // As in CreateSkeleton, a failed array leaves an empty pose and not a null result.
    pose->m_Count = transforms != nullptr ? count : 0;
    pose->m_X.Set(transforms);
    return pose;
}

// A linear search that returns the first node with this id, or -1 when there is no match or no
// skeleton.
int32_t FindSkeletonNode(const Skeleton* skeleton, uint32_t hash)
{
    if (skeleton == nullptr)
        return -1;
    const uint32_t* ids = skeleton->m_ID.Get();
    for (uint32_t i = 0; i < skeleton->m_Count; ++i)
        if (ids[i] == hash)
            return (int32_t)i;
    return -1;
}

// Writes one entry per node of from, so indexes needs room for from.m_Count values. Each entry
// costs a search through to, so the work grows with the product of both node counts.
void MatchSkeletonIndexes(int32_t* indexes, const Skeleton& from, const Skeleton& to)
{
    const uint32_t* ids = from.m_ID.Get();
    for (uint32_t i = 0; i < from.m_Count; ++i)
        indexes[i] = FindSkeletonNode(&to, ids[i]);
}

// reverse needs toSkeleton.m_Count entries, and each forward value must be -1 or a valid node of
// toSkeleton, since it is used as an index unchecked. If two nodes map to the same target, the
// later one wins.
void ReverseSkeletonIndexes(int32_t* reverse, const int32_t* forward, const Skeleton& fromSkeleton,
                            const Skeleton& toSkeleton)
{
    for (uint32_t k = 0; k < toSkeleton.m_Count; ++k)
        reverse[k] = -1;
    for (uint32_t i = 0; i < fromSkeleton.m_Count; ++i)
        if (forward[i] != -1)
            reverse[forward[i]] = (int32_t)i;
}

AvatarConstant* BuildAvatarConstant(Skeleton* skeleton, SkeletonPose* skeletonPose, SkeletonPose* defaultPose,
                                    Human* human, Skeleton* rootMotionSkeleton, int32_t rootMotionBoneIndex,
                                    const xform& rootMotionBoneX, memory::Allocator& allocator)
{
    AvatarConstant* avatar = allocator.Construct<AvatarConstant>();
    if (avatar == nullptr)
        return nullptr;
    // The parts are linked and not copied, so they must stay alive for as long as the avatar uses
    // them.
    avatar->m_AvatarSkeleton.Set(skeleton);
    avatar->m_AvatarSkeletonPose.Set(skeletonPose);
    avatar->m_DefaultPose.Set(defaultPose);
    avatar->m_Human.Set(human);
    avatar->m_RootMotionBoneIndex = rootMotionBoneIndex;
    avatar->m_RootMotionBoneX = rootMotionBoneX;
    avatar->m_RootMotionSkeleton.Set(rootMotionSkeleton);
    if (human != nullptr && !human->m_Skeleton.IsNull() && skeleton != nullptr)
    {
        const Skeleton& humanSkeleton = *human->m_Skeleton;
        int32_t* forward = allocator.ConstructArray<int32_t>(humanSkeleton.m_Count);
        if (forward != nullptr)
        {
            // With human ids {7, 9} and avatar ids {3, 9, 7}, forward becomes {2, 1} and the
            // reverse map below becomes {-1, 1, 0}.
            MatchSkeletonIndexes(forward, humanSkeleton, *skeleton);
            avatar->m_HumanSkeletonIndexArray.Set(forward);
            avatar->m_HumanSkeletonIndexCount = humanSkeleton.m_Count;
        }
        int32_t* reverse = allocator.ConstructArray<int32_t>(skeleton->m_Count);
        if (reverse != nullptr && forward != nullptr)
        {
            ReverseSkeletonIndexes(reverse, forward, humanSkeleton, *skeleton);
            avatar->m_HumanSkeletonReverseIndexArray.Set(reverse);
            avatar->m_HumanSkeletonReverseIndexCount = skeleton->m_Count;
        }
    }
    else if (rootMotionBoneIndex != -1 && rootMotionSkeleton != nullptr && skeleton != nullptr)
    {
        // Reached only when there is no human skeleton to map, so a built avatar gets either the
        // human maps or the root-motion map, never both.
        int32_t* indexes = allocator.ConstructArray<int32_t>(rootMotionSkeleton->m_Count);
        if (indexes != nullptr)
        {
            MatchSkeletonIndexes(indexes, *rootMotionSkeleton, *skeleton);
            avatar->m_RootMotionSkeletonIndexArray.Set(indexes);
            avatar->m_RootMotionSkeletonIndexCount = rootMotionSkeleton->m_Count;
        }
    }
    return avatar;
}

// Frees what BuildAvatarConstant allocated: the index arrays and the avatar itself. The skeletons,
// poses and human were handed in by the caller and are left alone.
void ReleaseAvatarConstant(AvatarConstant* avatar, memory::Allocator& allocator)
{
    if (avatar == nullptr)
        return;
    // The arrays go before the avatar because their pointers are stored inside it.
    if (!avatar->m_HumanSkeletonIndexArray.IsNull())
        allocator.Deallocate(avatar->m_HumanSkeletonIndexArray.Get());
    if (!avatar->m_HumanSkeletonReverseIndexArray.IsNull())
        allocator.Deallocate(avatar->m_HumanSkeletonReverseIndexArray.Get());
    if (!avatar->m_RootMotionSkeletonIndexArray.IsNull())
        allocator.Deallocate(avatar->m_RootMotionSkeletonIndexArray.Get());
    allocator.Deallocate(avatar);
}

const char* ValidateAvatarConstant(const AvatarConstant& avatar)
{
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    // Comes first since the poses and index arrays below are measured against this skeleton's node
    // count.
    if (const char* problem = ValidateSkeleton(skeleton))
        return problem;
    if (const char* problem = ValidatePose(avatar.m_AvatarSkeletonPose.Get(), skeleton))
        return problem;
    // The default pose is the optional one: it may be missing or empty, but if it has transforms
    // there must be one per node.
    if (const char* problem = ValidatePose(avatar.m_DefaultPose.Get(), skeleton, true))
        return problem;
    const uint32_t nodes = NodeCount(avatar.m_AvatarSkeleton);
    if (avatar.m_SkeletonNameIDCount > 0 && avatar.m_SkeletonNameIDArray.IsNull())
        return "an array of the avatar is missing";
    // Stays 0 without a human, and then the reverse map may contain nothing but -1.
    uint32_t humanNodes = 0;
    if (!avatar.m_Human.IsNull())
    {
        if (const char* problem = ValidateHuman(*avatar.m_Human))
            return problem;
        humanNodes = NodeCount(avatar.m_Human->m_Skeleton);
    }
    if (const char* problem =
            ValidateIndexArray(avatar.m_HumanSkeletonIndexArray, avatar.m_HumanSkeletonIndexCount, nodes))
        return problem;
    // The limits are swapped between the two maps: the forward map names avatar nodes, while the
    // reverse map names human nodes.
    if (const char* problem = ValidateIndexArray(avatar.m_HumanSkeletonReverseIndexArray,
                                                 avatar.m_HumanSkeletonReverseIndexCount, humanNodes))
        return problem;
    if (!IndexInRange(avatar.m_RootMotionBoneIndex, nodes))
        return "the root-motion bone names a missing node";
    const Skeleton* rootSkeleton = avatar.m_RootMotionSkeleton.Get();
    if (const char* problem = ValidateSkeleton(rootSkeleton))
        return problem;
    if (const char* problem = ValidatePose(avatar.m_RootMotionSkeletonPose.Get(), rootSkeleton))
        return problem;
    // The root-motion map points into the avatar skeleton, so its entries are limited by the
    // avatar's node count and not by that of the root-motion skeleton.
    if (const char* problem =
            ValidateIndexArray(avatar.m_RootMotionSkeletonIndexArray, avatar.m_RootMotionSkeletonIndexCount, nodes))
        return problem;
    return nullptr;
}

// Each call gives a type, a stored field name and the name to use in its place. For AvatarConstant
// the last name is the one its Transfer passes, so renaming a member there means changing it here
// too.
void RegisterAnimationFieldRenames()
{
    RegisterFieldRename("AvatarConstant", "m_Skeleton", "m_AvatarSkeleton");
    RegisterFieldRename("AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose");
    RegisterFieldRename("ControllerConstant", "m_HumanLayerCount", "m_LayerCount");
    RegisterFieldRename("ControllerConstant", "m_HumanLayerArray", "m_LayerArray");
    RegisterFieldRename("StateConstant", "m_ID", "m_PathID");
}
}  // namespace Kinemot
