/*
 * Gives a LOD group its record in the LOD group manager and ties the listed renderers to that
 * record through their scene nodes. Loading into an active game object registers the group, while
 * deactivation, clean-up and destruction unregister it. m_ManagerIndex carries the state between
 * these calls and is what the nodes copy, so the record is made before the renderers are linked.
 * Transform changes then update the record in place, and the manager calls back when it moves the
 * record to another slot.
 */
#include "Runtime/Renderers/LODGroup.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Renderers/LODGroupManager.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace
{
// Null for a renderer outside the scene: callers then skip the node but still keep or drop the
// group link on the renderer itself.
SceneNode* SceneNodeOf(Renderer& renderer)
{
    if (!renderer.IsInScene())
        return nullptr;
    return &GetRendererScene().GetWritableNodes()[renderer.GetSceneHandle()];
}

// Uses the upper three rows only, with no divide by w, so the matrix has to be affine.
Vector3f MultiplyPoint(const Matrix4x4f& m, const Vector3f& p)
{
    return Vector3f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3),
                    m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3),
                    m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3));
}

void LODGroupTransformChanged(Object* receiver, int, MessageData& data)
{
    static_cast<LODGroup*>(receiver)->HandleTransformChanged(uint32_t(data.GetData<int>()));
}
}  // namespace

template <class TransferFunction>
void LODRenderer::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(renderer, "renderer");
}

template <class TransferFunction>
void LOD::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(screenRelativeHeight, "screenRelativeHeight");
    transfer.Transfer(fadeMode, "fadeMode");
    transfer.Transfer(fadeTransitionWidth, "fadeTransitionWidth");
    transfer.Transfer(renderers, "renderers");
}

LODGroup::LODGroup(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_LinkedRenderers(label) {}

LODGroup::~LODGroup()
{
    // A group destroyed without its clean-up must leave neither a record
    // nor renderers pointing at it.
    UnregisterLODGroup();
}

template <class TransferFunction>
void LODGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    Vector3fField point{m_LocalReferencePoint};
    transfer.Transfer(point, "m_LocalReferencePoint", 0x200000);
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_LODs, "m_LODs");
    transfer.Transfer(m_Enabled, "m_Enabled", 1);
    transfer.Align();
    // Stored data is outside input and the player's loading never asks for
    // the consistency check: a record holds eight levels, so a ninth would
    // be written past it.
    constexpr bool kReads =
        !std::is_same_v<TransferFunction, StreamWriteTransfer> && !std::is_same_v<TransferFunction, TypeTreeTransfer>;
    // Writing and describing the type leave the levels as they are; the other transfers may have
    // just filled them.
    if constexpr (kReads)
    {
        if (m_LODs.size() > kMaximumLODLevels)
            m_LODs.resize(kMaximumLODLevels);
    }
}

void LODGroup::CleanupBeforeDestroy()
{
    // After this the index is -1, so the destructor's own call returns at once.
    UnregisterLODGroup();
    Super::CleanupBeforeDestroy();
}

void LODGroup::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // A group can be loaded again while registered. The old links are undone from
    // m_LinkedRenderers, which still names the renderers linked before, even though m_LODs may now
    // hold other lists.
    UnregisterLODGroup();
    const Vantu::GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy())
        RegisterLODGroup();
}

void LODGroup::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_LODs.size() > kMaximumLODLevels)
        m_LODs.resize(kMaximumLODLevels);
}

void LODGroup::Reset()
{
    Super::Reset();
    m_LocalReferencePoint = Vector3f(0.0f, 0.0f, 0.0f);
    m_Size = 1.0f;
    m_LODs.clear();
}

void LODGroup::PostReset()
{
    Super::PostReset();
    // Appends to the list that Reset emptied. With a world size of 1 these heights end the levels
    // at distances of about 1.67, 3.33 and 10.
    for (float height : {0.6f, 0.3f, 0.1f})
    {
        LOD level;
        level.screenRelativeHeight = height;
        m_LODs.push_back(level);
    }
}

void LODGroup::Deactivate(int mode)
{
    UnregisterLODGroup();
    Super::Deactivate(mode);
}

