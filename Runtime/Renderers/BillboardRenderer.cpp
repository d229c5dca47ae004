/*
 * Draws billboard assets placed in the scene, alone or merged into batches. A renderer in the
 * scene holds one reference on its asset in the batch manager and sits in a per-asset list kept
 * here. Before a camera renders, a hook asks the manager for each listed asset's group material
 * and mesh and pushes a changed pair to the renderers in its list, so drawing only reads cached
 * pointers. The transform update splits the object's pose into scale, angle and position, which
 * single draws and batches pass on differently.
 */
#include "Runtime/Renderers/BillboardRenderer.h"

#include <cmath>
#include <cstring>
#include <map>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/MaterialPropertyBlock.h"
#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Modules/GlobalCallbacks.h"
#include "Runtime/Renderers/BillboardAsset.h"
#include "Runtime/Renderers/BillboardBatchManager.h"
#include "Runtime/Renderers/RendererBounds.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Startup/InitCleanupRegistry.h"

// What the renderers of one asset last got from the batch manager.
struct BillboardAssetRecord
{
    // Head of a circular list of renderer nodes. It has no renderer of its own, and an empty list
    // is a head that points to itself.
    BillboardRendererNode list;
    // Borrowed from the batch manager and compared with its current answer before a camera
    // renders; nothing here frees either pointer.
    Vantu::Material* cachedMaterial = nullptr;
    Mesh* cachedMesh = nullptr;
};

// Records are keyed by asset instance ID. The list nodes live inside the renderers, so linking and
// unlinking allocate nothing, but a renderer must be unlinked before it dies.
struct BillboardRendererRecords
{
    std::map<int32_t, BillboardAssetRecord> records;

    static bool IsEmpty(const BillboardAssetRecord& record) { return record.list.next == &record.list; }
    // Appends at the tail, just before the head. The node must not be in a list already, or its
    // old neighbours would keep pointing at it.
    static void Link(BillboardAssetRecord& record, BillboardRendererNode& node)
    {
        BillboardRendererNode& head = record.list;
        node.previous = head.previous;
        node.next = &head;
        head.previous->next = &node;
        head.previous = &node;
    }
    static void Unlink(BillboardRendererNode& node)
    {
        // An unlinked node is left alone, so Unregister also works for a renderer that registered
        // while no records existed.
        if (!node.IsLinked())
            return;
        node.previous->next = node.next;
        node.next->previous = node.previous;
        node.previous = node.next = nullptr;
    }
    // Unregister leaves an emptied record in the map, and it goes away here. Until then, a
    // renderer registering for the same asset reuses it.
    void DropEmpty()
    {
        for (auto it = records.begin(); it != records.end();)
            it = IsEmpty(it->second) ? records.erase(it) : std::next(it);
    }
};

namespace
{
BillboardRendererRecords* g_Records = nullptr;

// Matches no real pointer, so that the next camera hook pushes the real pair.
Vantu::Material* const kUnsetMaterial = reinterpret_cast<Vantu::Material*>(~uintptr_t(0));
Mesh* const kUnsetMesh = reinterpret_cast<Mesh*>(~uintptr_t(0));

GlobalCallbackVelocity BillboardRendererCameraHook(Camera&, GlobalCallbackVelocity velocity)
{
    BillboardRenderer::OnCameraWillRender();
    return velocity;
}

// The camera's properties go first and the custom ones second, so the custom block is the later
// one to set a property both contain. A batch passes its first renderer here, so that renderer's
// custom block serves the whole batch.
void ApplyCameraProperties(GfxDevice& device, const BaseRenderer& first)
{
    const BillboardBatchManager* manager = BillboardBatchManager::Get();
    const MaterialPropertyBlock* camera = manager != nullptr ? &manager->GetCameraProperties() : nullptr;
    if (camera != nullptr)
        device.SetMaterialProperties(*camera);
    const MaterialPropertyBlock* custom = first.GetCustomProperties();
    if (custom != nullptr && custom != camera)
        device.SetMaterialProperties(*custom);
}

RegisterRuntimeInitializeAndCleanup s_BillboardRendererRegistration(&BillboardRenderer::CreateAssetRecords,
                                                                    &BillboardRenderer::DestroyAssetRecords, 1);
}  // namespace

BillboardRenderer::BillboardRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode, kRendererBillboard)
{
    SetCastShadows(0);
    SetReceiveShadows(false);
    SetLightProbeUsage(0);
    SetReflectionProbeUsage(0);
    // The way back from a list node to its renderer, which the camera hook needs to push a new
    // material and mesh.
    m_AssetNode.owner = this;
}

BillboardRenderer::~BillboardRenderer()
{
    // A renderer destroyed while in the scene gives its reference back.
    if (m_Registered)
        Unregister();
}

