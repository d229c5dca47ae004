/*
 * Ties a drawable component to the renderer scene and keeps the scene's copy of its state current.
 * Enabling or loading a renderer puts it on a shared pending list; ProcessPendingRenderers drains
 * that list, and each renderer then joins, refreshes or leaves the scene, while disabling and
 * deactivation remove it at once. The scene handle links the two sides, so code that writes to a
 * scene node checks first that the renderer is registered. The material list and the subset list
 * are kept in step, as drawing looks up subsets by material slot. A service object also gives
 * camera code access to halos, flares and LOD data.
 */
#include "Runtime/Renderers/Renderer.h"

#include <algorithm>
#include <type_traits>

#include "Runtime/BaseClasses/AfterLoadQueue.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IRendererServices.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/GfxDevice/MaterialPropertyBlock.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/TagManager.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Renderers/FlareLayer.h"
#include "Runtime/Renderers/FlareManager.h"
#include "Runtime/Renderers/GraphicsSettings.h"
#include "Runtime/Renderers/HaloManager.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/LODGroupManager.h"
#include "Runtime/Renderers/RendererAnimationBindings.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// The game object's message-interest bit of "OnWillRenderObject".
const uint32_t kSupportsWillRenderObject = 16;
// Engine-made objects are hidden and never saved.
const int kEngineObjectHideFlags = 61;
// Load modes whose sorting layer id may name another layer than before.
const int kResolveSortingLayerModes = 0xD;

// The layer's order value; 0 before the global managers are loaded.
int16_t SortingLayerValue(int32_t uniqueID)
{
    const TagManager* tags =
        static_cast<const TagManager*>(GetManagerSlotOfClass(kTagManagerSlot, ClassID(TagManager)));
    return tags != nullptr ? int16_t(tags->GetSortingLayerValueFromUniqueID(uint32_t(uniqueID))) : int16_t(0);
}

// The pending list's sentinel, made circular on first use so that nothing
// runs before main.
PendingRendererNode g_PendingRenderers;
// By instance id: the engine's shutdown destroys every game object, and a
// restarted engine makes the root anew.
int32_t g_StaticBatchRootFallback = 0;

// The list must be reached through this function: until the first call the sentinel's links are
// null, and a walk would run into them.
PendingRendererNode& PendingHead()
{
    if (g_PendingRenderers.next == nullptr)
        g_PendingRenderers.next = g_PendingRenderers.previous = &g_PendingRenderers;
    return g_PendingRenderers;
}

// The node must be unlinked beforehand. The old successor is read from at.next twice before that
// link is overwritten.
void InsertAfter(PendingRendererNode& at, PendingRendererNode& node)
{
    node.previous = &at;
    node.next = at.next;
    at.next->previous = &node;
    at.next = &node;
}

// Holds no state of its own and forwards to the managers. Where a halo or LOD manager is absent,
// calls do nothing or return 0.
class RendererServices final : public IRendererServices
{
public:
    void SendWillRenderObject(BaseRenderer& renderer) override
    {
        // Draw requests and other render nodes are no components.
        Renderer* component = dynamic_cast<Renderer*>(&renderer);
        Vantu::GameObject* gameObject = component != nullptr ? component->GetGameObject() : nullptr;
        if (gameObject == nullptr)
            return;
        MessageData data;
        gameObject->SendMessageAny(kOnWillRenderObject, data);
    }