// Expects an unregistered group: a second call in a row would insert another record and lose the
// index of the first.
void LODGroup::RegisterLODGroup()
{
    LODGroupManager* manager = GetLODGroupManager();
    const Vantu::GameObject* gameObject = GetGameObject();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    // A disabled group, or one without manager or transform, gets index 0 instead of -1. It still
    // links its renderers, and UnregisterLODGroup still knows that there are links to undo.
    if (m_Enabled && manager != nullptr && transform != nullptr)
        m_ManagerIndex = manager->InsertRecord(this, transform->TransformPoint(m_LocalReferencePoint), WorldSize());
    else
        m_ManagerIndex = 0;
    LinkRenderers();
}

void LODGroup::UnregisterLODGroup()
{
    if (m_ManagerIndex == -1)
        return;
    // The nodes let go of the index before EraseRecord can fill the slot with another group's
    // record.
    UnlinkRenderers();
    // Index 0 is shared by the groups without a record, so there is nothing to erase. A manager
    // already destroyed took its records with it.
    if (m_ManagerIndex != 0)
        if (LODGroupManager* manager = GetLODGroupManager())
            manager->EraseRecord(m_ManagerIndex);
    m_ManagerIndex = -1;
}

void LODGroup::LinkRenderers()
{
    // GetLODs hands out the list for editing, so its length is bounded here again; levels past the
    // eighth link nothing.
    for (size_t i = 0; i < m_LODs.size() && i < kMaximumLODLevels; ++i)
    {
        const uint32_t bit = 1u << i;
        for (const LODRenderer& reference : m_LODs[i].renderers)
        {
            Renderer* renderer = reference.renderer;
            if (renderer == nullptr)
                continue;
            // The first group to link a renderer keeps it. A second group only logs a warning and
            // does not list the renderer, so unlinking that group leaves the first one's link
            // alone.
            LODGroup* current = renderer->GetLODGroup();
            if (current == nullptr)
            {
                renderer->SetLODGroup(this);
                if (SceneNode* node = SceneNodeOf(*renderer))
                {
                    node->lodDataSet = 0;
                    // The node holds the index in 16 bits, enough for record indices up to 65535.
                    node->lodGroup = uint16_t(m_ManagerIndex);
                    node->lodMask = bit;
                }
                // Added once per renderer, whether or not it has a node, so that UnlinkRenderers
                // can clear its group pointer.
                m_LinkedRenderers.push_back(renderer);
            }
            else if (current != this)
            {
                LogMessage(Format("Renderer '%s' is registered with more than one LODGroup ('%s' and '%s').",
                                  renderer->GetName(), GetName(), current->GetName()),
                           0, __FILE__, __LINE__, kLogModeWarning, renderer->GetInstanceID());
            }
            else if (SceneNode* node = SceneNodeOf(*renderer))
                node->lodMask |= bit;
        }
    }
}

void LODGroup::UnlinkRenderers()
{
    // Walks the renderers really linked, not m_LODs, which may have been edited since
    // registration.
    for (Renderer* renderer : m_LinkedRenderers)
    {
        renderer->SetLODGroup(nullptr);
        if (SceneNode* node = SceneNodeOf(*renderer))
        {
            node->lodDataSet = 0;
            node->lodGroup = 0;
            node->lodMask = 0;
        }
    }
    m_LinkedRenderers.clear();
}

// Called by EraseRecord when this group's record fills a gap. The level masks stay, since only the
// slot has changed.
void LODGroup::AssignRecordIndex(int32_t index)
{
    m_ManagerIndex = index;
    for (Renderer* renderer : m_LinkedRenderers)
        if (SceneNode* node = SceneNodeOf(*renderer))
        {
            node->lodDataSet = 0;
            node->lodGroup = uint16_t(index);
        }
}

void LODGroup::RemoveRenderer(Renderer& renderer)
{
    // A renderer is listed at most once, so the first match ends the search. The last entry takes
    // its place: removing A from A, B, C leaves C, B. Without this, UnlinkRenderers would later
    // follow a pointer to a renderer that is gone.
    for (size_t i = 0; i < m_LinkedRenderers.size(); ++i)
        if (m_LinkedRenderers[i] == &renderer)
        {
            m_LinkedRenderers[i] = m_LinkedRenderers.back();
            m_LinkedRenderers.pop_back();
            return;
        }
}

void LODGroup::LevelMaskOfRenderer(const Renderer& renderer, int32_t& index, uint32_t& mask) const
{
    index = m_ManagerIndex;
    mask = 0;
    // Matches by instance ID across all levels, so the mask also covers a renderer that is listed
    // here but linked to another group.
    const int32_t id = renderer.GetInstanceID();
    for (size_t i = 0; i < m_LODs.size() && i < kMaximumLODLevels; ++i)
        for (const LODRenderer& reference : m_LODs[i].renderers)
            if (reference.renderer.GetInstanceID() == id)
                mask |= 1u << i;
}