template <class TransferFunction>
void BillboardRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    const PPtr<BillboardAsset> previous = m_Billboard;
    transfer.Transfer(m_Billboard, "m_Billboard");
    // A registered renderer read or remapped in place moves its reference.
    if (m_Registered && m_Billboard != previous)
    {
        // The old pointer is put back first because SetBillboard returns early on an equal value
        // and releases the reference through m_Billboard. Without this the new asset would get no
        // reference and the old one would keep its own.
        const PPtr<BillboardAsset> now = m_Billboard;
        m_Billboard = previous;
        SetBillboard(now);
    }
}

void BillboardRenderer::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    SetDirty();
}

void BillboardRenderer::SetBillboard(PPtr<BillboardAsset> billboard)
{
    if (billboard == m_Billboard)
        return;
    // Unregister clears m_Registered, so the state is remembered here to decide whether to
    // register again under the new asset.
    const bool registered = m_Registered;
    if (registered)
        Unregister();
    m_Billboard = billboard;
    if (registered)
    {
        Register();
        m_Registered = true;
    }
    SetDirty();
}

// The index is ignored: a billboard has one material, the batch material of its group rather than
// the asset's own. It is null while the renderer is not registered.
PPtr<Vantu::Material> BillboardRenderer::GetMaterial(int) const
{
    return PPtr<Vantu::Material>(m_GroupMaterial);
}

// Without an asset the box is zero. With bottom -1, height 10 and width 4, the centre is at y = 4
// and the extents are 2, 5 and 5, so the box spans y from -1 to 9.
void BillboardRenderer::UpdateLocalAABB()
{
    AABB& local = GetWritableTransformInfo().localAABB;
    const BillboardAsset* asset = m_Billboard;
    if (asset == nullptr)
    {
        local = AABB::zero;
        return;
    }
    const BillboardData& data = asset->GetData();
    // The depth extent follows the height: the billboard turns about y.
    local.m_Center = Vector3f(0.0f, data.bottom + data.height * 0.5f, 0.0f);
    local.m_Extent = Vector3f(data.width * 0.5f, data.height * 0.5f, data.height * 0.5f);
    KeepBoundsFinite(local);
}

void BillboardRenderer::UpdateTransformInfo()
{
    // Read before the base update, so that nothing done there can change the answer.
    const bool transformDirty = IsTransformInfoDirty();
    Super::UpdateTransformInfo();
    TransformInfo& info = GetWritableTransformInfo();
    if (transformDirty)
    {
        const Vantu::GameObject* gameObject = GetGameObject();
        const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
        Vector3f position(0, 0, 0);
        if (transform != nullptr)
        {
            const Vector3f scale = transform->GetWorldScaleLossy();
            m_ScaleX = scale.x;
            m_ScaleY = scale.y;
            const float yaw = QuaternionToEuler(transform->GetRotation()).y;
            // Wraps the yaw into one turn starting at 0. For a yaw of -1.5708 the quotient is
            // -0.25, its floor is -1, and the angle becomes -1.5708 + 6.2832 = 4.7124.
            m_Angle = yaw - std::floor(yaw / BillboardBatchManager::kTwoPi) * BillboardBatchManager::kTwoPi;
            position = transform->GetPosition();
        }
        // The rotation stays out of the matrix and reaches the shader as m_Angle instead. The x
        // scale also serves as the z scale, so the object's own z scale has no effect.
        info.worldMatrix.SetTRS(position, Quaternionf::Identity(), Vector3f(m_ScaleX, m_ScaleY, m_ScaleX));
    }
    // Done even when the transform is unchanged, because the local box may have changed by itself.
    TransformAABB(info.localAABB, info.worldMatrix, info.worldAABB);
    KeepBoundsFinite(info.worldAABB);
}

void BillboardRenderer::UpdateSceneRegistration()
{
    Super::UpdateSceneRegistration();
    BillboardBatchManager* manager = BillboardBatchManager::Get();
    if (m_Registered && manager != nullptr)
    {
        m_GroupMaterial = manager->GetRendererMaterial(m_Billboard.GetInstanceID());
        m_Mesh = manager->GetMesh(m_Billboard.GetInstanceID());
    }
    else
    {
        m_GroupMaterial = nullptr;
        m_Mesh = nullptr;
    }
}

void BillboardRenderer::AddToScene()
{
    Super::AddToScene();
    // The flag keeps it to one reference and one list entry per renderer, however often this is
    // called.
    if (IsInScene() && !m_Registered)
    {
        Register();
        m_Registered = true;
    }
}

void BillboardRenderer::RemoveFromScene()
{
    Super::RemoveFromScene();
    if (!IsInScene() && m_Registered)
    {
        Unregister();
        m_Registered = false;
    }
}

