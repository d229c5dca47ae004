/*
 * Turns a mesh, a bone pose and blend shape weights into skinned vertices and gives the scene
 * matching bounds. Visible, enabled and active renderers sit in a static linked list;
 * UpdateAllSkinnedMeshes walks it, builds a SkinningInfo record for each and sends it to the GPU,
 * to CPU jobs that write mapped vertex buffers, or, with a cloth, through CPU memory to the
 * physics module. FinishSkinnedMeshes copies the cloth results back, and Render draws with the
 * skinned buffer in place of the mesh's stream 0. The bone job fence and the pending write handle
 * must be finished before the memory behind them goes.
 */
#include "Runtime/Renderers/SkinnedMeshRenderer.h"

#include <algorithm>
#include <cstring>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Files/Hashes.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Runtime/Jobs/JobBatcher.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/Skinning.h"
#include "Runtime/Renderers/BlendshapePropertyBinding.h"
#include "Runtime/Renderers/SkinnedMeshClothHook.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Startup/IAnimation.h"
#include "Runtime/Startup/IPhysics.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

// While this is null, skeletons driven by an animator cannot be posed: CreateBonePoseJobData
// returns no job and such a renderer gets no skinning record. Renderers with explicit bones do not
// need it.
SkinnedMeshRenderer::AnimatedSkinFunction SkinnedMeshRenderer::AnimatedSkinHook = nullptr;
// Ends of the intrusive list of renderers to skin. Both are null for an empty list, and
// LinkSkinned and UnlinkSkinned keep them in step with the links inside the renderers.
SkinnedMeshRenderer* SkinnedMeshRenderer::s_SkinnedListFirst = nullptr;
SkinnedMeshRenderer* SkinnedMeshRenderer::s_SkinnedListLast = nullptr;

SkinnedMeshRenderer::SkinnedMeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode, kRendererSkinnedMesh), m_Bones(label), m_SkeletonIndices(label), m_MeshUserNode(this)
{
}

// Repeats part of CleanupBeforeDestroy; each step does nothing harmful when it has already been
// done. The cloth is told about its buffers before SetCloth drops the pointer, since afterwards
// there would be nobody left to tell.
SkinnedMeshRenderer::~SkinnedMeshRenderer()
{
    WaitForBoneJob();
    UnlinkSkinned();
    m_MeshUserNode.Clear();
    ReleaseSkinnedBuffers();
    SetCloth(nullptr);
}

namespace
{
// Gives the box its stored type name and field names. It refers to the renderer's box instead of
// copying it, which is why Transfer has no write-back step after it.
struct StoredSkinBounds
{
    AABB& bounds;
    static const char* GetTypeString() { return "AABB"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Vector3fField center{bounds.m_Center}, extent{bounds.m_Extent};
        transfer.Transfer(center, "m_Center");
        transfer.Transfer(extent, "m_Extent");
    }
};
}  // namespace

// The order, the names and the alignment steps form the stored layout. Moving a field or dropping
// an Align would shift everything behind it in binary data that already exists.
template <class TransferFunction>
void SkinnedMeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Quality, "m_Quality", 0x800);
    transfer.Transfer(m_UpdateWhenOffscreen, "m_UpdateWhenOffscreen", 0x800);
    transfer.Align();
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(m_Bones, "m_Bones");
    transfer.Align();
    transfer.Transfer(m_BlendShapeWeights, "m_BlendShapeWeights");
    transfer.Transfer(m_RootBone, "m_RootBone");
    StoredSkinBounds bounds{m_AABB};
    transfer.Transfer(bounds, "m_AABB");
    transfer.Transfer(m_DirtyAABB, "m_DirtyAABB", 1);
    transfer.Align();
}

// Takes the renderer out of everything that could still reach it (mesh users, skinned list,
// animator events), then finishes running work, and only then deletes the device buffers.
void SkinnedMeshRenderer::CleanupBeforeDestroy()
{
    m_MeshUserNode.Clear();
    UnlinkSkinned();
    UnbindAnimator();
    // A CPU job may still be writing the skinned buffer: finish it before the
    // buffer goes.
    FinishPendingSkin(*this);
    // UnbindAnimator returns early when no animator is bound and then waits for nothing, so the
    // wait is made here for either case.
    WaitForBoneJob();
    if (GfxDevice* device = GetGfxDevice())
    {
        if (m_PoseBuffer != nullptr)
            device->DeleteGPUSkinPoseBuffer(m_PoseBuffer);
        if (m_SkinnedVertexBuffer != nullptr)
            device->DeleteVertexBuffer(m_SkinnedVertexBuffer);
    }
    // Both pointers are cleared even without a device, so later code finds no buffers instead of
    // stale ones.
    m_PoseBuffer = nullptr;
    m_SkinnedVertexBuffer = nullptr;
    Super::CleanupBeforeDestroy();
}

void SkinnedMeshRenderer::OnAfterLoad(int mode)
{
    GfxDevice* device = GetGfxDevice();
    // Created once and kept across repeated loads. If there is no device the pointer stays null,
    // and GPUSkinningAllowed then turns the renderer away from the GPU.
    if (m_PoseBuffer == nullptr && device != nullptr)
        m_PoseBuffer = device->CreateGPUSkinPoseBuffer();
    Super::OnAfterLoad(mode);
    RefreshCachedMesh();
    Vantu::GameObject* gameObject = GetGameObject();
    UpdateSkinnedListMembership(gameObject != nullptr && gameObject->IsActiveInHierarchy());
    SetTransformDirty();
}

void SkinnedMeshRenderer::PostReset()
{
    Super::PostReset();
    m_AABB = AABB::zero;
    // 0 is none of the bone counts 1, 2 and 4, so GetBonesPerVertex takes the count from the
    // project settings.
    m_Quality = 0;
    m_UpdateWhenOffscreen = false;
}

// The cloth is told to stop writing before the base class shuts the renderer down. Passing false
// unlinks the renderer whatever its visibility, and dropping the animator binding means the bones
// are looked up again at the next skinning.
void SkinnedMeshRenderer::Deactivate(int mode)
{
    ReleaseSkinnedBuffers();
    Super::Deactivate(mode);
    UpdateSkinnedListMembership(false);
    UnbindAnimator();
}

// The bone job reads m_SkeletonIndices and writes matrices into a skinning record. Wait here
// before freeing or resizing the indices.
void SkinnedMeshRenderer::WaitForBoneJob()
{
    if (!m_BoneJobFence.IsEmpty())
        SyncJobFence(m_BoneJobFence);
}

// Appends at the tail, so renderers are skinned in the order in which they joined. A second call
// changes nothing; without that check the renderer would be linked to itself and the walks over
// the list would not end.
void SkinnedMeshRenderer::LinkSkinned()
{
    if (IsInSkinnedList())
        return;
    m_SkinnedListPrevious = s_SkinnedListLast;
    m_SkinnedListNext = nullptr;
    if (s_SkinnedListLast != nullptr)
        s_SkinnedListLast->m_SkinnedListNext = this;
    else
        s_SkinnedListFirst = this;
    s_SkinnedListLast = this;
}