    int AddHalo() override
    {
        HaloManager* halos = GetHaloManager();
        return halos != nullptr ? halos->AddHalo() : 0;
    }
    void UpdateHalo(int handle, const ColorRGBA32& color, uint32_t layerMask, const Vector3f& position,
                    float size) override
    {
        if (HaloManager* halos = GetHaloManager())
            halos->UpdateHalo(handle, color, layerMask, position, size);
    }
    void DeleteHalo(int handle) override
    {
        if (HaloManager* halos = GetHaloManager())
            halos->DeleteHalo(handle);
    }
    int AddFlare() override { return FlareManager::Get().AddFlare(); }
    void UpdateFlare(int handle, int flareInstanceID, const Vector3f& position, bool directional,
                     const ColorRGBAf& color, uint32_t layerMask, uint32_t ignoreLayers, float brightness,
                     float fadeSpeed) override
    {
        FlareManager::Get().UpdateFlare(handle, flareInstanceID, position, directional, color, layerMask, ignoreLayers,
                                        brightness, fadeSpeed);
    }
    void DeleteFlare(int handle) override { FlareManager::Get().DeleteFlare(handle); }
    // Flares are drawn only if the current camera's game object carries an enabled flare layer.
    // The search stops at the first one, so a second layer does not draw them twice.
    void RenderFlares() override
    {
        Camera* camera = GetRenderManager().GetCurrentCamera();
        Vantu::GameObject* gameObject = camera != nullptr ? camera->GetGameObject() : nullptr;
        if (gameObject == nullptr)
            return;
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Vantu::Component* component = gameObject->GetComponentPtrAtIndex(i);
            if (component != nullptr && component->IsDerivedFromClassID(ClassID(FlareLayer)) &&
                static_cast<Behaviour*>(component)->GetEnabled())
            {
                FlareManager::Get().RenderFlares();
                return;
            }
        }
    }
    void UpdateBuiltinShaderMaterial(int setting, Vantu::Material*& slot, int minimumPasses) override
    {
        const GraphicsSettings* settings = GetGraphicsSettings();
        if (settings == nullptr)
            return;
        // Every setting other than legacy deferred takes the deferred shader. The call below needs
        // its leading colons to reach the free function instead of this method's name.
        const BuiltinShaderSettings& chosen =
            setting == kBuiltinShaderLegacyDeferred ? settings->GetLegacyDeferred() : settings->GetDeferred();
        ::UpdateBuiltinShaderMaterial(chosen.m_Shader, slot, minimumPasses);
    }
    void ProcessPendingRenderers() override { Renderer::ProcessPendingRenderers(); }

    // Without the colons this would call itself forever.
    uint32_t GetLODManagerHandleCount() override { return ::GetLODManagerHandleCount(); }
    uint32_t GetLODRecordCount(uint32_t slot) override
    {
        const LODGroupManager* manager = GetLODGroupManagerOfSlot(slot);
        return manager != nullptr ? uint32_t(manager->GetRecordCount()) : 0u;
    }
    // When the slot has no manager both arrays are left as they were, entry 0 included. Otherwise
    // entry 0 is written last, so it overrides whatever the manager put there.
    void ComputeLODs(uint32_t slot, bool orthographic, const Vector3f& position, float fieldOfView,
                     float orthographicSize, uint8_t* masks, float* fades) override
    {
        const LODGroupManager* manager = GetLODGroupManagerOfSlot(slot);
        if (manager == nullptr)
            return;
        CameraLODParameters camera;
        camera.orthographic = orthographic ? 1 : 0;
        camera.position = position;
        camera.fieldOfView = fieldOfView;
        camera.orthographicSize = orthographicSize;
        manager->ComputeLODs(camera, masks, fades);
        // Renderers of disabled groups carry index 0: they draw every level.
        masks[0] = 0xFF;
        fades[0] = 0.0f;
    }
    float RendererLODFade(uint32_t recordIndex, uint32_t rendererMask, const uint8_t* masks,
                          const float* fades) const override
    {
        return LODGroupManager::RendererLODFade(int32_t(recordIndex), rendererMask, masks, fades);
    }
};
RendererServices g_RendererServices;

// The stored lightmap scale-offsets: four floats under their own names.
struct StoredVector4f
{
    // A reference, so that reading writes straight into the renderer's own vector.
    Vector4f& value;
    static const char* GetTypeString() { return "Vector4f"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value.x, "x");
        transfer.Transfer(value.y, "y");
        transfer.Transfer(value.z, "z");
        transfer.Transfer(value.w, "w");
    }
};

const uint32_t kLightmapFieldMeta = 0x800001;
const uint32_t kLightmapVectorMeta = kLightmapFieldMeta | 0x200000;
}  // namespace

struct RendererMessages
{
    static void TransformChanged(Object* receiver, int, MessageData&)
    {
        static_cast<Renderer*>(receiver)->SetTransformDirty();
    }
    static void LayersChanged(Object* receiver, int, MessageData&)
    {
        static_cast<Renderer*>(receiver)->OnLayersChanged();
    }
    // An added transform may replace the game object's own, which is then
    // destroyed: the scene must not keep it.
    static void ComponentAdded(Object* receiver, int, MessageData&)
    {
        static_cast<Renderer*>(receiver)->ForgetScenePlacement();
    }
};

