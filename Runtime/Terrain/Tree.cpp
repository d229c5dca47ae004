/*
 * Feeds wind into the material properties of a tree's renderer each time the object is about to be
 * rendered. The render message reaches OnWillRenderObject, which writes a single wind vector when
 * no wind asset is set and otherwise hands over to UpdateTreeWind. There, trees in one LOD group
 * that share an asset elect a master, whose clocks, update time and property block serve the
 * others. The block stays on the renderer between frames, so WillDestroyComponent has to take it
 * off again.
 */
#include "Runtime/Terrain/Tree.h"

#include <algorithm>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/MaterialPropertyBlock.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Serialize/ObjectPointerTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/TreeWindAsset.h"
#include "Runtime/Terrain/TreeWindManager.h"
#include "Runtime/Wind/WindZone.h"

namespace
{
// The game object's message-interest bit of "OnWillRenderObject".
const uint32_t kSupportsWillRenderObject = 16;

// Interned property IDs, valid for one generation of the name table. The starting generation ~0u
// marks them as not yet filled, so the IDs must not be read before GetTreePropertyIDs has compared
// generations.
struct TreePropertyIDs
{
    int32_t wind;
    int32_t windQuality;
    int32_t windEnabled;
    uint32_t generation = ~0u;
};

const TreePropertyIDs& GetTreePropertyIDs()
{
    static TreePropertyIDs ids;
    const uint32_t generation = FastPropertyName::GetGeneration();
    if (ids.generation != generation)
    {
        ids.wind = FastPropertyName::Intern("_Wind");
        ids.windQuality = FastPropertyName::Intern("_WindQuality");
        ids.windEnabled = FastPropertyName::Intern("_WindEnabled");
        ids.generation = generation;
    }
    return ids;
}

// The cast is unchecked and relies on InitializeClass registering this handler for the Tree class.
void HandleWillRenderObject(Object* receiver, int, MessageData&)
{
    static_cast<Tree*>(receiver)->OnWillRenderObject();
}

Tree* ExactTree(Vantu::GameObject* gameObject)
{
    return gameObject != nullptr ? static_cast<Tree*>(gameObject->GetComponentExactClassID(ClassID(Tree))) : nullptr;
}

Renderer* FirstRenderer(Vantu::GameObject* gameObject)
{
    return gameObject != nullptr ? static_cast<Renderer*>(gameObject->GetComponentDerivedFrom(ClassID(Renderer)))
                                 : nullptr;
}

// Compares instance IDs, so two trees match when they refer to the same asset object, not when
// their assets have equal contents.
bool UsesAsset(Renderer& renderer, int assetID)
{
    Tree* tree = ExactTree(renderer.GetGameObject());
    return tree != nullptr && tree->GetTreeWindAsset().GetInstanceID() == assetID;
}

// The wind is on while the first material asks for it.
bool WindQualityOn(Renderer& renderer, int32_t windQuality)
{
    if (renderer.GetMaterialCount() < 1)
        return false;
    Vantu::Material* material = renderer.GetMaterial(0);
    // HasProperty comes before GetFloat, so a material that lacks the property counts as wind off.
    return material != nullptr && material->HasProperty(windQuality) && material->GetFloat(windQuality) != 0.0f;
}

// Grows box to cover both boxes. On one axis, 0..2 joined with 1..5 gives lo 0 and hi 5, stored as
// center 2.5 and extent 2.5.
void Encapsulate(AABB& box, const AABB& other)
{
    const Vector3f lo(std::min(box.GetMin().x, other.GetMin().x), std::min(box.GetMin().y, other.GetMin().y),
                      std::min(box.GetMin().z, other.GetMin().z));
    const Vector3f hi(std::max(box.GetMax().x, other.GetMax().x), std::max(box.GetMax().y, other.GetMax().y),
                      std::max(box.GetMax().z, other.GetMax().z));
    // Both corners are computed before this write, because GetMin and GetMax of box depend on the
    // center and extent being replaced.
    box.m_Center = (lo + hi) * 0.5f;
    box.m_Extent = (hi - lo) * 0.5f;
}
}  // namespace

Tree::Tree(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_LastWindUpdateTime(-1.0f)
{
    m_InstanceTimes.Clear();
}

template <class TransferFunction>
void Tree::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_TreeWindAsset, "m_TreeWindAsset");
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(Tree)

uint32_t Tree::GetSupportedMessages()
{
    return kSupportsWillRenderObject;
}

// Undoes what rendering left on the mesh renderer, which can outlive this component; otherwise it
// would keep drawing with the last wind values. The base class call comes last.
void Tree::WillDestroyComponent()
{
    Vantu::GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr)
    {
        if (MeshRenderer* renderer =
                static_cast<MeshRenderer*>(gameObject->GetComponentExactClassID(ClassID(MeshRenderer))))
        {
            renderer->ClearCustomProperties();
            renderer->SetTreeWind(false);
        }
    }
    Super::WillDestroyComponent();
}

