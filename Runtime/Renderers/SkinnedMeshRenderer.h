#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/ObjectUserList.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Renderers/Renderer.h"

class Animator;
class GfxDevice;
class GPUSkinPoseBuffer;
class ISkinnedMeshCloth;
class JobBatcher;
class Matrix4x4f;
class Mesh;
class MeshSharedData;
class Transform;
class VertexBuffer;
struct AsyncVertexWriteRequest;
struct SkinningInfo;

// What the skinning pass reads of the player's settings, which live above the
// renderers; the player registers it. Without it meshes skin with four bones
// per vertex and on the GPU wherever the device can.
class ISkinningSettings
{
public:
    // The current quality level's bones per vertex.
    virtual int GetQualityBonesPerVertex() const = 0;
    virtual bool GetGPUSkinningEnabled() const = 0;

protected:
    ~ISkinningSettings() = default;
};

// The bone matrices of a mesh whose animator keeps no transform hierarchy,
// asked of the animation module. The renderer allocates the record under
// kMemTempJobAlloc and takes one reference on the mesh data; the hook frees
// both.
struct AnimatedSkinMatricesJob
{
    Animator* animator;
    // Per bone, its node in the avatar skeleton.
    const uint16_t* boneIndices;
    int32_t rootIndex;
    int32_t boneCount;
    // When set, the bind poses are applied relative to the root bone.
    MeshSharedData* meshData;
    Matrix4x4f* output;
};

// A renderer whose mesh is deformed before it is drawn: by bone transforms,
// an animator's skeleton pose, blend-shape weights or a cloth. Only visible,
// enabled, active renderers sit in the skinned list the per-frame pass walks.
class SkinnedMeshRenderer : public Renderer
{
    VANTU_DECLARE_OBJECT_CLASS(SkinnedMeshRenderer, Renderer, SkinnedMeshRenderer)

public:
    SkinnedMeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SkinnedMeshRenderer() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CleanupBeforeDestroy() override;
    void OnAfterLoad(int mode) override;
    void PostReset() override;
    void Deactivate(int mode) override;
    void UpdateTransformInfo() override;
    void UpdateSceneRegistration() override;
    void Render(int subsetIndex, const ChannelAssigns& channels) override;

    void HandleBecameVisible();
    void HandleBecameInvisible();

    // Set by the animation module while it runs; null without it. The hook
    // may run on a worker.
    using AnimatedSkinFunction = void (*)(AnimatedSkinMatricesJob* job);
    static AnimatedSkinFunction AnimatedSkinHook;

    Mesh* GetMesh() const;
    // A different mesh tells the cloth its skinned buffers are gone.
    void SetMesh(Mesh* mesh);
    void SetRootBone(Transform* bone);
    // The root bone, or the renderer's own transform without one.
    Transform* GetActualRootBone() const;
    // The root bone only while it is alive (never loaded), else the
    // renderer's transform for rendering.
    Transform* GetRootTransform() const;
    // Resolves the mesh; a different one dirties the transform and moves
    // the renderer to its user list. Always rebinds from scratch.
    void RefreshCachedMesh();
    // The mesh was deleted: nothing is drawn until the mesh resolves again.
    void ForgetMesh();

    // Empty bones take the bones from an animator above the renderer.
    void SetBones(const std::vector<Transform*>& bones);
    size_t GetBoneCount() const { return m_Bones.size(); }
    // 0 follows the quality level; 1, 2 and 4 are fixed.
    void SetQuality(int quality) { m_Quality = quality; }
    int GetQuality() const { return m_Quality; }
    // Bones per vertex for this preparation: always 1, 2 or 4.
    int GetBonesPerVertex() const;
    void SetUpdateWhenOffscreen(bool update) { m_UpdateWhenOffscreen = update; }
    bool GetUpdateWhenOffscreen() const { return m_UpdateWhenOffscreen; }
    const AABB& GetCachedAABB() const { return m_AABB; }
    void SetCachedAABB(const AABB& bounds) { m_AABB = bounds; }
    bool GetDirtyAABB() const { return m_DirtyAABB; }
    void SetDirtyAABB(bool dirty) { m_DirtyAABB = dirty; }
    bool GetSkinBeforeDraw() const { return m_SkinBeforeDraw; }
    bool IsInSkinnedList() const { return m_SkinnedListPrevious != nullptr || s_SkinnedListFirst == this; }
    static size_t GetSkinnedListCount();
    VertexBuffer* GetSkinnedVertexBuffer() const { return m_SkinnedVertexBuffer; }
    GPUSkinPoseBuffer* GetPoseBuffer() const { return m_PoseBuffer; }
    uint32_t GetPendingSkinHandle() const { return m_PendingSkinHandle; }
    Animator* GetBoundAnimator() const { return m_BoundAnimator; }
    const dynamic_array<uint16_t>& GetSkeletonIndices() const { return m_SkeletonIndices; }
    uint16_t GetRootSkeletonIndex() const { return m_RootSkeletonIndex; }

    // The list's membership rule: visible, active and enabled.
    void UpdateSkinnedListMembership(bool active);
    void BindBonesToAnimator();
    void UnbindAnimator();
    // Unbinds on event 3 (the animator cleared its bindings).
    static void AnimatorEventCallback(void* userData, Object* sender, int eventType);