// Takes the manager reference and links the node, but leaves m_Registered for the caller to set;
// Unregister clears it itself. A renderer without an asset is listed under ID 0, which the manager
// ignores.
void BillboardRenderer::Register()
{
    const int32_t assetID = m_Billboard.GetInstanceID();
    if (BillboardBatchManager* manager = BillboardBatchManager::Get())
        manager->AddReference(assetID);
    if (g_Records == nullptr)
        return;
    auto found = g_Records->records.find(assetID);
    if (found == g_Records->records.end())
    {
        found = g_Records->records.emplace(assetID, BillboardAssetRecord()).first;
        BillboardAssetRecord& record = found->second;
        // The head can point to itself only once the record is in the map. Set before the emplace,
        // the pointers would refer to the temporary that was copied; map elements do not move
        // afterwards.
        record.list.previous = record.list.next = &record.list;
        record.cachedMaterial = kUnsetMaterial;
        record.cachedMesh = kUnsetMesh;
    }
    BillboardAssetRecord& record = found->second;
    if (!BillboardRendererRecords::IsEmpty(record))
    {
        m_GroupMaterial = record.cachedMaterial;
        m_Mesh = record.cachedMesh;
    }
    BillboardRendererRecords::Link(record, m_AssetNode);
}

// Must run while m_Billboard still names the asset that was registered, since the reference is
// released by its ID.
void BillboardRenderer::Unregister()
{
    BillboardRendererRecords::Unlink(m_AssetNode);
    if (BillboardBatchManager* manager = BillboardBatchManager::Get())
        manager->Release(m_Billboard.GetInstanceID());
    m_GroupMaterial = nullptr;
    m_Mesh = nullptr;
    m_Registered = false;
}

void BillboardRenderer::OnCameraWillRender()
{
    BillboardBatchManager* manager = BillboardBatchManager::Get();
    if (g_Records == nullptr || manager == nullptr)
        return;
    // Dropped first, so the manager is not asked about assets that no renderer uses any more.
    g_Records->DropEmpty();
    for (auto& pair : g_Records->records)
    {
        BillboardAssetRecord& record = pair.second;
        Vantu::Material* material = manager->GetRendererMaterial(pair.first);
        Mesh* mesh = manager->GetMesh(pair.first);
        // An unchanged asset costs one comparison, however many renderers show it.
        if (material == record.cachedMaterial && mesh == record.cachedMesh)
            continue;
        record.cachedMaterial = material;
        record.cachedMesh = mesh;
        for (BillboardRendererNode* node = record.list.next; node != &record.list; node = node->next)
        {
            node->owner->m_GroupMaterial = material;
            node->owner->m_Mesh = mesh;
        }
    }
}

void BillboardRenderer::CreateAssetRecords()
{
    if (g_Records != nullptr)
        return;
    g_Records = VANTU_NEW(BillboardRendererRecords, kMemRenderer);
    RegisterBeforeCameraRenderCallback(&BillboardRendererCameraHook);
}

void BillboardRenderer::DestroyAssetRecords()
{
    // Repeats until nothing is left to remove, so the hook is gone even if it was registered more
    // than once.
    while (UnregisterBeforeCameraRenderCallback(&BillboardRendererCameraHook))
    {
    }
    if (g_Records == nullptr)
        return;
    g_Records->DropEmpty();
    // Renderers still listed keep no link into the freed records.
    for (auto& pair : g_Records->records)
    {
        BillboardRendererNode& head = pair.second.list;
        while (head.next != &head)
            BillboardRendererRecords::Unlink(*head.next);
    }
    VANTU_DELETE(g_Records, kMemRenderer);
    g_Records = nullptr;
}

// Includes records whose last renderer has left but which have not been dropped yet.
size_t BillboardRenderer::GetAssetRecordCount()
{
    return g_Records != nullptr ? g_Records->records.size() : 0;
}

void BillboardRenderer::Render(int, const ChannelAssigns& channels)
{
    GfxDevice* device = GetGfxDevice();
    if (m_GroupMaterial == nullptr || m_Mesh == nullptr || device == nullptr)
        return;
    ApplyCameraProperties(*device, *this);
    DrawSingle(channels);
}

void BillboardRenderer::DrawSingle(const ChannelAssigns& channels)
{
    GfxDevice* device = GetGfxDevice();
    // Checked here as well as in Render, because DrawRun calls this directly for renderers that
    // may have no mesh.
    if (m_Mesh == nullptr || device == nullptr)
        return;
    {
        MaterialPropertyBlock instance(kMemTempAlloc);
        // The scale is 1 because the object matrix already carries it; only the angle has to be
        // passed. Batched instances have no such matrix and pass their real scale.
        const float value[4] = {1.0f, 1.0f, m_Angle, 0.0f};
        instance.AddVector(FastPropertyName::Intern("_InstanceData"), value);
        instance.ComputeHash();
        device->SetMaterialProperties(instance);
    }
    DrawMeshSubMesh(channels, m_Mesh, 0);
}