// The largest axis scale by magnitude, so mirroring does not make the size negative: a scale of
// (2, -3, 1) gives 3. Without a transform the factor is 1.
float LODGroup::WorldScaleFactor() const
{
    const Vantu::GameObject* gameObject = GetGameObject();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform == nullptr)
        return 1.0f;
    const Vector3f scale = transform->GetWorldScaleLossy();
    return std::max(std::fabs(scale.x), std::max(std::fabs(scale.y), std::fabs(scale.z)));
}

float LODGroup::WorldSize() const
{
    return WorldScaleFactor() * m_Size;
}

void LODGroup::HandleTransformChanged(uint32_t changeMask)
{
    LODGroupManager* manager = GetLODGroupManager();
    const Vantu::GameObject* gameObject = GetGameObject();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    // Indices -1 and 0 have no record to update.
    if (m_ManagerIndex < 1 || manager == nullptr || transform == nullptr)
        return;
    const Vector3f point = transform->TransformPoint(m_LocalReferencePoint);
    // Moving or turning changes only the reference point. The thresholds are built from the world
    // size, so a scale change needs the whole record rebuilt; it keeps its slot, and the nodes'
    // indices stay valid.
    if ((changeMask & kScaleChanged) == 0)
        manager->SetReferencePoint(m_ManagerIndex, point);
    else
        manager->RebuildRecord(m_ManagerIndex, this, point, WorldSize());
}

MinMaxAABB CalculateLODGroupLocalBounds(const LODGroup& group)
{
    MinMaxAABB box;
    const Vantu::GameObject* groupObject = group.GetGameObject();
    const Transform* groupTransform = groupObject != nullptr ? groupObject->GetTransform() : nullptr;
    if (groupTransform == nullptr)
        return box;
    const Matrix4x4f worldToGroup = groupTransform->GetWorldToLocalMatrix();
    for (int level = 0; level < group.GetLODCount(); ++level)
        for (const LODRenderer& reference : group.LevelAt(level).renderers)
        {
            Renderer* renderer = reference.renderer;
            if (renderer == nullptr || renderer->GetGameObject() == nullptr)
                continue;
            const Transform* rendering = renderer->GetTransformForRendering();
            if (rendering == nullptr)
                continue;
            // The local box is read from the transform info, so that has to be brought up to date
            // first.
            renderer->RefreshTransformInfoIfDirty();
            const AABB& local = renderer->GetTransformInfo().localAABB;
            // A box that is a single point is left out, as it would stretch the result to the
            // renderer's position. A flat box with one zero axis still counts.
            if (local.m_Extent == Vector3f(0.0f, 0.0f, 0.0f))
                continue;
            Matrix4x4f toGroup;
            // Renderer space to world, then world to group space.
            MultiplyMatrices4x4(worldToGroup, rendering->GetLocalToWorldMatrix(), toGroup);
            MinMaxAABB corners;
            corners.Encapsulate(local.m_Center - local.m_Extent);
            corners.Encapsulate(local.m_Center + local.m_Extent);
            Vector3f points[8];
            corners.GetCorners(points);
            // Rotation can make any corner the outermost, so all eight are needed. A square from
            // (-1, -1) to (1, 1) turned by 45 degrees puts those two corners at x = 0, while the
            // other two reach x = 1.41 and -1.41.
            for (const Vector3f& corner : points)
                box.Encapsulate(MultiplyPoint(toGroup, corner));
        }
    return box;
}

void LODGroup::InitializeClass()
{
    // Registered with an int parameter, which is how the handler reads the change mask.
    RegisterMessageHandler(ClassID(LODGroup), kOnTransformChanged, &LODGroupTransformChanged,
                           MessageIdentifier::kIntParameter);
}

VANTU_INSTANTIATE_TRANSFER(LODGroup)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(LODGroup)

VANTU_IMPLEMENT_OBJECT_CLASS(LODGroup, "LODGroup")

VANTU_CORE_CLASS_REGISTRATION(LODGroup)
{
    RegisterClassCallbacks(ClassID(LODGroup), &LODGroup::RegisterClassRecord, &LODGroup::InitializeClass, nullptr,
                           nullptr);
}
