/*
 * Builds the physics shapes of a terrain: one height-field shape from the asset's heightmap and,
 * during play, static actors holding the primitive colliders of its trees. CreateShape is the
 * centre: it tears everything down, builds the height field, enters this collider in the
 * heightmap's list and then adds the trees. Changes in the asset arrive as messages and end in
 * OnTerrainChanged, which rebuilds only the trees or drops everything. The tree shapes borrow
 * flags, filter data and user data from the terrain shape, so that shape has to exist before they
 * are made.
 */
#include "Runtime/Terrain/TerrainCollider.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Serialize/ObjectPointerTransfer.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Startup/ITerrainManager.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Terrain/TerrainData.h"

namespace
{
// Heights are stored as samples 0 ... 32766.
const float kSampleRange = 32766.0f;

const char* const kNoTriggers = "TerrainColliders can no longer act as triggers since Vantu 7.0";
const char* const kTooManyTreeActors =
    "Could not create tree colliders. Maybe there are more trees than PhysicsKit can handle?";
const char* const kTooManyTreeShapes =
    "Could not create tree colliders. Maybe there are more Trees than PhysicsKit can handle?";
const char* const kNotFinitePose =
    "Infinity or nan floating point numbers appear when calculating matrices for collider.";

// One usable collider of a tree prototype, posed relative to the
// prototype's root position and rotation (scales are applied per tree).
struct TreeColliderSource
{
    int classID;
    // Borrowed from the prefab, not owned. It is read again for every tree, because the scaled
    // dimensions depend on the tree.
    Collider* collider;
    Quaternionf rotation;
    Vector3f translation;
    int layer;
};

// The kit's transform takes the rotation first and the position second, the reverse of the
// parameters here.
PhysicsKitTransform ToKit(const Vector3f& position, const Quaternionf& rotation)
{
    return {{rotation.x, rotation.y, rotation.z, rotation.w}, {position.x, position.y, position.z}};
}

bool IsFinite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool IsFinite(const Quaternionf& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// The cell of a tree at (x, z) in 0 ... 1, on a grid of f x f cells: the
// index is not clamped per axis, so x = 1 falls into the next row.
int TreeCell(float x, float z, int f)
{
    const auto truncated = [](float value)
    {
        // A coordinate that is not a number or out of the int range lands in
        // the first or last cell instead of overflowing the cast.
        if (!(value > -1.0e9f))
            return -1000000000;
        return value < 1.0e9f ? int(value) : 1000000000;
    };
    // With f = 3, a tree at (0.5, 0.9) gives 1 + 3 * 2 = cell 7. A tree at (1, 0) gives 3, the
    // first cell of the second row, and one at (1, 1) gives 12, which is clamped to 8. The sum is
    // 64 bits wide because the truncated limits of a billion times f would overflow an int.
    const int64_t cell = int64_t(truncated(float(f) * x)) + int64_t(f) * int64_t(truncated(float(f) * z));
    const int64_t last = int64_t(f) * int64_t(f) - 1;
    return int(std::clamp<int64_t>(cell, 0, last));
}

// Registered with an int parameter, so the message data must be read as an int; it carries the
// TerrainChangedFlags value.
void HandleTerrainChanged(Object* receiver, int, MessageData& data)
{
    static_cast<TerrainCollider*>(receiver)->OnTerrainChanged(data.GetData<int>());
}
}  // namespace

TerrainCollider::TerrainCollider(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_TreeActors(label)
{
}

TerrainCollider::~TerrainCollider()
{
    // Frees the list's storage only. The actors it points to are released by ReleaseTreeColliders.
    m_TreeActors.ClearAndFree();
}

void TerrainCollider::CleanupBeforeDestroy()
{
    // The heightmap lists this collider, so it is taken out before the base class tears down the
    // object.
    UnlinkFromHeightmap();
    Super::CleanupBeforeDestroy();
}

// Only the asset reference and the switch are stored. The link id and the tree actors are runtime
// state that CreateShape makes anew.
template <class TransferFunction>
void TerrainCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_TerrainData, "m_TerrainData");
    transfer.Transfer(m_EnableTreeColliders, "m_EnableTreeColliders");
}

VANTU_INSTANTIATE_TRANSFER(TerrainCollider)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(TerrainCollider)

void TerrainCollider::SetIsTrigger(bool)
{
    WarningString(kNoTriggers);
}

void TerrainCollider::SetTerrainData(PPtr<TerrainData> data)
{
    if (data.GetInstanceID() == m_TerrainData.GetInstanceID())
        return;
    // The new asset is set before the rebuild cleans up after the old one. This works because
    // unlinking goes by m_LinkedAsset, which still names the old asset.
    m_TerrainData = data;
    CreateShape(nullptr);
}