    // The skinning pass over the skinned list. withoutCloth: the renderers
    // without a cloth, into their device vertex buffers (the player loop's
    // pass); otherwise the renderers with one, handed to their cloth, which
    // the output list then names.
    enum
    {
        kSkinNoVertexBuffer = 1,
        kSkinIntoCPUOutput = 2,
        kSkinGPUAllowed = 8,
    };
    static void UpdateAllSkinnedMeshes(bool withoutCloth, std::vector<SkinnedMeshRenderer*>* output);
    // Null when the renderer is not skinned this time.
    static SkinningInfo* BuildSkinningRecord(SkinnedMeshRenderer& renderer, uint32_t flags, JobBatcher* batcher);
    static SkinningInfo* BuildSkinningRecordForDevice(SkinnedMeshRenderer& renderer, uint32_t flags,
                                                      JobBatcher* batcher);
    // A GPU record is skinned and freed here; a CPU one becomes a write
    // request the caller hands to the device.
    static void SubmitSkin(SkinnedMeshRenderer& renderer, SkinningInfo* record, bool flush, GfxDevice& device,
                           AsyncVertexWriteRequest* requests, uint32_t& count);
    static void FinishPendingSkin(SkinnedMeshRenderer& renderer);
    // Skins synchronously for a draw: never on the GPU, never to CPU output.
    static bool SkinNow(SkinnedMeshRenderer& renderer);
    static bool GPUSkinningAllowed(const SkinnedMeshRenderer& renderer);
    // World matrices of the bones (relative to the root skeleton bone on the
    // animator path); false when none resolves.
    bool CalculateBoneWorldMatrices(Matrix4x4f* output, int count);
    bool ComputeSkinMatrices(const Matrix4x4f& rootMatrix, Matrix4x4f* output, int count);
    // The union of the mesh's per-bone boxes moved by the matrices; false
    // without mesh or when the mesh's bones or boxes do not fit the count.
    bool BoundsFromBones(const Matrix4x4f* matrices, int count, AABB& bounds);

    // The cloth fed with the skinned vertices every frame, or null.
    void SetCloth(ISkinnedMeshCloth* cloth);
    ISkinnedMeshCloth* GetCloth() const { return m_Cloth; }
    // After the cloth simulated: the CPU output (what the cloth left there)
    // goes into the skinned vertex buffer and the bounds follow the cloth.
    // The list is emptied: its renderers may be gone by the next step.
    static void FinishSkinnedMeshes(std::vector<SkinnedMeshRenderer*>& started);
    // Skins a cloth renderer at once on the calling thread and hands the
    // result to its cloth as the initial state.
    static void InitializeClothVertices(SkinnedMeshRenderer& renderer);
    static void HandSkinToCloth(SkinnedMeshRenderer& renderer, const SkinningInfo& record, bool initial);
    // The vertices skinned for the cloth, at the mesh's first stream stride.
    const dynamic_array<uint8_t>& GetCPUOutput() const { return m_CPUOutput; }
    // An index not below the mesh's blend-shape count is reported and
    // changes nothing.
    void SetBlendShapeWeight(int index, float weight);
    // 0 for a shape that was never weighted or does not exist.
    float GetBlendShapeWeight(int index) const;
    void WriteBlendShapeWeight(uint32_t index, float value) { SetBlendShapeWeight(int(index), value); }
    float ReadBlendShapeWeight(uint32_t index) const { return GetBlendShapeWeight(int(index)); }
    size_t GetBlendShapeWeightCount() const { return m_BlendShapeWeights.size(); }

    static void InitializeClass();
    static void CleanupClass();

private:
    void ReleaseSkinnedBuffers();
    void LinkSkinned();
    void UnlinkSkinned();
    void WaitForBoneJob();
    uint32_t GetBlendShapeChannelCount() const;
    // Bone-pose job data for the animator path; null when unbound.
    struct AnimatedSkinMatricesJob* CreateBonePoseJobData(Matrix4x4f* output, int count, bool withBindPoses);

    PPtr<Mesh> m_Mesh;
    PPtr<Transform> m_RootBone;
    std::vector<float> m_BlendShapeWeights;
    dynamic_array<PPtr<Transform>> m_Bones;
    dynamic_array<uint16_t> m_SkeletonIndices;
    uint16_t m_RootSkeletonIndex = 0;
    Animator* m_BoundAnimator = nullptr;
    Object* m_BoundAnimatorObject = nullptr;
    Mesh* m_CachedMesh = nullptr;
    uint32_t m_BlendShapeChannelCount = 0;
    JobFence m_BoneJobFence;
    uint32_t m_PendingSkinHandle = 0;
    AABB m_AABB = AABB::zero;
    int32_t m_Quality = 0;
    bool m_UpdateWhenOffscreen = false;
    bool m_DirtyAABB = true;
    bool m_Visible = false;
    bool m_SkinBeforeDraw = false;
    VertexBuffer* m_SkinnedVertexBuffer = nullptr;
    dynamic_array<uint8_t> m_CPUOutput;
    GPUSkinPoseBuffer* m_PoseBuffer = nullptr;
    ObjectUserNode m_MeshUserNode;
    SkinnedMeshRenderer* m_SkinnedListPrevious = nullptr;
    SkinnedMeshRenderer* m_SkinnedListNext = nullptr;
    static SkinnedMeshRenderer* s_SkinnedListFirst;
    static SkinnedMeshRenderer* s_SkinnedListLast;
    ISkinnedMeshCloth* m_Cloth = nullptr;
};