// Closes the gap between the neighbours, or moves the list end where there is no neighbour. For
// the only renderer in the list both ends become null. The own links are cleared last because the
// steps before still read them.
void SkinnedMeshRenderer::UnlinkSkinned()
{
    if (!IsInSkinnedList())
        return;
    if (m_SkinnedListPrevious != nullptr)
        m_SkinnedListPrevious->m_SkinnedListNext = m_SkinnedListNext;
    else
        s_SkinnedListFirst = m_SkinnedListNext;
    if (m_SkinnedListNext != nullptr)
        m_SkinnedListNext->m_SkinnedListPrevious = m_SkinnedListPrevious;
    else
        s_SkinnedListLast = m_SkinnedListPrevious;
    m_SkinnedListPrevious = nullptr;
    m_SkinnedListNext = nullptr;
}

// Counts by walking the list, so the cost grows with its length. UpdateAllSkinnedMeshes takes the
// result once to reserve its arrays.
size_t SkinnedMeshRenderer::GetSkinnedListCount()
{
    size_t count = 0;
    for (SkinnedMeshRenderer* r = s_SkinnedListFirst; r != nullptr; r = r->m_SkinnedListNext)
        ++count;
    return count;
}

// The one place that decides on membership: visible, active and enabled together. The active state
// comes from the caller, so Deactivate can force the renderer out by passing false.
void SkinnedMeshRenderer::UpdateSkinnedListMembership(bool active)
{
    if (m_Visible && active && GetEnabled())
        LinkSkinned();
    else
        UnlinkSkinned();
}

void SkinnedMeshRenderer::HandleBecameVisible()
{
    // Set before the membership update, which reads it.
    m_Visible = true;
    if (m_UpdateWhenOffscreen || m_RootBone.GetInstanceID() != 0)
        SetTransformDirty();
    Vantu::GameObject* gameObject = GetGameObject();
    UpdateSkinnedListMembership(gameObject != nullptr && gameObject->IsActiveInHierarchy());
    // The renderer was outside the skinned list while unseen, so its vertex buffer may hold an old
    // pose. Render skins on the spot while this flag is set; if the batched update reaches the
    // renderer first, building the record clears the flag and the extra work is saved.
    m_SkinBeforeDraw = true;
}

// Only ends the batched skinning. The vertex buffer stays, and HandleBecameVisible asks for fresh
// contents before it is drawn again.
void SkinnedMeshRenderer::HandleBecameInvisible()
{
    m_Visible = false;
    Vantu::GameObject* gameObject = GetGameObject();
    UpdateSkinnedListMembership(gameObject != nullptr && gameObject->IsActiveInHierarchy());
}

void SkinnedMeshRenderer::UpdateSceneRegistration()
{
    Vantu::GameObject* gameObject = GetGameObject();
    const bool active = gameObject != nullptr && gameObject->IsActiveInHierarchy();
    // These renderers' bounds follow bones or a root that their own
    // transform's change messages do not report: refresh every frame.
    if (GetEnabled() && active && (m_UpdateWhenOffscreen || m_RootBone.GetInstanceID() != 0))
    {
        QueueSceneUpdate();
        SetTransformDirty();
    }
    UpdateSkinnedListMembership(active);
    Super::UpdateSceneRegistration();
}

// Frees nothing itself: it tells the cloth that the pointers it was given must not be written any
// more. Call it while m_Cloth is still set and before the memory or the mesh changes.
void SkinnedMeshRenderer::ReleaseSkinnedBuffers()
{
    if (m_Cloth != nullptr)
        m_Cloth->OnSkinnedBuffersReleased();
}

Mesh* SkinnedMeshRenderer::GetMesh() const
{
    return m_Mesh;
}

void SkinnedMeshRenderer::SetMesh(Mesh* mesh)
{
    // Compared by instance ID, so setting the same mesh again does not take the cloth's buffers
    // away. The notice comes before the new mesh is stored, as the old buffers match the old
    // vertex count.
    if (m_Mesh.GetInstanceID() != (mesh != nullptr ? mesh->GetInstanceID() : 0))
        ReleaseSkinnedBuffers();
    m_Mesh = mesh;
    RefreshCachedMesh();
}

// Brings the raw m_CachedMesh pointer in line with the m_Mesh reference. The user node registers
// this renderer with the mesh, and the delete message that arrives through
// HandleSkinnedMeshDeleted is what keeps the raw pointer from dangling.
void SkinnedMeshRenderer::RefreshCachedMesh()
{
    Mesh* mesh = m_Mesh;
    if (mesh != m_CachedMesh)
    {
        m_CachedMesh = mesh;
        SetTransformDirty();
        m_MeshUserNode.Clear();
        if (mesh != nullptr)
            mesh->GetObjectUsers().AddUser(m_MeshUserNode);
    }
    // Done even when the mesh is the same one, because its channels and bone names may have
    // changed in place. Without the animator binding the skeleton indices are looked up again from
    // the current names.
    m_BlendShapeChannelCount = mesh != nullptr ? uint32_t(mesh->GetBlendShapeData().channels.size()) : 0;
    UnbindAnimator();
}

// Called when the mesh goes away. Later code checks m_CachedMesh for null and treats the renderer
// as having nothing to skin; the m_Mesh reference itself is left as it is.
void SkinnedMeshRenderer::ForgetMesh()
{
    m_CachedMesh = nullptr;
    m_BlendShapeChannelCount = 0;
    m_MeshUserNode.Clear();
}

uint32_t SkinnedMeshRenderer::GetBlendShapeChannelCount() const
{
    // The cached count goes stale when the mesh loses channels in place:
    // the current count caps it.
    if (m_CachedMesh == nullptr)
        return 0;
    // With 5 cached channels and 3 left in the mesh the result is 3. With 3 cached and 5 now in
    // the mesh it stays 3 until RefreshCachedMesh runs.
    return std::min(m_BlendShapeChannelCount, uint32_t(m_CachedMesh->GetBlendShapeData().channels.size()));
}

// A non-empty list takes the place of the animator's skeleton, while an empty one makes the
// renderer look for an animator again. Null entries are accepted and give identity matrices in
// CalculateBoneWorldMatrices.
void SkinnedMeshRenderer::SetBones(const std::vector<Transform*>& bones)
{
    UnbindAnimator();
    // The new elements hold no valid value until the loop has assigned each of them.
    m_Bones.resize_uninitialized(bones.size());
    for (size_t i = 0; i < bones.size(); ++i)
        m_Bones[i] = bones[i];
    SetTransformDirty();
}

Transform* SkinnedMeshRenderer::GetRootTransform() const
{
    // Only a live root places the mesh: a destroyed one is not loaded back.
    if (m_RootBone.GetInstanceID() != 0)
    {
        Object* object = Object::IDToPointer(m_RootBone.GetInstanceID());
        if (object != nullptr && object->IsDerivedFromClassID(ClassID(Transform)))
            return static_cast<Transform*>(object);
    }
    return GetTransformForRendering();
}