void TerrainCollider::UnlinkFromHeightmap()
{
    // The zero id makes a repeated call harmless, which matters because both Cleanup and
    // CleanupBeforeDestroy come here.
    if (m_LinkedAsset == 0)
        return;
    // The asset is looked up by id rather than held by pointer. If it is already gone there is no
    // list to leave, and only the id is reset.
    if (TerrainData* linked = PPtr<TerrainData>(m_LinkedAsset))
        linked->GetHeightmap().RemoveCollider(*this);
    m_LinkedAsset = 0;
}

void TerrainCollider::Cleanup()
{
    Collider::Cleanup();
    ReleaseTreeColliders();
    UnlinkFromHeightmap();
}

// Also serves as the way out when CreateTreeColliders fails halfway, so it has to cope with a
// partly filled grid and with actors that never joined the scene. Afterwards the list is empty,
// and SyncStaticActorPose finds no trees to move.
void TerrainCollider::ReleaseTreeColliders()
{
    for (PhysicsKitRigidStatic* actor : m_TreeActors)
        if (actor != nullptr)
            actor->release();
    m_TreeActors.ClearAndFree();
}

void TerrainCollider::CreateShape(Rigidbody* ignore)
{
    // Cleaning up first means that each early return below leaves a consistent empty state: no
    // tree actors and no entry in a heightmap.
    Cleanup();
    TerrainData* data = m_TerrainData;
    if (data == nullptr)
        return;
    ITerrainManager* terrains = GetTerrainManagerInterface();
    Heightmap& heightmap = data->GetHeightmap();
    PhysicsKitHeightField* field =
        terrains != nullptr ? static_cast<PhysicsKitHeightField*>(terrains->GetPhysicsHeightField(heightmap)) : nullptr;
    if (field == nullptr)
        return;
    const Vector3f& scale = heightmap.GetScale();
    // The height factor turns a stored sample into world units: with scale.y = 600, sample 32766
    // becomes 600 and one step is about 0.018. The horizontal scales are passed as they are.
    BuildShape(PhysicsKitGeometry::HeightField(field, scale.y / kSampleRange, scale.x, scale.z), ignore);
    if (GetShape() == nullptr)
        return;
    // The link is made only once the shape exists, and the id is recorded together with it, so
    // that m_LinkedAsset is nonzero exactly while the collider is listed.
    heightmap.AddCollider(*this);
    m_LinkedAsset = data->GetInstanceID();
    if (m_EnableTreeColliders && IsRuntimePlaying())
        CreateTreeColliders();
}

