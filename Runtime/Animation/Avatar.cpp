/*
 * Loads, checks and owns an avatar's constant data, and tells the linked users when it changes.
 * Transfer reads the blob into m_Allocator and replaces damaged content with an empty default;
 * OnAfterLoad then announces the result, and CheckConsistency can fill in the human skeleton's
 * index array. The constant lives inside the allocator, so m_Avatar must be reset or rebuilt
 * whenever the allocator is released.
 */
#include "Runtime/Animation/Avatar.h"

#include "Runtime/AnimationRuntime/AvatarConstant.h"
#include "Runtime/AnimationRuntime/BlobTransfer.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/VirtualTransfers.h"

using namespace Kinemot;

namespace
{
constexpr uint64_t kAvatarBlockSize = 4096;
}

Avatar::Avatar(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_Allocator(kAvatarBlockSize), m_Avatar(nullptr), m_AvatarSize(0), m_ObjectUsers(this)
{
}

Avatar::~Avatar()
{
    m_ObjectUsers.Clear();
    m_TOS.clear();
    m_Allocator.ReleaseAll();
    m_Avatar = nullptr;
}

void Avatar::CleanupBeforeDestroy()
{
    // Sent while the constant still exists; the destructor releases it later.
    m_ObjectUsers.SendMessageNoData(kOnDidModifyAvatar);
}

void Avatar::OnAfterLoad(int)
{
    m_ObjectUsers.SendMessageNoData(kOnDidModifyAvatar);
}

bool Avatar::IsHuman() const
{
    // Also false before the first transfer, when there is no constant yet.
    return m_Avatar != nullptr && m_Avatar->HasHumanSkeleton();
}

void Avatar::CheckConsistency()
{
    if (!IsHuman())
        return;
    const Skeleton& humanSkeleton = *m_Avatar->m_Human->m_Skeleton;
    const uint32_t count = humanSkeleton.m_Count;
    // A matching count means the array is already in place, so repeated calls do not allocate
    // again. With 25 human bones and a count of 0, one call builds 25 entries and the next returns
    // here.
    if (m_Avatar->m_HumanSkeletonIndexCount == count)
        return;
    // If the allocation fails, the old array and its count stay as a matching pair.
    int32_t* indexes = m_Allocator.ConstructArray<int32_t>(count);
    if (indexes == nullptr)
        return;
    // Each human bone gets an index into the avatar skeleton. Without that skeleton every entry is
    // -1.
    if (!m_Avatar->m_AvatarSkeleton.IsNull())
        MatchSkeletonIndexes(indexes, humanSkeleton, *m_Avatar->m_AvatarSkeleton);
    else
        for (uint32_t i = 0; i < count; ++i)
            indexes[i] = -1;
    // The old array stays inside the allocator.
    m_Avatar->m_HumanSkeletonIndexArray.Set(indexes);
    m_Avatar->m_HumanSkeletonIndexCount = count;
}

void Avatar::MakeEmpty()
{
    // This invalidates every pointer taken from GetAsset before, so a new constant is constructed
    // at once.
    m_Allocator.ReleaseAll();
    m_Avatar = m_Allocator.Construct<AvatarConstant>();
    m_TOS.clear();
    m_AvatarSize = 0;
}

template <class TransferFunction>
void Avatar::Transfer(TransferFunction& transfer)
{
    // The NamedObject part, written out here: its body is compiled with the
    // object transfers, not where derived classes could instantiate it.
    transfer.Transfer(m_Name, "m_Name");
    transfer.Align();
    // A remap transfer ends here and never touches the blob.
    if constexpr (kIsRemap<TransferFunction>)
        return;
    else if constexpr (kIsTypeTree<TransferFunction>)
    {
        // Described from a default record, so the tree never depends on
        // the avatar's content.
        uint32_t size = 0;
        transfer.Transfer(size, "m_AvatarSize");
        // The scratch allocator keeps the default record out of the avatar's own memory and frees
        // it when this branch ends. The fields must be described in the order in which the branch
        // below transfers them.
        memory::ChainedAllocator scratch(kAvatarBlockSize);
        BlobTransferContext context(scratch);
        AvatarConstant* layout = scratch.Construct<AvatarConstant>();
        TransferBlobRecord(transfer, context, *layout, "m_Avatar");
        TOSMap tos;
        TransferTOS(transfer, context, tos);
    }
    else
    {
        constexpr bool kReads = kIsByteRead<TransferFunction> || kIsSafeRead<TransferFunction>;
        BlobTransferContext context(m_Allocator);
        // Must come before the reservation, which is computed from the size just read.
        transfer.Transfer(m_AvatarSize, "m_AvatarSize");
        // Only the first transfer reserves and constructs; later ones go into the existing
        // constant.
        if (m_Avatar == nullptr)
        {
            m_Allocator.Reserve(BlobReservation(transfer, m_AvatarSize));
            m_Avatar = m_Allocator.Construct<AvatarConstant>();
        }
        TransferBlobRecord(transfer, context, *m_Avatar, "m_Avatar");
        TransferTOS(transfer, context, m_TOS);
        // Only reads are checked, since a write does not bring in new data.
        if constexpr (kReads)
        {
            // Checked once here, so that nothing indexes out of range later.
            if (const char* problem = BlobReadProblem(transfer, context, *m_Avatar, &ValidateAvatarConstant))
            {
                ErrorString(Format("The Avatar '%s' holds damaged data (%s) and is left empty.", GetName(), problem));
                MakeEmpty();
            }
        }
    }
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(Avatar)

VANTU_IMPLEMENT_OBJECT_CLASS(Avatar, "Avatar")
