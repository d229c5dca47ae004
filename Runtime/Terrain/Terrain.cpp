/*
 * Ties a terrain asset to a scene object and keeps, for each camera, a set of renderers that draw
 * it. Registration makes the terrain a user of its asset and creates the splat materials;
 * unregistering undoes both and drops the renderers. GetRendererSet makes a camera's set on
 * demand, and the const getters look up what it made. Changes reported by the asset gather as flag
 * bits until ApplyDelayedChanges hands them to the existing sets, while a rebuild or a new asset
 * deletes the sets so that they are made afresh. Lightmap setters copy their values into the
 * existing sets at once.
 */
#include "Runtime/Terrain/Terrain.h"

#include <type_traits>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Serialize/ObjectPointerTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Startup/ITerrainManager.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Terrain/DetailRenderer.h"
#include "Runtime/Terrain/SplatMaterials.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Terrain/TerrainTransferFields.h"
#include "Runtime/Terrain/TreeRenderer.h"

using namespace TerrainTransfer;

namespace
{
// The one material type for which the template is passed on to the splat materials; with other
// types the template stays stored but unused.
const int kCustomMaterialType = 3;
// Lightmap index and scale-offset nodes: hidden from the inspector, and
// changed by the lightmapper rather than by hand.
const uint32_t kLightmapMetaFlags = 0x800001;

// Exact comparison without a tolerance: even a tiny change counts as a new value, and a vector
// holding NaN never equals itself.
bool SameVector(const Vector4f& a, const Vector4f& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
}  // namespace

Terrain::Terrain(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_RendererSets(kMemTerrain) {}

Terrain::~Terrain()
{
    FlushRendererSets();
}

void Terrain::CleanupBeforeDestroy()
{
    // The mesh is an engine object of its own, so it is destroyed here explicitly; nulling the
    // pointer lets GetUnitQuadMesh build a new one instead of returning a dead one.
    if (m_UnitQuadMesh != nullptr)
        DestroySingleObject(m_UnitQuadMesh);
    m_UnitQuadMesh = nullptr;
    Super::CleanupBeforeDestroy();
}

// Shared by Reset and PostReset. The values repeat the member initialisers in the class, so a
// changed default has to be changed in both places. The asset and the material template are left
// as they are.
void Terrain::ResetSettings()
{
    m_HeightmapPixelError = 5.0f;
    m_HeightmapMaximumLOD = 0;
    m_SplatMapDistance = 1000.0f;
    m_TreeDistance = 5000.0f;
    m_TreeBillboardDistance = 50.0f;
    m_TreeCrossFadeLength = 5.0f;
    m_TreeMaximumFullLODCount = 50;
    m_DetailObjectDistance = 80.0f;
    m_DetailObjectDensity = 1.0f;
    m_CastShadows = true;
    m_DrawHeightmap = true;
    m_DrawTreesAndFoliage = true;
    m_CollectDetailPatches = true;
    m_ReflectionProbeUsage = 1;
    m_MaterialType = 0;
    m_LegacySpecular = ColorRGBA32(127, 127, 127, 255);
    m_LegacyShininess = 0.078125f;
    m_LightmapTilingOffset = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    m_LightmapTilingOffsetDynamic = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    m_LightmapIndex = kNoLightmap;
    m_LightmapIndexDynamic = kNoLightmap;
    m_DynamicUVST = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    m_ChunkDynamicUVST = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    m_BakeLightProbesForTrees = true;
    // Default references have instance id 0, which stands for no neighbour.
    m_LeftNeighbor = m_TopNeighbor = m_RightNeighbor = m_BottomNeighbor = PPtr<Terrain>();
    m_RenderFlags = kRenderHeightmap | kRenderTrees | kRenderDetails;
    if (m_UnitQuadMesh != nullptr)
        DestroySingleObject(m_UnitQuadMesh);
    m_UnitQuadMesh = nullptr;
}

void Terrain::Reset()
{
    Super::Reset();
    ResetSettings();
}

void Terrain::PostReset()
{
    Super::PostReset();
    ResetSettings();
}

// One body serves both reading and writing. The asset and the template go through their setters on
// reading, because a plain assignment would skip the user bookkeeping and the updates that depend
// on them.
template <class TransferFunction>
void Terrain::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    Super::Transfer(transfer);
    constexpr bool kRead = kIsRead<TransferFunction>;
    constexpr bool kSafeRead = std::is_same_v<TransferFunction, SafeReadTransfer>;

    PPtr<TerrainData> data = m_TerrainData;
    // A read fills the local copy and leaves the member at its old value. Read straight into the
    // member, the new reference would compare equal in SetTerrainData, which would then return
    // without swapping users or dropping renderers.
    transfer.Transfer(kRead ? data : m_TerrainData, "m_TerrainData");
    if constexpr (kRead)
    {
        if constexpr (kSafeRead)
        {
            // A safe read may meet data that lacks this field; the current asset is then kept.
            if (transfer.DidReadLastProperty())
                SetTerrainData(data);
        }
        else
            SetTerrainData(data);
    }
    transfer.Transfer(m_TreeDistance, "m_TreeDistance");
    transfer.Transfer(m_TreeBillboardDistance, "m_TreeBillboardDistance");
    transfer.Transfer(m_TreeCrossFadeLength, "m_TreeCrossFadeLength");
    transfer.Transfer(m_TreeMaximumFullLODCount, "m_TreeMaximumFullLODCount");
    transfer.Transfer(m_DetailObjectDistance, "m_DetailObjectDistance");
    transfer.Transfer(m_DetailObjectDensity, "m_DetailObjectDensity");
    transfer.Transfer(m_HeightmapPixelError, "m_HeightmapPixelError");
    transfer.Transfer(m_SplatMapDistance, "m_SplatMapDistance");
    transfer.Transfer(m_HeightmapMaximumLOD, "m_HeightmapMaximumLOD");
    transfer.Transfer(m_CastShadows, "m_CastShadows");
    transfer.Transfer(m_DrawHeightmap, "m_DrawHeightmap");
    transfer.Transfer(m_DrawTreesAndFoliage, "m_DrawTreesAndFoliage");
    // The three bools above take a byte each, so the stream is padded before the integer that
    // follows.
    transfer.Align();
    transfer.Transfer(m_ReflectionProbeUsage, "m_ReflectionProbeUsage");
    // Has to come before the template: SetMaterialTemplate looks at the material type to decide
    // whether the template is used.
    transfer.Transfer(m_MaterialType, "m_MaterialType");
    PackedColorField specular{m_LegacySpecular};
    transfer.Transfer(specular, "m_LegacySpecular");
    transfer.Transfer(m_LegacyShininess, "m_LegacyShininess");

    PPtr<Vantu::Material> material = m_MaterialTemplate;
    transfer.Transfer(kRead ? material : m_MaterialTemplate, "m_MaterialTemplate");
    if constexpr (kRead)
    {
        bool found = true;
        if constexpr (kSafeRead)
            found = transfer.DidReadLastProperty();
        if (found)
            SetMaterialTemplate(material);
        // Data from before material types: a template meant a custom
        // material, none the diffuse shaders.
        if constexpr (kSafeRead)
        {
            if (transfer.IsVersionAtMost(2))
                m_MaterialType = m_MaterialTemplate.GetInstanceID() != 0 ? kCustomMaterialType : 1;
        }
    }

    transfer.Transfer(m_LightmapIndex, "m_LightmapIndex", kLightmapMetaFlags);
    transfer.Transfer(m_LightmapIndexDynamic, "m_LightmapIndexDynamic", kLightmapMetaFlags);
    Vector4fField tilingOffset{m_LightmapTilingOffset};
    transfer.Transfer(tilingOffset, "m_LightmapTilingOffset", kLightmapMetaFlags);
    Vector4fField tilingOffsetDynamic{m_LightmapTilingOffsetDynamic};
    transfer.Transfer(tilingOffsetDynamic, "m_LightmapTilingOffsetDynamic", kLightmapMetaFlags);
    transfer.Transfer(m_BakeLightProbesForTrees, "m_BakeLightProbesForTrees");
    transfer.Align();
    Vector4fField dynamicUVST{m_DynamicUVST};
    transfer.Transfer(dynamicUVST, "m_DynamicUVST", kLightmapMetaFlags);
    Vector4fField chunkDynamicUVST{m_ChunkDynamicUVST};
    transfer.Transfer(chunkDynamicUVST, "m_ChunkDynamicUVST", kLightmapMetaFlags);
}

VANTU_INSTANTIATE_TRANSFER(Terrain)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(Terrain)

void Terrain::CreateSplatMaterials()
{
    // An id of 0 tells the splat materials that there is no template. A template left over from
    // type 3 is therefore ignored after a switch to type 0, for example.
    const int templateID = m_MaterialType == kCustomMaterialType ? m_MaterialTemplate.GetInstanceID() : 0;
    m_SplatMaterials = VANTU_NEW(SplatMaterials, kMemTerrain, m_TerrainData.GetInstanceID(), templateID,
                                 &GetSplatShaderNames(m_MaterialType), m_LegacySpecular, m_LegacyShininess);
}

void Terrain::AddToManager()
{
    if (ITerrainManager* manager = GetTerrainManagerInterface())
        manager->AddTerrain(*this);
    // From here on SetTerrainData moves the user entry itself when the asset changes; before this,
    // the entry is left to the AddUser call below.
    m_Registered = true;
    if (m_SplatMaterials == nullptr)
        CreateSplatMaterials();
    // The reference resolves to null when no asset is set or it is gone, and the terrain is then
    // registered without being anyone's user.
    if (TerrainData* data = m_TerrainData)
        data->AddUser(GetGameObject());
}

// Mirrors AddToManager: the user entry is taken from the same asset that got it, which holds
// because SetTerrainData moves the entry whenever the asset changes in between.
void Terrain::RemoveFromManager()
{
    if (ITerrainManager* manager = GetTerrainManagerInterface())
        manager->RemoveTerrain(*this);
    m_Registered = false;
    if (TerrainData* data = m_TerrainData)
        data->RemoveUser(GetGameObject());
    if (m_SplatMaterials != nullptr)
        VANTU_DELETE(m_SplatMaterials, kMemTerrain);
    // AddToManager creates the materials again only if this is null.
    m_SplatMaterials = nullptr;
    FlushRendererSets();
}

// Swaps the asset. While registered, the game object is moved from the old asset's users to the
// new one's, which must happen before the member is overwritten, as the old asset is reached
// through it. Unregistered, only the reference changes.
void Terrain::SetTerrainData(PPtr<TerrainData> data)
{
    if (data == m_TerrainData)
        return;
    if (m_Registered)
    {
        if (TerrainData* old = m_TerrainData)
            old->RemoveUser(GetGameObject());
        if (TerrainData* now = data)
            now->AddUser(GetGameObject());
        if (m_SplatMaterials != nullptr)
            m_SplatMaterials->SetTerrainData(data.GetInstanceID());
    }
    m_TerrainData = data;
    // The renderers were constructed from the old asset, so none can be kept; each camera gets a
    // new set at its next GetRendererSet.
    FlushRendererSets();
}

// Without splat materials the reference is only stored, and CreateSplatMaterials picks it up on
// registration.
void Terrain::SetMaterialTemplate(PPtr<Vantu::Material> material)
{
    if (material == m_MaterialTemplate)
        return;
    m_MaterialTemplate = material;
    if (m_SplatMaterials != nullptr)
        m_SplatMaterials->SetMaterialTemplate(
            m_MaterialType == kCustomMaterialType ? m_MaterialTemplate.GetInstanceID() : 0,
            &GetSplatShaderNames(m_MaterialType));
}

TerrainData* Terrain::GetTerrainData() const
{
    return m_TerrainData;
}

Vector3f Terrain::GetPosition() const
{
    Vantu::GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    // Falls back to the origin when there is no game object or transform.
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

AABB Terrain::GetWorldBounds() const
{
    const Vector3f position = GetPosition();
    TerrainData* data = m_TerrainData;
    // Without an asset the result is a box of zero size at the terrain's position, not an invalid
    // one.
    if (data == nullptr)
        return AABB{position, Vector3f(0.0f, 0.0f, 0.0f)};
    AABB bounds = data->GetHeightmap().GetBounds();
    // Only the centre moves; the extents stay as the heightmap gives them, since rotation and
    // scale are not applied.
    bounds.m_Center += position;
    return bounds;
}

int32_t Terrain::GetCurrentFrame() const
{
    const TimeManager* time = GetTimeManagerPtr();
    // Without a time manager each call gives 0, so sets stamped then have age 0 and do not expire
    // by age.
    return time != nullptr ? time->GetFrameCount() : 0;
}

// Finds or makes the set of the current camera and stamps it with the frame, which is what keeps
// it from being collected. The pointer refers to an element of m_RendererSets, so it must not be
// held across a call that adds, collects or flushes sets.
TerrainRendererSet* Terrain::GetRendererSet()
{
    Camera* camera = GetRenderManager().GetCurrentCamera();
    Vantu::GameObject* gameObject = GetGameObject();
    if (camera == nullptr || gameObject == nullptr)
        return nullptr;
    // Layer n is bit n of the culling mask: a terrain on layer 8 needs bit 0x100. The & 31 keeps
    // the shift within the 32 bits of the mask.
    if ((camera->GetCullingMask() & (1u << (uint32_t(gameObject->GetLayer()) & 31u))) == 0)
        return nullptr;
    const int32_t frame = GetCurrentFrame();
    const int cameraID = camera->GetInstanceID();
    for (TerrainRendererSet& set : m_RendererSets)
    {
        if (set.camera.GetInstanceID() == cameraID)
        {
            set.lastUsedFrame = frame;
            return &set;
        }
    }
    // An id of 0 means no asset was assigned; a nonzero id that resolves to null means the asset
    // is gone. No renderers can be built in either case.
    if (m_TerrainData.GetInstanceID() == 0 || static_cast<TerrainData*>(m_TerrainData) == nullptr)
        return nullptr;
    TerrainRendererSet set;
    set.camera = PPtr<Camera>(cameraID);
    set.terrainRenderer = VANTU_NEW(TerrainRenderer, kMemTerrain, m_TerrainData, GetPosition());
    // A new set copies the current lightmap values here; later changes reach it through
    // CopyLightmapsToRenderers. A lightmap field added to the renderers has to be set in both
    // places.
    set.terrainRenderer->m_LightmapIndex = m_LightmapIndex;
    set.terrainRenderer->m_DynamicLightmapIndex = m_LightmapIndexDynamic;
    set.terrainRenderer->m_LightmapScaleOffset = GetLightmapScaleOffset(0);
    set.terrainRenderer->m_DynamicLightmapScaleOffset = GetLightmapScaleOffset(1);
    TerrainData* data = m_TerrainData;
    set.treeRenderer =
        VANTU_NEW(TreeRenderer, kMemTerrain, data->GetTreeDatabase(), data->GetHeightmap().GetSize(), GetPosition());
    set.detailRenderer = VANTU_NEW(DetailRenderer, kMemTerrain, m_TerrainData, GetPosition());
    set.detailRenderer->m_LightmapIndex = m_LightmapIndex;
    set.detailRenderer->m_DynamicLightmapIndex = m_LightmapIndexDynamic;
    set.detailRenderer->m_LightmapScaleOffset = GetLightmapScaleOffset(0);
    set.detailRenderer->m_DynamicLightmapScaleOffset = GetLightmapScaleOffset(1);
    set.lastUsedFrame = frame;
    // Copies the struct with its raw pointers, so the array element now owns the renderers; the
    // local has no destructor that would delete them.
    m_RendererSets.push_back(set);
    return &m_RendererSets.back();
}

// A pure lookup: it neither makes a set nor updates lastUsedFrame, so the three getters below do
// not keep a set alive, and they give null until GetRendererSet has run for this camera.
const TerrainRendererSet* Terrain::FindRendererSetForCurrentCamera() const
{
    Camera* camera = GetRenderManager().GetCurrentCamera();
    if (camera == nullptr)
        return nullptr;
    const int cameraID = camera->GetInstanceID();
    for (const TerrainRendererSet& set : m_RendererSets)
        if (set.camera.GetInstanceID() == cameraID)
            return &set;
    return nullptr;
}

TerrainRenderer* Terrain::GetTerrainRendererForCurrentCamera() const
{
    const TerrainRendererSet* set = FindRendererSetForCurrentCamera();
    return set != nullptr ? set->terrainRenderer : nullptr;
}

TreeRenderer* Terrain::GetTreeRendererForCurrentCamera() const
{
    const TerrainRendererSet* set = FindRendererSetForCurrentCamera();
    return set != nullptr ? set->treeRenderer : nullptr;
}

DetailRenderer* Terrain::GetDetailRendererForCurrentCamera() const
{
    const TerrainRendererSet* set = FindRendererSetForCurrentCamera();
    return set != nullptr ? set->detailRenderer : nullptr;
}

// Deletes the renderers but leaves the set in its array. The pointers are nulled so that a second
// call on the same set does nothing.
void Terrain::DeleteRenderers(TerrainRendererSet& set)
{
    if (set.terrainRenderer != nullptr)
        VANTU_DELETE(set.terrainRenderer, kMemTerrain);
    if (set.treeRenderer != nullptr)
        VANTU_DELETE(set.treeRenderer, kMemTerrain);
    if (set.detailRenderer != nullptr)
        VANTU_DELETE(set.detailRenderer, kMemTerrain);
    set.terrainRenderer = nullptr;
    set.treeRenderer = nullptr;
    set.detailRenderer = nullptr;
}

// Compacts the array in place: live sets slide down over stale ones and keep their order. With
// sets A, B, C and B stale, C is copied to slot 1 and the size becomes 2.
void Terrain::GarbageCollectRendererSets()
{
    const int32_t frame = GetCurrentFrame();
    size_t kept = 0;
    for (size_t i = 0; i < m_RendererSets.size(); ++i)
    {
        TerrainRendererSet& set = m_RendererSets[i];
        // A set last used in frame 200 survives through frame 300 and is dropped in frame 301. A
        // destroyed camera makes its set stale whatever its age.
        const bool stale =
            frame - set.lastUsedFrame > kRendererSetFrameLimit || static_cast<Camera*>(set.camera) == nullptr;
        if (stale)
        {
            DeleteRenderers(set);
            continue;
        }
        m_RendererSets[kept++] = set;
    }
    // Entries past kept were either deleted above or copied to a lower slot, so cutting them off
    // loses no renderer.
    m_RendererSets.resize_uninitialized(kept);
}

void Terrain::FlushRendererSets()
{
    for (TerrainRendererSet& set : m_RendererSets)
        DeleteRenderers(set);
    m_RendererSets.clear();
}

void Terrain::OnTerrainChanged(int32_t flags)
{
    // Dirty detail patches are let go at once, before a rebuild drops the
    // sets that hold them.
    if ((flags & kDetailPatchesDirty) != 0)
        for (TerrainRendererSet& set : m_RendererSets)
            set.detailRenderer->ReleaseDirtyPatches();
    // Nothing of this call is queued: sets made after the flush are built from the asset as it
    // then is.
    if ((flags & kRebuildAll) != 0)
    {
        FlushRendererSets();
        return;
    }
    // Bits accumulate, so several changes of one kind before the next ApplyDelayedChanges cost a
    // single reload.
    m_PendingChanges |= flags;
}

// Brings the existing sets up to date with the asset. If the asset is gone the sets are dropped
// first, so the loops below find nothing to reload.
void Terrain::ApplyDelayedChanges()
{
    if (static_cast<TerrainData*>(m_TerrainData) == nullptr)
        FlushRendererSets();
    const int32_t pending = m_PendingChanges;
    if ((pending & kPatchErrorsChanged) != 0)
        for (TerrainRendererSet& set : m_RendererSets)
            set.terrainRenderer->ReloadPrecomputedError();
    if ((pending & kHeightmapChanged) != 0)
    {
        for (TerrainRendererSet& set : m_RendererSets)
            set.detailRenderer->ReleaseAllMeshes();
        for (TerrainRendererSet& set : m_RendererSets)
            set.terrainRenderer->ReloadAll();
    }
    // Trees are reloaded for a heightmap change too, not just for changed instances. A heightmap
    // change thus reaches all three renderers of a set, a tree change the tree renderer alone.
    if ((pending & (kHeightmapChanged | kTreeInstancesChanged)) != 0)
        for (TerrainRendererSet& set : m_RendererSets)
            set.treeRenderer->ReloadTrees();
    // Runs on each call, whether or not a change is pending.
    if (m_SplatMaterials != nullptr)
        m_SplatMaterials->UpdateMaterials();
    m_PendingChanges = 0;
}

// Both the terrain and the detail renderer hold their own copies of the lightmap values, so each
// change has to be pushed to every set. The tree renderer is given none here.
void Terrain::CopyLightmapsToRenderers()
{
    for (TerrainRendererSet& set : m_RendererSets)
    {
        set.terrainRenderer->m_LightmapIndex = m_LightmapIndex;
        set.terrainRenderer->m_DynamicLightmapIndex = m_LightmapIndexDynamic;
        set.terrainRenderer->m_LightmapScaleOffset = GetLightmapScaleOffset(0);
        set.terrainRenderer->m_DynamicLightmapScaleOffset = GetLightmapScaleOffset(1);
        set.detailRenderer->m_LightmapIndex = m_LightmapIndex;
        set.detailRenderer->m_DynamicLightmapIndex = m_LightmapIndexDynamic;
        set.detailRenderer->m_LightmapScaleOffset = GetLightmapScaleOffset(0);
        set.detailRenderer->m_DynamicLightmapScaleOffset = GetLightmapScaleOffset(1);
    }
}

void Terrain::SetLightmapIndex(int value, int which)
{
    // Starts as none, so a value outside the range ends up there: 70000 logs an error and stores
    // kNoLightmap, while -1 stores it silently.
    uint16_t stored = kNoLightmap;
    if (value >= 0 && value <= 65535)
        stored = uint16_t(value);
    else if (value != -1)
        ErrorString(Format("Lightmap index must be less than %d", 65535));
    uint16_t& index = which == 0 ? m_LightmapIndex : m_LightmapIndexDynamic;
    if (index == stored)
        return;
    index = stored;
    CopyLightmapsToRenderers();
}

void Terrain::ShiftLightmapIndex(int offset)
{
    // A terrain without a lightmap keeps none: shifting it would hand it
    // a lightmap of the added level that was never baked for it.
    if (m_LightmapIndex == kNoLightmap)
        return;
    // Going through the setter applies its range check: index 2 shifted by 3 becomes 5, and
    // shifted by -3 becomes -1, which means none. Only the static index is shifted.
    SetLightmapIndex(int(m_LightmapIndex) + offset, 0);
}

// The static lightmap uses its stored value as it is. The dynamic one chains two transforms,
// m_DynamicUVST first and the tiling offset on its result, with scale in x, y and offset in z, w.
Vector4f Terrain::GetLightmapScaleOffset(int which) const
{
    if (which == 0)
        return m_LightmapTilingOffset;
    const Vector4f& d = m_LightmapTilingOffsetDynamic;
    const Vector4f& u = m_DynamicUVST;
    // From d * (u.xy * uv + u.zw) + d.zw: scales multiply, and the inner offset is scaled by the
    // outer one. With d = (0.5, 0.5, 0.25, 0) and u = (0.5, 0.5, 0.5, 0) the result is (0.25,
    // 0.25, 0.5, 0).
    return Vector4f(d.x * u.x, d.y * u.y, d.z + d.x * u.z, d.w + d.y * u.w);
}

void Terrain::SetLightmapTilingOffset(const Vector4f& value, int which)
{
    Vector4f& stored = which == 0 ? m_LightmapTilingOffset : m_LightmapTilingOffsetDynamic;
    if (SameVector(stored, value))
        return;
    stored = value;
    CopyLightmapsToRenderers();
}

// Null while the terrain is not registered, as the splat materials exist only between AddToManager
// and RemoveFromManager.
Vantu::Material* Terrain::GetBasemapMaterial() const
{
    return m_SplatMaterials != nullptr ? m_SplatMaterials->GetBasemapMaterial() : nullptr;
}

// Built on first use and then kept until a reset or CleanupBeforeDestroy. It is a flat 1 x 1
// square in the XZ plane with its corner at the origin and UVs equal to x and z. If no mesh can be
// created, null is returned and the next call tries again.
Mesh* Terrain::GetUnitQuadMesh()
{
    if (m_UnitQuadMesh != nullptr)
        return m_UnitQuadMesh;
    Mesh* mesh = CreateTerrainOwnedMesh();
    if (mesh == nullptr)
        return nullptr;
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1)};
    const Vector2f uvs[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(1, 1)};
    // Two triangles that share the diagonal from corner 1 to corner 2 and wind the same way, so
    // both face the same side.
    const uint16_t triangles[6] = {0, 1, 2, 2, 1, 3};
    mesh->SetVertices(positions, 4);
    mesh->SetUv(0, uvs, 4);
    mesh->SetTrianglesUInt16(triangles, 6, 0, kPrimitiveTriangles);
    mesh->SetChannelsDirty((1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0), false);
    m_UnitQuadMesh = mesh;
    return mesh;
}

// Sets this terrain's side only; the neighbours' own references are not touched, so the caller has
// to set those on each of them.
void Terrain::SetNeighbors(PPtr<Terrain> left, PPtr<Terrain> top, PPtr<Terrain> right, PPtr<Terrain> bottom)
{
    m_LeftNeighbor = left;
    m_TopNeighbor = top;
    m_RightNeighbor = right;
    m_BottomNeighbor = bottom;
}

VANTU_IMPLEMENT_OBJECT_CLASS(Terrain, "Terrain")