// Returns 1, 2 or 4 and nothing else, which the skin data lookup and the device skinning rely on.
int SkinnedMeshRenderer::GetBonesPerVertex() const
{
    int quality = m_Quality;
    // A stored value the device cannot skin with follows the quality level.
    if (quality != 1 && quality != 2 && quality != 4)
    {
        const ISkinningSettings* settings = GetModuleInterface<ISkinningSettings>();
        quality = settings != nullptr ? settings->GetQualityBonesPerVertex() : 4;
    }
    // The settings may return other numbers too; they are rounded down to a count that can be
    // skinned. 3 becomes 2, 8 becomes 4, and 0 or a negative value becomes 1.
    if (quality != 1 && quality != 2 && quality != 4)
        quality = quality <= 1 ? 1 : (quality < 4 ? 2 : 4);
    return quality;
}

// BindBonesToAnimator registers this with the renderer as user data. Event type 3 drops the
// binding and with it the raw animator pointers; other types leave it alone.
void SkinnedMeshRenderer::AnimatorEventCallback(void* userData, Object*, int eventType)
{
    if (eventType == 3)
        static_cast<SkinnedMeshRenderer*>(userData)->UnbindAnimator();
}

void SkinnedMeshRenderer::UnbindAnimator()
{
    if (m_BoundAnimator == nullptr)
        return;
    // The same function and user data as in AddEvent have to be passed, or the animator would keep
    // calling back into this renderer.
    m_BoundAnimatorObject->RemoveEvent(&AnimatorEventCallback, this);
    // The running job was given a pointer into m_SkeletonIndices, so it has to end before the
    // array is freed.
    WaitForBoneJob();
    m_SkeletonIndices.ClearAndFree();
    m_BoundAnimator = nullptr;
    m_BoundAnimatorObject = nullptr;
}

namespace
{
// Starts at the object itself and climbs through the parents; the nearest animator wins. Null when
// there is none or when the object has no transform.
Object* FindAnimatorAbove(Vantu::GameObject* gameObject)
{
    for (Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr; transform != nullptr;
         transform = transform->GetParent())
    {
        Vantu::GameObject* owner = transform->GetGameObject();
        if (owner == nullptr)
            continue;
        if (Vantu::Component* animator = owner->GetComponentExactClassID(CLASS_Animator))
            return animator;
    }
    return nullptr;
}

// The standard CRC-32 of the names below the animator's transform down to
// the renderer's, joined by slashes.
uint32_t HashTransformPath(Transform* from, Transform* to)
{
    // Collected from the leaf upwards and hashed in reverse. For an animator on A and a renderer
    // on A/B/C the list is C, B and the hashed text is "B/C", without the animator's own name.
    // With from null the walk runs up to the topmost parent.
    std::vector<const char*> names;
    for (Transform* t = to; t != nullptr && t != from; t = t->GetParent())
    {
        Vantu::GameObject* owner = t->GetGameObject();
        names.push_back(owner != nullptr ? owner->GetName() : "");
    }
    uint32_t crc = CRC32Begin();
    for (size_t i = names.size(); i-- > 0;)
    {
        crc = CRC32Update(crc, names[i], std::strlen(names[i]));
        if (i != 0)
            crc = CRC32Update(crc, "/", 1);
    }
    return CRC32Finish(crc);
}
}  // namespace

// Translates the mesh's bone name hashes into indices in the animator's skeleton. On an early
// return no animator is bound and m_SkeletonIndices is empty, so the next request for a pose tries
// again.
void SkinnedMeshRenderer::BindBonesToAnimator()
{
    UnbindAnimator();
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
        return;
    // Indices and bind poses are paired by position, so a different count would join bones with
    // the wrong poses.
    if (mesh->GetBoneNameHashes().size() != mesh->GetBindPoses().size())
    {
        ErrorStringObject("Bones do not match bindpose.", mesh->GetInstanceID());
        return;
    }
    Object* animatorObject = FindAnimatorAbove(GetGameObject());
    IAnimation* animation = GetAnimationInterface();
    if (animatorObject == nullptr || animation == nullptr)
        return;
    Animator& animator = *reinterpret_cast<Animator*>(animatorObject);
    WaitForBoneJob();
    Vantu::Component* animatorComponent = static_cast<Vantu::Component*>(animatorObject);
    uint16_t rootIndex = 0;
    // When the animator sits on the renderer's own object, index 0 is used as the root without a
    // lookup. Otherwise the hash stored in the mesh is taken first, and the path between the two
    // objects only when that hash is 0.
    if (animatorComponent->GetGameObject() != GetGameObject())
    {
        uint32_t rootHash = mesh->GetRootBoneNameHash();
        if (rootHash == 0)
        {
            Vantu::GameObject* animatorOwner = animatorComponent->GetGameObject();
            Vantu::GameObject* ownOwner = GetGameObject();
            rootHash = HashTransformPath(animatorOwner != nullptr ? animatorOwner->GetTransform() : nullptr,
                                         ownOwner != nullptr ? ownOwner->GetTransform() : nullptr);
        }
        if (rootHash == 0 || !animation->BindSkinnedMeshBones(animator, &rootHash, 1, &rootIndex))
            return;
    }
    m_RootSkeletonIndex = rootIndex;
    const dynamic_array<uint32_t>& hashes = mesh->GetBoneNameHashes();
    m_SkeletonIndices.resize_uninitialized(hashes.size());
    // A failed lookup leaves the indices empty, but the animator is still recorded below. The next
    // attempt starts with UnbindAnimator, which removes the event again, so the callback is not
    // registered twice.
    if (!animation->BindSkinnedMeshBones(animator, hashes.data(), uint32_t(hashes.size()), m_SkeletonIndices.data()))
        m_SkeletonIndices.ClearAndFree();
    m_BoundAnimator = &animator;
    m_BoundAnimatorObject = animatorObject;
    animatorObject->AddEvent(&AnimatorEventCallback, this);
}

void SkinnedMeshRenderer::SetRootBone(Transform* bone)
{
    m_RootBone = bone;
}