// A null next marks a node as being on no list, which makes a second call do nothing. Only the
// neighbours are touched, so the same code takes a node off the shared list or off the one a drain
// is walking.
void PendingRendererNode::Unlink()
{
    if (next == nullptr)
        return;
    previous->next = next;
    next->previous = previous;
    previous = next = nullptr;
}

Renderer::Renderer(MemLabelIdentifier label, ObjectCreationMode mode, int rendererType)
    : Super(label, mode), BaseRenderer(rendererType), m_SubsetIndices(label)
{
    m_PendingNode.owner = this;
    m_ReflectionProbeUsage = 1;
    m_LightProbeUsage = 1;
}

Renderer::~Renderer()
{
    // The node lives inside this object, so it has to leave the list before the memory goes.
    m_PendingNode.Unlink();
    LeaveLODGroup();
    // Does not go through RemoveFromScene, which would send the invisible message from an object
    // already being destroyed.
    if (IsInScene())
        GetRendererScene().RemoveDestroyedRenderer(GetSceneHandle());
    SetSceneHandle(kInvalidSceneHandle);
}

template <class TransferFunction>
void Renderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    constexpr bool kRemap = std::is_same_v<TransferFunction, RemapPPtrTransfer>;
    constexpr bool kWrite = std::is_same_v<TransferFunction, StreamWriteTransfer>;
    constexpr bool kTree = std::is_same_v<TransferFunction, TypeTreeTransfer>;
    // Remapping concerns object references only, so the plain fields are passed over.
    if constexpr (kRemap)
    {
        for (PPtr<Vantu::Material>& material : m_Materials)
            transfer.Transfer(material, "data");
        transfer.Transfer(m_StaticBatchRoot, "m_StaticBatchRoot", 1);
        transfer.Transfer(m_ProbeAnchor, "m_ProbeAnchor");
        m_LightProbeUsage = m_LightProbeUsage == 1 ? 1 : 0;
        return;
    }
    else
    {
        transfer.Transfer(m_Enabled, "m_Enabled", 1);
        transfer.Align();
        transfer.Transfer(m_CastShadows, "m_CastShadows");
        // Passed through a local bool, which leaves the field at exactly 0 or 1.
        bool receive = m_ReceiveShadows != 0;
        transfer.Transfer(receive, "m_ReceiveShadows");
        m_ReceiveShadows = receive ? 1 : 0;
        transfer.Align();
        transfer.Transfer(m_LightmapIndex, "m_LightmapIndex", kLightmapFieldMeta);
        transfer.Transfer(m_DynamicLightmapIndex, "m_LightmapIndexDynamic", kLightmapFieldMeta);
        StoredVector4f tiling{m_LightmapScaleOffset};
        transfer.Transfer(tiling, "m_LightmapTilingOffset", kLightmapVectorMeta);
        StoredVector4f dynamicTiling{m_DynamicLightmapScaleOffset};
        transfer.Transfer(dynamicTiling, "m_LightmapTilingOffsetDynamic", kLightmapVectorMeta);
        transfer.Transfer(m_Materials, "m_Materials");
        transfer.Transfer(m_SubsetIndices, "m_SubsetIndices", 1);
        transfer.Transfer(m_StaticBatchRoot, "m_StaticBatchRoot", 1);
        // The stored form is a bool, so only usage 1 counts as true. Writing must leave the member
        // alone, or saving a renderer with usage 2 would turn it into 0.
        bool useLightProbes = m_LightProbeUsage == 1;
        transfer.Transfer(useLightProbes, "m_UseLightProbes");
        if constexpr (!kWrite && !kTree)
            m_LightProbeUsage = useLightProbes ? 1 : 0;
        transfer.Align();
        transfer.Transfer(m_ReflectionProbeUsage, "m_ReflectionProbeUsage");
        transfer.Transfer(m_ProbeAnchor, "m_ProbeAnchor");
        transfer.Align();
        transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", 1);
        transfer.Transfer(m_SortingOrder, "m_SortingOrder", 1);
        transfer.Align();
        // Stored data is outside input and the player never asks for the
        // consistency check: the render loops index subsets by material slot,
        // so the two lists must agree before anything draws.
        if constexpr (!kWrite && !kTree)
            FitSubsetIndices();
    }
}

// Other objects' links to this renderer are cut before the base class cleans up. The destructor
// repeats both steps, which then find nothing to do.
void Renderer::CleanupBeforeDestroy()
{
    m_PendingNode.Unlink();
    LeaveLODGroup();
    Super::CleanupBeforeDestroy();
}