// The rotation is the identity whatever the transform says, and without a transform the position
// is the origin. Both the pose updates and the tree actors take their position from here, which
// keeps trees and ground aligned.
void TerrainCollider::GetShapeWorldPose(Vector3f& position, Quaternionf& rotation) const
{
    Transform* transform = GetOwnTransform();
    position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    rotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

void TerrainCollider::SyncStaticActorPose()
{
    PhysicsKitShape* shape = GetShape();
    if (shape == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    GetShapeWorldPose(position, rotation);
    const PhysicsKitTransform pose = ToKit(position, rotation);
    // A body that carries the terrain shape keeps its own pose.
    if (shape->getActor()->userData == nullptr)
        shape->getActor()->setGlobalPose(pose, true);
    // Tree shapes are posed relative to their actor, and each actor sits at the terrain's
    // position. Moving the terrain therefore needs one pose per cell and no change to the shapes.
    for (PhysicsKitRigidStatic* actor : m_TreeActors)
        if (actor != nullptr)
            actor->setGlobalPose(pose, true);
}

void TerrainCollider::TransformChanged(int mask)
{
    Collider::TransformChanged(mask);
    // The mask is not examined: whatever changed, the pose is computed again from the current
    // position.
    if (GetShape() != nullptr)
        SyncStaticActorPose();
}

void TerrainCollider::OnTerrainChanged(int flags)
{
    // Compared as a whole value, not as a bit, since the asset sends it alone. The cleanup has to
    // happen during this call, while the heightmap that lists this collider still exists.
    if (flags == kAssetDestroyed)
    {
        Cleanup();
        return;
    }
    // Replaced tree instances (a felled tree) take their colliders with
    // them; the terrain shape stays as it is.
    if ((flags & kTreeInstancesChanged) != 0 && GetShape() != nullptr)
    {
        // The grid is rebuilt as a whole even for a single changed tree, because the number of
        // cells and the contents of each depend on the full list. Other flags, such as
        // kHeightmapChanged, do nothing here.
        ReleaseTreeColliders();
        if (m_EnableTreeColliders && IsRuntimePlaying())
            CreateTreeColliders();
    }
}

// Works in three passes: collect the usable colliders of each prototype, create the shapes of each
// tree in its cell's actor, then add the finished actors to the scene. The actor list must be
// empty on entry, as both callers here ensure; the terrain shape must exist because its settings
// are copied.
void TerrainCollider::CreateTreeColliders()
{
    TerrainData* data = m_TerrainData;
    PhysicsKitShape* terrainShape = GetShape();
    ITerrainManager* terrains = GetTerrainManagerInterface();
    PhysicsKitPhysics* physics = GetPxPhysics();
    PhysicsKitScene* scene = GetPhysicsScene();
    if (data == nullptr || terrainShape == nullptr || terrains == nullptr || physics == nullptr || scene == nullptr)
        return;
    const Vector3f size = terrains->GetHeightmapSize(data->GetHeightmap());
    const TreeDatabase& trees = data->GetTreeDatabase();
    const dynamic_array<TreePrototype>& prototypes = trees.GetTreePrototypes();

    // Parallel to the prototypes, so a tree's index addresses it directly. A prototype without a
    // prefab keeps an empty entry, and its trees get no shapes.
    std::vector<std::vector<TreeColliderSource>> sources(prototypes.size());
    bool anySource = false;
    dynamic_array<Vantu::Component*> found(kMemTempAlloc);
    for (size_t p = 0; p < prototypes.size(); ++p)
    {
        Vantu::GameObject* prefab = prototypes[p].prefab;
        if (prefab == nullptr)
            continue;
        Transform* root = prefab->GetTransform();
        Vector3f rootPosition(0.0f, 0.0f, 0.0f);
        Quaternionf rootRotation(0.0f, 0.0f, 0.0f, 1.0f);
        if (root != nullptr)
            root->GetPositionAndRotation(rootPosition, rootRotation);
        // For a unit rotation the conjugate is the inverse, which takes world directions back into
        // the root's frame.
        const Quaternionf toRoot = Conjugate(rootRotation);
        found.clear();
        GetComponentsInChildren(*prefab, true, ClassID(Collider), found);
        for (Vantu::Component* component : found)
        {
            Collider* collider = static_cast<Collider*>(component);
            Vantu::GameObject* owner = collider->GetGameObject();
            // A prototype's prefab is an asset, and an asset is never active
            // in the hierarchy: its own active flags, up to the prefab's
            // root, say whether the collider counts.
            if (!collider->GetEnabled() || owner == nullptr || !owner->IsActiveIgnoringCache())
                continue;
            const int classID = collider->GetClassID();
            // The ids are compared exactly, so a collider of any other class is skipped with a
            // warning while the prototype's remaining colliders are still used.
            if (classID != ClassID(BoxCollider) && classID != ClassID(SphereCollider) &&
                classID != ClassID(CapsuleCollider))
            {
                LogMessage(
                    Format("TerrainCollider: %s is not supported on terrain at the moment.", collider->GetClassName()),
                    0, __FILE__, __LINE__, kLogModeWarning, prefab->GetInstanceID());
                continue;
            }
            Vector3f position(0.0f, 0.0f, 0.0f);
            Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
            collider->GetShapeWorldPose(position, rotation);
            // The prefab's own placement is removed here: with an unrotated root at (10, 0, 5), a
            // collider at (10, 2, 5) is kept as (0, 2, 0).
            const TreeColliderSource source = {classID, collider, toRoot * rotation,
                                               RotateVector(toRoot, position - rootPosition), owner->GetLayer()};
            // Checked once per prototype collider, so that a broken pose is reported a single time
            // instead of for each tree planted from it.
            if (!IsFinite(source.rotation) || !IsFinite(source.translation))
            {
                ErrorStringObject(kNotFinitePose, collider->GetInstanceID());
                continue;
            }
            sources[p].push_back(source);
            anySource = true;
        }
    }
    if (!anySource)
        return;

    const dynamic_array<TreeInstance>& instances = trees.GetInstances();
    // About 64 trees a cell: the square root of n / 64, taken up to the next
    // whole number (in double, where n = 64 still gives exactly one cell).
    const int f = int(std::sqrt(double(instances.size()) * 0.015625) + double(0.99999994f));
    // For 64 trees f is 1, for 65 it is 2 (four cells), and for 1000 it is 4 (16 cells of about 62
    // trees on average). Without trees f is 0, the grid is empty and TreeCell, which needs at
    // least one cell, is not reached.
    m_TreeActors.ResizeFilled(size_t(f) * size_t(f), nullptr);

    Vector3f position(0.0f, 0.0f, 0.0f);
    Quaternionf unused;
    GetShapeWorldPose(position, unused);
    const PhysicsKitTransform actorPose = ToKit(position, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    const PhysicsKitFilterData simulation = terrainShape->getSimulationFilterData();
    const PhysicsKitFilterData query = terrainShape->getQueryFilterData();

    for (const TreeInstance& instance : instances)
    {
        const int cell = TreeCell(instance.position.x, instance.position.z, f);
        // A reference to the grid slot, so a newly created actor is in the list at once and the
        // failure paths below release it too.
        PhysicsKitRigidStatic*& actor = m_TreeActors[size_t(cell)];
        if (actor == nullptr)
        {
            actor = physics->createRigidStatic(actorPose);
            if (actor == nullptr)
            {
                ErrorStringObject(kTooManyTreeActors, GetInstanceID());
                // Failure is all or nothing for the trees: the cells already built go as well,
                // while the terrain shape stays.
                ReleaseTreeColliders();
                return;
            }
            // A cell's compound is built once, when all its trees are in.
            actor->beginShapeBatch();
        }
        // The index comes from the instance data and is checked before it addresses the prototype
        // lists.
        if (instance.index < 0 || size_t(instance.index) >= sources.size())
            continue;
        const float w = instance.widthScale, h = instance.heightScale;
        // Width stretches x and z alike, height only y. How a sphere or capsule follows an uneven
        // scale is decided by its collider's own scaling method.
        const Vector3f extraScale(w, h, w);
        for (const TreeColliderSource& source : sources[size_t(instance.index)])
        {
            PhysicsKitGeometry geometry;
            if (source.classID == ClassID(SphereCollider))
                geometry = PhysicsKitGeometry::Sphere(
                    static_cast<SphereCollider*>(source.collider)->GetScaledRadius(extraScale));
            else if (source.classID == ClassID(CapsuleCollider))
            {
                const CapsuleCollider::Dimensions d =
                    static_cast<CapsuleCollider*>(source.collider)->GetScaledDimensions(extraScale);
                geometry = PhysicsKitGeometry::Capsule(d.radius, d.halfHeight);
            }
            else
            {
                const Vector3f e = static_cast<BoxCollider*>(source.collider)->GetScaledHalfExtents(extraScale);
                geometry = PhysicsKitGeometry::Box({e.x, e.y, e.z});
            }
            PhysicsKitMaterial* material = source.collider->GetKitMaterial();
            if (material == nullptr)
                material = physics->getMaterial(0);
            PhysicsKitShape* shape =
                actor->createShape(geometry, material, eSIMULATION_SHAPE | eSCENE_QUERY_SHAPE | eVISUALIZATION);
            if (shape == nullptr)
            {
                ErrorString(kTooManyTreeShapes);
                ReleaseTreeColliders();
                return;
            }
            const Vector3f& t = source.translation;
            // Instance positions are fractions of the terrain size, while the collider's offset is
            // in units and scaled by the tree. With size (1000, 600, 1000), a tree at (0.5, 0.1,
            // 0.25), w = 2, h = 3 and offset (0, 2, 0), the shape lands at (500, 60 + 6, 250).
            shape->setLocalPose(
                ToKit(Vector3f(size.x * instance.position.x + w * t.x, size.y * instance.position.y + h * t.y,
                               size.z * instance.position.z + w * t.z),
                      source.rotation));
            shape->setFlags(terrainShape->getFlags());
            shape->setContactOffset(terrainShape->getContactOffset());
            shape->setRestOffset(terrainShape->getRestOffset());
            // The same user data as on the terrain shape is what makes a hit on a tree lead back
            // to this collider.
            shape->userData = terrainShape->userData;
            // The low byte is replaced by the layer of the prefab's collider and the remaining
            // bits stay the terrain's: 0x1203 with layer 9 becomes 0x1209. The query data below
            // gets the same treatment.
            const uint32_t word0 = (simulation.word0 & ~0xFFu) | (uint32_t(source.layer) & 0xFFu);
            shape->setSimulationFilterData({word0, simulation.word1, simulation.word2, simulation.word3});
            shape->setQueryFilterData(
                {(query.word0 & ~0xFFu) | (uint32_t(source.layer) & 0xFFu), query.word1, query.word2, query.word3});
        }
    }
    // The actors join the scene whole: each shape added to an actor already
    // in the scene would take it out and put it back.
    for (PhysicsKitRigidStatic* actor : m_TreeActors)
        if (actor != nullptr)
        {
            // Closes the batch opened when the actor was created; it has to come before the actor
            // enters the scene, so that the compound is complete by then.
            actor->endShapeBatch();
            scene->addActor(*actor);
        }
}

void InitializeTerrainColliderClass()
{
    // Transfer asks only for the new name, so a value stored under the former one is found through
    // this entry.
    RegisterFieldRename("TerrainCollider", "m_CreateTreeColliders", "m_EnableTreeColliders");
    RegisterMessageHandler(ClassID(TerrainCollider), kOnTerrainChanged, HandleTerrainChanged,
                           MessageIdentifier::kIntParameter);
}

VANTU_IMPLEMENT_OBJECT_CLASS(TerrainCollider, "TerrainCollider")