// Unlike GetRootTransform this resolves m_RootBone through the reference itself, and it falls back
// to the object's own transform.
Transform* SkinnedMeshRenderer::GetActualRootBone() const
{
    if (Transform* bone = m_RootBone)
        return bone;
    Vantu::GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

void SkinnedMeshRenderer::SetCloth(ISkinnedMeshCloth* cloth)
{
    m_Cloth = cloth;
}

void SkinnedMeshRenderer::SetBlendShapeWeight(int index, float weight)
{
    const uint32_t count = GetBlendShapeChannelCount();
    if (index < 0 || uint32_t(index) >= count)
    {
        ErrorStringObject(Format("Array index (%d) is out of bounds (size=%d)", index, int(m_BlendShapeWeights.size())),
                          GetInstanceID());
        return;
    }
    // The weights grow to the full channel count at the first write that needs it, filled with 0.
    // With 4 channels and no weights yet, setting index 2 gives 0, 0, weight, 0. The weight is
    // stored without clamping.
    if (m_BlendShapeWeights.size() <= size_t(index))
        m_BlendShapeWeights.resize(size_t(count), 0.0f);
    m_BlendShapeWeights[size_t(index)] = weight;
}

float SkinnedMeshRenderer::GetBlendShapeWeight(int index) const
{
    // The stored weights may be longer than the mesh's current channel list, so both limits are
    // checked; an index outside either one reads as 0.
    if (index < 0 || size_t(index) >= m_BlendShapeWeights.size() || uint32_t(index) >= GetBlendShapeChannelCount())
        return 0.0f;
    return m_BlendShapeWeights[size_t(index)];
}

namespace
{
// Per-bone matrices up to this many live on the stack.
constexpr int kStackBoneMatrices = 31;

// A mesh can have bind poses and still carry no weights per vertex. Such a mesh is not deformed by
// bones, and its bounds come from the mesh.
bool MeshHasBoneWeights(Mesh& mesh)
{
    return !mesh.GetSkin().empty();
}

// The cloth step's deformation: the record outlives the job.
void DeformSkinningRecord(void* data)
{
    ApplyCpuSkinning(*static_cast<SkinningInfo*>(data));
}

void RunBonePoseJob(void* data)
{
    if (SkinnedMeshRenderer::AnimatedSkinHook != nullptr)
        SkinnedMeshRenderer::AnimatedSkinHook(static_cast<AnimatedSkinMatricesJob*>(data));
}

// Bone matrices scratch: on the stack for small skeletons.
struct BoneMatrixScratch
{
    explicit BoneMatrixScratch(int count)
    {
        if (count > kStackBoneMatrices)
        {
            heap = static_cast<Matrix4x4f*>(AllocateWithLabel(sizeof(Matrix4x4f) * size_t(count), 16, kMemTempAlloc,
                                                              kAllocateOptionNone, "", __LINE__));
            data = heap;
        }
        else
            data = local;
    }
    ~BoneMatrixScratch()
    {
        if (heap != nullptr)
            FreeWithLabel(heap, kMemTempAlloc);
    }
    BoneMatrixScratch(const BoneMatrixScratch&) = delete;
    BoneMatrixScratch& operator=(const BoneMatrixScratch&) = delete;
    Matrix4x4f local[kStackBoneMatrices];
    Matrix4x4f* heap = nullptr;
    Matrix4x4f* data = nullptr;
};
}  // namespace

// Prepares a job that writes up to count matrices to output, which must stay alive until the job
// has run. With bind poses the mesh data goes along and skin matrices come out; without them the
// output is the bones' world matrices. Null when no skeleton can be bound or no hook is set, and
// then nothing was allocated.
AnimatedSkinMatricesJob* SkinnedMeshRenderer::CreateBonePoseJobData(Matrix4x4f* output, int count, bool withBindPoses)
{
    if (m_SkeletonIndices.empty())
        BindBonesToAnimator();
    if (m_SkeletonIndices.empty() || AnimatedSkinHook == nullptr || m_BoundAnimator == nullptr ||
        m_CachedMesh == nullptr)
        return nullptr;
    AnimatedSkinMatricesJob* job = static_cast<AnimatedSkinMatricesJob*>(
        AllocateWithLabel(sizeof(AnimatedSkinMatricesJob), 16, kMemTempJobAlloc, kAllocateOptionNone, "", __LINE__));
    job->animator = m_BoundAnimator;
    job->boneIndices = m_SkeletonIndices.data();
    job->rootIndex = m_RootSkeletonIndex;
    // Never more than the bound indices or the room the caller gave: count 40 with 32 indices
    // poses 32 bones.
    job->boneCount = std::min(count, int(m_SkeletonIndices.size()));
    job->meshData = withBindPoses ? m_CachedMesh->AcquireSharedMeshData() : nullptr;
    job->output = output;
    return job;
}

// World matrices from the explicit bones or, without any, from the animator's skeleton. The job
// function is called directly on this thread, so the output is ready on return.
bool SkinnedMeshRenderer::CalculateBoneWorldMatrices(Matrix4x4f* output, int count)
{
    if (m_Bones.empty() && m_CachedMesh != nullptr && !m_CachedMesh->GetBindPoses().empty())
    {
        AnimatedSkinMatricesJob* job = CreateBonePoseJobData(output, count, false);
        if (job == nullptr)
            return false;
        RunBonePoseJob(job);
        return true;
    }
    if (count <= 0 || size_t(count) > m_Bones.size())
        return false;
    // One living bone is enough for success: with 3 bones of which one is gone, that one becomes
    // identity and the result is true. Only when none is left does the caller learn that there is
    // no pose.
    bool resolved = false;
    for (int i = 0; i < count; ++i)
    {
        Transform* bone = m_Bones[size_t(i)];
        if (bone != nullptr)
        {
            output[i] = bone->GetLocalToWorldMatrix();
            resolved = true;
        }
        else
            output[i].SetIdentity();
    }
    return resolved;
}

// Each result is root * bone world * bind pose. A vertex goes from mesh space into the bone's
// space, from there to the world and last into the frame that rootMatrix leads to. False leaves
// output unusable.
bool SkinnedMeshRenderer::ComputeSkinMatrices(const Matrix4x4f& rootMatrix, Matrix4x4f* output, int count)
{
    if (m_CachedMesh == nullptr || size_t(count) > m_CachedMesh->GetBindPoses().size())
        return false;
    BoneMatrixScratch world(count);
    if (!CalculateBoneWorldMatrices(world.data, count))
        return false;
    const dynamic_array<Matrix4x4f>& bindPoses = m_CachedMesh->GetBindPoses();
    for (int i = 0; i < count; ++i)
    {
        Matrix4x4f rootBone;
        MultiplyMatrices4x4(rootMatrix, world.data[i], rootBone);
        MultiplyMatrices4x4(rootBone, bindPoses[size_t(i)], output[i]);
    }
    return true;
}

// Moves the box of each bone by that bone's matrix and merges the results. The box lands in the
// space the matrices lead to: world matrices give a world box, root-relative ones a box in the
// root's space.
bool SkinnedMeshRenderer::BoundsFromBones(const Matrix4x4f* matrices, int count, AABB& bounds)
{
    if (m_CachedMesh == nullptr || !m_CachedMesh->ValidateBoneIndices(count))
        return false;
    const dynamic_array<MinMaxAABB>& boneBounds = m_CachedMesh->GetCachedBonesBounds();
    if (boneBounds.size() < size_t(count))
        return false;
    MinMaxAABB merged;
    for (int i = 0; i < count; ++i)
    {
        const MinMaxAABB& box = boneBounds[size_t(i)];
        // A bone that influences no vertex has an empty box, which would only distort the merged
        // one. If all are empty the result is a zero box, and that still counts as success.
        if (box.IsEmpty())
            continue;
        AABB local;
        local.m_Center = (box.m_Min + box.m_Max) * 0.5f;
        local.m_Extent = (box.m_Max - box.m_Min) * 0.5f;
        AABB moved;
        TransformAABB(local, matrices[i], moved);
        merged.Encapsulate(moved.GetMin());
        merged.Encapsulate(moved.GetMax());
    }
    if (merged.IsEmpty())
        bounds = AABB::zero;
    else
    {
        bounds.m_Center = (merged.m_Min + merged.m_Max) * 0.5f;
        bounds.m_Extent = (merged.m_Max - merged.m_Min) * 0.5f;
    }
    return true;
}

// Fills in the matrix and both boxes for the scene. There are three sources for the box: the
// current pose when updating offscreen, a new box when m_AABB is dirty, and otherwise the stored
// m_AABB, which is in the root's space.
void SkinnedMeshRenderer::UpdateTransformInfo()
{
    TransformInfo& info = GetWritableTransformInfo();
    Transform* root = GetRootTransform();
    if (root == nullptr)
    {
        info.worldMatrix.SetIdentity();
        info.transformType = 0;
        info.localAABB = m_AABB;
        info.worldAABB = m_AABB;
        return;
    }
    Vector3f position;
    Quaternionf rotation;
    const int scaleKind = root->GetPositionRotationAndKind(position, rotation);
    Matrix4x4f rigid;
    rigid.SetTR(position, rotation);
    // True without a mesh as well. That is why the branches for unskinned meshes further down can
    // use m_CachedMesh without a null check.
    const bool skinned = m_CachedMesh == nullptr || MeshHasBoneWeights(*m_CachedMesh);
    int boundsScaleKind = scaleKind;
    if (skinned || m_Cloth != nullptr || scaleKind == 0)
    {
        // The skin matrices carry the root's scale into the vertices.
        info.worldMatrix = rigid;
        info.transformType = uint32_t(scaleKind & kOddNegativeScaleTransform);
    }
    else
    {
        boundsScaleKind = root->GetLocalToWorldMatrixAndKind(info.worldMatrix);
        info.transformType = uint32_t(boundsScaleKind);
    }
    // A weighted blend of several bone matrices is generally no pure rotation, even when each of
    // them is one, so the flag is set regardless of the root's own scale.
    if (GetBonesPerVertex() != 1)
        info.transformType |= kNonUniformScaleTransform;

    if (m_UpdateWhenOffscreen && skinned && m_CachedMesh != nullptr)
    {
        const int count = int(m_CachedMesh->GetBindPoses().size());
        BoneMatrixScratch bones(count);
        AABB world;
        // This box follows the pose and is used for this refresh only; m_AABB keeps its stored
        // value. If the pose or the bone boxes are not available, the code below falls back to
        // m_AABB.
        if (count > 0 && CalculateBoneWorldMatrices(bones.data, count) && BoundsFromBones(bones.data, count, world))
        {
            info.worldAABB = world;
            Matrix4x4f inverseRigid;
            inverseRigid.SetTRInverse(position, rotation);
            TransformAABB(world, inverseRigid, info.localAABB);
            return;
        }
    }
    if (m_DirtyAABB)
    {
        if (skinned)
        {
            const int count = m_CachedMesh != nullptr ? int(m_CachedMesh->GetBindPoses().size()) : 0;
            BoneMatrixScratch bones(count);
            // Includes the root's scale, unlike the rigid matrix above. The new box is thus free
            // of that scale, which is applied again below when m_AABB is moved to the world.
            const Matrix4x4f worldToLocal = root->GetWorldToLocalMatrix();
            bool built = count > 0 && CalculateBoneWorldMatrices(bones.data, count);
            if (built)
            {
                for (int i = 0; i < count; ++i)
                {
                    // The product needs its own matrix because bones.data[i] is also one of the
                    // inputs.
                    Matrix4x4f relative;
                    MultiplyMatrices4x4(worldToLocal, bones.data[i], relative);
                    bones.data[i] = relative;
                }
            }
            AABB box;
            if (built && BoundsFromBones(bones.data, count, box))
            {
                m_AABB = box;
                m_DirtyAABB = false;
            }
            else
            {
                // Kept dirty: the next refresh tries again.
                m_AABB = AABB::zero;
            }
        }
        else
        {
            m_AABB = m_CachedMesh->GetBounds();
            m_DirtyAABB = false;
        }
    }
    if (boundsScaleKind != 0)
    {
        // With a root scaled by 2 and a stored extent of 1, the unrotated world extent is 2. The
        // inverse rigid matrix times the full one leaves just the scale, so localAABB has extent 2
        // as well, in the frame of position and rotation only.
        const Matrix4x4f full = root->GetLocalToWorldMatrix();
        TransformAABB(m_AABB, full, info.worldAABB);
        Matrix4x4f inverseRigid;
        inverseRigid.SetTRInverse(position, rotation);
        Matrix4x4f local;
        MultiplyMatrices4x4(inverseRigid, full, local);
        TransformAABB(m_AABB, local, info.localAABB);
    }
    else
    {
        info.localAABB = m_AABB;
        TransformAABB(m_AABB, rigid, info.worldAABB);
    }
}

// A cloth needs its vertices in CPU memory, so it rules the GPU out. Missing settings count as
// allowed, and the last word is with the device's capabilities.
bool SkinnedMeshRenderer::GPUSkinningAllowed(const SkinnedMeshRenderer& renderer)
{
    if (renderer.m_Cloth != nullptr || renderer.m_PoseBuffer == nullptr)
        return false;
    const ISkinningSettings* settings = GetModuleInterface<ISkinningSettings>();
    if (settings != nullptr && !settings->GetGPUSkinningEnabled())
        return false;
    return GetGraphicsCaps().hasGPUSkinning;
}

// Collects what one deformation needs into a record that the caller then owns; null means there is
// nothing to skin. Depending on flags it also prepares the vertex buffer or the CPU output.
// Explicit bones are resolved right here, while an animator's pose is left to a job that the
// record's fence stands for.
SkinningInfo* SkinnedMeshRenderer::BuildSkinningRecord(SkinnedMeshRenderer& renderer, uint32_t flags,
                                                       JobBatcher* batcher)
{
    // Cleared ahead of the early returns, so a renderer that yields no record does not repeat the
    // attempt at each draw because of this flag.
    renderer.m_SkinBeforeDraw = false;
    Mesh* mesh = renderer.m_CachedMesh;
    if (mesh == nullptr || mesh->GetSubMeshCount() == 0)
        return nullptr;
    const int bindposes = int(mesh->GetBindPoses().size());
    const uint32_t channels = renderer.GetBlendShapeChannelCount();
    const uint32_t weightLimit = std::min(channels, uint32_t(renderer.m_BlendShapeWeights.size()));
    int blendCount = 0;
    // Searches from the end for the last weight that matters. Weights 0, 30, 0.00005 give
    // blendCount 2: the third is cut off, while the zero in front of the active one stays because
    // the weights are addressed by channel index.
    for (uint32_t i = weightLimit; i-- > 0;)
    {
        if (renderer.m_BlendShapeWeights[i] > 0.0001f)
        {
            blendCount = int(i) + 1;
            break;
        }
    }
    bool useBones = false;
    bool gpu = false;
    if (bindposes >= 1)
    {
        if (!mesh->ValidateBoneIndices(bindposes))
        {
            ErrorStringObject("Bone influences do not match bones.", renderer.GetInstanceID());
            return nullptr;
        }
        if (MeshHasBoneWeights(*mesh))
        {
            if (renderer.m_Bones.empty() && renderer.m_SkeletonIndices.empty())
                renderer.BindBonesToAnimator();
            useBones = !renderer.m_Bones.empty() || !renderer.m_SkeletonIndices.empty();
            // An active blend shape keeps the renderer on the CPU, so it can change paths from one
            // frame to the next as its weights change.
            gpu = useBones && blendCount == 0 && (flags & kSkinGPUAllowed) != 0 && GPUSkinningAllowed(renderer);
        }
    }
    // Without bones the blend shapes apply whenever the mesh has channels.
    const int boneCount = useBones ? bindposes : 0;
    SkinningInfo* record = SkinningInfo::Create(boneCount, blendCount);
    record->boneCount = boneCount;
    record->blendShapeCount = blendCount;
    record->vertexCount = int32_t(mesh->GetVertexCount());
    record->deviceSkinning = gpu;
    Matrix4x4f* matrices = const_cast<Matrix4x4f*>(record->boneMatrices);
    Transform* root = renderer.GetRootTransform();
    if (useBones)
    {
        record->bonesPerVertex = renderer.GetBonesPerVertex();
        record->influences = mesh->GetSkinData(record->bonesPerVertex);
        Matrix4x4f rootMatrix;
        if (root != nullptr)
        {
            Vector3f position;
            Quaternionf rotation;
            root->GetPositionAndRotation(position, rotation);
            // The inverse of position and rotation without scale, matching the rigid world matrix
            // from UpdateTransformInfo. The root's scale therefore ends up in the vertices.
            rootMatrix.SetTRInverse(position, rotation);
        }
        else
            rootMatrix.SetIdentity();
        if (!renderer.m_Bones.empty())
        {
            if (!renderer.ComputeSkinMatrices(rootMatrix, matrices, boneCount))
            {
                SkinningInfo::Release(record);
                return nullptr;
            }
        }
        else
        {
            AnimatedSkinMatricesJob* job = renderer.CreateBonePoseJobData(matrices, boneCount, true);
            if (job == nullptr)
            {
                SkinningInfo::Release(record);
                return nullptr;
            }
            IAnimation* animation = GetAnimationInterface();
            JobFence& animatorFence = animation->GetAnimatorJobFence(*renderer.m_BoundAnimator);
            // Has to be a copy: animatorFence refers to the animator's own fence, which is
            // replaced below by the fence of the new job.
            const JobFence dependsOn = animatorFence;
            if (batcher != nullptr)
                batcher->ScheduleJob(renderer.m_BoneJobFence, &RunBonePoseJob, job, dependsOn);
            else
                ScheduleJobDepends(renderer.m_BoneJobFence, &RunBonePoseJob, job, dependsOn);
            // Later work on the animator waits for this pose read.
            animatorFence = renderer.m_BoneJobFence;
            // Whoever uses the matrices must wait for this fence first, since the job writes them
            // into the record's own storage.
            record->jobFence = renderer.m_BoneJobFence;
        }
    }
    else if (renderer.m_Cloth != nullptr && root != nullptr)
    {
        // The cloth works in the root's rigid frame: its scale goes into the
        // vertices.
        root->GetWorldScaleMatrix(*record->GetMatrixStorage());
        // boneCount is 0 on this path, so the pointer alone tells a single scale matrix from no
        // matrix at all, which is the null below.
        record->boneMatrices = record->GetMatrixStorage();
    }
    else
        record->boneMatrices = nullptr;
    if (blendCount > 0)
    {
        // Copied, because SetBlendShapeWeight may change or reallocate the renderer's array while
        // the deformation is still running.
        for (int i = 0; i < blendCount; ++i)
            record->blendShapeWeights[i] = renderer.m_BlendShapeWeights[size_t(i)];
        record->blendShapes = &mesh->GetBlendShapeData();
    }
    const VertexData& vertexData = mesh->GetVertexData();
    const StreamInfo& stream = vertexData.GetStream(0);
    record->inVertices = vertexData.GetDataPtr() != nullptr ? vertexData.GetDataPtr() + stream.offset : nullptr;
    // Input and output share one stride and layout. Render depends on this when it puts the
    // skinned buffer in the place of stream 0.
    record->inStride = record->outStride = int32_t(stream.stride);
    if ((flags & kSkinNoVertexBuffer) == 0)
    {
        GfxDevice* device = GetGfxDevice();
        if (device != nullptr)
        {
            if (renderer.m_SkinnedVertexBuffer == nullptr)
                renderer.m_SkinnedVertexBuffer = device->CreateVertexBuffer();
            const int mode = gpu ? 3 : (device->GetRenderer() == kGfxRendererNone ? 2 : 1);
            // A stride of 40 bytes and 1000 vertices give 40000 bytes. The buffer is set up again
            // when the size or the mode differs, so moving between GPU and CPU skinning does it
            // even for an unchanged mesh.
            const size_t size = size_t(stream.stride) * size_t(record->vertexCount);
            VertexBuffer* buffer = renderer.m_SkinnedVertexBuffer;
            if (buffer != nullptr && (buffer->m_Usage != mode || buffer->m_Size != size))
                device->UpdateVertexBuffer(buffer, mode, 0, size, nullptr, 0);
        }
    }
    if (gpu)
        return record;
    const ChannelInfo& normal = vertexData.GetChannel(kShaderChannelNormal);
    const ChannelInfo& tangent = vertexData.GetChannel(kShaderChannelTangent);
    // Only stream 0 is skinned. Normals or tangents kept in another stream are reported as absent
    // here, and the draw takes them from the mesh unchanged.
    record->hasNormals = normal.dimension != 0 && normal.stream == 0;
    record->hasTangents = tangent.dimension != 0 && tangent.stream == 0;
    record->normalOffset = int32_t(normal.offset);
    record->tangentOffset = int32_t(tangent.offset);
    if ((flags & kSkinIntoCPUOutput) != 0)
    {
        // The renderer owns this memory, not the record. It outlives the record's release, and
        // FinishSkinnedMeshes reads it later; the next resize may move it.
        renderer.m_CPUOutput.resize_uninitialized(size_t(record->outStride) * size_t(record->vertexCount));
        record->outVertices = renderer.m_CPUOutput.data();
    }
    return record;
}

SkinningInfo* SkinnedMeshRenderer::BuildSkinningRecordForDevice(SkinnedMeshRenderer& renderer, uint32_t flags,
                                                                JobBatcher* batcher)
{
    SkinningInfo* record = BuildSkinningRecord(renderer, flags, batcher);
    if (record == nullptr || !record->deviceSkinning)
        return record;
    record->deviceSkinData = renderer.m_CachedMesh->GetSkinBuffer(record->bonesPerVertex);
    if (record->deviceSkinData != nullptr)
        return record;
    // Without the device's copy of the skin the GPU would write nothing:
    // this renderer skins on the CPU this time.
    SkinningInfo::Release(record);
    // Without the flag the record cannot ask for device skinning, so this second build needs no
    // further check, and it takes the vertex buffer out of the GPU mode.
    return BuildSkinningRecord(renderer, flags & ~uint32_t(kSkinGPUAllowed), batcher);
}

// Ends the vertex write that was started last for this renderer. The handle is 0 when none is
// open, so repeated calls cost nothing.
void SkinnedMeshRenderer::FinishPendingSkin(SkinnedMeshRenderer& renderer)
{
    if (renderer.m_PendingSkinHandle == 0)
        return;
    if (GfxDevice* device = GetGfxDevice())
        device->EndAsyncVertexWrite(renderer.m_PendingSkinHandle);
    renderer.m_PendingSkinHandle = 0;
}

// Takes over the record. The GPU path uses and releases it at once; the CPU path only adds a
// request, and the record lives on until the write job is done with it. requests needs room for
// one more entry per call, but count grows only for CPU skinning: 5 renderers with 3 on the GPU
// leave 2 requests.
void SkinnedMeshRenderer::SubmitSkin(SkinnedMeshRenderer& renderer, SkinningInfo* record, bool flush, GfxDevice& device,
                                     AsyncVertexWriteRequest* requests, uint32_t& count)
{
    // A renderer has one buffer and one handle, so an earlier write has to end before the next
    // begins or its handle is overwritten.
    FinishPendingSkin(renderer);
    Mesh* mesh = renderer.m_CachedMesh;
    if (record->deviceSkinning)
    {
        // The matrices are uploaded on the next lines, so the pose job must have written them by
        // now.
        if (!record->jobFence.IsEmpty())
            SyncJobFence(record->jobFence);
        device.UpdateSkinPoseBuffer(renderer.m_PoseBuffer, record->boneMatrices->GetPtr(), record->boneCount);
        MeshBuffers buffers;
        const uint32_t channelMask = mesh->GetVertexData().GetStream(0).channelMask;
        if (mesh->GetMeshBuffers(buffers, channelMask) && buffers.streamCount > 0)
            device.SkinOnGPU(&buffers.streams[0], record->deviceSkinData, renderer.m_PoseBuffer,
                             renderer.m_SkinnedVertexBuffer, record->vertexCount, record->bonesPerVertex, channelMask,
                             flush ? 1u : 0u);
        device.GetFrameStats().AddDrawCall(0, uint32_t(record->vertexCount));
        SkinningInfo::Release(record);
        return;
    }
    if (renderer.m_SkinnedVertexBuffer == nullptr)
    {
        SkinningInfo::Release(record);
        return;
    }
    // The job reads the mesh's vertices after this function has returned, so the record takes the
    // shared mesh data along.
    record->sharedMeshData = mesh->AcquireSharedMeshData();
    renderer.m_PendingSkinHandle = device.AllocateAsyncWriteHandle();
    AsyncVertexWriteRequest& request = requests[count++];
    request.handle = renderer.m_PendingSkinHandle;
    // The job's user data is the record, whose first field takes the
    // mapped pointer.
    request.mappedPointer = &record->destinationOverride;
    request.buffer = renderer.m_SkinnedVertexBuffer;
    request.offset = 0;
    request.size = renderer.m_SkinnedVertexBuffer->m_Size;
}

// Skins a single renderer outside the batched update, for Render. Flags of 0 keep it on the CPU,
// and without a batcher the pose job is scheduled immediately. At most one request results, so a
// single local one is enough. False means there was no device or no record.
bool SkinnedMeshRenderer::SkinNow(SkinnedMeshRenderer& renderer)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return false;
    SkinningInfo* record = BuildSkinningRecordForDevice(renderer, 0, nullptr);
    if (record == nullptr)
        return false;
    AsyncVertexWriteRequest request;
    uint32_t count = 0;
    SubmitSkin(renderer, record, false, *device, &request, count);
    if (count != 0)
        device->BeginAsyncVertexWrites(&ApplyCpuSkinningAndRelease, &request, count);
    return true;
}