void Tree::OnWillRenderObject()
{
    Renderer* renderer = FirstRenderer(GetGameObject());
    if (renderer == nullptr)
        return;
    bool windEnabled = false;
    TreeWindAsset* asset = m_TreeWindAsset;
    if (asset != nullptr)
        windEnabled = UpdateTreeWind(*asset, *renderer);
    else
    {
        // Without a wind asset the tree bends by the summed zone force.
        AABB bounds;
        renderer->GetWorldAABB(bounds);
        WindManager* zones = WindManager::GetInstance();
        Vector4f w = zones != nullptr ? zones->ComputeWindForce(bounds) : Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        if (!(w.x == 0.0f && w.y == 0.0f && w.z == 0.0f && w.w == 0.0f))
        {
            // The summed force is a world direction, so it is turned into the tree's local space.
            // Only x, y and z rotate; w is carried over unchanged. A zero force skips this step
            // but is still written below, which replaces an earlier wind.
            Transform* transform = GetGameObject()->GetTransform();
            if (transform != nullptr)
            {
                const Vector3f local = transform->InverseTransformDirection(Vector3f(w.x, w.y, w.z));
                w = Vector4f(local.x, local.y, local.z, w.w);
            }
        }
        MaterialPropertyBlock& block = renderer->GetCustomProperties();
        block.Clear();
        block.SetHash(0);
        block.AddVector(GetTreePropertyIDs().wind, w.GetPtr());
        block.ComputeHash();
    }
    if (renderer->IsDerivedFromClassID(ClassID(MeshRenderer)))
        static_cast<MeshRenderer*>(renderer)->SetTreeWind(windEnabled);
}

// Returns whether the wind is enabled in the block the master holds. The first tree of a group to
// arrive at a given time does the update, whether or not it is the master itself.
bool Tree::UpdateTreeWind(TreeWindAsset& asset, Renderer& renderer)
{
    const TreePropertyIDs& ids = GetTreePropertyIDs();
    if (!WindQualityOn(renderer, ids.windQuality))
    {
        // Forgetting the time forces a fresh update once the quality is switched back on, since
        // the block is emptied here.
        m_LastWindUpdateTime = -1.0f;
        renderer.ClearCustomProperties();
        return false;
    }

    // The master: the first listed mesh renderer of the LOD group whose tree
    // uses the same asset does the update for all of them.
    const int assetID = asset.GetInstanceID();
    LODGroup* group = renderer.GetLODGroup();
    Tree* master = nullptr;
    if (group != nullptr)
    {
        for (int level = 0; level < group->GetLODCount() && master == nullptr; ++level)
            for (const LODRenderer& listed : group->LevelAt(level).renderers)
            {
                Renderer* candidate = listed.renderer;
                if (candidate != nullptr && candidate->GetClassID() == ClassID(MeshRenderer) &&
                    UsesAsset(*candidate, assetID))
                {
                    master = ExactTree(candidate->GetGameObject());
                    break;
                }
            }
    }
    // With no LOD group, or no matching mesh renderer in it, the tree is its own master.
    if (master == nullptr)
        master = this;
    Renderer* masterRenderer = master == this ? &renderer : FirstRenderer(master->GetGameObject());
    if (masterRenderer == nullptr)
        masterRenderer = &renderer;
    MaterialPropertyBlock& shared = masterRenderer->GetCustomProperties();

    const bool isBillboard = renderer.GetClassID() == ClassID(BillboardRenderer);
    // A billboard that is its own master gets the reduced set directly. With another master the
    // shared block must stay full for the meshes, and the billboard takes a reduced copy further
    // down.
    const bool reduced = isBillboard && master == this;

    TimeManager* time = GetTimeManagerPtr();
    const float t = time != nullptr ? float(time->GetCurTime()) : 0.0f;
    TreeWindManager* manager = TreeWindManager::GetInstance();
    // One update per time value: if three levels render at t = 12.5, the first stores 12.5 in the
    // master and the other two reuse its block. Without a manager the time is not stored, so a
    // later call can still update.
    if (t != master->m_LastWindUpdateTime && manager != nullptr)
    {
        AABB bounds;
        renderer.GetWorldAABB(bounds);
        // The wind is sampled over the union of all members using this asset, so the result does
        // not hinge on which level happened to render first.
        if (group != nullptr)
        {
            for (int level = 0; level < group->GetLODCount(); ++level)
                for (const LODRenderer& listed : group->LevelAt(level).renderers)
                {
                    Renderer* member = listed.renderer;
                    if (member == nullptr || member == &renderer || !UsesAsset(*member, assetID))
                        continue;
                    AABB memberBounds;
                    member->GetWorldAABB(memberBounds);
                    Encapsulate(bounds, memberBounds);
                }
        }
        const TreeWindManager::WindData* data = manager->GetWindData(master->m_InstanceTimes, bounds, asset);
        TreeWindManager::ApplyToPropertyBlock(shared, false, reduced, data, master->m_InstanceTimes);
        master->m_LastWindUpdateTime = t;
    }

    // The master's renderer already owns the shared block; other renderers need it passed on at
    // every call, even when the update was skipped.
    if (master != this)
    {
        if (renderer.GetClassID() == ClassID(MeshRenderer))
            renderer.SetPropertyBlock(shared);
        else if (isBillboard)
            TreeWindManager::CopyReducedPropertyBlock(renderer.GetCustomProperties(), shared);
    }
    // The billboard also takes the global sway clock directly, read from the master so that it
    // moves in step with the meshes.
    if (isBillboard)
        static_cast<BillboardRenderer&>(renderer).SetWindTime(master->m_InstanceTimes.m_Clocks[kTreeWindGlobalSway]);

    // A block without this property, such as one not yet filled, yields null and counts as wind
    // off.
    const float* enabled = shared.GetFloat(ids.windEnabled);
    return enabled != nullptr && *enabled == 1.0f;
}

void Tree::InitializeClass()
{
    RegisterMessageHandler(ClassID(Tree), kOnWillRenderObject, HandleWillRenderObject, MessageIdentifier::kNoParameter);
}

VANTU_IMPLEMENT_OBJECT_CLASS(Tree, "Tree")