void Renderer::CheckConsistency()
{
    Super::CheckConsistency();
    FitSubsetIndices();
}

void Renderer::PostReset()
{
    Super::PostReset();
    SetMaterialCount(1);
}

void Renderer::SupportedMessagesDidChange(uint32_t mask)
{
    Super::SupportedMessagesDidChange(mask);
    Vantu::GameObject* gameObject = GetGameObject();
    if (!IsInScene() || gameObject == nullptr)
        return;
    // The scene node keeps its own copy of this bit, which has to follow changes in what the game
    // object listens to. Outside the scene nothing is needed, since RefreshSceneNode sets the bit
    // on joining.
    GetRendererScene().GetWritableNodes()[GetSceneHandle()].needsWillRender =
        (gameObject->GetSupportedMessages() & kSupportsWillRenderObject) != 0;
}

void Renderer::Deactivate(int mode)
{
    // Any mode but the normal one counts as destruction. The pending node is unlinked after the
    // removal because the invisible message sent there can run handlers that queue the renderer
    // again.
    RemoveFromSceneNow(mode != kDeactivateNormal);
    m_PendingNode.Unlink();
    Super::Deactivate(mode);
}

void Renderer::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // Read again in place: the subsets and the batch root may differ.
    ForgetScenePlacement();
    // The value does not change; the call compares the loaded enabled flag with the scene
    // registration and acts on a difference.
    if ((mode & 1) == 0)
        SetVisibleCapable(m_VisibleCapable);
    // The mask is binary 1101: mode 4 looks the layer up again, while mode 2 keeps the value
    // already resolved.
    if ((mode & kResolveSortingLayerModes) != 0)
        m_SortingLayer = SortingLayerValue(m_SortingLayerID);
    Vantu::GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy())
    {
        // Queued even when already in the scene, so that the drain refreshes its node with the
        // loaded data. SetVisibleCapable may have queued it above.
        if (!m_PendingNode.IsLinked())
            QueueSceneUpdate();
    }
    else
        m_PendingNode.Unlink();
    UpdateSortKey();
}

void Renderer::BecameVisible()
{
    BaseRenderer::RendererBecameVisible();
    InvokeEvent(0);
    if (Vantu::GameObject* gameObject = GetGameObject())
    {
        MessageData data;
        gameObject->SendMessageAny(kOnBecameVisible, data);
    }
}

void Renderer::BecameInvisible()
{
    BaseRenderer::RendererBecameInvisible();
    // The reverse of BecameVisible: here the message goes out before the event, there the event
    // comes first.
    if (Vantu::GameObject* gameObject = GetGameObject())
    {
        MessageData data;
        gameObject->SendMessageAny(kOnBecameInvisible, data);
    }
    InvokeEvent(1);
}

int Renderer::GetLayer() const
{
    const Vantu::GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? gameObject->GetLayer() : 0;
}

// An index out of range gives an empty pointer instead of failing.
PPtr<Vantu::Material> Renderer::GetMaterial(int index) const
{
    if (index < 0 || index >= GetMaterialCount())
        return PPtr<Vantu::Material>();
    return m_Materials[size_t(index)];
}

// An empty list means that each slot draws the subset of its own number. With {4, 7}, slot 1 draws
// subset 7, and slot 2, past the end, draws subset 2.
int Renderer::GetSubsetIndex(int materialIndex) const
{
    if (m_SubsetIndices.empty())
        return materialIndex;
    // Stored data is fitted to the material count on read; an index past
    // the list still draws its own slot rather than reading past it.
    if (materialIndex < 0 || size_t(materialIndex) >= m_SubsetIndices.size())
        return materialIndex;
    return int(m_SubsetIndices[size_t(materialIndex)]);
}

void Renderer::SetSubsetIndex(int materialIndex, int subset)
{
    // The first change spells out the implied numbering so that other slots keep their subsets:
    // with three materials, setting slot 1 to 5 gives {0, 5, 2}. A list that is not empty also
    // makes GetTransformForRendering use the static batch root, even if its numbers are the
    // implied ones.
    if (m_SubsetIndices.empty())
    {
        m_SubsetIndices.resize_uninitialized(m_Materials.size());
        for (size_t i = 0; i < m_SubsetIndices.size(); ++i)
            m_SubsetIndices[i] = uint32_t(i);
    }
    if (materialIndex >= 0 && size_t(materialIndex) < m_SubsetIndices.size())
        m_SubsetIndices[size_t(materialIndex)] = uint32_t(subset);
    SetDirty();
}