// Handles either the renderers without a cloth or those with one, never both in a call. The cloth
// pass waits for its jobs and fills output for FinishSkinnedMeshes; the other pass leaves its
// vertex writes running. If nothing is selected, output is not touched.
void SkinnedMeshRenderer::UpdateAllSkinnedMeshes(bool withoutCloth, std::vector<SkinnedMeshRenderer*>* output)
{
    const size_t listed = GetSkinnedListCount();
    if (listed == 0)
        return;
    dynamic_array<SkinnedMeshRenderer*> selected(kMemTempAlloc);
    dynamic_array<SkinningInfo*> records(kMemTempAlloc);
    selected.reserve(listed);
    records.reserve(listed);
    JobBatcher batcher(kScheduleJobDefault, JobBatcher::kReleaseOnKickOnly);
    // Only the last device-skinned record is submitted with flush set, so the whole group ends in
    // one flush.
    SkinningInfo* lastGPU = nullptr;
    for (SkinnedMeshRenderer* renderer = s_SkinnedListFirst; renderer != nullptr;
         renderer = renderer->m_SkinnedListNext)
    {
        if ((renderer->m_Cloth == nullptr) != withoutCloth)
            continue;
        // Renderers without a record are left out of both arrays, which keeps selected[i] and
        // records[i] a pair.
        SkinningInfo* record =
            BuildSkinningRecordForDevice(*renderer, withoutCloth ? kSkinGPUAllowed : kSkinIntoCPUOutput, &batcher);
        if (record == nullptr)
            continue;
        selected.push_back(renderer);
        records.push_back(record);
        if (record->deviceSkinning)
            lastGPU = record;
    }
    // Every bone-pose job starts before any deformation is submitted.
    batcher.Kick();
    if (selected.empty())
        return;
    if (!withoutCloth)
    {
        // These jobs leave the record alive: the hand-over reads its output,
        // stride and offsets after the job ran, and frees it only then.
        dynamic_array<JobFence> fences(kMemTempAlloc);
        fences.ResizeFilled(selected.size(), JobFence());
        for (size_t i = 0; i < records.size(); ++i)
            batcher.ScheduleJob(fences[i], &DeformSkinningRecord, records[i], records[i]->jobFence);
        batcher.Kick();
        for (size_t i = 0; i < selected.size(); ++i)
        {
            SyncJobFence(fences[i]);
            HandSkinToCloth(*selected[i], *records[i], false);
            SkinningInfo::Release(records[i]);
        }
        if (output != nullptr)
            output->assign(selected.begin(), selected.end());
        return;
    }
    GfxDevice* device = GetGfxDevice();
    // Nothing will consume the records without a device, so they are released here.
    if (device == nullptr)
    {
        for (SkinningInfo* record : records)
            SkinningInfo::Release(record);
        return;
    }
    dynamic_array<AsyncVertexWriteRequest> requests(kMemTempAlloc);
    // Sized for the worst case of every renderer on the CPU; SubmitSkin fills entries from the
    // front.
    requests.ResizeFilled(selected.size(), AsyncVertexWriteRequest());
    uint32_t count = 0;
    for (size_t i = 0; i < selected.size(); ++i)
        SubmitSkin(*selected[i], records[i], records[i] == lastGPU, *device, requests.data(), count);
    device->BeginAsyncVertexWrites(&ApplyCpuSkinningAndRelease, requests.data(), count);
}