void BillboardRenderer::DrawBatched(const BatchEntry* entries, int count, bool mergeMeshes,
                                    const ChannelAssigns& channels)
{
    GfxDevice* device = GetGfxDevice();
    if (entries == nullptr || count <= 0 || device == nullptr)
        return;
    ApplyCameraProperties(*device, *entries[0].renderer);
    if (!mergeMeshes)
    {
        // Runs of one never open a batch, so these entries are drawn singly with their own
        // matrices.
        for (int i = 0; i < count; ++i)
            DrawRun(entries + i, 1, channels);
        return;
    }
    int runStart = 0;
    uint32_t vertexTotal = 0, indexTotal = 0;
    for (int i = 0; i < count; ++i)
    {
        // The batch collects one renderer kind: every entry is a billboard renderer.
        const BillboardRenderer* renderer = static_cast<const BillboardRenderer*>(entries[i].renderer);
        // A renderer without a mesh counts as zero and stays in the run.
        const uint32_t vertices = renderer->m_Mesh != nullptr ? renderer->m_Mesh->GetVertexCount() : 0;
        const uint32_t indices = renderer->m_Mesh != nullptr ? renderer->m_Mesh->GetTotalIndexCount() : 0;
        // Closed before a node that would take the run past the 16-bit
        // index range: the batch indexes its vertices with 16 bits.
        if (i > runStart && vertexTotal + vertices > kMaxRunVertices)
        {
            // The run ends before entry i, which then starts the next one. If the run is 2
            // vertices short of the limit and the entry has 4, it is closed here. Requiring i >
            // runStart prevents an empty run when a single entry exceeds the limit.
            DrawRun(entries + runStart, i - runStart, channels);
            runStart = i;
            vertexTotal = indexTotal = 0;
        }
        vertexTotal += vertices;
        indexTotal += indices;
        if (vertexTotal >= kMaxRunVertices || indexTotal >= kMaxRunIndices)
        {
            DrawRun(entries + runStart, i + 1 - runStart, channels);
            // The entry that reached a limit was drawn with this run, so the next starts after it.
            // If it was the last entry, runStart equals count and the final draw is skipped.
            runStart = i + 1;
            vertexTotal = indexTotal = 0;
        }
    }
    if (runStart < count)
        DrawRun(entries + runStart, count - runStart, channels);
}

void BillboardRenderer::DrawRun(const BatchEntry* entries, int count, const ChannelAssigns& channels)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || count <= 0)
        return;
    BillboardBatchManager* manager = BillboardBatchManager::Get();
    BillboardRenderer* first = static_cast<BillboardRenderer*>(entries[0].renderer);
    // The first entry's material stands for the whole run, so the entries must share one group.
    Vantu::Material* material = first->GetMaterial(0);
    if (count > 1 && manager != nullptr && manager->BeginBatch(material, channels))
    {
        for (int i = 0; i < count; ++i)
        {
            const BillboardRenderer* renderer = static_cast<const BillboardRenderer*>(entries[i].renderer);
            // Only the translation column is used. Scale and angle come from the renderer, because
            // the batch writes them into the vertices as separate values.
            const Matrix4x4f& world = entries[i].worldMatrix;
            manager->AddInstance(renderer->m_Billboard.GetInstanceID(),
                                 Vector3f(world.Get(0, 3), world.Get(1, 3), world.Get(2, 3)), renderer->m_ScaleX,
                                 renderer->m_ScaleY, renderer->m_Angle, 0.0f);
        }
        manager->FlushBatch();
        return;
    }
    // A single node, or a material no group owns: one by one.
    for (int i = 0; i < count; ++i)
    {
        BillboardRenderer* renderer = static_cast<BillboardRenderer*>(entries[i].renderer);
        // The matrix has to be set before each draw, since DrawSingle passes no position or scale
        // of its own.
        SetupObjectMatrix(*device, entries[i].worldMatrix, entries[i].transformType);
        renderer->DrawSingle(channels);
    }
}

VANTU_INSTANTIATE_TRANSFER(BillboardRenderer)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(BillboardRenderer)

VANTU_IMPLEMENT_OBJECT_CLASS(BillboardRenderer, "BillboardRenderer")

VANTU_CORE_CLASS_REGISTRATION(BillboardRenderer)
{
    RegisterClassCallbacks(ClassID(BillboardRenderer), &BillboardRenderer::RegisterClassRecord, nullptr, nullptr,
                           nullptr);
}