void Renderer::UpdateSceneRegistration()
{
    if (ShouldBeInScene())
    {
        // Joining can be refused; RefreshSceneNode then finds no registration and returns.
        AddToScene();
        RefreshSceneNode();
    }
    else
        RemoveFromScene();
}

void Renderer::AddToScene()
{
    if (IsInScene())
        return;
    // Refused while a cull runs: the renderer waits for its next update.
    SetSceneHandle(GetRendererScene().AddRenderer(*this));
}

void Renderer::RemoveFromScene()
{
    RemoveFromSceneNow(false);
}

void Renderer::RemoveFromSceneNow(bool destroyed)
{
    if (!IsInScene())
        return;
    // Asked before the removal, because the handle is given up below.
    const bool wasVisible = IsVisibleInScene();
    RendererScene& scene = GetRendererScene();
    if (destroyed)
        scene.RemoveDestroyedRenderer(GetSceneHandle());
    else
        scene.RemoveNode(GetSceneHandle());
    // Cleared before the message, so that handlers see the renderer out of the scene and a nested
    // removal returns at once.
    SetSceneHandle(kInvalidSceneHandle);
    if (wasVisible)
        BecameInvisible();
}

void Renderer::Render(int, const ChannelAssigns&) {}

// Passes the capability back unchanged to have the registration worked out again with the new
// flag.
void Renderer::SetEnabled(bool enabled)
{
    m_Enabled = enabled;
    SetVisibleCapable(m_VisibleCapable);
}