// Passes pointers into the record's output, offset to each channel. Channels the mesh lacks are
// passed as null, and no offset is added to a null output.
void SkinnedMeshRenderer::HandSkinToCloth(SkinnedMeshRenderer& renderer, const SkinningInfo& record, bool initial)
{
    IPhysics* physics = GetPhysicsInterface();
    if (physics == nullptr || renderer.m_Cloth == nullptr)
        return;
    uint8_t* output = static_cast<uint8_t*>(record.outVertices);
    const bool any = output != nullptr;
    physics->SetClothSkinnedMeshData(renderer.m_Cloth->GetClothComponent(), output,
                                     any && record.hasNormals ? output + record.normalOffset : nullptr,
                                     any && record.hasTangents ? output + record.tangentOffset : nullptr,
                                     record.outStride, initial);
}

// Gives a cloth its first vertices at once on the calling thread. The flags ask for CPU output
// without touching the vertex buffer, and the hand-over is marked as initial. The record is
// released after the hand-over, which still reads its offsets and stride.
void SkinnedMeshRenderer::InitializeClothVertices(SkinnedMeshRenderer& renderer)
{
    if (renderer.m_Cloth == nullptr)
        return;
    SkinningInfo* record = BuildSkinningRecord(renderer, kSkinNoVertexBuffer | kSkinIntoCPUOutput, nullptr);
    if (record == nullptr)
        return;
    ApplyCpuSkinning(*record);
    HandSkinToCloth(renderer, *record, true);
    SkinningInfo::Release(record);
}

