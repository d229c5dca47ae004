#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/MaterialPropertyBlock.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Modules/GlobalCallbacks.h"
#include "Runtime/Renderers/BillboardAsset.h"

class Mesh;
namespace Vantu
{
class Material;
}
struct BillboardBatchGroup;

// One billboard asset in use: a copy of its data, which batched draws hand
// to the device, and the shared mesh its single draws use.
struct BillboardBatchEntry
{
    explicit BillboardBatchEntry(int32_t id);

    int32_t assetID;
    int32_t referenceCount = 0;
    uint32_t imageHash = 0;
    uint32_t meshHash = 0;
    BillboardBatchGroup* group = nullptr;
    BillboardData data;
    Mesh* mesh = nullptr;
    // The device fence of the last batched draw that read the data; 0 none.
    uint32_t renderFence = 0;
    // What was last refused and reported, so a refusal is logged once per
    // change of the asset rather than before every camera.
    uint32_t reportedImageCount = 0;
    uint32_t reportedInvalidHash = 0;
};

// Assets whose materials agree, drawn by one batch material: at most four
// members and 32 images.
struct BillboardBatchGroup
{
    uint32_t materialHash = 0;
    Vantu::Material* rendererMaterial = nullptr;
    bool rendererMaterialDirty = true;
    Vantu::Material* treeMaterial = nullptr;
    bool treeMaterialDirty = true;
    // Slots 0 to 3; a slot is null after its member left.
    dynamic_array<BillboardBatchEntry*> members;

    int GetMemberCount() const;
    int GetImageCount() const;
};

// Turns billboard assets into what the renderers draw: one entry per asset
// in use, grouped by material, with batch materials carrying each member's
// tree properties. Before every camera it follows asset edits through the
// entries' hashes and computes the camera's billboard properties. Main
// thread only; the render thread reads the entries' data of recorded batches,
// which the entries' fences protect.
class BillboardBatchManager
{
public:
    static constexpr int kMaxMembers = 4;
    static constexpr uint32_t kMaxImages = 32;
    static constexpr float kTwoPi = 6.2831855f;

    BillboardBatchManager();
    ~BillboardBatchManager();
    BillboardBatchManager(const BillboardBatchManager&) = delete;
    BillboardBatchManager& operator=(const BillboardBatchManager&) = delete;

    // Null outside the engine's start and clean-up.
    static BillboardBatchManager* Get();
    static void Create();
    static void Destroy();

    // Id 0 is ignored.
    void AddReference(int32_t assetID);
    void Release(int32_t assetID);
    // The group's batch materials, rebuilt first when dirty; null without a
    // placed entry.
    Vantu::Material* GetRendererMaterial(int32_t assetID);
    Vantu::Material* GetTreeMaterial(int32_t assetID);
    Mesh* GetMesh(int32_t assetID) const;
    const MaterialPropertyBlock& GetCameraProperties() const { return m_CameraProperties; }

    // A batch of instances of one group's members, drawn by one call.
    bool BeginBatch(Vantu::Material* material, const ChannelAssigns& channels);
    void AddInstance(int32_t assetID, const Vector3f& position, float scaleX, float scaleY, float angle, float fourth);
    void FlushBatch();

    // The refresh and the camera properties, before each camera renders.
    void OnCameraWillRender(uint32_t cullingMask, const Matrix4x4f& cameraToWorld);
    static GlobalCallbackVelocity CameraHook(Camera& camera, GlobalCallbackVelocity velocity);

    const BillboardBatchEntry* FindEntry(int32_t assetID) const;
    const std::set<BillboardBatchGroup*>& GetGroups() const { return m_Groups; }
    BillboardBatchGroup* GetCurrentGroup() const { return m_CurrentGroup; }

    static void SetCameraProperties(MaterialPropertyBlock& block, const Matrix4x4f& cameraToWorld);
    // Zeroes the per-billboard properties on the material first, so that
    // materials differing only in them hash alike.
    static uint32_t ComputeBillboardMaterialHash(Vantu::Material* material);
    static uint32_t ComputeBillboardImageHash(const BillboardData& data);
    static uint32_t ComputeBillboardMeshHash(const BillboardData& data);
    static Mesh* BuildBillboardMesh(const BillboardData& data, int slot);

private:
    bool JoinGroup(BillboardBatchEntry& entry);
    void LeaveGroup(BillboardBatchEntry& entry);
    void BuildGroupMaterial(BillboardBatchGroup& group, Vantu::Material*& material);
    void PurgeUnreferenced();
    void RefreshEntries();
    // Null when the asset is gone or refused, with its one report.
    const BillboardAsset* FindPlaceableAsset(BillboardBatchEntry& entry, Vantu::Material*& material);
    static void WaitForEntry(BillboardBatchEntry& entry);
    static int FindSlot(const BillboardBatchGroup& group, const BillboardBatchEntry& entry);

    std::map<int32_t, BillboardBatchEntry*> m_Entries;
    std::set<BillboardBatchGroup*> m_Groups;
    uint8_t m_LastFaceCameraFlag = 0;
    BillboardBatchGroup* m_CurrentGroup = nullptr;
    const ChannelAssigns* m_CurrentChannels = nullptr;
    dynamic_array<float> m_InstanceData;
    uint32_t m_BatchVertexTotal = 0;
    uint32_t m_BatchIndexTotal = 0;
    MaterialPropertyBlock m_CameraProperties;
};

// The vertex of a batched billboard: the instance position, the slot word,
// the outline vertex, then scale x, scale y, angle and the fourth value.
struct BillboardInstanceVertex
{
    float position[3];
    uint32_t slotWord;
    float outline[2];
    float instance[4];
};
static_assert(sizeof(BillboardInstanceVertex) == 40, "the batch's vertex layout is 40 bytes");

// Expands every whole instance (eight floats) into a copy of its member's
// outline; member records are BillboardData pointers, one per group slot.
BillboardBatchCounts WriteBillboardBatchGeometry(void* vertexOut, uint16_t* indexOut, uint32_t firstVertex,
                                                 const void* const* memberRecords, const float* instanceData,
                                                 uint32_t floatCount);