bool Renderer::ShouldBeInScene() const
{
    const Vantu::GameObject* gameObject = GetGameObject();
    return m_Enabled && m_VisibleCapable && gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

// Leaving the scene happens at once, joining waits for the next drain. A renderer switched on and
// off again before that drain stays on the list, since neither state differs from its
// registration; the drain checks ShouldBeInScene anew and leaves it out.
void Renderer::SetVisibleCapable(bool capable)
{
    m_VisibleCapable = capable;
    const bool should = ShouldBeInScene();
    const bool registered = IsInScene();
    if (registered == should)
        return;
    if (registered)
    {
        RemoveFromScene();
        m_PendingNode.Unlink();
        InvokeEvent(1);
    }
    else if (!m_PendingNode.IsLinked())
        QueueSceneUpdate();
}

void Renderer::ForgetScenePlacement()
{
    if (IsInScene())
        GetRendererScene().ForgetPlacement(GetSceneHandle());
}

// Outside the scene the flag is enough, as RefreshSceneNode fetches the box when the renderer
// joins.
void Renderer::SetDirty()
{
    SetBoundsDirty();
    if (IsInScene())
        GetRendererScene().QueueBoundsUpdate(GetSceneHandle());
}

// Puts the renderer at the front, moving it there if it was queued further back: queueing A and
// then B leaves B, A. Unlinking first also pulls it out of a drain under way.
void Renderer::QueueSceneUpdate()
{
    PendingRendererNode& head = PendingHead();
    if (head.next == &m_PendingNode)
        return;
    m_PendingNode.Unlink();
    InsertAfter(head, m_PendingNode);
}

void Renderer::ProcessPendingRenderers()
{
    PendingRendererNode& head = PendingHead();
    // On an empty list the steps below would take the sentinel itself for a pending renderer.
    if (head.next == &head)
        return;
    // The walk takes the list over whole: a renderer queued again while it
    // (or another) updates goes back to the shared list for the next drain,
    // and one unlinked meanwhile (disabled, destroyed) leaves the walk safely.
    PendingRendererNode walk;
    // With head, a, b in the ring, these links give walk, a, b, and the head is then closed on
    // itself. The head's links must be read before they are reset.
    walk.next = head.next;
    walk.previous = head.previous;
    walk.next->previous = &walk;
    walk.previous->next = &walk;
    head.next = head.previous = &head;
    while (walk.next != &walk)
    {
        // Unlinked before the update, so that queueing from inside it lands on the shared list.
        // The node is not touched after the call, and the loop reads walk.next afresh each turn
        // because updates may remove neighbours.
        PendingRendererNode& node = *walk.next;
        node.Unlink();
        node.owner->UpdateSceneRegistration();
    }
}

// Counts by walking the shared list; nodes taken over by a running drain are not included.
size_t Renderer::GetPendingRendererCount()
{
    PendingRendererNode& head = PendingHead();
    size_t count = 0;
    for (PendingRendererNode* node = head.next; node != &head; node = node->next)
        ++count;
    return count;
}

Renderer* Renderer::GetFirstPendingRenderer()
{
    PendingRendererNode& head = PendingHead();
    return head.next != &head ? head.next->owner : nullptr;
}

void Renderer::RefreshSceneNode()
{
    if (!IsInScene())
        return;
    RendererScene& scene = GetRendererScene();
    const SceneHandle handle = GetSceneHandle();
    // Writes the current world box straight into the scene's array, which is why the queued flag
    // can be cleared below.
    GetWorldAABB(scene.GetWritableBounds()[handle]);
    scene.KeepPlacement(handle, *this);
    SceneNode& node = scene.GetWritableNodes()[handle];
    node.boundsQueued = false;
    const Vantu::GameObject* gameObject = GetGameObject();
    node.needsWillRender =
        gameObject != nullptr && (gameObject->GetSupportedMessages() & kSupportsWillRenderObject) != 0;
    node.layer = uint32_t(GetLayer());
    RefreshSceneNodeLOD();
}

void Renderer::RefreshSceneNodeLOD()
{
    if (!IsInScene())
        return;
    SceneNode& node = GetRendererScene().GetWritableNodes()[GetSceneHandle()];
    int32_t groupIndex = 0;
    uint32_t mask = 0;
    if (m_LODGroup != nullptr)
        m_LODGroup->LevelMaskOfRenderer(*this, groupIndex, mask);
    node.lodDataSet = 0;
    // Clamped before narrowing, as -1 would turn into group 65535. Without a group the index stays
    // 0, the entry ComputeLODs sets to draw every level.
    node.lodGroup = uint16_t(std::max(groupIndex, 0));
    node.lodMask = mask;
}

void Renderer::LeaveLODGroup()
{
    if (m_LODGroup == nullptr)
        return;
    // The group is told while the pointer is still held; clearing it afterwards makes further
    // calls return early.
    m_LODGroup->RemoveRenderer(*this);
    m_LODGroup = nullptr;
}

Transform* Renderer::GetTransformForRendering() const
{
    // A subset list marks static batching, where the batch root places the renderer and its own
    // transform is not used.
    if (!m_SubsetIndices.empty())
    {
        Transform* root = m_StaticBatchRoot;
        return root != nullptr ? root : GetStaticBatchRootFallback();
    }
    const Vantu::GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

Transform* Renderer::GetStaticBatchRootFallback()
{
    // Resolved from the instance id on each call, so no pointer to the transform is kept here.
    return PPtr<Transform>(g_StaticBatchRootFallback);
}

void Renderer::UpdateTransformInfo()
{
    TransformInfo& info = GetWritableTransformInfo();
    if (IsTransformInfoDirty())
    {
        if (const Transform* transform = GetTransformForRendering())
            info.transformType = uint32_t(transform->GetLocalToWorldMatrixAndKind(info.worldMatrix));
        else
        {
            info.worldMatrix.SetIdentity();
            info.transformType = 0;
        }
    }
    // The local box has to be current before it is transformed. The world box is worked out on
    // every call, since it depends on the matrix as well as the local box; with the identity
    // matrix it equals the local one.
    if (IsBoundsDirty())
        UpdateLocalAABB();
    TransformAABB(info.localAABB, info.worldMatrix, info.worldAABB);
}

// SetDirty marks the bounds dirty, so the next UpdateTransformInfo calls UpdateLocalAABB, and a
// class that works out its own box there replaces this value.
void Renderer::SetLocalAABB(const AABB& bounds)
{
    GetWritableTransformInfo().localAABB = bounds;
    SetDirty();
}

// Materials in the slots that remain are kept and added slots start empty; a negative count is
// taken as 0. The subset list follows in the same call, so the two lengths agree on return.
void Renderer::SetMaterialCount(int count)
{
    count = std::max(count, 0);
    if (count == GetMaterialCount())
        return;
    std::vector<PPtr<Vantu::Material>> resized(static_cast<size_t>(count));
    std::copy_n(m_Materials.begin(), std::min(size_t(count), m_Materials.size()), resized.begin());
    m_Materials.swap(resized);
    FitSubsetIndices();
    SetDirty();
}

// An index out of range is ignored; the list does not grow here as it does in
// GetInstantiatedMaterial.
void Renderer::SetMaterial(PPtr<Vantu::Material> material, int index)
{
    if (index >= 0 && index < GetMaterialCount())
        m_Materials[size_t(index)] = material;
}

Vantu::Material* Renderer::GetInstantiatedMaterial(int index, int flags)
{
    if (index < 0)
        return nullptr;
    Vantu::Material* shared = index < GetMaterialCount() ? (Vantu::Material*)m_Materials[size_t(index)] : nullptr;
    Vantu::Material* own = Vantu::Material::GetInstantiatedMaterial(shared, GetInstanceID(), flags);
    // The slot changes only if another material came back. An index past the end starts from no
    // shared material and grows the list: with one slot, index 3 makes four, and slots 1 and 2
    // stay empty.
    if (own != shared)
    {
        SetMaterialCount(std::max(GetMaterialCount(), index + 1));
        m_Materials[size_t(index)] = PPtr<Vantu::Material>(own != nullptr ? own->GetInstanceID() : 0);
    }
    return own;
}

// Takes the list as given, without fitting it to the material count; slots past its end fall back
// to their own number in GetSubsetIndex.
void Renderer::SetSubsetIndices(const uint32_t* indices, size_t count)
{
    m_SubsetIndices.assign(indices, indices + count);
    SetDirty();
}

void Renderer::ClearSubsetIndices()
{
    m_SubsetIndices.ClearAndFree();
    SetDirty();
}

// An empty list stays empty, as it already stands for the implied numbering. Otherwise the end is
// cut off or filled with slot numbers: {3, 4} for four materials becomes {3, 4, 2, 3}. The resize
// leaves new entries unset, so the loop must write each of them.
void Renderer::FitSubsetIndices()
{
    const size_t count = m_Materials.size();
    if (m_SubsetIndices.empty() || m_SubsetIndices.size() == count)
        return;
    const size_t old = m_SubsetIndices.size();
    m_SubsetIndices.resize_uninitialized(count);
    for (size_t i = old; i < count; ++i)
        m_SubsetIndices[i] = uint32_t(i);
    SetDirty();
}

void Renderer::SetSortingLayerID(int id)
{
    // The id is what gets stored; sorting uses the order value looked up from it, which is 0 while
    // there is no tag manager.
    m_SortingLayerID = id;
    m_SortingLayer = SortingLayerValue(id);
    UpdateSortKey();
}

void Renderer::SetSortingOrder(int16_t order)
{
    m_SortingOrder = order;
    UpdateSortKey();
}

// Adding 32768 shifts the signed 16-bit range to 0 to 65535, so that an unsigned comparison keeps
// the order. The layer fills the upper half and outranks the order: layer 0 with order -1 gives
// 0x80007FFF, below 0x80008000 for order 0, and layer 1 with order -5 gives 0x80017FFB, above
// both.
uint32_t Renderer::ComputeSortKey(int layerValue, int order)
{
    const uint32_t layer = uint32_t(layerValue + 32768) & 0xFFFFu;
    return (layer << 16) | (uint32_t(order + 32768) & 0xFFFFu);
}

void Renderer::UpdateSortKey()
{
    SetSortingKey(ComputeSortKey(m_SortingLayer, m_SortingOrder));
}

// Made on first use, so a renderer without values of its own carries no block. The memory label
// must match the one ClearCustomProperties deletes with.
MaterialPropertyBlock& Renderer::GetCustomProperties()
{
    if (m_CustomProperties == nullptr)
        m_CustomProperties = VANTU_NEW(MaterialPropertyBlock, kMemRenderer, kMemRenderer);
    return *m_CustomProperties;
}

void Renderer::SetPropertyBlock(const MaterialPropertyBlock& block)
{
    MaterialPropertyBlock& own = GetCustomProperties();
    own = block;
    // Computed after the assignment, so that the hash belongs to the new values.
    own.ComputeHash();
}

void Renderer::ClearCustomProperties()
{
    if (m_CustomProperties != nullptr)
        VANTU_DELETE(m_CustomProperties, kMemRenderer);
    m_CustomProperties = nullptr;
}

// Updates the scene's copy of the layer; a renderer outside the scene gets it written when it
// joins.
void Renderer::OnLayersChanged()
{
    if (IsInScene())
        GetRendererScene().GetWritableNodes()[GetSceneHandle()].layer = uint32_t(GetLayer());
}

void Renderer::InitializeClass()
{
    SetModuleInterface<IRendererServices>(&g_RendererServices);
    RegisterMessageHandler(ClassID(Renderer), kOnTransformChanged, &RendererMessages::TransformChanged,
                           MessageIdentifier::kIntParameter);
    RegisterMessageHandler(ClassID(Renderer), kOnLayersChanged, &RendererMessages::LayersChanged, 0);
    RegisterMessageHandler(ClassID(Renderer), kOnDidAddComponent, &RendererMessages::ComponentAdded,
                           ClassID(Component));
    RegisterRendererAnimationBindings();
}

// Makes the hidden game object whose transform stands in for a missing batch root, unless one
// exists. It creates objects of other classes, so those must be registered by the time it runs.
void Renderer::PostInitializeClass()
{
    if (GetStaticBatchRootFallback() != nullptr)
        return;
    Vantu::GameObject* root =
        static_cast<Vantu::GameObject*>(Object::Produce(ClassID(GameObject), 0, kMemBaseObject, kCreateObjectDefault));
    Transform* transform =
        static_cast<Transform*>(Object::Produce(ClassID(Transform), 0, kMemBaseObject, kCreateObjectDefault));
    if (root == nullptr || transform == nullptr)
        return;
    root->Reset();
    root->OnAfterLoad(kAfterLoadCreatedAtRuntime);
    transform->Reset();
    transform->OnAfterLoad(kAfterLoadCreatedAtRuntime);
    root->AddComponentInternal(transform);
    root->SetHideFlags(kEngineObjectHideFlags);
    // Set last, once the transform is attached; a failed creation leaves the id as it was.
    g_StaticBatchRootFallback = transform->GetInstanceID();
}

void Renderer::CleanupClass()
{
    ClearModuleInterface<IRendererServices>(&g_RendererServices);
    ReleaseRendererAnimationBindings();
    // Forgotten, not destroyed: the object model tears the objects down.
    g_StaticBatchRootFallback = 0;
}

VANTU_INSTANTIATE_TRANSFER(Renderer)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(Renderer)

VANTU_IMPLEMENT_ABSTRACT_OBJECT_CLASS(Renderer, "Renderer")

VANTU_CORE_CLASS_REGISTRATION(Renderer)
{
    RegisterClassCallbacks(ClassID(Renderer), &Renderer::RegisterClassRecord, &Renderer::InitializeClass,
                           &Renderer::PostInitializeClass, &Renderer::CleanupClass);
}

// Joins the lightmaps of an additively loaded scene to the current ones. Its renderers count from
// 0 in their own list, so their indices move up by the number already present: with three current
// lightmaps, 0 becomes 3 and 1 becomes 4. It must run once per load, since a second pass would
// shift the same renderers again.
void MergeAdditiveLightmaps(Object* loadedSettings, AfterLoadQueue& awakeQueue)
{
    LightmapSettings* loaded = static_cast<LightmapSettings*>(loadedSettings);
    LightmapSettings* current = GetLightmapSettingsIfExists();
    if (loaded == nullptr || current == nullptr || current == loaded || loaded->GetLightmaps().empty())
        return;
    // Taken before the append below, which makes the list longer. A shift of 0 skips the loop, but
    // the lightmaps are still appended.
    const int shift = int(current->GetLightmaps().size());
    const int kRendererBucket = 5;
    for (size_t i = 0; shift > 0 && i < awakeQueue.GetBucketSize(kRendererBucket); ++i)
    {
        Object* object = Object::IDToPointer(awakeQueue.GetEntry(kRendererBucket, i).instanceID);
        // Entries are instance ids, so one may no longer resolve, and the class is checked before
        // the cast.
        if (object == nullptr || !object->IsDerivedFromClassID(ClassID(Renderer)))
            continue;
        Renderer* renderer = static_cast<Renderer*>(object);
        for (int which : {kLightmapBaked, kLightmapDynamic})
        {
            const uint16_t index = renderer->GetRawLightmapIndex(which);
            // Values from this constant upwards are not positions in the list and must stay as
            // they are.
            if (index < kNoLightmapAlternative)
                renderer->SetLightmapIndex(uint32_t(index + shift), which);
        }
    }
    current->AppendLightmaps(loaded->GetLightmaps());
}