// Second half of the cloth pass, run with the list that UpdateAllSkinnedMeshes(false) filled. It
// uploads m_CPUOutput, refreshes the bounds from the cloth and empties the list.
void SkinnedMeshRenderer::FinishSkinnedMeshes(std::vector<SkinnedMeshRenderer*>& started)
{
    GfxDevice* device = GetGfxDevice();
    for (SkinnedMeshRenderer* renderer : started)
    {
        if (renderer->m_CPUOutput.empty())
            continue;
        VertexBuffer* buffer = renderer->m_SkinnedVertexBuffer;
        if (device != nullptr && buffer != nullptr)
        {
            if (void* target = device->BeginVertexBufferWrite(buffer, 0, 0))
            {
                // The smaller size wins: 4000 bytes of output and a buffer of 3200 copy 3200, so
                // neither side is overrun.
                const size_t bytes = std::min(renderer->m_CPUOutput.size(), buffer->m_Size);
                std::memcpy(target, renderer->m_CPUOutput.data(), bytes);
                device->EndVertexBufferWrite(buffer, bytes);
            }
        }
        // The cloth reports its box in world space, while m_AABB is kept in the root's space,
        // hence the transform. Clearing the dirty flag stops UpdateTransformInfo from replacing
        // this box with one built from the bones.
        AABB world = renderer->m_Cloth != nullptr ? renderer->m_Cloth->GetClothWorldBounds() : AABB::zero;
        if (Transform* root = renderer->GetRootTransform())
            TransformAABB(world, root->GetWorldToLocalMatrix(), renderer->m_AABB);
        else
            renderer->m_AABB = world;
        renderer->m_DirtyAABB = false;
        renderer->SetDirty();
    }
    started.clear();
}

// Makes sure skinned vertices exist, waits for them and draws one subset. It returns without
// drawing when the mesh, the device or one of the buffers is missing.
void SkinnedMeshRenderer::Render(int subsetIndex, const ChannelAssigns& channels)
{
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
        return;
    if ((m_SkinBeforeDraw || m_SkinnedVertexBuffer == nullptr) && !SkinNow(*this))
        return;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    if (const MaterialPropertyBlock* block = BaseRenderer::GetCustomProperties())
        device->SetMaterialProperties(*block);
    // The write may come from the batched update or from the SkinNow call above; either way it has
    // to end before the buffer is drawn.
    FinishPendingSkin(*this);
    MeshBuffers buffers;
    if (!mesh->GetMeshBuffers(buffers, channels.channelMask) || buffers.indexBuffer == nullptr ||
        buffers.streamCount == 0 || m_SkinnedVertexBuffer == nullptr)
        return;
    // Only stream 0 is swapped. The other streams and the index buffer remain the mesh's own.
    buffers.streams[0].buffer = m_SkinnedVertexBuffer;
    DrawMeshBuffersSubMesh(buffers, mesh, channels, subsetIndex);
}

namespace
{
void HandleSkinnedBecameVisible(Object* receiver, int, MessageData&)
{
    static_cast<SkinnedMeshRenderer*>(receiver)->HandleBecameVisible();
}

void HandleSkinnedBecameInvisible(Object* receiver, int, MessageData&)
{
    static_cast<SkinnedMeshRenderer*>(receiver)->HandleBecameInvisible();
}

void HandleSkinnedMeshDeleted(Object* receiver, int, MessageData&)
{
    static_cast<SkinnedMeshRenderer*>(receiver)->ForgetMesh();
}

void HandleSkinnedMeshModified(Object*, int, MessageData&) {}
}  // namespace

// The handlers cast the receiver straight to SkinnedMeshRenderer, which holds because they are
// registered under this class ID. The blend shape binding registered here is taken back in
// CleanupClass.
void SkinnedMeshRenderer::InitializeClass()
{
    RegisterMessageHandler(ClassID(SkinnedMeshRenderer), kOnBecameVisible, &HandleSkinnedBecameVisible,
                           MessageIdentifier::kNoParameter);
    RegisterMessageHandler(ClassID(SkinnedMeshRenderer), kOnBecameInvisible, &HandleSkinnedBecameInvisible,
                           MessageIdentifier::kNoParameter);
    RegisterMessageHandler(ClassID(SkinnedMeshRenderer), kOnDidModifyMeshDelete, &HandleSkinnedMeshDeleted,
                           ClassID(Mesh));
    RegisterMessageHandler(ClassID(SkinnedMeshRenderer), kOnDidModifyMesh, &HandleSkinnedMeshModified,
                           MessageIdentifier::kNoParameter);
    RegisterBlendShapeBinding();
}

void SkinnedMeshRenderer::CleanupClass()
{
    ReleaseBlendShapeBinding();
}

VANTU_INSTANTIATE_TRANSFER(SkinnedMeshRenderer)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(SkinnedMeshRenderer)

VANTU_IMPLEMENT_OBJECT_CLASS(SkinnedMeshRenderer, "SkinnedMeshRenderer")

VANTU_CORE_CLASS_REGISTRATION(SkinnedMeshRenderer)
{
    RegisterClassCallbacks(ClassID(SkinnedMeshRenderer), &SkinnedMeshRenderer::RegisterClassRecord,
                           &SkinnedMeshRenderer::InitializeClass, nullptr, &SkinnedMeshRenderer::CleanupClass);
}
